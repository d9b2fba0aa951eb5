#pragma once
// What the exchange end-to-end tests share: the program started over a program folder seeded
// from the staged shipped data, the tree menu clicked as a user does, and the project's section
// files read back for comparison.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

namespace fs = std::filesystem;

#ifdef TL_EXPECT_XCHGIO
inline constexpr bool kWithLibrary = true;
#else
inline constexpr bool kWithLibrary = false;
#endif

class ExchangeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp(kWithLibrary ? "exchange_e2e_tests" : "exchange_nolib_e2e_tests");
    root_ = MakeFreshTempFolder("tl_exchange_e2e_");
    home_ = root_ + "home/";
    fs::create_directories(home_);
    fs::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.showSplash = false;
    ASSERT_EQ(FindXchgIOLibrary(BinaryDir()).has_value(), kWithLibrary) << BinaryDir();
  }
  void TearDown() override {
    RemoveTempFolder(root_);
    unsetenv("TENDERLOOM_HOME");
  }

  StartResult Start() {
    StartResult r = StartTenderloom({}, options_);
    EXPECT_TRUE(r.mainWindow) << r.error;
    if (r.mainWindow) {
      r.mainWindow->resize(1280, 860);
      r.mainWindow->show();
      r.mainWindow->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(r.mainWindow.get()));
    }
    return r;
  }
  // Seeds the program folder (first start) and switches it to the bid edition.
  void UseBidEdition() {
    if (!fs::exists(home_ + "setinfo.bid")) {
      StartResult first = Start();
      first.mainWindow->close();
    }
    fs::copy_file(home_ + "setinfo.bid", home_ + "setinfo", fs::copy_options::overwrite_existing);
  }

  static void ClickButton(TfrmMain& w, const char* name) {
    QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(w.Action(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Runs `answer` on the next modal dialog accepted by `ready`, polled while the dialog's own
  // event loop runs; gives up after a minute so a dialog that never comes fails the test.
  static void WhenModal(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, ready, answer] {
      QWidget* modal = QApplication::activeModalWidget();
      const bool ok = modal && ready(modal);
      if (!ok && ++*tries < 3000) return;
      poll->stop();
      poll->deleteLater();
      ASSERT_TRUE(ok) << "no dialog came up";
      answer(modal);
    });
    poll->start(20);
  }

  // The new-project dialog answered: name, first company, the two passwords.
  void NewProject(TfrmMain& w, const QString& name) {
    WhenModal([](QWidget* m) { return qobject_cast<TfrmPrjName*>(m) != nullptr; },
              [name](QWidget* dialog) {
                auto* form = qobject_cast<TfrmPrjName*>(dialog);
                form->Field("edtPrjName")->setText(name);
                form->Field("edtFirstCompany")->setText(QString::fromUtf8("市城建局"));
                for (const char* f : {"edtGcpw1", "edtGcpw2", "edtSectionpw1", "edtSectionpw2"})
                  QTest::keyClicks(form->Field(f), "579");
                QTest::mouseClick(form->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
              });
    ClickButton(w, "Btn_NewPrj");
  }

  static QMenu* OpenMenu() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
    return nullptr;
  }
  // Right-click on `item` in the project tree and click the menu item `name`.
  static void ChooseFromTreeMenu(TFrmChild& w, QTreeWidgetItem* item, const char* name) {
    QTreeWidget* tree = w.TreeListProject();
    tree->scrollToItem(item);
    const QPoint pos = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &ev);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    QAction* a = menu->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    QApplication::processEvents();
  }
  static QTreeWidgetItem* Root(TFrmChild& w) { return w.TreeListProject()->topLevelItem(0); }
  static QTreeWidgetItem* Specialty(TFrmChild& w, int unit = 0, int spec = 0) {
    return Root(w)->child(unit)->child(spec);
  }

  // A unit project and a specialty project of the discipline `discipline` (0 建筑).
  static void AddUnitAndSpecialty(TFrmChild& w, int discipline = 0) {
    w.ChooseDiscipline = [discipline](int& i) {
      i = discipline;
      return true;
    };
    ChooseFromTreeMenu(w, Root(w), "MenNewProgram");
    ChooseFromTreeMenu(w, Root(w)->child(Root(w)->childCount() - 1), "MenNewUnitA");
  }
  static void ShowPage(TFrmChild& w, const char* sheet) {
    w.PageControl("pgc_Main")->setCurrentWidget(w.findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }

  // The project information the save requires of `side` ("招标" / "投标"), filled in.
  static void FillRequiredInfo(TProjectSession& s, const char* side) {
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : info.PreOrder())
      if (n->Text(4) == side && n->Text(1).empty()) n->SetText(1, "1");
  }

  void SaveAs(TfrmMain& w, const std::string& file) {
    io_.inputs = {file};
    io_.shown.clear();
    ClickButton(w, "btn_save");
    ASSERT_FALSE(io_.shown.empty());
    ASSERT_TRUE(SaidSaved(w));
  }
  // The last word was "保存成功！", naming where the project went when that is the bid project
  // kept in 投标文件/ rather than the file opened: "保存成功！\n工程已保存到“…/投标文件/X.LH”。".
  bool SaidSaved(TfrmMain& w) const {
    if (io_.shown.empty() || !w.ProjectWindow()) return false;
    const std::string& said = io_.shown.back().text;
    const std::string& file = w.ProjectWindow()->Session().ProjectFileName;
    return said == "保存成功！" || (file.find("/投标文件/") != std::string::npos &&
                                  said == "保存成功！\n工程已保存到“" + file + "”。");
  }
  void CloseProject(TfrmMain& w) {
    io_.answers = {Answer::No};
    w.N_ClosePrjClick();
    QApplication::processEvents();
    ASSERT_EQ(w.ProjectWindow(), nullptr);
  }
  TFrmChild* OpenProject(TfrmMain& w, const std::string& file) {
    io_.inputs = {file, "579"};
    ClickButton(w, "Btn_OpenPrj");
    return w.ProjectWindow();
  }

  bool Shown(const std::string& text) const {
    for (const auto& m : io_.shown)
      if (m.kind == "inform" && m.text == text) return true;
    return false;
  }
  std::string Informs() const {
    std::string all;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") all += "[" + m.text + "]";
    return all;
  }

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
};

}  // namespace tl::test
