// The main window's 修改单元格锁定内容 and 其他招标文件, chosen from the menu and the toolbar as a
// user does: a locked bill row is changed only when its kind allows it and the bill password
// matches; the other-files window opens on the project's own folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>

#include "childwin_env.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_other_files.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/dialogs/modify_section_dialog.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

std::vector<ColumnSpec> UnlockColumnsOf(const std::string& grid) {
  if (grid == "TreeList_Section")
    return {{"序号", "序号", 3},     {"类别", "类型", 1},     {"项目编码", "项目编码"},
            {"项目名称", "项目名称"}, {"项目特征", "特殊项目"}, {"单位", "单位"},
            {"工程量", "数量", 2},    {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  return ColumnsOf(grid);
}

class UnlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    TMainWindowOptions o;
    o.maximizeOnShow = false;
    main = std::make_unique<TfrmMain>(*env.ctx, io, "t", o);
    main->show();
    TPrjAttri attri;
    attri.ProjectName = "办公楼";
    attri.PasswordDigest = PasswordDigestOf("1");
    attri.LockDigest = PasswordDigestOf("888");
    ASSERT_TRUE(main->OpenProjectChild(&attri, ""));
    child = main->ProjectWindow();
    ASSERT_NE(child, nullptr);
    child->ChooseDiscipline = [](int& i) {
      i = 0;
      return true;
    };
    child->PopMenu()->findChild<QAction*>("MenNewProgram")->trigger();
    child->PopMenu()->findChild<QAction*>("MenNewUnitA")->trigger();
    ASSERT_EQ(child->Session().Tree.focused->level, 2);
    // Everything visible and enabled, as in free editing: the test folder has no menu settings.
    main->SetCommandState(1, 2);
    QTabWidget* tabs = child->PageControl("pgc_Main");
    const int i = tabs->indexOf(tabs->findChild<QWidget*>("ts_SubSection"));
    ASSERT_GE(i, 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    bill = child->Session().Grid("TreeList_Section");
    ASSERT_EQ(child->Session().GridBinder->GetTreeList(), bill);
  }
  void TearDown() override {
    io.answers = {Answer::No};
    if (main) main->close();
  }
  // Picks a main-menu item by its name, as a click in its opened menu.
  void ChooseMenuItem(const char* name) {
    QAction* a = main->Action(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    for (QMenu* m : main->menuBar()->findChildren<QMenu*>()) {
      if (!m->actions().contains(a)) continue;
      m->popup(main->mapToGlobal(QPoint(10, 10)));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(m)) << name << ": its menu never showed";
      QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
      return;
    }
    FAIL() << name << " is in no menu";
  }
  // Runs `answer` once on the first modal dialog that comes up while the returned timer lives
  // (polled, since the dialog opens inside the menu item's own handler).
  std::unique_ptr<QTimer> WhenModal(std::function<bool(QWidget*)> answer) {
    auto t = std::make_unique<QTimer>();
    QTimer* raw = t.get();
    auto ticks = std::make_shared<int>(0);
    QObject::connect(raw, &QTimer::timeout, [raw, answer, ticks] {
      QWidget* m = QApplication::activeModalWidget();
      if (m && answer(m)) {
        raw->stop();
        return;
      }
      // A dialog nobody answers would hang the run: close it and fail instead.
      if (++*ticks > 1000) {
        raw->stop();
        if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        ADD_FAILURE() << "no expected dialog came up";
      }
    });
    t->start(10);
    return t;
  }
  TreeListNode* Row(const char* type, const char* lock) {
    bill->Clear();
    TreeListNode* n = bill->AddTop();
    n->SetText(1, type);
    n->SetText(2, "010101001001");
    n->SetText(3, "挖土方");
    n->SetText(5, "m3");
    n->SetText(6, "12.5");
    n->SetText(7, lock);
    bill->SetFocused(n);
    return n;
  }

  ProgramFolderEnv env{{&UnlockColumnsOf, "tl_unlock_", false, true}, /*tenderSide=*/false};
  ScriptedUserIO io;
  std::unique_ptr<TfrmMain> main;
  TFrmChild* child = nullptr;
  TreeList* bill = nullptr;
};

TEST_F(UnlockTest, PasswordAskedOnlyForRowsTheTemplateAllows) {
  const struct {
    const char* standard;
    const char* type;
    const char* lock;
    bool asked;
  } cases[] = {{"0", "9", "3", true},   {"0", "10", "3", false}, {"1", "999", "10", true},
               {"1", "999", "11", false}, {"1", "8", "1", false}, {"1", "12", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.standard) + "/" + c.type + "/" + c.lock);
    env.ctx->setInfo.BillStandard = c.standard;
    Row(c.type, c.lock);
    bool asked = false;
    auto poll = WhenModal([&](QWidget* m) {
      auto* d = qobject_cast<TFm_InputName*>(m);
      if (!d) return false;
      asked = true;
      d->reject();
      return true;
    });
    ChooseMenuItem("nModify");
    QApplication::processEvents();
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(UnlockTest, WrongPasswordRefusesTheRightOneOpensTheEditor) {
  env.ctx->setInfo.BillStandard = "1";
  TreeListNode* row = Row("10", "3");
  io.shown.clear();
  auto wrong = WhenModal([&](QWidget* m) {
    auto* d = qobject_cast<TFm_InputName*>(m);
    if (!d) return false;
    QTest::keyClicks(d->Edit1, "123");
    QTest::mouseClick(d->BtnOk, Qt::LeftButton);
    return true;
  });
  ChooseMenuItem("nModify");
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "清单密码输入错误，不能修改！");
  EXPECT_EQ(row->Text(2), "010101001001");

  child->Session().SectionModified = false;
  bool passwordDone = false;
  auto right = WhenModal([&](QWidget* w) {
    if (auto* d = qobject_cast<TFm_InputName*>(w); d && !passwordDone) {
      passwordDone = true;
      QTest::keyClicks(d->Edit1, " 888 ");  // blanks around the password do not count
      QTest::mouseClick(d->BtnOk, Qt::LeftButton);
      return false;  // the editor comes next
    }
    auto* m = qobject_cast<Tfm_ModifySection*>(w);
    if (!m) return false;
    m->edtsectioncode->clear();
    QTest::keyClicks(m->edtsectioncode, "010101001002");
    QTest::mouseClick(m->BtnOk, Qt::LeftButton);
    return true;
  });
  ChooseMenuItem("nModify");
  EXPECT_EQ(bill->First()->Text(2), "010101001002");
  EXPECT_EQ(bill->First()->Text(7), "7");
  EXPECT_TRUE(child->Session().SectionModified);
}

// A locked row changed here is changed as typing into the bill changes it: a new 工程量 leaves
// the amounts waiting for 计算 (the line above every page says so), a new code, unit or the same
// quantity written otherwise does not; 取消 changes nothing.
TEST_F(UnlockTest, AQuantityChangedHereLeavesTheAmountsWaiting) {
  env.ctx->setInfo.BillStandard = "1";
  const struct {
    const char* name;
    const char* code;
    const char* unit;
    const char* quantity;
    bool ok;
    bool waits;
  } cases[] = {{"工程量 11 → 13", "010101001001", "m3", "13", true, true},
               {"项目编码 and 单位", "010101001002", "m2", "11", true, false},
               {"工程量 written 11.00", "010101001001", "m3", "11.00", true, false},
               {"工程量 13, 取消", "010101001001", "m3", "13", false, false}};
  auto* line = child->findChild<QLabel*>("AmountsWaitLine");
  ASSERT_NE(line, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoteAmountsWait(child->Session(), false);
    TreeListNode* row = Row("10", "3");
    row->SetText(6, "11");
    bool passwordDone = false;
    auto answer = WhenModal([&](QWidget* w) {
      if (auto* d = qobject_cast<TFm_InputName*>(w); d && !passwordDone) {
        passwordDone = true;
        QTest::keyClicks(d->Edit1, "888");
        QTest::mouseClick(d->BtnOk, Qt::LeftButton);
        return false;  // the editor comes next
      }
      auto* m = qobject_cast<Tfm_ModifySection*>(w);
      if (!m) return false;
      for (auto [edit, text] : {std::pair{m->edtsectioncode, c.code},
                                std::pair{m->edtsectionunit, c.unit},
                                std::pair{m->edtsectionamount, c.quantity}}) {
        edit->clear();
        QTest::keyClicks(edit, text);
      }
      if (c.ok)
        QTest::mouseClick(m->BtnOk, Qt::LeftButton);
      else
        m->reject();
      return true;
    });
    ChooseMenuItem("nModify");
    QApplication::processEvents();
    EXPECT_EQ(row->Text(6), c.ok ? c.quantity : "11");
    EXPECT_EQ(child->Session().AmountsWait, c.waits);
    EXPECT_EQ(line->isVisibleTo(child), c.waits);
  }
}

TEST_F(UnlockTest, OtherFilesOpensTheProjectsFolder) {
  QToolBar* bar = main->findChild<QToolBar*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  QWidget* button = bar->widgetForAction(main->Action("btnOtherFiles"));
  ASSERT_NE(button, nullptr);
  bool shown = false;
  auto poll = WhenModal([&](QWidget* m) {
    auto* f = qobject_cast<TFrm_OtherFiles*>(m);
    if (!f) return false;
    shown = true;
    f->reject();
    return true;
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(std::filesystem::is_directory(env.app + "其他投标文件/办公楼"));
}

}  // namespace
}  // namespace tl::test
