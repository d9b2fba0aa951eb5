// Single instance, the edition files of the splash, the title rule and the path-length rule
// of the file dialogs and the folder they start in.
#include <gtest/gtest.h>

#include "mainwin_fixture.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/file_dialog_rules.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/shell/start_up_rules.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ProgramFolder;

// Only a lone argument equal to DZPB, in any letter case, skips the rule; an empty list, an extra
// argument before or after, a suffix or a leading dash do not.
TEST(SingleInstance, OnlyDzpbAloneInAnyCaseSkipsTheRule) {
  struct Case {
    std::vector<std::string> args;
    bool skips;
  } cases[] = {
      {{"DZPB"}, true},       {{"dzpb"}, true},       {{"DzPb"}, true},   {{}, false},
      {{"DZPB", "x"}, false}, {{"x", "DZPB"}, false}, {{"DZPB2"}, false}, {{"-DZPB"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(SkipsSingleInstanceRule(c.args), c.skips) << joined;
  }
}

TEST(SingleInstance, SecondInstanceIsRefusedWhileTheFirstRuns) {
  ProgramFolder app;
  // Held in a unique_ptr so that reset can end the first instance midway and free its lock.
  auto first = std::make_unique<TInstanceGuard>();
  DecideInstance(app.path(), {}, *first);
  EXPECT_TRUE(first->ruleOn);
  EXPECT_FALSE(first->anotherRunning);
  EXPECT_TRUE(first->ownsWorkDir);
  EXPECT_TRUE(first->instanceLock.Locked());

  TInstanceGuard second;
  DecideInstance(app.path(), {}, second);
  // While the lock is held, a second ordinary run is told another is running and gets no ownership
  // of the work folder.
  EXPECT_TRUE(second.anotherRunning);
  EXPECT_FALSE(second.ownsWorkDir);

  // Two arguments, the first "DZPB": the rule still applies.
  TInstanceGuard twoArgs;
  DecideInstance(app.path(), {"DZPB", "other"}, twoArgs);
  EXPECT_TRUE(twoArgs.ruleOn);
  EXPECT_TRUE(twoArgs.anotherRunning);

  // When the first ends, the lock is free again.
  first.reset();
  TInstanceGuard third;
  DecideInstance(app.path(), {}, third);
  EXPECT_FALSE(third.anotherRunning);
  EXPECT_TRUE(third.ownsWorkDir);
}

TEST(SingleInstance, DzpbRunStartsBesideAnotherButDoesNotShareItsWorkFolder) {
  ProgramFolder app;
  TInstanceGuard first;
  DecideInstance(app.path(), {}, first);
  ASSERT_TRUE(first.ownsWorkDir);

  TInstanceGuard dzpb;
  DecideInstance(app.path(), {"dzpb"}, dzpb);
  // With the rule skipped no instance check is made, so the running first instance is not
  // reported.
  EXPECT_FALSE(dzpb.ruleOn);
  EXPECT_FALSE(dzpb.anotherRunning);
  EXPECT_FALSE(dzpb.instanceLock.Locked());  // no lock taken or released
  EXPECT_FALSE(dzpb.ownsWorkDir);            // a guest: must not touch the work folder
  EXPECT_TRUE(dzpb.error.empty());
}

// Ownership of the work folder is decided apart from the instance lock: a lone DZPB run owns the
// folder without taking the lock.
TEST(SingleInstance, DzpbRunAloneOwnsTheWorkFolderButTakesNoInstanceLock) {
  ProgramFolder app;
  TInstanceGuard dzpb;
  DecideInstance(app.path(), {"DZPB"}, dzpb);
  EXPECT_FALSE(dzpb.instanceLock.Locked());
  EXPECT_TRUE(dzpb.ownsWorkDir);
  // An ordinary run started now is not refused (no instance lock is held) but is a guest.
  TInstanceGuard normal;
  DecideInstance(app.path(), {}, normal);
  EXPECT_FALSE(normal.anotherRunning);
  EXPECT_FALSE(normal.ownsWorkDir);
}

TEST(SingleInstance, UnopenableLockFileIsReportedNotTakenForAnotherInstance) {
  ProgramFolder app;
  TInstanceGuard g;
  // The lock file would live in a folder that does not exist; the failure lands in error and is
  // not mistaken for a running instance.
  DecideInstance(app.path() + "missing-folder/", {}, g);
  EXPECT_FALSE(g.anotherRunning);
  EXPECT_FALSE(g.ownsWorkDir);
  EXPECT_FALSE(g.error.empty());
}

TEST(EditionFiles, SplashReadsSideTitleRegionAndPictureThenDeletesBoth) {
  ProgramFolder app;
  AppContext ctx(app.path(), app.path() + "cache/");
  ctx.setInfo.BillStandard = "0";
  ctx.setInfo.FileState = 7;
  // makside=1 marks the tender side; Other_1 gives the title and Other_3 the region, which is
  // stored with its "$" unchanged.
  app.WriteGbk("我的工程/setinfo.ini",
               "[setting]\nmakside=1\nOther_1=某某招标版\nOther_3=路桥$区\n");
  // The explicit length keeps all 24 bytes; the content need not be a valid picture, and the bytes
  // are passed on whole.
  app.WriteBytes("我的工程/start.jpg", std::string("\xFF\xD8\xFF\xE0 not really a picture", 24));
  TEditionFiles f = ApplyEditionFiles(ctx);
  EXPECT_TRUE(ctx.setInfo.TenderSide);
  EXPECT_EQ(ctx.setInfo.Title, "某某招标版");
  EXPECT_EQ(ctx.setInfo.Region, "路桥$区");
  EXPECT_EQ(ctx.setInfo.BillStandard, "0");  // not the splash's business
  EXPECT_EQ(ctx.setInfo.FileState, 7);
  EXPECT_EQ(f.title, "某某招标版");
  EXPECT_EQ(f.pictureBytes.size(), 24u);
  EXPECT_FALSE(app.Exists("我的工程/setinfo.ini"));
  EXPECT_FALSE(app.Exists("我的工程/start.jpg"));
}

TEST(EditionFiles, MissingFilesGiveTheBidSideWithoutTitle) {
  ProgramFolder app;
  AppContext ctx(app.path(), app.path() + "cache/");
  ctx.setInfo.TenderSide = true;
  TEditionFiles f = ApplyEditionFiles(ctx);
  // Without setinfo.ini the side resets to bid even though it was tender before, rather than
  // keeping the old value.
  EXPECT_FALSE(ctx.setInfo.TenderSide);
  EXPECT_TRUE(f.title.empty());
  EXPECT_TRUE(f.pictureBytes.empty());
}

// The title is the side's title, "-", AreaName, ".", AreaNo, "-", VersionNo, used only when
// AreaName, AreaNo and VersionNo are all non-empty; ZBTitle serves the tender side and TBTitle the
// bid side, and section and key names match in any case, e.g. 招标版, 台州, 3310, 5.1 gives
// "招标版-台州.3310-5.1".
TEST(AppTitle, VersionIniRule) {
  struct Case {
    const char* ini;  // null: no Version.ini
    bool tender;
    const char* expected;
  } cases[] = {
      {nullptr, true, "setinfo title"},
      {"[SoftVersion]\nZBTitle=招标版\nTBTitle=投标版\nAreaName=台州\nAreaNo=3310\nVersionNo=5.1\n",
       true, "招标版-台州.3310-5.1"},
      {"[SoftVersion]\nZBTitle=招标版\nTBTitle=投标版\nAreaName=台州\nAreaNo=3310\nVersionNo=5.1\n",
       false, "投标版-台州.3310-5.1"},
      // The title part may be empty.
      {"[SoftVersion]\nZBTitle=\nAreaName=台州\nAreaNo=3310\nVersionNo=5.1\n", true,
       "-台州.3310-5.1"},
      // Any of the three others empty: the title stays.
      {"[SoftVersion]\nZBTitle=招标版\nAreaName=台州\nAreaNo=\nVersionNo=5.1\n", true,
       "setinfo title"},
      {"[SoftVersion]\nZBTitle=招标版\nAreaName=台州\nAreaNo=1\n", true, "setinfo title"},
      {"[softversion]\nzbtitle=A\nareaname=B\nareano=C\nversionno=D\n", true, "A-B.C-D"},
  };
  for (const auto& c : cases) {
    ProgramFolder app;
    if (c.ini) app.WriteGbk("Version.ini", c.ini);
    EXPECT_EQ(VersionTitle(app.path(), c.tender, "setinfo title"), c.expected)
        << (c.ini ? c.ini : "(none)");
  }
}

TEST(AppTitle, FiresOnceOnly) {
  ProgramFolder app;
  app.WriteGbk("Version.ini", "[SoftVersion]\nTBTitle=T\nAreaName=A\nAreaNo=1\nVersionNo=2\n");
  TTitleOnce hook;
  // The first Apply computes the title; later calls return it unchanged even after Version.ini and
  // the fallback text change.
  EXPECT_EQ(hook.Apply(app.path(), false, "x"), "T-A.1-2");
  app.WriteGbk("Version.ini", "[SoftVersion]\nTBTitle=Other\nAreaName=A\nAreaNo=1\nVersionNo=2\n");
  EXPECT_EQ(hook.Apply(app.path(), false, "y"), "T-A.1-2");
  EXPECT_TRUE(hook.Fired());
}

// Builds a path of exactly gbkBytes GBK bytes: "/" counts one, each 工 two, and an "a" fills a last
// odd byte; for 256 two-byte, "/" plus 127 工 reach 255, then one "a" gives 256.
std::string PathOfLength(size_t gbkBytes, bool chinese) {
  std::string p = "/";
  size_t len = 1;
  while (len < gbkBytes) {
    if (chinese && gbkBytes - len >= 2) {
      p += "工";
      len += 2;
    } else {
      p += "a";
      len += 1;
    }
  }
  return p;
}

// 255 passes and 256 fails in both paths, which fits a limit on GBK bytes only: the two-byte path
// passes at 128 characters and fails at 129, while UTF-8 would count 工 as three bytes.
TEST(FileDialogRule, Accepts255AndRefuses256Characters) {
  for (bool chinese : {false, true}) {
    EXPECT_TRUE(DialogPathAcceptable(PathOfLength(255, chinese)));
    EXPECT_FALSE(DialogPathAcceptable(PathOfLength(256, chinese)));
  }
}

TEST(FileDialogRule, WrapperRefusesLongPathsWithTheirMessagesAndKeepsThePath) {
  ScriptedUserIO inner;
  TPathCheckedUserIO io(inner);
  std::string path = "/start";
  // The first answer is too long and the second fits; each call consumes one answer, and a refusal
  // brings no second prompt.
  inner.inputs = {PathOfLength(256, true), PathOfLength(255, true)};
  EXPECT_FALSE(io.ChooseOpenFile("打开", "LH文件|*.LH", path));
  EXPECT_EQ(path, "/start");
  ASSERT_EQ(inner.shown.size(), 2u);
  EXPECT_EQ(inner.shown[1].kind, "inform");
  EXPECT_EQ(inner.shown[1].text, "选择的文件路径过长，请将文件放置到较短目录");
  EXPECT_EQ(inner.shown[1].caption, "提示");
  EXPECT_TRUE(io.ChooseOpenFile("打开", "LH文件|*.LH", path));
  EXPECT_EQ(path, PathOfLength(255, true));

  inner.shown.clear();
  inner.inputs = {PathOfLength(300, false)};
  std::string target;
  EXPECT_FALSE(io.ChooseSaveFile("保存", "LH文件|*.LH", target));
  ASSERT_EQ(inner.shown.size(), 2u);
  EXPECT_EQ(inner.shown[1].text, "文件保存的路径过长，请选择较短目录保存");
  // A refused save leaves target empty as given, and its message differs from the one for opening.
  EXPECT_TRUE(target.empty());

  // Cancel shows nothing more.
  inner.shown.clear();
  // With no scripted answer left the dialog cancels: false, and no message beyond the dialog's own
  // entry.
  EXPECT_FALSE(io.ChooseOpenFile("打开", "*.*|*.*", path));
  EXPECT_EQ(inner.shown.size(), 1u);
}

}  // namespace
// A dialog's start: a path without a folder goes in the folder of the last choice, else in the
// edition's document folder (made when missing); a full path is shown as the caller gave it.
TEST(FileDialogRule, DialogsStartInTheLastFolderElseTheEditionsFolder) {
  // Records the path each dialog is shown with before passing the call on, so the start can be
  // checked apart from the returned answer.
  struct Recorder : ScriptedUserIO {
    std::vector<std::string> starts;
    bool ChooseOpenFile(const std::string& c, const std::string& f, std::string& p) override {
      starts.push_back(p);
      return ScriptedUserIO::ChooseOpenFile(c, f, p);
    }
    bool ChooseSaveFile(const std::string& c, const std::string& f, std::string& p) override {
      starts.push_back(p);
      return ScriptedUserIO::ChooseSaveFile(c, f, p);
    }
    bool ChooseFolder(const std::string& c, std::string& p) override {
      starts.push_back(p);
      return ScriptedUserIO::ChooseFolder(c, p);
    }
  } inner;
  // A fixed folder under temp, removed before and after, so the check that the edition folder gets
  // made starts from nothing.
  const std::string home = (fs::temp_directory_path() / "tl_dialog_start").string() + "/";
  fs::remove_all(home);
  TPathCheckedUserIO io(inner);
  // StartFolder gives the edition folder without a trailing slash; the expected starts show one
  // added.
  io.StartFolder = [&] { return home + "招标文件"; };

  // The cases run in order against one io, which keeps the folder of the last accepted choice: a
  // cancel leaves it, a file choice sets it to the file's folder, a folder choice to that folder
  // itself.
  struct Case {
    const char* what;
    char kind;  // 'o' open, 's' save, 'f' folder
    std::string given;
    std::string answer;  // "" cancels
    std::string start;   // what the dialog is shown with
  } cases[] = {
      {"bare name, nothing chosen yet", 's', "滨江.pdf", "", home + "招标文件/滨江.pdf"},
      {"nothing given", 'o', "", "", home + "招标文件/"},
      {"full path as given", 's', "/srv/x/工程.LH", "/data/投标/工程.LH", "/srv/x/工程.LH"},
      {"after a choice: its folder", 'o', "滨江", "/data/投标/b.LHZ", "/data/投标/滨江"},
      {"a folder chosen", 'f', "", "/data/刻录", "/data/投标/"},
      {"after a folder: that folder", 's', "c.pdf", "", "/data/刻录/c.pdf"},
  };
  for (const Case& c : cases) {
    inner.starts.clear();
    inner.inputs.clear();
    if (!c.answer.empty()) inner.inputs.push_back(c.answer);
    std::string path = c.given;
    const bool ok = c.kind == 'o'   ? io.ChooseOpenFile("打开", "*.*|*.*", path)
                    : c.kind == 's' ? io.ChooseSaveFile("保存", "*.*|*.*", path)
                                    : io.ChooseFolder("选择", path);
    EXPECT_EQ(ok, !c.answer.empty()) << c.what;
    // On cancel the caller's path comes back as given; the start path shown is not written back.
    EXPECT_EQ(path, c.answer.empty() ? c.given : c.answer) << c.what;
    ASSERT_EQ(inner.starts.size(), 1u) << c.what;
    EXPECT_EQ(inner.starts[0], c.start) << c.what;
  }
  EXPECT_TRUE(fs::is_directory(home + "招标文件"));
  fs::remove_all(home);
}

}  // namespace tl
