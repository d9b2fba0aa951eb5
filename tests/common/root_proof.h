#pragma once
// Failures that bind a test run by root as well (CI runs as root): permission bits alone do not,
// since root overrides them. Two ways that need no mount and no second user:
// - FileSizeLimit: the process may make no file longer than a given size, so a write past it
//   fails as on a full disk (EFBIG); the limit binds root too.
// - RunWithoutPermissionOverride: a child process that has given up the capabilities by which
//   root reads and writes what the permission bits forbid, so they bind it as they bind a user.
// - SmallDisk: a file system of a few blocks or files mounted on a folder, full as a real disk
//   is (ENOSPC, no file left); only where the test may mount (root with CAP_SYS_ADMIN).
// - ReadOnlyFolder: a folder bound read-only onto itself, its files all there (EROFS, which
//   binds root too); only where the test may mount.
// - ImmutableFile: a file marked immutable, which nobody, root included, may remove, rename or
//   change (EPERM), nor remove the folder holding it; only for root (CAP_LINUX_IMMUTABLE) on a
//   file system that keeps the mark (ext4, xfs, btrfs; not tmpfs).
// And what a user may put in place of a folder of the program's by a mount, where the test may
// mount: BoundFolder (a folder of the user's bound there) and FuseView (a FUSE view of another
// folder, made by bindfs); and FullWorkFolder, the work folder on a disk that is full (its files
// carried over, no byte or no file left), where it is the program's own.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tl::test {

// The three kinds of place put where a file of the program's was, as the refusals name why: a
// link to a file of the user's, another user's file, a file of the user's bound there.
enum class NotOurs { Link, Theirs, Bound };
struct NotOursKind {
  const char* name;
  NotOurs at;
  const char* why;
};
inline constexpr NotOursKind kNotOursKinds[] = {
    {"a link to the user's file", NotOurs::Link, "它是一个链接，指向别处"},
    {"another user's file", NotOurs::Theirs, "它属于另一个用户"},
    {"a file of the user's bound there", NotOurs::Bound, "另一个文件挂载在它上面"},
};

// While alive, no file of this process may grow beyond `bytes`: the write that would is cut
// short and the next one fails with EFBIG. Keep the scope to the call under test: the limit
// holds for the test's own output files as well.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // The signal would end the process; ignored, the write returns the error instead.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit now = old_;
    now.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &now) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

// Runs `fn` in a forked child without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER (in
// none of its capability sets, so it cannot take them back). Returns what `fn` returned, or
// nullopt when the child could not give them up or did not end normally. `fn` must not use
// the test framework's assertions: they would be recorded in the child only; return a text
// the test then checks.
inline std::optional<std::string> RunWithoutPermissionOverride(
    const std::function<std::string()>& fn) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &head, data) != 0) ::_exit(3);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      const unsigned bit = 1u << (cap % 32);
      data[cap / 32].effective &= ~bit;
      data[cap / 32].permitted &= ~bit;
      data[cap / 32].inheritable &= ~bit;
    }
    if (::syscall(SYS_capset, &head, data) != 0) ::_exit(3);
    const std::string out = fn();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t w = ::write(pipeFds[1], out.data() + done, out.size() - done);
      if (w <= 0) ::_exit(4);
      done += size_t(w);
    }
    ::_exit(0);  // no exit handlers: they belong to the parent's test run
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, size_t(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return out;
}

// While alive, a tmpfs mounted on the existing folder `at` with `options` ("size=4k",
// "nr_inodes=1": no file can be made in it). ok() is false when mounting is not allowed here;
// the mount is taken away when the object goes.
class SmallDisk {
 public:
  SmallDisk(std::string at, const std::string& options) : at_(std::move(at)) {
    ok_ = ::mount("tenderloom-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  ("mode=0700," + options).c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string at_;
  bool ok_ = false;
};

// Fills the file system of `file`'s folder (a SmallDisk): ever smaller pieces, down to one byte,
// until it takes no more.
inline void FillDisk(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(size_t(1) << 16, 'x');
  for (size_t piece : {block.size(), size_t(4096), size_t(1)})
    while (fd >= 0 && ::write(fd, block.data(), piece) == ssize_t(piece)) {
    }
  if (fd >= 0) ::close(fd);
}

// While alive, the existing folder `at` is bound read-only onto itself: everything in it reads as
// before, and nothing can be written, made or removed in it (EROFS). ok() is false when mounting
// is not allowed here; the binding is taken away when the object goes.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string at) : at_(std::move(at)) {
    if (::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    bound_ = true;
    ok_ = ::mount(nullptr, at_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    if (bound_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string at_;
  bool bound_ = false, ok_ = false;
};

// While alive, the existing regular file `path` is immutable: it cannot be removed, renamed or
// written, and the folder holding it cannot be removed. ok() is false where the mark cannot be
// set here (not root, or a file system without it); the mark is taken away when the object goes.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path) : path_(std::move(path)) { ok_ = Set(true); }
  ~ImmutableFile() {
    if (ok_) Set(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool ok() const { return ok_; }

 private:
  bool Set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

// While alive, the existing folder `from` is bound onto the existing folder `at`: what is in
// `from` is seen through `at`, and what is written through `at` lands in `from`. ok() is false
// when mounting is not allowed here; the binding is taken away when the object goes.
class BoundFolder {
 public:
  BoundFolder(const std::string& from, std::string at) : at_(std::move(at)) {
    ok_ = ::mount(from.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BoundFolder() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BoundFolder(const BoundFolder&) = delete;
  BoundFolder& operator=(const BoundFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string at_;
  bool ok_ = false;
};

// While alive, a FUSE view of the existing folder `from` is mounted on the existing folder `at`
// by bindfs (scripts/install-deps.sh installs it): its files are the view's to the kernel, so a
// lease asked on one knows nothing of a descriptor held through `from`. ok() is false when the
// view cannot be mounted here (no /dev/fuse, mounting not allowed); it goes with the object.
class FuseView {
 public:
  FuseView(const std::string& from, std::string at) : at_(std::move(at)) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
      }
      ::execlp("bindfs", "bindfs", from.c_str(), at_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    struct statfs fs {};
    mounted_ = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    // FUSE_SUPER_MAGIC: the view is there.
    ok_ = mounted_ && ::statfs(at_.c_str(), &fs) == 0 && fs.f_type == 0x65735546;
  }
  ~FuseView() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  FuseView(const FuseView&) = delete;
  FuseView& operator=(const FuseView&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string at_;
  bool mounted_ = false, ok_ = false;
};

namespace full_folder {

namespace fs = std::filesystem;

// Copies what `from` holds into `to` (both existing folders), folders and files.
inline void CopyInto(const std::string& from, const std::string& to) {
  for (const auto& e : fs::directory_iterator(from))
    fs::copy(e.path(), to + "/" + e.path().filename().string(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

inline size_t EntriesBelow(const std::string& folder) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it)
    ++n;
  return n;
}

}  // namespace full_folder

// The work folder full while alive: a tmpfs is mounted beside it, what the work folder holds is
// carried into a folder of the tmpfs (every file still there) which is bound over the work
// folder, and the tmpfs is filled outside that folder, its bytes or its files, until the system
// refuses; then `leave` pages (or files) are given back, room for a step before the one that
// is to fail. The filling lies where the program does not clear: emptying the work folder before
// an unpacking frees nothing.
class FullWorkFolder {
 public:
  FullWorkFolder(const std::string& work, const std::string& disk, bool noFileLeft,
                 size_t leave = 0)
      : work_(work) {
    std::filesystem::create_directories(disk);
    const std::string options =
        noFileLeft ? "size=64m,nr_inodes=" + std::to_string(full_folder::EntriesBelow(work) + 64)
                   : "size=8m";
    disk_.emplace(disk, options);
    if (!disk_->ok()) return;
    const std::string carried = disk + "/工作文件夹";
    std::filesystem::create_directories(carried);
    full_folder::CopyInto(work, carried);
    if (::mount(carried.c_str(), work.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    bound_ = true;
    if (noFileLeft) {
      int made = 0;
      for (;; ++made) {
        const int fd = ::open((disk + "/填充" + std::to_string(made)).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) break;
        ::close(fd);
      }
      for (size_t i = 0; i < leave && made > 0; ++i)
        ::unlink((disk + "/填充" + std::to_string(--made)).c_str());
    } else {
      // Ever smaller pieces, down to one byte, until no page is left.
      const int fd = ::open((disk + "/填充").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(size_t(1) << 16, 'x');
      for (size_t piece : {block.size(), size_t(4096), size_t(1)})
        while (fd >= 0 && ::write(fd, block.data(), piece) == ssize_t(piece)) {
        }
      // Each page the file gives back is one its end no longer needs.
      struct stat st {};
      if (fd >= 0 && leave > 0 && ::fstat(fd, &st) == 0)
        (void)!::ftruncate(fd, std::max<off_t>(0, st.st_size - off_t(leave) * 4096));
      if (fd >= 0) ::close(fd);
    }
    ok_ = true;
  }
  ~FullWorkFolder() {
    if (bound_) ::umount2(work_.c_str(), MNT_DETACH);
  }
  FullWorkFolder(const FullWorkFolder&) = delete;
  FullWorkFolder& operator=(const FullWorkFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string work_;
  std::optional<SmallDisk> disk_;  // unmounted after the binding went
  bool bound_ = false, ok_ = false;
};

}  // namespace tl::test
