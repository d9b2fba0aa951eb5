#pragma once
// The run log: one text file per run in the program folder's logs/ folder, written line by
// line under a lock and flushed after every line. Lines are stored as UTF-8 (a byte of a message
// that is no UTF-8 becomes '?'), whoever writes them.
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tenderloom/shell/secret_scrubber.h"

namespace tl {

// Local date and time as the log and the error records show it: "YYYY-MM-DD HH:MM:SS".
std::string FormatDateTime(std::time_t t);

class TLogHelper {
 public:
  // Creates `appPath` + "logs/" with its missing parents, creates an empty file named after
  // the start time ("YYYYMMDDHHMMSS") and the process id ("[pid].log"), and opens it for
  // appending. Null with a message in `error` when the folder or the file cannot be made.
  // `scrubber` (optional, must outlive the log) masks secrets in every line.
  static std::unique_ptr<TLogHelper> Create(const std::string& appPath,
                                            std::string* error = nullptr,
                                            const SecretScrubber* scrubber = nullptr,
                                            std::time_t startTime = std::time(nullptr),
                                            long processId = -1 /* -1: this process */);
  // The file name part: "YYYYMMDDHHMMSS[pid].log".
  static std::string LogFileName(std::time_t startTime, long processId);

  ~TLogHelper();
  TLogHelper(const TLogHelper&) = delete;
  TLogHelper& operator=(const TLogHelper&) = delete;

  // "<date time>: <message>". Throws EInOutError when the line cannot be written.
  void Log(std::string_view message);
  // "<date time>: <message>[<class name>: <exception message>]".
  void Log(std::string_view message, const std::exception& e);
  void Log(std::string_view message, std::string_view className, std::string_view exceptionMessage);

  const std::string& FileName() const { return path_; }

 private:
  TLogHelper(std::string path, std::FILE* file, const SecretScrubber* scrubber);
  void WriteLine(const std::string& line);

  std::string path_;
  std::FILE* file_;
  const SecretScrubber* scrubber_;
  std::mutex lock_;
};

}  // namespace tl
