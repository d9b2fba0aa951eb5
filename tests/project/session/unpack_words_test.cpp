// The words of a container that could not be unpacked: a name longer than a message box holds
// (a 300-byte member name, a long file name, a deep folder) is shortened in its middle, so the
// sentence and its advice are always there whole; and a full disk is said as the disk's reason,
// never as a damaged file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tenderloom/project/container_fault.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/shell/app_context.h"
#include "tests/common/root_proof.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// 300 ASCII letters in a name: 20 from the start, "…", the last 19 (40 characters in all).
const std::string kLongMember = std::string(150, 'a') + std::string(146, 'b') + ".xml";
const std::string kShownMember = std::string(20, 'a') + "…" + std::string(15, 'b') + ".xml";
// A file name of 46 characters: 20 from the start, "…", the last 19.
const std::string kLongFile =
    std::string(20, 'x') + "工程量清单及招标控制价编制说明第一册土建部分" + ".LHZ";
const std::string kShownFile =
    std::string(20, 'x') + "…" + "标控制价编制说明第一册土建部分" + ".LHZ";

UnpackWriteFailure Failure(int errnum, bool noFilesLeft = false, const std::string& folder = "",
                           const std::string& member = "") {
  UnpackWriteFailure f;
  f.errnum = errnum;
  f.noFilesLeft = noFilesLeft;
  f.folder = folder;
  f.member = member;
  return f;
}

TEST(UnpackWords, LongNamesAreShortenedInTheMiddleAndTheSentenceStaysWhole) {
  // A deep folder of 90 characters keeps its first 40 and last 39.
  const std::string deep = "/" + std::string(88, 'd') + "/";
  const std::string shownDeep = "/" + std::string(39, 'd') + "…" + std::string(38, 'd') + "/";
  struct Case {
    const char* name;
    std::string said, expected;
  };
  UnpackRefusal strange;
  strange.reason = UnpackRefusal::Reason::Member;
  strange.member = kLongMember;
  const Case cases[] = {
      {"a member name too long for the disk",
       UnpackWriteFailedText("sound.LHGX", Failure(ENAMETOOLONG, false, "", kLongMember)),
       "“sound.LHGX”中的文件名“" + kShownMember +
           "”太长，本机的文件系统不能保存，无法解压。请让提供文件的一方改短文件名后重新制作。"},
      {"a long file name on a full disk, 打开",
       UnpackWriteFailedText(kLongFile, Failure(ENOSPC), "打开"),
       "不能把“" + kShownFile + "”解压到工作文件夹（磁盘空间不足），请腾出磁盘空间后再打开。"},
      {"a deep folder that could not be made",
       UnpackWriteFailedText("a.LH", Failure(EROFS, false, deep), "导入"),
       "不能把“a.LH”解压到工作文件夹：不能建立文件夹“" + shownDeep +
           "”（磁盘是只读的），请让工作文件夹所在的磁盘可以写入后再导入。"},
      {"a member no project holds", UnpackRefusalMessage(kLongFile, strange),
       "文件“" + kShownFile + "”中有本程序不会保存的“" + kShownMember + "”，不能打开！"},
      {"a long file name, damaged",
       ContainerFaultText(ContainerFault::Damaged, kLongFile, "工程文件"),
       "“" + kShownFile + "”已损坏（文件不完整或数据有误），无法解压。"},
      {"a short name stays whole", ContainerFaultText(ContainerFault::Empty, "学校.LH", "工程文件"),
       "“学校.LH”是空文件，不是工程文件。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.said, c.expected);
  }
}

// A work folder that is there but on a read-only disk (its mode not yet 0700, so it cannot be
// made the user's alone) is said to be there, never "could not be made", and what 打开 could not
// empty out of it is named with the way out of a read-only disk; the words of a work folder
// that could not be emptied name what stayed, and those of one that is not the program's name it
// with the way out. The read-only disk is a real one (the folder bound read-only onto itself);
// where mounting is refused that case is passed over with a printed line.
TEST(UnpackWords, AWorkFolderThatIsThereOrCannotBeEmptiedIsSaidAsItIs) {
  UnpackWriteFailure stayed = Failure(EPERM);
  stayed.notEmptied = "别人留下的文件夹";
  UnpackWriteFailure linked = Failure(ELOOP);
  linked.foreign = {"/home/王工/tenderloom/我的工程", FolderStanding::Link};
  EXPECT_EQ(UnpackWriteFailedText("学校.LH", stayed, "打开"),
            "不能清空工作文件夹：“别人留下的文件夹”不能删除（没有权限），请移走它（必要时请管理员帮助），"
            "或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再打开。");
  EXPECT_EQ(UnpackWriteFailedText("学校.LH", linked, "导入"),
            "不能使用文件夹“/home/王工/tenderloom/我的工程/”：它是一个链接，指向别处。本程序不会通过"
            "它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个"
            "文件夹，然后再导入。");

  const std::string folder = test::MakeFreshTempFolder("tl_unpack_words_");
  const std::string work = folder + "我的工程/", source = folder + "src/";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(source);
  std::ofstream(source + "学校.idx") << "index";
  std::ofstream(source + "学校.ids") << "sections";
  ZipSignatures sigs;
  ASSERT_TRUE(ZipProject(sigs, folder + "学校.LH", "", "学校", source));
  ::chmod(work.c_str(), 0755);
  std::ofstream(work + "上次的工程.idx") << "left by an earlier run";
  {
    test::ReadOnlyFolder readOnly(work);
    if (!readOnly.ok()) {
      std::cout << "[ passed over ] a read-only work folder: cannot mount here\n";
    } else {
      // 打开 empties the work folder first: what stays is named, with the way out of a disk on
      // which nothing can be moved away either.
      AppContext ctx(folder, folder + "cache/");
      std::string error;
      UnpackWriteFailure notEmptied;
      EXPECT_FALSE(UnpackProjectFile(ctx, folder + "学校.LH", &error, nullptr, &notEmptied));
      EXPECT_EQ(
          UnpackWriteFailedText("学校.LH", notEmptied, "打开"),
          "不能清空工作文件夹：“上次的工程.idx”不能删除（磁盘是只读的），请让工作文件夹所在的磁盘"
          "可以写入，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再打开。");
      UnpackRefusal refusal;
      UnpackWriteFailure failure;
      EXPECT_FALSE(UnzipFileCapped(sigs, folder + "学校.LH", work, "",
                                   {0, ContainerKind::Project}, nullptr, &refusal, &failure));
      EXPECT_EQ(UnpackWriteFailedText("学校.LH", failure, "打开"),
                "不能把“学校.LH”解压到工作文件夹：文件夹“" + work +
                    "”已存在，但不能设为只有本用户可以访问（磁盘是只读的），"
                    "请让工作文件夹所在的磁盘可以写入后再打开。");
    }
  }
  test::RemoveTempFolder(folder);
}

// UnpackFailureText says the disk's reason when the disk did not take the unpacking, whatever the
// file's first bytes; only without it does it look at the file.
TEST(UnpackWords, TheDiskIsSaidBeforeTheFileIsJudged) {
  const std::string folder = test::MakeFreshTempFolder("tl_unpack_words_");
  const std::string cut = folder + "断开.LH";
  ZipSignatures sigs;
  SetProgramZipSignatures(sigs);
  {
    // The program's local-header word, then nothing: a container cut off.
    std::ofstream out(cut, std::ios::binary);
    const uint32_t word = sigs.Local();
    out.write(reinterpret_cast<const char*>(&word), 4);
  }
  EXPECT_EQ(
      UnpackFailureText(sigs, cut, "断开.LH", Failure(ENOSPC, true), "打开"),
      "不能把“断开.LH”解压到工作文件夹（磁盘上的文件数已达上限），请删除不用的文件后再打开。");
  EXPECT_EQ(UnpackFailureText(sigs, cut, "断开.LH", Failure(0), "打开"),
            "“断开.LH”已损坏（文件不完整或数据有误），无法解压。");
  test::RemoveTempFolder(folder);
}

}  // namespace
}  // namespace tl
