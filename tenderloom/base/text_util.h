#pragma once
// Small text helpers every area shares: the two ways a text is trimmed at both ends, a long name
// shortened in its middle, and the UTF-8 form of one code point.
#include <string>
#include <string_view>

namespace tl {

// The text without its leading and trailing bytes at or below ' ' (spaces, tabs, line breaks and
// every other control character), as the typed cells and stored texts are compared.
std::string TrimControlsAndSpaces(std::string_view s);
// The text without its leading and trailing spaces, tabs, carriage returns and line feeds only.
std::string TrimWhitespace(std::string_view s);

// A name that fits a sentence in a message: `utf8` itself when it has at most `maxChars`
// characters (code points), else its start and its end with "…" between, `maxChars` characters
// in all ("很长的文件名……的结尾.LH"): a name that does not wrap would otherwise push the rest of
// the sentence, and its advice, out of the message box. Cut only between characters.
std::string ShortenedInMiddle(std::string_view utf8, size_t maxChars);

// Appends the UTF-8 form of code point `c` (below 0x110000; a surrogate is the caller's to
// replace first). Inline: the workbook readers call it for every character they decode.
inline void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace tl
