#include "tenderloom/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Errno(int e) { return std::strerror(e); }

// Longest part of the target's name kept in the name of its temporary file.
constexpr size_t kTempBaseLength = 200;

// Closes a descriptor on scope exit.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Absolute, ".."-free form of `path`: the existing leading part has its symbolic links
// resolved, the rest is normalised lexically. With `keepLast` the last component is not
// resolved even when it is a link, so a link is judged by where it sits, not where it points.
std::string NormalPath(const std::string& path, bool keepLast) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return {};
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  p = fs::path(s);
  if (keepLast && p.has_parent_path() && p != p.root_path()) {
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return {};
    p = parent / p.filename();
  } else {
    p = fs::weakly_canonical(p, ec);
    if (ec) return {};
  }
  s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsInsideNormal(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  if (path == root) return true;
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// The refusals shared by ClearFolder and DeleteFolderTree. On success `normal` holds the
// folder's normalised path (its last component not resolved).
bool CheckTarget(const std::string& folder, const std::string& managedRoot, std::string& normal,
                 std::string* error) {
  if (folder.empty()) {
    SetError(error, "Refusing to remove: no folder given");
    return false;
  }
  normal = NormalPath(folder, true);
  if (normal.empty() || normal == "/") {
    SetError(error, "Refusing to remove the contents of \"" + folder + "\": it is the root folder");
    return false;
  }
  const char* home = std::getenv("HOME");
  passwd pwBuf {};
  passwd* pw = nullptr;
  char strings[4096];
  if ((!home || !*home) && ::getpwuid_r(::getuid(), &pwBuf, strings, sizeof strings, &pw) == 0 && pw)
    home = pw->pw_dir;
  if (home && *home) {
    const std::string h = NormalPath(home, false);
    if (!h.empty() && IsInsideNormal(h, normal)) {
      SetError(error, "Refusing to remove \"" + folder + "\": it is or contains the home folder");
      return false;
    }
  }
  if (managedRoot.empty()) {
    SetError(error, "Refusing to remove \"" + folder + "\": no managed folder given");
    return false;
  }
  const std::string root = NormalPath(managedRoot, false);
  if (root.empty() || root == "/" || !IsInsideNormal(normal, root)) {
    SetError(error, "Refusing to remove \"" + folder + "\": it is not inside \"" + managedRoot + "\"");
    return false;
  }
  return true;
}

// Identity of the running program's file, which folder removal never deletes.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
};

FileId RunningExecutable() {
  FileId id;
  struct stat st {};
  if (::stat("/proc/self/exe", &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.valid = true;
  }
  return id;
}

// Whether the folder `name` of the open directory `dirFd` (examined as `st`, without following a
// link) is where a file system is mounted: its device is not `dev`, that of the folder holding
// it, or the system marks it as the root of a mount (a bind mount of a folder of the same file
// system keeps the device).
bool MountedAt(int dirFd, const char* name, const struct stat& st, dev_t dev) {
  if (st.st_dev != dev) return true;
  struct statx stx {};
  return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &stx) == 0 &&
         (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether a file system is mounted on the folder `path` (examined as `st`, not followed), judged
// from the folder holding it, whose device goes to `parentDev`; nullopt (errno set) when that
// folder cannot be examined.
std::optional<bool> MountedOnFolder(const std::string& path, const struct stat& st,
                                    dev_t& parentDev) {
  const fs::path fp(path);
  const std::string parent = fp.has_parent_path() ? fp.parent_path().string() : ".";
  Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat pst {};
  if (parentFd.fd < 0 || ::fstat(parentFd.fd, &pst) != 0) return std::nullopt;
  parentDev = pst.st_dev;
  return MountedAt(parentFd.fd, fp.filename().c_str(), st, pst.st_dev);
}

// `path` without the slashes that end it ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Notes the first place a walk stopped short and why (EIO where the system gave no number).
void NoteWalkFailure(WalkFailure* failure, const std::string& path, int e) {
  if (failure && !*failure) {
    failure->path = path;
    failure->errnum = e ? e : EIO;
  }
}

// Removes every entry of the open directory `dirFd`, depth first, without following links and
// without changing the working directory. Read-only folders are made writable first (removing
// an entry needs write permission on its folder). Keeps going after a failure so as much as
// possible is removed; the first failure is reported.
//
// The walk stays on the file system of the folder it was given (`dev`): a folder below it on
// another device is a file system mounted there, which is not the program's to empty. It is
// left as it is, with the folders on the way to it (they cannot go while they hold it), and
// `kept` is set; that is no failure.
bool RemoveContents(int dirFd, dev_t dev, const std::string& shownPath, std::string* error,
                    int depth, const FileId& keep, bool& kept, WalkFailure* failure,
                    const std::vector<std::string>* keepNames = nullptr) {
  if (depth > 512) {
    SetError(error, "Folder tree too deep to remove: \"" + shownPath + "\"");
    NoteWalkFailure(failure, shownPath, ELOOP);
    return false;
  }
  std::vector<std::string> names;
  {
    const int dupFd = ::dup(dirFd);
    if (dupFd < 0) {
      const int e = errno;
      SetError(error, "Cannot read folder \"" + shownPath + "\": " + Errno(e));
      NoteWalkFailure(failure, shownPath, e);
      return false;
    }
    DIR* d = ::fdopendir(dupFd);
    if (!d) {
      const int e = errno;
      ::close(dupFd);
      SetError(error, "Cannot read folder \"" + shownPath + "\": " + Errno(e));
      NoteWalkFailure(failure, shownPath, e);
      return false;
    }
    ::rewinddir(d);
    while (dirent* ent = ::readdir(d)) {
      if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
      if (keepNames &&
          std::find(keepNames->begin(), keepNames->end(), ent->d_name) != keepNames->end())
        continue;
      names.emplace_back(ent->d_name);
    }
    ::closedir(d);
  }
  bool ok = true;
  std::string shown;
  auto fail = [&](const std::string& what, int e) {
    if (ok) SetError(error, what + " \"" + shown + "\": " + Errno(e));
    NoteWalkFailure(failure, shown, e);
    ok = false;
  };
  for (const std::string& name : names) {
    shown = shownPath + "/" + name;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail("Cannot examine", errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (MountedAt(dirFd, name.c_str(), st, dev)) {  // not entered, not touched
        kept = true;
        continue;
      }
      // Another user's folder is not the program's, whoever runs it: left whole, and named.
      if (st.st_uid != ::geteuid()) {
        fail("Not removing another user's folder", EPERM);
        continue;
      }
      if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
      Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd < 0) {
        fail("Cannot open folder", errno);
        continue;
      }
      // The folder opened must be the one examined (not one swapped in since, nor a mount).
      struct stat opened {};
      if (::fstat(sub.fd, &opened) != 0 || opened.st_dev != dev || opened.st_ino != st.st_ino) {
        kept = true;
        continue;
      }
      bool keptBelow = false;
      if (!RemoveContents(sub.fd, dev, shown, ok ? error : nullptr, depth + 1, keep, keptBelow,
                          failure))
        ok = false;
      if (keptBelow) {
        kept = true;
        continue;
      }
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail("Cannot remove folder", errno);
    } else if (keep.valid && S_ISREG(st.st_mode) && st.st_dev == keep.dev && st.st_ino == keep.ino) {
      if (ok) SetError(error, "Not removing \"" + shown + "\": it is the running program");
      NoteWalkFailure(failure, shown, ETXTBSY);
      ok = false;
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      fail("Cannot remove", errno);
    }
  }
  return ok;
}

// Opens `normal` as a real directory of this user's (not a link, not another user's) and makes
// it writable for its owner.
int OpenFolderForRemoval(const std::string& normal, const std::string& shown, std::string* error,
                         WalkFailure* failure) {
  struct stat st {};
  if (::lstat(normal.c_str(), &st) != 0) {
    const int e = errno;
    SetError(error, "Cannot open folder \"" + shown + "\": " + Errno(e));
    NoteWalkFailure(failure, WithoutTrailingSlashes(shown), e);
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, "\"" + shown + "\" is not a folder");
    NoteWalkFailure(failure, WithoutTrailingSlashes(shown), S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
    return -1;
  }
  // Another user's folder in the place of the program's is not the program's to empty, whatever
  // this user may do there.
  if (st.st_uid != ::geteuid()) {
    SetError(error, "Refusing to empty \"" + shown + "\": it belongs to another user");
    NoteWalkFailure(failure, WithoutTrailingSlashes(shown), EPERM);
    return -1;
  }
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(normal.c_str(), (st.st_mode & 07777) | S_IRWXU);
  const int fd = ::open(normal.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    SetError(error, "Cannot open folder \"" + shown + "\": " + Errno(e));
    NoteWalkFailure(failure, WithoutTrailingSlashes(shown), e);
  }
  return fd;
}

}  // namespace

std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  // An exact match wins anyway: when the name itself is there, the folder need not be listed.
  struct stat there {};
  if (name != "." && name != ".." &&
      ::lstat((dir.empty() ? name : prefix + name).c_str(), &there) == 0)
    return prefix + name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  bool exact = false;
  while (dirent* ent = ::readdir(d)) {
    const std::string_view n(ent->d_name);
    if (n == "." || n == "..") continue;
    if (n == name) {
      found = std::string(n);
      exact = true;
      break;
    }
    // Among several case variants the first in byte order wins, so the answer is stable.
    if (!exact && SameText(n, name) && (!found || n < *found)) found = std::string(n);
  }
  ::closedir(d);
  if (!found) return std::nullopt;
  return prefix + *found;
}

bool FileStampOf(const std::string& path, FileStamp& out) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.dev = uint64_t(st.st_dev);
  out.ino = uint64_t(st.st_ino);
  out.size = int64_t(st.st_size);
  out.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) {
    SetError(error, "Cannot open \"" + path + "\": " + Errno(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    SetError(error, "Cannot read \"" + path + "\": " + Errno(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, "Cannot read \"" + path + "\": it is a folder");
    return false;
  }
  // Read straight into the result (no copy through a buffer); the file may still grow or
  // shrink while it is read, so the size found is only where the reading starts.
  std::string data;
  size_t got = 0;
  data.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536);
  for (;;) {
    if (got == data.size()) data.resize(data.size() * 2);
    const ssize_t r = ::read(f.fd, data.data() + got, data.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      SetError(error, "Cannot read \"" + path + "\": " + Errno(errno));
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  data.resize(got);
  out = std::move(data);
  return true;
}

namespace {
void RemoveLeftoverTempsIn(int dirFd, const std::function<bool(std::string_view name)>& isLeftover);
}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
    fd_ = -1;
  }
}

bool AtomicFileWriter::Fail(const std::string& what, int e, std::string* error) {
  Abandon();
  errno_ = e;
  SetError(error, "Cannot write \"" + path_ + "\": " + what + ": " + Errno(e));
  errno = e;  // the reason, not what the clean-up left
  return false;
}

namespace {

std::mutex privateRootsMutex;
std::vector<std::string>& PrivateRoots() {
  static std::vector<std::string> roots;
  return roots;
}

// `path` made absolute and lexically normal, without a trailing '/'.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool PrivateRootOf(const std::string& path, std::string* root);
void MakeFoldersPrivateBetween(const std::string& root, const std::string& folder);

}  // namespace

void AddPrivateRoot(const std::string& folder) {
  const std::string root = NormalPath(folder);
  std::lock_guard<std::mutex> lock(privateRootsMutex);
  auto& roots = PrivateRoots();
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
}

namespace {

bool PrivateRootOf(const std::string& path, std::string* root) {
  const std::string p = NormalPath(path);
  std::lock_guard<std::mutex> lock(privateRootsMutex);
  for (const std::string& r : PrivateRoots()) {
    if (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/')) {
      if (root) *root = r;
      return true;
    }
  }
  return false;
}

void MakeFoldersPrivateBetween(const std::string& root, const std::string& folder) {
  const std::string f = NormalPath(folder);
  if (f.size() < root.size() || f.compare(0, root.size(), root) != 0) return;
  for (size_t pos = root.size(); pos != std::string::npos;) {
    const size_t next = f.find('/', pos + 1);
    const std::string part = f.substr(0, next);
    struct stat st {};
    // Never through a link: a folder that is one is left as it is.
    if (::lstat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700 &&
        st.st_uid == ::geteuid())
      ::chmod(part.c_str(), 0700);
    pos = next;
  }
}

}  // namespace

bool UnderPrivateRoot(const std::string& path) {
  return PrivateRootOf(path, nullptr);
}

bool AtomicFileWriter::Open(const std::string& givenPath, std::string* error, int forcedMode) {
  Abandon();
  errno_ = 0;
  if (givenPath.empty() || givenPath.back() == '/') {
    SetError(error, "Cannot write \"" + givenPath + "\": not a file name");
    errno = errno_ = EINVAL;
    return false;
  }
  // A file reached through a symbolic link is replaced where it really is; renaming over the
  // link would turn the link into a separate copy.
  path_ = givenPath;
  struct stat lst {};
  if (::lstat(path_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    std::error_code ec;
    const fs::path real = fs::canonical(path_, ec);
    if (!ec) path_ = real.string();
  }
  const size_t slash = path_.rfind('/');
  dir_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  base_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);

  // Keep the permissions of the file being replaced.
  mode_ = 0666;
  keepMode_ = false;
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      SetError(error, "Cannot write \"" + path_ + "\": it is a folder");
      errno = errno_ = EISDIR;
      return false;
    }
    mode_ = old.st_mode & 07777;
    keepMode_ = true;
  }
  if (forcedMode >= 0) {
    mode_ = static_cast<mode_t>(forcedMode);
    keepMode_ = true;
  } else if (std::string root; PrivateRootOf(path_, &root)) {
    // Below a private root: the owner's rights only, and the folders on the way entered by the
    // owner alone.
    mode_ = keepMode_ ? ((mode_ & S_IWUSR) ? 0600 : 0400) : 0600;
    keepMode_ = true;
    forcedMode = static_cast<int>(mode_);
    MakeFoldersPrivateBetween(root, dir_);
  }

  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    unsigned char rnd[6];
    if (::getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd))
      for (size_t i = 0; i < sizeof rnd; ++i)
        rnd[i] = static_cast<unsigned char>((::getpid() >> (8 * (i % 4))) + attempt * 37 + i);
    static const char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char c : rnd) {
      suffix.push_back(kHex[c >> 4]);
      suffix.push_back(kHex[c & 15]);
    }
    tmp_ = dir_ + "/." + base_.substr(0, kTempBaseLength) + "." + suffix + ".tmp";
    // A file that is to be private never exists with wider rights, not even for a moment.
    fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                forcedMode >= 0 ? static_cast<mode_t>(forcedMode) & 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) LockTempFile(fd);
  if (fd < 0) {
    const int e = errno;
    SetError(error, "Cannot create a temporary file beside \"" + path_ + "\": " + Errno(e));
    errno = errno_ = e;
    return false;
  }
  fd_ = fd;
  written_ = started_ = 0;
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  // Written a megabyte at a time; the disk is set to write each one at once, while the next is
  // copied (the sync at Commit still waits for all of it).
  constexpr size_t kPiece = size_t(1) << 20;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd_, bytes.data() + done, std::min(kPiece, bytes.size() - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail("write failed", errno, error);
    }
    done += static_cast<size_t>(w);
    written_ += static_cast<uint64_t>(w);
    if (written_ - started_ >= kPiece) {
      ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  if (keepMode_ && ::fchmod(fd_, mode_) != 0) return Fail("cannot set permissions", errno, error);
  if (::fsync(fd_) != 0) return Fail("flush to disk failed", errno, error);
  // Renamed while still open and locked, so no clean-up of another write takes it for a
  // leftover; the data is on disk already, closing cannot lose it.
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return Fail("cannot replace it", errno, error);
  ::close(fd_);
  fd_ = -1;
  // The folder is opened once: synced, then cleared of leftovers of interrupted writes.
  Fd d(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return true;
  ::fsync(d.fd);
  const std::string base = base_;
  RemoveLeftoverTempsIn(d.fd, [&](std::string_view name) { return IsAtomicWriteTemp(name, base); });
  return true;
}

bool AtomicFileWriter::CommitWritten(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  // The writer may have replaced the file by a rename of its own: the file that stands at the
  // temporary name now is the one synced and put in place, under our lock.
  const int now = ::open(tmp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (now < 0) return Fail("the written file is gone", errno, error);
  struct stat st {};
  if (::fstat(now, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno ? errno : EINVAL;
    ::close(now);
    return Fail("the written file is not a file", e, error);
  }
  ::close(fd_);
  fd_ = now;
  LockTempFile(fd_);
  return Commit(error);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter w;
  return w.Open(path, error) && w.Write(bytes, error) && w.Commit(error);
}

bool WriteFilePrivate(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter w;
  return w.Open(path, error, 0600) && w.Write(bytes, error) && w.Commit(error);
}

namespace {

// `from` copied over `to` through an AtomicFileWriter opened with `forcedMode`, a piece at a
// time; `writeErrno` as for CopyFilePrivate.
bool CopyThroughWriter(const std::string& from, const std::string& to, int forcedMode,
                       std::string* error, int* writeErrno) {
  if (writeErrno) *writeErrno = 0;
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) {
    SetError(error, "Cannot open \"" + from + "\": " + Errno(errno));
    return false;
  }
  AtomicFileWriter out;
  auto writeFailed = [&] {
    if (writeErrno) *writeErrno = out.ErrorNumber();
    return false;
  };
  if (!out.Open(to, error, forcedMode)) return writeFailed();
  std::vector<char> buf(size_t(1) << 20);
  for (;;) {
    const ssize_t r = ::read(in.fd, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      SetError(error, "Cannot read \"" + from + "\": " + Errno(errno));
      return false;  // the writer removes its temporary file
    }
    if (r == 0) break;
    if (!out.Write(std::string_view(buf.data(), size_t(r)), error)) return writeFailed();
  }
  return out.Commit(error) || writeFailed();
}

}  // namespace

bool CopyFilePrivate(const std::string& from, const std::string& to, std::string* error,
                     int* writeErrno) {
  return CopyThroughWriter(from, to, 0600, error, writeErrno);
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error,
                    int* writeErrno) {
  return CopyThroughWriter(from, to, -1, error, writeErrno);
}

bool MakePrivateFolder(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    SetError(error, "Cannot create a folder without a name");
    return false;
  }
  // Missing folders on the way are made private too: nobody else has a reason to enter them.
  const std::string path = WithoutTrailingSlashes(folder);
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int e = errno;
      SetError(error, "Cannot create folder \"" + part + "\": " + Errno(e));
      errno = e;
      return false;
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  const bool found = ::stat(path.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    const int e = found ? ENOTDIR : errno;
    SetError(error, "\"" + path + "\" is not a folder");
    errno = e;
    return false;
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    const int e = errno;
    SetError(error, "Cannot make folder \"" + path + "\" private: " + Errno(e));
    errno = e;
    return false;
  }
  return true;
}

bool OthersMayRead(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool LockTempFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

namespace {

// Whether a process has the file (`dev`, `ino`) open, apart from this process's descriptor
// `ownFd`, by every descriptor of every process in /proc. Where that cannot be told it counts as
// open: /proc unreadable, or a process of this user whose descriptors cannot be read. Another
// user's descriptors that this user may not read are passed over.
bool OpenInAnyProcess(dev_t dev, ino_t ino, int ownFd) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  const uid_t me = ::geteuid();
  const pid_t self = ::getpid();
  bool open = false;
  while (!open) {
    errno = 0;
    const dirent* p = ::readdir(proc);
    if (!p) {
      if (errno != 0) open = true;  // the list ended early: not every process was seen
      break;
    }
    char* end = nullptr;
    const long pid = std::strtol(p->d_name, &end, 10);
    if (pid <= 0 || !end || *end != '\0') continue;
    struct stat owner {};
    if (::fstatat(::dirfd(proc), p->d_name, &owner, 0) != 0) continue;  // gone meanwhile
    const bool mine = owner.st_uid == me;
    const Fd fds(::openat(::dirfd(proc), (std::string(p->d_name) + "/fd").c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds.fd < 0) {
      if (errno != ENOENT && errno != ESRCH && mine) open = true;
      continue;
    }
    const int dupFd = ::dup(fds.fd);
    DIR* d = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
    if (!d) {
      if (dupFd >= 0) ::close(dupFd);
      if (mine) open = true;
      continue;
    }
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (pid == self && std::atoi(e->d_name) == ownFd) continue;
      struct stat st {};
      // The descriptor's link leads to the file itself, wherever it was opened from.
      if (::fstatat(fds.fd, e->d_name, &st, 0) != 0) {
        if (errno != ENOENT && mine) open = true;  // closed meanwhile: not open
      } else if (st.st_dev == dev && st.st_ino == ino) {
        open = true;
      }
      if (open) break;
    }
    ::closedir(d);
  }
  ::closedir(proc);
  return open;
}

// Whether a descriptor other than `fd` (this user's file, open for reading) has the file open,
// in any process. Other programs write without our lock (a sync client, a copy under way, an
// editor's backup), so an unlocked file may still be someone's work. The kernel keeps the count:
// it grants a write lease only on a file no other descriptor has open, and needs no right to
// look into other processes for it. Where the file system grants no leases, /proc is looked
// through (OpenInAnyProcess).
bool OpenElsewhere(int fd, const struct stat& st) {
  // Someone opening the file while the lease is held breaks it with a signal to this process;
  // the default one (SIGIO) would end it, SIGURG is ignored unless handled.
  if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      return false;
    }
    if (errno == EAGAIN) return true;
  }
  return OpenInAnyProcess(st.st_dev, st.st_ino, fd);
}

// RemoveLeftoverTemps in the folder open as `dirFd` (left open).
void RemoveLeftoverTempsIn(int dirFd,
                           const std::function<bool(std::string_view name)>& isLeftover) {
  std::vector<std::string> names;
  {
    const int dupFd = ::dup(dirFd);
    if (dupFd < 0) return;
    DIR* d = ::fdopendir(dupFd);
    if (!d) {
      ::close(dupFd);
      return;
    }
    while (dirent* ent = ::readdir(d))
      if (isLeftover(ent->d_name)) names.emplace_back(ent->d_name);
    ::closedir(d);
  }
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    Fd f(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    // A writer at work holds its lock; one killed mid-write has released it with its process.
    if (!LockTempFile(f.fd)) continue;
    // A file of our name that another program has open is its work, lock or not.
    if (OpenElsewhere(f.fd, st)) continue;
    // Unlink only the very file examined, in case the name was replaced meanwhile.
    struct stat now {};
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace

void RemoveLeftoverTemps(const std::string& path,
                         const std::function<bool(std::string_view name)>& isLeftover) {
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.fd < 0) return;
  RemoveLeftoverTempsIn(dirFd.fd, isLeftover);
}

bool IsAtomicWriteTemp(std::string_view name, std::string_view base) {
  // "." + base (its first kTempBaseLength bytes) + "." + 12 lower-case hex digits + ".tmp"
  base = base.substr(0, std::min(base.size(), kTempBaseLength));
  constexpr size_t kHexDigits = 12;
  if (name.size() != 1 + base.size() + 1 + kHexDigits + 4) return false;
  if (name[0] != '.' || name.substr(1, base.size()) != base || name[1 + base.size()] != '.')
    return false;
  const std::string_view hex = name.substr(2 + base.size(), kHexDigits);
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name.substr(name.size() - 4) == ".tmp";
}

bool IsInsideFolder(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  return IsInsideNormal(NormalPath(path, false), NormalPath(root, false));
}

bool ClearFolder(const std::string& folder, const std::string& managedRoot, std::string* error,
                 WalkFailure* failure) {
  return ClearFolderKeeping(folder, managedRoot, {}, error, failure);
}

bool ClearFolderKeeping(const std::string& folder, const std::string& managedRoot,
                        const std::vector<std::string>& keep, std::string* error,
                        WalkFailure* failure) {
  std::string normal;
  if (!CheckTarget(folder, managedRoot, normal, error)) {
    NoteWalkFailure(failure, WithoutTrailingSlashes(folder), EPERM);
    return false;
  }
  struct stat st {};
  if (::lstat(normal.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    SetError(error, "Refusing to clear \"" + folder + "\": it is a symbolic link");
    NoteWalkFailure(failure, WithoutTrailingSlashes(folder), ELOOP);
    return false;
  }
  Fd fd(OpenFolderForRemoval(normal, folder, error, failure));
  if (fd.fd < 0) return false;
  // The folder named is the program's: the walk stays on its file system.
  if (::fstat(fd.fd, &st) != 0) {
    const int e = errno;
    SetError(error, "Cannot examine \"" + folder + "\": " + Errno(e));
    NoteWalkFailure(failure, WithoutTrailingSlashes(folder), e);
    return false;
  }
  bool kept = false;
  return RemoveContents(fd.fd, st.st_dev, WithoutTrailingSlashes(folder), error, 0,
                        RunningExecutable(), kept, failure, keep.empty() ? nullptr : &keep);
}

bool DeleteFolderTree(const std::string& folder, const std::string& managedRoot, std::string* error,
                      WalkFailure* failure) {
  std::string normal;
  if (!CheckTarget(folder, managedRoot, normal, error)) {
    NoteWalkFailure(failure, WithoutTrailingSlashes(folder), EPERM);
    return false;
  }
  if (normal == NormalPath(managedRoot, false)) {
    SetError(error, "Refusing to remove \"" + folder + "\": it is the managed folder itself");
    return false;
  }
  struct stat st {};
  if (::lstat(normal.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // nothing to remove
    SetError(error, "Cannot examine \"" + folder + "\": " + Errno(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // A link (or stray file) in place of the folder: remove that entry, never its target.
    if (::unlink(normal.c_str()) != 0) {
      SetError(error, "Cannot remove \"" + folder + "\": " + Errno(errno));
      return false;
    }
    return true;
  }
  // The folder goes from the folder that holds it: a file system mounted on the folder itself is
  // left as it is, like one mounted below it.
  dev_t parentDev = 0;
  const std::optional<bool> mounted = MountedOnFolder(normal, st, parentDev);
  if (!mounted) {
    SetError(error, "Cannot examine the folder holding \"" + folder + "\": " + Errno(errno));
    return false;
  }
  if (*mounted) return true;
  bool ok;
  bool kept = false;
  {
    Fd fd(OpenFolderForRemoval(normal, folder, error, failure));
    if (fd.fd < 0) return false;
    ok = RemoveContents(fd.fd, parentDev, WithoutTrailingSlashes(folder), error, 0,
                        RunningExecutable(), kept, failure);
  }
  if (kept) return ok;  // it still holds a mounted file system, so it stays
  if (::rmdir(normal.c_str()) != 0) {
    const int e = errno;
    if (ok) SetError(error, "Cannot remove folder \"" + folder + "\": " + Errno(e));
    NoteWalkFailure(failure, WithoutTrailingSlashes(folder), e);
    return false;
  }
  return ok;
}

bool IsMountedFolder(const std::string& path) {
  const std::string p = WithoutTrailingSlashes(path);
  struct stat st {};
  if (p.empty() || ::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  dev_t parentDev = 0;
  return MountedOnFolder(p, st, parentDev).value_or(false);
}

bool RemoveOwnFolder(const std::string& folder, std::string* error) {
  const std::string path = WithoutTrailingSlashes(folder);
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
    if (!path.empty() && errno == ENOENT) return true;
    SetError(error, "Cannot examine \"" + folder + "\": " + Errno(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    SetError(error, "Not removing \"" + folder + "\": it is not a folder of this user's own");
    return false;
  }
  return DeleteFolderTree(path, fs::path(path).parent_path().string(), error);
}

bool ReadyStagingFolder(const std::string& folder, const std::string& managedRoot,
                        std::string* error, ForeignFolder* foreign, WalkFailure* failure) {
  const std::string path = WithoutTrailingSlashes(folder);
  std::string normal;
  if (!CheckTarget(path, managedRoot, normal, error)) return false;
  // Nothing on the way to it may be a link, another user's folder or a file either.
  if (ForeignFolder f = FirstForeignFolder(path, managedRoot)) {
    SetError(error, "\"" + f.path + "\" is not a folder of this user's own (a link, another "
                    "user's folder or a file)");
    if (foreign) *foreign = f;
    return false;
  }
  // The folders on the way were judged just now: the missing ones are made.
  const std::string parent = fs::path(path).parent_path().string();
  if (!parent.empty() && StandingOf(parent) == FolderStanding::Missing &&
      !MakePrivateFolder(parent, error))
    return false;
  struct stat st {};
  if (::lstat(normal.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      SetError(error, "Cannot examine \"" + folder + "\": " + Errno(errno));
      return false;
    }
    // Missing: made now, the user's alone. A link that appeared meanwhile is refused below.
    if (::mkdir(normal.c_str(), 0700) != 0 && errno != EEXIST) {
      SetError(error, "Cannot create folder \"" + folder + "\": " + Errno(errno));
      return false;
    }
    if (::lstat(normal.c_str(), &st) != 0) {
      SetError(error, "Cannot examine \"" + folder + "\": " + Errno(errno));
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, "\"" + folder + "\" is not a folder of its own (a link or a file)");
    if (foreign)
      *foreign = {path, S_ISLNK(st.st_mode) ? FolderStanding::Link : FolderStanding::NotAFolder};
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    SetError(error, "\"" + folder + "\" belongs to another user");
    if (foreign) *foreign = {path, FolderStanding::OtherUsers};
    return false;
  }
  Fd fd(::open(normal.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (fd.fd < 0 || ::fstat(fd.fd, &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino) {
    SetError(error, "Cannot open folder \"" + folder + "\"");
    return false;
  }
  if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd.fd, 0700) != 0) {
    const int e = errno;
    SetError(error, "Cannot make folder \"" + folder + "\" private: " + Errno(e));
    NoteWalkFailure(failure, path, e);
    return false;
  }
  bool kept = false;
  if (!RemoveContents(fd.fd, opened.st_dev, path, error, 0, RunningExecutable(), kept, failure))
    return false;
  if (kept) {
    SetError(error, "\"" + folder + "\" holds another file system mounted in it");
    return false;
  }
  return true;
}

FolderStanding StandingOf(const std::string& path) {
  const std::string p = WithoutTrailingSlashes(path);
  struct stat st {};
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return FolderStanding::Missing;
  if (S_ISLNK(st.st_mode)) return FolderStanding::Link;
  if (!S_ISDIR(st.st_mode)) return FolderStanding::NotAFolder;
  if (st.st_uid != ::geteuid()) return FolderStanding::OtherUsers;
  return FolderStanding::Own;
}

ForeignFolder FirstForeignFolder(const std::string& folder, const std::string& root) {
  // Judged on the names as given (lexically normal): what leads to `root` is not looked at.
  const std::string f = WithoutTrailingSlashes(fs::path(folder).lexically_normal().string());
  const std::string r = WithoutTrailingSlashes(fs::path(root).lexically_normal().string());
  std::vector<std::string> steps;
  if (!r.empty() && f.size() > r.size() && f.compare(0, r.size(), r) == 0 &&
      (f[r.size()] == '/' || r == "/")) {
    for (size_t pos = f.find('/', r.size() + (r == "/" ? 0 : 1)); ; pos = f.find('/', pos + 1)) {
      steps.push_back(pos == std::string::npos ? f : f.substr(0, pos));
      if (pos == std::string::npos) break;
    }
  } else if (f != r) {
    steps.push_back(f);
  }
  for (const std::string& step : steps) {
    const FolderStanding standing = StandingOf(step);
    if (standing == FolderStanding::Missing) break;
    if (standing != FolderStanding::Own) return {step, standing};
  }
  return {};
}

bool MakeOwnFolder(const std::string& folder, const std::string& root, std::string* error,
                   ForeignFolder* foreign) {
  if (ForeignFolder f = FirstForeignFolder(folder, root)) {
    SetError(error, "\"" + f.path + "\" is not a folder of this user's own");
    if (foreign) *foreign = f;
    errno = f.standing == FolderStanding::Link         ? ELOOP
            : f.standing == FolderStanding::OtherUsers ? EPERM
                                                       : ENOTDIR;
    return false;
  }
  return MakePrivateFolder(folder, error);
}

std::string ForeignFolderText(const ForeignFolder& foreign, const std::string& variable,
                              const std::string& retry) {
  std::string why;
  switch (foreign.standing) {
    case FolderStanding::Link:
      why = "它是一个链接，指向别处";
      break;
    case FolderStanding::OtherUsers:
      why = "它属于另一个用户";
      break;
    default:
      why = "它不是文件夹";
      break;
  }
  return "不能使用文件夹“" + ShortenedInMiddle(foreign.path + "/", 80) + "”：" + why +
         "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 " + variable +
         " 指向另一个文件夹，然后再" + retry + "。";
}

bool IsAtomicWriteTempOfAnyFile(std::string_view name) {
  // "." + a name of 1 to kTempBaseLength bytes + "." + 12 lower-case hex digits + ".tmp"
  constexpr size_t kTail = 1 + 12 + 4;
  if (name.size() < 1 + 1 + kTail || name.size() > 1 + kTempBaseLength + kTail || name[0] != '.')
    return false;
  return IsAtomicWriteTemp(name, name.substr(1, name.size() - 1 - kTail));
}

void RemoveLeftoverTempsInFolder(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& isLeftover) {
  // A trailing '/' makes the system follow a link even with O_NOFOLLOW: the name goes without it.
  Fd dirFd(::open(WithoutTrailingSlashes(folder).c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dirFd.fd < 0 || ::fstat(dirFd.fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  RemoveLeftoverTempsIn(dirFd.fd, isLeftover);
}

std::vector<std::string> ListFilesSorted(const std::string& dir, std::string_view extensionNoCase) {
  std::vector<std::string> out;
  std::string ext(extensionNoCase);
  if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return out;
  const int dfd = ::dirfd(d);
  while (dirent* ent = ::readdir(d)) {
    const std::string_view n(ent->d_name);
    if (n == "." || n == "..") continue;
    struct stat st {};
    if (::fstatat(dfd, ent->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!ext.empty() && (n.size() <= ext.size() || !SameText(n.substr(n.size() - ext.size()), ext)))
      continue;
    out.emplace_back(n);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string FileErrorText(int e) {
  switch (e) {
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "磁盘是只读的";
    case EEXIST:
      return "该处已有同名的文件";
    case ENOTDIR:
      return "路径中有同名的文件";
    case EISDIR:
    case ENOTEMPTY:
      return "该处是一个文件夹";
    case ENOENT:
      return "文件不存在";
    case EMLINK:
      return "文件的链接数已达上限";
    case EIO:
      return "读写磁盘出错";
    case EFBIG:
      return "文件超过了系统允许的大小";
    case ENAMETOOLONG:
      return "路径太长";
    default:
      return "系统错误" + std::to_string(e);
  }
}

}  // namespace tl
