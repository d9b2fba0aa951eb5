#pragma once
// Text conversion between the UTF-8 we keep in memory and the GBK bytes stored on disk,
// plus byte-wise helpers whose results depend on the GBK form (fitting to a field width).
//
// The conversions are table-driven: the tables are built once per process from the platform's
// iconv (GBK <-> UTF-8), so every result is the one iconv gives, with the replacements below,
// and a whole buffer converts without a library call per text or per character.
#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

// UTF-8 -> GBK. Characters GBK cannot represent, and malformed UTF-8 sequences, become '?'
// (one per character), except superscript digits ¹ ² ³, which become 1 2 3 (m³ -> m3).
std::string Utf8ToGbk(std::string_view utf8);

// GBK -> UTF-8. Bytes that do not form a GBK character become '?' (one per byte: after a lead
// byte with an invalid trail byte, the trail is decoded on its own). The single byte 0x80 is the
// euro sign. Text declared GB2312 is decoded here too (GBK is a superset).
std::string GbkToUtf8(std::string_view gbk);

// The same conversions appending to `out` (no temporary string).
void AppendUtf8AsGbk(std::string_view utf8, std::string& out);
void AppendGbkAsUtf8(std::string_view gbk, std::string& out);

// The same conversions through one iconv call per text, as the codec converted before its
// tables: the reference the tests compare the table-driven codec with.
namespace iconv_reference {
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
}  // namespace iconv_reference

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by '?' (one
// per byte); well-formed text comes back unchanged.
std::string WellFormedUtf8(std::string_view text);

// True for bytes that start a double-byte GBK character (0x81..0xFE).
bool IsGbkLeadByte(unsigned char c);

// Length of the longest prefix of `gbk` that is at most `maxBytes` long and ends on a
// character boundary: a double-byte character is never split.
size_t GbkFitLength(std::string_view gbk, size_t maxBytes);

// The prefix GbkFitLength describes.
std::string FitGbk(std::string_view gbk, size_t maxBytes);

// When the last character of the GBK text (a lead byte 0x81..0xFE takes the next byte as its
// trail) is a single byte of 128 or more — half of a double-byte character, or 0x80 or 0xFF —
// that byte is dropped; otherwise the text is returned unchanged.
std::string TrimDanglingLeadByte(std::string_view gbk);

// ASCII-only case mapping: only a-z / A-Z change; bytes >= 0x80 are left untouched so
// GBK and UTF-8 text pass through intact.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);

// ASCII case-insensitive equality and three-way comparison (<0, 0, >0), byte-wise.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

}  // namespace tl
