// Saves killed at random moments: a child process saves the open project and is killed with
// SIGKILL somewhere along the way, again and again. After each kill the project file is opened
// the way the user opens it after a crash, and it must hold either the last save that reported
// success or, when the kill came only after the container was in place, the save that was
// killed; never anything damaged, mixed or older.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/project_save.h"
#include "tests/save/project_builder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Cells = std::vector<std::vector<std::string>>;

// The save tests' layouts in a memory-backed folder, so that a save takes milliseconds.
class CrashEnv : public ProgramFolderEnv {
 public:
  CrashEnv()
      : ProgramFolderEnv({&SaveColumnsOf, "tl_crash_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/true},
                         true) {}
};

constexpr const char* kPassword = "1";

class SaveCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services.machine = &machine;
    services.disk = &disk;
  }

  // The user's open after a restart: unpack the project file, then the window.
  std::unique_ptr<TProjectSession> Open() {
    std::string error;
    if (!UnpackProjectFile(*env.ctx, file, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    return OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, kPassword);
  }

  // Shows the first specialty's bill with the cursor on it, as before an edit.
  TProjectNode* ShowSpecialty(TProjectSession& s) {
    TProjectNode* spec = s.Tree.Unit(0)->children[0].get();
    EXPECT_TRUE(s.TreeListProjectChangeNode(s.Tree.Root(), spec));
    EXPECT_TRUE(s.LoadSectionList(spec));
    return spec;
  }

  // The edit each save carries: the marker row of the project information and the first bill
  // row's name, in two different files of the project.
  void Mark(TProjectSession& s, int version) {
    const std::string v = "v" + std::to_string(version);
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    RowOf(info, "变量", "Prj_Marker")->SetText(size_t(Col(info, "内容")), v);
    s.Grid("TreeList_Section")->First()->SetText(3, v);
    s.SectionModified = true;
  }

  // The rows the project file shows for `version`.
  std::pair<Cells, Cells> Expected(int version) const {
    std::pair<Cells, Cells> e{info0, bill0};
    const std::string v = "v" + std::to_string(version);
    for (auto* grid : {&e.first, &e.second})
      for (auto& row : *grid)
        for (auto& cell : row)
          if (cell == "v0") cell = v;
    return e;
  }

  CrashEnv env;
  ScriptedUserIO io;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  std::string file;
  Cells info0, bill0;
};

std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp~") != std::string::npos ||
        (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0))
      out.push_back(e.path().string());
  }
  return out;
}

TEST_F(SaveCrashTest, KilledSavesLeaveTheLastSavedOrTheKilledProject) {
  file = env.root + "crash.LH";
  {
    TPrjAttri attri;
    attri.ProjectName = "综合楼";
    attri.PasswordDigest = PasswordDigestOf(kPassword);
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    BuiltProject b = BuildSmallProject(*s);
    AddFeeRow(*s->Grid("TreeList_ProjectInfo"), "Prj_Marker", "");
    ASSERT_TRUE(s->TreeListProjectChangeNode(s->Tree.focused, b.s1));
    ShowSpecialty(*s);
    Mark(*s, 0);
    ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
    s->FormClose();
  }
  // How long one save takes here: the kills are spread over a little more than that.
  Clock::duration saveTime{};
  {
    auto s = Open();
    ASSERT_NE(s, nullptr);
    ShowSpecialty(*s);
    info0 = GridCells(*s->Grid("TreeList_ProjectInfo"));
    bill0 = GridCells(*s->Grid("TreeList_Section"));
    ASSERT_EQ(bill0.size(), 3u);
    const auto start = Clock::now();
    ASSERT_TRUE(SaveProject(*s, services, false, false, "", false, ".LH"));
    saveTime = Clock::now() - start;
  }
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 13 / 10);

  std::mt19937 rng(20240611);
  int onDisk = 0;        // what the project file held before the last attempt
  bool reported = true;  // whether the last attempt said it succeeded
  int killedMidSave = 0, completed = 0;
  for (int version = 1; killedMidSave < 200 && version <= 800; ++version) {
    auto s = Open();
    ASSERT_NE(s, nullptr) << "after version " << version - 1;
    ShowSpecialty(*s);
    const std::pair<Cells, Cells> shown{GridCells(*s->Grid("TreeList_ProjectInfo")),
                                        GridCells(*s->Grid("TreeList_Section"))};
    // A save that said it succeeded is in the file. A killed one is there only when it got as
    // far as putting its container in place; otherwise the file holds what it held before.
    if (shown == Expected(version - 1)) {
      onDisk = version - 1;
    } else {
      ASSERT_FALSE(reported) << "version " << version - 1 << " reported success but is not there";
      ASSERT_TRUE(shown == Expected(onDisk))
          << "after version " << version - 1 << " the file holds neither it nor version " << onDisk;
    }

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Mark(*s, version);
      const bool ok = SaveProject(*s, services, false, false, "", false, ".LH");
      ::_exit(ok ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (spread.count() + 1)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reported = !WIFSIGNALED(status);
    if (reported) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "version " << version;
      ++completed;
    } else {
      ++killedMidSave;
    }
    s.reset();  // no closing: the program died with the project open
  }
  EXPECT_GE(killedMidSave, 200);
  RecordProperty("completed", completed);

  // A save after all that leaves none of the killed saves' temporary files behind.
  auto s = Open();
  ASSERT_NE(s, nullptr);
  ShowSpecialty(*s);
  ASSERT_TRUE(SaveProject(*s, services, false, false, "", false, ".LH"));
  EXPECT_EQ(Leftovers(env.root), std::vector<std::string>{});
}

}  // namespace
}  // namespace tl::test
