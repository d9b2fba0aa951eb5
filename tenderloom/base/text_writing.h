#pragma once
// Text conversions into the caller's buffer, for writers of large files (the standard-interface
// XML export writes some millions of values): no temporary string per value. Each gives the
// same text as its counterpart in number_text.h / text_codec.h, as noted.
#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

// FloatToStr's text (number_text.h) written to `out`, which has room for kFloatTextMax
// characters; returns its length (no terminating zero).
inline constexpr size_t kFloatTextMax = 32;
size_t FloatToChars(double v, char* out);

// UTF-8 -> GBK for the text of an XML document stored as GBK: a character GBK cannot represent
// becomes a decimal character reference "&#N;" (so nothing is lost; the bytes libxml2's output
// encoder writes over iconv), and the Unicode tag characters U+E0000..U+E007F are dropped, as
// iconv drops them. Meant for well-formed UTF-8; a malformed byte becomes '?'. The GBK forms
// are those of AppendUtf8AsGbk (text_codec.h).
void AppendUtf8AsGbkXml(std::string_view utf8, std::string& out);

}  // namespace tl
