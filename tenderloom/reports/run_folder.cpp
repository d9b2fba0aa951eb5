#include "tenderloom/reports/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tenderloom/base/files.h"

namespace tl::reports {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

bool IsRunFolderName(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, "run-") == 0;
}

}  // namespace

std::unique_ptr<TRunFolder> TRunFolder::Make(const std::string& base, std::string* error) {
  const std::string dir = WithSlash(base);
  // The base is the program's own or nothing goes into it: a link, another user's folder or a
  // file in its place is neither swept, written into nor re-moded.
  const FolderStanding standing = StandingOf(dir);
  if (standing != FolderStanding::Missing && standing != FolderStanding::Own) {
    if (error)
      *error = ForeignFolderText({dir.substr(0, dir.size() - 1), standing}, "XDG_CACHE_HOME", "试");
    return nullptr;
  }
  const bool made = standing == FolderStanding::Own || MakePrivateFolder(dir);
  SweepOrphanRunFolders(dir);
  std::string tmpl = dir + "run-XXXXXX";
  if (!made || !::mkdtemp(tmpl.data())) {
    if (error) *error = "无法创建文件夹：" + dir;
    return nullptr;
  }
  // Held from here on: a sweep in another program now leaves it alone.
  const int fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    RemoveOwnFolder(tmpl);
    if (error) *error = "无法创建文件夹：" + tmpl;
    return nullptr;
  }
  return std::unique_ptr<TRunFolder>(new TRunFolder(tmpl + "/", fd));
}

TRunFolder::~TRunFolder() {
  if (!kept_) RemoveOwnFolder(path_);
  if (fd_ >= 0) ::close(fd_);
}

void TRunFolder::Keep() {
  if (kept_) return;
  const int marker = ::open((path_ + kKeptRunFolderMarker).c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (marker >= 0) ::close(marker);
  kept_ = true;
}

void SweepOrphanRunFolders(const std::string& base) {
  const std::string dir = WithSlash(base);
  if (StandingOf(dir) != FolderStanding::Own) return;  // never through a link, never another's
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (IsRunFolderName(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A running batch, preview or report run holds its folder; a killed one does not.
    const bool orphan = ::fstat(fd, &st) == 0 && st.st_uid == me &&
                        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                        ::faccessat(fd, kKeptRunFolderMarker, F_OK, 0) != 0;
    if (orphan) RemoveOwnFolder(path);
    ::close(fd);
  }
}

}  // namespace tl::reports
