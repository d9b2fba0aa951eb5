/*
 * Main window for editing check rules. A tab per project level picks the rule list; the left list
 * shows that tab's rules with check boxes, and the right side edits the selected rule. cur_ holds
 * the index of the shown rule. showing_ is raised while widgets are filled from code, so their
 * change handlers do not write back. Edits go straight into rules_, and savedImage_ takes
 * rules_.Image() after each new, open and successful save. Section files loaded into trial_ feed
 * the member tree refreshed by DelayTimer and the trial runs, whose member writes come back
 * through TraceSet. File choice, prompts, errors and the field dialog go through function members
 * assigned in the constructor.
 */
#include "roles/ui/role_editor.h"

#include "roles/ui/role_texts.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "roles/ui/field_view.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

// A radio button's caption and its button id; the id is the value a rule stores as Domain or
// Section.
struct Item {
  const char* caption;
  int code;
};
// Domain choices of tab 0; kUnitDomains serves tab 1 and kSingleDomains tab 2. One caption can
// carry different codes on different tabs: for example, 暂列费用 is 27 on tab 1 and 35 on tab 2.
const std::vector<Item> kWholeDomains = {
    {"全部数据", 0},  {"工程信息", 1},  {"取费表", 2},    {"技术措施", 4},  {"组织措施", 5},
    {"安全施工", 6},  {"文明施工", 7},  {"环境保护", 8},  {"临时设施", 9},  {"其他项目", 10},
    {"零星项目", 11}, {"单一分部", 12}, {"单一清单", 13}, {"单一定额", 14}, {"单一人工", 21},
    {"单一材料", 22}, {"单一机械", 23}, {"单一甲供", 24}, {"单一安全", 34}};
const std::vector<Item> kUnitDomains = {
    {"全部数据", 0},    {"取费表", 2},           {"其他项目", 10}, {"暂列费用", 27},
    {"暂列材料", 28},   {"暂列工日", 29},        {"暂列专业", 30}, {"总承包服务", 31},
    {"单一计日工", 32}, {"单一总承包服务费", 33}};
const std::vector<Item> kSingleDomains = {
    {"全部数据", 0},      {"取费表", 2},      {"分部分项", 3},          {"技术措施", 4},
    {"组织措施", 5},      {"其他项目", 10},   {"零星项目", 11},         {"单一分部", 12},
    {"单一清单", 13},     {"单一定额", 14},   {"分部分部", 15},         {"分部清单", 16},
    {"分部定额", 17},     {"技术分部", 18},   {"技术清单", 19},         {"技术定额", 20},
    {"单一人工", 21},     {"单一材料", 22},   {"单一机械", 23},         {"单一甲供", 24},
    {"暂列费用", 35},     {"暂列材料", 36},   {"专业工程暂估", 37},     {"计日工", 38},
    {"总承包服务费", 39}, {"规费、税金", 40}, {"单一总承包服务费", 41}, {"单一专业技术", 42},
    {"单一计日工", 43}};
const std::vector<Item> kSections = {{"全部项目", 0}, {"分部项目", 1},     {"清单项目", 2},
                                     {"定额项目", 3}, {"技术清单招标", 4}, {"技术清单投标", 5}};

using ::tl::Q;
std::string S(const QString& s) {
  return s.toStdString();
}

// Builds a titled box with `columns` radio buttons per row. Each button's id is its item code, so
// button(code) and checkedId() work in codes. The group is returned through `group` and is
// parented to the box.
QGroupBox* MakeRadioGroup(QWidget* parent, const QString& objectName, const QString& caption,
                          const std::vector<Item>& items, int columns, QButtonGroup*& group) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(objectName);
  auto* grid = new QGridLayout(box);
  group = new QButtonGroup(box);
  group->setObjectName(objectName);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* rb = new QRadioButton(QString::fromUtf8(items[i].caption), box);
    rb->setObjectName(objectName + "_" + QString::number(items[i].code));
    grid->addWidget(rb, int(i) / columns, int(i) % columns);
    group->addButton(rb, items[i].code);
  }
  return box;
}

// An unknown code leaves whatever button was already checked.
void SelectCode(QButtonGroup* g, int code) {
  if (QAbstractButton* b = g->button(code)) b->setChecked(true);
}

}  // namespace

TRoleEditor::TRoleEditor(const QString& appPath, QWidget* parent)
    : QMainWindow(parent), appPath_(appPath) {
  setObjectName("TRoleEditor");
  setWindowTitle(QStringLiteral("脚本管理"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* bar = addToolBar(QStringLiteral("工具栏"));
  bar->setObjectName("ToolBar");
  bar->setMovable(false);
  // Creates one tool button and wires its click to a member slot.
  auto button = [&](QToolButton*& b, const char* name, const char* caption,
                    void (TRoleEditor::*slot)()) {
    b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(caption));
    bar->addWidget(b);
    connect(b, &QToolButton::clicked, this, slot);
  };
  button(BtnNew, "BtnNew", "新建", &TRoleEditor::BtnNewClick);
  button(BtnSave, "BtnSave", "保存", &TRoleEditor::BtnSaveClick);
  button(BtnExport, "BtnExport", "导出", &TRoleEditor::BtnExportClick);
  button(BtnOpen2, "BtnOpen2", "打开", &TRoleEditor::BtnOpen2Click);
  button(BtnOpen, "BtnOpen", "加载整体", &TRoleEditor::BtnOpenClick);
  button(BtnOpen3, "BtnOpen3", "加载单项", &TRoleEditor::BtnOpen3Click);
  button(BtnOpen1, "BtnOpen1", "加载单位", &TRoleEditor::BtnOpen1Click);
  button(BtnInsertRecord, "BtnInsertRecord", "添加", &TRoleEditor::BtnInsertRecordClick);
  button(BtnInsertRecord1, "BtnInsertRecord1", "插入", &TRoleEditor::BtnInsertRecord1Click);
  button(BtnDeleteRecord, "BtnDeleteRecord", "删除", &TRoleEditor::BtnDeleteRecordClick);
  button(BtnCopy, "BtnCopy", "复制", &TRoleEditor::BtnCopyClick);
  button(BtnPaste, "BtnPaste", "粘贴", &TRoleEditor::BtnPasteClick);
  button(BtnUp, "BtnUp", "上移", &TRoleEditor::BtnUpClick);
  button(BtnDown, "BtnDown", "下移", &TRoleEditor::BtnDownClick);
  button(BtnExecute, "BtnExecute", "执行", &TRoleEditor::BtnExecuteClick);
  button(BtnExecute1, "BtnExecute1", "执行1000次", &TRoleEditor::BtnExecute1Click);
  button(BtnExit, "BtnExit", "退出", &TRoleEditor::BtnExitClick);
  // A QWidget action hides the button with it: the timed run stays reachable for tests only.
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == BtnExecute1) a->setVisible(false);

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  // The tab index is passed as the level to rules_ and trial_, and it picks the entry of
  // domainGroups_ and domainBoxes_.
  ProjectTab = new QTabBar(central);
  ProjectTab->setObjectName("ProjectTab");
  ProjectTab->addTab(QStringLiteral("整体工程"));
  ProjectTab->addTab(QStringLiteral("单项工程"));
  ProjectTab->addTab(QStringLiteral("单位工程"));
  outer->addWidget(ProjectTab);
  auto* split = new QSplitter(central);
  outer->addWidget(split, 1);

  RoleCheckList = new QListWidget(split);
  RoleCheckList->setObjectName("RoleCheckList");
  RoleCheckList->setSelectionMode(QAbstractItemView::SingleSelection);
  // With ActionsContextMenu, the three actions added below form the list's right-click menu.
  RoleCheckList->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto menuAction = [&](const char* name, const char* caption, void (TRoleEditor::*slot)()) {
    auto* a = new QAction(QString::fromUtf8(caption), RoleCheckList);
    a->setObjectName(name);
    RoleCheckList->addAction(a);
    connect(a, &QAction::triggered, this, slot);
  };
  menuAction("MenuSelectAll", "全部选择", &TRoleEditor::SelectAllClick);
  menuAction("MenuCancelAll", "全部取消", &TRoleEditor::CancelAllClick);
  menuAction("MenuInvert", "反选", &TRoleEditor::InvertClick);

  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  auto* nameRow = new QFormLayout;
  NameEditor = new QLineEdit(right);
  NameEditor->setObjectName("NameEditor");
  nameRow->addRow(QStringLiteral("项目名称"), NameEditor);
  rl->addLayout(nameRow);
  // All three domain boxes are built at once; ProjectTabChange shows only the current tab's box.
  domainBoxes_[0] =
      MakeRadioGroup(right, "SGroup", QStringLiteral("域"), kWholeDomains, 6, domainGroups_[0]);
  domainBoxes_[1] =
      MakeRadioGroup(right, "MGroup", QStringLiteral("域"), kUnitDomains, 6, domainGroups_[1]);
  domainBoxes_[2] = MakeRadioGroup(right, "SSingleGroup", QStringLiteral("域"), kSingleDomains, 7,
                                   domainGroups_[2]);
  for (int i = 0; i < 3; ++i) {
    rl->addWidget(domainBoxes_[i]);
    connect(domainGroups_[i], &QButtonGroup::idClicked, this, &TRoleEditor::DomainGroupClick);
  }
  SectionBox =
      MakeRadioGroup(right, "SectionGroup", role_texts::SectionCaption(), kSections, 2, SectionGroup);
  rl->addWidget(SectionBox);
  connect(SectionGroup, &QButtonGroup::idClicked, this, &TRoleEditor::SectionGroupClick);

  auto* middle = new QSplitter(Qt::Horizontal, right);
  auto* pathBox = new QGroupBox(QStringLiteral("可用项目"), middle);
  auto* pl = new QVBoxLayout(pathBox);
  PathList = new QTreeWidget(pathBox);
  PathList->setObjectName("PathList");
  PathList->setHeaderHidden(true);
  pl->addWidget(PathList);
  connect(PathList, &QTreeWidget::itemDoubleClicked, this, [this] { PathListDblClick(); });
  auto* exprBox = new QGroupBox(QStringLiteral("表达式"), middle);
  auto* el = new QVBoxLayout(exprBox);
  ExceprionEditor = new QPlainTextEdit(exprBox);
  ExceprionEditor->setObjectName("ExceprionEditor");
  el->addWidget(ExceprionEditor);
  auto* logBox = new QGroupBox(QStringLiteral("执行日志"), middle);
  auto* ll = new QVBoxLayout(logBox);
  RZLog = new QListWidget(logBox);
  RZLog->setObjectName("RZLog");
  ll->addWidget(RZLog);
  rl->addWidget(middle, 1);

  auto* other = new QGroupBox(QStringLiteral("其他"), right);
  auto* ol = new QHBoxLayout(other);
  ol->addWidget(new QLabel(QStringLiteral("范围"), other));
  RangeEditor = new QDoubleSpinBox(other);
  RangeEditor->setObjectName("RangeEditor");
  RangeEditor->setDecimals(4);  // a currency editor: four decimals
  RangeEditor->setRange(-1e12, 1e12);
  ol->addWidget(RangeEditor);
  ol->addWidget(new QLabel(QStringLiteral("保留小数"), other));
  DigitEditor = new QSpinBox(other);
  DigitEditor->setObjectName("DigitEditor");
  DigitEditor->setRange(0, 6);
  ol->addWidget(DigitEditor);
  FieldEditor = new QLineEdit(other);
  FieldEditor->setObjectName("FieldEditor");
  ol->addWidget(FieldEditor, 1);
  ShowField = new QCheckBox(role_texts::ShowFieldCaption(), other);
  ShowField->setObjectName("ShowField");
  ShowField->setChecked(true);
  ol->addWidget(ShowField);
  rbCdLimited = new QCheckBox(QStringLiteral("允许刻录"), other);
  rbCdLimited->setObjectName("rbCdLimited");
  ol->addWidget(rbCdLimited);
  rl->addWidget(other);
  split->setStretchFactor(1, 3);
  setCentralWidget(central);

  countPane_ = new QLabel(this);
  countPane_->setObjectName("CountPane");
  statePane_ = new QLabel(this);
  statePane_->setObjectName("StatePane");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("ProgressBar");
  // The range 0..1000 matches the timed run, which sets i + 1 on each of its 1000 rounds.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  statusBar()->addWidget(countPane_);
  statusBar()->addWidget(statePane_, 1);
  statusBar()->addPermanentWidget(progress_);

  DelayTimer = new QTimer(this);
  DelayTimer->setObjectName("DelayTimer");
  // The timer repeats, but DelayTimerTimer stops it first, so each start() gives one member-tree
  // refresh. A start() within two seconds of the last one pushes that refresh back.
  DelayTimer->setInterval(2000);
  DelayTimer->setSingleShot(false);
  connect(DelayTimer, &QTimer::timeout, this, &TRoleEditor::DelayTimerTimer);
  // The load-state pane blinks while a section file is missing.
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(500);
  // Flips the "dim" property every half second, so the text alternates between red and the default
  // colour.
  connect(blinkTimer_, &QTimer::timeout, this, [this] {
    const bool dim = statePane_->property("dim").toBool();
    statePane_->setProperty("dim", !dim);
    statePane_->setStyleSheet(dim ? QString() : QStringLiteral("color: red"));
  });
  blinkTimer_->start();

  connect(ProjectTab, &QTabBar::currentChanged, this, [this] { ProjectTabChange(); });
  connect(RoleCheckList, &QListWidget::itemSelectionChanged, this,
          [this] { RoleCheckListClick(); });
  // A check-box toggle writes Checked into the rule at the same row. Changes made while code fills
  // the list, and rows beyond the rule list, are ignored.
  connect(RoleCheckList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    const int row = RoleCheckList->row(item);
    if (row < 0 || row >= int(CurrentRules().size())) return;
    const uint8_t ticked = item->checkState() == Qt::Checked ? 1 : 0;
    if (CurrentRules()[row].Checked != ticked) {
      CurrentRules()[row].Checked = ticked;
    }
  });
  connect(NameEditor, &QLineEdit::textChanged, this, [this] { NameEditorChange(); });
  connect(ExceprionEditor, &QPlainTextEdit::textChanged, this, [this] { ExceprionEditorChange(); });
  connect(RangeEditor, &QDoubleSpinBox::valueChanged, this, [this] { RangeEditorChange(); });
  connect(DigitEditor, &QSpinBox::valueChanged, this, [this] { DigitEditorChange(); });
  connect(FieldEditor, &QLineEdit::textChanged, this, [this] { FieldEditorChange(); });
  connect(rbCdLimited, &QCheckBox::clicked, this, [this] { rbCdLimitedClick(); });

  // Every member write during a trial run comes here with the adapter kind's class name.
  trial_.SetOnTrace([this](const std::string& kind, TObject* sender, const std::string& name,
                           const Value& oldValue, Value& newValue, bool& allow) {
    TraceSet(kind, sender, name, oldValue, newValue, allow);
  });

  // An empty return means the dialog was cancelled, and every caller treats it as abort. A save or
  // export name without a suffix gets .rol appended, so "a" becomes "a.rol" while "a.txt" is kept.
  ChooseFile = [this](FileDialog d) -> QString {
    const QString filter = QStringLiteral("*.rol");
    QString path;
    switch (d) {
      case FileDialog::OpenRules:
        return QFileDialog::getOpenFileName(this, QStringLiteral("打开"), appPath_, filter);
      case FileDialog::SaveRules:
      case FileDialog::ExportRules:
        path = QFileDialog::getSaveFileName(
            this, d == FileDialog::SaveRules ? QStringLiteral("保存") : QStringLiteral("导出"),
            appPath_, filter);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += ".rol";
        return path;
      case FileDialog::LoadWhole:
        return QFileDialog::getOpenFileName(this, QStringLiteral("加载整体"), appPath_,
                                            QStringLiteral("*.ids"));
      case FileDialog::LoadUnit:
      case FileDialog::LoadSingle:
        return QFileDialog::getOpenFileName(this, QStringLiteral("加载"), appPath_,
                                            QStringLiteral("*.*"));
    }
    return {};
  };
  // Plain text: error texts carry file names and messages from rule and section files, which
  // must neither be read as markup nor bring links.
  AskSave = [this](const QString& text) {
    QMessageBox box(QMessageBox::Question, windowTitle(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    const int r = box.exec();
    // Yes gives 1, No gives 0, and Cancel or closing the box gives -1, as ConfirmDiscard expects.
    return r == QMessageBox::Yes ? 1 : r == QMessageBox::No ? 0 : -1;
  };
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
  };
  // Seeds the dialog with the rule's three fields and writes all three back only on OK; the result
  // tells whether they were written.
  RunFieldDialog = [this](TObject* obj, TGroup& rule) {
    TFieldView view(this);
    view.SetChoice(0, Q(rule.Field1));
    view.SetChoice(1, Q(rule.Field2));
    view.SetChoice(2, Q(rule.Field3));
    view.SetObject(obj, trial_.Factory());
    if (view.exec() != QDialog::Accepted) return false;
    rule.Field1 = S(view.Choice(0));
    rule.Field2 = S(view.Choice(1));
    rule.Field3 = S(view.Choice(2));
    return true;
  };

  ProjectTabChange();
  ShowRule(-1);
  UpdateStatus();
}

TRoleEditor::~TRoleEditor() = default;

// currentIndex() is -1 only when the bar has no tabs; 0 keeps the per-tab arrays indexed.
int TRoleEditor::Tab() const {
  return ProjectTab->currentIndex() < 0 ? 0 : ProjectTab->currentIndex();
}

QButtonGroup* TRoleEditor::DomainGroup() const {
  return domainGroups_[Tab()];
}

// The list allows single selection only, so the first selected item is the only one.
int TRoleEditor::SelectedRow() const {
  const auto sel = RoleCheckList->selectedItems();
  return sel.isEmpty() ? -1 : RoleCheckList->row(sel.first());
}

// showing_ stays raised while items are added, so itemChanged from setCheckState does not write
// back. Only Checked == 1 counts as ticked.
void TRoleEditor::RefillList() {
  showing_ = true;
  RoleCheckList->clear();
  for (const TGroup& g : CurrentRules()) {
    auto* item = new QListWidgetItem(Q(g.Name), RoleCheckList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(g.Checked == 1 ? Qt::Checked : Qt::Unchecked);
  }
  showing_ = false;
}

// Shows only this tab's domain box, clears the editors, refills the list and selects row 0.
// RoleCheckListClick is called directly because setCurrentRow may leave the selection unchanged,
// as with an empty list.
void TRoleEditor::ProjectTabChange() {
  for (int i = 0; i < 3; ++i) domainBoxes_[i]->setVisible(i == Tab());
  cur_ = -1;  // the list is another one now
  ShowRule(-1);
  RefillList();
  if (RoleCheckList->count() > 0) RoleCheckList->setCurrentRow(0);
  RoleCheckListClick();
}

void TRoleEditor::RoleCheckListClick() {
  ShowRule(SelectedRow());
  UpdateStatus();
}

// Up needs a row above the selection, Down a row below it, and Paste needs a shown rule and a
// filled clipboard.
void TRoleEditor::UpdateMoveButtons() {
  const int row = SelectedRow();
  BtnUp->setEnabled(cur_ >= 0 && row > 0);
  BtnDown->setEnabled(cur_ >= 0 && row >= 0 && row < RoleCheckList->count() - 1);
  BtnPaste->setEnabled(cur_ >= 0 && rules_.HasClipboard());
}

// An out-of-range index means no rule. Showing the same valid index again is skipped, so callers
// that need a redraw reset cur_ or call ShowRule(-1) first. With a rule, every editor is filled
// under showing_, the editors and rule buttons are enabled, and DelayTimer is restarted to rebuild
// the member tree. Without a rule, they are cleared and disabled.
void TRoleEditor::ShowRule(int index) {
  if (index >= int(CurrentRules().size())) index = -1;
  if (index == cur_ && index >= 0) return;
  cur_ = index;
  showing_ = true;
  QWidget* editors[] = {NameEditor,  domainBoxes_[0], domainBoxes_[1], domainBoxes_[2],
                        SectionBox,  ExceprionEditor, RangeEditor,     DigitEditor,
                        FieldEditor, rbCdLimited,     PathList};
  QToolButton* buttons[] = {BtnDeleteRecord, BtnCopy, BtnExecute, BtnExecute1};
  if (TGroup* g = CurrentRule()) {
    NameEditor->setText(Q(g->Name));
    SelectCode(DomainGroup(), g->Domain);
    SelectCode(SectionGroup, g->Section);
    // Sections apply only when the checked domain's caption is 分部分项, 技术措施 or 全部数据. Otherwise the
    // box is disabled, and the rule keeps its Section value.
    if (QAbstractButton* b = DomainGroup()->checkedButton()) {
      const QString c = b->text();
      SectionBox->setEnabled(c == "分部分项" || c == "技术措施" || c == "全部数据");
    }
    DelayTimer->start();
    ExceprionEditor->setPlainText(Q(g->Expression));
    RangeEditor->setValue(g->Range);
    DigitEditor->setValue(g->Digit);
    FieldEditor->setText(Q(FieldText(*g)));
    rbCdLimited->setChecked(g->CdLimited == 1);
    for (QWidget* w : editors) w->setEnabled(true);
    for (QToolButton* b : buttons) b->setEnabled(true);
  } else {
    NameEditor->clear();
    ExceprionEditor->clear();
    RangeEditor->setValue(0);
    DigitEditor->setValue(0);
    FieldEditor->clear();
    rbCdLimited->setChecked(false);
    PathList->clear();
    for (QWidget* w : editors) w->setEnabled(false);
    for (QToolButton* b : buttons) b->setEnabled(false);
  }
  showing_ = false;
  UpdateMoveButtons();
}

// Rewrites one list item from its rule under showing_, so the itemChanged handler does not take it
// for a user toggle. Indexes outside either the list or the rules are ignored.
void TRoleEditor::RefreshItem(int index) {
  if (index < 0 || index >= RoleCheckList->count() || index >= int(CurrentRules().size())) return;
  showing_ = true;
  QListWidgetItem* item = RoleCheckList->item(index);
  item->setText(Q(CurrentRules()[index].Name));
  item->setCheckState(CurrentRules()[index].Checked == 1 ? Qt::Checked : Qt::Unchecked);
  showing_ = false;
}

// This handler and the ones below write only when a rule is shown and the change does not come
// from ShowRule filling the widgets; the name also updates the list item.
void TRoleEditor::NameEditorChange() {
  TGroup* g = CurrentRule();
  if (showing_ || !g) return;
  g->Name = S(NameEditor->text());
  RefreshItem(SelectedRow());
}

void TRoleEditor::ExceprionEditorChange() {
  TGroup* g = CurrentRule();
  if (showing_ || !g) return;
  g->Expression = S(ExceprionEditor->toPlainText());
}

void TRoleEditor::RangeEditorChange() {
  TGroup* g = CurrentRule();
  if (showing_ || !g) return;
  g->Range = RangeEditor->value();
}

void TRoleEditor::DigitEditorChange() {
  TGroup* g = CurrentRule();
  if (showing_ || !g) return;
  g->Digit = DigitEditor->value();
}

void TRoleEditor::FieldEditorChange() {
  TGroup* g = CurrentRule();
  if (showing_ || !g) return;
  ApplyFieldText(S(FieldEditor->text()), *g);
}

// No showing_ check is needed: clicked is emitted for user clicks, not for setChecked.
void TRoleEditor::rbCdLimitedClick() {
  TGroup* g = CurrentRule();
  if (!g) return;
  g->CdLimited = rbCdLimited->isChecked() ? 1 : 0;
}

// Enables the section box by caption, as ShowRule does. It stores the code and restarts DelayTimer
// so the member tree follows the new domain.
void TRoleEditor::DomainGroupClick(int code) {
  if (QAbstractButton* b = DomainGroup()->button(code)) {
    const QString c = b->text();
    SectionBox->setEnabled(c == "分部分项" || c == "技术措施" || c == "全部数据");
  }
  if (TGroup* g = CurrentRule()) {
    g->Domain = uint8_t(code);
    DelayTimer->start();
  }
}

void TRoleEditor::SectionGroupClick(int code) {
  if (TGroup* g = CurrentRule()) {
    g->Section = uint8_t(code);
    DelayTimer->start();
  }
}

// Appends a rule to the tab's list, refills it and selects the previously selected row again.
void TRoleEditor::BtnInsertRecordClick() {
  const int row = SelectedRow();
  rules_.Append(Tab());
  RefillList();
  if (row >= 0) {
    showing_ = true;
    RoleCheckList->setCurrentRow(row);
    showing_ = false;
  }
  UpdateMoveButtons();
  UpdateStatus();
}

// Needs a selected row to insert at. Resetting cur_ makes ShowRule redraw the rule now at that row
// even when the index is the same.
void TRoleEditor::BtnInsertRecord1Click() {
  const int row = SelectedRow();
  if (row < 0) return;  // no place to insert
  rules_.Insert(Tab(), row);
  cur_ = -1;
  RefillList();
  RoleCheckList->setCurrentRow(row);
  ShowRule(row);
  UpdateMoveButtons();
  UpdateStatus();
}

// After the removal the whole tab is redrawn with row 0 selected.
void TRoleEditor::BtnDeleteRecordClick() {
  if (cur_ < 0) return;
  rules_.Remove(Tab(), cur_);
  ProjectTabChange();
}

void TRoleEditor::BtnCopyClick() {
  if (TGroup* g = CurrentRule()) rules_.Copy(*g);
  UpdateMoveButtons();
}

// ShowRule(-1) followed by ShowRule(index) gets the pasted values past ShowRule's same-index
// shortcut.
void TRoleEditor::BtnPasteClick() {
  TGroup* g = CurrentRule();
  if (!g || !rules_.HasClipboard()) return;
  rules_.Paste(*g);
  const int index = cur_;
  ShowRule(-1);
  ShowRule(index);
  RefreshItem(SelectedRow());
}

// When MoveUp returns false, nothing changes here. Otherwise cur_ follows the rule before the
// selection moves, so ShowRule sees the same index and skips the redraw. Both swapped items are
// then rewritten: for row 3, items 3 and 2 are refreshed and row 2 is selected.
void TRoleEditor::BtnUpClick() {
  const int row = cur_;
  if (!rules_.MoveUp(Tab(), row)) return;
  cur_ = row - 1;
  RefreshItem(row);
  RefreshItem(row - 1);
  showing_ = true;
  RoleCheckList->setCurrentRow(row - 1);
  showing_ = false;
  UpdateMoveButtons();
  UpdateStatus();
}

// Mirror of BtnUpClick: for row 3, items 3 and 4 are refreshed and row 4 is selected.
void TRoleEditor::BtnDownClick() {
  const int row = cur_;
  if (!rules_.MoveDown(Tab(), row)) return;
  cur_ = row + 1;
  RefreshItem(row);
  RefreshItem(row + 1);
  showing_ = true;
  RoleCheckList->setCurrentRow(row + 1);
  showing_ = false;
  UpdateMoveButtons();
  UpdateStatus();
}

// CheckAll and InvertChecks change rules_; every list item is then refreshed from it.
void TRoleEditor::SelectAllClick() {
  rules_.CheckAll(Tab(), true);
  for (int i = 0; i < RoleCheckList->count(); ++i) RefreshItem(i);
}

void TRoleEditor::CancelAllClick() {
  rules_.CheckAll(Tab(), false);
  for (int i = 0; i < RoleCheckList->count(); ++i) RefreshItem(i);
}

void TRoleEditor::InvertClick() {
  rules_.InvertChecks(Tab());
  for (int i = 0; i < RoleCheckList->count(); ++i) RefreshItem(i);
}

// Returns true when the edits may be dropped: nothing modified, No, or a save after which nothing
// is modified. Cancel returns false.
bool TRoleEditor::ConfirmDiscard() {
  if (!IsModified()) return true;
  const int answer = AskSave(role_texts::AskSaveRules());
  if (answer < 0) return false;
  if (answer == 0) return true;
  BtnSaveClick();
  return !IsModified();  // a cancelled or failed save keeps the edits on screen
}

// ShowRule(-1) runs before the clear, so no editor is left on a rule that is about to go.
void TRoleEditor::BtnNewClick() {
  if (!ConfirmDiscard()) return;
  ShowRule(-1);
  RoleCheckList->clear();
  rules_.Clear();
  // A new file gets its own name at the first save rather than overwriting the file opened
  // before.
  ruleFile_.clear();
  savedImage_ = rules_.Image();
  UpdateStatus();
}

// savedImage_ moves only on success. On failure, notWritten goes into the error text.
bool TRoleEditor::SaveRules() {
  std::string error;
  int notWritten = 0;
  if (!rules_.Save(S(ruleFile_), &error, &notWritten)) {
    ShowError(role_texts::CannotSaveRules(ruleFile_, notWritten, "保存"));
    return false;
  }
  savedImage_ = rules_.Image();
  return true;
}

// Asks for a name when there is none yet or the file no longer exists; a cancelled dialog changes
// nothing. The error_code overload keeps exists from throwing.
void TRoleEditor::BtnSaveClick() {
  std::error_code ec;
  if (ruleFile_.isEmpty() || !std::filesystem::exists(S(ruleFile_), ec)) {
    const QString path = ChooseFile(FileDialog::SaveRules);
    if (path.isEmpty()) return;
    ruleFile_ = path;
  }
  SaveRules();
  UpdateStatus();
}

// Passes the current tab to Export and leaves ruleFile_ and savedImage_ as they are.
void TRoleEditor::BtnExportClick() {
  const QString path = ChooseFile(FileDialog::ExportRules);
  if (path.isEmpty()) return;
  std::string error;
  int notWritten = 0;
  if (!rules_.Export(S(path), Tab(), &error, &notWritten))
    ShowError(role_texts::CannotSaveRules(path, notWritten, "导出"));
}

// Unsaved edits are settled before the file is chosen, so cancelling the choice keeps the current
// rules.
void TRoleEditor::BtnOpen2Click() {
  if (!ConfirmDiscard()) return;
  const QString path = ChooseFile(FileDialog::OpenRules);
  if (path.isEmpty()) return;
  std::string error;
  if (!rules_.Load(S(path), &error)) {
    // The refused file never becomes the save target: 保存 goes on writing the file whose rules
    // are on screen, and the damaged file stays as it is.
    const QString name = QFileInfo(path).fileName();
    QString text = QStringLiteral("规则文件“%1”已损坏或不是规则文件，未能打开。").arg(name);
    if (!ruleFile_.isEmpty())
      text += QStringLiteral("\n当前仍为规则文件“%1”。").arg(QFileInfo(ruleFile_).fileName());
    ShowError(text);
    return;
  }
  // Only a successful load makes the path the save target and its image the saved state;
  // ProjectTabChange then redraws the current tab.
  ruleFile_ = path;
  savedImage_ = rules_.Image();
  ProjectTabChange();
}

// DelayTimer is started even when the dialog is cancelled, so the member tree is rebuilt either
// way.
void TRoleEditor::LoadLevel(int level, FileDialog dialog) {
  const QString path = ChooseFile(dialog);
  if (!path.isEmpty()) {
    std::string error;
    // A reload of the same file is skipped without a reason; a failure has one.
    if (!trial_.Load(level, S(path), &error) && !error.empty())
      ShowError(role_texts::CannotLoadSection(path));
    UpdateStatus();
  }
  DelayTimer->start();
}

void TRoleEditor::BtnOpenClick() {
  LoadLevel(kRoleWhole, FileDialog::LoadWhole);
}
void TRoleEditor::BtnOpen3Click() {
  LoadLevel(kRoleUnit, FileDialog::LoadUnit);
}
void TRoleEditor::BtnOpen1Click() {
  LoadLevel(kRoleSingle, FileDialog::LoadSingle);
}

void TRoleEditor::BtnExitClick() {
  close();
}

void TRoleEditor::closeEvent(QCloseEvent* e) {
  if (ConfirmDiscard())
    e->accept();
  else
    e->ignore();
}

// Names the first missing level in whole, unit, single order, or the shown rule's name once all
// three are loaded. The tooltip holds the whole path and, when loaded, the single path.
void TRoleEditor::UpdateStatus() {
  // The title names the rule file the lists come from and that 保存 writes.
  setWindowTitle(ruleFile_.isEmpty()
                     ? QStringLiteral("脚本管理")
                     : QStringLiteral("脚本管理 - ") + QFileInfo(ruleFile_).fileName());
  countPane_->setText(QStringLiteral("共 %1 项").arg(CurrentRules().size()));
  QString state;
  const bool w = trial_.IsLoaded(kRoleWhole), u = trial_.IsLoaded(kRoleUnit),
             s = trial_.IsLoaded(kRoleSingle);
  if (!w && !u && !s)
    state = QStringLiteral("数据未加载");
  else if (!w)
    state = QStringLiteral("整体工程未加载");
  else if (!u)
    state = QStringLiteral("单项工程未加载");
  else if (!s)
    state = QStringLiteral("单位工程未加载");
  else if (TGroup* g = CurrentRule())
    state = Q(g->Name);
  statePane_->setText(state);
  QString hint = Q(trial_.LoadedPath(kRoleWhole));
  if (s) hint += "\n" + Q(trial_.LoadedPath(kRoleSingle));
  statePane_->setToolTip(hint);
}

// Nothing is logged while logging_ is off during the timed run. Each line is stamped with the
// time, and the log scrolls to it.
void TRoleEditor::Log(const QString& text) {
  if (!logging_) return;
  RZLog->addItem(QTime::currentTime().toString("HH:mm:ss") + " " + text);
  RZLog->setCurrentRow(RZLog->count() - 1);
}

// Stopping the repeating timer turns each start into a single refresh. MemberTree puts every
// parent before its children, so items[n.Parent] already exists when a child is created.
void TRoleEditor::DelayTimerTimer() {
  DelayTimer->stop();
  PathList->clear();
  std::vector<std::string> lines;
  try {
    lines = trial_.AllMembers(Tab(), CurrentRule());
  } catch (const std::exception&) {
    return;  // listing members may fail on damaged data: the tree stays empty
  }
  const std::vector<TMemberNode> nodes = MemberTree(lines);
  std::vector<QTreeWidgetItem*> items;
  for (const TMemberNode& n : nodes) {
    QTreeWidgetItem* item =
        n.Parent < 0 ? new QTreeWidgetItem(PathList) : new QTreeWidgetItem(items[size_t(n.Parent)]);
    // The caption names the type in words; the member itself goes into the path.
    item->setText(0, role_texts::MemberCaption(Q(n.Text)));
    item->setData(0, Qt::UserRole, Q(n.Text));
    items.push_back(item);
  }
}

// Walks from the item to the top, takes each stored member text before '@', and inserts the dotted
// path at the cursor; for example, "b@x" under "a@y" inserts "a.b".
void TRoleEditor::PathListDblClick() {
  QTreeWidgetItem* item = PathList->currentItem();
  if (!item) return;
  QStringList parts;
  for (QTreeWidgetItem* i = item; i; i = i->parent())
    parts.prepend(i->data(0, Qt::UserRole).toString().section('@', 0, 0));
  ExceprionEditor->textCursor().insertText(parts.join('.'));
  ExceprionEditor->insertPlainText(QString());  // keeps the memo's own change signal path
}

// Runs a copy of the rule, so the field dialog opened from TraceSet can change the shown rule
// without touching the one being evaluated. Errors go to the log, not to a message box.
void TRoleEditor::BtnExecuteClick() {
  TGroup* g = CurrentRule();
  if (!g) return;
  const TGroup rule = *g;
  try {
    trial_.Execute(Tab(), rule);
  } catch (const std::exception& e) {
    Log(QStringLiteral("表达式[") + Q(rule.Expression) + QStringLiteral("]执行时发生错误 ^_^!"));
    Log(QString::fromUtf8(e.what()));
  }
}

// Unticks ShowField so no field dialog opens on each write. The root is built once and the
// expression is evaluated 1000 times against it with logging off, so trace lines are dropped; then
// the elapsed milliseconds are logged. A failure to build the root is logged while logging is
// still on.
void TRoleEditor::BtnExecute1Click() {
  TGroup* g = CurrentRule();
  if (!g) return;
  const TGroup rule = *g;
  ShowField->setChecked(false);
  progress_->setValue(0);
  TObject* root = nullptr;
  try {
    root = trial_.BuildContext(Tab(), &rule);
  } catch (const std::exception& e) {
    Log(QString::fromUtf8(e.what()));
    return;
  }
  logging_ = false;
  QElapsedTimer timer;
  timer.start();
  try {
    Value v;
    for (int i = 0; i < 1000; ++i) {
      progress_->setValue(i + 1);
      trial_.Expression().Evaluate(rule.Expression, root, v);
    }
  } catch (const std::exception& e) {
    // A failing run turns logging back on and says why instead of leaving it off.
    logging_ = true;
    Log(QStringLiteral("表达式[") + Q(rule.Expression) + QStringLiteral("]执行时发生错误 ^_^!"));
    Log(QString::fromUtf8(e.what()));
    return;
  }
  const qint64 ms = timer.elapsed();
  logging_ = true;
  Log(QStringLiteral("表达式[") + Q(rule.Expression) + QStringLiteral("]执行1000次，耗时") +
      QString::number(ms) + QStringLiteral("毫秒。"));
}

void TRoleEditor::TraceSet(const std::string& kindClass, TObject* sender, const std::string& name,
                           const Value& oldValue, Value& newValue, bool& allow) {
  allow = true;
  if (TGroup* g = CurrentRule()) TraceRound(g->Digit, oldValue, newValue);
  Log(Q(TraceLine(kindClass, name, oldValue, newValue)));
  PickFields(sender);
}

// Acts only when ShowField is ticked and a rule is shown. After OK the field editor is refilled
// under showing_, so FieldEditorChange does not parse the text back.
void TRoleEditor::PickFields(TObject* obj) {
  TGroup* g = CurrentRule();
  if (!ShowField->isChecked() || !g) return;
  if (RunFieldDialog && RunFieldDialog(obj, *g)) {
    showing_ = true;
    FieldEditor->setText(Q(FieldText(*g)));
    showing_ = false;
  }
}

}  // namespace tl
