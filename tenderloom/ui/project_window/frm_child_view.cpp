#include "tenderloom/ui/project_window/frm_child.h"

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
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QFontMetrics>
#include <QTreeWidgetItemIterator>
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
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_file.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/widgets/shown_tabs.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/project_window/resume_pages.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/ui/project_window/frm_child_delegate.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
namespace tl {

using namespace frm_child_detail;

// ---------------------------------------------------------------------------------------------
// Showing the session
// ---------------------------------------------------------------------------------------------

QTabWidget* TFrmChild::PageControl(const QString& name) const {
  auto it = pageControls_.find(name);
  return it == pageControls_.end() ? nullptr : it->second;
}

QTreeView* TFrmChild::GridView(const QString& name) const {
  auto it = gridViews_.find(name);
  return it == gridViews_.end() ? nullptr : it->second;
}

TProjectNode* TFrmChild::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return session_->Tree.Find(item->data(0, Qt::UserRole).toULongLong());
}

QTreeWidgetItem* TFrmChild::ItemOf(const TProjectNode* node) const {
  if (!node) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toULongLong() == node->id) return *it;
  return nullptr;
}

void TFrmChild::RebuildTree() {
  const bool was = refreshing_;
  refreshing_ = true;
  QSignalBlocker block(tree_);
  // Same nodes in the same order: only texts change, so an open editor survives.
  std::vector<TProjectNode*> nodes = session_->Tree.PreOrder();
  std::vector<QTreeWidgetItem*> items;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) items.push_back(*it);
  bool same = nodes.size() == items.size();
  for (size_t i = 0; same && i < nodes.size(); ++i)
    same = items[i]->data(0, Qt::UserRole).toULongLong() == nodes[i]->id &&
           NodeOf(items[i]->parent()) == nodes[i]->parent;
  if (same) {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (items[i]->text(0) != Q(nodes[i]->text)) items[i]->setText(0, Q(nodes[i]->text));
  } else {
    tree_->clear();
    const QIcon icons[3] = {style()->standardIcon(QStyle::SP_DirHomeIcon),
                            style()->standardIcon(QStyle::SP_DirIcon),
                            style()->standardIcon(QStyle::SP_FileIcon)};
    std::map<const TProjectNode*, QTreeWidgetItem*> made;
    for (TProjectNode* n : nodes) {
      QTreeWidgetItem* item = n->parent && made.count(n->parent)
                                  ? new QTreeWidgetItem(made[n->parent])
                                  : new QTreeWidgetItem(tree_);
      item->setText(0, Q(n->text));
      item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(n->id));
      item->setIcon(0, icons[std::clamp(n->imageIndex, 0, 2)]);
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      made[n] = item;
    }
    tree_->expandAll();
  }
  if (QTreeWidgetItem* f = ItemOf(session_->Tree.focused)) tree_->setCurrentItem(f);
  refreshing_ = was;
  FitTreePane();
}

void TFrmChild::FitTreePane() {
  auto* split = findChild<QSplitter*>("Splitter_Main");
  if (!split || split->count() < 2 || split->width() <= 0) return;
  const QFontMetrics metrics(tree_->font());
  const int icon = tree_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_);
  int needed = 0;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    int depth = 1;  // the root's own branch
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    needed = std::max(needed, tree_->indentation() * depth + icon +
                                  metrics.horizontalAdvance((*it)->text(0)) + 16);
  }
  needed += 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  needed = std::min(needed, split->width() / 3);
  QList<int> sizes = split->sizes();
  if (sizes.size() < 2 || sizes[0] >= needed) return;
  const int total = sizes[0] + sizes[1];
  split->setSizes({needed, std::max(0, total - needed)});
}

void TFrmChild::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitTreePane();
  // The tab bars were laid out for the new width just now: a strip pushed to its right end
  // starts at its left edge again.
  for (auto& [name, control] : pageControls_) KeepTabStripInPlace(control);
}

TShownTabs* TFrmChild::ShownTabsOf(const QString& name, QTabWidget* control) {
  QPointer<TShownTabs>& shown = shownTabs_[name];
  if (!shown) shown = new TShownTabs(*control);
  return shown;
}

void TFrmChild::ApplyTabs() {
  if (session_->TabStates.empty()) return;
  const bool was = refreshing_;
  refreshing_ = true;
  for (auto& [name, control] : pageControls_) {
    // The tabs in their pages' order while they are shown and hidden anew. Moving tabs lays
    // the strip out again from its left edge: only a change of the tabs shown does so.
    bool showing = false;
    for (int i = 0; i < control->count() && !showing; ++i) {
      auto it = session_->TabStates.find(control->widget(i)->objectName().toStdString());
      showing = it != session_->TabStates.end() && control->isTabVisible(i) != it->second.visible;
    }
    TShownTabs* shown = ShownTabsOf(name, control);
    if (showing) shown->Restore();
    for (int i = 0; i < control->count(); ++i) {
      auto it = session_->TabStates.find(control->widget(i)->objectName().toStdString());
      if (it == session_->TabStates.end()) continue;
      // Only what changed: every change lays the whole tab bar out again.
      if (control->isTabVisible(i) != it->second.visible)
        control->setTabVisible(i, it->second.visible);
      const QString caption = Q(it->second.caption);
      if (control->tabText(i) != caption) control->setTabText(i, caption);
    }
    auto active = session_->ActivePages.find(name.toStdString());
    if (active != session_->ActivePages.end())
      if (auto* page = control->findChild<QWidget*>(Q(active->second)))
        if (control->indexOf(page) >= 0) control->setCurrentWidget(page);
    // The active page's tab stands out in the page control's colour of selection.
    const QColor highlight = control->palette().color(QPalette::Highlight);
    for (int i = 0; i < control->count(); ++i) {
      const bool on = TabHighlighted(*session_, control->widget(i)->objectName().toStdString());
      const QColor want = on ? highlight : QColor();
      if (control->tabBar()->tabTextColor(i) != want) control->tabBar()->setTabTextColor(i, want);
    }
    // The bar's last tab a shown one: the strip scrolls to every shown tab.
    if (showing) shown->KeepLastTabShown();
    KeepTabStripInPlace(control);
  }
  refreshing_ = was;
}

std::shared_ptr<void> TFrmChild::PagesInPageOrder() {
  for (auto& [name, control] : pageControls_) ShownTabsOf(name, control)->Restore();
  return std::shared_ptr<void>(nullptr, [self = QPointer<TFrmChild>(this)](void*) {
    if (!self) return;
    for (auto& [name, control] : self->pageControls_)
      self->ShownTabsOf(name, control)->KeepLastTabShown();
  });
}

void TFrmChild::ShowNodeEdits() {
  const bool was = refreshing_;
  refreshing_ = true;
  const TNodeEdits& e = session_->NodeEdits;
  edtWorkPrjName_->setText(Q(e.unitName));
  EdtMName_->setText(Q(e.unitName));
  dxEdit1_->setText(Q(e.unitSameCount));
  EdtMSameCount_->setText(Q(e.unitSameCount));
  edtWorkPrjSum_->setText(Q(e.unitFee));
  edtUnitName_->setText(Q(e.specialtyName));
  {
    QSignalBlocker b(SEUnitQty_);
    SEUnitQty_->setValue(e.specialtySameCount);
  }
  rbUnitPrice_->setChecked(e.unitPriceMode);
  rbSumprice_->setChecked(!e.unitPriceMode);
  // Who may type where: the tender side names units and specialties, the bid side enters the
  // unit's bid total; free-edit state opens everything.
  const bool free = session_->GridBinder && session_->GridBinder->FreeEdit;
  const bool tender = session_->TenderSide();
  for (QLineEdit* name : {edtWorkPrjName_, dxEdit1_, edtUnitName_, EdtMName_})
    name->setEnabled(free || tender);
  edtWorkPrjSum_->setEnabled(free || !tender);
  // The bid side takes the counts from the tender: the two count boxes are drawn locked there,
  // as the count columns beside them are, and take nothing.
  for (QWidget* count : {static_cast<QWidget*>(SEUnitQty_), static_cast<QWidget*>(EdtMSameCount_)})
    count->setEnabled(free || tender);
  SEUnitQty_->setReadOnly(!free && !tender);
  EdtMSameCount_->setReadOnly(!free && !tender);
  refreshing_ = was;
}

void TFrmChild::ShowResumes() {
  for (TResumePage* r : resumes_)
    if (r) r->ShowRecord();
}

void TFrmChild::ShowAmountsWait() {
  if (amountsWait_) amountsWait_->setVisible(session_->AmountsWait);
}

void TFrmChild::RefreshViews() {
  ShowAmountsWait();
  RebuildTree();
  ApplyTabs();
  ShowNodeEdits();
  setWindowTitle(Q(session_->Caption));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(windowTitle());
  ShowFocusedRowDetails();
  // The location box of a regional edition's specialty.
  QStringList items;
  for (const std::string& item : session_->LocationBoxItems) items << Q(item);
  QStringList shown;
  for (int i = 0; i < ComboBox1_->count(); ++i) shown << ComboBox1_->itemText(i);
  if (items != shown) {
    QSignalBlocker b(ComboBox1_);
    ComboBox1_->clear();
    ComboBox1_->addItems(items);
  }
}

// ---------------------------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------------------------

bool TFrmChild::FocusNode(TProjectNode* node) {
  QTreeWidgetItem* item = ItemOf(node);
  if (!item) return false;
  tree_->setCurrentItem(item);
  return session_->Tree.focused == node;
}

void TFrmChild::TreeCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
  if (refreshing_ || closed_) return;
  TProjectNode* node = NodeOf(current);
  TProjectNode* old = session_->Tree.focused;
  if (!node || node == old) return;
  if (!foldsImporting_) heldFolds_.clear();  // the folds kept over an import were the node left's
  tree_->setEnabled(false);
  const bool ok = session_->SwitchNode(old, node);
  tree_->setEnabled(true);
  if (!ok) {
    // The save of the node left failed: the focus stays on it.
    QSignalBlocker b(tree_);
    if (QTreeWidgetItem* back = ItemOf(old)) tree_->setCurrentItem(back);
  }
  RefreshViews();
  pgc_MainChange();
}

bool TFrmChild::PrepareContextMenu() {
  std::optional<TContextMenuState> state = session_->NodeContextMenu(session_->Tree.focused);
  if (!state) return false;
  const std::pair<const char*, const TMenuItemState*> items[] = {
      {"MenNewProgram", &state->MenNewProgram}, {"MenNewUnitA", &state->MenNewUnitA},
      {"MenDelNode", &state->MenDelNode},       {"Rename", &state->Rename},
      {"MenPrjProperty", &state->MenPrjProperty}, {"N2", &state->N2},
      {"XML2", &state->XML2},                   {"N8", &state->N8},
      {"N9", &state->N9}};
  for (const auto& [name, s] : items)
    if (auto* a = popMenu_->findChild<QAction*>(name)) {
      a->setVisible(s->visible);
      a->setEnabled(s->enabled);
    }
  return true;
}

void TFrmChild::ActNewProgramExecute() {
  session_->NewUnitNode();
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::ActNewUnitAExecute() {
  int index = 0;
  if (!ChooseDiscipline || !ChooseDiscipline(index)) return;
  session_->NewSpecialtyNode(index + 1);
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::MenDelNodeClick() {
  session_->AskDeleteNode(session_->Tree.focused);
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::RenameClick() {
  if (!session_->NodeRenameAllowed()) return;
  if (QTreeWidgetItem* item = tree_->currentItem()) tree_->editItem(item, 0);
}

void TFrmChild::TreeItemEdited(QTreeWidgetItem* item) {
  if (refreshing_) return;
  TProjectNode* node = NodeOf(item);
  if (!node) return;
  const std::string typed = item->text(0).toStdString();
  if (typed == node->text) return;
  // Refused or not: the item shows the node's text afterwards (trimmed, or the old one).
  session_->ValidateNodeName(node, typed);
  QSignalBlocker b(tree_);
  item->setText(0, Q(node->text));
  RefreshViews();
}

void TFrmChild::MenPrjPropertyClick() {
  TProjectNode* root = session_->Tree.Root();
  if (!root || !root->project) return;
  TPrjAttri& r = *root->project;
  TreeList* info = session_->Grid("TreeList_ProjectInfo");
  const int var = info ? ColumnOf(*info, "变量") : -1;
  const int content = info ? ColumnOf(*info, "内容") : -1;
  auto row = [&](const char* key) -> TreeListNode* {
    return var >= 0 && content >= 0 ? FindNodeByText(*info, size_t(var), key) : nullptr;
  };
  TreeListNode* companyRow = row("Prj_BuildCompany");
  r.BuildCompany = companyRow ? companyRow->Text(size_t(content)) : "";
  TProjectNameFields fields{r.BuildCompany, r.ProjectName, r.PasswordDigest, r.LockDigest};
  if (!ShowNewProjectDialog(this, ctx_, io_, 0, fields)) return;
  r.BuildCompany = fields.BuildCompany;
  r.ProjectName = fields.ProjectName;
  r.PasswordDigest = fields.PasswordDigest;
  r.LockDigest = fields.LockDigest;
  root->text = r.ProjectName;
  if (TreeListNode* n = row("Prj_ProjectName")) n->SetText(size_t(content), r.ProjectName);
  if (TreeListNode* c = row("Prj_BuildCompany")) c->SetText(size_t(content), r.BuildCompany);
  RefreshViews();
}

void TFrmChild::SameCountExit(QLineEdit* box, bool specialtyBox) {
  if (refreshing_) return;
  const QString v = Q(session_->StoreSameCount(box->text().toStdString(), specialtyBox));
  // The two boxes of the unit show the same count.
  for (QLineEdit* b : {dxEdit1_, EdtMSameCount_}) {
    QSignalBlocker block(b);
    b->setText(v);
  }
}

void TFrmChild::FormKeyDownF2() {
  if (!session_->GridBinder || !session_->GridBinder->FreeEdit) return;
  // The main window gives every project window it opens its column settings.
  if (ColumnSettings) ColumnSettings();
}

// ---------------------------------------------------------------------------------------------
// Folds kept around an import
// ---------------------------------------------------------------------------------------------

namespace {

// A grid row's GUID, by which a division is known again after its grid was filled anew; none
// for a grid whose layout shows no GUID.
TViewFolds::KeyOf RowGuidOf(TProjectSession& s, const TreeList& grid) {
  const TLHFile* section = s.Slots().SectionOfGrid(grid.name);
  const int32_t column = section ? section->UniqueCodeColumn : TLHFile::kUnbound;
  if (column < 0 || column == TLHFile::kUnbound) return nullptr;
  return [column](const TreeListNode& n) { return AsciiUpper(n.Text(size_t(column))); };
}

}  // namespace

std::string TFrmChild::FocusedNodeKey() const {
  const TProjectNode* n = session_->Tree.focused;
  if (!n) return {};
  if (n->specialty) return "2" + n->specialty->FileId;
  if (n->unit) return "1" + n->unit->UnitId;
  return "0";
}

void TFrmChild::HoldFolds() {
  // Folds still waiting for their grid's rows (a page not shown since they were held) stay held
  // while the node is the same: that grid has nothing to take them from. So the grids filled
  // again within one command (an import, then its calculation) keep what the user had.
  std::map<QString, TViewFolds> waiting;
  if (FocusedNodeKey() == heldFoldsNode_) waiting.swap(heldFolds_);
  heldFolds_.clear();
  heldFoldsNode_ = FocusedNodeKey();
  foldsImporting_ = true;
  for (const auto& [name, model] : models_) {
    const auto view = gridViews_.find(name);
    if (view == gridViews_.end()) continue;
    if (model->Grid().Count() == 0) {
      if (const auto w = waiting.find(name); w != waiting.end())
        heldFolds_.emplace(name, std::move(w->second));
      continue;
    }
    TViewFolds folds = TViewFolds::Take(*view->second, *model, RowGuidOf(*session_, model->Grid()));
    if (!folds.Empty()) heldFolds_.emplace(name, std::move(folds));
  }
}

void TFrmChild::ShowHeldFolds() {
  foldsImporting_ = false;
  std::vector<QString> names;
  for (const auto& held : heldFolds_) names.push_back(held.first);
  for (const QString& name : names) ShowHeldFoldsOf(name);
}

void TFrmChild::ShowHeldFoldsOf(const QString& grid) {
  const auto held = heldFolds_.find(grid);
  if (foldsImporting_ || held == heldFolds_.end()) return;
  const auto model = models_.find(grid);
  const auto view = gridViews_.find(grid);
  if (model == models_.end() || view == gridViews_.end()) return;
  // Another node's rows, or none yet (a page filled when it is shown): the folds wait. A node
  // the user focuses drops them.
  if (FocusedNodeKey() != heldFoldsNode_ || model->second->Grid().Count() == 0) return;
  held->second.Apply(*view->second, *model->second, RowGuidOf(*session_, model->second->Grid()));
  heldFolds_.erase(held);
}

}  // namespace tl
