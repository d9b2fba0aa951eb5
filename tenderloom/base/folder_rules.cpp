#include "tenderloom/base/folder_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/base/files_detail.h"
#include "tenderloom/base/text_util.h"

namespace fs = std::filesystem;

namespace tl {

namespace files_detail {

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

int ErrnoOfStanding(FolderStanding standing) {
  switch (standing) {
    case FolderStanding::Link:
      return ELOOP;
    case FolderStanding::OtherUsers:
      return EPERM;
    case FolderStanding::Mounted:
      return EXDEV;
    default:
      return ENOTDIR;
  }
}

}  // namespace files_detail

namespace {

using files_detail::ErrnoOfStanding;
using files_detail::MountedAt;

using files_detail::Errno;
using files_detail::Fd;
using files_detail::SetError;
using files_detail::WithoutTrailingSlashes;

// statfs's f_type of every FUSE file system (FUSE_SUPER_MAGIC, linux/magic.h).
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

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

}  // namespace

// Other programs write without our lock (a sync client, a copy under way, an editor's backup), so
// an unlocked file may still be someone's work.
bool OpenElsewhere(int fd, bool askLease) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;  // cannot be told: as open
  // Someone opening the file while the lease is held breaks it with a signal to this process;
  // the default one (SIGIO) would end it, SIGURG is ignored unless handled.
  if (askLease && ::fcntl(fd, F_SETSIG, SIGURG) == 0) {
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      return false;
    }
    if (errno == EAGAIN) return true;
  }
  return OpenInAnyProcess(st.st_dev, st.st_ino, fd);
}

namespace files_detail {

std::vector<std::string> EntryNames(
    int dirFd, const std::function<bool(std::string_view name, unsigned char type)>& take) {
  std::vector<std::string> names;
  // A second descriptor for the listing, which closedir closes; the two share one reading
  // position, so the listing starts from the beginning whatever read the folder before.
  const int dupFd = ::dup(dirFd);
  if (dupFd < 0) return names;
  DIR* d = ::fdopendir(dupFd);
  if (!d) {
    ::close(dupFd);
    return names;
  }
  ::rewinddir(d);
  while (dirent* ent = ::readdir(d)) {
    const std::string_view n(ent->d_name);
    if (n != "." && n != ".." && take(n, ent->d_type)) names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

void RemoveLeftoverTempsAt(int dirFd,
                           const std::function<bool(std::string_view name)>& isLeftover) {
  // A FUSE view of another folder: neither the lease nor /proc sees what is held open through the
  // folder under it, so nothing there can be told to be a leftover.
  struct statfs fsInfo {};
  if (::fstatfs(dirFd, &fsInfo) != 0 || fsInfo.f_type == kFuseMagic) return;
  const std::vector<std::string> names =
      EntryNames(dirFd, [&](std::string_view name, unsigned char) { return isLeftover(name); });
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    Fd f(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    // A writer at work holds its lock; one killed mid-write has released it with its process.
    if (!LockTempFile(f.fd)) continue;
    // A file of our name that another program has open is its work, lock or not.
    if (OpenElsewhere(f.fd)) continue;
    // Unlink only the very file examined, in case the name was replaced meanwhile.
    struct stat now {};
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlinkat(dirFd, name.c_str(), 0);
  }
}


}  // namespace files_detail

void RemoveLeftoverTemps(const std::string& path,
                         const std::function<bool(std::string_view name)>& isLeftover) {
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.fd < 0) return;
  files_detail::RemoveLeftoverTempsAt(dirFd.fd, isLeftover);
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
  // A folder of the user's bound onto it, or a disk mounted there, holds what is not the
  // program's: it is neither re-moded nor emptied.
  if (IsMountedFolder(path)) {
    SetError(error, "\"" + folder + "\" has another file system mounted on it");
    if (foreign) *foreign = {path, FolderStanding::Mounted};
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

namespace {

// `path` lexically normal, without the slashes that end it.
std::string LexicalFolder(const std::string& path) {
  return WithoutTrailingSlashes(fs::path(path).lexically_normal().string());
}


}  // namespace

ForeignFolder FirstForeignFolder(const std::string& folder, const std::string& root,
                                 const std::string& mountsBelow) {
  // Judged on the names as given (lexically normal): what leads to `root` is not looked at.
  const std::string f = LexicalFolder(folder);
  const std::string r = LexicalFolder(root);
  const std::string m = mountsBelow.empty() ? std::string() : LexicalFolder(mountsBelow);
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
    if (!m.empty() && step.size() > m.size() && step.compare(0, m.size(), m) == 0 &&
        (step[m.size()] == '/' || m == "/") && IsMountedFolder(step))
      return {step, FolderStanding::Mounted};
  }
  return {};
}

bool ReadyOwnFolder(const std::string& folder, const std::string& root,
                    const std::string& mountsBelow, ForeignFolder* foreign, std::string* error,
                    bool makePrivate) {
  if (foreign) *foreign = {};
  auto refused = [&](const ForeignFolder& f) {
    SetError(error, "\"" + f.path + "\" is not a folder of this user's own");
    if (foreign) *foreign = f;
    errno = ErrnoOfStanding(f.standing);
    return false;
  };
  if (ForeignFolder f = FirstForeignFolder(folder, root, mountsBelow)) return refused(f);
  const std::string path = WithoutTrailingSlashes(folder);
  if (makePrivate || StandingOf(path) == FolderStanding::Missing) {
    if (!MakePrivateFolder(path, error)) return false;
    // Judged again once made: what was put in its place meanwhile is not written through.
    if (ForeignFolder f = FirstForeignFolder(folder, root, mountsBelow)) return refused(f);
  }
  return true;
}

bool MakeOwnFolder(const std::string& folder, const std::string& root, std::string* error,
                   ForeignFolder* foreign) {
  if (ForeignFolder f = FirstForeignFolder(folder, root)) {
    SetError(error, "\"" + f.path + "\" is not a folder of this user's own");
    if (foreign) *foreign = f;
    errno = ErrnoOfStanding(f.standing);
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
    case FolderStanding::Mounted:
      why = "另一个文件系统挂载在它上面";
      break;
    default:
      why = "它不是文件夹";
      break;
  }
  return "不能使用文件夹“" + ShortenedInMiddle(foreign.path + "/", 80) + "”：" + why +
         "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 " + variable +
         " 指向另一个文件夹，然后再" + retry + "。";
}

FileStanding FileStandingOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return FileStanding::Missing;
  if (S_ISLNK(st.st_mode)) return FileStanding::Link;
  if (!S_ISREG(st.st_mode)) return FileStanding::NotAFile;
  // A file bound onto the place (the same file system's keeps the device: the system marks it).
  dev_t parentDev = 0;
  if (MountedOnFolder(path, st, parentDev).value_or(false)) return FileStanding::Mounted;
  if (st.st_uid != ::geteuid()) return FileStanding::OtherUsers;
  return FileStanding::Own;
}

ForeignFile ForeignFileAt(const std::string& path) {
  const FileStanding standing = FileStandingOf(path);
  if (standing == FileStanding::Missing || standing == FileStanding::Own) return {};
  return {path, standing};
}

std::string ForeignFileText(const ForeignFile& foreign, const std::string& variable,
                            const std::string& retry) {
  const char* why = foreign.standing == FileStanding::Link         ? "它是一个链接，指向别处"
                    : foreign.standing == FileStanding::OtherUsers ? "它属于另一个用户"
                    : foreign.standing == FileStanding::Mounted    ? "另一个文件挂载在它上面"
                                                                   : "它不是普通文件";
  return "不能使用文件“" + ShortenedInMiddle(foreign.path, 80) + "”：" + why +
         "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 " +
         variable + " 指向另一个文件夹，然后再" + retry + "。";
}

void RemoveLeftoverTempsInFolder(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& isLeftover) {
  // A trailing '/' makes the system follow a link even with O_NOFOLLOW: the name goes without it.
  Fd dirFd(::open(WithoutTrailingSlashes(folder).c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dirFd.fd < 0 || ::fstat(dirFd.fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  files_detail::RemoveLeftoverTempsAt(dirFd.fd, isLeftover);
}

}  // namespace tl
