#include "tenderloom/base/files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "test_dir.h"
#include "tests/common/root_proof.h"
#include "tests/common/tools.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

void Touch(const std::string& path, const std::string& text = "x") {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets $HOME for one test and restores it.
class HomeGuard {
 public:
  explicit HomeGuard(const std::string& home) {
    if (const char* h = std::getenv("HOME")) old_ = h, had_ = true;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeGuard() {
    if (had_) setenv("HOME", old_.c_str(), 1);
    else unsetenv("HOME");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Files, FindFileNoCase) {
  test::TempDir dir;
  Touch(dir / "GridColumns.ini");
  Touch(dir / "说明.PDF");
  EXPECT_EQ(FindFileNoCase(dir.path(), "gridcolumns.INI"), dir / "GridColumns.ini");
  EXPECT_EQ(FindFileNoCase(dir.path() + "/", "说明.pdf"), dir / "说明.PDF");
  EXPECT_EQ(FindFileNoCase(dir.path(), "GridColumns1.ini"), std::nullopt);
  EXPECT_EQ(FindFileNoCase(dir / "no-such-folder", "x"), std::nullopt);
  EXPECT_EQ(FindFileNoCase(dir.path(), ""), std::nullopt);
  EXPECT_EQ(FindFileNoCase(dir.path(), "../x"), std::nullopt);
  // With several case variants the exact name wins.
  Touch(dir / "gridcolumns.ini");
  EXPECT_EQ(FindFileNoCase(dir.path(), "gridcolumns.ini"), dir / "gridcolumns.ini");
  EXPECT_EQ(FindFileNoCase(dir.path(), "GridColumns.ini"), dir / "GridColumns.ini");
}

TEST(Files, AtomicWriteReplacesAndKeepsMode) {
  test::TempDir dir;
  const std::string path = dir / "a.dat";
  ASSERT_TRUE(WriteFileAtomic(path, std::string("one\0two", 7)));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, std::string("one\0two", 7));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "replaced"));
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "replaced");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"a.dat"}));  // no temp left
}

TEST(Files, AtomicWriteThroughALinkUpdatesItsTarget) {
  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "real.ini", "old"));
  fs::create_symlink(dir / "real.ini", dir / "link.ini");
  ASSERT_TRUE(WriteFileAtomic(dir / "link.ini", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(dir / "real.ini", back));
  EXPECT_EQ(back, "new");
}

// A write that fails halfway, and one that cannot start, leave the old file as it was and no
// temporary file beside it. Both failures bind root: a file-size limit stands in for a full
// disk, and a read-only folder is tried from a process without root's permission override.
TEST(Files, AtomicWriteFailureLeavesOldFile) {
  test::TempDir dir;
  const std::string path = dir / "keep.txt";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  std::string error;
  {
    // The new content is larger than the disk can take.
    test::FileSizeLimit full(4096);
    ASSERT_TRUE(full.ok());
    const bool written = WriteFileAtomic(path, std::string(10000, 'n'), &error);
    if (written) error = "written";
  }
  EXPECT_NE(error.find("keep.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"keep.txt"}));

  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  const std::optional<std::string> refused = test::RunWithoutPermissionOverride([&] {
    std::string why;
    return WriteFileAtomic(path, "new", &why) ? std::string("written") : why;
  });
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("keep.txt"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("Permission denied"), std::string::npos) << *refused;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"keep.txt"}));
}

// A process that opens `path` (`flags`), takes no lock, runs `then` (when given; it fails
// without the file being held), and ends when `release` closes.
struct Holder {
  pid_t pid = -1;
  int release = -1;
  Holder(const std::string& path, int flags, const std::function<bool()>& then = {}) {
    int ready[2], rel[2];
    if (::pipe(ready) != 0 || ::pipe(rel) != 0) return;
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::close(rel[1]);
      if (::open(path.c_str(), flags) < 0 || (then && !then())) ::_exit(1);
      (void)!::write(ready[1], "r", 1);
      char c;
      while (::read(rel[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(rel[0]);
    ::close(ready[1]);
    release = rel[1];
    char c = 0;
    if (::read(ready[0], &c, 1) != 1) pid = -1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (release >= 0) ::close(release);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

// A temporary file of an interrupted write is removed only when no process has it open, with
// our lock or without: another program that writes or reads a file of such a name (a sync client,
// a copy under way) takes no lock of ours.
TEST(Files, ALeftoverIsRemovedOnlyWhenNoProcessHasItOpen) {
  test::TempDir dir;
  const std::string leftover = dir / ".w.LH.0123456789ab.tmp";
  const auto isOurs = [](std::string_view name) { return IsAtomicWriteTempOfAnyFile(name); };
  const auto sweep = [&] { RemoveLeftoverTempsInFolder(dir.path(), isOurs); };

  const auto inAnotherProcess = [&](int flags) {
    return [&, flags] {
      Holder other(leftover, flags);
      if (other.pid <= 0) return false;
      sweep();
      return true;
    };
  };
  struct Case {
    const char* what;
    std::function<bool()> sweepWhile;  // false: the case cannot be made
    bool kept;
  } cases[] = {
      {"open in no process", [&] { sweep(); return true; }, false},
      {"open for writing in another process, unlocked", inAnotherProcess(O_WRONLY | O_APPEND),
       true},
      {"open for reading in another process, unlocked", inAnotherProcess(O_RDONLY), true},
      {"open in this process, unlocked",
       [&] {
         const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
         sweep();
         ::close(fd);
         return fd >= 0;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Touch(leftover, "another program's work");
    ASSERT_TRUE(c.sweepWhile()) << "the other process could not open the file";
    EXPECT_EQ(fs::exists(leftover), c.kept);
    if (c.kept) {
      std::string back;
      ASSERT_TRUE(ReadWholeFile(leftover, back));
      EXPECT_EQ(back, "another program's work");
    }
  }
  // Once nobody has it open, it goes.
  sweep();
  EXPECT_FALSE(fs::exists(leftover));
}

// The half of the open-elsewhere check that looks through /proc, for file systems that grant no
// lease (ext4 and tmpfs always grant one, so the sweep above never reaches it): every holder of
// the file is seen, under any of its names, in this process or another; the descriptor asked
// about is not a holder. Asked as a user's program asks it: each case runs in a child process
// that has become another user (uid 12345), its holders too (root's processes, pid 1 among them,
// are then another user's, whose descriptors it may not read and passes over). Passed over with a
// printed line where the test cannot take on another user.
TEST(Files, TheProcHalfOfTheOpenCheckSeesEveryHolder) {
  test::TempDir dir;
  const std::string file = dir / ".w.LH.0123456789ab.tmp", second = dir / "另一个名字.tmp";
  Touch(file, "half");
  ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
  constexpr uid_t kUser = 12345;
  // The calling process becomes the user, as a user's program is (its /proc entry its own).
  const auto becomeUser = [] {
    return ::setresgid(kUser, kUser, kUser) == 0 && ::setresuid(kUser, kUser, kUser) == 0 &&
           ::prctl(PR_SET_DUMPABLE, 1) == 0;
  };
  enum Holding { Nobody, AnotherWriting, AnotherReadingTheOtherName, ThisProcessToo };
  struct Case {
    const char* what;
    Holding holding;
    bool open;
  } cases[] = {
      {"held by nobody", Nobody, false},
      {"open for writing in another process", AnotherWriting, true},
      {"open for reading in another process, under its other name", AnotherReadingTheOtherName,
       true},
      {"open in this process through another descriptor", ThisProcessToo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fflush(nullptr);
    const pid_t asker = ::fork();
    ASSERT_GE(asker, 0);
    if (asker == 0) {
      // Exit code: 0 not open, 1 open, 2 the case could not be made.
      const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      std::optional<Holder> other;
      int another = -1;
      if (c.holding == AnotherWriting) other.emplace(file, O_WRONLY | O_APPEND, becomeUser);
      if (c.holding == AnotherReadingTheOtherName) other.emplace(second, O_RDONLY, becomeUser);
      if (c.holding == ThisProcessToo) another = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || (other && other->pid <= 0) || (c.holding == ThisProcessToo && another < 0) ||
          !becomeUser())
        ::_exit(2);
      ::_exit(OpenElsewhere(fd, false) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(asker, &status, 0), asker);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
      std::cout << "[ passed over ] " << c.what << ": cannot take on another user here\n";
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status) == 1, c.open);
  }
}

// A FUSE view of a folder (bindfs) in place of one the sweep clears: the lease on the view is
// granted while another program holds the half file open through the folder under it, and /proc
// names the file under it, not the view's. The sweep passes over the view whole; on the folder
// itself it keeps what is held and removes what is not. As root only, with a printed line where
// the view cannot be mounted.
TEST(Files, TheSweepRemovesNothingThroughAFuseView) {
  ASSERT_TRUE(test::ToolInstalled("bindfs"));
  test::TempDir dir;
  const std::string under = dir / "同步文件夹", view = dir / "招标文件";
  fs::create_directories(under);
  fs::create_directories(view);
  const std::string held = "教学楼.LHZ.tmp~0123456789ab", free = ".教学楼.LH.0123456789ab.tmp";
  Touch(under + "/" + held, "the sync client's copy under way");
  Touch(under + "/" + free, "half");
  const auto ours = [](std::string_view name) {
    return name == "教学楼.LHZ.tmp~0123456789ab" || name == ".教学楼.LH.0123456789ab.tmp";
  };
  {
    test::FuseView fuse(under, view);
    if (!fuse.ok()) {
      std::cout << "[ passed over ] a FUSE view: bindfs cannot mount one here\n";
      return;
    }
    Holder client(under + "/" + held, O_WRONLY | O_APPEND);
    ASSERT_GT(client.pid, 0);
    RemoveLeftoverTempsInFolder(view, ours);
    RemoveLeftoverTemps(view + "/教学楼.LH", ours);
    EXPECT_TRUE(fs::exists(under + "/" + held)) << "removed while held through the folder under it";
    EXPECT_TRUE(fs::exists(under + "/" + free)) << "a FUSE view was swept";
    RemoveLeftoverTempsInFolder(under, ours);
    EXPECT_TRUE(fs::exists(under + "/" + held));
    EXPECT_FALSE(fs::exists(under + "/" + free));
  }
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(under + "/" + held, bytes) &&
              bytes == "the sync client's copy under way");
}

// Written in pieces: nothing of the new content shows until Commit, and a writer dropped before
// Commit leaves the old file and no temporary file behind.
TEST(Files, AtomicWriteInPiecesShowsOnlyWhenCommitted) {
  test::TempDir dir;
  const std::string path = dir / "out.xml";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  std::string back;
  {
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.Write("<a>"));
    ASSERT_TRUE(w.Write("</a>"));
    ASSERT_TRUE(ReadWholeFile(path, back));
    EXPECT_EQ(back, "old");
  }
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"out.xml"}));

  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.Write("<a>"));
  ASSERT_TRUE(w.Write("</a>"));
  ASSERT_TRUE(w.Commit());
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "<a></a>");
  EXPECT_EQ(ListFilesSorted(dir.path()), (std::vector<std::string>{"out.xml"}));
  EXPECT_FALSE(w.Write("more"));  // committed: the writer is closed
}

TEST(Files, ReadWholeFileErrors) {
  test::TempDir dir;
  std::string out = "unchanged", error;
  EXPECT_FALSE(ReadWholeFile(dir / "missing", out, &error));
  EXPECT_EQ(out, "unchanged");
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(dir.path(), out, &error));
}

// Whole files of several sizes come back byte for byte: empty, one byte, around the 64 KiB a
// single read may return, and several MiB; a pipe (no size known beforehand) as well.
TEST(Files, ReadWholeFileReturnsEveryByte) {
  test::TempDir dir;
  for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537),
                      size_t(3) << 20}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xff);
    const std::string path = dir / ("f" + std::to_string(size));
    { std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size)); }
    std::string back = "old";
    ASSERT_TRUE(ReadWholeFile(path, back)) << size;
    EXPECT_TRUE(back == bytes) << size;
  }
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sent(200000, 'x');
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << sent; });
  std::string back;
  EXPECT_TRUE(ReadWholeFile(fifo, back));
  writer.join();
  EXPECT_EQ(back.size(), sent.size());
  EXPECT_TRUE(back == sent);
}

TEST(Files, IsInsideFolder) {
  test::TempDir dir;
  fs::create_directories(dir / "root/sub");
  fs::create_directories(dir / "rootx");
  fs::create_directory_symlink(dir / "rootx", dir / "root/link");
  const std::string root = dir / "root";
  EXPECT_TRUE(IsInsideFolder(root, root));
  EXPECT_TRUE(IsInsideFolder(root + "/", root));
  EXPECT_TRUE(IsInsideFolder(root + "/sub", root));
  EXPECT_TRUE(IsInsideFolder(root + "/sub/new/deeper", root));  // need not exist
  EXPECT_FALSE(IsInsideFolder(dir / "rootx", root));            // shared prefix is not enough
  EXPECT_FALSE(IsInsideFolder(root + "/sub/../../rootx", root));
  EXPECT_FALSE(IsInsideFolder(root + "/link/file", root));  // a link leading out is outside
  EXPECT_FALSE(IsInsideFolder("", root));
  EXPECT_FALSE(IsInsideFolder(root, ""));
}

TEST(Files, ClearFolderRefusesDangerousTargets) {
  test::TempDir dir;
  fs::create_directories(dir / "home/user/work");
  fs::create_directories(dir / "managed/temp");
  fs::create_directories(dir / "outside");
  Touch(dir / "outside/precious");
  fs::create_directory_symlink(dir / "outside", dir / "managed/escape");
  HomeGuard home(dir / "home/user");
  struct Case {
    std::string folder;
    std::string root;
  } cases[] = {
      {"", dir / "managed"},
      {"/", "/"},
      {"/", dir / "managed"},
      {dir / "home/user", dir / "home"},                 // the home folder
      {dir / "home/user/", dir / "home"},
      {dir / "home", dir.path()},                        // a folder holding the home folder
      {dir / "home/user/work/..", dir / "home"},         // home reached through ".."
      {dir / "outside", dir / "managed"},                // not inside the managed folder
      {dir / "managed/temp/../../outside", dir / "managed"},
      {dir / "managed/temp", ""},                        // nothing is managed
      {dir / "managed/temp", "/"},                       // the whole disc is not a managed folder
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ClearFolder(c.folder, c.root, &error)) << c.folder << " in " << c.root;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DeleteFolderTree(c.folder, c.root, &error)) << c.folder << " in " << c.root;
  }
  EXPECT_TRUE(fs::exists(dir / "outside/precious"));
  EXPECT_TRUE(fs::exists(dir / "home/user/work"));
  // A link leading out is never cleared through; deleting it removes the link alone.
  std::string error;
  EXPECT_FALSE(ClearFolder(dir / "managed/escape", dir / "managed", &error));
  EXPECT_TRUE(DeleteFolderTree(dir / "managed/escape", dir / "managed", &error)) << error;
  EXPECT_TRUE(fs::exists(dir / "outside/precious"));
  fs::create_directory_symlink(dir / "outside", dir / "managed/escape");
  // The managed folder itself may be cleared but not deleted.
  EXPECT_TRUE(ClearFolder(dir / "managed", dir / "managed"));
  EXPECT_FALSE(DeleteFolderTree(dir / "managed", dir / "managed"));
  EXPECT_TRUE(fs::exists(dir / "outside/precious"));  // the link was removed, not followed
}

TEST(Files, ClearFolderRemovesReadOnlyContentWithoutChangingDirectory) {
  test::TempDir dir;
  const std::string target = dir / "managed/Temp";
  fs::create_directories(target + "/a/b");
  fs::create_directories(dir / "outside");
  Touch(target + "/file.txt");
  Touch(target + "/a/b/deep.txt");
  Touch(dir / "outside/keep.txt");
  fs::create_symlink(dir / "outside/keep.txt", target + "/link-to-file");
  fs::create_directory_symlink(dir / "outside", target + "/a/link-to-dir");
  ::chmod((target + "/a/b/deep.txt").c_str(), 0444);
  ::chmod((target + "/a/b").c_str(), 0555);
  ::chmod((target + "/a").c_str(), 0500);

  const fs::path cwdBefore = fs::current_path();
  std::string error;
  ASSERT_TRUE(ClearFolder(target, dir / "managed", &error)) << error;
  EXPECT_EQ(fs::current_path(), cwdBefore);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));

  // Clearing an empty folder is fine; a missing one is an error.
  EXPECT_TRUE(ClearFolder(target, dir / "managed"));
  EXPECT_FALSE(ClearFolder(target + "/gone", dir / "managed", &error));
}

TEST(Files, DeleteFolderTree) {
  test::TempDir dir;
  const std::string target = dir / "managed/old";
  fs::create_directories(target + "/x");
  Touch(target + "/x/f");
  ::chmod((target + "/x/f").c_str(), 0400);
  ::chmod((target + "/x").c_str(), 0500);
  ::chmod(target.c_str(), 0500);
  std::string error;
  ASSERT_TRUE(DeleteFolderTree(target, dir / "managed", &error)) << error;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists(dir / "managed"));
  EXPECT_TRUE(DeleteFolderTree(target, dir / "managed"));  // already gone: nothing to do

  // A link standing in for the folder is removed itself; its target stays.
  fs::create_directories(dir / "elsewhere");
  Touch(dir / "elsewhere/f");
  fs::create_directory_symlink(dir / "elsewhere", dir / "managed/lnk");
  EXPECT_TRUE(DeleteFolderTree(dir / "managed/lnk", dir / "managed", &error)) << error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "managed/lnk")));
  EXPECT_TRUE(fs::exists(dir / "elsewhere/f"));
}

TEST(Files, RunningProgramIsNeverDeleted) {
  // A hard link is the same file as the running test program; made beside the program, so that
  // both are on one file system.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  test::TempDir dir(self.parent_path());
  fs::create_directories(dir / "managed/bin");
  std::error_code ec;
  fs::create_hard_link(self, dir / "managed/bin/self", ec);
  ASSERT_FALSE(ec) << "cannot link the test program: " << ec.message();
  Touch(dir / "managed/bin/other");
  std::string error;
  EXPECT_FALSE(DeleteFolderTree(dir / "managed/bin", dir / "managed", &error));
  EXPECT_NE(error.find("running program"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(dir / "managed/bin/self"));
  EXPECT_FALSE(fs::exists(dir / "managed/bin/other"));
}

// A folder of another place bound on a folder (a bind mount): the same file system, a mount all
// the same.
using test::BoundFolder;

// Every entry of the guarded walk (ClearFolder, DeleteFolderTree, RemoveOwnFolder,
// ReadyStagingFolder) over the folders it must leave alone: a tmpfs with four files mounted two
// levels inside, a folder of elsewhere bound inside (same file system), and a link leading out
// (its target 0755 with a file); a link in the folder's place; another user's folder; a tmpfs
// mounted on the folder itself. What is the program's goes; what is not stays, byte for byte and
// with its mode. Where this machine may not mount, the case is passed over with a printed line.
TEST(Files, TheWalkStaysOnItsOwnGround) {
  enum Layout { MountsInside, LinkInPlace, AnotherUsers, MountOn };
  enum Entry { Clear, Delete, RemoveOwn, Ready };
  struct Case {
    const char* name;
    Layout layout;
    Entry entry;
    bool result;
    bool oursGone;     // the folder's own files (and the link inside) are gone
    bool folderStays;  // the folder (or the link in its place) is still there
  };
  const Case cases[] = {
      {"ClearFolder, mounts inside", MountsInside, Clear, true, true, true},
      {"DeleteFolderTree, mounts inside", MountsInside, Delete, true, true, true},
      {"RemoveOwnFolder, mounts inside", MountsInside, RemoveOwn, true, true, true},
      // Emptied of what is ours, but not empty: not taken for staging.
      {"ReadyStagingFolder, mounts inside", MountsInside, Ready, false, true, true},
      {"ClearFolder, a link in its place", LinkInPlace, Clear, false, false, true},
      // The link itself goes, never what it leads to.
      {"DeleteFolderTree, a link in its place", LinkInPlace, Delete, true, false, false},
      {"RemoveOwnFolder, a link in its place", LinkInPlace, RemoveOwn, false, false, true},
      {"ReadyStagingFolder, a link in its place", LinkInPlace, Ready, false, false, true},
      {"RemoveOwnFolder, another user's", AnotherUsers, RemoveOwn, false, false, true},
      // Named to be emptied or removed, another user's folder is left whole.
      {"ClearFolder, another user's", AnotherUsers, Clear, false, false, true},
      {"DeleteFolderTree, another user's", AnotherUsers, Delete, false, false, true},
      {"ReadyStagingFolder, another user's", AnotherUsers, Ready, false, false, true},
      // A folder named for removal goes from the folder holding it: a mount on it stays whole.
      {"DeleteFolderTree, a tmpfs on it", MountOn, Delete, true, false, true},
      {"RemoveOwnFolder, a tmpfs on it", MountOn, RemoveOwn, true, false, true},
  };
  const char* const kMounted[] = {"a.ids", "b.ids", "c.idx", "d/e.xml"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string managed = dir / "managed", target = dir / "managed/lhTemp";
    const std::string outside = dir / "outside", bound = dir / "bound";
    fs::create_directories(outside);
    fs::create_directories(bound);
    Touch(outside + "/precious", "the user's");
    ::chmod(outside.c_str(), 0755);
    Touch(bound + "/keep.txt", "bound");
    fs::create_directories(managed);
    std::optional<test::SmallDisk> disk;
    std::optional<BoundFolder> bind;
    std::string mounted;  // where the four files are
    bool made = true;
    switch (c.layout) {
      case MountsInside:
        fs::create_directories(target + "/sub/m");
        fs::create_directories(target + "/b");
        Touch(target + "/file.txt");
        Touch(target + "/sub/deep.txt");
        fs::create_directory_symlink(outside, target + "/lnk");
        mounted = target + "/sub/m";
        made = disk.emplace(mounted, "size=1m").ok() && bind.emplace(bound, target + "/b").ok();
        break;
      case MountOn:
        fs::create_directories(target);
        mounted = target;
        made = disk.emplace(mounted, "size=1m").ok();
        break;
      case LinkInPlace:
        fs::create_directory_symlink(outside, target);
        break;
      case AnotherUsers:
        fs::create_directories(target);
        Touch(target + "/theirs.txt", "theirs");
        ::chmod(target.c_str(), 0750);
        made = ::chown(target.c_str(), 12345, 12345) == 0;
        break;
    }
    if (!made) {
      std::cout << "[ passed over ] " << c.name << ": cannot mount or give a folder away here\n";
      continue;
    }
    if (!mounted.empty())
      for (const char* f : kMounted) {
        fs::create_directories(fs::path(mounted + "/" + f).parent_path());
        Touch(mounted + "/" + f, f);
      }
    std::string error;
    bool result = false;
    switch (c.entry) {
      case Clear:
        result = ClearFolder(target, managed, &error);
        break;
      case Delete:
        result = DeleteFolderTree(target, managed, &error);
        break;
      case RemoveOwn:
        result = RemoveOwnFolder(target, &error);
        break;
      case Ready:
        result = ReadyStagingFolder(target + "/", managed, &error);
        break;
    }
    EXPECT_EQ(result, c.result) << error;
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), c.folderStays);
    if (c.layout == MountsInside) {
      for (const char* f : {"/file.txt", "/sub/deep.txt", "/lnk"})
        EXPECT_EQ(!fs::exists(fs::symlink_status(target + f)), c.oursGone) << f;
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(target + "/b/keep.txt", bytes) && bytes == "bound");
    }
    if (c.layout == AnotherUsers) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(target + "/theirs.txt", bytes) && bytes == "theirs");
      struct stat theirs {};
      EXPECT_EQ(::stat(target.c_str(), &theirs), 0);
      EXPECT_EQ(theirs.st_mode & 07777, 0750u) << "another user's folder changed its mode";
    }
    // What the file systems mounted there hold, and what the link leads to, as it was.
    if (!mounted.empty())
      for (const char* f : kMounted) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(mounted + "/" + f, bytes) && bytes == f) << f << " is gone";
      }
    std::string precious;
    EXPECT_TRUE(ReadWholeFile(outside + "/precious", precious) && precious == "the user's");
    struct stat st {};
    EXPECT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the link's target changed its mode";
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    bind.reset();
    disk.reset();
  }
}

// The program's folders are judged without following them, from below the folder the user chose
// for the program (which may itself be reached through a link) down to the folder in question:
// the first that is a link, another user's folder or a file is named, and MakeOwnFolder makes,
// writes and re-modes nothing there. The folder a link leads to keeps its files and its mode.
TEST(Files, ProgramFoldersAreJudgedWithoutFollowingThem) {
  enum Layout { Fresh, RootALink, MiddleALink, LastALink, MiddleTheirs, MiddleAFile, MiddleOwn };
  struct Case {
    const char* name;
    Layout layout;
    std::string foreign;  // below the root: the folder named; "" none
    FolderStanding standing;
    int errnum;  // MakeOwnFolder's refusal
  };
  const Case cases[] = {
      {"nothing made yet", Fresh, "", FolderStanding::Own, 0},
      {"the root a link", RootALink, "", FolderStanding::Own, 0},
      {"the folder on the way a link", MiddleALink, "a", FolderStanding::Link, ELOOP},
      {"the folder itself a link", LastALink, "a/b", FolderStanding::Link, ELOOP},
      {"the folder on the way another user's", MiddleTheirs, "a", FolderStanding::OtherUsers, EPERM},
      {"a file on the way", MiddleAFile, "a", FolderStanding::NotAFolder, ENOTDIR},
      {"the folder on the way the user's own", MiddleOwn, "", FolderStanding::Own, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string realRoot = dir / "home", outside = dir / "outside";
    fs::create_directories(realRoot);
    fs::create_directories(outside);
    Touch(outside + "/f0.xml", "the user's");
    ::chmod(outside.c_str(), 0751);
    std::string root = realRoot;
    switch (c.layout) {
      case Fresh:
        break;
      case RootALink:
        root = dir / "home-link";
        fs::create_directory_symlink(realRoot, root);
        break;
      case MiddleALink:
        fs::create_directory_symlink(outside, realRoot + "/a");
        break;
      case LastALink:
        fs::create_directories(realRoot + "/a");
        fs::create_directory_symlink(outside, realRoot + "/a/b");
        break;
      case MiddleTheirs:
        fs::create_directories(realRoot + "/a");
        ::chmod((realRoot + "/a").c_str(), 0755);
        if (::chown((realRoot + "/a").c_str(), 12345, 12345) != 0) {
          std::cout << "[ passed over ] " << c.name << ": cannot give a folder away here\n";
          continue;
        }
        break;
      case MiddleAFile:
        Touch(realRoot + "/a", "a file");
        break;
      case MiddleOwn:
        fs::create_directories(realRoot + "/a");
        ::chmod((realRoot + "/a").c_str(), 0755);
        break;
    }
    const std::string folder = root + "/a/b/";
    const ForeignFolder found = FirstForeignFolder(folder, root + "/");
    EXPECT_EQ(found.path, c.foreign.empty() ? "" : root + "/" + c.foreign);
    if (found) EXPECT_EQ(found.standing, c.standing);

    errno = 0;
    ForeignFolder refused;
    const bool made = MakeOwnFolder(folder, root, nullptr, &refused);
    EXPECT_EQ(made, c.foreign.empty());
    if (made) {
      struct stat st {};
      ASSERT_EQ(::stat((realRoot + "/a/b").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    } else {
      EXPECT_EQ(errno, c.errnum);
      EXPECT_EQ(refused.path, found.path);
    }
    // The folder a link leads to: the same file, nothing new, the same mode.
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    if (c.layout == MiddleTheirs) {
      ASSERT_EQ(::stat((realRoot + "/a").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      EXPECT_FALSE(fs::exists(realRoot + "/a/b"));
    }
  }
  // The words that name such a folder.
  EXPECT_EQ(ForeignFolderText({"/home/王工/tenderloom/我的工程", FolderStanding::Link},
                              "TENDERLOOM_HOME", "打开"),
            "不能使用文件夹“/home/王工/tenderloom/我的工程/”：它是一个链接，指向别处。本程序不会通过"
            "它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 TENDERLOOM_HOME "
            "指向另一个文件夹，然后再打开。");
  EXPECT_EQ(ForeignFolderText({"/c/tenderloom/报表运行", FolderStanding::OtherUsers},
                              "XDG_CACHE_HOME", "试"),
            "不能使用文件夹“/c/tenderloom/报表运行/”：它属于另一个用户。本程序不会通过它删除或写入"
            "文件，也不改变它的权限。请移走它，或把环境变量 XDG_CACHE_HOME 指向另一个文件夹，然后再试。");
  EXPECT_EQ(ForeignFolderText({"/c/t/CGS", FolderStanding::NotAFolder}, "TENDERLOOM_HOME", "运行"),
            "不能使用文件夹“/c/t/CGS/”：它不是文件夹。本程序不会通过它删除或写入文件，也不改变它的"
            "权限。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再运行。");
}

// A folder of the user's bound onto a folder of the program's that the program fills with files of
// its own choosing or stages in (TempDir/, 招标文件/, an opened package's 我的工程/投标文件/): where
// the caller asks for mounts, it is not the program's own, and neither readying it to write into
// nor readying it as a staging folder writes, removes or re-modes anything in it. Where mounts are
// not asked, or the mount is above the folder they are asked below (the work folder on a disk of
// its own), the folder is the program's. As root only, with a printed line where the test may not
// mount.
TEST(Files, AFolderOfTheUsersBoundInPlaceIsNotTheProgramsWhereMountsAreJudged) {
  struct Case {
    const char* bound;        // below home: where the user's folder is bound
    const char* folder;       // below home: the folder judged
    const char* mountsBelow;  // below home ("" home itself)
    const char* foreign;      // below home: the folder named ("" none)
  } cases[] = {
      {"TempDir", "TempDir", "", "TempDir"},
      {"招标文件", "招标文件", "", "招标文件"},
      {"我的工程/投标文件", "我的工程/投标文件", "我的工程", "我的工程/投标文件"},
      {"招标文件", "招标文件/子文件夹", "", "招标文件"},
      {"我的工程", "我的工程/投标文件", "我的工程", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bound) + " bound, " + c.folder + " judged");
    test::TempDir dir;
    const std::string home = dir / "home", user = dir / "用户的文件夹";
    fs::create_directories(home + "/" + c.folder);
    fs::create_directories(user);
    Touch(user + "/f0.xml", "the user's");
    ::chmod(user.c_str(), 0751);
    test::BoundFolder bound(user, home + "/" + c.bound);
    if (!bound.ok()) {
      std::cout << "[ passed over ] a bound folder: the test may not mount here\n";
      return;
    }
    const std::string folder = home + "/" + c.folder + "/";
    const std::string below = *c.mountsBelow ? home + "/" + c.mountsBelow : home;
    const std::string named = *c.foreign ? home + "/" + c.foreign : "";
    EXPECT_FALSE(FirstForeignFolder(folder, home)) << "mounts judged where they were not asked";
    const ForeignFolder found = FirstForeignFolder(folder, home, below);
    EXPECT_EQ(found.path, named);
    EXPECT_EQ(found.standing, named.empty() ? FolderStanding::Own : FolderStanding::Mounted);

    errno = 0;
    ForeignFolder refused;
    EXPECT_EQ(ReadyOwnFolder(folder, home, below, &refused, nullptr, true), named.empty());
    EXPECT_EQ(refused.path, named);
    if (!named.empty()) {
      EXPECT_EQ(errno, EXDEV);
      ForeignFolder staged;
      EXPECT_FALSE(ReadyStagingFolder(home + "/" + c.bound, home, nullptr, &staged));
      EXPECT_EQ(staged.path, home + "/" + c.bound);
      EXPECT_EQ(staged.standing, FolderStanding::Mounted);
      // The user's folder: its one file, its bytes, its mode.
      struct stat st {};
      ASSERT_EQ(::stat(user.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0751u);
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(user + "/f0.xml", bytes) && bytes == "the user's");
      EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 1);
    }
  }
  EXPECT_EQ(ForeignFolderText({"/home/王工/tenderloom/TempDir", FolderStanding::Mounted},
                              "TENDERLOOM_HOME", "打开"),
            "不能使用文件夹“/home/王工/tenderloom/TempDir/”：另一个文件系统挂载在它上面。本程序不会"
            "通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 TENDERLOOM_HOME "
            "指向另一个文件夹，然后再打开。");
}

// A file marked immutable cannot be removed, by root neither: the walk removes everything else,
// keeps what it was told to keep, and names the entry that stayed with the system's reason.
// Passed over with a printed line where the mark cannot be set (not root, or tmpfs).
TEST(Files, AWalkNamesWhatStayedAndKeepsWhatItIsToldTo) {
  test::TempDir dir;
  const std::string managed = dir / "home", work = managed + "/我的工程";
  fs::create_directories(work + "/卡住的文件夹");
  fs::create_directories(work + "/投标文件");
  fs::create_directories(work + "/项目/子");
  for (const char* f : {"f0.xml", "卡住的文件夹/锁定.txt", "卡住的文件夹/别的.txt",
                        "投标文件/包.tbs", "项目/子/a.ids"})
    Touch(work + "/" + f, f);
  test::ImmutableFile stuck(work + "/卡住的文件夹/锁定.txt");
  if (!stuck.ok()) {
    std::cout << "[ passed over ] an immutable file: the mark cannot be set here\n";
    return;
  }
  std::string error;
  WalkFailure stayed;
  EXPECT_FALSE(ClearFolderKeeping(work + "/", managed, {"投标文件"}, &error, &stayed));
  EXPECT_EQ(stayed.path, work + "/卡住的文件夹/锁定.txt");
  EXPECT_EQ(stayed.errnum, EPERM);
  EXPECT_EQ(FileErrorText(stayed.errnum), "没有权限");
  for (const char* gone : {"f0.xml", "卡住的文件夹/别的.txt", "项目"})
    EXPECT_FALSE(fs::exists(work + "/" + gone)) << gone;
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(work + "/卡住的文件夹/锁定.txt", bytes) && bytes == "卡住的文件夹/锁定.txt");
  EXPECT_TRUE(ReadWholeFile(work + "/投标文件/包.tbs", bytes) && bytes == "投标文件/包.tbs");

  // Removing the folder holding it: the same entry named.
  WalkFailure again;
  EXPECT_FALSE(DeleteFolderTree(work + "/卡住的文件夹", managed, &error, &again));
  EXPECT_EQ(again.path, work + "/卡住的文件夹/锁定.txt");
  EXPECT_EQ(again.errnum, EPERM);
}

// Another user's folder left inside a folder of the program's is not the program's either: the
// walk, root's too, neither enters nor removes it, removes the rest and names it (EPERM, "没有权限").
TEST(Files, TheWalkLeavesAnotherUsersFolderInsideWholeAndNamesIt) {
  test::TempDir dir;
  const std::string managed = dir / "home", work = managed + "/我的工程";
  fs::create_directories(work + "/别人留下的文件夹");
  Touch(work + "/别人留下的文件夹/他们的.txt", "theirs");
  Touch(work + "/f0.xml");
  ::chmod((work + "/别人留下的文件夹").c_str(), 0777);
  if (::chown((work + "/别人留下的文件夹").c_str(), 12345, 12345) != 0) {
    std::cout << "[ passed over ] another user's folder: cannot give a folder away here\n";
    return;
  }
  std::string error;
  WalkFailure stayed;
  EXPECT_FALSE(ClearFolder(work, managed, &error, &stayed));
  EXPECT_EQ(stayed.path, work + "/别人留下的文件夹");
  EXPECT_EQ(FileErrorText(stayed.errnum), "没有权限");
  EXPECT_FALSE(fs::exists(work + "/f0.xml"));
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(work + "/别人留下的文件夹/他们的.txt", bytes) && bytes == "theirs");
}

// The sweep of half-written files in a folder given with its trailing '/': through a link in the
// folder's place (the system follows one given so even under O_NOFOLLOW) and in another user's
// folder nothing goes; in the user's own folder the half file goes and the rest stays.
TEST(Files, TheLeftoverSweepNeverFollowsALinkNorEntersAnotherUsersFolder) {
  test::TempDir dir;
  const std::string outside = dir / "outside", link = dir / "招标文件", own = dir / "投标文件",
                    theirs = dir / "他人的";
  for (const std::string& f : {outside, own, theirs}) {
    fs::create_directories(f);
    Touch(f + "/y.LHZ.tmp~0123456789ab", "half");
    Touch(f + "/y.LHZ", "whole");
  }
  fs::create_directory_symlink(outside, link);
  const bool gaveAway = ::chown(theirs.c_str(), 12345, 12345) == 0;
  auto half = [](std::string_view name) { return name == "y.LHZ.tmp~0123456789ab"; };
  RemoveLeftoverTempsInFolder(link + "/", half);
  RemoveLeftoverTempsInFolder(theirs + "/", half);
  RemoveLeftoverTempsInFolder(own + "/", half);
  EXPECT_TRUE(fs::exists(outside + "/y.LHZ.tmp~0123456789ab")) << "swept through the link";
  if (gaveAway)
    EXPECT_TRUE(fs::exists(theirs + "/y.LHZ.tmp~0123456789ab")) << "swept another user's folder";
  else
    std::cout << "[ passed over ] another user's folder: cannot give a folder away here\n";
  EXPECT_FALSE(fs::exists(own + "/y.LHZ.tmp~0123456789ab"));
  for (const std::string& f : {outside, own, theirs}) EXPECT_TRUE(fs::exists(f + "/y.LHZ"));
}

// The system's error numbers a user meets are said in words; only one none of them names is a
// number.
TEST(Files, ErrorNumbersAreSaidInWords) {
  const struct {
    int errnum;
    const char* said;
  } cases[] = {
      {ENOSPC, "磁盘空间不足"},
      {EROFS, "磁盘是只读的"},
      {EBUSY, "文件正被占用，或另一个文件系统挂载在它上面"},
      {ETXTBSY, "文件正被运行中的程序占用"},
      {EAGAIN, "文件正被另一个程序锁定"},
      {EXDEV, "文件与它的临时文件不在同一个文件系统上"},
      {ELOOP, "该处是一个链接"},
      {ENXIO, "该处是设备或管道，不是普通文件"},
      {ENFILE, "打开的文件太多"},
      {ENOMEM, "内存不足"},
      {ESTALE, "网络上的文件已失效"},
      {EOPNOTSUPP, "该处的文件系统不支持此操作"},
      {ECHILD, "系统错误10"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileErrorText(c.errnum), c.said) << c.errnum;
}

TEST(Files, ListFilesSorted) {
  test::TempDir dir;
  for (const char* n : {"b.pdf", "A.PDF", "c.txt", "d.Pdf", "pdf", "x.pdfx"}) Touch(dir / n);
  fs::create_directory(dir / "e.pdf");  // folders are not files
  EXPECT_EQ(ListFilesSorted(dir.path(), ".pdf"),
            (std::vector<std::string>{"A.PDF", "b.pdf", "d.Pdf"}));
  EXPECT_EQ(ListFilesSorted(dir.path(), "PDF"),
            (std::vector<std::string>{"A.PDF", "b.pdf", "d.Pdf"}));
  EXPECT_EQ(ListFilesSorted(dir.path()).size(), 6u);
  EXPECT_TRUE(ListFilesSorted(dir / "missing").empty());
}

TEST(Files, PrivateFoldersAndFilesAreTheUsersAlone) {
  test::TempDir dir;
  auto mode = [](const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  const mode_t oldMask = ::umask(022);
  // Missing folders on the way are made private as well; an existing open one is narrowed.
  EXPECT_TRUE(MakePrivateFolder(dir / "a/b/c/"));
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms(0755));
  EXPECT_TRUE(MakePrivateFolder(dir / "open"));
  Touch(dir / "file");
  std::string error;
  EXPECT_FALSE(MakePrivateFolder(dir / "file", &error));
  EXPECT_FALSE(error.empty());
  // A private write gives 0600 also when it replaces a file others could read.
  Touch(dir / "shared.txt", "old");
  fs::permissions(dir / "shared.txt", fs::perms(0644));
  EXPECT_TRUE(WriteFilePrivate(dir / "shared.txt", "new"));
  Touch(dir / "ro.txt", "original");
  fs::permissions(dir / "ro.txt", fs::perms(0444));
  EXPECT_TRUE(CopyFilePrivate(dir / "ro.txt", dir / "copy.txt"));
  ::umask(oldMask);
  for (const char* folder : {"a", "a/b", "a/b/c", "open"}) EXPECT_EQ(mode(dir / folder), 0700u);
  EXPECT_EQ(mode(dir / "shared.txt"), 0600u);
  EXPECT_EQ(mode(dir / "copy.txt"), 0600u);
  std::ifstream in(dir / "copy.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "original");
  EXPECT_TRUE(OthersMayRead(dir / "ro.txt"));
  EXPECT_FALSE(OthersMayRead(dir / "copy.txt"));
}

}  // namespace
}  // namespace tl
