// 打开 of a bid project in the bid package edition takes the tender file's data the project
// carries in its Version.ini into the program folder's Version.ini, the program keeping its own
// update address: the program's file is written once when what it holds changes, and not at all
// when it holds that already.
#include <functional>
#include <map>

#include "generation_road.h"
#include "tenderloom/base/ini_file.h"
#include "tests/common/write_watch.h"

namespace tl::test {
namespace {

class PackageOpenVersion : public GenerationRoad {};

// The bid project carries the program's Version.ini as it was when it was saved: the shipped one
// with the tender file's data (version 1, 实验楼) and no update address of its own.
TEST_F(PackageOpenVersion, OpeningABidProjectWritesTheProgramsVersionIniOnlyWhenItChanges) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  const std::string program = home_ + "Version.ini";
  const std::string carried = ReadFile(program);
  ASSERT_EQ(IniFile(program).ReadString("ZBFileInfo", "ProjectName", ""), "实验楼");
  const std::string ownUrl = "http://update.example.com/tenderloom";
  // The program's Version.ini before 打开: the carried one changed by `edit`.
  auto programWith = [&](const std::function<void(IniFile&)>& edit) {
    return [&, edit] {
      WriteFile(program, carried);
      IniFile ini(program);
      edit(ini);
      ASSERT_TRUE(ini.UpdateFile());
    };
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    int writes;       // of the program's Version.ini during 打开
    bool asCarried;   // afterwards byte for byte the carried file
    const char* url;  // the program's update address afterwards ("" : none)
  };
  const Case cases[] = {
      {"the program's file as the project carries it", [&] { WriteFile(program, carried); }, 0,
       true, ""},
      {"another tender's data",
       programWith([](IniFile& i) { i.WriteString("ZBFileInfo", "ProjectName", "办公楼"); }), 1,
       true, ""},
      {"another tender's data and an update address of the program's own",
       programWith([&](IniFile& i) {
         i.WriteString("ZBFileInfo", "ProjectName", "办公楼");
         i.WriteString("Update", "URL", ownUrl);
       }),
       1, false, ownUrl.c_str()},
      {"the carried data and an update address of the program's own",
       programWith([&](IniFile& i) { i.WriteString("Update", "URL", ownUrl); }), 0, false,
       ownUrl.c_str()},
  };
  UseEdition(false);
  SetConfig("Other", "FileToZBS", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.before());
    const std::string before = ReadFile(program);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_TRUE(r.ctx->settings.FileToZBS);
    WriteWatch watch;
    ASSERT_TRUE(watch.Add(home_));
    TFrmChild* child = OpenFor(w, false);
    ASSERT_NE(child, nullptr);
    bool overflow = false;
    const std::map<std::string, int> writes = watch.Writes(overflow);
    ASSERT_FALSE(overflow);
    const auto counted = writes.find(program);
    EXPECT_EQ(counted == writes.end() ? 0 : counted->second, c.writes);
    const std::string after = ReadFile(program);
    if (c.asCarried) EXPECT_EQ(after, carried);
    if (c.writes == 0) EXPECT_EQ(after, before);
    const IniFile now(program);
    EXPECT_EQ(now.ReadString("ZBFileInfo", "ProjectName", ""), "实验楼");
    EXPECT_EQ(now.ValueExists("Update", "URL"), *c.url != '\0');
    EXPECT_EQ(now.ReadString("Update", "URL", ""), c.url);
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    EXPECT_TRUE(w.close());
  }
}

}  // namespace
}  // namespace tl::test
