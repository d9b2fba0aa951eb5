#pragma once
// GUIDs: text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and the 16-byte memory order
// (D1 as little-endian Int32, D2 and D3 as little-endian Int16, then the 8 bytes of D4).
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
  friend constexpr bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }
  // Orders by D1, D2, D3, then D4 byte by byte.
  friend constexpr bool operator<(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1) return a.D1 < b.D1;
    if (a.D2 != b.D2) return a.D2 < b.D2;
    if (a.D3 != b.D3) return a.D3 < b.D3;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return a.D4[i] < b.D4[i];
    return false;
  }
};

namespace guid_detail {
constexpr unsigned HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? unsigned(c - '0')
         : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                  : throw "GuidLiteral: not a hex digit";
}
constexpr uint32_t Hex(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
}  // namespace guid_detail

// Compile-time GUID from its braced text form; a malformed literal fails to compile.
constexpr TGUID GuidLiteral(const char (&text)[39]) {
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
      text[24] != '-' || text[37] != '}')
    throw "GuidLiteral: expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  TGUID g{};
  g.D1 = guid_detail::Hex(text + 1, 8);
  g.D2 = uint16_t(guid_detail::Hex(text + 10, 4));
  g.D3 = uint16_t(guid_detail::Hex(text + 15, 4));
  g.D4[0] = uint8_t(guid_detail::Hex(text + 20, 2));
  g.D4[1] = uint8_t(guid_detail::Hex(text + 22, 2));
  for (int i = 0; i < 6; ++i) g.D4[2 + i] = uint8_t(guid_detail::Hex(text + 25 + 2 * i, 2));
  return g;
}

// A new random GUID from the OS random source, with the version-4 / variant bits set.
// Throws std::runtime_error if the random source cannot be read.
TGUID NewGUID();
// Braced, upper-case hex, 38 characters.
std::string GUIDToString(const TGUID& g);
// Parses the braced form (hex digits in either case). On failure `out` is unchanged.
bool TryStrToGUID(std::string_view text, TGUID& out);
void GUIDToBytes(const TGUID& g, uint8_t out[16]);
TGUID GUIDFromBytes(const uint8_t in[16]);
bool IsNullGUID(const TGUID& g);

}  // namespace tl
