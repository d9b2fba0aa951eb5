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
// with a 建筑 specialty, one change made to its 组织措施 (its first row, 安全文明施工费, at 6.82)
// and committed.
TEST(ReplacedRows, EveryChangeToWhatANewNodeStartsWithIsNamed) {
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
    ASSERT_GT(org.TopCount(), 0u);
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
