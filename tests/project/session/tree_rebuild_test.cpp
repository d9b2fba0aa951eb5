// The tree rebuilt from a bid file's index and put back, without a window: the old units come
// back with their records and focus, and the parts the rebuild made are still named for the
// files a failed put-back leaves behind.
#include "tenderloom/project/tree_rebuild.h"

#include <gtest/gtest.h>

#include "session_env.h"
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

}  // namespace
}  // namespace tl::test
