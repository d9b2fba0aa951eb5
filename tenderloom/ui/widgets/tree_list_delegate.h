#pragma once
// The cell delegate of the project window's grids: it asks the grid binder whether a cell may
// be edited (a popup column always opens, read-only when editing is refused), filters typed
// keys, validates the edited text before it is stored and paints the row-flag colours, the
// highlight and group-node colours, the grid lines and the row height of the grid's settings.
#include <QStyledItemDelegate>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLineEdit;

namespace tl {

class TTreeListRW;
class TTreeListModel;

// A paste longer than the field behind its column keeps what fits, as typing does (the editor
// stops at the field's width), and the user hears it: typed keys visibly stop, a paste would
// otherwise lose its end unseen.
struct TPasteCut {
  std::string column;  // the column's caption
  size_t bytes = 0;    // GBK bytes the cell's text would have had with the whole paste
  size_t width = 0;    // GBK bytes the field holds
};
// Puts `text` in place of the line editor's selection, as Ctrl+V does, keeping of it the
// longest start (whole characters) that the field behind the column still holds. A text that
// fits, or an editor with no such field, takes it whole. The cut when one was made (its column
// unnamed), else nullopt.
std::optional<TPasteCut> PasteFitting(QLineEdit* edit, const QString& text);
// What one paste says of its cuts, once: "粘贴的文字超过单元格的长度，只保留了前面能容纳的部分："
// and a line per cut column ("项目编码：150字节，超过20字节").
std::string PasteCutsMessage(const std::vector<TPasteCut>& cuts);

class TTreeListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TTreeListDelegate(const TTreeListRW& binder, QObject* parent = nullptr);

  // A cell with choices (TTreeListModel::Choices) is edited with a list of its words; other
  // cells with a line edit.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Whether typing into the cell would reach it: the binder allows editing and the cell is no
  // read-only popup. Cells of grids the binder does not police always accept typing.
  virtual bool AcceptsTyping(const QModelIndex& index) const;
  // Says `text` about an edit of the grid (ShowRefusal) once the edit has ended.
  void Tell(const std::string& text) { TellRefusal(text); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  // setModelData's work: false when nothing was stored (a refused number, a read-only popup,
  // an empty list choice). A refused text is put back to the stored value and the refusal is
  // said (ShowRefusal) once the edit has ended.
  bool StoreEdit(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const;
  // Shows a refusal ("综合单价必须是数字，未修改。") with a warning icon; a message box over the
  // view's window unless overridden.
  virtual void ShowRefusal(const std::string& text);
  void TellRefusal(const std::string& text) const;

 private:
  // Ctrl+V and the editor menu's 粘贴 of a clipboard text too long for the field behind the
  // column: what fits is kept and the cut is said (TellRefusal). False, with the editor
  // untouched, when the text fits or the editor is read-only: the editor's own paste then.
  bool PasteOverlong(QLineEdit* edit) const;
  // The editor's right-click menu, as the editor's own but with 粘贴 going PasteOverlong's road.
  void ShowEditorMenu(QLineEdit* edit, const QPoint& globalPos) const;
  // The binder applies to a model's grid only while that grid is the binder's current grid.
  bool Applies(const QModelIndex& index) const;
  const TTreeListRW& binder_;
  // Refusals waiting to be said: the same text is said once for a paste into many cells.
  std::set<std::string> pending_;
};

}  // namespace tl
