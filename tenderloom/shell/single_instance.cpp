#include "tenderloom/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tenderloom/base/text_codec.h"

namespace tl {

bool SkipsSingleInstanceRule(const std::vector<std::string>& args) {
  return args.size() == 1 && AsciiUpper(args[0]) == "DZPB";
}

TFileLock::~TFileLock() {
  Unlock();
}

bool TFileLock::TryLock(const std::string& path, std::string* error) {
  Unlock();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "不能打开锁文件 " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK && error) *error = "不能锁定 " + path + ": " + std::strerror(err);
    return false;
  }
  fd_ = fd;
  return true;
}

void TFileLock::Unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

void DecideInstance(const std::string& appPath, const std::vector<std::string>& args,
                    TInstanceGuard& guard) {
  guard.ruleOn = !SkipsSingleInstanceRule(args);
  guard.anotherRunning = false;
  guard.ownsWorkDir = false;
  guard.error.clear();
  if (guard.ruleOn) {
    std::string err;
    if (!guard.instanceLock.TryLock(appPath + kInstanceLockName, &err)) {
      if (err.empty()) {
        guard.anotherRunning = true;
        return;
      }
      guard.error = err;
    }
  }
  std::string err;
  guard.ownsWorkDir = guard.workDirLock.TryLock(appPath + kWorkDirLockName, &err);
  if (!err.empty() && guard.error.empty()) guard.error = err;
}

}  // namespace tl
