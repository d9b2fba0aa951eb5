#include "tenderloom/project/work_files_snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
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

// Regular files below `folder` (symbolic links neither followed nor listed), and its sub-folders.
// Another file system mounted below it is none of the project's: not listed, so neither kept nor
// removed when the folder is put back.
bool List(const std::string& folder, std::vector<std::string>& files,
          std::vector<std::string>* dirs, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(fs::path(folder), ec)) return true;
  fs::recursive_directory_iterator it(fs::path(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      if (IsMountedFolder(it->path().string())) {
        it.disable_recursion_pending();
        continue;
      }
      if (dirs) dirs->push_back(it->path().string());
    } else if (it->is_regular_file(ec)) {
      files.push_back(it->path().string());
    }
  }
  if (ec) {
    if (error) *error = "不能读取文件夹“" + folder + "”（" + FileErrorText(ec.value()) + "）";
    return false;
  }
  return true;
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
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(parent), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    std::error_code e;
    if (it->is_symlink(e) || !it->is_directory(e)) continue;
    const std::string dir = it->path().string();
    bool leftover = false;
    const int fd = ::open((dir + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      // A running snapshot holds the lock; a killed program's lock went with it.
      leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
    } else {
      // Killed between making the folder and its lock: leave a young one to its maker.
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(it->path(), e);
      leftover = !e && age > std::chrono::minutes(1);
    }
    if (leftover) RemoveOwnFolder(it->path().string());
  }
}

TWorkFilesSnapshot::~TWorkFilesSnapshot() {
  Drop();
}

bool TWorkFilesSnapshot::KeepFolder(Folder& f, std::string* error) {
  std::vector<std::string> files, dirs;
  if (!List(f.folder, files, &dirs, error)) return false;
  std::error_code ec;
  if (!fs::is_directory(fs::path(f.folder), ec)) return true;  // nothing to keep
  const std::string keep = SnapshotFolderFor(f.folder);
  RemoveLeftoverSnapshots(fs::path(WithoutSlash(keep)).parent_path().string());
  // A write the disk refused, said as the unpackings say it (no file left is not no space).
  auto refused = [&](const std::string& what, int e) {
    refusedErrno_ = e;
    if (error)
      *error = what + "（" + WriteRefusedWordsOf(UnpackWriteFailureAt(e, keep), "").reason + "）";
    return false;
  };
  if (::mkdir(WithoutSlash(keep).c_str(), 0700) != 0)
    return refused("不能建立文件夹“" + WithoutSlash(keep) + "”", errno);
  f.keep = keep;
  f.lockFd = ::open((keep + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f.lockFd < 0 || ::flock(f.lockFd, LOCK_EX | LOCK_NB) != 0)
    return refused("不能建立文件“" + keep + kLockName + "”", errno);
  const size_t base = f.folder.size();
  for (const std::string& d : dirs) {
    if (::mkdir((keep + d.substr(base)).c_str(), 0700) != 0)
      return refused("不能建立文件夹“" + keep + d.substr(base) + "”", errno);
  }
  for (const std::string& path : files) {
    Kept k;
    k.path = path;
    k.kept = keep + path.substr(base);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (error) *error = "不能读取文件“" + path + "”（" + FileErrorText(errno) + "）";
      return false;
    }
    k.dev = uint64_t(st.st_dev);
    k.ino = uint64_t(st.st_ino);
    k.size = int64_t(st.st_size);
    k.mtimeNs = MtimeNs(st);
    k.ctimeNs = CtimeNs(st);
    if (::link(path.c_str(), k.kept.c_str()) == 0) {
      k.linked = true;
      ++linked_;
    } else {
      // Another file system below the folder, or one without links: a copy costs the bytes.
      int err = 0;
      if (!CopyNew(path, k.kept, err)) return refused("不能复制文件“" + path + "”", err);
      ++copied_;
    }
    if (::lstat(k.kept.c_str(), &st) != 0) {
      if (error) *error = "不能读取文件“" + k.kept + "”（" + FileErrorText(errno) + "）";
      return false;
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
  auto fail = [&](const std::string& path, const std::string& why) {
    if (ok && error) *error = why;
    ok = false;
    if (failed) failed->push_back(path);
  };
  std::set<std::string> kept;
  for (const Kept& k : files_) kept.insert(k.path);
  std::set<std::string> touched;  // folders whose entries changed
  // Files the import added go.
  for (const Folder& f : folders_) {
    std::vector<std::string> now;
    std::string e;
    if (!List(f.folder, now, nullptr, &e)) fail(f.folder, e);
    for (const std::string& p : now) {
      if (kept.count(p)) continue;
      if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        fail(p, "不能删除文件“" + p + "”（" + FileErrorText(errno) + "）");
      touched.insert(fs::path(p).parent_path().string());
    }
  }
  for (const Kept& k : files_) {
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
        (k.linked || (int64_t(st.st_size) == k.size && MtimeNs(st) == k.mtimeNs &&
                      CtimeNs(st) == k.ctimeNs)))
      continue;
    const std::string parent = fs::path(k.path).parent_path().string();
    MakePrivateFolder(parent);
    if (::rename(k.kept.c_str(), k.path.c_str()) == 0) {
      touched.insert(parent);
      continue;
    }
    int err = errno;
    if (err == EXDEV) {
      // The copy lies on another file system: copied back beside the file and renamed over it.
      const std::string tmp = k.path + ".tl-undo~";
      ::unlink(tmp.c_str());
      if (CopyNew(k.kept, tmp, err)) {
        if (::rename(tmp.c_str(), k.path.c_str()) == 0) {
          touched.insert(parent);
          continue;
        }
        err = errno;
      }
      ::unlink(tmp.c_str());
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
    if (!f.keep.empty()) RemoveOwnFolder(f.keep);
    if (f.lockFd >= 0) ::close(f.lockFd);
  }
  folders_.clear();
  files_.clear();
  taken_ = false;
}

}  // namespace tl
