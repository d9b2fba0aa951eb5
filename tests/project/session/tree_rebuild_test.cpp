// The tree rebuilt from a bid file's index and put back, without a window: the old units come
// back with their records and focus, and the parts the rebuild made are still named for the
// files a failed put-back leaves behind.
#include "tenderloom/project/tree_rebuild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "session_env.h"
#include "tenderloom/project/replaced_rows.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

TEST(TreeRebuild, APutBackRestoresTheTreeAndStillNamesWhatItMade) {
  SessionEnv env;
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "教学楼工程");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->NewUnitNode(), nullptr);
  TProjectNode* specialty = s->NewSpecialtyNode(1);
  ASSERT_NE(specialty, nullptr);
  const std::string oldUnit = s->Tree.Unit(0)->unit->UnitId;

  TTreeRebuild rebuild(*s);
  rebuild.Rebuild({{true, "一号楼", 0}, {false, "土建", 1}, {false, "未知", 12}}, io);
  ASSERT_EQ(s->Tree.UnitCount(), 1u);
  const TProjectNode* madeUnit = s->Tree.Unit(0);
  ASSERT_EQ(madeUnit->children.size(), 1u);  // a kind the program does not know makes nothing
  const std::string unitId = madeUnit->unit->UnitId;
  const std::string specialtyId = madeUnit->children[0]->specialty->FileId;
  EXPECT_EQ(s->DeletedNodeFiles, (std::vector<std::string>{oldUnit, specialty->specialty->FileId}));
  EXPECT_EQ(rebuild.PartOf(unitId), "");  // still in the tree: the tree names it

  rebuild.PutBack();
  ASSERT_EQ(s->Tree.UnitCount(), 1u);
  EXPECT_EQ(s->Tree.Unit(0)->unit->UnitId, oldUnit);
  EXPECT_EQ(s->Tree.focused, specialty);
  EXPECT_TRUE(s->DeletedNodeFiles.empty());
  EXPECT_EQ(rebuild.PartOf(unitId), "单位工程“一号楼”");
  EXPECT_EQ(rebuild.PartOf(specialtyId), "专业工程“一号楼/土建”");
  EXPECT_EQ(rebuild.PartOf(oldUnit), "");
  EXPECT_FALSE(rebuild.Kept());  // nothing rebuilt any more
}

// What a unit holds against what a new unit starts with, over the shipped templates: a new unit
// with a 建筑 specialty, one change made to one of its tables and committed. The 组织措施's first
// row is 安全文明施工费 at 6.82; 取费 holds 安全文明施工基本费 (变量 Unit_Org_Environment) at 6.82,
// 税金 its 税金 row (Tax_Zzs) at 9, the unit's 取费 its 单位工程造价 row (Single_Total).
TEST(ReplacedRows, EveryChangeToWhatANewNodeStartsWithIsNamed) {
  auto row = [](TreeList& grid, const char* variable) -> TreeListNode* {
    const int var = grid.FindColumnByCaption("变量");
    for (TreeListNode* n : grid.PreOrder())
      if (var >= 0 && n->Text(size_t(var)) == variable) return n;
    return nullptr;
  };
  auto set = [&row](TProjectSession& s, const char* grid, const char* variable, const char* caption,
                    const char* text) {
    TreeList& g = *s.Grid(grid);
    TreeListNode* n = row(g, variable);
    ASSERT_NE(n, nullptr) << grid << " " << variable;
    n->SetText(size_t(g.FindColumnByCaption(caption)), text);
  };
  auto rate = [](TreeList& org) { return size_t(org.FindColumnByCaption("费率(%)")); };
  auto name = [](TreeList& org) { return size_t(org.FindColumnByCaption("项目名称")); };
  const struct {
    const char* what;
    std::function<void(TProjectSession&, TreeList&)> change;
    const char* part;
    int64_t other;
  } cases[] = {
      {"nothing", [](TProjectSession&, TreeList&) {}, "", 0},
      {"a rate typed",
       [&](TProjectSession&, TreeList& org) { org.Top(0)->SetText(rate(org), "8.5"); },
       "单位工程“单位工程”：组织措施（已修改）", 0},
      {"the same rate typed",
       [&](TProjectSession&, TreeList& org) { org.Top(0)->SetText(rate(org), "6.820"); }, "", 0},
      {"a template row deleted", [](TProjectSession&, TreeList& org) { org.Delete(org.Top(0)); },
       "单位工程“单位工程”：组织措施（已修改）", 0},
      {"a row typed in the place of a deleted one",
       [&](TProjectSession&, TreeList& org) {
         org.Delete(org.Top(0));
         org.AddTop()->SetText(name(org), "夜间施工增加费");
       },
       "单位工程“单位工程”：组织措施（已修改）", 0},
      {"a row added",
       [&](TProjectSession&, TreeList& org) { org.AddTop()->SetText(name(org), "夜间施工增加费"); },
       "单位工程“单位工程”：组织措施1行", 1},
      // The first row put after the second, whole (its identity too): the same rows in
      // another order.
      {"a row moved",
       [](TProjectSession&, TreeList& org) {
         TreeListNode* first = org.Top(0);
         TreeListNode* moved = org.InsertAfter(org.Top(1));
         for (size_t c = 0; c < org.ColumnCount(); ++c) moved->Set(c, first->Get(c));
         org.Delete(first);
       },
       "单位工程“单位工程”：组织措施（已修改）", 0},
      // What 计算 works out from the rates is no typed work.
      {"an amount of 组织措施",
       [](TProjectSession&, TreeList& org) {
         org.Top(0)->SetText(size_t(org.FindColumnByCaption("金额(元)")), "500");
       },
       "", 0},
      {"a rate typed into 取费",
       [&](TProjectSession& s, TreeList&) {
         set(s, "TreeList_QF", "Unit_Org_Environment", "费率(%)", "3.5");
       },
       "单位工程“单位工程”：取费（已修改）", 0},
      {"a base typed into 取费",
       [&](TProjectSession& s, TreeList&) {
         set(s, "TreeList_QF", "Unit_Org_Environment", "计算基数", "(1+2)×费率");
       },
       "单位工程“单位工程”：取费（已修改）", 0},
      {"an amount of 取费, as the roll-up writes it",
       [&](TProjectSession& s, TreeList&) {
         set(s, "TreeList_QF", "Unit_Org_Environment", "金额(元)", "120");
       },
       "", 0},
      {"the tax rate typed",
       [&](TProjectSession& s, TreeList&) { set(s, "TreeList_Tax", "Tax_Zzs", "费率(%)", "3"); },
       "单位工程“单位工程”：税金（已修改）", 0},
      {"a base typed into the unit's 取费",
       [&](TProjectSession& s, TreeList&) {
         set(s, "TreeList_MFee", "Single_Total", "计算基数", "Σ专业工程造价×1.1");
       },
       "单位工程“单位工程”：取费（已修改）", 0},
      // The counts the summary multiplies by: the unit's 相同栋数 and its specialty's 相同工程数,
      // named before the tables.
      {"the unit's count typed",
       [](TProjectSession& s, TreeList&) { s.Tree.Unit(0)->unit->SameCount = 2; },
       "单位工程“单位工程”：相同栋数2", 0},
      {"the specialty's count typed, and a rate",
       [&](TProjectSession& s, TreeList& org) {
         s.Tree.Unit(0)->children[0]->specialty->SameCount = 3;
         org.Top(0)->SetText(rate(org), "8.5");
       },
       "单位工程“单位工程”：专业工程“建筑”的相同工程数3、组织措施（已修改）", 0},
      {"a rate typed into 取费 and one into 组织措施",
       [&](TProjectSession& s, TreeList& org) {
         set(s, "TreeList_QF", "Unit_Org_Environment", "费率(%)", "3.5");
         org.Top(0)->SetText(rate(org), "8.5");
       },
       "单位工程“单位工程”：取费（已修改）、组织措施（已修改）", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionEnv env;
    UseShippedData(env);
    ScriptedUserIO io;
    auto s = OpenNewSession(env, io, "教学楼工程");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->NewUnitNode(), nullptr);
    ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
    TreeList& org = *s->Grid("TreeList_Unit_Measure_Org");
    ASSERT_GT(org.TopCount(), 1u);
    ASSERT_EQ(org.Top(0)->Text(rate(org)), "6.82");
    c.change(*s, org);
    ASSERT_TRUE(s->CommitCurrentNode());
    const TReplacedRows r = RowsOfUnit(*s, *s->Tree.Unit(0));
    EXPECT_EQ(r.part, c.part);
    EXPECT_EQ(r.counts.other, c.other);
    EXPECT_EQ(r.counts.bill, 0);
  }
}

// A specialty whose node file cannot be read is named with its unit.
TEST(ReplacedRows, AFileThatCannotBeReadIsNamed) {
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "教学楼工程");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->NewUnitNode(), nullptr);
  TProjectNode* specialty = s->NewSpecialtyNode(1);
  ASSERT_NE(specialty, nullptr);
  ASSERT_TRUE(s->CommitCurrentNode());
  std::ofstream(s->GetNodeFileName(specialty), std::ios::binary | std::ios::trunc) << "cut";
  EXPECT_EQ(RowsOfUnit(*s, *s->Tree.Unit(0)).part,
            "单位工程“单位工程”：专业工程“建筑”的文件无法读取");
}

}  // namespace
}  // namespace tl::test
