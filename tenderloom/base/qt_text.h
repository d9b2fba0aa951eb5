#pragma once
// Text of the engine (UTF-8 std::string) as Qt text. For Qt code only: the headless libraries
// never include it.
#include <QString>
#include <string_view>

namespace tl {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace tl
