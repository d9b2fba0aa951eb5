// The bill page's price-limit buttons, clicked as a user does: 计算上下限控制综合单价 computes the
// control-price limits of every specialty's bill items from the bidder's floats, 计算上下限材料单价
// the regional material limits; both write the section files and show the result in the grids.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "childwin_env.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/price_limits.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

// Col looks columns up by the first name of each entry, so these captions are what the tests pass
// to Col. In TreeList_Unit_C the 限价 caption is paired with 暂估单价 and 下限价 with 备选规格, which is where
// the material test reads its two limits. Any other grid keeps the layout that ColumnsOf gives it.
std::vector<ColumnSpec> LimitColumnsOf(const std::string& grid) {
  if (grid == "TreeList_ProjectInfo")
    return {{"项目", "名称"}, {"内容", "内容"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},         {"项目编码", "项目编码"},
            {"项目名称", "项目名称"},    {"暂估价", "暂估价", 2},     {"控制单价", "控制单价", 2},
            {"控制合价", "控制合价", 2}, {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  if (grid == "TreeList_Unit_C")
    return {{"序号", "序号", 3},     {"名称", "名称"},           {"备注", "备注"},
            {"限价", "暂估单价", 2}, {"合价", "合价", 2},        {"下限价", "备选规格"},
            {"评审", "是否评审", 1}, {"FLAGLOCK", "FlagLock", 1}};
  return ColumnsOf(grid);
}

class LimitEnv : public ProgramFolderEnv {
 public:
  // The program folder is built from LimitColumnsOf, so the project window's grids carry the
  // captions the tests look up.
  LimitEnv() : ProgramFolderEnv({&LimitColumnsOf, "tl_limits_", true, true}, true) {}
};

// Returns -1 when no caption matches. Callers cast the result straight to size_t, so every caption
// they pass must be in LimitColumnsOf.
int Col(const TreeList& g, const char* caption) {
  for (size_t i = 0; i < g.ColumnCount(); ++i)
    if (g.Column(i).caption == caption) return int(i);
  return -1;
}

class PriceLimitsTest : public ::testing::Test {
 protected:
  // The region is set on the context before the project is opened; the tests use it to choose
  // which regional rule applies. Answering 0 to every choice picks 建筑 for the specialty.
  void Open(const std::string& region) {
    App();
    env.ctx->setInfo.Region = region;
    w = OpenNewProject(*env.ctx, io, "道路工程", "1");
    ASSERT_NE(w, nullptr);
    AlwaysChoose(*w, 0);  // 建筑
    ASSERT_TRUE(ShowWithKeyboard(*w));
  }
  void TearDown() override {
    // If Open failed there is no window to close. Otherwise the single No answers the prompt the
    // close brings up.
    if (!w) return;
    io.answers = {Answer::No};
    w->close();
  }
  QTreeWidgetItem* Root() { return w->TreeListProject()->topLevelItem(0); }
  void ClickNode(QTreeWidgetItem* item) { ClickTreeItem(w->TreeListProject(), item); }
  void Choose(QTreeWidgetItem* item, const char* name) {
    ChooseFromItemMenu(w.get(), w->TreeListProject(), item, name);
  }
  // A unit with one 建筑 specialty, focused.
  void AddSpecialty() {
    ClickNode(Root());
    Choose(Root(), "MenNewProgram");
    Choose(Root()->child(0), "MenNewUnitA");
    ClickNode(Root()->child(0));
    ClickNode(Root()->child(0)->child(0));
    // The bill and material grids shown afterwards are those of the focused node, so it must be
    // the specialty at level 2.
    ASSERT_EQ(w->Session().Tree.focused->level, 2);
  }
  // Nested pages need their outer page shown first, as the material test does with ts_dwgcrcjb
  // before ts_Unit_Material. A hidden tab fails the test instead of being clicked.
  void ShowPage(const char* sheet, const char* control = "pgc_Main") {
    QTabWidget* tabs = w->PageControl(control);
    ASSERT_NE(tabs, nullptr) << control;
    const int i = tabs->indexOf(tabs->findChild<QWidget*>(sheet));
    ASSERT_GE(i, 0) << sheet;
    ASSERT_TRUE(tabs->isTabVisible(i)) << sheet;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
  }
  // Updates the project-info row whose 变量 text (column 2) equals variable. Only when there is no
  // such row is a new top row added. Calling it again with the same variable overwrites the value,
  // so the float cases below can be set repeatedly without duplicate rows.
  void SetInfo(const std::string& variable, const std::string& title, const std::string& value) {
    TreeList& g = *w->Session().Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : g.PreOrder())
      if (n->Text(2) == variable) {
        n->SetText(1, value);
        return;
      }
    TreeListNode* n = g.AddTop();
    n->SetText(0, title);
    n->SetText(1, value);
    n->SetText(2, variable);
  }
  // Clearing io.shown first means the messages checked afterwards come only from this click.
  void Click(const char* button) {
    auto* b = w->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    io.shown.clear();
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Members are destroyed in reverse order, so the window goes before io and env, which it refers
  // to.
  LimitEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TFrmChild> w;
};

// Up 110 %, down empty: an item at 50 gets 55 and -1; an item without a provisional price
// keeps -1 in both.
TEST_F(PriceLimitsTest, ControlPriceButtonWritesTheLimitsOfTheBillItems) {
  Open("台州黄岩");
  AddSpecialty();
  SetInfo("Prj_BidderFloatUp", "投标上浮率", "110");
  SetInfo("Prj_BidderFloatDown", "投标下浮率", "");
  ShowPage("ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  const struct {
    const char* name;
    const char* provisional;
    const char* control;
    const char* controlTotal;
  } rows[] = {{"挖土方", "50", "55", ""}, {"回填", "", "", ""}, {"垫层", "12.34567", "13.5802", ""}};
  for (const auto& r : rows) {
    TreeListNode* n = w->Session().AppendRow(bill);
    n->SetText(size_t(Col(bill, "类别")), "8");
    n->SetText(size_t(Col(bill, "项目名称")), r.name);
    if (*r.provisional) n->SetText(size_t(Col(bill, "暂估价")), r.provisional);
  }
  // Marks the section as edited, so the click stores the typed rows before computing; the
  // level-error test shows that a section which cannot be stored stops the computation.
  w->Session().SectionModified = true;
  Click("SpeedButton137");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "计算完成！");
  // The grid shows what the file now holds.
  std::vector<TreeListNode*> shown = bill.PreOrder();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(shown[i]->Text(size_t(Col(bill, "项目名称"))), rows[i].name);
    // -1 is the records' empty value: the grid shows nothing.
    EXPECT_EQ(shown[i]->Text(size_t(Col(bill, "控制单价"))), rows[i].control);
    EXPECT_EQ(shown[i]->Text(size_t(Col(bill, "控制合价"))), rows[i].controlTotal);
  }
}

// The material button of 黄岩: 限价 from the upper float, the lower limit as the text of 规格,
// both from the 备注 base price; a base of -1 clears both.
TEST_F(PriceLimitsTest, MaterialButtonWritesTheRegionalLimits) {
  Open("台州黄岩");
  AddSpecialty();
  SetInfo("Prj_CLFloatUP", "材料上浮率", "110");
  SetInfo("Prj_CLFloatDown", "材料下浮率", "90");
  ShowPage("ts_dwgcrcjb");
  // The material grid sits on pc_UnitRCJ inside ts_dwgcrcjb.
  ShowPage("ts_Unit_Material", "pc_UnitRCJ");
  TreeList& mat = *w->Session().Grid("TreeList_Unit_C");
  const struct {
    const char* name;
    const char* base;
    const char* limit;
    const char* lower;
  } rows[] = {{"水泥", "200", "220", "180"}, {"砂", "-1", "", ""}, {"碎石", "33.333", "36.67", "30"}};
  for (const auto& r : rows) {
    TreeListNode* n = w->Session().AppendRow(mat);
    n->SetText(size_t(Col(mat, "名称")), r.name);
    n->SetText(size_t(Col(mat, "备注")), r.base);
  }
  Click("SpeedButton136");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "计算完成！");
  std::vector<TreeListNode*> shown = mat.PreOrder();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(shown[i]->Text(size_t(Col(mat, "限价"))), rows[i].limit);
    EXPECT_EQ(shown[i]->Text(size_t(Col(mat, "下限价"))), rows[i].lower);
  }
}

// 温岭 keeps the lower limit in 合价 with four decimals; other regions change nothing.
TEST_F(PriceLimitsTest, MaterialLimitsByRegion) {
  Open("温 岭");
  AddSpecialty();
  SetInfo("Prj_CLFloatUP", "材料上浮率", "100.5");
  SetInfo("Prj_CLFloatDown", "材料下浮率", "95");
  TreeList& mat = *w->Session().Grid("TreeList_Unit_C");
  TreeListNode* n = w->Session().AppendRow(mat);
  n->SetText(size_t(Col(mat, "名称")), "钢筋");
  n->SetText(size_t(Col(mat, "备注")), "3.3333");
  n->SetText(size_t(Col(mat, "合价")), "7");
  // Writes the grid into the specialty's file, because ApplyMaterialPriceLimits and the read
  // lambda work on that file, not on the grid.
  w->Session().CommitCurrentNode();
  const std::string file = w->Session().GetNodeFileName(w->Session().Tree.focused);
  // Reloads the file on every call, so each check sees what the last computation stored. If the
  // file has no material row, it returns a default record.
  auto read = [&] {
    TfoSingleFile f;
    f.SetFileName(file);
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables());
    return f.UnitC.GetCount() ? f.UnitC.GetItem(0)->Rec : RCJUnitRecord{};
  };
  // A region without a rule of its own must leave the typed 合价 of 7 as it was.
  ASSERT_TRUE(ApplyMaterialPriceLimits(w->Session(), "杭州", nullptr));
  EXPECT_DOUBLE_EQ(read().SumPrice, 7);
  ASSERT_TRUE(ApplyMaterialPriceLimits(w->Session(), "温 岭", nullptr));
  const RCJUnitRecord r = read();
  EXPECT_DOUBLE_EQ(r.LimitPrice, 3.35);     // 3.3333 x 1.005 = 3.34996...
  EXPECT_DOUBLE_EQ(r.SumPrice, 3.1666);     // 3.3333 x 0.95 = 3.166635
  EXPECT_TRUE(r.Review);
}

// A bill section whose levels are wrong is not saved, so nothing is computed and the rows the
// user typed stay in the grid.
TEST_F(PriceLimitsTest, ALevelErrorStopsTheComputationAndKeepsTheGrid) {
  Open("台州黄岩");
  AddSpecialty();
  SetInfo("Prj_BidderFloatUp", "投标上浮率", "110");
  ShowPage("ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  // The heading at level 3 sits under a middle node that was left empty, which breaks the
  // section's level structure.
  TreeListNode* top = w->Session().AppendRow(bill);
  top->SetText(size_t(Col(bill, "类别")), "1");
  TreeListNode* deep = bill.AddChild(top);
  TreeListNode* deeper = bill.AddChild(deep);
  deeper->SetText(size_t(Col(bill, "类别")), "3");  // a level-3 heading under an empty level
  deeper->SetText(size_t(Col(bill, "项目名称")), "未保存的行");
  w->Session().SectionModified = true;
  Click("SpeedButton137");
  // No message may report completion. Which message the level error brings up is not checked.
  for (const auto& m : io.shown) EXPECT_NE(m.text, "计算完成！");
  bool kept = false;
  // Searches the whole tree, because the row that was typed lies two levels deep.
  for (TreeListNode* n : bill.PreOrder())
    kept = kept || n->Text(size_t(Col(bill, "项目名称"))) == "未保存的行";
  EXPECT_TRUE(kept);
}

// In 临海 both upper floats are required, and each missing one gives exactly one message naming it.
// The last case fills both and returns true with nothing shown.
TEST_F(PriceLimitsTest, BidderFloatsMustBeFilled) {
  Open("临海");
  AddSpecialty();
  const struct {
    const char* up;
    const char* clUp;
    bool ok;
    const char* message;
  } cases[] = {{"", "5", false, "必须填写[投标上浮率]！"},
               {"3", "", false, "必须填写[材料上浮率]！"},
               {"3", "5", true, ""}};
  for (const auto& c : cases) {
    SetInfo("Prj_BidderFloatUp", "投标上浮率", c.up);
    SetInfo("Prj_BidderFloatDown", "投标下浮率", "2");
    SetInfo("Prj_CLFloatUP", "材料上浮率", c.clUp);
    SetInfo("Prj_CLFloatDown", "材料下浮率", "1");
    io.shown.clear();
    EXPECT_EQ(BidderFloatsFilled(w->Session(), io, "临海"), c.ok);
    if (!c.ok) {
      ASSERT_EQ(io.shown.size(), 1u);
      EXPECT_EQ(io.shown[0].text, c.message);
    }
  }
  // Elsewhere the material floats are not required.
  SetInfo("Prj_CLFloatUP", "材料上浮率", "");
  // 投标上浮率 is still "3" from the last case, so only the empty material float is being tested here.
  EXPECT_TRUE(BidderFloatsFilled(w->Session(), io, "杭州"));
}

}  // namespace
}  // namespace tl::test
