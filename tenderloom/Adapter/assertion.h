#pragma once
// Assertion failures of the adapter serializer. The message is the assertion's text followed
// by the source unit that raised it, e.g. "必须是值类型属性 (Adapter\uTCGSAdapter, line 57)",
// so a report from the field names the place without a debugger.
#include <stdexcept>
#include <string>
#include <string_view>

namespace tl {

class EAssertionFailed : public std::runtime_error {
 public:
  explicit EAssertionFailed(const std::string& what) : std::runtime_error(what) {}
};

// Throws EAssertionFailed; an empty text becomes "Assertion failure".
[[noreturn]] void AssertFail(std::string_view text, const char* unit, int line);

// A key that a registry does not hold (a class without an adapter).
class EKeyRangeError : public std::out_of_range {
 public:
  explicit EKeyRangeError(const std::string& what) : std::out_of_range(what) {}
};

}  // namespace tl

// Checks a condition; on failure raises EAssertionFailed with `text` and the unit name.
#define TL_ASSERT(cond, text, unit)                          \
  do {                                                       \
    if (!(cond)) ::tl::AssertFail((text), (unit), __LINE__); \
  } while (0)
