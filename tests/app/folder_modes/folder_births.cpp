/*
 * Records each folder made at or below a watched root, with its permission bits read right after
 * creation. It does this by defining mkdir and mkdirat, which make the folder with the mkdirat
 * system call and then pass it to Note. WatchFolderBirths sets the root and clears the record,
 * StopWatchingFolderBirths empties the root, and TakeFolderBirths hands over the record; one mutex
 * guards all three globals.
 */
#include "tests/app/folder_modes/folder_births.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace tl::test {
namespace {

std::mutex gMutex;
std::string gRoot;  // empty: not recording
std::vector<FolderBirth> gBirths;

// The absolute form of `path` as seen from `dirFd`.
std::string Absolute(int dirFd, const char* path) {
  if (path[0] == '/') return path;
  char base[PATH_MAX];
  ssize_t n = -1;
  if (dirFd == AT_FDCWD) {
    if (::getcwd(base, sizeof base)) n = ssize_t(std::char_traits<char>::length(base));
  } else {
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    n = ::readlink(link.c_str(), base, sizeof base - 1);
  }
  // If the base folder cannot be found, the path stays relative and so never matches gRoot.
  return n < 0 ? std::string(path) : std::string(base, size_t(n)) + "/" + path;
}

void Note(int dirFd, const char* path) {
  // errno is saved and restored, so a later fstatat or getcwd failure cannot change what the
  // caller of mkdir sees.
  const int saved = errno;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    struct stat st {};
    if (!gRoot.empty() && ::fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      std::string full = Absolute(dirFd, path);
      while (full.size() > 1 && full.back() == '/') full.pop_back();
      // Adding the "/" keeps a root such as /a/b from matching /a/bc.
      if (full == gRoot || full.rfind(gRoot + "/", 0) == 0)
        gBirths.push_back({full, unsigned(st.st_mode & 07777)});
    }
  }
  errno = saved;
}

}  // namespace

void WatchFolderBirths(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRoot = folder;
  gBirths.clear();
}

void StopWatchingFolderBirths() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRoot.clear();
}

std::vector<FolderBirth> TakeFolderBirths() {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<FolderBirth> out;
  out.swap(gBirths);
  return out;
}

}  // namespace tl::test

// The program's own calls land here (the executable's definitions come before the C library's).
extern "C" int mkdir(const char* path, mode_t mode) __THROW {
  // The system call is used directly because calling mkdir here would land back in this
  // definition.
  const long rc = ::syscall(SYS_mkdirat, AT_FDCWD, path, mode);
  if (rc == 0) tl::test::Note(AT_FDCWD, path);
  return int(rc);
}

extern "C" int mkdirat(int dirFd, const char* path, mode_t mode) __THROW {
  const long rc = ::syscall(SYS_mkdirat, dirFd, path, mode);
  if (rc == 0) tl::test::Note(dirFd, path);
  return int(rc);
}
