/*
 * Takes the instance lock and the work-folder lock with flock(2) on lock files in the program
 * folder, and builds the message shown when the work-folder lock cannot be made. DecideInstance
 * resets the guard and tests the instance lock unless the rule is skipped. It then tries the
 * work-folder lock, except when another instance was found, in which case it returns at once.
 */
#include "tenderloom/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl {

bool SkipsSingleInstanceRule(const std::vector<std::string>& args) {
  return args.size() == 1 && AsciiUpper(args[0]) == "DZPB";
}

TFileLock::~TFileLock() {
  Unlock();
}

bool TFileLock::TryLock(const std::string& path, std::string* error, int* errnum) {
  // Releases any lock this object already holds, so a repeated call does not keep the earlier
  // descriptor open.
  Unlock();
  if (errnum) *errnum = 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (errnum) *errnum = err;
    if (error) *error = "不能打开锁文件 " + path + ": " + std::strerror(err);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    // EWOULDBLOCK means another holder has the lock: errnum stays 0 and error is not written,
    // which callers read as "held elsewhere".
    if (err != EWOULDBLOCK && errnum) *errnum = err;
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
  guard.workDirLockErrno = 0;
  guard.error.clear();
  if (guard.ruleOn) {
    std::string err;
    if (!guard.instanceLock.TryLock(appPath + kInstanceLockName, &err)) {
      // An empty error means another instance holds the lock. A filled one means the file could
      // not be opened or locked, and the run goes on without taking it for another instance.
      if (err.empty()) {
        guard.anotherRunning = true;
        return;
      }
      guard.error = err;
    }
  }
  std::string err;
  guard.ownsWorkDir =
      guard.workDirLock.TryLock(appPath + kWorkDirLockName, &err, &guard.workDirLockErrno);
  // When the instance lock already gave an error, that error is kept over the work-folder one.
  if (!err.empty() && guard.error.empty()) guard.error = err;
}

std::string WorkDirLockRefusedText(const std::string& appPath, int errnum) {
  std::string advice;
  switch (errnum) {
    case EROFS:
      advice = "请让程序文件夹所在的磁盘可以写入";
      break;
    case EACCES:
    case EPERM:
      advice = "请确认本程序可以写入程序文件夹";
      break;
    case ENOSPC:
    case EDQUOT:
      advice = "请腾出磁盘空间";
      break;
    default:
      break;
  }
  // Joins the advice to the way out. EROFS gives "请让程序文件夹所在的磁盘可以写入，或把环境变量…", while an errno
  // without advice gives just "请把环境变量…".
  advice += advice.empty() ? "请" : "，或";
  return "不能使用工作文件夹：程序文件夹“" + ShortenedInMiddle(appPath, 80) + "”中不能建立锁文件“" +
         kWorkDirLockName + "”（" + FileErrorText(errnum) +
         "），本程序无法确认没有别的程序窗口在使用工作文件夹。" + advice +
         "把环境变量 TENDERLOOM_HOME 指向另一个可以写入的文件夹，然后重新启动本程序。";
}

}  // namespace tl
