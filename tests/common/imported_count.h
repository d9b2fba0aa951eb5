#pragma once
// A success of an import says how many rows came in ("文件导入成功！\n共导入清单N行，其他表M行。").
// Tests over a whole project made from the shipped templates do not work that number out: they
// compare the rest of the message, and ask that the count was there.
#include <cctype>
#include <string>

namespace tl::test {

// Whether `s` is a count of rows in the user's words: "清单5行", "清单5行，其他表65行" or
// "其他表65行". (Plain string work: std::regex over UTF-8 bytes depends on the locale a test
// program runs under.)
inline bool IsRowCounts(std::string s) {
  const std::string row = "行";
  auto part = [&](const std::string& word) {
    if (s.rfind(word, 0) != 0) return false;
    size_t i = word.size();
    const size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digits || s.compare(i, row.size(), row) != 0) return false;
    s = s.substr(i + row.size());
    return true;
  };
  if (part("清单")) {
    if (s.empty()) return true;
    const std::string comma = "，";
    if (s.rfind(comma, 0) != 0) return false;
    s = s.substr(comma.size());
  }
  return part("其他表") && s.empty();
}

// `text` without its count line ("\n共导入清单N行，其他表M行。", or either part alone); `counted`
// (may be null) tells whether it had one.
inline std::string WithoutImportedCount(const std::string& text, bool* counted = nullptr) {
  const std::string head = "\n共导入", end = "。";
  std::string out = text;
  bool found = false;
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at)) {
    const size_t stop = out.find(end, at + head.size());
    if (stop == std::string::npos) break;
    if (!IsRowCounts(out.substr(at + head.size(), stop - at - head.size()))) {
      at += head.size();
      continue;
    }
    out.erase(at, stop + end.size() - at);
    found = true;
  }
  if (counted) *counted = found;
  return out;
}

}  // namespace tl::test
