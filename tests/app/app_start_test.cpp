// The program's start-up: seeding the program folder, the single-instance rule, the title,
// and the main window it ends with.
#include "tenderloom/app/app_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

QApplication& App() {
  return test::SharedApp("app_tests");
}

// A place put in the work folder where the program keeps a file of its own: a link to a file of
// the user's, another user's file, or a file of the user's bound there. Made on construction
// (Made() says whether this machine allows it) and taken away, with the user's file, at the end.
enum class At { Link, Theirs, Bound };

class PutPlace {
 public:
  PutPlace(At at, fs::path place, fs::path user, std::string bytes)
      : at_(at), place_(std::move(place)), user_(std::move(user)), bytes_(std::move(bytes)) {
    std::error_code ec;
    fs::create_directories(place_.parent_path());
    fs::remove(place_, ec);
    std::ofstream(Kept(), std::ios::binary) << bytes_;
    if (at_ == At::Link) {
      fs::create_symlink(user_, place_);
    } else if (at_ == At::Bound) {
      std::ofstream(place_).flush();
      bound_.emplace(user_.string(), place_.string());
    }
    made_ = !((at_ == At::Theirs && ::chown(place_.c_str(), 12345, 12345) != 0) ||
              (at_ == At::Bound && !bound_->ok()));
    if (!made_)
      std::cout << "[ passed over ] a place put in the work folder: cannot be made here\n";
  }
  ~PutPlace() {
    std::error_code ec;
    bound_.reset();
    fs::remove(place_, ec);
    fs::remove(user_, ec);
  }
  bool Made() const { return made_; }
  const char* What() const {
    return at_ == At::Link ? "a link" : at_ == At::Theirs ? "another user's file" : "bound";
  }
  // Why the program's words say the place is not its own.
  const char* Why() const {
    return at_ == At::Link     ? "它是一个链接，指向别处"
           : at_ == At::Theirs ? "它属于另一个用户"
                               : "另一个文件挂载在它上面";
  }
  // The user's file byte for byte, and what was put there still there as it was put.
  void ExpectAsPut() const {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(Kept().string(), bytes));
    EXPECT_EQ(bytes, bytes_) << "the user's file changed";
    struct stat st {};
    ASSERT_EQ(::lstat(place_.c_str(), &st), 0) << "what was put there is gone";
    std::error_code ec;
    if (at_ == At::Link) {
      EXPECT_EQ(fs::read_symlink(place_, ec), user_);
    } else if (at_ == At::Theirs) {
      EXPECT_EQ(st.st_uid, 12345u);
    } else {
      EXPECT_TRUE(ReadWholeFile(place_.string(), bytes) && bytes == bytes_);
    }
  }

 private:
  // Where the user's bytes are: another user's file is the place itself.
  fs::path Kept() const { return at_ == At::Theirs ? place_ : user_; }

  At at_;
  fs::path place_, user_;
  std::string bytes_;
  std::optional<test::BoundFolder> bound_;
  bool made_ = false;
};

class AppStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    static int n = 0;
    root_ = fs::temp_directory_path() /
            ("tl_app_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "cache");
    setenv("TENDERLOOM_HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.showSplash = false;
  }
  void TearDown() override { fs::remove_all(root_); }
  void WriteGbk(const std::string& rel, const std::string& utf8) {
    fs::create_directories((root_ / "home" / rel).parent_path());
    std::ofstream(root_ / "home" / rel, std::ios::binary) << Utf8ToGbk(utf8);
  }

  // The settings archive "setinfo" of the program folder with `setInfoIni` (UTF-8 here, GBK in
  // the archive) and, when given, a start.jpg of `picture`.
  void WriteSettingsArchive(const std::string& setInfoIni, const std::string& picture = "") {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    w.SetPassword("Q8m3Rt6Hp1Wd7N");
    std::string err;
    ASSERT_TRUE(w.Create((root_ / "home" / "setinfo").string(), &err)) << err;
    ASSERT_TRUE(w.AddBytes(Utf8ToGbk(setInfoIni), "setinfo.ini", 1700000000, false, &err)) << err;
    if (!picture.empty())
      ASSERT_TRUE(w.AddBytes(picture, "start.jpg", 1700000000, false, &err)) << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }

  fs::path root_;
  ScriptedUserIO io_;
  StartOptions options_;
};

// A run killed while an import had its way back on disk left that folder beside the working
// files: the next start removes it (nobody holds its lock), and nothing else.
TEST_F(AppStartTest, AWayBackAKilledRunLeftIsRemovedAtStart) {
  const fs::path work = root_ / "home" / "我的工程";
  const fs::path left = work / ".tl-import-undo-99999999-Temp";
  fs::create_directories(left);
  std::ofstream(left / ".lock") << "";
  std::ofstream(left / "Temp.ids") << "kept by a run that was killed";
  std::ofstream(work / "Temp.ids.keep") << "not an import's";
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow) << r.error;
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(work / "Temp.ids.keep"));
  r.mainWindow->close();
}

TEST_F(AppStartTest, StartsShowsAndClosesWithASeededProgramFolder) {
  std::ofstream(root_ / "home" / "Config.ini") << "[Other]\nmine=1\n";  // never overwritten
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow) << r.error;
  EXPECT_TRUE(io_.shown.empty());
  EXPECT_TRUE(fs::exists(root_ / "home" / "MenuSet.ini"));
  EXPECT_TRUE(fs::is_directory(root_ / "home" / "我的工程" / "Temp"));
  r.mainWindow->show();
  QApplication::processEvents();
  EXPECT_TRUE(r.mainWindow->isVisible());
  // The shipped edition and MenuSet.ini show the open command with no project.
  EXPECT_TRUE(r.mainWindow->Action("Btn_OpenPrj")->isVisible());
  EXPECT_TRUE(r.mainWindow->Action("Btn_Exit")->isEnabled());
  EXPECT_TRUE(r.mainWindow->close());
  std::ifstream cfg(root_ / "home" / "Config.ini");
  std::string line;
  std::getline(cfg, line);
  std::getline(cfg, line);
  EXPECT_EQ(line, "mine=1");
}

// A program folder the start cannot make or make private, or cannot put a shipped file into, on
// a read-only disk: the start ends with the reason in the user's words and the way out, and
// writes nothing. The shipped data here is one file of the test's own. Where mounting is refused
// the cases are passed over with a printed line.
TEST_F(AppStartTest, AProgramFolderOnAReadOnlyDiskIsRefusedInChineseWithTheWayOut) {
  const std::string wayOut =
      "请让程序文件夹所在的磁盘可以写入，或把环境变量 TENDERLOOM_HOME 指向另一个可以写入的文件夹，"
      "然后重新启动本程序。";
  fs::create_directories(root_ / "data");
  std::ofstream(root_ / "data" / "MenuSet.ini") << "[Menu]\n";
  setenv("TL_DATA_DIR", (root_ / "data").c_str(), 1);
  struct Case {
    const char* name;
    std::string home;      // TENDERLOOM_HOME
    std::string readOnly;  // the folder bound read-only
    mode_t homeMode;       // the program folder's mode before the start (0: not there)
    std::string refusal;
  };
  const std::string disk = root_.string() + "/disk";
  const std::vector<Case> cases = {
      {"a program folder others may enter", disk + "/home", disk + "/home", 0755,
       "不能使用程序文件夹“" + disk + "/home/”：不能把它设为只有本用户可以访问（磁盘是只读的）。" +
           wayOut},
      {"no program folder yet", disk + "/home", disk, 0,
       "不能使用程序文件夹“" + disk + "/home/”：不能建立它（磁盘是只读的）。" + wayOut},
      {"a private program folder without the shipped file", disk + "/home", disk + "/home", 0700,
       "不能把本程序自带的文件“MenuSet.ini”放入程序文件夹“" + disk + "/home/”（磁盘是只读的）。" +
           wayOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(disk);
    fs::create_directories(disk);
    if (c.homeMode) {
      fs::create_directories(c.home);
      ::chmod(c.home.c_str(), c.homeMode);
    }
    setenv("TENDERLOOM_HOME", c.home.c_str(), 1);
    const std::vector<std::string> before = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::recursive_directory_iterator(disk)) names.push_back(e.path());
      return names;
    }();
    {
      test::ReadOnlyFolder readOnly(c.readOnly);
      if (!readOnly.ok()) {
        std::cout << "[ passed over ] a read-only program folder: cannot mount here\n";
        return;
      }
      StartResult r = StartTenderloom({}, options_);
      EXPECT_FALSE(r.mainWindow);
      EXPECT_EQ(r.error, c.refusal);
      EXPECT_TRUE(io_.shown.empty());
    }
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(disk)) after.push_back(e.path());
    EXPECT_EQ(after, before);
  }
}

TEST_F(AppStartTest, SecondInstanceEndsWithItsMessageUnlessDzpbIsTheOnlyArgument) {
  StartResult first = StartTenderloom({}, options_);
  ASSERT_TRUE(first.mainWindow);

  StartResult second = StartTenderloom({}, options_);
  EXPECT_TRUE(second.anotherInstance);
  EXPECT_FALSE(second.mainWindow);
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "程序已打开！");
  EXPECT_EQ(io_.shown[0].caption, "提示");

  StartResult twoArgs = StartTenderloom({"DZPB", "x"}, options_);
  EXPECT_TRUE(twoArgs.anotherInstance);

  StartResult dzpb = StartTenderloom({"dzpb"}, options_);
  ASSERT_TRUE(dzpb.mainWindow);
  EXPECT_FALSE(dzpb.guard->ownsWorkDir);
  EXPECT_FALSE(dzpb.guard->instanceLock.Locked());
  // The guest's closing leaves the first instance's work folder alone.
  std::ofstream(root_ / "home" / "我的工程" / "Temp" / "Temp.ids") << "open project";
  EXPECT_TRUE(dzpb.mainWindow->close());
  EXPECT_TRUE(fs::exists(root_ / "home" / "我的工程" / "Temp" / "Temp.ids"));
  EXPECT_TRUE(first.mainWindow->close());
  EXPECT_FALSE(fs::exists(root_ / "home" / "我的工程" / "Temp" / "Temp.ids"));
}

TEST_F(AppStartTest, VersionIniTitleWinsOverTheEditionTitle) {
  WriteGbk("我的工程/setinfo.ini", "[setting]\nmakside=1\nOther_1=版本标题\n");
  WriteGbk("Version.ini",
           "[SoftVersion]\nZBTitle=招标版\nAreaName=台州\nAreaNo=3310\nVersionNo=5.1\n");
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow);
  EXPECT_EQ(r.title, "招标版-台州.3310-5.1");
  EXPECT_EQ(r.mainWindow->windowTitle().toStdString(), "招标版-台州.3310-5.1");
  EXPECT_TRUE(r.ctx->setInfo.TenderSide);
  EXPECT_FALSE(fs::exists(root_ / "home" / "我的工程" / "setinfo.ini"));
}

TEST_F(AppStartTest, EditionTitleWhenVersionIniIsIncomplete) {
  // An installed archive that lists nothing leaves the edition file in the work folder alone.
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    std::string err;
    ASSERT_TRUE(w.Create((root_ / "home" / "setinfo").string(), &err)) << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }
  WriteGbk("我的工程/setinfo.ini", "[setting]\nmakside=2\nOther_1=版本标题\n");
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow);
  EXPECT_EQ(r.title, "版本标题");
  EXPECT_FALSE(r.ctx->setInfo.TenderSide);
}

TEST_F(AppStartTest, SettingsArchiveDecidesTheEditionAndItsFilesAreGoneAfterTheSplash) {
  ASSERT_NO_FATAL_FAILURE(WriteSettingsArchive(
      "[setting]\nmakside=1\nOther_1=某地招标版\nOther_3=路桥\n", "not a picture"));
  WriteGbk("招标报表/清单.fr3", "x");
  WriteGbk("招标报表/清单.rpm", "x");
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow) << r.error;
  EXPECT_TRUE(io_.shown.empty());
  EXPECT_TRUE(r.ctx->setInfo.TenderSide);
  EXPECT_EQ(r.ctx->setInfo.Region, "路桥");
  EXPECT_EQ(r.title, "某地招标版");
  EXPECT_FALSE(fs::exists(root_ / "home" / "我的工程" / "setinfo.ini"));
  EXPECT_FALSE(fs::exists(root_ / "home" / "我的工程" / "start.jpg"));
  // Tender edition: the tender report folder (the shipped forms and the one added here), the
  // tender side of MenuSet.ini.
  std::vector<std::string> reports;
  for (QAction* a : r.mainWindow->Menu("mmReport")->actions())
    reports.push_back(PlainMenuCaption(a->text()).toStdString());
  auto has = [&](const char* name) {
    return std::find(reports.begin(), reports.end(), name) != reports.end();
  };
  EXPECT_TRUE(has("清单"));
  EXPECT_TRUE(has("分部分项工程量清单"));
  EXPECT_FALSE(has("投标总价"));  // a bid form
  EXPECT_TRUE(r.mainWindow->Action("Btn_NewPrj")->isVisible());
  EXPECT_TRUE(r.mainWindow->Action("btnDocument")->isEnabled());
}

// The settings archive's files are moved into the work folder at start: a place there that is not
// the program's (a link to a file of the user's, another user's file, a file bound there) is
// neither written through nor replaced. The start says which file, why and the way out, takes
// the edition from the archive all the same, and what was put there is as it was after the
// program has gone.
TEST_F(AppStartTest, TheSettingsArchiveIsNotUnpackedOverAFilePutInTheWorkFolder) {
  const fs::path place = root_ / "home" / "我的工程" / "setinfo.ini";
  for (At at : {At::Link, At::Theirs, At::Bound}) {
    ASSERT_NO_FATAL_FAILURE(WriteSettingsArchive("[setting]\nmakside=1\nOther_3=路桥\n"));
    const PutPlace put(at, place, root_ / "用户的文件.ini", "用户自己的文件，不是本程序写的。\n");
    SCOPED_TRACE(put.What());
    if (!put.Made()) continue;
    io_.shown.clear();
    {
      StartResult r = StartTenderloom({}, options_);
      ASSERT_TRUE(r.mainWindow) << r.error;
      ASSERT_FALSE(io_.shown.empty());
      EXPECT_EQ(io_.shown[0].text,
                "不能使用文件“" + place.string() + "”：" + put.Why() +
                    "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境"
                    "变量 TENDERLOOM_HOME 指向另一个文件夹，然后再启动。");
      EXPECT_EQ(io_.shown[0].icon, MsgKind::Warning);
      EXPECT_EQ(r.ctx->setInfo.Region, "路桥") << "the edition is the archive's all the same";
      EXPECT_TRUE(r.mainWindow->close());
    }
    put.ExpectAsPut();
  }
}

// Without a settings archive the start takes the edition and the splash picture from the work
// folder's setinfo.ini and start.jpg when they are the program's, and removes them. What stands
// there and is not the program's (a link to a file of the user's, another user's file, a file
// bound there) is neither read nor removed: the edition is not the one it names, and it is as it
// was after the program has gone.
TEST_F(AppStartTest, WithoutASettingsArchiveAFilePutInTheWorkFolderIsNeitherReadNorRemoved) {
  const fs::path work = root_ / "home" / "我的工程";
  const std::string userBytes = "[setting]\nmakside=1\nOther_1=别人的版本\nOther_3=路桥\n";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    std::string err;
    ASSERT_TRUE(w.Create((root_ / "home" / "setinfo").string(), &err)) << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }
  for (const char* name : {"setinfo.ini", "start.jpg"})
    for (At at : {At::Link, At::Theirs, At::Bound}) {
      const PutPlace put(at, work / name, root_ / "用户的文件", userBytes);
      SCOPED_TRACE(std::string(name) + ", " + put.What());
      if (!put.Made()) continue;
      {
        StartResult r = StartTenderloom({}, options_);
        ASSERT_TRUE(r.mainWindow) << r.error;
        EXPECT_FALSE(r.ctx->setInfo.TenderSide) << "the edition came from the file put there";
        EXPECT_TRUE(r.mainWindow->close());
      }
      put.ExpectAsPut();
    }
}

// A start over a work folder on a read-only disk (我的工程/ bound read-only onto itself): one
// message, in the program's words and with the way out that fits a read-only disk, under the
// warning icon; the edition of the settings archive is kept all the same (the tender side, its
// region, its title in the window's title), and nothing is written into the work folder. Where
// mounting is refused the case is passed over with a printed line.
TEST_F(AppStartTest, AReadOnlyWorkFolderIsSaidInChineseAndTheEditionStays) {
  ASSERT_NO_FATAL_FAILURE(
      WriteSettingsArchive("[setting]\nmakside=1\nOther_1=某地招标版\nOther_3=路桥\n"));
  const fs::path work = root_ / "home" / "我的工程";
  fs::create_directories(work / "Temp");
  ::chmod(work.c_str(), 0700);
  ::chmod((work / "Temp").c_str(), 0700);
  test::ReadOnlyFolder readOnly(work.string());
  if (!readOnly.ok()) {
    std::cout << "[ passed over ] a read-only work folder: cannot mount here\n";
    return;
  }
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow) << r.error;
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].kind, "inform");
  EXPECT_EQ(io_.shown[0].text, "工作文件夹“" + work.string() +
                                   "/”不能写入（磁盘是只读的），不能在其中打开、新建或导入工程。"
                                   "请让工作文件夹所在的磁盘可以写入后再启动。");
  EXPECT_EQ(io_.shown[0].icon, MsgKind::Warning);
  EXPECT_TRUE(r.ctx->setInfo.TenderSide);
  EXPECT_EQ(r.ctx->setInfo.Region, "路桥");
  EXPECT_EQ(r.title, "某地招标版");
  EXPECT_EQ(r.mainWindow->windowTitle().toStdString(), "某地招标版");
  EXPECT_TRUE(r.mainWindow->Action("Btn_NewPrj")->isVisible());  // the tender side's menus
  std::vector<std::string> inWork;
  for (const auto& e : fs::recursive_directory_iterator(work))
    inWork.push_back(e.path().lexically_relative(work).string());
  EXPECT_EQ(inWork, std::vector<std::string>{"Temp"});
  r.mainWindow.reset();
}

// What a killed command left goes at the next start, once the run holds the locks: the copies of
// 计算 and of the price check in CGS/, the folder a merge unpacks into (templh-XXXXXX in the work
// folder), the folder a cost-product import unpacks a packed document into (costhub-unpack-XXXXXX
// there too), the folder the package edition's generate writes the package's project file into
// (package-XXXXXX there too), the cost product's staging folder lhTemp/ with the bid file a tree
// rebuild was reading (index.xml, the unit and specialty documents, an unpacking's own staging
// folder) — the folder itself goes too —, the working files an import held (HeldWork/, the whole
// project's and a new node's; the folder goes too), the burn window's staging folder. Nothing else
// goes: not a user's file beside them, not what only looks like a merge's folder, not the working
// files of a project. A run without the locks (DZPB beside a running instance, or the refused
// second instance) leaves everything: the running instance may be using it.
TEST_F(AppStartTest, AStartRemovesWhatAKilledCommandLeftOnceItHoldsTheLocks) {
  const fs::path home = root_ / "home", work = home / "我的工程";
  const fs::path staging = root_ / "cache" / "tenderloom" / "tenderloom" / "Temp";
  const std::vector<fs::path> leftovers = {
      home / "CGS" / "{A1}.ids",
      home / "CGS" / "U1" / "{B2}.ids",
      work / "templh-a1B2c3" / "P.idx",
      work / "templh-ZZZZZZ" / "P" / "U1",
      staging / "投标文件.LHT",
      staging / "TempWriteDir" / "P.idx",
      work / "costhub-unpack-Ab12Cd" / "土建.xml",
      work / "package-x9Y8z7" / "教学楼.LH",
      work / "lhTemp" / "index.xml",
      work / "lhTemp" / "u1.xml",
      work / "lhTemp" / "s1.xml",
      work / "lhTemp" / ".tl-unzip-a1b2c3" / "s2.xml",
      work / "HeldWork" / "Temp.ids",
      work / "HeldWork" / "{C3}",
  };
  const std::vector<fs::path> kept = {
      home / "招标文件" / "教学楼.LH",
      home / "CGS.txt",
      work / "Temp" / "Temp.ids",       // a killed session's working copy
      work / "templh-notes.txt",        // longer than the merge's names
      work / "templh-abc" / "x",        // shorter
      work / "templh-ab_c12" / "x",     // a character mkdtemp does not use
      work / "templh-Q1Q2Q3",           // a file, not a folder
      work / "costhub-unpack-1" / "x",  // shorter than the cost product's unpack folders
      work / "package-notes12" / "x",   // longer than the package's member folders
      root_ / "cache" / "tenderloom" / "报表.pdf",
  };
  auto plant = [](const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
      fs::create_directories(f.parent_path());
      std::ofstream(f) << "x";
    }
  };
  auto existing = [](const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& f : files)
      if (fs::exists(f)) out.push_back(f.lexically_relative(f.root_path()).string());
    return out;
  };
  auto all = [](const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& f : files) out.push_back(f.lexically_relative(f.root_path()).string());
    return out;
  };
  {
    StartResult seed = StartTenderloom({}, options_);
    ASSERT_TRUE(seed.mainWindow) << seed.error;
    EXPECT_TRUE(seed.mainWindow->close());
  }
  plant(leftovers);
  plant(kept);
  StartResult first = StartTenderloom({}, options_);
  ASSERT_TRUE(first.mainWindow) << first.error;
  EXPECT_EQ(existing(leftovers), std::vector<std::string>{});
  EXPECT_EQ(existing(kept), all(kept));
  EXPECT_TRUE(fs::is_directory(home / "CGS"));  // the folders themselves stay
  EXPECT_TRUE(fs::is_directory(staging));
  EXPECT_FALSE(fs::exists(work / "lhTemp"));  // but for the import's staging folder
  EXPECT_FALSE(fs::exists(work / "HeldWork"));  // and the folder of an import's held files

  plant(leftovers);
  StartResult second = StartTenderloom({}, options_);
  EXPECT_TRUE(second.anotherInstance);
  StartResult guest = StartTenderloom({"DZPB"}, options_);
  ASSERT_TRUE(guest.mainWindow) << guest.error;
  EXPECT_EQ(existing(leftovers), all(leftovers));
  EXPECT_EQ(existing(kept), all(kept));
  EXPECT_TRUE(guest.mainWindow->close());
  EXPECT_TRUE(first.mainWindow->close());
}

// What lies in the folders a start clears that is not the program's stays: a file system mounted
// inside each of them (its four files all there, the issue being a tmpfs inside lhTemp/ emptied
// by the next start), a link named lhTemp/ (its target keeps its files and mode), another user's
// lhTemp/. What is the program's beside it still goes. One start per case; where this machine
// cannot mount or give a folder away, the case is passed over with a printed line.
TEST_F(AppStartTest, AStartLeavesWhatIsNotTheProgramsOwnInTheFoldersItClears) {
  const fs::path home = root_ / "home", work = home / "我的工程";
  const fs::path staging = root_ / "cache" / "tenderloom" / "tenderloom" / "Temp";
  const fs::path outside = root_ / "outside";
  {
    StartResult seed = StartTenderloom({}, options_);
    ASSERT_TRUE(seed.mainWindow) << seed.error;
    EXPECT_TRUE(seed.mainWindow->close());
  }
  std::optional<test::SmallDisk> disk;
  auto mountIn = [&](const fs::path& folder) {
    fs::create_directories(folder / "m");
    if (!disk.emplace((folder / "m").string(), "size=1m").ok()) return false;
    for (const char* f : {"a.ids", "b.ids", "c.idx", "d.xml"}) std::ofstream(folder / "m" / f) << f;
    return true;
  };
  auto mountedFiles = [](const fs::path& folder) {
    std::vector<fs::path> out;
    for (const char* f : {"a.ids", "b.ids", "c.idx", "d.xml"}) out.push_back(folder / "m" / f);
    return out;
  };
  struct Case {
    const char* name;
    std::function<bool()> plant;  // false: cannot be made here
    std::vector<fs::path> stay;   // each holds its own name as it did
    std::vector<fs::path> go;     // the program's, beside them
  };
  const fs::path tl = work / "templh-a1B2c3", ch = work / "costhub-unpack-Ab12Cd";
  const fs::path undo = work / ".tl-import-undo-99999999-Temp";
  const std::vector<Case> cases = {
      {"a tmpfs inside lhTemp/",
       [&] { return mountIn(work / "lhTemp"); },
       mountedFiles(work / "lhTemp"),
       {work / "lhTemp" / "index.xml"}},
      {"a tmpfs inside CGS/",
       [&] { return mountIn(home / "CGS"); },
       mountedFiles(home / "CGS"),
       {home / "CGS" / "{A1}.ids"}},
      {"a tmpfs inside a merge's folder",
       [&] { return mountIn(tl); },
       mountedFiles(tl),
       {tl / "P.idx"}},
      {"a tmpfs inside an unpacking's folder",
       [&] { return mountIn(ch); },
       mountedFiles(ch),
       {ch / "土建.xml"}},
      {"a tmpfs inside the burn window's staging folder",
       [&] { return mountIn(staging); },
       mountedFiles(staging),
       {staging / "投标文件.LHT"}},
      {"a tmpfs inside an import's way back",
       [&] { return mountIn(undo); },
       mountedFiles(undo),
       {undo / "Temp.ids", undo / ".lock"}},
      {"a link named lhTemp",
       [&] {
         fs::create_directories(outside);
         std::ofstream(outside / "index.xml") << "index.xml";
         ::chmod(outside.c_str(), 0755);
         fs::create_directory_symlink(outside, work / "lhTemp");
         return true;
       },
       {outside / "index.xml"},
       {}},
      {"another user's lhTemp/",
       [&] {
         fs::create_directories(work / "lhTemp");
         std::ofstream(work / "lhTemp" / "theirs.xml") << "theirs.xml";
         return ::chown((work / "lhTemp").c_str(), 12345, 12345) == 0;
       },
       {work / "lhTemp" / "theirs.xml"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& f : c.go) {
      fs::create_directories(f.parent_path());
      std::ofstream(f) << "x";
    }
    if (!c.plant()) {
      std::cout << "[ passed over ] " << c.name << ": cannot mount or give a folder away here\n";
      disk.reset();
      continue;
    }
    StartResult r = StartTenderloom({}, options_);
    ASSERT_TRUE(r.mainWindow) << r.error;
    for (const fs::path& f : c.stay) {
      std::ifstream in(f);
      std::string text;
      in >> text;
      EXPECT_EQ(text, f.filename().string()) << f << " is gone or changed";
    }
    for (const fs::path& f : c.go) EXPECT_FALSE(fs::exists(f)) << f;
    if (fs::is_symlink(work / "lhTemp")) {
      struct stat st {};
      EXPECT_EQ(::stat(outside.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    EXPECT_TRUE(r.mainWindow->close());
    disk.reset();
    std::error_code ec;
    for (const fs::path& f : {work / "lhTemp", tl, ch, undo, outside}) fs::remove_all(f, ec);
    fs::remove(work / "lhTemp", ec);
  }
}

// Each folder a start makes, fills or sweeps, with what a user may put in its place: a link to a
// folder of the user's (0751, holding two files, a sub-folder and a file named like a half-written
// save), another user's folder (0755, the same files), or a folder of the program's that cannot be
// removed (a file in it marked immutable). Through a link or in another user's folder nothing is
// removed, written or re-moded: the files are as they were, byte for byte, and the mode read
// after the start is the mode before. Where the work folder or its Temp/ is not the program's
// own, the start stops and says which folder, why and the way out; for the others it goes on.
// A folder of the program's own that cannot be removed whole goes on as well, and after the start
// and its close it holds what the start left of it, no more: a folder the start (or the close,
// for the work folder) empties or removes keeps only the immutable file and the folder holding
// it, the walk having gone past it; 招标文件/ loses only the half-written save; TempDir/, which
// no start touches, keeps all. Cases this machine cannot make (giving a folder away, the
// immutable mark) are passed over with a printed line.
TEST_F(AppStartTest, AStartTouchesNothingThroughAFolderPutInPlaceOfItsOwn) {
  const fs::path home = root_ / "home", cache = root_ / "cache" / "tenderloom";
  const fs::path outside = root_ / "用户的文件夹";
  {
    StartResult seed = StartTenderloom({}, options_);
    ASSERT_TRUE(seed.mainWindow) << seed.error;
    EXPECT_TRUE(seed.mainWindow->close());
  }
  enum Stand { Link, Theirs, Stuck };
  struct Case {
    fs::path folder;
    Stand stand;
    std::string refusal;  // the start's words; "" : it goes on
    // Stuck: the files in the folder after the start and its close (the rest are gone).
    std::vector<std::string> stays = {};
  };
  const std::vector<std::string> onlyTheStuck = {"子文件夹/f2.xml"};
  const std::string H = home.string();
  auto refused = [&](const std::string& folder, const std::string& why) {
    return "不能使用文件夹“" + H + "/" + folder + "/”：" + why +
           "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再启动。";
  };
  const std::string link = "它是一个链接，指向别处", theirs = "它属于另一个用户";
  const Case cases[] = {
      {home / "我的工程", Link, refused("我的工程", link)},
      {home / "我的工程", Theirs, refused("我的工程", theirs)},
      {home / "我的工程", Stuck, "", onlyTheStuck},
      {home / "我的工程" / "Temp", Link, refused("我的工程/Temp", link)},
      {home / "我的工程" / "Temp", Theirs, refused("我的工程/Temp", theirs)},
      {home / "我的工程" / "Temp", Stuck, "", onlyTheStuck},
      {home / "TempDir", Link, ""},
      {home / "TempDir", Theirs, ""},
      {home / "TempDir",
       Stuck,
       "",
       {"Temp/f3.xml", "f0.xml", "f1.xml", "y.LHZ.tmp~0123456789ab", "子文件夹/f2.xml"}},
      {home / "我的工程" / "lhTemp", Link, ""},
      {home / "我的工程" / "lhTemp", Theirs, ""},
      {home / "我的工程" / "lhTemp", Stuck, "", onlyTheStuck},
      {home / "CGS", Link, ""},
      {home / "CGS", Theirs, ""},
      {home / "CGS", Stuck, "", onlyTheStuck},
      {home / "我的工程" / "templh-a1B2c3", Link, ""},
      {home / "我的工程" / "templh-a1B2c3", Theirs, ""},
      {home / "我的工程" / "templh-a1B2c3", Stuck, "", onlyTheStuck},
      {cache / "tenderloom" / "Temp", Link, ""},
      {cache / "tenderloom" / "Temp", Theirs, ""},
      {cache / "tenderloom" / "Temp", Stuck, "", onlyTheStuck},
      {cache / "tenderloom", Link, ""},  // the folder holding the burn staging folder
      {home / "招标文件", Link, ""},
      {home / "招标文件", Theirs, ""},
      {home / "招标文件", Stuck, "", {"Temp/f3.xml", "f0.xml", "f1.xml", "子文件夹/f2.xml"}},
      {home / "投标文件", Link, ""},
      {home / "投标文件", Theirs, ""},
  };
  const std::vector<std::string> files = {"f0.xml", "f1.xml", "子文件夹/f2.xml",
                                          "y.LHZ.tmp~0123456789ab", "Temp/f3.xml"};
  // Every file's bytes below `folder`, by its path there.
  auto contents = [](const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) {
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path().lexically_relative(folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
      }
    return out;
  };
  auto modeOf = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  for (const Case& c : cases) {
    const std::string name =
        c.folder.lexically_relative(root_).string() + (c.stand == Link     ? ", a link"
                                                       : c.stand == Theirs ? ", another user's"
                                                                           : ", cannot be removed");
    SCOPED_TRACE(name);
    std::error_code ec;
    fs::remove_all(c.folder, ec);
    // The files, in the folder the case is about or in the folder the link leads to.
    const fs::path target = c.stand == Link ? outside : c.folder;
    fs::create_directories(target);
    for (const std::string& f : files) {
      fs::create_directories((target / f).parent_path());
      std::ofstream(target / f) << "the user's " << f;
    }
    std::optional<test::ImmutableFile> stuck;
    bool made = true;
    switch (c.stand) {
      case Link:
        ::chmod(outside.c_str(), 0751);
        fs::create_directories(c.folder.parent_path());
        fs::create_directory_symlink(outside, c.folder);
        break;
      case Theirs:
        ::chmod(c.folder.c_str(), 0755);
        made = ::chown(c.folder.c_str(), 12345, 12345) == 0;
        break;
      case Stuck:
        made = stuck.emplace((c.folder / "子文件夹" / "f2.xml").string()).ok();
        break;
    }
    if (!made) {
      std::cout << "[ passed over ] " << name << ": cannot be made here\n";
      stuck.reset();
      fs::remove_all(c.folder, ec);
      continue;
    }
    const auto before = contents(target);
    const unsigned mode = modeOf(target);

    {
      StartResult r = StartTenderloom({}, options_);
      EXPECT_EQ(r.error, c.refusal);
      EXPECT_EQ(bool(r.mainWindow), c.refusal.empty());
      // The link is still a link (closing the main window empties the work folder, and with it a
      // link that stands in there: never what it leads to).
      if (c.stand == Link) EXPECT_TRUE(fs::is_symlink(c.folder)) << "the link is gone";
      if (r.mainWindow) EXPECT_TRUE(r.mainWindow->close());
    }

    if (c.stand == Stuck) {
      std::map<std::string, std::string> stays;
      for (const std::string& f : c.stays) stays[f] = "the user's " + f;
      EXPECT_EQ(contents(c.folder), stays);
    } else {
      EXPECT_EQ(contents(target), before);
      EXPECT_EQ(modeOf(target), mode) << "its mode changed";
    }
    if (c.stand == Link) fs::remove(c.folder, ec);
    stuck.reset();
    fs::remove_all(target, ec);
  }
}

// A save killed while it wrote the project file beside its place leaves the temporary file it
// was writing (0 bytes when killed at once): the next start removes it, and the temporary files
// of the other kinds of interrupted writes of a save, from the folders the program saves into
// (招标文件/, 投标文件/, the work folder). Nothing else goes: not a file of another name, not one a
// running save holds, not a folder or link of such a name, not another user's, not one in
// another folder. A guest started with "DZPB" beside a running instance leaves them all.
TEST_F(AppStartTest, AStartAfterAKillDuringSaveLeavesNoHalfFile) {
  const fs::path home = root_ / "home", work = home / "我的工程";
  const fs::path bid = home / "投标文件", tender = home / "招标文件";
  std::optional<StartResult> running = StartTenderloom({}, options_);
  ASSERT_TRUE(running->mainWindow) << running->error;
  fs::create_directories(bid);
  fs::create_directories(tender);

  // The save: it makes its temporary file beside the project file and holds it while it writes
  // (as ZipProject does); killed, it holds nothing any more.
  const fs::path killed = bid / "学校补充.LH.tmp~00ff3a9c41be";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    TempFileLock lock(killed.string());
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(::kill(saver, SIGKILL), 0);
  ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);

  const std::vector<fs::path> halfFiles = {
      killed,
      bid / ".学校补充.LH.0123456789ab.tmp",  // the copy kept in 投标文件/
      tender / "教学楼.LHZ.tmp~abcdef012345",
      work / ".教学楼.idx.a1b2c3d4e5f6.tmp",  // the index copied under the project's name
  };
  const fs::path held = bid / "教学楼.LH.tmp~0011223344ff";  // a save at work
  const std::vector<fs::path> kept = {
      bid / "学校补充.LH",
      bid / "x.tmp~notes",
      bid / "x.tmp",
      bid / "学校补充.LH.tmp~00FF3A9C41BE",  // upper-case digits: not ours
      bid / "学校补充.LH.tmp~00ff3a9c41b",   // eleven digits
      bid / ".tmp~00ff3a9c41be",             // no name before the mark
      bid / ".学校补充.LH.0123456789ab.tmpx",
      bid / "..0123456789ab.tmp",             // no name between the dots
      home / "学校补充.LH.tmp~00ff3a9c41be",  // the program folder itself is not saved into
      held,
  };
  for (const fs::path& f : halfFiles)
    if (f != killed) std::ofstream(f) << "half";
  for (const fs::path& f : kept) std::ofstream(f) << "x";
  fs::create_directories(bid / "文件夹.LH.tmp~0123456789ab");
  fs::create_symlink(bid / "学校补充.LH", bid / "链接.LH.tmp~0123456789ab");
  const fs::path theirs = bid / "他人.LH.tmp~0123456789ab";
  std::ofstream(theirs) << "x";
  const bool gaveAway = ::chown(theirs.c_str(), 12345, 12345) == 0;
  const int heldFd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(fs::file_size(killed), 0u);

  {
    StartResult guest = StartTenderloom({"DZPB"}, options_);
    ASSERT_TRUE(guest.mainWindow) << guest.error;
    for (const fs::path& f : halfFiles) EXPECT_TRUE(fs::exists(f)) << "a guest removed " << f;
    EXPECT_TRUE(guest.mainWindow->close());
  }
  EXPECT_TRUE(running->mainWindow->close());
  running.reset();  // its locks go with it

  StartResult next = StartTenderloom({}, options_);
  ASSERT_TRUE(next.mainWindow) << next.error;
  for (const fs::path& f : halfFiles) EXPECT_FALSE(fs::exists(f)) << f;
  for (const fs::path& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_directory(bid / "文件夹.LH.tmp~0123456789ab"));
  EXPECT_TRUE(fs::is_symlink(bid / "链接.LH.tmp~0123456789ab"));
  if (gaveAway) {
    EXPECT_TRUE(fs::exists(theirs));
  } else {
    std::cout << "[ passed over ] another user's file: cannot give a file away here\n";
  }
  ::close(heldFd);
  EXPECT_TRUE(next.mainWindow->close());
}

// Another program writing a file of the half-file form (a sync client, a copy under way, an
// editor's backup) takes no lock of ours: while it has the file open, a start leaves it, in
// 投标文件/ as in the work folder, byte for byte; once no process has it open, the next start
// removes it.
TEST_F(AppStartTest, AHalfFileAnotherProgramHasOpenStaysAtStart) {
  const fs::path home = root_ / "home", work = home / "我的工程", bid = home / "投标文件";
  fs::create_directories(work);
  fs::create_directories(bid);
  const std::vector<fs::path> files = {
      bid / "w.LH.tmp~0123456789ab",
      bid / ".w.LH.0123456789ab.tmp",
      work / "w.LH.tmp~0123456789ab",
      work / ".w.LH.0123456789ab.tmp",
  };
  auto bytesOf = [](const fs::path& f) { return "another program's " + f.filename().string(); };
  for (const fs::path& f : files) std::ofstream(f) << bytesOf(f);

  // The other program: every file open for writing, no lock taken, until its pipe closes.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    for (const fs::path& f : files)
      if (::open(f.c_str(), O_WRONLY | O_APPEND) < 0) ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    char c;
    while (::read(release[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the other program could not open the files";
  ::close(ready[0]);

  {
    StartResult r = StartTenderloom({}, options_);
    ASSERT_TRUE(r.mainWindow) << r.error;
    for (const fs::path& f : files) {
      ASSERT_TRUE(fs::exists(f)) << "removed while another program had it open: " << f;
      std::ifstream in(f);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, bytesOf(f));
    }
    EXPECT_TRUE(r.mainWindow->close());
  }

  ::close(release[1]);  // the other program ends, and its descriptors with it
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  StartResult next = StartTenderloom({}, options_);
  ASSERT_TRUE(next.mainWindow) << next.error;
  for (const fs::path& f : files) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(next.mainWindow->close());
}

// A node file's write killed half-way (8 MB of it written by the whole-file writer into the
// project's folder of the work folder, and one into Temp/) leaves its temporary file there: the
// next start removes it, wherever it lies below the work folder. The sweep keeps what it keeps
// at the top: a temporary file a running write holds, one below a link to a folder of the user's
// (the link is not entered), one in another user's folder.
TEST_F(AppStartTest, AStartAfterAKillInANodeWriteLeavesNoTemporaryBelowTheWorkFolder) {
  const fs::path home = root_ / "home", work = home / "我的工程";
  const fs::path project = work / "教学楼", temp = work / "Temp", user = root_ / "用户的文件夹";
  for (const fs::path& f : {project, temp, user}) fs::create_directories(f);
  std::ofstream(project / "1001.ids") << "the node file as saved";

  // The write: the whole-file writer's temporary file, 8 MB written, then the process killed.
  auto killedWrite = [](const fs::path& target) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    if (writer == 0) {
      AtomicFileWriter w;
      if (!w.Open(target.string()) || !w.Write(std::string(8 << 20, 'n'))) ::_exit(1);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    char got = 0;
    EXPECT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(::kill(writer, SIGKILL), 0);
    EXPECT_EQ(::waitpid(writer, nullptr, 0), writer);
  };
  auto temporariesIn = [](const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (IsAtomicWriteTempOfAnyFile(e.path().filename().string()))
        names.push_back(e.path().filename().string());
    return names;
  };
  killedWrite(project / "1001.ids");
  killedWrite(temp / "1001001.ids");
  ASSERT_EQ(temporariesIn(project).size(), 1u);
  ASSERT_EQ(temporariesIn(temp).size(), 1u);
  EXPECT_GE(fs::file_size(project / temporariesIn(project)[0]), 8u << 20);

  // What stays: a write at work (its lock held), one below a link, one in another user's folder.
  const fs::path held = project / ".1002.ids.0123456789ab.tmp";
  std::ofstream(held) << "a write at work";
  const int heldFd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
  const fs::path userTemp = user / ".报价.xls.0123456789ab.tmp";
  std::ofstream(userTemp) << "the user's";
  fs::create_directory_symlink(user, work / "链接");
  const fs::path theirsFolder = work / "他人";
  fs::create_directories(theirsFolder);
  const fs::path theirsTemp = theirsFolder / ".x.ids.0123456789ab.tmp";
  std::ofstream(theirsTemp) << "theirs";
  const bool gaveAway = ::chown(theirsFolder.c_str(), 12345, 12345) == 0;

  StartResult next = StartTenderloom({}, options_);
  ASSERT_TRUE(next.mainWindow) << next.error;
  EXPECT_EQ(temporariesIn(project), std::vector<std::string>{held.filename().string()});
  EXPECT_TRUE(temporariesIn(temp).empty());
  std::string bytes;
  std::ifstream(project / "1001.ids") >> bytes;
  EXPECT_EQ(bytes, "the");  // the node file as saved: first word
  EXPECT_TRUE(fs::exists(userTemp)) << "removed through a link";
  if (gaveAway) {
    EXPECT_TRUE(fs::exists(theirsTemp)) << "removed from another user's folder";
    (void)!::chown(theirsFolder.c_str(), ::geteuid(), ::getegid());
  } else {
    std::cout << "[ passed over ] another user's folder: cannot give a folder away here\n";
  }
  ::close(heldFd);
  EXPECT_TRUE(next.mainWindow->close());
}

}  // namespace
}  // namespace tl
