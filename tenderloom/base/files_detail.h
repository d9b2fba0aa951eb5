#pragma once
// What the three parts of base's file code share (files.cpp, folder_rules.cpp,
// atomic_file_writer.cpp); not for use outside them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {
enum class FolderStanding : uint8_t;  // folder_rules.h
}  // namespace tl

namespace tl::files_detail {

inline void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

inline std::string Errno(int e) { return std::strerror(e); }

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

// `path` without the slashes that end it ("/" stays).
inline std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The sweep of RemoveLeftoverTemps in the folder open as `dirFd` (left open): the atomic writer
// runs it after each commit, in the folder it has just synced (folder_rules.cpp).
void RemoveLeftoverTempsAt(int dirFd, const std::function<bool(std::string_view name)>& isLeftover);

// The names of the entries of the open directory `dirFd` (left open, read from its start) that
// `take` accepts, given each entry's name and type (DT_DIR, DT_UNKNOWN, ...); "." and ".." are
// never given. Empty when the folder cannot be read.
std::vector<std::string> EntryNames(
    int dirFd, const std::function<bool(std::string_view name, unsigned char type)>& take);

// Whether the entry `name` of the open directory `dirFd` (examined as `st`, without following a
// link) is where something is mounted: its device is not `dev`, that of the folder holding it,
// or the system marks it as the root of a mount (a bind mount from the same file system keeps
// the device). Folders and files alike (a file of the user's bound onto a file's place).
bool MountedAt(int dirFd, const char* name, const struct stat& st, dev_t dev);

// The system's reason for a folder of `standing` the program does not use: ELOOP for a link,
// EPERM for another user's, EXDEV for a mount, ENOTDIR for what is no folder.
int ErrnoOfStanding(FolderStanding standing);

}  // namespace tl::files_detail
