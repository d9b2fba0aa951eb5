// The standard-rate panel of the minimum-rate page: choosing a location or an early-completion
// item in its boxes writes the regional standard rates into the focused specialty's rate grid.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "childwin_env.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/dialogs/unify_fee_dialog.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

// The rate grid carries its variable in column 3 and its rate in column 2.
std::vector<ColumnSpec> RateColumnsOf(const std::string& grid) {
  if (grid == "TreeList_XStdFee")
    return {{"编号", "编号"},
            {"内容", "内容"},
            {"费率", "费率", 2},
            {"变量", "变量"},
            {"FLAGLOCK", "FlagLock", 1}};
  return ColumnsOf(grid);
}

class RateEnv : public ProgramFolderEnv {
 public:
  RateEnv() : ProgramFolderEnv({&RateColumnsOf, "tl_stdfee_", true, true}, true) {}
};

class StdFeeBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    env.ctx->setInfo.Region = "台州黄岩";
    env.ctx->settings.UpdateFee = true;
    {
      IniFile config(env.app + "Config.ini");
      config.WriteBool("Other", "UpdateFee", true);
      ASSERT_TRUE(config.UpdateFile());
    }
    w = OpenNewProject(*env.ctx, io, "道路工程", "1");
    ASSERT_NE(w, nullptr);
    w->ChooseDiscipline = [this](int& index) {
      index = discipline;
      return true;
    };
    ASSERT_TRUE(ShowWithKeyboard(*w));
  }
  void TearDown() override {
    if (!w) return;
    io.answers = {Answer::No};
    w->close();
  }
  QTreeWidgetItem* Root() { return w->TreeListProject()->topLevelItem(0); }
  void ClickNode(QTreeWidgetItem* item) { ClickTreeItem(w->TreeListProject(), item); }
  void Choose(QTreeWidgetItem* item, const char* name) {
    ChooseFromItemMenu(w.get(), w->TreeListProject(), item, name);
  }
  // A unit with one specialty of `index` (0 建筑, 3 市政土建), focused, its rate page shown.
  void AddSpecialty(int index) {
    ClickNode(Root());
    Choose(Root(), "MenNewProgram");
    discipline = index;
    Choose(Root()->child(0), "MenNewUnitA");
    ClickNode(Root()->child(0));
    ClickNode(Root()->child(0)->child(0));
    ASSERT_EQ(w->Session().Tree.focused->level, 2);
    ShowRatePage();
  }
  void ShowRatePage() {
    QTabWidget* tabs = w->PageControl("pgc_Main");
    const int i = tabs->indexOf(tabs->findChild<QWidget*>("TreeList_StdFee"));
    ASSERT_GE(i, 0);
    ASSERT_TRUE(tabs->isTabVisible(i));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
  }
  TreeList& Rates() { return *w->Session().Grid("TreeList_XStdFee"); }
  void SetRows(const std::vector<std::string>& vars) {
    TreeList& g = Rates();
    g.BeginUpdate();
    g.Clear();
    for (const std::string& v : vars) {
      TreeListNode* n = g.AddTop();
      n->SetText(2, "old");
      n->SetText(3, v);
    }
    g.EndUpdate();
  }
  std::string RateOf(const std::string& var) {
    for (TreeListNode* n : Rates().PreOrder())
      if (n->Text(3) == var) return n->Text(2);
    return "?";
  }
  // Picks item `item` from the box's drop-down list.
  void Pick(const char* box, int item) {
    auto* cb = w->findChild<QComboBox*>(box);
    ASSERT_NE(cb, nullptr) << box;
    ASSERT_TRUE(cb->isVisible()) << box;
    QTest::mouseClick(cb, Qt::LeftButton);
    QAbstractItemView* list = cb->view();
    ASSERT_TRUE(list->isVisible()) << box;
    // In the open list the keys only move the highlight; Enter takes the item.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < item; ++i) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(cb->currentIndex(), item) << box;
  }

  RateEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TFrmChild> w;
  int discipline = 0;
};

TEST_F(StdFeeBarTest, LocationAndEarlyCompletionBoxesWriteTheRates) {
  AddSpecialty(0);
  ASSERT_EQ(w->Session().Tree.focused->specialty->SpecialtyType, 1);
  auto* location = w->findChild<QComboBox*>("ComboBox1");
  ASSERT_EQ(location->count(), 3);
  EXPECT_EQ(location->itemText(2), Q("市区临街"));
  SetRows(
      {"t_tax_stdf", "t_aqwm_stdf", "t_aqwmx_stdf", "t_tqjg_stdf", "t_tqjgx_stdf", "z_tax_stdf"});
  Pick("ComboBox1", 2);
  EXPECT_EQ(RateOf("t_tax_stdf"), "3.577");
  EXPECT_EQ(RateOf("t_aqwm_stdf"), "9.25");
  EXPECT_EQ(RateOf("t_aqwmx_stdf"), "11.29");
  EXPECT_EQ(RateOf("t_tqjg_stdf"), "old");
  EXPECT_EQ(RateOf("z_tax_stdf"), "old");  // another discipline's rate
  Pick("ComboBox2", 1);
  EXPECT_EQ(RateOf("t_tqjg_stdf"), "1.83");
  EXPECT_EQ(RateOf("t_tqjgx_stdf"), "2.71");
  // The empty item of the early-completion box changes nothing.
  Pick("ComboBox2", 3);
  EXPECT_EQ(RateOf("t_tqjg_stdf"), "1.83");
}

// 统一费率: the dialog lists every project but the current specialty, ticked; ticks follow
// through units; confirming carries the current rates onto the ticked specialties.
TEST_F(StdFeeBarTest, UnifyRatesThroughTheDialog) {
  AddSpecialty(0);  // 建筑 A, focused
  // The tree is rebuilt after each command: look its items up afresh.
  auto unitItem = [this] { return Root()->child(0); };
  discipline = 2;
  Choose(unitItem(), "MenNewUnitA");  // B
  discipline = 0;
  Choose(unitItem(), "MenNewUnitA");  // C, 建筑 again
  ASSERT_EQ(unitItem()->childCount(), 3);
  const int typeA = w->Session().Tree.Root()->children[0]->children[0]->specialty->SpecialtyType;
  const int typeB = w->Session().Tree.Root()->children[0]->children[1]->specialty->SpecialtyType;
  ASSERT_NE(typeA, typeB);
  // C has its own rates; A gets the ones to carry over.
  ClickNode(unitItem()->child(2));
  SetRows({"t_aqwm_stdf", "t_tax_stdf"});
  ClickNode(unitItem()->child(0));
  SetRows({"a_aqwm_stdf", "t_tax_stdf"});
  Rates().PreOrder()[0]->SetText(2, "9.99");
  Rates().PreOrder()[1]->SetText(2, "4.2");

  ShowRatePage();
  auto* button = w->findChild<QPushButton*>("SpeedButton139");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  TfrmFee* dlg = UnifyFeeInstance();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->isVisible());
  QTreeWidget* tree = dlg->Tree();
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 1);
  QTreeWidgetItem* u = root->child(0);
  ASSERT_EQ(u->childCount(), 2);  // the current specialty is not listed
  for (QTreeWidgetItemIterator it(tree); *it; ++it) EXPECT_EQ((*it)->checkState(1), Qt::Checked);
  auto toggle = [&](QTreeWidgetItem* item) {
    tree->setCurrentItem(item, 1);
    QTest::keyClick(tree, Qt::Key_Space);
  };
  toggle(u->child(0));
  EXPECT_EQ(u->checkState(1), Qt::PartiallyChecked);
  EXPECT_EQ(root->checkState(1), Qt::PartiallyChecked);
  toggle(u->child(1));
  EXPECT_EQ(u->checkState(1), Qt::Unchecked);
  EXPECT_EQ(root->checkState(1), Qt::Unchecked);
  toggle(u);  // a unit ticks its specialties
  EXPECT_EQ(u->child(0)->checkState(1), Qt::Checked);
  EXPECT_EQ(u->child(1)->checkState(1), Qt::Checked);
  // Same discipline as the current one: only C.
  QTest::mouseClick(dlg->findChild<QPushButton*>("btnSelectSame"), Qt::LeftButton);
  EXPECT_EQ(u->child(0)->checkState(1), Qt::Unchecked);
  EXPECT_EQ(u->child(1)->checkState(1), Qt::Checked);
  EXPECT_EQ(u->checkState(1), Qt::PartiallyChecked);
  io.shown.clear();
  QTest::mouseClick(dlg->findChild<QPushButton*>("Button5"), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "统一费率完成");
  // C is focused now, with A's rates matched by the name after the prefix.
  EXPECT_EQ(w->Session().Tree.focused, w->Session().Tree.Root()->children[0]->children[2].get());
  EXPECT_EQ(RateOf("t_aqwm_stdf"), "9.99");
  EXPECT_EQ(RateOf("t_tax_stdf"), "4.2");
}

}  // namespace
}  // namespace tl::test
