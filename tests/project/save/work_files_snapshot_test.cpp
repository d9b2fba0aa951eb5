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
#include "tenderloom/base/own_place.h"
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
    Fill();
  }
  // The working folders as an import finds them.
  void Fill() {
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

// The places the way back uses, each taken by what a user may put there: a link to a file of the
// user's, another user's file, a file of the user's bound onto the place. Found when the way back
// is taken (at a working file, deeper in a working folder, at the private folder's place) it
// stops the taking, which names the place, why and the way out and makes nothing. Put there
// during the import (at a kept file's place, as a new file, inside the private folder) it is
// neither replaced nor removed, put back or dropped: the put-back names it and puts the rest back;
// what stays in the private folder is named by the next taking. In a killed program's folder it
// stays, the rest goes. On every way out the user's file is byte for byte as it was and the place
// holds what it held. As root only for another user's file and the binding (passed over with a
// printed line elsewhere).
TEST_F(WorkFilesSnapshotTest, APlaceNotTheProgramsOwnIsNeitherLinkedReplacedNorRemoved) {
  const std::string user = root + "用户/自己的.txt", userBytes = "用户自己的文件。\n";
  const std::string privateTemp = SnapshotFolderFor(temp);
  const std::string privatePlace = privateTemp.substr(0, privateTemp.size() - 1);
  const std::string killed = root + ".tl-import-undo-99999999-Temp/";
  enum class When { Taking, Importing, Leftover };
  struct Place {
    const char* name;
    std::string path;
    When when;
  };
  const Place places[] = {
      {"a working file's place", temp + "S1", When::Taking},
      {"a file deep in a working folder", project + "sub/S9", When::Taking},
      {"the private folder's place", privatePlace, When::Taking},
      {"a kept file's place", temp + "S1", When::Importing},
      {"a new file in a working folder", project + "sub/S9", When::Importing},
      {"inside the private folder", privateTemp + "S9", When::Importing},
      {"deep inside the private folder", SnapshotFolderFor(project) + "sub/S9", When::Importing},
      {"inside a killed program's folder", killed + "S1", When::Leftover},
  };
  enum class Stand { Link, Theirs, Bound };
  struct Case {
    Stand stand;
    const char* why;
  };
  const Case cases[] = {{Stand::Link, "它是一个链接，指向别处"},
                        {Stand::Theirs, "它属于另一个用户"},
                        {Stand::Bound, "另一个文件挂载在它上面"}};
  auto refusal = [](const std::string& place, const Case& c, const std::string& retry) {
    return "不能使用文件“" + place + "”：" + c.why +
           "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再" +
           retry + "。";
  };
  for (const Place& place : places)
    for (const Case& c : cases)
      for (const bool putBack : {true, false}) {
        if (place.when != When::Importing && !putBack) continue;
        SCOPED_TRACE(std::string(place.name) + (putBack ? "" : ", the import kept") +
                     (c.stand == Stand::Link     ? ", a link"
                      : c.stand == Stand::Theirs ? ", another user's file"
                                                 : ", a bound file"));
        std::error_code ec;
        for (const std::string& f :
             {temp, project, privatePlace, SnapshotFolderFor(project), killed, root + "用户/"})
          fs::remove_all(f, ec);
        Fill();
        fs::create_directories(root + "用户");
        Replace(user, userBytes);
        std::optional<BoundFolder> bound;
        auto makePlace = [&] {
          fs::remove(place.path, ec);
          fs::create_directories(fs::path(place.path).parent_path());
          if (c.stand == Stand::Link) {
            fs::create_symlink(user, place.path);
            return true;
          }
          Replace(place.path, c.stand == Stand::Theirs ? userBytes : "");
          if (c.stand == Stand::Theirs) return ::chown(place.path.c_str(), 12345, 12345) == 0;
          return bound.emplace(user, place.path).ok();
        };
        auto placeAsItWas = [&] {
          struct stat st {};
          ASSERT_EQ(::lstat(place.path.c_str(), &st), 0) << "the place is gone";
          if (c.stand == Stand::Link) {
            EXPECT_EQ(fs::read_symlink(place.path, ec).string(), user);
          }
          if (c.stand == Stand::Theirs) {
            EXPECT_EQ(st.st_uid, 12345u);
          }
          EXPECT_EQ(Read(place.path), userBytes);
          EXPECT_EQ(Read(user), userBytes) << "the user's file changed";
        };
        TWorkFilesSnapshot snap;
        std::string error;
        if (place.when == When::Taking) {
          if (!makePlace()) {
            std::cout << "[ passed over ] " << place.name << ": cannot be made here\n";
            continue;
          }
          EXPECT_FALSE(snap.Take({temp, project}, &error));
          EXPECT_FALSE(snap.Taken());
          EXPECT_TRUE(snap.Refused());
          // At the private folder's place a link stands where a folder goes: said as a folder.
          EXPECT_EQ(error, place.path == privatePlace && c.stand == Stand::Link
                               ? "不能使用文件夹“" + privateTemp +
                                     "”：它是一个链接，指向别处。"
                                     "本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，"
                                     "或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再导入。"
                               : refusal(place.path, c, "导入"));
          placeAsItWas();
          // Nothing made: no private folder beside the working folders but the place itself.
          EXPECT_EQ(PrivateFolders(root), place.path == privatePlace ? 1 : 0);
          EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as committed");
          RemoveLeftoverSnapshots(root);
          placeAsItWas();
        } else if (place.when == When::Importing) {
          ASSERT_TRUE(snap.Take({temp, project}, &error)) << error;
          Replace(temp + "Temp.ids", "half imported");
          if (!makePlace()) {
            std::cout << "[ passed over ] " << place.name << ": cannot be made here\n";
            continue;
          }
          const bool inWorkingFolder = place.path.find("/.tl-import-undo-") == std::string::npos;
          if (putBack) {
            std::vector<std::string> failed;
            EXPECT_EQ(snap.Restore(&failed, &error), !inWorkingFolder);
            if (inWorkingFolder) {
              EXPECT_EQ(failed, std::vector<std::string>{place.path});
              EXPECT_EQ(error, refusal(place.path, c, "打开"));
            }
            EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as committed");
          } else {
            snap.Drop();
            EXPECT_EQ(Read(temp + "Temp.ids"), "half imported");
          }
          placeAsItWas();
          if (!inWorkingFolder) {
            // The private folder stays for what it holds, emptied of the program's own; the next
            // taking names what is in it.
            EXPECT_FALSE(fs::exists(privateTemp + "S1"));
            EXPECT_FALSE(fs::exists(SnapshotFolderFor(project) + "sub/S2"));
            TWorkFilesSnapshot next;
            EXPECT_FALSE(next.Take({temp, project}, &error));
            EXPECT_EQ(error, refusal(place.path, c, "导入"));
            placeAsItWas();
            RemoveLeftoverSnapshots(root);
            placeAsItWas();
          }
        } else {
          fs::create_directories(killed);
          Replace(killed + ".lock", "");
          Replace(killed + "S2", "a link the killed program made");
          if (!makePlace()) {
            std::cout << "[ passed over ] " << place.name << ": cannot be made here\n";
            continue;
          }
          RemoveLeftoverSnapshots(root);
          EXPECT_FALSE(fs::exists(killed + "S2"));
          EXPECT_FALSE(fs::exists(killed + ".lock"));
          placeAsItWas();
          // A taking beside it sweeps the same way, and is not stopped by it.
          EXPECT_TRUE(snap.Take({temp, project}, &error)) << error;
          snap.Drop();
          placeAsItWas();
        }
        bound.reset();
      }
}

// A folder in a working folder that is not the program's: a link to a folder of the user's, or
// another user's folder, each holding a file of theirs. Found when the way back is taken, it
// stops the taking, named as a folder; appeared during the import, the put-back neither enters
// nor removes it and names it. The file in it is as it was either way.
TEST_F(WorkFilesSnapshotTest, AFolderNotTheProgramsOwnIsNeitherEnteredNorRemoved) {
  const std::string userFolder = root + "用户的文件夹", place = project + "sub/他处";
  struct Case {
    const char* name;
    bool link;
    const char* why;
  };
  const Case cases[] = {{"a link to a folder", true, "它是一个链接，指向别处"},
                        {"another user's folder", false, "它属于另一个用户"}};
  for (const Case& c : cases)
    for (const bool beforeTaking : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (beforeTaking ? ", before the taking" : ", meanwhile"));
      std::error_code ec;
      fs::remove_all(place, ec);
      fs::remove_all(userFolder, ec);
      fs::create_directories(userFolder);
      Replace(userFolder + "/S9", "用户的文件");
      std::string folder = userFolder;
      auto makePlace = [&] {
        if (c.link) {
          fs::create_directory_symlink(userFolder, place);
          return true;
        }
        fs::rename(userFolder, place);
        folder = place;
        return ::chown(place.c_str(), 12345, 12345) == 0;
      };
      const std::string refusal = "不能使用文件夹“" + place + "/”：" + c.why +
                                  "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，"
                                  "或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再";
      TWorkFilesSnapshot snap;
      std::string error;
      if (beforeTaking) {
        if (!makePlace()) {
          std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
          continue;
        }
        EXPECT_FALSE(snap.Take({temp, project}, &error));
        EXPECT_EQ(error, refusal + "导入。");
        EXPECT_EQ(PrivateFolders(root), 0);
      } else {
        ASSERT_TRUE(snap.Take({temp, project}, &error)) << error;
        Replace(temp + "S1", "specialty, imported");
        if (!makePlace()) {
          std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
          continue;
        }
        std::vector<std::string> failed;
        EXPECT_FALSE(snap.Restore(&failed, &error));
        EXPECT_EQ(failed, std::vector<std::string>{place});
        EXPECT_EQ(error, refusal + "打开。");
        EXPECT_EQ(Read(temp + "S1"), "specialty, with the row the user typed");
      }
      EXPECT_EQ(Read(folder + "/S9"), "用户的文件") << "the file in the folder is gone";
      if (!c.link) (void)!::chown(place.c_str(), ::geteuid(), ::getegid());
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
