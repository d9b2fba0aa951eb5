// The run log as a run of the program writes it: every line in one encoding, UTF-8, also a line
// that names a file of the work folder (我的工程/).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "session_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// A saved project whose whole-project information section is damaged (a record count beyond its
// size) is opened: the session logs the damaged section with the path of its working file, which
// lies in the work folder 我的工程/. The log, read back byte for byte, is UTF-8 line by line, and
// that line names the path as the file system does.
TEST(RunLog, AnOpenThatLogsAWorkFolderPathWritesUtf8Lines) {
  SessionEnv env;
  ScriptedUserIO io;
  std::string error;
  ASSERT_TRUE(env.ctx->CreateAppLog(&error)) << error;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  services.machine = &machine;
  services.disk = &disk;

  const std::string file = env.app + "办公楼.LH";
  std::string stem;
  {
    auto s = OpenNewSession(env, io, "办公楼");
    ASSERT_NE(s, nullptr);
    TreeListNode* row = s->Grid("TreeList_ProjectInfo")->AddTop();
    row->SetText(0, "工程名称");
    row->SetText(1, "办公楼");
    ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
    stem = s->ProjectName;
    s->ClearWorkingFiles();
  }
  // The ProjectInfo section's record count (the directory entry at 336 gives its offset) made
  // larger than the section holds.
  const std::string scratch = env.root + "repack/";
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, scratch, "", &error)) << error;
  std::string ids;
  ASSERT_TRUE(ReadWholeFile(scratch + stem + ".ids", ids));
  int64_t offset = 0;
  std::memcpy(&offset, ids.data() + 336, 8);
  const int32_t many = 1000;
  std::memcpy(ids.data() + offset + 8, &many, 4);
  ASSERT_TRUE(WriteFileAtomic(scratch + stem + ".ids", ids));
  ASSERT_TRUE(ZipProject(env.ctx->zipSignatures, file, "", stem, scratch, &error)) << error;

  ASSERT_TRUE(UnpackProjectFile(*env.ctx, file, &error)) << error;
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, "1");
  ASSERT_NE(s, nullptr);

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(env.ctx->AppLog()->FileName(), bytes));
  std::istringstream in(bytes);
  const std::string path = env.ctx->WorkDir() + stem + ".ids";
  ASSERT_NE(path.find("/我的工程/"), std::string::npos) << path;
  int named = 0;
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(IsValidUtf8(line)) << line;
    if (line.find("damaged section ProjectInfo of " + path + ": ") != std::string::npos) ++named;
  }
  EXPECT_EQ(named, 1) << bytes;
}

}  // namespace
}  // namespace tl::test
