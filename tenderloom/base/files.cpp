/*
 * File helpers built directly on POSIX calls. Each one returns a result or fills an optional error
 * text and never throws. Directory listings skip "." and "..", and name comparisons ignore ASCII
 * case through SameText. FileErrorText turns an errno value into user-facing Chinese wording.
 */
#include "tenderloom/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tenderloom/base/files_detail.h"
#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

using files_detail::Errno;
using files_detail::Fd;
using files_detail::SetError;

}  // namespace

std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name) {
  // A name containing '/' would reach outside `dir`, so it gets no result.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  // An exact match wins anyway: when the name itself is there, the folder need not be listed.
  struct stat there {};
  // A direct lstat avoids listing the folder when the exact name exists. "." and ".." are excluded
  // here, and the listing also skips them, so they never match.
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
  // Only regular files get a stamp. Following a link means the stamp describes the link's target.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.dev = uint64_t(st.st_dev);
  out.ino = uint64_t(st.st_ino);
  out.size = int64_t(st.st_size);
  // Seconds and nanoseconds are combined into one count, so a change within a second still alters
  // the stamp.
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
  // One byte beyond the reported size lets end of file be seen without growing the buffer. A
  // 100-byte file gets 101 bytes, and the second read returns 0. Pipes and empty files start at
  // 65536 bytes.
  data.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536);
  for (;;) {
    // Doubling when the buffer is full handles a file that grew since fstat.
    if (got == data.size()) data.resize(data.size() * 2);
    const ssize_t r = ::read(f.fd, data.data() + got, data.size() - got);
    if (r < 0) {
      // An interrupted read is retried rather than reported.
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

bool OthersMayRead(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

std::vector<std::string> ListFilesSorted(const std::string& dir, std::string_view extensionNoCase) {
  std::vector<std::string> out;
  std::string ext(extensionNoCase);
  // "pdf" becomes ".pdf", so both spellings match the same files.
  if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return out;
  const int dfd = ::dirfd(d);
  while (dirent* ent = ::readdir(d)) {
    const std::string_view n(ent->d_name);
    if (n == "." || n == "..") continue;
    struct stat st {};
    // A flag of 0 follows links, so a link to a regular file is listed.
    if (::fstatat(dfd, ent->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    // The name must be longer than the extension, so a file named just ".pdf" is not listed.
    if (!ext.empty() && (n.size() <= ext.size() || !SameText(n.substr(n.size() - ext.size()), ext)))
      continue;
    out.emplace_back(n);
  }
  ::closedir(d);
  // Sorting byte-wise makes the order independent of readdir's order.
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
    // Said in words as well: a number tells the user nothing.
    case EBUSY:
      return "文件正被占用，或另一个文件系统挂载在它上面";
    case ETXTBSY:
      return "文件正被运行中的程序占用";
    case EAGAIN:
      return "文件正被另一个程序锁定";
    case EXDEV:
      return "文件与它的临时文件不在同一个文件系统上";
    case ELOOP:
      return "该处是一个链接";
    case ENXIO:
    case ENODEV:
      return "该处是设备或管道，不是普通文件";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case ENOMEM:
      return "内存不足";
    case EINTR:
      return "操作被中断";
    case ETIMEDOUT:
      return "操作超时";
    case ESTALE:
      return "网络上的文件已失效";
    case ENOLCK:
      return "不能锁定文件";
    case EINVAL:
    case EOPNOTSUPP:
      return "该处的文件系统不支持此操作";
    default:
      // An unlisted number is still shown, so the message is never empty.
      return "系统错误" + std::to_string(e);
  }
}

}  // namespace tl
