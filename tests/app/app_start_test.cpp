// The program's start-up: seeding the program folder, the single-instance rule, the title,
// and the main window it ends with.
#include "tenderloom/app/app_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

QApplication& App() { return test::SharedApp("app_tests"); }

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
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    w.SetPassword("Q8m3Rt6Hp1Wd7N");
    std::string err;
    ASSERT_TRUE(w.Create((root_ / "home" / "setinfo").string(), &err)) << err;
    ASSERT_TRUE(w.AddBytes(Utf8ToGbk("[setting]\nmakside=1\nOther_1=某地招标版\nOther_3=路桥\n"),
                           "setinfo.ini", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(w.AddBytes("not a picture", "start.jpg", 1700000000, false, &err)) << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }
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

// What a killed command left goes at the next start, once the run holds the locks: the copies of
// 计算 and of the price check in CGS/, the folder a merge unpacks into (templh-XXXXXX in the work
// folder), the folder a cost-product import unpacks a packed document into (costhub-unpack-XXXXXX
// there too), the cost product's staging folder lhTemp/ with the bid file a tree rebuild was
// reading (index.xml, the unit and specialty documents, an unpacking's own staging folder) — the
// folder itself goes too —, the burn window's staging folder. Nothing else goes: not a user's file
// beside them, not what only looks like a merge's folder, not the working files of a project. A run
// without the locks (DZPB beside a running instance, or the refused second instance) leaves
// everything: the running instance may be using it.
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
      work / "lhTemp" / "index.xml",
      work / "lhTemp" / "u1.xml",
      work / "lhTemp" / "s1.xml",
      work / "lhTemp" / ".tl-unzip-a1b2c3" / "s2.xml",
  };
  const std::vector<fs::path> kept = {
      home / "招标文件" / "教学楼.LH",
      home / "CGS.txt",
      work / "Temp" / "Temp.ids",    // a killed session's working copy
      work / "templh-notes.txt",     // longer than the merge's names
      work / "templh-abc" / "x",     // shorter
      work / "templh-ab_c12" / "x",  // a character mkdtemp does not use
      work / "templh-Q1Q2Q3",        // a file, not a folder
      work / "costhub-unpack-1" / "x",  // shorter than the cost product's unpack folders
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

}  // namespace
}  // namespace tl
