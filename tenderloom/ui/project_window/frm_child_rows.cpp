#include "tenderloom/ui/project_window/frm_child.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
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
#include "tenderloom/project/explain_pdf.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/project_window/resume_pages.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tenderloom/ui/widgets/window_texts.h"
#include "tenderloom/ui/project_window/frm_child_delegate.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/grid_view.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
namespace tl {

using namespace frm_child_detail;

// ---------------------------------------------------------------------------------------------
// Row commands
// ---------------------------------------------------------------------------------------------

void TFrmChild::AfterRowCommand(TreeList* grid, TreeListNode* row, bool edit) {
  ShowFocusedRowDetails();
  if (!grid || !row) return;
  auto m = models_.find(Q(grid->name));
  QTreeView* view = GridView(Q(grid->name));
  if (m == models_.end() || !view) return;
  int col = std::max(0, grid->FocusedColumn());
  const QModelIndex index = m->second->IndexOf(row, col);
  view->setFocus();
  view->setCurrentIndex(index);
  view->scrollTo(index);
  // A new row is typed into at once, from its first cell that takes input.
  if (edit) EditFirstEditable(view, index);
}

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
  const size_t before = g->Count();
  session_->InsertRowBeforeFocused(*g);
  if (g->Count() > before) AfterRowCommand(g, g->Focused(), true);
}

void TFrmChild::actTreeListDeleteExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->DeleteRow(*g);
  AfterRowCommand(g, g->Focused(), false);
}

void TFrmChild::actTreeListDeleleAllExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->AskDeleteAllRows(*g);
  AfterRowCommand(g, g->Focused(), false);
}

// ---------------------------------------------------------------------------------------------
// Row keys and find
// ---------------------------------------------------------------------------------------------

namespace {

// The row button of the page that shows `grid` ("增加", "插入", "删除", "全部删除"), when the page
// offers it: shown and enabled.
QAbstractButton* OfferedRowButton(QWidget& window, const std::string& grid, const char* command) {
  const TPageInfo* page = FindPageByGrid(grid);
  auto* bar = page ? window.findChild<QWidget*>(Q(std::string("Bar_") + page->sheet)) : nullptr;
  if (!bar) return nullptr;
  for (auto* b : bar->findChildren<QAbstractButton*>())
    if (b->property("rowCommand").toString() == Q(command))
      return b->isVisibleTo(bar) && b->isEnabled() ? b : nullptr;
  return nullptr;
}

// A row nothing was typed into yet: every cell that takes typing is empty, apart from cells
// picked from a list (a new row's kind is filled in for it).
bool IsBlankRow(const QTreeView& view, const TTreeListModel& model, const QModelIndex& row) {
  for (int c = 0; c < model.columnCount(); ++c) {
    const QModelIndex cell = row.siblingAtColumn(c);
    if (!IsTypableCell(&view, cell) || model.ChoicesOf(c)) continue;
    if (!model.data(cell, Qt::EditRole).toString().trimmed().isEmpty()) return false;
  }
  return true;
}

}  // namespace

bool TFrmChild::GridKey(QTreeView* view, const QKeyEvent& key) {
  auto* model = view ? qobject_cast<TTreeListModel*>(view->model()) : nullptr;
  if (!model || ctx_.IsFinalState()) return false;
  TreeList& grid = model->Grid();
  if (session_->GridBinder->GetTreeList() != &grid) return false;  // not the shown page's grid
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Insert && mods == Qt::NoModifier) {
    if (!OfferedRowButton(*this, grid.name, "增加") && !OfferedRowButton(*this, grid.name, "插入"))
      return false;
    TreeListNode* focused = grid.Focused();
    const int var = session_->FindVariableColumn(grid);
    if (focused && var >= 0 && !session_->GridBinder->FreeEdit) {
      const std::string v = focused->Text(size_t(var));
      if (v == "Other_Total" || v == "Odd_Total") {
        io_.Inform(kNoRowAfterTotal, "提示", MsgKind::Warning);
        return true;
      }
    }
    AfterRowCommand(&grid, session_->InsertRowBelow(grid), true);
    return true;
  }
  if (key.key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
    if (!OfferedRowButton(*this, grid.name, "删除")) return false;
    actTreeListDeleteExecute();
    return true;
  }
  if (key.key() == Qt::Key_Down && mods == Qt::NoModifier) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || view->indexBelow(current).isValid()) return false;
    QAbstractButton* add = OfferedRowButton(*this, grid.name, "增加");
    // Holding Down on a row nothing was typed into adds no row after row.
    if (!add || IsBlankRow(*view, *model, current)) return false;
    // The last row of a division gets its next sibling inside the division, as Insert adds it;
    // a last row at the top level gets the row 增加 appends.
    if (TreeListNode* last = model->NodeOf(current); last && last->Parent()) {
      grid.SetFocused(last);
      AfterRowCommand(&grid, session_->InsertRowBelow(grid), true);
      return true;
    }
    add->click();
    return true;
  }
  return false;
}

void TFrmChild::FindInGrid() {
  QWidget* focus = QApplication::focusWidget();
  QTreeView* view = nullptr;
  for (QWidget* w = focus; w && w != this && !view; w = w->parentWidget())
    if (auto* v = qobject_cast<QTreeView*>(w); v && qobject_cast<TTreeListModel*>(v->model()))
      view = v;
  if (!view) view = CurrentGridView();
  if (!view) return;
  EndGridEdit();
  TFindDialogs* dialogs = FindDialogs;
  if (!dialogs) {
    if (!ownFindDialogs_) ownFindDialogs_ = std::make_unique<TFindDialogs>(io_, this);
    dialogs = ownFindDialogs_.get();
  }
  if (TQDCustomfindDialog* d = dialogs->ShowTreeListFindDialog(view)) {
    d->activateWindow();
    d->EdtFind->setFocus();
    d->EdtFind->selectAll();
  }
}

// The focused row of the detail grid that is on screen (-1: none).
static int FocusedDetailRow(const std::vector<QTableView*>& views) {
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
  if (rows == 0 || row < 0) return;
  row = std::min(row, rows - 1);
  for (QTableView* v : views) {
    v->setCurrentIndex(model->index(row, std::max(0, column)));
    if (focusGrid && v->isVisible()) v->setFocus();
  }
}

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
  if (row < 0 || size_t(row) >= session_->cd_RCJ.RowCount()) return;
  const int column = FocusedDetailColumn(detailViews_);
  int64_t code = 0;
  session_->cd_RCJ.Get(size_t(row), kDetailCodeField).TryAsInt64(code);
  const bool inserted = session_->RCJInsertRecord(int(code));
  // The new row took the place (and the number) of the focused one.
  ShowDetailRow(detailModel_, detailViews_, row, column, inserted);
}

void TFrmChild::RCJDeleteRecord() {
  const int row = FocusedDetailRow(detailViews_);
  const int column = FocusedDetailColumn(detailViews_);
  if (row >= 0) session_->RCJDeleteRecord(size_t(row));
  // Answered No or deleted: the focus stays at the row's place.
  ShowDetailRow(detailModel_, detailViews_, row, column, false);
}

void TFrmChild::RCJDeleteAllRecord() {
  session_->RCJDeleteAllRecord();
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
  for (const auto& item : items) {
    QAction* a = popMenu_->addAction(Q(item.caption));
    a->setObjectName(item.name);
    connect(a, &QAction::triggered, this, item.slot);
  }
}

}  // namespace tl
