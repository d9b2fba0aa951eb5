// What the save and the start say when the disk refuses them, in the program's words with the
// system's reason in Chinese and the way out, under the warning icon:
// - a file system mounted on the file at the place of the save's copy in the program folder
//   (招标文件/教学楼.LH, 招标文件/教学楼.LHZ): the save or generation is said with why there is no
//   copy, never "保存成功！" alone nor an error number;
// - a start over a program folder on a read-only disk: 新建 and 打开 say that the disk is
//   read-only and what to do, not that another window uses the work folder.
// As root only (the mounts), each case passed over with a printed line where this machine
// cannot make it.
#include <iostream>
#include <optional>

#include "files_test_support.h"
#include "tests/common/root_proof.h"

namespace tl::test {
namespace {

class SaveWords : public ProgramFolder {};

// A file of someone else's bound onto the copy's place is judged before the copy is made: it is
// not the program's file. The file saved or generated is there, the bound file keeps its bytes,
// and the user hears why there is no copy and the way out.
TEST_F(SaveWords, AFileMountedAtTheCopysPlaceIsSaidInWords) {
  const std::string out = root_ + "out/";
  fs::create_directories(out);
  const std::string theirs = root_ + "挂载的文件";
  const std::string theirBytes = "挂载在这里的别人的文件\n";
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("Other", "MustRepair", "0");
  struct Road {
    const char* name;
    const char* file;
    const char* button;
    const char* retry;
  };
  const Road roads[] = {
      {"保存", "教学楼.LH", "btn_save", "保存"},
      {"生成招标文件", "教学楼.LHZ", "Btn_ToFile", "生成"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string place = home_ + "招标文件/" + road.file;
    fs::create_directories(fs::path(place).parent_path());
    WriteBytes(place, "");
    WriteBytes(theirs, theirBytes);
    // A file bound onto a file, as a folder onto a folder.
    BoundFolder bound(theirs, place);
    if (!bound.ok()) {
      std::cout << "[ passed over ] " << road.name << ": no file can be bound here\n";
      continue;
    }
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr);
    io_.shown.clear();
    io_.inputs = {out + road.file};
    ClickButton(w, road.button);
    EXPECT_EQ(InformedWithIcons(),
              std::vector<std::string>{
                  "[warning] 保存成功！\n程序文件夹中没有保留副本。不能使用文件“" + place +
                  "”：另一个文件挂载在它上面，不是本程序的文件。本程序不会通过它写入、替换或删除"
                  "文件。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再" +
                  road.retry + "。"});
    EXPECT_TRUE(fs::is_regular_file(out + road.file));
    EXPECT_EQ(ReadBytes(place), theirBytes) << "the mounted file changed";
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }
}

// The program folder bound read-only onto itself after its first start: the work-folder lock
// file cannot be opened for writing (EROFS). 新建 and 打开 say so, with the way out.
TEST_F(SaveWords, AReadOnlyProgramFolderIsSaidAtNewAndOpen) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  std::optional<ReadOnlyFolder> readOnly;
  readOnly.emplace(root_ + "home");
  if (!readOnly->ok()) {
    std::cout << "[ passed over ] the program folder cannot be made read-only here\n";
    return;
  }
  const std::string said =
      "[warning] 不能使用工作文件夹：程序文件夹“" + home_ +
      "”中不能建立锁文件“我的工程.lock”（磁盘是只读的），本程序无法确认没有别的程序窗口在使用"
      "工作文件夹。请让程序文件夹所在的磁盘可以写入，或把环境变量 TENDERLOOM_HOME 指向另一个"
      "可以写入的文件夹，然后重新启动本程序。";
  StartResult r = StartTenderloom({}, options_);
  ASSERT_TRUE(r.mainWindow) << r.error;
  TfrmMain& w = *r.mainWindow;
  w.show();
  for (const char* button : {"Btn_NewPrj", "Btn_OpenPrj"}) {
    SCOPED_TRACE(button);
    io_.shown.clear();
    io_.inputs.clear();
    ClickButton(w, button);
    EXPECT_EQ(InformedWithIcons(), std::vector<std::string>{said});
    EXPECT_EQ(w.ProjectWindow(), nullptr);
  }
  w.close();
  r.mainWindow.reset();
  readOnly.reset();
}

}  // namespace
}  // namespace tl::test
