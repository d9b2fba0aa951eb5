#pragma once
// Small text helpers every area shares: the two ways a text is trimmed at both ends, and the
// UTF-8 form of one code point.
#include <string>
#include <string_view>

namespace tl {

// The text without its leading and trailing bytes at or below ' ' (spaces, tabs, line breaks and
// every other control character), as the typed cells and stored texts are compared.
std::string TrimControlsAndSpaces(std::string_view s);
// The text without its leading and trailing spaces, tabs, carriage returns and line feeds only.
std::string TrimWhitespace(std::string_view s);

// Appends the UTF-8 form of code point `c` (below 0x110000; a surrogate is the caller's to
// replace first).
void AppendUtf8(char32_t c, std::string& out);

}  // namespace tl
