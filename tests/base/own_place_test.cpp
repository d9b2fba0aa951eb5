// The one door into the program's places: a copy into, a write of a whole file or a settings
// file into, a removal from, the staging folder's removal and the emptying on the way out below
// the program folder, each over what a user may put at a file's place there: a link to a file of
// the user's, another user's file, a file of the user's bound onto the place. The user's file is
// byte for byte as it was, the place holds what it held, the refusal names the place with its
// reason and the way out, and no temporary file of the copy stays. As root only for another
// user's file and the binding (passed over with a printed line elsewhere).
#include "tenderloom/base/own_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tests/base/text/test_dir.h"
#include "tests/common/root_proof.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(WriteFileAtomic(path, bytes));
}

std::string Read(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : "(unreadable)";
}

enum class Stand { Link, Theirs, Bound };

TEST(OwnPlace, NothingIsWrittenReplacedOrRemovedThroughAPlaceNotTheProgramsOwn) {
  TempDir dir;
  const std::string app = dir / "程序/", user = dir / "用户/自己的.txt";
  const std::string userBytes = "用户自己的文件。\n";
  Write(dir / "新的.txt", "程序的新文件");
  // The program's places: a file copied into a folder of its own, the staging copy in TempDir/.
  const std::string places[] = {app + "其他投标文件/工程/附件.txt", app + "TempDir/办公楼.LHZ"};
  struct Case {
    Stand stand;
    const char* why;
  };
  const Case cases[] = {{Stand::Link, "它是一个链接，指向别处"},
                        {Stand::Theirs, "它属于另一个用户"},
                        {Stand::Bound, "另一个文件挂载在它上面"}};
  for (const std::string& place : places)
    for (const Case& c : cases) {
      SCOPED_TRACE(place + (c.stand == Stand::Link     ? ", a link"
                            : c.stand == Stand::Theirs ? ", another user's file"
                                                       : ", a bound file"));
      std::error_code ec;
      fs::remove_all(app, ec);
      Write(user, userBytes);
      std::optional<BoundFolder> bound;
      if (c.stand == Stand::Link) {
        fs::create_directories(fs::path(place).parent_path());
        fs::create_symlink(user, place);
      } else if (c.stand == Stand::Theirs) {
        Write(place, userBytes);
        if (::chown(place.c_str(), 12345, 12345) != 0) {
          std::cout << "[ passed over ] another user's file: cannot give a file away here\n";
          continue;
        }
      } else {
        Write(place, "");
        bound.emplace(user, place);
        if (!bound->ok()) {
          std::cout << "[ passed over ] a bound file: cannot mount here\n";
          continue;
        }
      }
      const std::string refusal =
          "不能使用文件“" + place + "”：" + c.why +
          "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
          "TENDERLOOM_HOME 指向另一个文件夹，然后再添加。";
      auto placeAsItWas = [&] {
        struct stat st {};
        ASSERT_EQ(::lstat(place.c_str(), &st), 0) << "the place is gone";
        if (c.stand == Stand::Link) EXPECT_EQ(fs::read_symlink(place, ec).string(), user);
        if (c.stand == Stand::Theirs) EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(Read(place), userBytes);
        EXPECT_EQ(Read(user), userBytes) << "the user's file changed";
        for (const auto& e : fs::directory_iterator(fs::path(place).parent_path(), ec))
          EXPECT_FALSE(IsAtomicWriteTempOfAnyFile(e.path().filename().string())) << e.path();
      };

      PlaceRefusal refused;
      EXPECT_FALSE(CopyToOwnPlace(dir / "新的.txt", place, app, app, false, &refused));
      EXPECT_EQ(refused.Text("TENDERLOOM_HOME", "添加"), refusal);
      placeAsItWas();
      refused = {};
      EXPECT_FALSE(WriteToOwnPlace(place, "程序的新内容", app, app, &refused));
      EXPECT_EQ(refused.Text("TENDERLOOM_HOME", "添加"), refusal);
      placeAsItWas();
      // A settings file of the program's at such a place: its update says so, with the way out.
      {
        IniFile ini(place);
        ini.WriteString("Other", "FileToZBS", "1");
        std::string error;
        refused = {};
        EXPECT_FALSE(ini.UpdateFile(&error, &refused));
        EXPECT_TRUE(refused);
        EXPECT_EQ(error,
                  refusal.substr(0, refusal.size() - std::string("添加。").size()) + "保存。");
        placeAsItWas();
      }
      refused = {};
      EXPECT_FALSE(RemoveOwnFile(place, app, app, &refused));
      EXPECT_EQ(refused.Text("TENDERLOOM_HOME", "添加"), refusal);
      placeAsItWas();
      // The staging folder's removal on the way out keeps what was refused, and the folder.
      const std::string folder = fs::path(place).parent_path().string() + "/";
      Write(folder + "程序的副本.LHZ", "x");
      RemoveStagingFolder(folder, app);
      EXPECT_FALSE(fs::exists(folder + "程序的副本.LHZ"));
      placeAsItWas();
      // Emptying the program folder on the way out keeps it too, at whatever depth, and the
      // folders holding it; everything of the program's around it goes.
      Write(folder + "程序的副本.LHZ", "x");
      Write(app + "顶层.txt", "x");
      Write(app + "别的文件夹/程序的.txt", "x");
      EXPECT_TRUE(ClearFolderKeepingNotOwn(app, app));
      EXPECT_FALSE(fs::exists(folder + "程序的副本.LHZ"));
      EXPECT_FALSE(fs::exists(app + "顶层.txt"));
      EXPECT_FALSE(fs::exists(app + "别的文件夹"));
      placeAsItWas();
      // The work folder's emptying before an unpacking keeps the folders it is told to as well.
      Write(app + "招标文件/留下的.LH", "x");
      Write(app + "顶层.txt", "x");
      std::string error;
      EXPECT_TRUE(ClearFolderKeepingNotOwn(app, app, {"招标文件"}, &error)) << error;
      EXPECT_EQ(Read(app + "招标文件/留下的.LH"), "x");
      EXPECT_FALSE(fs::exists(app + "顶层.txt"));
      placeAsItWas();
      fs::remove_all(app + "招标文件");
      // Another user's file goes only when the user was asked and said yes; nothing else does.
      const bool replaced = CopyToOwnPlace(dir / "新的.txt", place, app, app, true, &refused);
      EXPECT_EQ(replaced, c.stand == Stand::Theirs);
      if (replaced) {
        EXPECT_EQ(Read(place), "程序的新文件");
      } else {
        placeAsItWas();
      }
      bound.reset();
    }
  // A place that is the program's own: copied in, removed, and the staging folder goes whole.
  const std::string own = app + "TempDir/办公楼.LHZ";
  fs::remove_all(app);
  PlaceRefusal refused;
  EXPECT_TRUE(CopyToOwnPlace(dir / "新的.txt", own, app, app, false, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(Read(own), "程序的新文件");
  EXPECT_TRUE(WriteToOwnPlace(own, "程序的新内容", app, app, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(Read(own), "程序的新内容");
  {
    IniFile ini(own);
    ini.SetText("[Other]\nFileToZBS=1\n");
    std::string error;
    EXPECT_TRUE(ini.UpdateFile(&error, &refused)) << error;
    EXPECT_FALSE(refused);
    EXPECT_EQ(Read(own), "[Other]\r\nFileToZBS=1\r\n");
  }
  EXPECT_TRUE(RemoveStagingFolder(app + "TempDir/", app));
  EXPECT_FALSE(fs::exists(app + "TempDir"));
}

// The sweep below a folder: the temporary files killed writes left in every folder of this
// user's below it go; not through a link, not in another user's folder.
TEST(OwnPlace, LeftoverTemporariesGoFromEveryFolderBelow) {
  TempDir dir;
  const std::string work = dir / "我的工程/", user = dir / "用户/";
  const std::string deep = work + "工程/单位/.1001.ids.0123456789ab.tmp";
  Write(deep, "half");
  Write(work + ".Temp.ids.0123456789ab.tmp", "half");
  Write(work + "工程/1001.ids", "kept");
  Write(user + ".x.ids.0123456789ab.tmp", "the user's");
  fs::create_directory_symlink(user, work + "链接");
  Write(work + "他人/.y.ids.0123456789ab.tmp", "theirs");
  const bool gaveAway = ::chown((work + "他人").c_str(), 12345, 12345) == 0;
  RemoveLeftoverTempsBelow(work, IsAtomicWriteTempOfAnyFile);
  EXPECT_FALSE(fs::exists(deep));
  EXPECT_FALSE(fs::exists(work + ".Temp.ids.0123456789ab.tmp"));
  EXPECT_TRUE(fs::exists(work + "工程/1001.ids"));
  EXPECT_TRUE(fs::exists(user + ".x.ids.0123456789ab.tmp"));
  if (gaveAway) {
    EXPECT_TRUE(fs::exists(work + "他人/.y.ids.0123456789ab.tmp"));
    (void)!::chown((work + "他人").c_str(), ::geteuid(), ::getegid());
  }
}

}  // namespace
}  // namespace tl::test
