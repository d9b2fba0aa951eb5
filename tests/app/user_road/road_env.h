#pragma once
// The real program on a fresh program folder, driven as a user drives it: the toolbar's buttons,
// the tree's menu, the dialogs answered through their own controls, keys typed into the grids.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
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
#include <vector>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/when_modal.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl::road {

namespace fs = std::filesystem;

inline QApplication& App() {
  return test::SharedApp("user_road_tests");
}

inline QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Answers the next modal dialog once it is up, as the shared helper does, after giving it the
// keyboard as a desktop would.
inline void WhenModal(std::function<void(QWidget*)> answer) {
  test::WhenModal([answer](QWidget* modal) {
    modal->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([modal] { return QApplication::activeWindow() == modal; }))
        << "the dialog never got the keyboard";
    answer(modal);
  });
}

// Types `text` into the widget that has the keyboard focus, as a user does: ASCII through key
// presses, Chinese through the input method (its committed text). Each piece goes to whatever
// widget has the focus by then (a grid's first key opens the cell's editor).
inline void TypeText(const QString& text) {
  int i = 0;
  while (i < text.size()) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    if (text[i].unicode() < 0x80) {
      QTest::keyClick(focus, text[i].toLatin1());
      ++i;
      continue;
    }
    int j = i;
    while (j < text.size() && text[j].unicode() >= 0x80) ++j;
    // The composition starts (a grid opens the cell's editor on it), then the chosen words are
    // committed to whatever has the focus by then.
    QInputMethodEvent preedit(QStringLiteral("py"), {});
    QApplication::sendEvent(focus, &preedit);
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QInputMethodEvent commit;
    commit.setCommitString(text.mid(i, j - i));
    QApplication::sendEvent(target, &commit);
    i = j;
  }
}

// Presses a key on the widget that has the keyboard focus.
inline void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
  QTest::keyClick(focus, key, mods);
}

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    root_ = test::MakeFreshTempFolder("tl_road_");
    home_ = root_ + "home/";
    fs::create_directories(home_);
    fs::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.showSplash = false;
  }
  void TearDown() override {
    Stop();
    test::RemoveTempFolder(root_);
  }

  // Starts the program (the main window at its start size, active).
  TfrmMain& Start() {
    run_ = StartTenderloom({}, options_);
    EXPECT_TRUE(run_.mainWindow) << run_.error;
    TfrmMain& w = *run_.mainWindow;
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }
  TfrmMain& Main() { return *run_.mainWindow; }
  // Ends the run (its window first), as closing the program does.
  void Stop() {
    if (run_.mainWindow) run_.mainWindow->close();
    run_.mainWindow.reset();
    run_ = StartResult{};
  }

  // Clicks the toolbar's own button of a command.
  void ClickButton(const char* name) {
    QToolBar* bar = Main().findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(Main().Action(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // 新建 with the new-project dialog filled in through its fields.
  TFrmChild* NewProject(const QString& name, const QString& password) {
    WhenModal([name, password](QWidget* dialog) {
      auto* form = qobject_cast<TfrmPrjName*>(dialog);
      ASSERT_NE(form, nullptr);
      // Field by field with Enter; Enter in the last one confirms the dialog.
      form->Field("edtPrjName")->setFocus();
      for (const QString& text : {name, U("市城建局"), password, password, password, password}) {
        TypeText(text);
        Press(Qt::Key_Return);
      }
    });
    ClickButton("Btn_NewPrj");
    return Main().ProjectWindow();
  }

  // Opens the tree's menu on `item` with a right click and clicks the menu item `action`.
  static void TreeMenu(TFrmChild& w, QTreeWidgetItem* item, const char* action) {
    QTreeWidget* tree = w.TreeListProject();
    tree->setCurrentItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    emit tree->customContextMenuRequested(at);  // offscreen: the click raises no menu request
    auto* menu = w.findChild<QMenu*>("PopMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* a = menu->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << action;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  }

  // A unit with one specialty of the kind at `kind` (0 建筑工程 ... 6 人防工程), added through
  // the tree's menu and the kind dialog; the specialty is left focused.
  static void AddUnitAndSpecialty(TFrmChild& w, int kind) {
    QTreeWidget* tree = w.TreeListProject();
    TreeMenu(w, tree->topLevelItem(0), "MenNewProgram");
    QTreeWidgetItem* unit = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
    ASSERT_NE(unit, nullptr);
    WhenModal([kind](QWidget* dialog) {
      auto* combo = dialog->findChild<QComboBox*>("cbb1");
      ASSERT_NE(combo, nullptr);
      combo->setCurrentIndex(kind);
      QTest::mouseClick(dialog->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    });
    TreeMenu(w, unit, "MenNewUnitA");
  }

  // The main window has the keyboard again (after a dialog closed, as on a desktop).
  void BackToMain() {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Main(); }))
        << "the main window never got the keyboard back";
  }

  // Shows a page of the project window by clicking its tab.
  static void ShowPage(TFrmChild& w, const char* sheet) {
    QTabWidget* pages = w.PageControl("pgc_Main");
    QWidget* page = w.findChild<QWidget*>(sheet);
    ASSERT_NE(page, nullptr) << sheet;
    const int i = pages->indexOf(page);
    ASSERT_GE(i, 0) << sheet;
    ASSERT_TRUE(pages->isTabVisible(i)) << sheet;
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    ASSERT_EQ(pages->currentWidget(), page);
  }

  // A new project with one unit and one 建筑 specialty; the bill page shown.
  TFrmChild& BillPage() {
    Start();
    TFrmChild* w = NewProject(U("办公楼"), "135");
    EXPECT_NE(w, nullptr);
    AddUnitAndSpecialty(*w, 0);
    BackToMain();  // a failure there is the test's; the page is shown all the same
    ShowPage(*w, "ts_SubSection");
    return *w;
  }
  static TreeList& Bill(TFrmChild& w) { return *w.Session().Grid("TreeList_Section"); }
  static int Col(TFrmChild& w, const char* caption) {
    return Bill(w).FindColumnByCaption(caption);
  }
  static QTreeView* BillView(TFrmChild& w) { return w.GridView("TreeList_Section"); }

  // The row's cells from the open editor on: code, features, name, unit, quantity and price,
  // each ended with Enter (Enter stores and moves to the next cell that takes input).
  static void TypeBillRow(const QStringList& cells) {
    for (const QString& text : cells) {
      TypeText(text);
      Press(Qt::Key_Return);
    }
  }
  // Bill rows typed from an empty bill page with the keyboard: Insert for the first row, Down
  // on the last row for each further one.
  void TypeBill(TFrmChild& w, const std::vector<QStringList>& rows) {
    BillView(w)->setFocus();
    for (size_t i = 0; i < rows.size(); ++i) {
      Press(i == 0 ? Qt::Key_Insert : Qt::Key_Down);
      TypeBillRow(rows[i]);
      Press(Qt::Key_Escape);
    }
  }

  // Fills the project information rows the tender side must fill (they are no part of these
  // roads), saves the project into `file` with Ctrl+S and closes it.
  void SaveAndClose(TFrmChild& w, const std::string& file) {
    TreeList& info = *w.Session().Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : info.PreOrder())
      if (n->Text(4) == "招标" && n->Text(1).empty()) n->SetText(1, "1");
    io_.inputs = {file};
    QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(fs::is_regular_file(file));
    io_.answers = {Answer::No};
    Main().N_ClosePrjClick();
    QApplication::processEvents();
    ASSERT_EQ(Main().ProjectWindow(), nullptr);
  }
  // The program started again as the bid edition, with `file` opened and its first specialty's
  // bill page shown.
  TFrmChild* OpenInTheBidEdition(const std::string& file, const char* password) {
    Stop();
    fs::copy_file(home_ + "setinfo.bid", home_ + "setinfo", fs::copy_options::overwrite_existing);
    Start();
    io_.inputs = {file, password};
    ClickButton("Btn_OpenPrj");
    TFrmChild* w = Main().ProjectWindow();
    if (!w) return nullptr;
    BackToMain();
    if (::testing::Test::HasFatalFailure()) return nullptr;
    QTreeWidget* tree = w->TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    ShowPage(*w, "ts_SubSection");
    return w;
  }

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
  StartResult run_;
};

}  // namespace tl::road
