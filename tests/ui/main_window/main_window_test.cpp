// Offscreen tests of the main window: controls by name, the command state for both sides in
// each state, status bar, report menus, closing; and the small dialogs.
#include "tenderloom/ui/main_window/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/shell/start_up/mainwin_fixture.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/ui/dialogs/frm_about.h"
#include "tenderloom/ui/dialogs/frm_menu_set.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/dialogs/frm_other_files.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/main_window/splash.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ProgramFolder;

QApplication& App() { return test::SharedApp("mainwin_ui_tests"); }

const char* const kMenuNames[] = {
    "N_File",        "N_NewPrj",   "N_OpenPrj",   "N4",        "nItemSet",
    "nStyle",        "nRowSet",    "nReportSet",  "nModify",   "N_Line1",
    "Men_Save",      "N_ClosePrj", "N_Save",      "N_3",       "N_2",
    "ExportDZBS",    "N_1",        "N_Line2",     "N_Exit",    "N1",
    "N_WriteData",   "N2",         "N_makefiles", "N_Check",   "N_CheckSection",
    "N_CheckAccord", "mmReport",   "N_Windows",   "N_Cascade", "N_Horizontal",
    "N_Vertical",    "N_Help",     "N_HelpFile",  "N_Line3",   "N_Homepage",
    "N_Update",      "N_Line4",    "N_About",     "N8"};
const char* const kButtonNames[] = {
    "Btn_NewPrj",   "Btn_OpenPrj",     "btn_save",      "Btn_ClosePrj", "TbbImportHC",
    "btn_DetailPs", "Btn_CheckZBCode", "Btn_CheckMark", "Btn_CalMark",  "btn_analyse",
    "Btn_ToFile",   "TB_WriteData",    "btnPrintAll",   "btnDocument",  "btnOtherFiles",
    "btnResultSxx", "btn_PDF",         "Btn_HomePage",  "Btn_About",    "TbTSback",
    "Btn_Exit"};

// A program folder with a MenuSet.ini where each side shows a chosen set in each state.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ctx_ = std::make_unique<AppContext>(app_.path(), app_.path() + "cache/");
    fs::create_directories(ctx_->WorkDir());
  }
  void TearDown() override { ctx_.reset(); }

  // Every control visible and enabled in every section, except the listed ones (hidden).
  void WriteMenuSet(const std::vector<std::string>& hiddenInZbNew = {}) {
    IniFile ini(app_.path() + "MenuSet.ini");
    for (const char* section : kMenuSetSections) {
      for (const char* n : kMenuNames) {
        ini.WriteBool(section, std::string(n) + "Visible", true);
        ini.WriteBool(section, std::string(n) + "Enabled", true);
      }
      for (const char* n : kButtonNames) {
        ini.WriteBool(section, std::string(n) + "Visible", true);
        ini.WriteBool(section, std::string(n) + "Enabled", true);
      }
    }
    // Editing commands are off while no project is open.
    for (const char* section : {"Zb_initialize", "Tb_initialize"}) {
      ini.WriteBool(section, "btn_saveEnabled", false);
      ini.WriteBool(section, "Btn_CheckMarkEnabled", false);
    }
    ini.WriteString("tb_new", "Btn_CheckMarkCaption", "检查投标");
    for (const auto& n : hiddenInZbNew) ini.WriteBool("Zb_New", n + "Visible", false);
    ASSERT_TRUE(ini.UpdateFile());
  }

  std::unique_ptr<TfrmMain> Make(bool tender, TMainWindowOptions o = {}) {
    ctx_->setInfo.TenderSide = tender;
    o.maximizeOnShow = false;
    auto w = std::make_unique<TfrmMain>(*ctx_, io_, QString::fromUtf8("标题"), o);
    EXPECT_TRUE(w->Created());
    return w;
  }

  ProgramFolder app_;
  std::unique_ptr<AppContext> ctx_;
  ScriptedUserIO io_;
};

TEST_F(MainWindowTest, EveryMenuItemAndButtonIsAnActionFoundByName) {
  WriteMenuSet();
  auto w = Make(true);
  for (const char* n : kMenuNames) EXPECT_NE(w->findChild<QAction*>(n), nullptr) << n;
  for (const char* n : kButtonNames) EXPECT_NE(w->findChild<QAction*>(n), nullptr) << n;
  auto* bar = w->findChild<QToolBar*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  int buttons = 0;
  for (QAction* a : bar->actions())
    if (!a->isSeparator()) ++buttons;
  EXPECT_EQ(buttons, int(std::size(kButtonNames)));
  EXPECT_NE(w->findChild<QLabel*>("Label1"), nullptr);
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("标题"));
  EXPECT_EQ(w->SystemDrive(), app_.path() + "cache/");
  EXPECT_NE(ctx_->AppLog(), nullptr);  // the run log is created with the window
}

TEST_F(MainWindowTest, TenderSideInitialNewFinalAndViewOnly) {
  WriteMenuSet({"Btn_CalMark"});
  auto w = Make(true);
  // Initial: Zb_initialize.
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->CommandStateEnabled("Btn_CheckMark"));
  EXPECT_TRUE(w->Action("N4")->isEnabled());
  EXPECT_TRUE(w->Action("N_Exit")->isEnabled());
  EXPECT_FALSE(w->Action("Btn_ToFile")->isVisible());
  EXPECT_FALSE(w->Action("btn_PDF")->isVisible());
  EXPECT_FALSE(w->Action("TbTSback")->isVisible());
  // New: Zb_New.
  ctx_->setInfo.FileState = 0;
  w->SetCommandState(1, 0);
  EXPECT_TRUE(w->CommandStateEnabled("btn_save"));
  EXPECT_TRUE(w->CommandStateEnabled("Btn_CheckMark"));
  EXPECT_FALSE(w->Action("Btn_CalMark")->isVisible());
  EXPECT_TRUE(w->Action("Btn_ToFile")->isVisible());
  EXPECT_EQ(w->Action("Btn_ToFile")->text(), QString::fromUtf8("生成招标文件"));
  // Tender file generated, no supplements offered: the generate button goes away.
  ctx_->setInfo.FileState = 1;
  w->SetCommandState(1, 0);
  EXPECT_FALSE(w->Action("Btn_ToFile")->isVisible());
  EXPECT_EQ(w->Action("Btn_ToFile")->text(), QString::fromUtf8("生成补充文件"));
  // A final file locks the Tag-1 commands on this side too.
  ctx_->setInfo.FileState = 255;
  w->SetCommandState(1, 0);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->CommandStateEnabled("N_2"));
  EXPECT_TRUE(w->CommandStateEnabled("Btn_CheckMark"));
  ctx_->setInfo.FileState = 1;
  w->SetCommandState(1, 0);
  EXPECT_TRUE(w->CommandStateEnabled("btn_save"));
  // View-only on top.
  w->SetCommandState(1, 3);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->CommandStateEnabled("Btn_CheckMark"));
  EXPECT_FALSE(w->CommandStateEnabled("N_WriteData"));
  EXPECT_FALSE(w->CommandStateEnabled("Men_Save"));
  EXPECT_TRUE(w->Action("N_Exit")->isEnabled());
}

TEST_F(MainWindowTest, BidSideInitialNewFinalAndViewOnly) {
  WriteMenuSet();
  auto w = Make(false);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->Action("Btn_ToFile")->isVisible());
  EXPECT_TRUE(w->Action("btn_PDF")->isVisible());  // the bid side leaves it to MenuSet.ini
  // New bid project.
  ctx_->setInfo.FileState = 254;
  w->SetCommandState(1, 1);
  EXPECT_TRUE(w->CommandStateEnabled("btn_save"));
  EXPECT_TRUE(w->CommandStateEnabled("Men_Save"));
  EXPECT_TRUE(w->CommandStateEnabled("nModify"));
  EXPECT_EQ(w->Action("Btn_CheckMark")->text(), QString::fromUtf8("检查投标"));
  EXPECT_EQ(w->Action("Btn_ToFile")->text(), QString::fromUtf8("生成投标文件"));
  EXPECT_TRUE(w->Action("Btn_ToFile")->isVisible());
  EXPECT_TRUE(w->CommandStateEnabled("Btn_ToFile"));
  // Final bid file: Tag-1 commands and nModify stay disabled although MenuSet.ini enables them.
  ctx_->setInfo.FileState = 255;
  w->SetCommandState(1, 1);
  EXPECT_EQ(w->Action("btn_save")->property("Tag").toInt(), 1);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->CommandStateEnabled("Men_Save"));
  EXPECT_FALSE(w->CommandStateEnabled("nModify"));
  EXPECT_TRUE(w->CommandStateEnabled("Btn_CheckMark"));  // tag 0
  EXPECT_TRUE(w->Action("btn_save")->isVisible());
  // View-only.
  ctx_->setInfo.FileState = 254;
  w->SetCommandState(1, 1);
  w->SetCommandState(1, 3);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->CommandStateEnabled("btnOtherFiles"));
  EXPECT_TRUE(w->CommandStateEnabled("btn_analyse"));
  // Back to no project.
  w->SetCommandState(0, 1);
  EXPECT_FALSE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->Action("Btn_ToFile")->isVisible());
}

TEST_F(MainWindowTest, MissingMenuSetHidesAndDisablesEveryNamedControl) {
  auto w = Make(false);
  for (const char* n : kButtonNames) {
    EXPECT_FALSE(w->Action(n)->isVisible()) << n;
    EXPECT_FALSE(w->Action(n)->isEnabled()) << n;
  }
  EXPECT_FALSE(w->Action("N_File")->isVisible());
  EXPECT_EQ(PlainMenuCaption(w->Action("N_File")->text()), QString::fromUtf8("文件"));  // captions stay
  ctx_->setInfo.FileState = 254;
  w->SetCommandState(1, 1);
  EXPECT_TRUE(w->Action("Btn_ToFile")->isVisible());  // the table still rules
  EXPECT_FALSE(w->Action("btn_save")->isVisible());
  // Side 2: everything.
  w->SetCommandState(0, 2);
  for (const char* n : kMenuNames) EXPECT_TRUE(w->Action(n)->isVisible()) << n;
  EXPECT_TRUE(w->CommandStateEnabled("btn_save"));
  EXPECT_FALSE(w->Action("TbTSback")->isVisible());
}

TEST_F(MainWindowTest, CommandsOfLaterSubsystemsStayDisabledWithAReason) {
  WriteMenuSet();
  auto w = Make(false);
  ctx_->setInfo.FileState = 254;
  w->SetCommandState(1, 1);
  // The web pages stay disabled while the installation names no address for them.
  for (const char* n : {"N_Homepage", "N_Update"}) {
    EXPECT_TRUE(w->CommandStateEnabled(n)) << n;
    EXPECT_FALSE(w->Action(n)->isEnabled()) << n;
    EXPECT_EQ(w->Action(n)->toolTip(), QString::fromUtf8("该功能尚未提供，暂不可用")) << n;
  }
  for (const char* n : {"N4", "N_About", "Btn_About", "N_Exit", "Btn_Exit", "N_Cascade"})
    EXPECT_TRUE(w->Action(n)->isEnabled()) << n;
  // Saving while a project is open is built: both save commands follow the state alone.
  for (const char* n : {"btn_save", "Men_Save"}) {
    EXPECT_TRUE(w->Action(n)->isEnabled()) << n;
    EXPECT_NE(w->Action(n)->toolTip(), QString::fromUtf8("该功能尚未提供，暂不可用")) << n;
  }
}

// With addresses in ServerInfo.ini and Version.ini the web pages open them, from the menu, the
// toolbar and the side panel's link; an address that is no web address is never opened.
TEST_F(MainWindowTest, WebPagesOpenTheirConfiguredAddresses) {
  WriteMenuSet();
  app_.WriteGbk("ServerInfo.ini",
                "[Project]\nURL=https://example.com/home\nPriceURL=http://example.com/price\n");
  app_.WriteGbk("Version.ini", "[Update]\nURL=file:///etc/passwd\n");
  std::vector<std::string> opened;
  TMainWindowOptions o;
  o.openUrl = [&](const std::string& url) { opened.push_back(url); };
  auto w = Make(true, o);
  w->SetCommandState(0, 0);
  w->show();
  QToolBar* bar = w->findChild<QToolBar*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(w->Action("Btn_HomePage")->isEnabled());
  QTest::mouseClick(bar->widgetForAction(w->Action("Btn_HomePage")), Qt::LeftButton);
  w->Action("N_Homepage")->trigger();  // the help menu's item
  EXPECT_FALSE(w->Action("N_Update")->isEnabled());  // not a web address
  auto* label = w->findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(label->isVisible());
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(12, label->fontMetrics().height() / 2 + 1));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/home", "https://example.com/home",
                                              "http://example.com/price"}));
}

// 帮助 (menu) and 招标文件 (toolbar button) open the document the program folder holds; without
// one, or with nothing to open it, the user is told in Chinese instead of waiting for a window
// that never comes.
TEST_F(MainWindowTest, HelpAndTenderDocumentOpenTheProgramFoldersFileOrSayItIsMissing) {
  WriteMenuSet();
  std::vector<std::string> opened;
  bool openerWorks = true;
  TMainWindowOptions o;
  o.openFile = [&](const std::string& file) {
    opened.push_back(file);
    return openerWorks;
  };
  auto w = Make(true, o);
  w->show();
  w->SetCommandState(0, 0);
  QMenu* help = w->Menu("N_Help");
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->actions().contains(w->Action("N_HelpFile")));
  QToolBar* bar = w->findChild<QToolBar*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  QWidget* documentButton = bar->widgetForAction(w->Action("btnDocument"));
  ASSERT_NE(documentButton, nullptr);
  ASSERT_TRUE(documentButton->isEnabled());

  const std::string helpFile = app_.path() + "help.chm";
  const std::string document = app_.path() + "招标文件.doc";
  struct Case {
    const char* what;
    std::string file;
    bool present, opener;
    std::vector<std::string> opened;
    std::vector<std::string> told;
  } cases[] = {
      {"no help file",
       helpFile,
       false,
       true,
       {},
       {"没有找到帮助文件：" + helpFile + "\n本程序没有附带帮助文件。"}},
      {"help file", helpFile, true, true, {helpFile}, {}},
      {"nothing opens the help",
       helpFile,
       true,
       false,
       {helpFile},
       {"无法打开帮助文件：" + helpFile + "\n没有能打开此类文件的程序。"}},
      {"no tender document",
       document,
       false,
       true,
       {},
       {"没有找到招标文件：" + document + "\n程序文件夹中没有招标文件。"}},
      {"tender document", document, true, true, {document}, {}},
      {"nothing opens the tender document",
       document,
       true,
       false,
       {document},
       {"无法打开招标文件：" + document + "\n没有能打开此类文件的程序。"}},
  };
  for (const Case& c : cases) {
    fs::remove(c.file);
    if (c.present) std::ofstream(c.file, std::ios::binary) << "ITSF";
    opened.clear();
    io_.shown.clear();
    openerWorks = c.opener;
    if (c.file == helpFile)
      w->Action("N_HelpFile")->trigger();
    else
      QTest::mouseClick(documentButton, Qt::LeftButton);
    EXPECT_EQ(opened, c.opened) << c.what;
    std::vector<std::string> told;
    for (const auto& m : io_.shown) told.push_back(m.text);
    EXPECT_EQ(told, c.told) << c.what;
  }
}

TEST_F(MainWindowTest, StatusTextAndProgressMarks) {
  WriteMenuSet();
  app_.WriteGbk("Config.ini", "[MoBan]\nType=1\n");
  auto w = Make(true);
  // No project window: whatever state the last project left, nothing is said of a file (the
  // words of an open project: StatusText's own test and the file commands' tests).
  ctx_->setInfo.FileState = 3;
  w->ShowStatusText();
  EXPECT_EQ(w->StatusPanel(2)->text(), QString::fromUtf8("当前状态：未打开工程"));
  w->ShowProgressMarks(4);
  EXPECT_EQ(w->StatusPanel(0)->text(), QString::fromUtf8("■■■■"));
  w->ShowProgressMarks(0);
  EXPECT_TRUE(w->StatusPanel(0)->text().isEmpty());
}

TEST_F(MainWindowTest, ReportMenusFromTheEditionFoldersFollowTheState) {
  WriteMenuSet();
  for (const char* n : {"b", "a", "d"}) {
    app_.WriteBytes(std::string("投标报表/") + n + ".fr3", "x");
    app_.WriteBytes(std::string("投标报表/") + n + ".rpm", "x");
  }
  app_.WriteBytes("投标报表/c/e.fr3", "x");
  app_.WriteBytes("投标报表/c/e.rpm", "x");
  app_.WriteBytes("控制价报表/k.fr3", "x");
  app_.WriteBytes("控制价报表/k.rpm", "x");
  app_.WriteGbk("Config.ini", "[ReportType]\niType=2\n");
  auto w = Make(false);
  auto captions = [](QMenu* m) {
    QStringList l;
    for (QAction* a : m->actions()) l << PlainMenuCaption(a->text());
    return l.join(",");
  };
  EXPECT_EQ(captions(w->Menu("mmReport")), "k");  // control-price reports
  EXPECT_EQ(captions(w->Menu("N8")), "a,b,c,d");  // sample reports
  EXPECT_FALSE(w->Menu("N8")->actions()[0]->isEnabled());
  w->SetCommandState(1, 1);
  EXPECT_TRUE(w->Menu("N8")->actions()[0]->isEnabled());
  EXPECT_TRUE(w->Menu("mmReport")->actions()[0]->isEnabled());
  w->SetCommandState(0, 1);
  EXPECT_FALSE(w->Menu("mmReport")->actions()[0]->isEnabled());
  // View-only enables the report menu's items.
  w->SetCommandState(0, 3);
  EXPECT_TRUE(w->Menu("mmReport")->actions()[0]->isEnabled());

  // A sample report whose .rpm vanished says so.
  w->SetCommandState(1, 1);
  fs::remove(app_.path() + "投标报表/a.rpm");
  w->Menu("N8")->actions()[0]->trigger();
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "打开报表出错，没有找到.rmp文件！");
}

TEST_F(MainWindowTest, MissingPdfComponentStopsTheCreation) {
  WriteMenuSet();
  TMainWindowOptions o;
  o.pdfViewerLibrary = app_.path() + "no-such-viewer.so";
  ctx_->setInfo.TenderSide = true;
  TfrmMain w(*ctx_, io_, "t", o);
  EXPECT_FALSE(w.Created());
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text,
            "PDF相关组件缺失，请重新安装程序或联系软件商!\n缺少程序库“no-such-viewer.so”（在“" +
                app_.path() + "”中没有找到），请重新安装程序。");
}

TEST_F(MainWindowTest, ClosingEmptiesTheWorkFolderOnlyWhenThisInstanceOwnsIt) {
  WriteMenuSet();
  for (bool owns : {false, true}) {
    app_.WriteBytes("我的工程/Temp/Temp.ids", "data");
    TMainWindowOptions o;
    o.ownsWorkDir = owns;
    auto w = Make(true, o);
    EXPECT_EQ(w->OwnsWorkDir(), owns);
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(app_.Exists("我的工程/Temp/Temp.ids"), !owns) << owns;
    EXPECT_TRUE(fs::is_directory(ctx_->WorkDir()));
  }
}

TEST_F(MainWindowTest, MenuSettingsWindowShowsAllFourStatesAndWritesOnOkOnly) {
  WriteMenuSet();
  auto w = Make(true);
  const std::string path = app_.path() + "MenuSet.ini";
  {
    Tfm_SetBtnMenu dlg(w->CommandLayout(), path);
    QTreeWidget* grid = dlg.Grid();
    EXPECT_EQ(grid->columnCount(), 13);
    EXPECT_EQ(grid->objectName(), "dxTreelist_SetMenu");
    // toolbar rows (separators included) then the top-level menus with their children
    EXPECT_EQ(grid->topLevelItem(0)->text(0), "Btn_NewPrj");
    QTreeWidgetItem* file = grid->findItems("N_File", Qt::MatchExactly).value(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->child(0)->text(0), "N_NewPrj");
    EXPECT_EQ(file->checkState(2), Qt::Checked);
    QTreeWidgetItem* exitRow = grid->findItems("Btn_Exit", Qt::MatchExactly).value(0);
    exitRow->setCheckState(2, Qt::Unchecked);  // Zb_initialize visible
    exitRow->setText(10, QString::fromUtf8("离开"));
    dlg.reject();  // Cancel writes nothing
  }
  EXPECT_EQ(IniFile(path).ReadString("Zb_initialize", "Btn_ExitVisible"), "1");
  QTimer::singleShot(0, [] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<Tfm_SetBtnMenu*>(top)) {
        QTreeWidgetItem* row = d->Grid()->findItems("Btn_Exit", Qt::MatchExactly).value(0);
        row->setCheckState(2, Qt::Unchecked);
        row->setText(10, QString::fromUtf8("离开"));
        d->findChild<QPushButton*>("BtnOK")->click();
      }
    }
  });
  EXPECT_TRUE(EditMenuSettings(w.get(), io_, w->CommandLayout(), app_.path()));
  IniFile back(path);
  EXPECT_EQ(back.ReadString("Zb_initialize", "Btn_ExitVisible"), "0");
  EXPECT_EQ(back.ReadString("tb_new", "Btn_ExitCaption"), "离开");
  EXPECT_EQ(back.ReadString("tb_new", "N_NewPrjEnabled"), "1");
}

// 菜单设置 over a MenuSet.ini that turns out not to be the program's while the window is open (a
// link to a file of the user's, another user's file, a file of the user's bound there): 确定 is
// refused with the file, the reason and the way out under the warning icon, and the window stays
// open with the user's edits, made with the keys on the grid; once the user has moved the file
// away, 确定 saves those edits into a MenuSet.ini of the program's own, without the text of the
// user's file. The user's file is byte for byte as it was. As root only for another user's file
// and the binding (passed over elsewhere).
TEST_F(MainWindowTest, MenuSettingsRefusedStayOpenWithTheEditsAndSaveThemOnceThePlaceIsMended) {
  WriteMenuSet();
  auto w = Make(true);
  const std::string place = app_.path() + "MenuSet.ini";
  const std::string user = app_.path() + "用户/自己的.ini", moved = app_.path() + "用户/移走的";
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  std::string programs;
  ASSERT_TRUE(ReadWholeFile(place, programs));
  using At = test::NotOurs;
  using Case = test::NotOursKind;
  const auto& cases = test::kNotOursKinds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(place, ec);
    fs::remove(moved, ec);
    app_.WriteBytes("用户/自己的.ini", userBytes);
    app_.WriteBytes("MenuSet.ini", programs);
    std::optional<test::BoundFolder> bound;
    const std::string kept = c.at == At::Theirs ? place : user;
    // The place is taken while the window is open: a window asked for over such a place is
    // refused before it shows.
    bool passedOver = false;
    auto takePlace = [&] {
      fs::remove(place, ec);
      if (c.at == At::Link) {
        fs::create_symlink(user, place);
      } else if (c.at == At::Theirs) {
        app_.WriteBytes("MenuSet.ini", userBytes);
        if (::chown(place.c_str(), 12345, 12345) != 0) {
          std::cout << "[ passed over ] " << c.name << ": cannot give a file away here\n";
          passedOver = true;
        }
      } else {
        app_.WriteBytes("MenuSet.ini", "");
        bound.emplace(user, place);
        if (!bound->ok()) {
          std::cout << "[ passed over ] " << c.name << ": cannot mount here\n";
          passedOver = true;
        }
      }
    };
    io_.shown.clear();
    bool visible = false, stayed = false, saved = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<Tfm_SetBtnMenu*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      takePlace();
      if (passedOver) {
        d->reject();
        return;
      }
      QTreeWidget* grid = d->Grid();
      QTreeWidgetItem* row = grid->findItems("Btn_Exit", Qt::MatchExactly).value(0);
      ASSERT_NE(row, nullptr);
      // Space on 招标初始's 可见 of 退出 turns it over; F2 on the fourth 标题 edits it.
      grid->setCurrentItem(row, 2);
      const bool wasVisible = row->checkState(2) == Qt::Checked;
      QTest::keyClick(grid, Qt::Key_Space);
      visible = row->checkState(2) == Qt::Checked;
      EXPECT_NE(visible, wasVisible);
      grid->setCurrentItem(row, 10);
      QTest::keyClick(grid, Qt::Key_F2);
      auto* editor = grid->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      QTest::keyClick(editor, Qt::Key_Delete);
      for (QChar ch : QString::fromUtf8("离开"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits on its next turn
      ASSERT_TRUE(QTest::qWaitFor([&] { return row->text(10) == QString::fromUtf8("离开"); }));
      auto* ok = d->findChild<QPushButton*>("BtnOK");
      QTest::mouseClick(ok, Qt::LeftButton);
      stayed = QApplication::activeModalWidget() == d && d->isVisible();
      EXPECT_TRUE(stayed) << "the refused window closed";
      EXPECT_EQ(row->checkState(2) == Qt::Checked, visible) << "the edit is lost";
      EXPECT_EQ(row->text(10), QString::fromUtf8("离开")) << "the edit is lost";
      // The user moves the file away (a binding is taken off first) and confirms again.
      bound.reset();
      fs::rename(place, moved);
      QTest::mouseClick(ok, Qt::LeftButton);
      saved = !d->isVisible();
      if (QApplication::activeModalWidget() == d) d->reject();
    });
    const std::vector<std::string> refused = {
        "菜单设置保存失败：不能使用文件“" + place + "”：" + c.why +
        "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
        "TENDERLOOM_HOME 指向另一个文件夹，然后再保存。"};
    const bool closedWithOK = EditMenuSettings(w.get(), io_, w->CommandLayout(), app_.path());
    if (passedOver) {
      bound.reset();
      fs::remove(place, ec);
      app_.WriteBytes("MenuSet.ini", programs);
      continue;
    }
    EXPECT_TRUE(closedWithOK);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(saved) << "the second 确定 did not close the window";
    std::vector<std::string> said;
    for (const auto& m : io_.shown) said.push_back(m.text);
    EXPECT_EQ(said, refused);
    ASSERT_FALSE(io_.shown.empty());
    EXPECT_EQ(io_.shown[0].icon, MsgKind::Warning);
    // The user's file, moved away with the place or left where the link led.
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(c.at == At::Theirs ? moved : user, bytes) && bytes == userBytes)
        << "the user's file changed";
    if (c.at == At::Link) EXPECT_EQ(fs::read_symlink(moved, ec).string(), kept);
    // The program's own MenuSet.ini, with the edits and nothing of the user's file.
    struct stat st {};
    ASSERT_EQ(::lstat(place.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid());
    IniFile back(place);
    EXPECT_EQ(back.ReadString("Zb_initialize", "Btn_ExitVisible"), visible ? "1" : "0");
    EXPECT_EQ(back.ReadString("tb_new", "Btn_ExitCaption"), "离开");
    ASSERT_TRUE(ReadWholeFile(place, bytes));
    EXPECT_EQ(bytes.find("用户自己的文件"), std::string::npos) << "the user's text was taken in";
    fs::remove(place, ec);
    fs::remove(moved, ec);
    app_.WriteBytes("MenuSet.ini", programs);
  }
}

TEST_F(MainWindowTest, NewProjectDialogFillsTheRecordOnlyWhenValid) {
  TProjectNameFields record;
  record.PasswordDigest = "keep";
  ctx_->settings.IsOriginal = true;
  TfrmPrjName dlg(*ctx_, io_, 1, record);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("新建工程"));
  dlg.Field("edtPrjName")->setText("A/B");
  dlg.Field("edtFirstCompany")->setText(QString::fromUtf8("建设单位"));
  dlg.BtnOkClick();
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "工程名称不能包含如下特殊字符,\n\\/\":?<>*|[]");
  EXPECT_EQ(record.PasswordDigest, "keep");
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // Letters typed into a password field are dropped; digits are kept; 6 at most.
  QLineEdit* pw = dlg.Field("edtGcpw1");
  pw->setFocus();
  for (char c : std::string("1a2b3456789")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(pw, &press);
  }
  EXPECT_EQ(pw->text(), "123456");
  EXPECT_EQ(pw->maxLength(), 6);
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  dlg.Field("edtPrjName")->setText(QString::fromUtf8(" 工程 一 "));
  dlg.Field("edtGcpw2")->setText("123456");
  dlg.Field("edtSectionpw1")->setText("111111");
  dlg.Field("edtSectionpw2")->setText("111111");
  dlg.BtnOkClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(record.ProjectName, "工程 一");
  EXPECT_EQ(record.PasswordDigest, MD5Hex("123456"));
  EXPECT_EQ(record.LockDigest, MD5Hex("111111"));
  EXPECT_FALSE(ctx_->settings.IsOriginal);
}

TEST_F(MainWindowTest, PropertiesModeShowsPlaceholdersAndTheFixedPasswordEdition) {
  TProjectNameFields record;
  record.ProjectName = "工程";
  record.BuildCompany = "单位";
  ctx_->settings.IsZhenHai = true;
  TfrmPrjName dlg(*ctx_, io_, 0, record);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("工程项目属性"));
  EXPECT_EQ(dlg.Field("edtPrjName")->text(), QString::fromUtf8("工程"));
  EXPECT_EQ(dlg.Field("edtSectionpw1")->text(), "******");
  EXPECT_EQ(dlg.Field("edtGcpw1")->text(), "******");
  EXPECT_FALSE(dlg.Field("edtGcpw1")->isEnabled());
  TfrmPrjName fresh(*ctx_, io_, 1, record);
  EXPECT_EQ(fresh.Field("edtGcpw1")->text(), "1");
  EXPECT_EQ(fresh.Field("edtGcpw2")->text(), "1");
}

TEST_F(MainWindowTest, SplashAppliesAndRemovesTheEditionFiles) {
  app_.WriteGbk("我的工程/setinfo.ini", "[setting]\nmakside=1\nOther_1=版本标题\n");
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  img.save(QString::fromStdString(ctx_->WorkDir() + "start.jpg"), "JPG");
  Tfm_start splash(*ctx_);
  splash.show();
  QApplication::processEvents();
  EXPECT_TRUE(ctx_->setInfo.TenderSide);
  EXPECT_EQ(splash.EditionTitle(), "版本标题");
  EXPECT_TRUE(splash.HasPicture());
  EXPECT_FALSE(app_.Exists("我的工程/setinfo.ini"));
  EXPECT_FALSE(app_.Exists("我的工程/start.jpg"));
  EXPECT_EQ(splash.findChild<QLabel*>("LBHint")->text(), QString::fromUtf8("正在解压文件......"));
}

TEST_F(MainWindowTest, OtherFilesAndPackDialogs) {
  const std::string folder = app_.path() + "其他投标文件/工程/";
  app_.WriteBytes("src/a.txt", "a");
  TFrm_OtherFiles dlg(*ctx_, io_, folder);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("其他投标文件目录"));
  EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
  dlg.AddFiles({QString::fromStdString(app_.path() + "src/a.txt"),
                QString::fromStdString(app_.path() + "src/none.txt")});
  EXPECT_EQ(io_.shown.back().text, "1个文件导入成功！");
  ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
  dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
  dlg.DeleteFocused();  // answered No
  EXPECT_EQ(io_.shown.back().text, "是否删除该文件？");
  EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
  io_.answers.push_back(Answer::Yes);
  dlg.DeleteFocused();
  EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);

  // A folder outside the program folder is refused.
  io_.shown.clear();
  ShowOtherFiles(nullptr, *ctx_, io_, "/tmp/elsewhere/");
  ASSERT_EQ(io_.shown.size(), 1u);

  // 其他投标文件/ another user's folder, holding the project's folder with a file of theirs of
  // the name being added: the window refuses, lists nothing, copies nothing in, deletes nothing.
  const std::string theirs = app_.path() + "其他投标文件";
  app_.WriteBytes("其他投标文件/工程/a.txt", "theirs");
  if (::chown(theirs.c_str(), 12345, 12345) != 0) {
    std::cout << "[ passed over ] another user's folder: cannot give a folder away here\n";
  } else {
    const std::string refused =
        "不能使用文件夹“" + theirs + "/”：它属于另一个用户。本程序不会通过它删除或写入文件，也不改变"
        "它的权限。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再";
    io_.shown.clear();
    // A window that comes up all the same is closed at once (and noted), not waited on.
    bool cameUp = false;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&cameUp] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        cameUp = true;
        modal->close();
      }
    });
    closer.start(0);
    ShowOtherFiles(nullptr, *ctx_, io_, folder);
    EXPECT_FALSE(cameUp) << "the window came up over another user's folder";
    TFrm_OtherFiles over(*ctx_, io_, folder);
    EXPECT_EQ(over.List()->topLevelItemCount(), 0);
    over.AddFiles({QString::fromStdString(app_.path() + "src/a.txt")});
    ASSERT_EQ(io_.shown.size(), 2u);
    EXPECT_EQ(io_.shown[0].text, refused + "打开。");
    EXPECT_EQ(io_.shown[1].text, refused + "添加。");
    EXPECT_EQ(io_.shown[1].icon, MsgKind::Warning);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(folder + "a.txt", bytes) && bytes == "theirs");
    (void)!::chown(theirs.c_str(), ::geteuid(), ::getegid());
  }

  TPackDialog pack(io_, "/x/补丁.LHB");
  EXPECT_EQ(pack.windowTitle(), QString::fromUtf8("选择已有工程文件"));
  EXPECT_EQ(pack.PackFile()->text(), QString::fromUtf8("/x/补丁.LHB"));
  EXPECT_NE(pack.findChild<QPushButton*>("BitBtn1"), nullptr);
}

// What a user may put at a file's place in the project's other-files folder, each a file of the
// user's under the name being added (附件.txt): a link to it, another user's file there, a file of
// the user's bound there. 添加文件 writes through none of them and replaces another user's file
// only when the user says yes to the question naming it; the window lists no link and no bound
// file (nor a link at a temporary's name); 删除文件 of another user's file refuses. The user's
// file is byte for byte as it was, the link still leads to it, on every way out (the window
// closed). As root only for another user's file and the binding (passed over elsewhere).
TEST_F(MainWindowTest, OtherFilesWindowWritesThroughNothingNotTheProgramsOwn) {
  const std::string folder = app_.path() + "其他投标文件/工程/";
  const std::string place = folder + "附件.txt", user = app_.path() + "用户/自己的.txt";
  const std::string source = app_.path() + "src/附件.txt", userBytes = "用户自己的文件。\n";
  app_.WriteBytes("src/附件.txt", "新的附件");
  auto refusal = [&](const std::string& why, const std::string& retry) {
    return "不能使用文件“" + place + "”：" + why +
           "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再" + retry + "。";
  };
  const std::string question =
      "文件“" + place + "”属于另一个用户。是否用“附件.txt”替换它？";
  enum class At { Link, TheirsNo, TheirsYes, Bound };
  struct Case {
    const char* name;
    At at;
    std::vector<std::string> said;  // the texts shown, questions included, in order
    bool listed;                    // the place's name among the window's files
    bool kept;                      // the user's file and the place as they were
  };
  const Case cases[] = {
      {"a link to the user's file", At::Link,
       {"没有文件被导入！\n" + refusal("它是一个链接，指向别处", "添加")}, false, true},
      {"another user's file, answered 否", At::TheirsNo, {question, "没有文件被导入！"}, true, true},
      {"another user's file, answered 是", At::TheirsYes, {question, "1个文件导入成功！"}, true,
       false},
      {"a file of the user's bound there", At::Bound,
       {"没有文件被导入！\n" + refusal("另一个文件挂载在它上面", "添加")}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    app_.WriteBytes("用户/自己的.txt", userBytes);
    std::optional<test::BoundFolder> bound;
    switch (c.at) {
      case At::Link:
        fs::create_symlink(user, place);
        // A link at the name of a copy's temporary file is no project file either.
        fs::create_symlink(user, folder + ".附件.txt.part");
        break;
      case At::TheirsNo:
      case At::TheirsYes:
        app_.WriteBytes("其他投标文件/工程/附件.txt", userBytes);
        if (::chown(place.c_str(), 12345, 12345) != 0) {
          std::cout << "[ passed over ] " << c.name << ": cannot give a file away here\n";
          continue;
        }
        break;
      case At::Bound:
        app_.WriteBytes("其他投标文件/工程/附件.txt", "");
        bound.emplace(user, place);
        if (!bound->ok()) {
          std::cout << "[ passed over ] " << c.name << ": cannot mount here\n";
          continue;
        }
        break;
    }
    io_.shown.clear();
    io_.answers = {c.at == At::TheirsYes ? Answer::Yes : Answer::No};
    {
      TFrm_OtherFiles dlg(*ctx_, io_, folder);
      dlg.AddFiles({QString::fromStdString(source)});
      std::vector<std::string> said;
      for (const auto& m : io_.shown) said.push_back(m.text);
      EXPECT_EQ(said, c.said);
      EXPECT_EQ(io_.shown.back().icon, c.kept ? MsgKind::Warning : MsgKind::Info);
      std::vector<std::string> listed;
      for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
        listed.push_back(dlg.List()->topLevelItem(i)->text(0).toStdString());
      EXPECT_EQ(listed, c.listed ? std::vector<std::string>{"附件.txt"}
                                 : std::vector<std::string>{});
      if (c.at == At::TheirsNo) {
        // 删除文件 of another user's file: asked, then refused, the file left.
        io_.shown.clear();
        io_.answers = {Answer::Yes};
        dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
        QTest::mouseClick(dlg.findChild<QPushButton*>("BitBtn3"), Qt::LeftButton);
        ASSERT_EQ(io_.shown.size(), 2u);
        EXPECT_EQ(io_.shown[0].text, "是否删除该文件？");
        EXPECT_EQ(io_.shown[1].text, refusal("它属于另一个用户", "删除"));
        EXPECT_EQ(io_.shown[1].icon, MsgKind::Warning);
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
      }
      QTest::mouseClick(dlg.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    }
    std::string bytes;
    if (c.at == At::Link || c.at == At::Bound) {
      EXPECT_TRUE(ReadWholeFile(user, bytes) && bytes == userBytes) << "the user's file changed";
    }
    if (c.at == At::Link) {
      EXPECT_EQ(fs::read_symlink(place, ec).string(), user) << "the link is gone";
      EXPECT_TRUE(fs::is_symlink(folder + ".附件.txt.part"));
    }
    struct stat st {};
    if (c.at == At::TheirsNo) {
      EXPECT_TRUE(ReadWholeFile(place, bytes) && bytes == userBytes);
      EXPECT_TRUE(::lstat(place.c_str(), &st) == 0 && st.st_uid == 12345u);
    }
    if (c.at == At::TheirsYes) {
      EXPECT_TRUE(ReadWholeFile(place, bytes) && bytes == "新的附件");
      EXPECT_TRUE(::lstat(place.c_str(), &st) == 0 && st.st_uid == ::geteuid());
    }
    if (c.at == At::Bound) {
      EXPECT_TRUE(ReadWholeFile(place, bytes) && bytes == userBytes) << "the binding is gone";
    }
    // No temporary file of the copy stays in the folder.
    for (const auto& e : fs::directory_iterator(folder, ec))
      EXPECT_FALSE(IsAtomicWriteTempOfAnyFile(e.path().filename().string())) << e.path();
    bound.reset();
  }
}

TEST_F(MainWindowTest, AboutBoxTexts) {
  app_.WriteGbk("ServerInfo.ini", "[Project]\nCaption=关于\nTital=甲$乙\nURL=file:///etc/passwd\n");
  ctx_->setInfo.TenderSide = false;
  ctx_->setInfo.Region = "台州$路桥";
  TAboutBox box(*ctx_);
  EXPECT_EQ(box.windowTitle(), QString::fromUtf8("关于"));
  EXPECT_EQ(box.findChild<QLabel*>("Tital")->text(), QString::fromUtf8("甲\n乙[投标]"));
  EXPECT_EQ(box.findChild<QLabel*>("lbRegion")->text(), QString::fromUtf8("台州\n路桥"));
  EXPECT_EQ(box.findChild<QLabel*>("lb_Ver")->text(), QString::fromUtf8("版本：3.2.1.0"));
  EXPECT_EQ(box.findChild<QLabel*>("lbEnd")->text().size(), 4);
}

}  // namespace
}  // namespace tl
