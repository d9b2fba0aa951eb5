/*
 * Runs the project window's row commands on its tree grids and on the detail (cd_RCJ) grid, and
 * builds the tree's pop-up menu. Each tree-grid command asks the session to change the binder's
 * current grid, then AfterRowCommand reloads the detail model and moves focus, current index and
 * scroll to the resulting row. Detail commands read the focused row and column from the detail
 * views, call the session, then ShowDetailRow reloads the model and restores a current cell. The
 * pop-up menu is built from a table of names, captions and slots.
 */
#include "tenderloom/shell/ui/frm_child.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/explain_pdf.h"
#include "tenderloom/shell/fee_cache.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/page_changes.h"
#include "tenderloom/shell/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/shell/ui/explain_pdf_view.h"
#include "tenderloom/shell/ui/frm_new_prj.h"
#include "tenderloom/shell/ui/input_name_dialog.h"
#include "tenderloom/shell/ui/main_window.h"
#include "tenderloom/shell/ui/resume_pages.h"
#include "tenderloom/shell/ui/tree_list_delegate.h"
#include "tenderloom/shell/ui/tree_list_model.h"
#include "tenderloom/shell/ui/frm_child_delegate.h"
#include "tenderloom/shell/ui/frm_child_util.h"
#include "tenderloom/shell/ui/grid_view.h"
#include "tenderloom/shell/ui/mem_table_model.h"
namespace tl {

using namespace frm_child_detail;

// ---------------------------------------------------------------------------------------------
// Row commands
// ---------------------------------------------------------------------------------------------

void TFrmChild::AfterRowCommand(TreeList* grid, TreeListNode* row, bool edit) {
  // The detail model is reloaded even when there is no row to focus, since the command may have
  // changed the rows it shows.
  if (detailModel_) detailModel_->Reload();
  if (!grid || !row) return;
  auto m = models_.find(Q(grid->name));
  QTreeView* view = GridView(Q(grid->name));
  if (m == models_.end() || !view) return;
  // A grid with no focused column gives a negative value, which is raised to column 0.
  int col = std::max(0, grid->FocusedColumn());
  const QModelIndex index = m->second->IndexOf(row, col);
  view->setFocus();
  view->setCurrentIndex(index);
  view->scrollTo(index);
  // A new row is typed into at once, from its first cell that takes input.
  if (edit) EditFirstEditable(view, index);
}

// The grid the binder is working on; it may be null, which every command below checks before
// acting.
static TreeList* CurrentGridOf(TProjectSession& s) { return s.GridBinder->GetTreeList(); }

void TFrmChild::actTreeListAppendExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (g) AfterRowCommand(g, session_->AppendRow(*g, true), true);
}

void TFrmChild::actTreeListInsertExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (g) AfterRowCommand(g, session_->InsertRow(*g), true);
}

void TFrmChild::SpeedButton5Click() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  // The row count before and after tells whether the session's command added a row; only then does
  // the focused row get focus and an editor.
  const size_t before = g->Count();
  session_->SpeedButton5Click(*g);
  if (g->Count() > before) AfterRowCommand(g, g->Focused(), true);
}

void TFrmChild::actTreeListDeleteExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->DeleteRow(*g);
  // After a delete the grid's focused row, which may be null, takes the focus without opening an
  // editor.
  AfterRowCommand(g, g->Focused(), false);
}

void TFrmChild::actTreeListDeleleAllExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->actTreeListDeleleAllExecute(*g);
  AfterRowCommand(g, g->Focused(), false);
}

// The focused row of the detail grid that is on screen (-1: none).
static int FocusedDetailRow(const std::vector<QTableView*>& views) {
  // A view on screen wins; failing that, any view with a valid current index, so a hidden detail
  // grid still gives its row.
  for (QTableView* v : views)
    if (v->isVisible() && v->currentIndex().isValid()) return v->currentIndex().row();
  for (QTableView* v : views)
    if (v->currentIndex().isValid()) return v->currentIndex().row();
  return -1;
}

// After a detail command the grids show the dataset again with the focus on `row` (clamped to
// the rows there are; a reload alone would leave no focused row, and the next 插入 or 删除 would
// do nothing). The grid on screen takes the keyboard focus when `focusGrid`.
static void ShowDetailRow(TMemTableModel* model, const std::vector<QTableView*>& views, int row,
                          int column, bool focusGrid) {
  if (!model) return;
  model->Reload();
  const int rows = model->rowCount();
  // A negative row means no row to focus (for example nothing was added), but the model has still
  // been reloaded. Example: row 7 in a 5-row dataset becomes min(7, 4) = row 4.
  if (rows == 0 || row < 0) return;
  row = std::min(row, rows - 1);
  for (QTableView* v : views) {
    v->setCurrentIndex(model->index(row, std::max(0, column)));
    if (focusGrid && v->isVisible()) v->setFocus();
  }
}

// Only a visible view with a valid current index counts; with none the column is 0.
static int FocusedDetailColumn(const std::vector<QTableView*>& views) {
  for (QTableView* v : views)
    if (v->isVisible() && v->currentIndex().isValid()) return v->currentIndex().column();
  return 0;
}

void TFrmChild::RCJAppendRecord() {
  const int column = FocusedDetailColumn(detailViews_);
  const bool added = session_->RCJAppendRecord();
  // The new row is the last one; the detail grid takes the focus.
  ShowDetailRow(detailModel_, detailViews_, added ? int(session_->cd_RCJ.RowCount()) - 1 : -1,
                column, added);
}

void TFrmChild::RCJInsertRecord() {
  const int row = FocusedDetailRow(detailViews_);
  // No focused row, or one beyond the dataset's end, leaves nothing to insert before, so the
  // command does nothing.
  if (row < 0 || size_t(row) >= session_->cd_RCJ.RowCount()) return;
  const int column = FocusedDetailColumn(detailViews_);
  int64_t code = 0;
  // If the code field cannot be read as an integer, code stays 0 and 0 is passed to the session.
  session_->cd_RCJ.Get(size_t(row), kDetailCodeField).TryAsInt64(code);
  const bool inserted = session_->RCJInsertRecord(int(code));
  // The new row took the place (and the number) of the focused one.
  ShowDetailRow(detailModel_, detailViews_, row, column, inserted);
}

void TFrmChild::RCJDeleteRecord() {
  const int row = FocusedDetailRow(detailViews_);
  const int column = FocusedDetailColumn(detailViews_);
  // With no focused row nothing is deleted, but the grids are still reloaded below.
  if (row >= 0) session_->RCJDeleteRecord(size_t(row));
  // Answered No or deleted: the focus stays at the row's place.
  ShowDetailRow(detailModel_, detailViews_, row, column, false);
}

void TFrmChild::RCJDeleteAllRecord() {
  session_->RCJDeleteAllRecord();
  // No row is refocused after deleting all rows.
  if (detailModel_) detailModel_->Reload();
}

void TFrmChild::BuildPopMenu() {
  popMenu_ = new QMenu(this);
  popMenu_->setObjectName("PopMenu");
  const struct {
    const char* name;
    const char* caption;
    void (TFrmChild::*slot)();
  } items[] = {
      {"MenNewProgram", "新建单位工程", &TFrmChild::ActNewProgramExecute},
      {"MenNewUnitA", "新建专业工程", &TFrmChild::ActNewUnitAExecute},
      {"MenDelNode", "删除节点", &TFrmChild::MenDelNodeClick},
      {"Rename", "重命名", &TFrmChild::RenameClick},
      {"MenPrjProperty", "工程属性", &TFrmChild::MenPrjPropertyClick},
      {"N2", ctx_.settings.ImportAsZB ? "导出招标标准接口数据" : "导出标准接口数据",
       &TFrmChild::ActExportXmlExecute},
      {"XML2", "导入标准接口数据", &TFrmChild::ActImportXMLExecute},
      {"N8", "导入造价枢纽接口数据", &TFrmChild::N8Click},
      {"N9", "导入造价枢纽", &TFrmChild::N9Click},
  };
  // Each table entry becomes an action with the entry's object name, connected to its slot. The N2
  // caption is chosen once, from the ImportAsZB setting at the time the menu is built.
  for (const auto& item : items) {
    QAction* a = popMenu_->addAction(Q(item.caption));
    a->setObjectName(item.name);
    connect(a, &QAction::triggered, this, item.slot);
  }
}

}  // namespace tl
