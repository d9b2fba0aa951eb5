// The way back of an import, on disk: the working files as they were when it was taken, whatever
// the import did to them (replaced, added, removed), with a file nobody replaced left alone; a
// file that cannot be put back, or whose kept bytes were written over in place, is named; a
// private folder that cannot be made stops the taking; a killed program's folder is removed.
#include "tenderloom/project/work_files_snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "tenderloom/base/files.h"
#include "tests/common/root_proof.h"
#include "tests/common/temp_folder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& p) {
  std::string b;
  ReadWholeFile(p, b);
  return b;
}
// As every writer of the working files writes: a new file renamed over the old one.
void Replace(const std::string& p, const std::string& b) {
  ASSERT_TRUE(WriteFileAtomic(p, b));
}
// Written into the file itself, which no writer of the program does.
void WriteInPlace(const std::string& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}
ino_t Inode(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}
// Waits until the clock the kernel stamps file times with has passed `t`.
bool ClockPasses(const struct timespec& t) {
  for (;;) {
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
    if (now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec)) return true;
    std::this_thread::yield();
  }
}
// The private folders beside the working folders.
int PrivateFolders(const std::string& root) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(root))
    n += e.path().filename().string().rfind(".tl-import-undo-", 0) == 0;
  return n;
}

class WorkFilesSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeFreshTempFolder("tl_snapshot_");
    temp = root + "Temp/";
    project = root + "P/";
    fs::create_directories(temp);
    fs::create_directories(project + "sub");
    Replace(temp + "Temp.ids", "whole project, as committed");
    Replace(temp + "U1", "unit");
    Replace(temp + "S1", "specialty, with the row the user typed");
    Replace(project + "sub/S2", "saved node");
  }
  void TearDown() override { RemoveTempFolder(root); }
  std::string root, temp, project;
};

TEST_F(WorkFilesSnapshotTest, PutsBackWhatTheImportChangedAndLeavesTheRestAlone) {
  TWorkFilesSnapshot snap;
  ASSERT_TRUE(snap.Take({temp, project}));
  // Kept by hard links: nothing copied, one private folder beside each working folder.
  EXPECT_EQ(snap.Linked(), 4u);
  EXPECT_EQ(snap.Copied(), 0u);
  EXPECT_EQ(PrivateFolders(root), 2);
  EXPECT_EQ(Inode(SnapshotFolderFor(temp) + "S1"), Inode(temp + "S1"));
  const ino_t unit = Inode(temp + "U1");
  // The import: replaces two files, adds one and removes one, then fails.
  Replace(temp + "Temp.ids", "half imported");
  Replace(temp + "S1", "specialty, imported");
  Replace(temp + "S3", "a node file the import made");
  fs::remove(project + "sub/S2");

  std::vector<std::string> failed;
  std::string error;
  ASSERT_TRUE(snap.Restore(&failed, &error)) << error;
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as committed");
  EXPECT_EQ(Read(temp + "S1"), "specialty, with the row the user typed");
  EXPECT_EQ(Read(project + "sub/S2"), "saved node");
  EXPECT_FALSE(fs::exists(temp + "S3"));
  // A file nobody replaced is left alone, not rewritten.
  EXPECT_EQ(Inode(temp + "U1"), unit);
  // Nothing of the way back is left beside the folders.
  EXPECT_EQ(PrivateFolders(root), 0);
}

// A file system mounted inside a working folder (a tmpfs of four files in the project's folder) is
// none of the project's: the way back neither keeps its files nor, putting the folder back,
// removes one that appeared there meanwhile; the project's own files are put back as ever. Where
// this machine cannot mount, the test says so and passes over.
TEST_F(WorkFilesSnapshotTest, AFileSystemMountedInAWorkingFolderIsNeitherKeptNorRemoved) {
  const std::string mounted = project + "sub/m/";
  fs::create_directories(mounted);
  SmallDisk disk(mounted, "size=1m");
  if (!disk.ok()) {
    std::cout << "[ passed over ] a tmpfs in a working folder: cannot mount here\n";
    return;
  }
  for (const char* f : {"a.ids", "b.ids", "c.idx", "d.xml"}) std::ofstream(mounted + f) << f;
  TWorkFilesSnapshot snap;
  ASSERT_TRUE(snap.Take({temp, project}));
  EXPECT_EQ(snap.Linked(), 4u);  // the project's four files, none of the mounted ones
  EXPECT_EQ(snap.Copied(), 0u);
  Replace(temp + "S1", "specialty, imported");
  std::ofstream(mounted + "e.xml") << "e.xml";

  std::string error;
  ASSERT_TRUE(snap.Restore(nullptr, &error)) << error;
  EXPECT_EQ(Read(temp + "S1"), "specialty, with the row the user typed");
  for (const char* f : {"a.ids", "b.ids", "c.idx", "d.xml", "e.xml"})
    EXPECT_EQ(Read(mounted + f), f);
  EXPECT_EQ(PrivateFolders(root), 0);
}

TEST_F(WorkFilesSnapshotTest, DroppedItLeavesTheImportAndNothingBeside) {
  {
    TWorkFilesSnapshot snap;
    ASSERT_TRUE(snap.Take({temp, project}));
    Replace(temp + "S1", "specialty, imported");
  }  // kept: dropped with the run
  EXPECT_EQ(Read(temp + "S1"), "specialty, imported");
  EXPECT_EQ(PrivateFolders(root), 0);
}

// What cannot be put back is named, and the rest is still put back: a folder (not empty) where
// a file must go back, and a file whose kept bytes were written over in place.
TEST_F(WorkFilesSnapshotTest, AFileThatCannotBePutBackIsNamedAndTheRestPutBack) {
  TWorkFilesSnapshot snap;
  ASSERT_TRUE(snap.Take({temp, project}));
  Replace(temp + "Temp.ids", "half imported");
  fs::remove(temp + "S1");
  fs::create_directories(temp + "S1/inside");     // root cannot put a file over this
  WriteInPlace(temp + "U1", "written in place");  // the kept link sees it too
  std::vector<std::string> failed;
  std::string error;
  EXPECT_FALSE(snap.Restore(&failed, &error));
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{temp + "S1", temp + "U1"}));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as committed");
  EXPECT_EQ(Read(project + "sub/S2"), "saved node");
  EXPECT_EQ(PrivateFolders(root), 0);
}

// A write in place that leaves size and modification time as they were (as many bytes, the time
// set back) is still a write: the kept link holds the new bytes, so the file is named rather than
// taken for untouched, and the rest is put back.
TEST_F(WorkFilesSnapshotTest, AWriteInPlaceWithTheSameSizeAndTimeIsNamed) {
  TWorkFilesSnapshot snap;
  ASSERT_TRUE(snap.Take({temp, project}));
  struct stat before {};
  ASSERT_EQ(::stat((temp + "U1").c_str(), &before), 0);
  // The kernel stamps a change with its coarse clock: once that clock has passed the link's
  // stamp, the write below cannot share it.
  ASSERT_TRUE(ClockPasses(before.st_ctim));
  Replace(temp + "Temp.ids", "half imported");
  WriteInPlace(temp + "U1", "UNIT");  // as many bytes as "unit"
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp + "U1").c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat((temp + "U1").c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  std::vector<std::string> failed;
  std::string error;
  EXPECT_FALSE(snap.Restore(&failed, &error));
  EXPECT_EQ(failed, std::vector<std::string>{temp + "U1"});
  EXPECT_EQ(error, "“" + temp + "U1”在导入时被直接改写，导入前的状态已不能恢复");
  EXPECT_EQ(Read(temp + "U1"), "UNIT");
  EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as committed");
  EXPECT_EQ(PrivateFolders(root), 0);
}

// A file where the private folder must be made: nothing is kept, nothing left, and why is said.
TEST_F(WorkFilesSnapshotTest, AFileWhereThePrivateFolderGoesStopsTheTaking) {
  const std::string blocker = SnapshotFolderFor(project);
  Replace(blocker.substr(0, blocker.size() - 1), "in the way");
  TWorkFilesSnapshot snap;
  std::string error;
  EXPECT_FALSE(snap.Take({temp, project}, &error));
  EXPECT_FALSE(snap.Taken());
  EXPECT_EQ(error,
            "不能建立文件夹“" + blocker.substr(0, blocker.size() - 1) + "”（该处已有同名的文件）");
  // The folder made for the first working folder went again.
  EXPECT_FALSE(fs::exists(SnapshotFolderFor(temp)));
  EXPECT_EQ(Read(temp + "S1"), "specialty, with the row the user typed");
}

// A disk that takes no folder more: the taking stops and says the disk's reason as the
// unpackings say it (a disk with no file left is not one with no space), with the system's
// number for the advice. Real disks each, where the test may mount: a tmpfs whose every file is
// used, the working folder bound read-only.
TEST_F(WorkFilesSnapshotTest, ADiskThatTakesNoFolderIsSaidForWhatItIs) {
  const std::string disk = root + "disk/";
  fs::create_directories(disk);
  struct Case {
    const char* name;
    int errnum;
    const char* reason;
  };
  const Case cases[] = {{"no file left", ENOSPC, "磁盘上的文件数已达上限"},
                        {"read-only", EROFS, "磁盘是只读的"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SmallDisk> small;
    std::optional<ReadOnlyFolder> readOnly;
    bool made = false;
    if (c.errnum == ENOSPC) {
      // The root, the working folder and its one file: every file of the disk.
      made = small.emplace(disk, "nr_inodes=3").ok();
      if (made) {
        fs::create_directories(disk + "Temp");
        Replace(disk + "Temp/U1", "unit");
      }
    } else {
      fs::create_directories(disk + "Temp");
      Replace(disk + "Temp/U1", "unit");
      made = readOnly.emplace(disk).ok();
    }
    if (!made) {
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
      continue;
    }
    TWorkFilesSnapshot snap;
    std::string error;
    EXPECT_FALSE(snap.Take({disk + "Temp/"}, &error));
    EXPECT_EQ(error, "不能建立文件夹“" + disk + ".tl-import-undo-" + std::to_string(::getpid()) +
                         "-Temp”（" + c.reason + "）");
    EXPECT_EQ(snap.RefusedErrno(), c.errnum);
    EXPECT_EQ(Read(disk + "Temp/U1"), "unit");
  }
}

// A killed program's private folder (its lock held by nobody) goes; a running one's stays.
TEST_F(WorkFilesSnapshotTest, AKilledProgramsFolderIsRemovedARunningOneKept) {
  const std::string killed = root + ".tl-import-undo-99999999-Temp/";
  fs::create_directories(killed);
  Replace(killed + ".lock", "");
  Replace(killed + "S1", "a link the killed program made");
  const std::string running = root + ".tl-import-undo-99999998-Temp/";
  fs::create_directories(running);
  Replace(running + ".lock", "");
  const int held = ::open((running + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string other = root + "Temp.tl-import-undo-kept/";  // not one of ours
  fs::create_directories(other);
  RemoveLeftoverSnapshots(root);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
  ::close(held);
  // Taking a snapshot clears what the killed program left beside the folders, too.
  fs::create_directories(killed);
  Replace(killed + ".lock", "");
  TWorkFilesSnapshot snap;
  ASSERT_TRUE(snap.Take({temp}));
  EXPECT_FALSE(fs::exists(killed));
}

}  // namespace
}  // namespace tl::test
