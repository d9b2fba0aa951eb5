#pragma once
// A success of an import says how many rows came in ("文件导入成功！\n共导入N行。"). Tests over a
// whole project made from the shipped templates do not work that number out: they compare the
// rest of the message, and ask that the count was there.
#include <regex>
#include <string>

namespace tl::test {

// `text` without its count lines ("\n共导入N行。"); `counted` (may be null) tells whether it had
// one.
inline std::string WithoutImportedCount(const std::string& text, bool* counted = nullptr) {
  static const std::regex count("\n共导入[0-9]+行。");
  const std::string out = std::regex_replace(text, count, "");
  if (counted) *counted = out != text;
  return out;
}

}  // namespace tl::test
