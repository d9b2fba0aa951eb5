#pragma once
// Text helpers shared by the expression compiler (expr_compiler.cpp) and the evaluator
// (expr_class.cpp). Internal to those two files.
#include <string>
#include <string_view>

#include "tenderloom/base/text_codec.h"

namespace tl::expr_internal {

inline bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Upper-cases a-z of a GBK text, leaving double-byte characters (both bytes) untouched.
inline std::string UpperGbk(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsGbkLeadByte(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace tl::expr_internal
