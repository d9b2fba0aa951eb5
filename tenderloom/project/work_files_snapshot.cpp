#include "tenderloom/project/work_files_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = ".tl-import-undo-";
constexpr const char* kLockName = ".lock";

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string WithoutSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

int64_t MtimeNs(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t CtimeNs(const struct stat& st) {
  return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// An entry below a held folder, examined without following it (statx: its kind, owner, device,
// identity and stamps in one call, and whether a mount's root sits there).
bool Examine(int dirFd, const char* name, struct statx& stx) {
  return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME |
                     STATX_NLINK,
                 &stx) == 0;
}

bool MountedHere(const struct statx& stx, dev_t folderDev) {
  return ::makedev(stx.stx_dev_major, stx.stx_dev_minor) != folderDev ||
         ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
          (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0);
}

int64_t Ns(const struct statx_timestamp& t) {
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What a held folder holds, each entry judged where it stands: the regular files of this user's
// (relative names, with their stamps), the folders of this user's, and each entry that is not the
// program's: a link (to a file or a folder), another user's file or folder, a file bound onto its
// place, neither followed nor entered. Another file system mounted on a folder below is none of the
// project's: neither listed nor entered, so neither kept nor removed when the folder is put back.
// What is neither a file nor a folder (a pipe, a socket) is passed over too.
struct Listed {
  std::vector<std::pair<std::string, struct statx>> files;
  std::vector<std::string> dirs;  // each before what it holds
  std::vector<PlaceRefusal> foreign;
};

bool ListBelow(int dirFd, dev_t dev, const std::string& folder, const std::string& rel, int depth,
               Listed& out, int& err) {
  const int dupFd = ::dup(dirFd);
  DIR* d = dupFd < 0 ? nullptr : ::fdopendir(dupFd);
  if (!d) {
    err = errno;
    if (dupFd >= 0) ::close(dupFd);
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* ent = ::readdir(d)) {
    const std::string name = ent->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr) {
    err = readErr;
    return false;
  }
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    struct statx stx {};
    if (!Examine(dirFd, name.c_str(), stx)) {
      if (errno == ENOENT) continue;
      err = errno;
      return false;
    }
    const std::string path = folder + rel + name;
    if (S_ISLNK(stx.stx_mode)) {
      // Named as what it leads to stands for (only looked at, for the words).
      PlaceRefusal r;
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        r.folder = {path, FolderStanding::Link};
      else
        r.file = {path, FileStanding::Link};
      out.foreign.push_back(r);
    } else if (S_ISDIR(stx.stx_mode)) {
      if (MountedHere(stx, dev)) continue;
      if (stx.stx_uid != me) {
        PlaceRefusal r;
        r.folder = {path, FolderStanding::OtherUsers};
        out.foreign.push_back(r);
        continue;
      }
      out.dirs.push_back(rel + name);
      if (depth > 64) continue;
      const int sub =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        err = errno;
        return false;
      }
      const bool ok = ListBelow(sub, dev, folder, rel + name + "/", depth + 1, out, err);
      ::close(sub);
      if (!ok) return false;
    } else if (S_ISREG(stx.stx_mode)) {
      if (MountedHere(stx, dev) || stx.stx_uid != me) {
        PlaceRefusal r;
        r.file = {path, MountedHere(stx, dev) ? FileStanding::Mounted : FileStanding::OtherUsers};
        out.foreign.push_back(r);
      } else {
        out.files.emplace_back(rel + name, stx);
      }
    }
  }
  return true;
}

// The held folder `folder` (ending with '/') listed; a missing one holds nothing. The folder
// itself a link or another user's folder is not the program's: listed as such, not entered.
bool List(const std::string& folder, Listed& out, std::string* error) {
  const std::string path = WithoutSlash(folder);
  const FolderStanding standing = StandingOf(path);
  if (standing == FolderStanding::Missing || standing == FolderStanding::NotAFolder) return true;
  if (standing != FolderStanding::Own) {
    PlaceRefusal r;
    r.folder = {path, standing};
    out.foreign.push_back(r);
    return true;
  }
  int err = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    err = errno;
  } else {
    ListBelow(fd, st.st_dev, folder, "", 0, out, err);
  }
  if (fd >= 0) ::close(fd);
  if (err) {
    if (error) *error = "不能读取文件夹“" + folder + "”（" + FileErrorText(err) + "）";
    return false;
  }
  return true;
}

// The first entry at any depth in the folder `folder` of this user's that EntriesNotOwn names
// (a link, another user's file, a file bound there); none when there is none.
ForeignFile FirstNotOwnInside(const std::string& folder, int depth) {
  const std::vector<std::string> here = EntriesNotOwn(folder);
  if (!here.empty()) return ForeignFileAt(folder + "/" + here.front());
  if (depth > 64) return {};
  std::vector<std::string> below;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec))
    below.push_back(it->path().string());
  for (const std::string& sub : below) {
    if (StandingOf(sub) != FolderStanding::Own || IsMountedFolder(sub)) continue;
    if (ForeignFile f = FirstNotOwnInside(sub, depth + 1)) return f;
  }
  return {};
}

// The entry at the place of the private folder `keep` (without its '/'), which could not be made
// there, when it is not the program's: a link, another user's folder or file, a file bound there,
// a file system mounted on it; or, in a folder of the program's left there (an earlier way back
// that kept what was not its own), such an entry inside. None for a file of this user's own.
PlaceRefusal ForeignAtPrivatePlace(const std::string& keep) {
  PlaceRefusal r;
  const FolderStanding standing = StandingOf(keep);
  if (standing == FolderStanding::Link || standing == FolderStanding::OtherUsers) {
    r.folder = {keep, standing};
  } else if (standing == FolderStanding::Own && IsMountedFolder(keep)) {
    r.folder = {keep, FolderStanding::Mounted};
  } else if (standing == FolderStanding::Own) {
    r.file = FirstNotOwnInside(keep, 0);
  } else if (standing == FolderStanding::NotAFolder) {
    r.file = ForeignFileAt(keep);
  }
  return r;
}

// Copies `from` to the new file `to` (mode 0600), streaming.
bool CopyNew(const std::string& from, const std::string& to, int& err) {
  if (FileStandingOf(to) != FileStanding::Missing) {
    err = EEXIST;
    return false;
  }
  int writeErrno = 0;
  if (!CopyFilePrivate(from, to, nullptr, &writeErrno)) {
    err = writeErrno ? writeErrno : EIO;
    return false;
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string SnapshotFolderFor(const std::string& folder) {
  const fs::path p(WithoutSlash(folder));
  return WithSlash(p.parent_path().string()) + kPrefix + std::to_string(::getpid()) + "-" +
         p.filename().string() + "/";
}

void RemoveLeftoverSnapshots(const std::string& parent) {
  std::vector<std::string> named;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(parent), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(kPrefix, 0) == 0) named.push_back(it->path().string());
  for (const std::string& dir : named) {
    // Only a folder this user made: a link of that name, another user's folder, or a file system
    // mounted there is someone else's, whatever its name says.
    if (StandingOf(dir) != FolderStanding::Own || IsMountedFolder(dir)) continue;
    bool leftover = false;
    const int fd =
        ::open((dir + "/" + kLockName).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      // A running snapshot holds the lock; a killed program's lock went with it.
      leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
    } else {
      // Killed between making the folder and its lock: leave a young one to its maker.
      std::error_code e;
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(fs::path(dir), e);
      leftover = !e && age > std::chrono::minutes(1);
    }
    // What is not the program's inside stays, and the folder with it.
    if (leftover) RemoveStagingFolder(dir, fs::path(dir).parent_path().string());
  }
}

TWorkFilesSnapshot::~TWorkFilesSnapshot() {
  Drop();
}

bool TWorkFilesSnapshot::Refuse(const PlaceRefusal& r, std::string* error) {
  refused_ = r;
  if (error) *error = r.Text("TENDERLOOM_HOME", "导入");
  return false;
}

bool TWorkFilesSnapshot::KeepFolder(Folder& f, std::string* error) {
  // Every entry is judged before anything is made: a way back that would link, copy or later
  // put back through a place that is not the program's is not taken.
  Listed listed;
  if (!List(f.folder, listed, error)) return false;
  if (!listed.foreign.empty()) return Refuse(listed.foreign.front(), error);
  if (StandingOf(f.folder) != FolderStanding::Own) return true;  // nothing to keep
  const std::string keep = SnapshotFolderFor(f.folder);
  RemoveLeftoverSnapshots(fs::path(WithoutSlash(keep)).parent_path().string());
  // A write the disk refused, said as the unpackings say it (no file left is not no space).
  auto refused = [&](const std::string& what, int e) {
    refusedErrno_ = e;
    if (error)
      *error = what + "（" + WriteRefusedWordsOf(UnpackWriteFailureAt(e, keep), "").reason + "）";
    return false;
  };
  if (::mkdir(WithoutSlash(keep).c_str(), 0700) != 0) {
    const int e = errno;
    if (e == EEXIST)
      if (const PlaceRefusal r = ForeignAtPrivatePlace(WithoutSlash(keep))) return Refuse(r, error);
    return refused("不能建立文件夹“" + WithoutSlash(keep) + "”", e);
  }
  f.keep = keep;
  f.lockFd =
      ::open((keep + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f.lockFd < 0 || ::flock(f.lockFd, LOCK_EX | LOCK_NB) != 0)
    return refused("不能建立文件“" + keep + kLockName + "”", errno);
  for (const std::string& d : listed.dirs) {
    if (::mkdir((keep + d).c_str(), 0700) != 0)
      return refused("不能建立文件夹“" + keep + d + "”", errno);
  }
  for (const auto& [rel, stx] : listed.files) {
    Kept k;
    k.path = f.folder + rel;
    k.kept = keep + rel;
    k.folder = size_t(&f - folders_.data());
    k.dev = uint64_t(::makedev(stx.stx_dev_major, stx.stx_dev_minor));
    k.ino = stx.stx_ino;
    k.size = int64_t(stx.stx_size);
    k.mtimeNs = Ns(stx.stx_mtime);
    k.ctimeNs = Ns(stx.stx_ctime);
    // A link neither follows a symbolic link nor crosses a mount.
    if (::link(k.path.c_str(), k.kept.c_str()) == 0) {
      k.linked = true;
      ++linked_;
    } else {
      // Another file system below the folder, or one without links: a copy costs the bytes.
      int err = 0;
      if (!CopyNew(k.path, k.kept, err)) return refused("不能复制文件“" + k.path + "”", err);
      ++copied_;
    }
    struct stat st {};
    if (::lstat(k.kept.c_str(), &st) != 0) {
      if (error) *error = "不能读取文件“" + k.kept + "”（" + FileErrorText(errno) + "）";
      return false;
    }
    if (k.linked && uint64_t(st.st_ino) != k.ino) {
      // Replaced since it was judged: what stands there now is judged again.
      PlaceRefusal r;
      r.file = ForeignFileAt(k.path);
      if (r) return Refuse(r, error);
      k.dev = uint64_t(st.st_dev);
      k.ino = uint64_t(st.st_ino);
    }
    k.keptIno = uint64_t(st.st_ino);
    k.keptSize = int64_t(st.st_size);
    k.keptMtimeNs = MtimeNs(st);
    // After the link, which itself changes the inode's change time and link count.
    k.keptCtimeNs = CtimeNs(st);
    k.keptLinks = uint64_t(st.st_nlink);
    files_.push_back(std::move(k));
  }
  return true;
}

bool TWorkFilesSnapshot::Take(const std::vector<std::string>& folders, std::string* error) {
  Drop();
  linked_ = copied_ = 0;
  refusedErrno_ = 0;
  refused_ = {};
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    folders_.push_back({WithSlash(folder), "", -1});
    if (!KeepFolder(folders_.back(), error)) {
      Drop();
      return false;
    }
  }
  taken_ = true;
  return true;
}

bool TWorkFilesSnapshot::Restore(std::vector<std::string>* failed, std::string* error) {
  if (!taken_) return true;
  bool ok = true;
  std::set<std::string> named;  // each place named once
  auto fail = [&](const std::string& path, const std::string& why) {
    if (ok && error) *error = why;
    ok = false;
    if (failed && named.insert(path).second) failed->push_back(path);
  };
  auto failRefused = [&](const PlaceRefusal& r) {
    fail(r.folder ? r.folder.path : r.file.path, r.Text("TENDERLOOM_HOME", "打开"));
  };
  std::set<std::string> kept;
  for (const Kept& k : files_) kept.insert(k.path);
  std::set<std::string> touched;  // folders whose entries changed
  // Files the import added go. What is not the program's found there (none was when the way back
  // was taken) is neither removed nor entered: it is named, as the project is not as it was.
  for (const Folder& f : folders_) {
    Listed now;
    std::string e;
    if (!List(f.folder, now, &e)) fail(f.folder, e);
    for (const PlaceRefusal& r : now.foreign) failRefused(r);
    for (const auto& [rel, stx] : now.files) {
      const std::string p = f.folder + rel;
      if (kept.count(p)) continue;
      if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        fail(p, "不能删除文件“" + p + "”（" + FileErrorText(errno) + "）");
      touched.insert(fs::path(p).parent_path().string());
    }
  }
  for (const Kept& k : files_) {
    // The folders from the one holding the held folder down are judged as each file goes back.
    const std::string root =
        fs::path(WithoutSlash(folders_[k.folder].folder)).parent_path().string();
    struct stat st {};
    // The kept bytes must be the ones taken: a file written in place would have changed them.
    // A write stamps the change time even where size and modification time come out as before
    // (a write of as many bytes, the time set back); so does a removed name, which is why the
    // change time only counts while the inode has as many names as just after the link.
    if (::lstat(k.kept.c_str(), &st) != 0 || uint64_t(st.st_ino) != k.keptIno ||
        int64_t(st.st_size) != k.keptSize || MtimeNs(st) != k.keptMtimeNs ||
        (uint64_t(st.st_nlink) == k.keptLinks && CtimeNs(st) != k.keptCtimeNs)) {
      fail(k.path, "“" + k.path + "”在导入时被直接改写，导入前的状态已不能恢复");
      continue;
    }
    // Never replaced: the file is the kept one (a copy also tells a write in place apart).
    if (::lstat(k.path.c_str(), &st) == 0 && uint64_t(st.st_dev) == k.dev &&
        uint64_t(st.st_ino) == k.ino &&
        (k.linked ||
         (int64_t(st.st_size) == k.size && MtimeNs(st) == k.mtimeNs && CtimeNs(st) == k.ctimeNs)))
      continue;
    // The place it goes back to, judged now: a link, another user's file or a file bound
    // there is not replaced, nor a folder on the way that is not the program's written into.
    const std::string parent = fs::path(k.path).parent_path().string();
    PlaceRefusal r;
    if (!MakeOwnFolder(parent, root, nullptr, &r.folder) && r.folder) {
      failRefused(r);
      continue;
    }
    if ((r.file = ForeignFileAt(k.path)) && r.file.standing != FileStanding::NotAFile) {
      failRefused(r);
      continue;
    }
    if (::rename(k.kept.c_str(), k.path.c_str()) == 0) {
      touched.insert(parent);
      continue;
    }
    int err = errno;
    if (err == EXDEV) {
      // The copy lies on another file system: copied back beside the file and renamed over it.
      std::string why;
      if (CopyToOwnPlace(k.kept, k.path, root, {}, false, &r, &why, &err)) {
        touched.insert(parent);
        continue;
      }
      if (r) {
        failRefused(r);
        continue;
      }
      if (!err) err = errno ? errno : EIO;
    }
    fail(k.path, "不能恢复文件“" + k.path + "”（" + FileErrorText(err) + "）");
  }
  for (const std::string& folder : touched) SyncFolder(folder);
  Drop();
  return ok;
}

std::string TWorkFilesSnapshot::KeptCopyOf(const std::string& path) const {
  const fs::path wanted = fs::path(path).lexically_normal();
  for (const Kept& k : files_)
    if (fs::path(k.path).lexically_normal() == wanted) return k.kept;
  return {};
}

void TWorkFilesSnapshot::Drop() {
  for (Folder& f : folders_) {
    // What is not the program's that appeared inside stays, and the folder with it.
    if (!f.keep.empty())
      RemoveStagingFolder(f.keep, fs::path(WithoutSlash(f.keep)).parent_path().string());
    if (f.lockFd >= 0) ::close(f.lockFd);
  }
  folders_.clear();
  files_.clear();
  taken_ = false;
}

}  // namespace tl
