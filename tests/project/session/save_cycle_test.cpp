// The whole cycle through the project container: new project, units and specialties, save,
// close, unpack, reopen with the password.
#include <gtest/gtest.h>

#include "session_env.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_save.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Shape(const TProjectTree& t) {
  std::vector<std::string> out;
  for (TProjectNode* n : t.PreOrder()) {
    std::string s = std::to_string(n->level) + ":" + n->text;
    if (n->unit) s += "|" + n->unit->UnitId;
    if (n->specialty) s += "|" + n->specialty->FileId;
    out.push_back(s);
  }
  return out;
}

TEST(SaveCycle, CreateSaveCloseUnpackReopen) {
  SessionEnv env;
  ScriptedUserIO io;
  TPrjAttri attri;
  attri.ProjectName = "学校工程";
  attri.PasswordDigest = PasswordDigestOf("8888");
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  TProjectNode* u1 = s->NewUnitNode();
  TProjectNode* a = s->NewSpecialtyNode(1);
  TreeList& bill = *s->Grid("TreeList_Section");
  for (const char* name : {"土方开挖", "混凝土垫层"}) s->AppendRow(bill)->SetText(3, name);
  ASSERT_TRUE(s->SwitchNode(a, u1));
  TProjectNode* b = s->NewSpecialtyNode(2);
  ASSERT_TRUE(s->SwitchNode(b, s->Tree.Root()));
  s->NewUnitNode();
  ASSERT_TRUE(s->SwitchNode(s->Tree.focused, a));
  s->LoadSectionList(a);
  const auto bill0 = GridCells(bill);
  const auto summary = GridCells(*s->Grid("TreeList_WorkPrjInfo"));
  const auto shape = Shape(s->Tree);
  ASSERT_EQ(bill0.size(), 2u);

  TSaveServices services;
  const std::string file = env.app + "学校工程.LH";
  ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
  s->ClearWorkingFiles();
  s.reset();
  ASSERT_TRUE(fs::is_empty(env.ctx->WorkDir()));
  ASSERT_TRUE(fs::exists(file));

  // What opening a project file does before the window: unpack into the work folder.
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, env.ctx->WorkDir(), "", &error)) << error;
  io.shown.clear();
  s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, "8888");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(io.shown.empty());
  EXPECT_EQ(Shape(s->Tree), shape);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_WorkPrjInfo")), summary);
  TProjectNode* again = s->Tree.Unit(0)->children[0].get();
  ASSERT_TRUE(s->SwitchNode(s->Tree.Root(), again));
  ASSERT_TRUE(s->LoadSectionList(again));
  EXPECT_EQ(GridCells(*s->Grid("TreeList_Section")), bill0);
  EXPECT_EQ(s->ProjectFileName, file);
}

}  // namespace
}  // namespace tl::test
