#pragma once
// Exception classes the application-level handler tells apart, and the class name that
// the log and the error records show for an exception.
#include <exception>
#include <stdexcept>
#include <string>

namespace tl {

// Reading or writing a file failed (a log line, removing a folder).
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A database error: the application-level handler drops it without a message.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Invalid input typed into a grid cell editor: dropped by the application-level handler too.
class EdxEditInvalidInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exception's class name without namespaces, e.g. "EConvertError" for tl::EConvertError
// and "runtime_error" for std::runtime_error.
std::string ExceptionClassName(const std::exception& e);

}  // namespace tl
