// The whole cycle through the project container: new project, units and specialties, save,
// close, unpack, reopen with the password.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "session_env.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/new_project_rules.h"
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

// A project opened from its file asks nothing at close until something changed: moving
// between nodes and showing the bill are no change; an edit left in a node the window moved
// away from, and a file of the work folder changed behind the window, are.
TEST(SaveCycle, TheCloseQuestionAfterTheOpenAsksOnlyAfterAChange) {
  SessionEnv env;
  ScriptedUserIO io;
  TPrjAttri attri;
  attri.ProjectName = "学校工程";
  attri.PasswordDigest = PasswordDigestOf("8888");
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  s->NewUnitNode();
  s->NewSpecialtyNode(1);
  for (const char* name : {"土方开挖", "混凝土垫层"})
    s->AppendRow(*s->Grid("TreeList_Section"))->SetText(3, name);
  s->SectionModified = true;
  s->NewSpecialtyNode(2);
  TSaveServices services;
  const std::string file = env.app + "学校工程.LH";
  ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
  s->ClearWorkingFiles();
  s.reset();

  const std::string work = env.ctx->WorkDir();
  auto writeFile = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  auto readFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The second specialty's file: its last byte changed, its length and modification time kept.
  auto rewriteKeepingTimes = [&](TProjectSession& p) {
    const std::string path =
        work + p.ProjectName + "/" + p.Tree.Unit(0)->children[1]->specialty->FileId;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 100u);
    bytes[bytes.size() - 1] ^= 0x5a;
    writeFile(path, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);
  };
  struct Case {
    const char* what;
    std::function<void(TProjectSession&)> then;
    bool asks;
  } cases[] = {
      {"nothing", [](TProjectSession&) {}, false},
      {"every node entered and the bill shown",
       [](TProjectSession& p) {
         TProjectNode* unit = p.Tree.Unit(0);
         for (TProjectNode* n : {unit, unit->children[0].get(), unit->children[1].get(),
                                 unit->children[0].get(), p.Tree.Root()}) {
           ASSERT_TRUE(p.SwitchNode(p.Tree.focused, n));
           p.Tree.focused = n;
           if (n->level == 2) ASSERT_TRUE(p.LoadSectionList(n));
         }
       },
       false},
      // The grids in memory are the other specialty's then: the edit is in the left one's copy.
      {"a bill name changed, then the other specialty entered",
       [](TProjectSession& p) {
         TProjectNode* a = p.Tree.Unit(0)->children[0].get();
         TProjectNode* b = p.Tree.Unit(0)->children[1].get();
         ASSERT_TRUE(p.SwitchNode(p.Tree.focused, a));
         p.Tree.focused = a;
         ASSERT_TRUE(p.LoadSectionList(a));
         p.Grid("TreeList_Section")->Top(0)->SetText(3, "土方回填");
         p.SectionModified = true;
         ASSERT_TRUE(p.SwitchNode(a, b));
         p.Tree.focused = b;
         ASSERT_TRUE(p.LoadSectionList(b));
       },
       true},
      {"a file put into the work folder",
       [&](TProjectSession&) { writeFile(work + "ZBSM.pdf", "%PDF-1.4\n"); }, true},
      {"a node file removed",
       [&](TProjectSession& p) {
         fs::remove(work + p.ProjectName + "/" + p.Tree.Unit(0)->children[1]->specialty->FileId);
       },
       true},
      // The same length and the same modification time: the content tells for a file unpacked
      // just before the record; its change time for one written long enough before it.
      {"a node file rewritten in place, its modification time set back",
       [&](TProjectSession& p) { rewriteKeepingTimes(p); }, true},
      {"a node file rewritten in place, its modification time set back, the record taken later",
       [&](TProjectSession& p) {
         std::this_thread::sleep_for(std::chrono::milliseconds(250));
         p.NoteSaved();
         rewriteKeepingTimes(p);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, work, "", &error)) << error;
    s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, "8888");
    ASSERT_NE(s, nullptr);
    c.then(*s);
    if (::testing::Test::HasFatalFailure()) return;
    io.shown.clear();
    io.answers = {Answer::Cancel};
    if (c.asks) {
      EXPECT_EQ(s->AskClose(), TCloseAnswer::KeepOpen);
      ASSERT_EQ(io.shown.size(), 1u);
      EXPECT_EQ(io.shown[0].text, "是否保存 [学校工程] 工程？");
    } else {
      EXPECT_EQ(s->AskClose(), TCloseAnswer::CloseWithoutSaving);
      EXPECT_TRUE(io.shown.empty()) << io.shown[0].text;
    }
    s->ClearWorkingFiles();
    s.reset();
  }
}

}  // namespace
}  // namespace tl::test
