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
  // object now holds the lock; false when another holder has it (`error` stays empty) or the
  // file cannot be opened (`error` says why).
  bool TryLock(const std::string& path, std::string* error = nullptr);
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

}  // namespace tl
