#pragma once
// Files and folders: case-insensitive lookup, whole-file read, file stamps, the words for a
// failed file operation; the whole-file writer (atomic_file_writer.h) and the folder rules
// (folder_rules.h) come with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/base/folder_rules.h"

namespace tl {

// Full path of the entry of `dir` whose name equals `name` ignoring ASCII case; an exact
// match wins over other case variants. nullopt when none (or `dir` cannot be read).
std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name);

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// A regular file's identity as the system keeps it: device, inode, size and the modification and
// change times. A write, a truncation or a replacement of the file changes one of them (within
// the file system's clock), so an unchanged stamp lets a caller keep what it read or wrote.
struct FileStamp {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// False when `path` cannot be examined or is not a regular file.
bool FileStampOf(const std::string& path, FileStamp& out);

// Why a file operation failed, in the user's words, from the system's error number: ENOSPC
// "磁盘空间不足", EDQUOT "超出磁盘配额", EFBIG "文件超过了系统允许的大小", EACCES/EPERM "没有权限",
// EROFS "磁盘是只读的", EIO "读写磁盘出错", EBUSY "文件正被占用，或另一个文件系统挂载在它上面",
// ...; a number none of them names "系统错误<n>".
std::string FileErrorText(int errnum);

// True when the group or others may read `path` (false when it cannot be examined).
bool OthersMayRead(const std::string& path);

// Names (not paths) of the regular files in `dir`, sorted byte-wise; with an extension
// (".pdf" or "pdf") only those whose extension matches ignoring ASCII case.
std::vector<std::string> ListFilesSorted(const std::string& dir,
                                         std::string_view extensionNoCase = "");

}  // namespace tl
