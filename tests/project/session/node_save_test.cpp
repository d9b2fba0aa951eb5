// Saving the node files of units and specialties: the file lands in the temporary folder under
// the node's id, and an id that is no plain file name is refused before anything is written.
#include <gtest/gtest.h>

#include "session_env.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh project window opened with password "1", holding one unit and one
// specialty, so both nodes already carry ids to save under.
class NodeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    TPrjAttri attri;
    attri.ProjectName = "节点保存";
    attri.PasswordDigest = PasswordDigestOf("1");
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    unit = s->NewUnitNode();
    ASSERT_NE(unit, nullptr);
    specialty = s->NewSpecialtyNode(1);
    ASSERT_NE(specialty, nullptr);
    // Drops messages shown during setup, so each test sees only what its own saves show.
    io.shown.clear();
  }
  // Counts regular files anywhere under dir, subfolders included; the folders themselves are not
  // counted.
  size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
      n += it->is_regular_file();
    return n;
  }

  SessionEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  TProjectNode* unit = nullptr;
  TProjectNode* specialty = nullptr;
};

TEST_F(NodeSave, UnitAndSpecialtyFilesLandUnderTheirIds) {
  ASSERT_TRUE(s->SaveMonomialNode(unit));
  ASSERT_TRUE(s->SaveSingleNode(specialty));
  EXPECT_TRUE(fs::is_regular_file(env.ctx->TempDir() + unit->unit->UnitId));
  EXPECT_TRUE(fs::is_regular_file(env.ctx->TempDir() + specialty->specialty->FileId));
  EXPECT_FALSE(s->SectionModified);
  EXPECT_TRUE(io.shown.empty());
}

TEST_F(NodeSave, AnIdThatIsNoPlainFileNameIsRefused) {
  const struct {
    const char* id;
    bool unitNode;
  } cases[] = {{"", true}, {"../escape", true}, {"", false}, {"a/b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Counting over the whole root, not just the temporary folder, shows a refused save writes
    // nothing anywhere.
    const size_t before = FilesIn(env.root);
    io.shown.clear();
    if (c.unitNode) {
      unit->unit->UnitId = c.id;
      EXPECT_FALSE(s->SaveMonomialNode(unit));
    } else {
      specialty->specialty->FileId = c.id;
      EXPECT_FALSE(s->SaveSingleNode(specialty));
    }
    // Each refused save shows exactly one message.
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].text, "节点文件名无效");
    EXPECT_EQ(FilesIn(env.root), before);
  }
}

}  // namespace
}  // namespace tl::test
