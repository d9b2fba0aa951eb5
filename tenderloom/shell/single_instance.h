#pragma once
// One running instance per program folder, and one user per work folder.
//
// The instance lock is a lock file in the program folder held with flock(2) for as long as the
// instance runs; the kernel drops it when the process ends, also after a crash. The single
// argument "DZPB" (any letter case) turns the rule off for a run: such a run neither tests
// nor takes the instance lock.
//
// A run that skipped the rule may still meet another instance, and the two would share the
// work folder where the open project is unpacked (and which the main window empties when it
// closes). So every run also tries the work-folder lock; a run that cannot get it is a guest:
// it must not unpack into, open projects in, or empty the work folder.
#include <string>
#include <vector>

namespace tl {

// The message shown by a second instance before it ends.
inline constexpr const char* kAlreadyRunningText = "程序已打开！";
// Lock file names in the program folder.
inline constexpr const char* kInstanceLockName = "Tenderloom.lock";
inline constexpr const char* kWorkDirLockName = "我的工程.lock";

// True when `args` (the arguments after the program name) is exactly one argument that,
// upper-cased, is "DZPB".
bool SkipsSingleInstanceRule(const std::vector<std::string>& args);

// An exclusive advisory lock on a file, released when the object is destroyed.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Creates the file when missing and tries to lock it without waiting. True when this
  // object now holds the lock; false when another holder has it (`error` stays empty, `errnum`
  // 0) or the file cannot be opened (`error` says why, `errnum` the system's reason).
  bool TryLock(const std::string& path, std::string* error = nullptr, int* errnum = nullptr);
  bool Locked() const { return fd_ >= 0; }
  void Unlock();

 private:
  int fd_ = -1;
};

// What start-up decided about this run.
struct TInstanceGuard {
  bool ruleOn = true;           // false: "DZPB" given, no instance lock tested or taken
  bool anotherRunning = false;  // rule on and another instance holds the lock: end the run
  bool ownsWorkDir = false;     // this run holds the work-folder lock
  int workDirLockErrno = 0;     // why the work-folder lock could not be taken (0: another has it)
  std::string error;            // a lock file could not be opened
  TFileLock instanceLock;
  TFileLock workDirLock;
};

// Applies the single-instance rule for a run in `appPath` (ends with '/') with `args`, then,
// when the run goes on, tries the work-folder lock. A lock file that cannot be opened is not
// taken for another instance: the run goes on (as if no other instance held it) but does not
// own the work folder, and `error` tells why.
void DecideInstance(const std::string& appPath, const std::vector<std::string>& args,
                    TInstanceGuard& guard);

// Why a run that could not make or lock its work-folder lock file (`errnum`, in the program
// folder `appPath`) refuses the commands that use the work folder, and the way out: no other
// window holds it, the disk said no. "不能使用工作文件夹：程序文件夹“…”中不能建立锁文件
// “我的工程.lock”（磁盘是只读的），本程序无法确认没有别的程序窗口在使用工作文件夹。请让程序
// 文件夹所在的磁盘可以写入，或把环境变量 TENDERLOOM_HOME 指向另一个可以写入的文件夹，然后
// 重新启动本程序。"
std::string WorkDirLockRefusedText(const std::string& appPath, int errnum);

}  // namespace tl
