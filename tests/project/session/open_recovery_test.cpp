// Opening never loses a project: a damaged whole-project file is refused without touching the
// container, what an earlier run left in the work folder never takes the place of the project
// being opened, and a save clears away the temporary files of a save that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "session_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_save.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::string out;
  EXPECT_TRUE(ReadWholeFile(path, out)) << path;
  return out;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

struct SavedProject {
  std::string file, stem, password;
  std::vector<std::vector<std::string>> info, bill;
  std::vector<std::string> nodes;
};

std::vector<std::string> NodeTexts(const TProjectTree& t) {
  std::vector<std::string> out;
  for (TProjectNode* n : t.PreOrder()) out.push_back(n->text);
  return out;
}

class OpenRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services.machine = &machine;
    services.disk = &disk;
  }

  // A new project with a project-information row and one specialty with bill rows, saved to
  // `<name>.LH` in the program folder and closed the way the window closes.
  SavedProject Create(const std::string& name, const std::string& password) {
    SavedProject p;
    p.password = password;
    TPrjAttri attri;
    attri.ProjectName = name;
    attri.PasswordDigest = PasswordDigestOf(password);
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    EXPECT_NE(s, nullptr);
    TreeListNode* row = s->Grid("TreeList_ProjectInfo")->AddTop();
    row->SetText(0, "工程名称");
    row->SetText(1, name + "的内容");
    row->SetText(2, "Prj_ProjectName");
    TProjectNode* unit = s->NewUnitNode();
    TProjectNode* spec = s->NewSpecialtyNode(1);
    TreeList& bill = *s->Grid("TreeList_Section");
    for (int i = 0; i < 2; ++i) s->AppendRow(bill)->SetText(3, name + "清单" + std::to_string(i));
    s->SectionModified = true;
    EXPECT_TRUE(s->SwitchNode(spec, unit));
    p.info = GridCells(*s->Grid("TreeList_ProjectInfo"));
    p.nodes = NodeTexts(s->Tree);
    p.file = env.app + name + ".LH";
    EXPECT_TRUE(SaveProject(*s, services, false, false, p.file, false, ".LH"));
    p.stem = s->ProjectName;
    EXPECT_TRUE(s->SwitchNode(unit, spec));
    s->LoadSectionList(spec);
    p.bill = GridCells(bill);
    EXPECT_EQ(p.bill.size(), 2u);
    s->ClearWorkingFiles();
    return p;
  }

  // The main window's open: unpack into the work folder, then the project window.
  std::unique_ptr<TProjectSession> Open(const SavedProject& p) {
    std::string error;
    if (!UnpackProjectFile(*env.ctx, p.file, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    return OpenProjectWindow(*env.ctx, io, nullptr, nullptr, p.file, p.password);
  }

  // The project's rows as the window shows them: the project information and the bill.
  void ExpectShows(TProjectSession& s, const SavedProject& p) {
    EXPECT_EQ(s.ProjectName, p.stem);
    EXPECT_EQ(NodeTexts(s.Tree), p.nodes);
    EXPECT_EQ(GridCells(*s.Grid("TreeList_ProjectInfo")), p.info);
    TProjectNode* spec = s.Tree.Unit(0)->children[0].get();
    ASSERT_TRUE(s.SwitchNode(s.Tree.Root(), spec));
    ASSERT_TRUE(s.LoadSectionList(spec));
    EXPECT_EQ(GridCells(*s.Grid("TreeList_Section")), p.bill);
  }

  // Rewrites the member `<stem>.ids` of a container through `damage`, packing it again.
  void DamageIds(const SavedProject& p, const std::function<void(std::string&)>& damage) {
    const std::string scratch = env.root + "repack/";
    fs::remove_all(scratch);
    std::string error;
    ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, p.file, scratch, "", &error)) << error;
    std::string ids = Bytes(scratch + p.stem + ".ids");
    damage(ids);
    ASSERT_TRUE(WriteFileAtomic(scratch + p.stem + ".ids", ids));
    ASSERT_TRUE(ZipProject(env.ctx->zipSignatures, p.file, "", p.stem, scratch, &error)) << error;
    fs::remove_all(scratch);
  }

  SessionEnv env;
  ScriptedUserIO io;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
};

TEST_F(OpenRecoveryTest, DamagedWholeProjectFileIsRefusedAndTheContainerKept) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"cut inside its directory", [](std::string& b) { b.resize(100); }},
      {"emptied", [](std::string& b) { b.clear(); }},
      {"first section placed beyond the end",
       [](std::string& b) {
         ASSERT_GT(b.size(), 40u);
         for (size_t i = 24; i < 32; ++i) b[i] = char(0x7f);
       }},
  };
  const SavedProject p = Create("办公楼", "pw");
  const std::string sound = Bytes(p.file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(p.file, sound));
    DamageIds(p, c.damage);
    const std::string before = Bytes(p.file);
    io.shown.clear();
    auto s = Open(p);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(io.shown.size(), 1u);
    // Said in Chinese, naming the user's project file rather than a file of the work folder.
    EXPECT_EQ(io.shown[0].text, "工程文件“办公楼.LH”中整体工程的数据已损坏，不能打开。");
    EXPECT_TRUE(Names(env.ctx->WorkDir()).empty());
    EXPECT_EQ(Bytes(p.file), before);
  }
}

// A damaged section of the whole project (a record count beyond its size) opens with the other
// tables, is named, and the working file written for checks and saves carries its bytes as they
// were.
TEST_F(OpenRecoveryTest, DamagedWholeProjectSectionIsNamedAndKeptByTheWrites) {
  const SavedProject p = Create("办公楼", "pw");
  std::string damagedSection;
  DamageIds(p, [&](std::string& b) {
    int64_t offset = 0, size = 0;
    std::memcpy(&offset, b.data() + 336, 8);  // the ProjectInfo entry
    std::memcpy(&size, b.data() + 344, 8);
    ASSERT_GT(size, 12);
    const int32_t many = 1000;
    std::memcpy(b.data() + offset + 8, &many, 4);
    damagedSection = b.substr(size_t(offset), size_t(size));
  });
  io.shown.clear();
  auto s = Open(p);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text,
            "工程文件“办公楼.LH”中整体工程的以下数据已损坏，不能读取：\n    2工程信息\n\n"
            "这些页面显示为空。保存时文件中原有的这些数据保持不变；在这些页面中录入的内容只有在您"
            "确认替换后才会写入。");
  EXPECT_EQ(s->Grid("TreeList_ProjectInfo")->Count(), 0u);
  EXPECT_TRUE(s->SectionDamaged("", "ProjectInfo"));
  ASSERT_TRUE(s->SaveGridsToTemp()) << s->LastError();
  TLHProjectFile temp;
  temp.SetFileName(env.ctx->TempDir() + "Temp.ids");
  ASSERT_TRUE(temp.ReadDirectory()) << temp.LastError();
  ASSERT_TRUE(temp.ProjectInfo.Load());
  EXPECT_EQ(temp.ProjectInfo.Stream, damagedSection);
  // Told once a session: reloading the grids from the working file says nothing more.
  s->ReloadProjectGrids();
  EXPECT_EQ(io.shown.size(), 1u);
}

TEST_F(OpenRecoveryTest, MissingWholeProjectFileStillOpens) {
  const SavedProject p = Create("办公楼", "pw");
  std::string error;
  ASSERT_TRUE(UnpackProjectFile(*env.ctx, p.file, &error)) << error;
  fs::remove(env.ctx->WorkDir() + p.stem + ".ids");
  io.shown.clear();
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, p.file, p.password);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(io.shown.empty());
  EXPECT_EQ(s->ProjectName, p.stem);
}

TEST_F(OpenRecoveryTest, LeftoversOfAnotherProjectNeverReplaceTheOneOpened) {
  SavedProject a = Create("甲工程", "a");
  SavedProject b = Create("乙工程", "b");
  // The stale project must be the one a listing of the work folder would find first.
  if (b.stem < a.stem) std::swap(a, b);
  const std::string aBefore = Bytes(a.file);

  // A run that died with A open: A unpacked, its working copies in Temp/, and a half-done
  // unpack's staging folder.
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, a.file, env.ctx->WorkDir(), "", &error)) << error;
  fs::create_directories(env.ctx->TempDir());
  fs::copy_file(env.ctx->WorkDir() + a.stem + ".ids", env.ctx->TempDir() + "Temp.ids");
  fs::create_directories(env.ctx->WorkDir() + ".tl-unzip-0123456789ab");

  auto s = Open(b);
  ASSERT_NE(s, nullptr);
  ExpectShows(*s, b);
  for (const std::string& name : Names(env.ctx->WorkDir()))
    EXPECT_EQ(name.find(a.stem), std::string::npos) << name;

  io.shown.clear();
  ASSERT_TRUE(SaveProject(*s, services, true, false, "", false, ".LH"));
  EXPECT_EQ(io.shown.back().text, "保存成功！");
  s->ClearWorkingFiles();
  s.reset();
  EXPECT_EQ(Bytes(a.file), aBefore);
  s = Open(b);
  ASSERT_NE(s, nullptr);
  ExpectShows(*s, b);
}

TEST_F(OpenRecoveryTest, SaveRemovesWhatKilledSavesLeftBeside) {
  const SavedProject p = Create("办公楼", "pw");
  const std::string dir = env.app;
  const std::string work = env.ctx->WorkDir();
  // Names our writers give their temporary files, and look-alikes that are not ours.
  const std::vector<std::string> ours = {
      dir + "办公楼.LH.tmp~0123456789ab",             // the container
      work + "." + p.stem + ".idx.a1b2c3d4e5f6.tmp",  // index and section copies
  };
  const std::vector<std::string> others = {
      dir + "办公楼.LH.tmp~notours",
      dir + "办公楼.LH.bak",
      dir + "其他.LH.tmp~0123456789ab",
      work + "." + p.stem + ".idx.A1B2C3D4E5F6.tmp",
  };
  const std::string held = dir + "办公楼.LH.tmp~fedcba987654";  // a save still at work

  auto s = Open(p);
  ASSERT_NE(s, nullptr);
  for (const auto& f : ours) std::ofstream(f) << "partial";
  for (const auto& f : others) std::ofstream(f) << "keep";
  std::ofstream(held) << "writing";
  const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(SaveProject(*s, services, false, false, "", false, ".LH"));
  for (const auto& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(held));
  ::close(heldFd);
}

}  // namespace
}  // namespace tl::test
