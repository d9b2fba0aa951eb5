// The project window's part of the rule checks and calculations: locating the row of a finding,
// reloading the grids after a calculation's corrections, ending a grid edit before the grids are
// written out, and focusing a grid row.
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <utility>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/shell/utils.h"

namespace tl {

using frm_child_detail::Q;

namespace {

constexpr const char* kLocateFailedText = "未能自动定位错误记录";

// The project node a finding's level names: the root, or the unit / specialty whose section
// file is `fileId`.
TProjectNode* NodeOfLevel(const TProjectTree& tree, TCheckLevel level, const std::string& fileId) {
  if (level == TCheckLevel::Whole) return tree.Root();
  for (TProjectNode* n : tree.PreOrder()) {
    if (level == TCheckLevel::Unit && n->level == 1 && n->unit && n->unit->UnitId == fileId)
      return n;
    if (level == TCheckLevel::Single && n->level == 2 && n->specialty &&
        n->specialty->FileId == fileId)
      return n;
  }
  return nullptr;
}

// The tab sheets holding `w`, outermost first: (page control, page index).
std::vector<std::pair<QTabWidget*, int>> SheetsHolding(QWidget* w) {
  std::vector<std::pair<QTabWidget*, int>> out;
  for (QWidget* c = w; c; c = c->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(c->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs) continue;
    const int index = tabs->indexOf(c);
    if (index >= 0) out.insert(out.begin(), {tabs, index});
  }
  return out;
}

// The place of the row whose cells hold `guid` (ignoring letter case), or -1.
int RowOfGuid(const TreeList& grid, const std::string& guid) {
  if (guid.empty()) return -1;
  const std::string want = AsciiLower(guid);
  const std::vector<TreeListNode*> rows = grid.PreOrder();
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t c = 0; c < grid.ColumnCount(); ++c)
      if (AsciiLower(rows[i]->Text(c)) == want) return int(i);
  return -1;
}

}  // namespace

QTreeView* TFrmChild::CurrentGridView() const {
  TreeList* current = session_->GridBinder ? session_->GridBinder->GetTreeList() : nullptr;
  if (!current) return nullptr;
  for (const auto& [name, model] : models_)
    if (&model->Grid() == current) return GridView(name);
  return nullptr;
}

bool TFrmChild::FocusGridRow(QTreeView* view, int index) {
  auto* model = view ? qobject_cast<TTreeListModel*>(view->model()) : nullptr;
  if (!model || index < 0) return false;
  const std::vector<TreeListNode*> rows = model->Grid().PreOrder();
  if (size_t(index) >= rows.size()) return false;
  TreeListNode* row = rows[size_t(index)];
  int column = model->Grid().FocusedColumn();
  if (column < 0 || view->isColumnHidden(column)) {
    column = 0;
    while (column < model->columnCount() && view->isColumnHidden(column)) ++column;
  }
  for (TreeListNode* p = row->Parent(); p; p = p->Parent()) view->expand(model->IndexOf(p, 0));
  const QModelIndex at = model->IndexOf(row, column);
  view->setFocus();
  view->setEnabled(false);
  view->selectionModel()->clearSelection();
  view->selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(at);
  view->setEnabled(true);
  view->setFocus();
  return true;
}

void TFrmChild::LocateRow(const TLocate& locate) {
  TProjectNode* node = NodeOfLevel(session_->Tree, locate.Level, locate.FileId);
  QTreeView* view = GridView(Q(locate.Grid));
  if (!node || !view) {
    io_.Inform(kLocateFailedText, "提示", MsgKind::Warning);
    return;
  }
  if (node != session_->Tree.focused && !FocusNode(node)) {
    io_.Inform(kLocateFailedText, "提示", MsgKind::Warning);
    return;
  }
  const std::vector<std::pair<QTabWidget*, int>> sheets = SheetsHolding(view);
  if (sheets.empty()) {
    io_.Inform(kLocateFailedText, "提示", MsgKind::Warning);
    return;
  }
  for (const auto& [tabs, index] : sheets) {
    if (!tabs->isTabVisible(index)) continue;
    if (tabs->currentIndex() != index) {
      tabs->setCurrentIndex(index);  // runs the page control's change handler
    } else if (tabs == PageControl("pgc_Main")) {
      pgc_MainChange();
    }
  }
  if (!sheets.back().first->isTabVisible(sheets.back().second)) {
    io_.Inform(kLocateFailedText, "提示", MsgKind::Warning);
    return;
  }
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  int row = model ? RowOfGuid(model->Grid(), locate.RowGuid) : -1;
  if (row < 0) row = locate.Row;
  if (!FocusGridRow(view, row)) {
    io_.Inform(kLocateFailedText, "提示", MsgKind::Warning);
    return;
  }
  ctx_.ReselectRowIndex = row;
}

void TFrmChild::ReloadProjectGrids() {
  session_->ReloadProjectGrids();
  RefreshViews();
}

void TFrmChild::ReloadCurrentNode() {
  session_->ReloadCurrentNode();
  RefreshViews();
}

void TFrmChild::FeesAfterCheckRun(bool corrected) {
  // 修正 puts every computed figure back: the summary lists each unit of the project once again
  // (a unit's row deleted there comes back, one of a unit no longer in the project goes), for
  // the roll-up to fill, so its rows add up to the 单位工程费用合计 the print shows. A new row
  // moves the binder onto the summary: the shown page takes its grid back as a page change does.
  if (corrected && session_->Tree.Root()) {
    TreeList* shown = session_->GridBinder->GetTreeList();
    session_->KeepOwnChildRows(*session_->Grid("TreeList_WorkPrjInfo"), session_->Tree.Root());
    if (session_->GridBinder->GetTreeList() != shown) pgc_MainChange();
  }
  feeCache_->CollectAll(corrected);
  ShowNodeEdits();
}

void TFrmChild::EndGridEdit() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !isAncestorOf(focus)) return;
  for (QWidget* w = focus; w && w != this; w = w->parentWidget()) {
    QWidget* parent = w->parentWidget();  // an editor sits on its view's viewport
    auto* view = parent ? qobject_cast<QAbstractItemView*>(parent->parentWidget()) : nullptr;
    if (!view || parent != view->viewport()) continue;
    const QModelIndex index = view->currentIndex();
    if (!index.isValid() || view->indexWidget(index) != w) return;
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    emit delegate->commitData(w);
    emit delegate->closeEditor(w, QAbstractItemDelegate::NoHint);
    return;
  }
}

}  // namespace tl
