// The tests' own temporary folders: a test program that crashed or was killed never ran its
// clean-up, and its folders (under /dev/shm for the window tests) stayed. The next fresh folder
// of the same prefix removes those of runs that have ended, and no other.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/temp_folder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

TEST(FreshTempFolder, FoldersOfRunsThatEndedWithoutTheirCleanUpGo) {
  // A process that has ended: its pid names the folder a killed run would have left.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string prefix = "tl_sweep_" + std::to_string(::getpid()) + "_";
  const fs::path base = fs::temp_directory_path();
  const fs::path left = base / (prefix + std::to_string(ended) + "_0");
  const fs::path running = base / (prefix + std::to_string(::getpid()) + "_7");
  const fs::path other = base / (prefix + "notapid_0");
  for (const fs::path& p : {left, running, other}) {
    fs::create_directories(p / "app");
    std::ofstream(p / "app" / "Config.ini") << "x";
  }
  fs::permissions(left / "app", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string fresh = MakeFreshTempFolder(prefix);
  EXPECT_FALSE(fs::exists(left)) << "a folder of an ended run stayed";
  EXPECT_TRUE(fs::exists(running / "app" / "Config.ini")) << "a running program's folder went";
  EXPECT_TRUE(fs::exists(other / "app" / "Config.ini"));
  for (const std::string& p : {fresh, running.string(), other.string(), left.string()})
    RemoveTempFolder(p);
}

}  // namespace
}  // namespace tl::test
