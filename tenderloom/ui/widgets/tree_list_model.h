#pragma once
// A Qt item model over a TreeList grid. It follows the grid through TreeListObserver, so every
// change made by loaders, the binder or commands shows at once; views never hold rows of their
// own. Cell colours and alignment come from the grid binder when one is given and the grid is
// its current grid.
//
// Numbers in floating columns (layout type 2: money, quantities, rates) are shown with at least
// kFloatColumnDecimals places ("28.6" shows as "28.60"); longer fractions are shown whole. The
// shown text is only a view: the edit role and the grid keep the stored text.
#include <QAbstractItemModel>
#include <QColor>
#include <QPalette>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/base/tree_list.h"

class QTreeView;

namespace tl {

class TTreeListRW;

inline constexpr int kFloatColumnDecimals = 2;

// A stored colour value as a QColor: 0x00BBGGRR; system colours (high bit) from the palette;
// 0x1FFFFFFF ("no colour") gives an invalid QColor.
QColor ColorFromValue(uint32_t value, const QPalette& palette = QPalette());

// A column whose cells hold one of a few stored texts (a bill row's kind, a yes/no field): the
// cells show words and are edited by choosing from the list.
struct TCellChoices {
  std::vector<std::pair<std::string, std::string>> items;  // stored text, word shown
  std::string (*other)(std::string_view stored) = nullptr;  // the word of any other stored text
  // The word shown for `stored` (an empty cell stays empty).
  std::string Shown(const std::string& stored) const;
  // The stored text of a word as Shown gives it (一级分部 → 1, 清单(9) → 9, 是 → True); a stored
  // text itself, or any other text, as it is.
  std::string Stored(const std::string& shown) const;
};

class TTreeListModel : public QAbstractItemModel, public TreeListObserver {
  Q_OBJECT

 public:
  explicit TTreeListModel(TreeList& grid, const TTreeListRW* binder = nullptr,
                          QObject* parent = nullptr);
  ~TTreeListModel() override;

  TreeList& Grid() const { return grid_; }
  const TTreeListRW* Binder() const { return binder_; }
  TreeListNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(TreeListNode* node, int column = 0) const;
  // The rows the model's persistent indexes point at (among them the rows a view shows open,
  // its current row and its selection), each once.
  std::vector<TreeListNode*> PersistentRows() const;

  // The choices of a column, set by the window; null (or no function): a plain text cell. The
  // display role shows the word, the edit role keeps the stored text.
  std::function<const TCellChoices*(const TreeList& grid, int column)> Choices;
  const TCellChoices* ChoicesOf(int column) const {
    return Choices ? Choices(grid_, column) : nullptr;
  }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // TreeListObserver
  void ModelAboutToReset() override;
  void ModelReset() override;
  void RowsAboutToBeInserted(TreeListNode* parent, size_t first, size_t last) override;
  void RowsInserted(TreeListNode* parent, size_t first, size_t last) override;
  void RowsAboutToBeRemoved(TreeListNode* parent, size_t first, size_t last) override;
  void RowsRemoved(TreeListNode* parent, size_t first, size_t last) override;
  void CellChanged(TreeListNode* node, size_t col) override;
  void ColumnsAboutToChange() override;
  void ColumnsChanged() override;
  void FocusChanged(TreeListNode* node, int col) override;
  void AppearanceChanged() override;

 signals:
  // The grid's focus or appearance changed (views follow with SyncTreeView).
  void GridFocusChanged(const QModelIndex& index);
  void GridAppearanceChanged();

 private:
  TreeList& grid_;
  const TTreeListRW* binder_;
};

// Applies the grid's column visibility and widths, row height and focus to a view over `model`.
void SyncTreeView(QTreeView& view, const TTreeListModel& model);

}  // namespace tl
