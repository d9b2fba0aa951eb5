#pragma once
// Records of unexpected exceptions in the program folder's ErrorMessage.ini, and the
// headless half of the application-level exception handler.
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

namespace tl {

class AppContext;
class IUserIO;
class SecretScrubber;

// The message the application-level handler shows for any unexpected exception.
inline constexpr const char* kUnexpectedExceptionText =
    "软件发生一个异常，请重新尝试。如果问题还存在，请与软件供应商联系！";

// Appends one record to `appPath` + "ErrorMessage.ini", section [ErrorMessage]:
// n := Count (absent: 0) + 1; Count := n, Memo<n> := text, Time<n> := date + " " + time.
// `text` is scrubbed of secrets first. The file is rewritten through a temporary file.
bool LogException(const std::string& appPath, std::string_view text,
                  const SecretScrubber* scrubber = nullptr, std::time_t now = std::time(nullptr),
                  std::string* error = nullptr);

// What the application-level handler does with an exception.
enum class ExceptionVerdict {
  Ignore,              // database errors and invalid grid input: dropped, the program goes on
  ReportAndTerminate,  // anything else: message, error record, end of the program
};

// `e` null stands for an exception that is not a std::exception.
ExceptionVerdict ClassifyException(const std::exception* e);

// The record text: class name + ":" + message ("Exception:unknown exception" for null).
std::string ExceptionRecordText(const std::exception* e);

// The headless handler: for ReportAndTerminate shows kUnexpectedExceptionText captioned
// "提示" through `io` and appends the record to ErrorMessage.ini. Returns true when the program
// must end (the caller restores the cursor and quits its loop).
bool HandleApplicationException(AppContext& ctx, IUserIO& io, const std::exception* e);

}  // namespace tl
