// Files our atomic writers write below a private root (the work folder) are the user's alone,
// whatever the umask, and so are the folders on their way; elsewhere the umask decides as before.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PrivateRoot, FilesBelowItAreTheOwnersAloneAndTheFoldersOnTheWayToo) {
  const std::string root = test::MakeFreshTempFolder("tl_private_root_");
  const mode_t oldMask = ::umask(022);
  const std::string work = root + "work/";
  const std::string outside = root + "outside/";
  fs::create_directories(work + "P/unit");  // 0755 under the umask, as other code makes them
  fs::create_directories(outside);
  AddPrivateRoot(work);
  struct Case {
    const char* name;
    std::string path;
    unsigned before;  // 0: no file yet
    unsigned file;
    std::vector<std::pair<std::string, unsigned>> folders;
  } cases[] = {
      {"new file in a subfolder", work + "P/unit/1.dat", 0, 0600u,
       {{work + "P", 0700u}, {work + "P/unit", 0700u}}},
      {"new file in the root", work + "Temp.idx", 0, 0600u, {}},
      {"replaced file others could read", work + "PrjInfo.ini", 0644, 0600u, {}},
      {"replaced read-only file", work + "P/Version.ini", 0444, 0400u, {{work + "P", 0700u}}},
      {"outside the root", outside + "export.xls", 0, 0644u, {{outside, 0755u}}},
      {"beside the root with a longer name", root + "work2/x.ini", 0, 0644u, {}},
  };
  for (const Case& c : cases) {
    fs::create_directories(fs::path(c.path).parent_path());
    if (c.before) {
      ASSERT_TRUE(WriteFileAtomic(c.path + ".seed", "old")) << c.name;
      fs::rename(c.path + ".seed", c.path);
      ::chmod(c.path.c_str(), c.before);
    }
    std::string error;
    EXPECT_TRUE(WriteFileAtomic(c.path, "new", &error)) << c.name << ": " << error;
    EXPECT_EQ(Mode(c.path), c.file) << c.name;
    for (const auto& [folder, mode] : c.folders) EXPECT_EQ(Mode(folder), mode) << c.name << " " << folder;
  }
  EXPECT_TRUE(UnderPrivateRoot(work + "a/../b.txt"));
  EXPECT_FALSE(UnderPrivateRoot(work + "../outside/b.txt"));
  ::umask(oldMask);
  test::RemoveTempFolder(root);
}

}  // namespace
}  // namespace tl
