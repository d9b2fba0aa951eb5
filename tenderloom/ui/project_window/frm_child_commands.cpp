// The project window's grid commands: the inner page controls' page changes, template export and
// import, the grid menu pmMD with its automatic numbering, the grids' context menus, the
// long-text popups and the controls that exist only in free editing.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>

#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/import_run.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
#include "tenderloom/ui/widgets/popup_memo.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl {

using namespace frm_child_detail;

namespace {

// Controls that exist only in free editing carry this property.
constexpr const char* kFreeEditOnly = "freeEditOnly";

// The grids whose menu opens only in free editing.
bool IsSepGrid(const std::string& grid) {
  return grid == "TreeList_QF" || grid == "TreeList_Unit_Measure_Org" || grid == "TreeList_Tax";
}

// The memo edits lines; the stored text keeps the Windows line breaks of the project files.
QString ShownText(const std::string& stored) {
  QString s = Q(stored);
  s.replace("\r\n", "\n");
  return s;
}
std::string StoredText(QString shown) {
  shown.replace("\r\n", "\n");
  shown.replace("\n", "\r\n");
  return shown.toStdString();
}

// A right click on the cells, the context-menu key or Shift+F10 opens the grid menu. Ctrl+Enter
// or Alt+Down on a cell of a popup column opens its memo (the keys that drop a popup editor
// down); double click keeps the cell's own editor. Hovering such a cell says so. The row keys
// (Insert, Ctrl+Delete, Down on the last row) go to the window's GridKey.
class TPopupOpener : public QObject {
 public:
  TPopupOpener(TFrmChild* window, QTreeView* view) : QObject(view), window_(window), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == view_) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool ctrlEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                             (key->modifiers() & Qt::ControlModifier);
      const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
      if ((ctrlEnter || altDown) && window_->OpenPopupMemo(view_, view_->currentIndex()))
        return true;
      if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
        window_->GridContextPopup(view_, MenuPlace());
        return true;
      }
      // Only keys meant for the grid itself: a key an open editor passed on is not one.
      if (QApplication::focusWidget() == view_ && window_->GridKey(view_, *key)) return true;
    } else if (event->type() == QEvent::ContextMenu && watched == view_->viewport()) {
      window_->GridContextPopup(view_, static_cast<QContextMenuEvent*>(event)->pos());
      return true;
    } else if (event->type() == QEvent::ContextMenu && watched == view_) {
      // The context-menu key: the menu opens at the current cell.
      window_->GridContextPopup(view_, MenuPlace());
      return true;
    } else if (event->type() == QEvent::ToolTip && watched == view_->viewport()) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QModelIndex index = view_->indexAt(help->pos());
      if (window_->HasPopupMemo(view_, index)) {
        QToolTip::showText(help->globalPos(), QString::fromUtf8(kPopupMemoHint), view_);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPoint MenuPlace() const {
    const QRect cell = view_->visualRect(view_->currentIndex());
    return cell.isValid() ? cell.center() : QPoint(0, 0);
  }
  TFrmChild* window_;
  QTreeView* view_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

void TFrmChild::BuildGridCommands() {
  auto* exportTemplate = new QAction(Q("导出模板"), this);
  exportTemplate->setObjectName("ActExportTemplate");
  connect(exportTemplate, &QAction::triggered, this, &TFrmChild::ActExportTemplateExecute);
  addAction(exportTemplate);
  auto* importTemplate = new QAction(Q("导入模板"), this);
  importTemplate->setObjectName("ActImportTemplate");
  connect(importTemplate, &QAction::triggered, this, &TFrmChild::ActImportTemplateExecute);
  addAction(importTemplate);

  // The grid menu: the row commands, the templates and the automatic numbering.
  pmMD_ = new QMenu(this);
  pmMD_->setObjectName("pmMD");
  for (const char* row :
       {"actTreeListAppend", "actTreeListInsert", "actTreeListDelete", "actTreeListDeleleAll"})
    if (auto* a = findChild<QAction*>(row)) pmMD_->addAction(a);
  pmMD_->addSeparator();
  const struct {
    const char* name;
    const char* caption;
    void (TFrmChild::*slot)();
  } items[] = {{"N26", "导出模板", &TFrmChild::ActExportTemplateExecute},
               {"N25", "导入模板", &TFrmChild::ActImportTemplateExecute},
               {"N7", "自动设置编号", &TFrmChild::N7Click}};
  for (const auto& item : items) {
    QAction* a = pmMD_->addAction(Q(item.caption));
    a->setObjectName(item.name);
    connect(a, &QAction::triggered, this, item.slot);
  }

  for (auto& [name, view] : gridViews_) {
    QTreeView* v = view;
    // Every grid of the form carries pmMD (the three fee grids restrict it below).
    if (auto* model = qobject_cast<TTreeListModel*>(v->model())) {
      model->Grid().appearance.hasPopupMenu = true;
      v->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    auto* opener = new TPopupOpener(this, v);
    v->installEventFilter(opener);
    v->viewport()->installEventFilter(opener);
  }
}

void TFrmChild::AddTemplateButtons(QLayout* row, const TPageInfo& page) {
  const std::string sheet = page.sheet;
  // The pages of pc_AllOrg share the panel Pnl_Org_All above them.
  if (std::string_view(page.pageControl) == "pc_AllOrg") return;
  QString exportName = Q(sheet + "_ExportTemplate"), importName = Q(sheet + "_ImportTemplate");
  const char *exportCaption = "导出模版", *importCaption = "导入模版";
  if (sheet == "ts_Qf") {
    exportName = "SB_QFALL_Export", importName = "SB_QFALL_Import";
    exportCaption = "导出取费表", importCaption = "导入取费表";
  } else if (sheet == "ts_Other") {
    exportName = "SB_UnitOther_Export", importName = "SB_UnitOther_Import";
    exportCaption = "导出其他项目", importCaption = "导入其他项目";
  } else if (sheet == "ts_odd") {
    exportName = "SB_UnitOdd_Export", importName = "SB_UnitOdd_Import";
    exportCaption = "导出零星项目", importCaption = "导入零星项目";
  }
  auto add = [&](const QString& name, const char* caption, void (TFrmChild::*slot)()) {
    auto* b = new QPushButton(Q(caption));
    b->setObjectName(name);
    b->setProperty(kFreeEditOnly, true);
    connect(b, &QPushButton::clicked, this, slot);
    row->addWidget(b);
  };
  add(exportName, exportCaption, &TFrmChild::ActExportTemplateExecute);
  add(importName, importCaption, &TFrmChild::ActImportTemplateExecute);
}

// The template buttons of the whole project's organisation measures (page 5.整体措施项目).
QWidget* TFrmChild::BuildOrgTemplatePanel() {
  auto* panel = new QWidget;
  panel->setObjectName("Pnl_Org_All");
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, void (TFrmChild::*)()> buttons[] = {
      {"导出模版", &TFrmChild::ActExportTemplateExecute},
      {"导入模版", &TFrmChild::ActImportTemplateExecute}};
  const char* names[] = {"Pnl_Org_All_ExportTemplate", "Pnl_Org_All_ImportTemplate"};
  for (size_t i = 0; i < 2; ++i) {
    auto* b = new QPushButton(Q(buttons[i].first));
    b->setObjectName(names[i]);
    connect(b, &QPushButton::clicked, this, buttons[i].second);
    row->addWidget(b);
  }
  row->addStretch(1);
  return panel;
}

void TFrmChild::SetupGrids() {
  const bool free = session_->GridBinder && session_->GridBinder->FreeEdit;
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property(kFreeEditOnly).toBool()) w->setVisible(free);
  if (auto* panel = findChild<QWidget*>("Pnl_Org_All")) panel->setVisible(free);
  if (auto* f2 = findChild<QShortcut*>("ShortcutF2")) f2->setEnabled(free);
  const bool numbering = free || (ctx_.setInfo.TenderSide && ctx_.setInfo.BillStandard == "1");
  if (pmMD_) {
    for (const char* name : {"N25", "N26"})
      if (auto* a = pmMD_->findChild<QAction*>(name)) a->setVisible(free);
    if (auto* a = pmMD_->findChild<QAction*>("N7")) a->setVisible(numbering);
  }
  ShowNodeEdits();
  // The organisation panel follows the shown organisation page again.
  if (pgcMain_->currentWidget() && pgcMain_->currentWidget()->objectName() == "ts_ztcsxm")
    ApplyOrgPanel(::tl::OrgMeasurePageChanged(*session_));
}

// ---------------------------------------------------------------------------------------------
// Page changes
// ---------------------------------------------------------------------------------------------

void TFrmChild::ApplyOrgPanel(const TPageChange& change) {
  if (auto* panel = findChild<QWidget*>("Pnl_Org_All")) panel->setVisible(change.orgPanelVisible);
}

void TFrmChild::InnerPageChange(const char* control, TPageChange (*change)(TProjectSession&)) {
  if (refreshing_ || closed_) return;
  QTabWidget* tabs = PageControl(control);
  if (!tabs || !tabs->currentWidget()) return;
  session_->ActivePages[control] = tabs->currentWidget()->objectName().toStdString();
  const TPageChange r = change(*session_);
  if (std::string_view(control) == "pc_AllOrg") ApplyOrgPanel(r);
  // A hidden page moved to the first shown one; the highlight follows the active page.
  ApplyTabs();
  ShowFocusedRowDetails();
}

void TFrmChild::pc_AllOrgChange() {
  InnerPageChange("pc_AllOrg", &::tl::OrgMeasurePageChanged);
}
void TFrmChild::pc_AllOtherChange() {
  InnerPageChange("pc_AllOther", &::tl::OtherItemsPageChanged);
}
void TFrmChild::pc_AllRCJChange() {
  InnerPageChange("pc_AllRCJ", &::tl::ResourcePageChanged);
}
void TFrmChild::pc_UnitRCJChange() {
  InnerPageChange("pc_UnitRCJ", &::tl::UnitResourcePageChanged);
}

// With its last tab hidden, the tab bar of this Qt version scrolls a clicked tab to its right
// end even when the whole strip fits from the left, pushing the first tabs out of reach. A
// strip that starts right of its left edge is laid out again from the left (showing and hiding
// the last tab re-runs the bar's layout, which starts the strip at its left edge).
void TFrmChild::KeepTabStripInPlace(QTabWidget* control) {
  QTabBar* bar = control->tabBar();
  const int last = control->count() - 1;
  if (last < 0 || control->isTabVisible(last)) return;
  for (int i = 0; i <= last; ++i) {
    if (!control->isTabVisible(i)) continue;
    if (bar->tabRect(i).left() > 0) {
      const QSignalBlocker block(control);
      const bool was = refreshing_;
      refreshing_ = true;
      control->setTabVisible(last, true);
      control->setTabVisible(last, false);
      refreshing_ = was;
    }
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Templates and numbering
// ---------------------------------------------------------------------------------------------

void TFrmChild::ActExportTemplateExecute() {
  ::tl::ExportGridTemplate(*session_);
}

void TFrmChild::ActImportTemplateExecute() {
  TProjectSession& s = *session_;
  TreeList* grid = s.GridBinder->GetTreeList();
  // The summary's rows are the project's units and what adds them up: a template of it, which
  // may list units the project no longer has, is loaded as a table with amounts too.
  const bool summary = grid && grid == s.Grid("TreeList_WorkPrjInfo");
  if (!grid || !(GridHoldsAmounts(grid->name) || summary)) {
    ::tl::ImportGridTemplate(s);
    ShowFocusedRowDetails();
    return;
  }
  // A template of a table with amounts brings another project's rates and figures: the
  // project's own amounts are computed once it is loaded, and a load that fails is taken back.
  EndGridEdit();
  const std::string file = ChooseGridTemplate(s);
  if (file.empty()) return;
  TImportRoad road = WindowImportRoad(*this, "导入模板");
  road.computesAmounts = true;
  // Said once the amounts are computed: the figures under the message are the project's, not
  // the template's.
  road.succeeded = "模板导入成功！";
  // A summary emptied with 全部删除 has lost its 单位工程费用合计: it holds no 工程总价 typed
  // over the units' sum, and the one the template brings follows the rows it brings.
  const int var = summary ? TProjectSession::FindVariableColumn(*grid) : -1;
  const bool emptied = var >= 0 && !FindNodeByText(*grid, size_t(var), "Prj_Mon_Total");
  TImportRun run(s, road);
  if (!run.Begin()) return;
  const bool loaded = LoadTemplate(s, *grid, file, "");
  // A unit's fee table from another unit lists that unit's specialties, a summary from before a
  // unit was added or removed other units: the rows of the node's own take their place before
  // the amounts are computed.
  if (loaded) s.KeepOwnChildRows(*grid, s.Tree.focused);
  TImportOutcome o;
  o.status = loaded ? TImportOutcome::Imported : TImportOutcome::Nothing;
  if (emptied) o.totalWasSum = true;
  run.Finish(std::move(o));
  ShowFocusedRowDetails();
  if (!loaded) io_.Inform("模板导入失败！", "提示", MsgKind::Warning);
}

void TFrmChild::N7Click() {
  ::tl::NumberCodeColumn(*session_);
}

// ---------------------------------------------------------------------------------------------
// Context menus
// ---------------------------------------------------------------------------------------------

void TFrmChild::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
}

void TFrmChild::GridContextPopup(QTreeView* view, const QPoint& pos) {
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  if (!model || !pmMD_) return;
  const std::string grid = model->Grid().name;
  if (IsSepGrid(grid) && FeeGridMenuRefused(*session_)) return;
  // The menu's commands act on the binder's current grid: the grid of the shown page.
  if (session_->GridBinder->GetTreeList() != &model->Grid()) return;
  bool any = false;
  for (QAction* a : pmMD_->actions()) any = any || (a->isVisible() && !a->isSeparator());
  if (!any) return;
  pmMD_->popup(view->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------
// Long-text popups
// ---------------------------------------------------------------------------------------------

bool TFrmChild::HasPopupMemo(QTreeView* view, const QModelIndex& index) const {
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  if (!model || !index.isValid()) return false;
  // The popup belongs to the column that shows its cell (项目名称, or the long feature text).
  return !PopupColumnAt(*session_, model->Grid().name, index.column()).empty() &&
         (model->flags(index) & Qt::ItemIsEditable);
}

bool TFrmChild::OpenPopupMemo(QTreeView* view, const QModelIndex& index) {
  if (!HasPopupMemo(view, index)) return false;
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeList& grid = model->Grid();
  const std::string column = PopupColumnAt(*session_, grid.name, index.column());
  // The memo edits the focused row.
  view->setCurrentIndex(index);
  if (TreeListNode* node = model->NodeOf(index); node && grid.Focused() != node)
    grid.SetFocused(node);
  auto* memo = new TPopupMemo(Q(column), ShownText(PopupText(*session_, column)), this);
  memo->setWindowTitle(
      model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
  // As wide as its column (never narrower than a usable memo), under the cell.
  const QRect cell = view->visualRect(index);
  memo->resize(std::max(view->columnWidth(index.column()), 240), 160);
  memo->move(view->viewport()->mapToGlobal(cell.bottomLeft()));
  const QString shown = memo->Text();
  connect(memo, &QDialog::finished, this, [this, memo, view, shown](int result) {
    if (result != QDialog::Accepted || closed_ || memo->Text() == shown) return;
    const std::string column = memo->Column().toStdString();
    if (PopupCloseUp(*session_, column, StoredText(memo->Text()))) view->viewport()->update();
  });
  memo->open();
  memo->Memo()->setFocus();
  return true;
}

}  // namespace tl
