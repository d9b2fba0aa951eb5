/*
 * Converts GUIDs between random generation, braced upper-case text and a 16-byte little-endian
 * layout. NewGUID fills 16 bytes from getrandom and maps them through GUIDFromBytes, then forces
 * the version and variant bits. Text parsing and formatting work at fixed character positions.
 */
#include "tenderloom/base/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace tl {
namespace {

// Value of one hex digit in either case, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hex digits from s[at] into v, most significant first; callers pass n of at most 8, so v
// cannot overflow.
bool ParseHex(std::string_view s, size_t at, size_t n, uint32_t& v) {
  v = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = HexValue(s[at + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

TGUID NewGUID() {
  uint8_t b[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked or fail with EINTR, so the loop retries until all
  // 16 bytes are filled; other errors throw.
  while (got < sizeof b) {
    const ssize_t r = getrandom(b + got, sizeof b - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("NewGUID: the system random source cannot be read");
    }
    got += static_cast<size_t>(r);
  }
  TGUID g = GUIDFromBytes(b);
  // D3 keeps its low 12 bits under a 4 nibble (0xABCD becomes 0x4BCD); D4[0] keeps its low 6 bits
  // under binary 10 (0xFF becomes 0xBF).
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);      // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);      // RFC 4122 variant
  return g;
}

std::string GUIDToString(const TGUID& g) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(38);
  auto put = [&](uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) s.push_back(kHex[(v >> (4 * i)) & 15]);
  };
  s.push_back('{');
  put(g.D1, 8);
  s.push_back('-');
  put(g.D2, 4);
  s.push_back('-');
  put(g.D3, 4);
  s.push_back('-');
  put(g.D4[0], 2);
  put(g.D4[1], 2);
  s.push_back('-');
  for (int i = 2; i < 8; ++i) put(g.D4[i], 2);
  s.push_back('}');
  return s;
}

bool TryStrToGUID(std::string_view t, TGUID& out) {
  // Braces sit at 0 and 37 and dashes at 9, 14, 19 and 24; the two D4 bytes before the last dash
  // start at 20, the other six at 25.
  if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-' || t[37] != '}')
    return false;
  TGUID g;
  uint32_t v;
  if (!ParseHex(t, 1, 8, v)) return false;
  g.D1 = v;
  if (!ParseHex(t, 10, 4, v)) return false;
  g.D2 = static_cast<uint16_t>(v);
  if (!ParseHex(t, 15, 4, v)) return false;
  g.D3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 2; ++i) {
    if (!ParseHex(t, 20 + 2 * static_cast<size_t>(i), 2, v)) return false;
    g.D4[i] = static_cast<uint8_t>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!ParseHex(t, 25 + 2 * static_cast<size_t>(i), 2, v)) return false;
    g.D4[2 + i] = static_cast<uint8_t>(v);
  }
  out = g;
  return true;
}

void GUIDToBytes(const TGUID& g, uint8_t out[16]) {
  // D1 goes out low byte first: 0x12345678 gives 78 56 34 12.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(g.D1 >> (8 * i));
  out[4] = static_cast<uint8_t>(g.D2);
  out[5] = static_cast<uint8_t>(g.D2 >> 8);
  out[6] = static_cast<uint8_t>(g.D3);
  out[7] = static_cast<uint8_t>(g.D3 >> 8);
  for (int i = 0; i < 8; ++i) out[8 + i] = g.D4[i];
}

TGUID GUIDFromBytes(const uint8_t in[16]) {
  TGUID g;
  g.D1 = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  g.D2 = static_cast<uint16_t>(in[4] | in[5] << 8);
  g.D3 = static_cast<uint16_t>(in[6] | in[7] << 8);
  for (int i = 0; i < 8; ++i) g.D4[i] = in[8 + i];
  return g;
}

bool IsNullGUID(const TGUID& g) { return g == TGUID{}; }

}  // namespace tl
