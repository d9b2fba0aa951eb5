/*
 * Builds and runs the main MDI window: its menus, its toolbar, a three-panel status bar, report
 * menus generated from report folders on disk, and the commands that open help and documents.
 * Every command is a QAction with an object name and a "Tag" property. CommandLayout reads menus
 * and toolbar into a TCommandLayout, the command-state rules edit that layout, and ApplyLayout
 * writes it back, matching entries by position. A command's wanted enabled state is kept in
 * "stateEnabled", separate from whether the command is available, so a command in unavailable_
 * stays disabled whatever the layout asks. Access keys are added to menu captions here and
 * stripped off again wherever captions are read or compared.
 */
#include "tenderloom/ui/main_window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/command_state.h"
#include "tenderloom/shell/report_menu.h"
#include "tenderloom/ui/main_window/report_commands.h"
#include "tenderloom/ui/dialogs/frm_about.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_menu_set.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

using ::tl::Q;

// Every menu and menu command has an access key (Alt+letter), shown after its caption as
// "文件(&F)". The key belongs to the window, not to the caption: MenuSet.ini and the menu
// settings window see the plain caption. Commands not named here (the report menus' items) get
// the next free digit or letter of their menu.
struct TAccessKey {
  const char* name;
  char key;
};
// A key only has to be unique within its own menu. 'C' serves N_Check on the menu bar and also
// N_ClosePrj and N_Cascade inside menus.
const TAccessKey kAccessKeys[] = {
    {"N_File", 'F'},        {"N1", 'B'},           {"N2", 'G'},           {"N_Check", 'C'},
    {"mmReport", 'R'},      {"N_Windows", 'W'},    {"N_Help", 'H'},       {"N8", 'S'},
    {"N_NewPrj", 'N'},      {"N_OpenPrj", 'O'},    {"N4", 'M'},           {"nItemSet", 'I'},
    {"nStyle", 'T'},        {"nRowSet", 'L'},      {"nReportSet", 'P'},   {"nModify", 'D'},
    {"Men_Save", 'S'},      {"N_ClosePrj", 'C'},   {"N_Save", 'G'},       {"N_2", 'B'},
    {"ExportDZBS", 'E'},    {"N_1", 'R'},          {"N_Exit", 'X'},       {"N_WriteData", 'W'},
    {"N_makefiles", 'G'},   {"N_CheckSection", 'Q'}, {"N_CheckAccord", 'A'},
    {"N_Cascade", 'C'},     {"N_Horizontal", 'H'}, {"N_Vertical", 'V'},   {"N_HelpFile", 'H'},
    {"N_Homepage", 'P'},    {"N_Update", 'U'},     {"N_About", 'A'}};

// A linear scan by object name. It returns 0 for names not in the table, which becomes a null
// QChar and so means no fixed key.
char AccessKeyOf(const QString& name) {
  for (const TAccessKey& k : kAccessKeys)
    if (name == QLatin1String(k.name)) return k.key;
  return 0;
}

}  // namespace

// The caption without its access key: "文件(&F)" -> "文件"; a lone "&" marks no key ("&&" is "&").
QString PlainMenuCaption(const QString& text) {
  // Removes only a trailing "(&X)" whose X is a single digit or ASCII letter.
  static const QRegularExpression suffix(QStringLiteral("\\(&[0-9A-Za-z]\\)$"));
  QString t = text;
  t.remove(suffix);
  QString out;
  // A '&' followed by another character is dropped and that character is kept. For example
  // "A&&B(&K)" becomes "A&&B" and then "A&B". A '&' at the very end is kept.
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == '&' && i + 1 < t.size()) ++i;
    out += t[i];
  }
  return out;
}

// The inverse of PlainMenuCaption: "保存" with key 'S' gives "保存(&S)", and a literal '&' is doubled
// so Qt shows it instead of treating it as a key marker. With a null key or an empty caption, only
// the escaped text is returned.
QString MenuCaptionWithKey(const QString& plain, QChar key) {
  QString escaped = plain;
  escaped.replace('&', QStringLiteral("&&"));
  if (key.isNull() || plain.isEmpty()) return escaped;
  return escaped + QStringLiteral("(&") + key + ')';
}

// Works in two passes. The first pass reserves every fixed key in the menu, so that a free key can
// never take one of them. The second pass strips any existing key from each caption and gives it a
// new one. Unlisted items take the first unused character of the pool, digits first: three report
// items get 1, 2 and 3. Each submenu starts with its own empty set. After 35 unlisted items the
// pool is used up and the remaining captions get no key.
void GiveMenuAccessKeys(QMenu* menu) {
  if (!menu) return;
  QString used;
  const auto actions = menu->actions();
  for (QAction* a : actions)
    if (char k = AccessKeyOf(a->objectName())) used += QChar(k);
  static const QString pool = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    const QString plain = PlainMenuCaption(a->text());
    QChar key = QChar(AccessKeyOf(a->objectName()));
    if (key.isNull())
      for (QChar c : pool)
        if (!used.contains(c)) {
          key = c;
          used += c;
          break;
        }
    a->setText(MenuCaptionWithKey(plain, key));
    if (a->menu()) GiveMenuAccessKeys(a->menu());
  }
}

namespace {

// The web-page commands: disabled until their address is configured (ReadWebAddresses).
const char* const kUnavailableCommands[] = {"N_Homepage", "N_Update", "Btn_HomePage"};

}  // namespace

TfrmMain::TfrmMain(AppContext& ctx, IUserIO& io, const QString& appTitle,
                   TMainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), io_(io), options_(std::move(options)) {
  setObjectName("frmMain");
  setWindowTitle(appTitle);
  // This has to be filled before the menus and toolbar are created, because each action is checked
  // against unavailable_ when it is added.
  for (const char* n : kUnavailableCommands) unavailable_.insert(QString::fromLatin1(n));
  ReadWebAddresses();

  mdi_ = new QMdiArea;
  mdi_->setObjectName("MDIClient");
  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mdi_, 1);
  auto* pnlRight = new QFrame;
  pnlRight->setObjectName("pnlRight");
  pnlRight->setFrameShape(QFrame::StyledPanel);
  auto* rightLayout = new QVBoxLayout(pnlRight);
  auto* label1 = new QLabel(QString::fromUtf8("下载询价工具，免费查询历史信息价！"));
  label1->setObjectName("Label1");
  label1->setWordWrap(true);
  label1->setFixedWidth(120);
  rightLayout->addWidget(label1);
  rightLayout->addStretch(1);
  layout->addWidget(pnlRight);
  setCentralWidget(central);

  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  ConnectProjectCommands();
  ConnectSaveCommands();
  ConnectCheckCommands();
  ConnectReviewCommands();
  ConnectUnlockCommand();
  ConnectWebCommands();
  ConnectFileCommands();
  ConnectReportBatchCommands();
  resize(1024, 700);
  // Runs last, because it fills mmReport_ and n8_ and then applies the command state to actions
  // that must already exist.
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Project windows go first, the last one first; then the run log.
  const auto windows = mdi_->subWindowList(QMdiArea::CreationOrder);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
  ctx_.FreeAppLog();
}

// The caption is given its fixed access key at creation; "Tag" travels with the action into
// ControlOf.
QAction* TfrmMain::AddMenuItem(QMenu* menu, const char* name, const char* caption, int tag) {
  QAction* a = menu->addAction(
      MenuCaptionWithKey(QString::fromUtf8(caption), QChar(AccessKeyOf(QLatin1String(name)))));
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("Tag", tag);
  ApplyAvailability(a);
  return a;
}

void TfrmMain::AddSeparator(QMenu* menu, const char* name) {
  QAction* a = menu->addSeparator();
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("Tag", 0);
}

// Toolbar captions get no access key. The button is also recorded in toolActions_, whose order is
// the order of layout.toolbar.
QAction* TfrmMain::AddButton(const char* name, const char* caption, int tag) {
  auto* a = new QAction(QString::fromUtf8(caption), this);
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("Tag", tag);
  toolBar_->addAction(a);
  toolActions_.push_back(a);
  ApplyAvailability(a);
  return a;
}

// Separators are recorded too, so that toolbar positions line up with the entries of a saved
// layout.
void TfrmMain::AddToolSeparator(const char* name) {
  auto* a = new QAction(this);
  a->setSeparator(true);
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("Tag", 0);
  toolBar_->addAction(a);
  toolActions_.push_back(a);
}

// Only ever disables an action; enabling it again is left to ApplyLayout and
// EnableProjectCommands, which check availability themselves.
void TfrmMain::ApplyAvailability(QAction* a) {
  if (!CommandAvailable(a->objectName())) {
    a->setToolTip(QString::fromUtf8(kNotAvailableText));
    a->setStatusTip(QString::fromUtf8(kNotAvailableText));
    a->setEnabled(false);
  }
}

// Actions without an object name, such as available report items, always count as available.
bool TfrmMain::CommandAvailable(const QString& name) const {
  return name.isEmpty() || unavailable_.count(name) == 0;
}

void TfrmMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  auto top = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(
        MenuCaptionWithKey(QString::fromUtf8(caption), QChar(AccessKeyOf(QLatin1String(name)))));
    m->setObjectName(QString::fromLatin1(name));
    // The menu's own action gets the same name, so Action() finds it and ControlOf records it
    // under that name.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setProperty("Tag", 0);
    // The order of topMenus_ is the order of layout.menus, which ApplyLayout matches by index.
    topMenus_.push_back(m);
    return m;
  };
  QMenu* file = top("N_File", "文件");
  AddMenuItem(file, "N_NewPrj", "新建");
  AddMenuItem(file, "N_OpenPrj", "打开");
  connect(AddMenuItem(file, "N4", "菜单设置"), &QAction::triggered, this, &TfrmMain::N4Click);
  connect(AddMenuItem(file, "nItemSet", "插页设置"), &QAction::triggered, this,
          &TfrmMain::nItemSetClick);
  connect(AddMenuItem(file, "nStyle", "整体风格"), &QAction::triggered, this,
          &TfrmMain::nStyleClick);
  connect(AddMenuItem(file, "nRowSet", "列设置"), &QAction::triggered, this,
          &TfrmMain::nRowSetClick);
  AddMenuItem(file, "nReportSet", "报表设置");
  AddMenuItem(file, "nModify", "修改单元格锁定内容");
  AddSeparator(file, "N_Line1");
  AddMenuItem(file, "Men_Save", "保存", 1);
  AddMenuItem(file, "N_ClosePrj", "关闭");
  AddMenuItem(file, "N_Save", "生成标书");  // a heading without a command
  AddSeparator(file, "N_3");
  AddMenuItem(file, "N_2", "保存标书", 1);
  AddMenuItem(file, "ExportDZBS", "导出标书");
  AddMenuItem(file, "N_1", "导入标书");
  AddSeparator(file, "N_Line2");
  connect(AddMenuItem(file, "N_Exit", "退出"), &QAction::triggered, this, &TfrmMain::N_ExitClick);

  QMenu* burn = top("N1", "刻录");
  AddMenuItem(burn, "N_WriteData", "刻录");

  QMenu* make = top("N2", "生成招标文件");
  AddMenuItem(make, "N_makefiles", "生成招标文件");  // no command

  QMenu* check = top("N_Check", "检查");
  AddMenuItem(check, "N_CheckSection", "清单检查");   // no command
  AddMenuItem(check, "N_CheckAccord", "符合性检查");  // no command

  mmReport_ = top("mmReport", "报表");

  QMenu* windows = top("N_Windows", "窗口");
  connect(AddMenuItem(windows, "N_Cascade", "层叠窗口"), &QAction::triggered, this,
          &TfrmMain::N_CascadeClick);
  connect(AddMenuItem(windows, "N_Horizontal", "水平排列"), &QAction::triggered, this,
          &TfrmMain::N_HorizontalClick);
  connect(AddMenuItem(windows, "N_Vertical", "垂直排列"), &QAction::triggered, this,
          &TfrmMain::N_VerticalClick);

  QMenu* help = top("N_Help", "帮助");
  connect(AddMenuItem(help, "N_HelpFile", "帮助"), &QAction::triggered, this,
          &TfrmMain::N_HelpFileClick);
  AddSeparator(help, "N_Line3");
  AddMenuItem(help, "N_Homepage", "公司主页");
  AddMenuItem(help, "N_Update", "检查更新");
  AddSeparator(help, "N_Line4");
  connect(AddMenuItem(help, "N_About", "关于"), &QAction::triggered, this, &TfrmMain::N_AboutClick);

  n8_ = top("N8", "报表样表");

  // The usual keys of the file commands.
  Action("N_NewPrj")->setShortcut(QKeySequence::New);
  Action("N_OpenPrj")->setShortcut(QKeySequence::Open);
  Action("Men_Save")->setShortcut(QKeySequence::Save);
  Action("N_Exit")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
}

void TfrmMain::CreateToolBar() {
  toolBar_ = addToolBar(QString::fromUtf8("工具栏"));
  toolBar_->setObjectName("ToolBar2");
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  AddButton("Btn_NewPrj", "新建");
  AddButton("Btn_OpenPrj", "打开");
  AddButton("btn_save", "保存", 1);
  AddButton("Btn_ClosePrj", "关闭");
  AddToolSeparator("ToolButton5");
  AddButton("TbbImportHC", "导入造价枢纽电子标书", 1);
  AddButton("btn_DetailPs", "设置评审项目", 1);
  AddButton("Btn_CheckZBCode", "招标编码");
  AddButton("Btn_CheckMark", "检查");
  AddButton("Btn_CalMark", "计算", 1);
  AddButton("btn_analyse", "综合单价分析");
  AddToolSeparator("btn1");
  QAction* toFile = AddButton("Btn_ToFile", "生成文件");
  toFile->setStatusTip(QString::fromUtf8("生成文件"));
  AddButton("TB_WriteData", "刻录");
  AddButton("btnPrintAll", "报表输出");
  AddButton("btnDocument", "招标文件");
  AddButton("btnOtherFiles", "其他招标文件");
  AddButton("btnResultSxx", "上下限综合单价计算", 1);
  AddButton("btn_PDF", "浏览PDF");
  AddToolSeparator("ToolButton1");
  AddButton("Btn_HomePage", "公司主页");
  connect(AddButton("Btn_About", "关于"), &QAction::triggered, this, &TfrmMain::Btn_AboutClick);
  AddToolSeparator("ToolButton3");
  // 返回 and 退出 both close the main window.
  connect(AddButton("TbTSback", "返回"), &QAction::triggered, this, &TfrmMain::N_ExitClick);
  connect(AddButton("Btn_Exit", "退出"), &QAction::triggered, this, &TfrmMain::N_ExitClick);
  connect(Action("btnDocument"), &QAction::triggered, this, &TfrmMain::btnDocumentClick);
  connect(Action("TbbImportHC"), &QAction::triggered, this, &TfrmMain::TbbImportHCClick);
}

void TfrmMain::CreateStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setObjectName("SBState");
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel;
    l->setObjectName(QString("SBStatePanel%1").arg(i));
    l->setTextFormat(Qt::PlainText);
    // Panel 0 shows progress marks and panel 2 the status text; only panel 2 takes up the spare
    // width.
    l->setMinimumWidth(i == 2 ? 240 : 80);
    sb->addWidget(l, i == 2 ? 1 : 0);
    panels_.push_back(l);
  }
}

void TfrmMain::FormCreate() {
  ctx_.LoadAppSettings();
  std::string logError;
  // A missing log is not fatal; the run continues without one.
  if (!ctx_.CreateAppLog(&logError)) {
    // The run goes on without a log; the reason is kept on stderr for whoever started it.
    std::fprintf(stderr, "%s\n", logError.c_str());
  }
  std::string viewerError;
  // Without the PDF component, creation stops here: created_ stays false, the report menus stay
  // empty and no command state is applied.
  if (!RegisterPdfReader(&viewerError)) {
    io_.Inform(std::string(kPdfComponentMissingText) + "\n" + viewerError, "提示",
               MsgKind::Warning);
    created_ = false;
    return;
  }
  systemDrive_ = ctx_.CacheRoot();
  const std::string& app = ctx_.AppPath();
  if (ctx_.setInfo.TenderSide) {
    BuildReportMenu(app + "招标报表/", mmReport_, 1);
  } else {
    std::string cfg = app + "Config.ini";
    // Falls back to the exact-case name when no case-insensitive match is found.
    if (auto found = FindFileNoCase(app, "Config.ini")) cfg = *found;
    IniFile ini(cfg);
    // iType 2 selects the control-price report folder; any other value, or a missing key, selects
    // the bid reports.
    const int64_t type = ini.ReadInteger("ReportType", "iType", 0);
    BuildReportMenu(app + (type == 2 ? "控制价报表/" : "投标报表/"), mmReport_, 1);
  }
  // The sample menu always comes from the bid report folder and uses kind 2, which skips the
  // template availability check.
  BuildReportMenu(app + "投标报表/", n8_, 2);
  // Access keys are given only after the report items exist, because those items get pool keys
  // rather than fixed ones.
  GiveMenuAccessKeys(mmReport_);
  GiveMenuAccessKeys(n8_);
  SetCommandState(0, ctx_.setInfo.TenderSide ? csTender : csBid);
  // The bid edition's save button saves the bid project ("保存标书"): btn_saveClick decides.
  ctx_.OpenedFilePath.clear();
  created_ = true;
}

// Only checks that the viewer library can be loaded, then unloads it straight away; `why` receives
// the loader's error text.
bool TfrmMain::RegisterPdfReader(std::string* why) {
  DynLib viewer;
  if (!viewer.Load(options_.pdfViewerLibrary)) {
    if (why) *why = viewer.error();
    return false;
  }
  viewer.Unload();
  return true;
}

void TfrmMain::FillReportMenu(QMenu* parent, const std::vector<TReportMenuEntry>& entries,
                              int kind) {
  // Folders become submenus and are filled recursively. Every item's hint, which the click
  // handlers read back as the report file path, goes into its data and status tip.
  for (const auto& e : entries) {
    if (e.isFolder) {
      QMenu* sub = parent->addMenu(Q(e.caption));
      sub->menuAction()->setStatusTip(Q(e.hint));
      sub->menuAction()->setData(Q(e.hint));
      FillReportMenu(sub, e.children, kind);
      continue;
    }
    QAction* a = parent->addAction(Q(e.caption));
    a->setData(Q(e.hint));
    a->setStatusTip(Q(e.hint));
    if (kind == 1 && !ReportMenuItemAvailable(ctx_, e.hint)) {
      // A form made for another bill template cannot run here: the item stays disabled,
      // saying so.
      a->setObjectName(Q("rpt_" + e.caption));
      // Named and added to unavailable_, so later calls to ApplyLayout and EnableProjectCommands
      // keep the item disabled.
      unavailable_.insert(a->objectName());
      ApplyAvailability(a);
      // Menus hide action tooltips by default, so the not-available text would otherwise never
      // show.
      parent->setToolTipsVisible(true);
    }
    if (kind == 1)
      connect(a, &QAction::triggered, this, &TfrmMain::PrintReportMenuClick);
    else
      connect(a, &QAction::triggered, this, &TfrmMain::SampleReportMenuClick);
  }
}

void TfrmMain::BuildReportMenu(const std::string& folder, QMenu* parent, int kind) {
  if (!parent) return;
  FillReportMenu(parent, ScanReportMenu(folder), kind);
}

TFindDialogs& TfrmMain::FindDialogs() {
  // Created on first use and owned by the window from then on.
  if (!findDialogs_) findDialogs_ = std::make_unique<TFindDialogs>(io_, this);
  return *findDialogs_;
}

QAction* TfrmMain::Action(const QString& name) const {
  // findChildren also matches by name, but the result is checked again, and the first action with
  // the exact name is returned.
  for (QAction* a : findChildren<QAction*>(name))
    if (a->objectName() == name) return a;
  return nullptr;
}

QMenu* TfrmMain::Menu(const QString& name) const {
  for (QMenu* m : topMenus_)
    if (m->objectName() == name) return m;
  return nullptr;
}

QLabel* TfrmMain::StatusPanel(int index) const {
  if (index < 0 || index >= int(panels_.size())) return nullptr;
  return panels_[index];
}

namespace {

// The caption is recorded without its access key. Enabled means the wanted state in "stateEnabled"
// when one has been set, otherwise the action's actual state, so a command that is wanted but
// unavailable still reads as enabled.
TCommandControl ControlOf(const QAction* a) {
  TCommandControl c;
  c.name = a->objectName().toStdString();
  c.caption = PlainMenuCaption(a->text()).toStdString();
  c.visible = a->isVisible();
  QVariant se = a->property("stateEnabled");
  c.enabled = se.isValid() ? se.toBool() : a->isEnabled();
  c.tag = a->property("Tag").toInt();
  return c;
}

}  // namespace

// Records each top menu's action and its direct actions only; a report submenu counts as a single
// entry.
TCommandLayout TfrmMain::CommandLayout() const {
  TCommandLayout layout;
  for (QMenu* m : topMenus_) {
    TCommandMenu menu;
    menu.item = ControlOf(m->menuAction());
    for (QAction* a : m->actions()) menu.children.push_back(ControlOf(a));
    layout.menus.push_back(std::move(menu));
  }
  for (QAction* a : toolActions_) layout.toolbar.push_back(ControlOf(a));
  return layout;
}

// Entries are matched by position, and extra entries on either side are ignored. A caption is
// rewritten only when its plain text differs, and menu captions keep their fixed key. An action is
// enabled only when the layout wants it and it is available.
void TfrmMain::ApplyLayout(const TCommandLayout& layout) {
  auto apply = [&](QAction* a, const TCommandControl& c, bool menu) {
    if (!a->isSeparator() && PlainMenuCaption(a->text()).toStdString() != c.caption) {
      const QChar key = QChar(AccessKeyOf(a->objectName()));
      a->setText(menu ? MenuCaptionWithKey(Q(c.caption), key) : Q(c.caption));
    }
    a->setVisible(c.visible);
    a->setProperty("stateEnabled", c.enabled);
    a->setEnabled(c.enabled && CommandAvailable(a->objectName()));
  };
  for (size_t i = 0; i < topMenus_.size() && i < layout.menus.size(); ++i) {
    QMenu* m = topMenus_[i];
    apply(m->menuAction(), layout.menus[i].item, true);
    const auto actions = m->actions();
    for (int j = 0; j < actions.size() && j < int(layout.menus[i].children.size()); ++j)
      apply(actions[j], layout.menus[i].children[j], true);
  }
  for (size_t i = 0; i < toolActions_.size() && i < layout.toolbar.size(); ++i)
    apply(toolActions_[i], layout.toolbar[i], false);
}

bool TfrmMain::CommandStateEnabled(const QString& name) const {
  QAction* a = Action(name);
  if (!a) return false;
  QVariant se = a->property("stateEnabled");
  return se.isValid() ? se.toBool() : a->isEnabled();
}

void TfrmMain::SetCommandState(int state, int side) {
  // The view-only path does not change lastState_ or lastSide_.
  if (side == csViewOnly) {
    SetViewOnly();
    return;
  }
  TCommandLayout layout = CommandLayout();
  TModeInputs mode;
  mode.fileState = ctx_.setInfo.FileState;
  mode.needMend = ctx_.settings.NeedMend;
  mode.fileToZBS = ctx_.settings.FileToZBS;
  IniFile menuSet(MenuSetIniPath(ctx_.AppPath()));
  // ApplyCommandState edits `layout` in place and reads the menu settings file; nothing changes on
  // screen until ApplyLayout runs.
  TCommandStateResult r = ApplyCommandState(layout, state, side, mode, &menuSet);
  ApplyLayout(layout);
  // Runs after ApplyLayout, so its settings for the report menus win over the layout's.
  EnableProjectCommands(r.reportMenusEnabled);
  lastState_ = state;
  lastSide_ = side;
}

void TfrmMain::SetViewOnly() {
  TCommandLayout layout = CommandLayout();
  ApplyViewOnly(layout);
  ApplyLayout(layout);
  // Every report stays printable in view-only mode.
  for (QAction* a : mmReport_->actions()) {
    a->setProperty("stateEnabled", true);
    a->setEnabled(CommandAvailable(a->objectName()));
  }
}

void TfrmMain::EnableProjectCommands(bool enabled) {
  for (QMenu* m : {mmReport_, n8_}) {
    if (!m) continue;
    for (QAction* a : m->actions()) {
      // Report items are made visible even when the layout had hidden them.
      a->setVisible(true);
      a->setProperty("stateEnabled", enabled);
      a->setEnabled(enabled && CommandAvailable(a->objectName()));
    }
  }
}

void TfrmMain::ShowProgressMarks(int count) {
  // Assumes CreateStatusBar has already made the panels.
  panels_[0]->setText(Q(ProgressMarks(count)));
  // Repaint during long work; user input waits so no command starts inside another.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::ShowStatusText() {
  // A window that has closed is still listed until its sub-window goes.
  TFrmChild* w = ProjectWindow();
  const bool open = w && !w->IsClosed();
  panels_[2]->setText(Q(open ? StatusText(ctx_.setInfo) : NoProjectStatusText()));
}

void TfrmMain::ReselectRow(int index) {
  // The index is a row's place in the grid's row order, as the row location stores it.
  if (TFrmChild* w = ProjectWindow(); w && index != -1)
    w->FocusGridRow(w->CurrentGridView(), index);
  // Cleared whether or not a row was focused, so a reselect request is used only once.
  ctx_.ReselectRowIndex = -1;
}

void TfrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The status text and maximising happen on the first show only, not when the window is restored.
  if (shownOnce_) return;
  shownOnce_ = true;
  ShowStatusText();
  if (options_.maximizeOnShow) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // A project window may refuse to close (its own close query asks to save).
  mdi_->closeAllSubWindows();
  // Any sub-window still listed has refused to close, so the main window stays open.
  if (!mdi_->subWindowList().isEmpty()) {
    e->ignore();
    return;
  }
  if (options_.ownsWorkDir) {
    // What is not the program's at the places of its files (a link, another user's file, a file
    // bound there) is left as it was, as the close of the project leaves it.
    std::string err;
    ClearFolderKeepingNotOwn(ctx_.WorkDir(), ctx_.AppPath(), &err);
  }
  e->accept();
}

void TfrmMain::N4Click() {
  EditMenuSettings(this, io_, CommandLayout(), ctx_.AppPath());
}

void TfrmMain::N_AboutClick() {
  TAboutBox box(ctx_, this);
  box.exec();
}

void TfrmMain::Btn_AboutClick() {
  N_AboutClick();
}

void TfrmMain::N_ExitClick() {
  close();
}

void TfrmMain::N_CascadeClick() {
  mdi_->cascadeSubWindows();
}

namespace {
// Lays the visible project windows side by side, in rows (horizontal) or columns (vertical).
void Tile(QMdiArea* mdi, bool horizontal) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdi->subWindowList())
    if (w->isVisible() && !w->isMinimized()) windows << w;
  if (windows.isEmpty()) return;
  const QRect area = mdi->viewport()->rect();
  const int n = windows.size();
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    // Restored to normal size first, because a maximised sub-window would not take the new
    // geometry.
    w->showNormal();
    if (horizontal) {
      // Integer division: a 700-pixel viewport with three windows gives rows 233 high at 0, 233
      // and 466, leaving one pixel unused.
      int h = area.height() / n;
      w->setGeometry(0, i * h, area.width(), h);
    } else {
      int wd = area.width() / n;
      w->setGeometry(i * wd, 0, wd, area.height());
    }
  }
}
}  // namespace

void TfrmMain::N_HorizontalClick() {
  Tile(mdi_, true);
}

void TfrmMain::N_VerticalClick() {
  Tile(mdi_, false);
}

void TfrmMain::OpenProgramDocument(const std::string& file, const std::string& what,
                                   const std::string& missingNote) {
  // The document is the file the program folder holds; without one the user is told, not left
  // waiting for a window that never opens.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(file), ec)) {
    io_.Inform("没有找到" + what + "：" + file + "\n" + missingNote, "提示", MsgKind::Warning);
    return;
  }
  // When set, options_.openFile replaces the desktop's default handler; either way, false leads to
  // the "cannot open" message.
  const bool opened = options_.openFile
                          ? options_.openFile(file)
                          : QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file)));
  if (!opened)
    io_.Inform("无法打开" + what + "：" + file + "\n没有能打开此类文件的程序。", "提示",
               MsgKind::Warning);
}

void TfrmMain::N_HelpFileClick() {
  OpenProgramDocument(ctx_.AppPath() + "help.chm", "帮助文件", "本程序没有附带帮助文件。");
}

void TfrmMain::btnDocumentClick() {
  OpenProgramDocument(ctx_.AppPath() + "招标文件.doc", "招标文件", "程序文件夹中没有招标文件。");
}

void TfrmMain::PrintReportMenuClick() {
  // Report items do nothing without a project window.
  auto* a = qobject_cast<QAction*>(sender());
  TFrmChild* w = ProjectWindow();
  if (!a || !w) return;
  // The item's data holds the report file path from the menu scan; both the report name and its
  // level are derived from it.
  const std::string path = a->data().toString().toStdString();
  RunProjectReport(*w, ctx_, io_, this, ReportNameOfMenuFile(path), 1, ReportLevelOfMenuFile(path));
}

void TfrmMain::SampleReportMenuClick() {
  auto* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  const std::string path = a->data().toString().toStdString();
  if (path.empty()) return;
  if (ReportRpmPath(path).empty()) {
    io_.Inform(kSampleReportMissingRpmText, "提示", MsgKind::Warning);
    return;
  }
  // The sample report is shown even when no project window is open; in that case ProjectWindow()
  // is passed through as it is.
  ShowSampleReport(ProjectWindow(), ctx_, io_, this, path);
}

}  // namespace tl
