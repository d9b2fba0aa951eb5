// Writes killed at random moments, 1,000 and more of them: a child process writes one kind of
// file again and again (the project through a save, a rule file through its writer, a settings
// file through the ini's atomic update), each time a new version, and is killed with SIGKILL
// after a random delay. After each kill the file is opened the way the program opens it (a
// project as the user opens it after a crash), and it must hold either the last version whose
// write returned or the one being written when the kill came: never nothing, never a damaged,
// mixed or older file. The child publishes the versions it starts and finishes in memory shared
// with the parent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_save.h"
#include "tests/project/save/project_builder.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Cells = std::vector<std::vector<std::string>>;

// What the child has got to, in memory shared across the fork.
struct Progress {
  std::atomic<int64_t> started{-1};   // the version whose write began last
  std::atomic<int64_t> finished{-1};  // the version whose write returned success last
};

class SharedProgress {
 public:
  SharedProgress() {
    void* p = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                     -1, 0);
    p_ = p == MAP_FAILED ? nullptr : new (p) Progress;
  }
  ~SharedProgress() {
    if (p_) ::munmap(p_, sizeof(Progress));
  }
  Progress* operator->() { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Progress* p_;
};

// One killed child: it writes versions from `first` on until it is killed (a failed write ends
// it with status 2). Returns the progress it had made; `exited` tells a child that was not
// killed (a test failure).
struct KillResult {
  int64_t started, finished;
  bool killed;
};

KillResult KillWhileWriting(SharedProgress& progress, int64_t first,
                            const std::function<bool(int64_t)>& write,
                            std::chrono::microseconds delay) {
  progress->started = first - 1;
  progress->finished = first - 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int64_t v = first;; ++v) {
      progress->started = v;
      if (!write(v)) ::_exit(2);
      progress->finished = v;
    }
  }
  // The delay counts from the start of the child's first write, so that on a busy machine the
  // kill does not come before the child got going (within two seconds).
  const auto giveUp = Clock::now() + std::chrono::seconds(2);
  while (progress->started.load() < first && Clock::now() < giveUp) std::this_thread::yield();
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {progress->started.load(), progress->finished.load(),
          WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL};
}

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

// A memory-backed program folder: a write costs microseconds, so the kills are many and fast.
class KillEnv : public ProgramFolderEnv {
 public:
  KillEnv()
      : ProgramFolderEnv({&SaveColumnsOf, "tl_kill_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/true},
                         true) {}
};

// ---- rule files -------------------------------------------------------------------------------

// The rules of version v: a count and texts that change with v, so versions differ in size.
TGroupList RulesOf(int64_t v, int level) {
  TGroupList rules;
  for (int64_t i = 0; i < 1 + (v + level) % 4; ++i) {
    TGroup g;
    g.Name = "规则" + std::to_string(v) + "-" + std::to_string(i);
    g.Domain = uint8_t(level);
    g.Section = uint8_t(i % 6);
    g.Expression = "[单价]>" + std::to_string(v) + std::string(size_t(v % 50), 'x');
    g.Range = 0.5 * double(v);
    g.Digit = int32_t(i);
    g.Field1 = "编码";
    g.Checked = 1;
    rules.push_back(g);
  }
  return rules;
}

bool WriteRulesOf(const std::string& path, int64_t v) {
  return WriteAllRuleFile(path, RulesOf(v, 0), RulesOf(v, 1), RulesOf(v, 2));
}

// The version the rule file holds, -1 when it is not whole version of any kind.
int64_t RuleVersionIn(const std::string& path, int64_t a, int64_t b) {
  TGroupList got;
  std::string error;
  if (!ReadRuleFile(path, got, &error)) return -1;
  for (int64_t v : {a, b}) {
    TGroupList want;
    for (int level = 0; level < 3; ++level)
      for (TGroup g : RulesOf(v, level)) {
        g.LevelTag = level == 0 ? kTagWholeProject : level == 1 ? kTagSpecialty : kTagUnit;
        want.push_back(g);
      }
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i)
      same = got[i].Name == want[i].Name && got[i].Expression == want[i].Expression &&
             got[i].Range == want[i].Range && got[i].Digit == want[i].Digit &&
             got[i].Domain == want[i].Domain && got[i].LevelTag == want[i].LevelTag &&
             got[i].Field1 == want[i].Field1;
    if (same) return v;
  }
  return -1;
}

// ---- settings files ---------------------------------------------------------------------------

bool WriteSettingsOf(const std::string& path, int64_t v) {
  IniFile ini(path);
  ini.WriteInteger("Save", "Version", v);
  ini.WriteString("工程", "名称", "综合楼" + std::to_string(v));
  // A section that comes and goes and a value that grows and shrinks with the version.
  if (v % 3 == 0)
    ini.EraseSection("Extra");
  else
    ini.WriteString("Extra", "Text", std::string(size_t(v % 200), char('a' + v % 26)));
  ini.WriteInteger("Save", "Check", v * 7 + 1);
  return ini.UpdateFile();
}

int64_t SettingsVersionIn(const std::string& path, int64_t a, int64_t b) {
  if (!fs::exists(path)) return -1;
  IniFile ini(path);
  if (!ini.LoadError().empty()) return -1;
  const int64_t v = ini.ReadInteger("Save", "Version", -2);
  if (v != a && v != b) return -1;
  if (ini.ReadInteger("Save", "Check", -2) != v * 7 + 1) return -1;
  if (ini.ReadString("工程", "名称") != "综合楼" + std::to_string(v)) return -1;
  if (v % 3 != 0 &&
      ini.ReadString("Extra", "Text") != std::string(size_t(v % 200), char('a' + v % 26)))
    return -1;
  return v;
}

// Kills `rounds` children writing the file at `path` and checks it after each. `delayMax` spreads
// the kills over the first few writes of each child.
void KillLoop(const std::string& dir, int rounds,
              std::chrono::microseconds delayMax, uint32_t seed,
              const std::function<bool(int64_t)>& write,
              const std::function<int64_t(int64_t, int64_t)>& versionIn, int& kills) {
  SharedProgress progress;
  ASSERT_TRUE(progress);
  ASSERT_TRUE(write(0));
  std::mt19937 rng(seed);
  int64_t next = 1, onDisk = 0;
  int midWrite = 0;
  // Only kills that came after the child began writing count; on a busy machine a child may
  // not get that far before its kill, and such a round is repeated (within a bound).
  for (int round = 0; kills < rounds && round < 4 * rounds; ++round) {
    const auto delay = std::chrono::microseconds(rng() % (delayMax.count() + 1));
    const KillResult r = KillWhileWriting(progress, next, write, delay);
    ASSERT_TRUE(r.killed) << "round " << round << ": the child ended on its own (a failed write)";
    if (r.started >= next) ++kills;
    if (r.started != r.finished) ++midWrite;
    // The last finished version (or, when none finished, what the file held before) or the one
    // under way: nothing else.
    const int64_t last = r.finished >= next ? r.finished : onDisk;
    const int64_t held = versionIn(last, r.started >= next ? r.started : last);
    ASSERT_NE(held, -1) << "round " << round << ": the file holds neither version " << last
                        << " nor " << r.started;
    onDisk = held;
    next = std::max(next, r.started + 1);
  }
  ::testing::Test::RecordProperty("killed_mid_write", midWrite);
  // Many kills came while a write was under way (most, on an idle machine).
  EXPECT_GE(midWrite, rounds / 4);
  // One more write removes what the killed writes left behind.
  ASSERT_TRUE(write(next));
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

TEST(KillDuringWrites, RuleFilesAreWholeAfterEveryKill) {
  KillEnv env;
  const std::string dir = env.root + "rules/";
  fs::create_directories(dir);
  const std::string path = dir + "建筑.rol";
  int kills = 0;
  KillLoop(
      dir, 450, std::chrono::microseconds(3000), 71,
      [&](int64_t v) { return WriteRulesOf(path, v); },
      [&](int64_t a, int64_t b) { return RuleVersionIn(path, a, b); }, kills);
  EXPECT_EQ(kills, 450);
}

TEST(KillDuringWrites, SettingsFilesAreWholeAfterEveryKill) {
  KillEnv env;
  const std::string dir = env.root + "settings/";
  fs::create_directories(dir);
  const std::string path = dir + "Config.ini";
  int kills = 0;
  KillLoop(
      dir, 450, std::chrono::microseconds(3000), 72,
      [&](int64_t v) { return WriteSettingsOf(path, v); },
      [&](int64_t a, int64_t b) { return SettingsVersionIn(path, a, b); }, kills);
  EXPECT_EQ(kills, 450);
}

// ---- projects ---------------------------------------------------------------------------------

constexpr const char* kPassword = "1";

class KilledProjectSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    services.machine = &machine;
    services.disk = &disk;
  }

  std::unique_ptr<TProjectSession> Open() {
    std::string error;
    if (!UnpackProjectFile(*env.ctx, file, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    return OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, kPassword);
  }

  void ShowSpecialty(TProjectSession& s) {
    TProjectNode* spec = s.Tree.Unit(0)->children[0].get();
    EXPECT_TRUE(s.SwitchNode(s.Tree.Root(), spec));
    EXPECT_TRUE(s.LoadSectionList(spec));
  }

  // Each version changes two files of the project: the whole project's information and the
  // specialty's bill.
  void Mark(TProjectSession& s, int64_t version) {
    const std::string v = "v" + std::to_string(version);
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    RowOf(info, "变量", "Prj_Marker")->SetText(size_t(Col(info, "内容")), v);
    s.Grid("TreeList_Section")->First()->SetText(3, v);
    s.SectionModified = true;
  }

  std::pair<Cells, Cells> Expected(int64_t version) const {
    std::pair<Cells, Cells> e{info0, bill0};
    const std::string v = "v" + std::to_string(version);
    for (auto* grid : {&e.first, &e.second})
      for (auto& row : *grid)
        for (auto& cell : row)
          if (cell == "v0") cell = v;
    return e;
  }

  KillEnv env;
  ScriptedUserIO io;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  std::string file;
  Cells info0, bill0;
};

// The user's project: the child saves the project it has open again and again (the first save
// of each child starts from the project as just reopened), and after each kill the project file
// is unpacked and opened as after a crash. A save that reported success is in the file; a killed
// one is there only when it got as far as putting its container in place.
TEST_F(KilledProjectSaves, ProjectFilesHoldTheLastOrTheKilledSave) {
  file = env.root + "kill.LH";
  {
    TPrjAttri attri;
    attri.ProjectName = "综合楼";
    attri.PasswordDigest = PasswordDigestOf(kPassword);
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    BuiltProject b = BuildSmallProject(*s);
    AddFeeRow(*s->Grid("TreeList_ProjectInfo"), "Prj_Marker", "");
    ASSERT_TRUE(s->SwitchNode(s->Tree.focused, b.s1));
    ShowSpecialty(*s);
    Mark(*s, 0);
    ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
    s->ClearWorkingFiles();
  }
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
  // The kills fall over the first two saves of each child.
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 2);
  constexpr int kRounds = 220;
  auto s = Open();
  ASSERT_NE(s, nullptr);
  ShowSpecialty(*s);
  int kills = 0;
  KillLoop(
      env.root, kRounds, spread, 73,
      [&](int64_t v) {
        Mark(*s, v);
        return SaveProject(*s, services, false, false, "", false, ".LH");
      },
      [&](int64_t a, int64_t b) -> int64_t {
        s.reset();  // no closing: the program died with the project open
        s = Open();
        if (!s) return -1;
        ShowSpecialty(*s);
        const std::pair<Cells, Cells> now{GridCells(*s->Grid("TreeList_ProjectInfo")),
                                          GridCells(*s->Grid("TreeList_Section"))};
        for (int64_t v : {a, b})
          if (now == Expected(v)) return v;
        return -1;
      },
      kills);
  EXPECT_EQ(kills, kRounds);
}

}  // namespace
}  // namespace tl::test
