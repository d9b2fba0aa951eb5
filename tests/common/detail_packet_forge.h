#pragma once
// Forges detail packets with valid checksums, written apart from the product's encoder, so that
// tests and fuzzing reach the structural checks behind the base64 and checksum gates.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl::test {

inline uint32_t ForgeCrc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

inline std::string ForgeBase64(std::string_view in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    if (i + 2 < in.size()) v |= uint8_t(in[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

// The armoured packet of `body` (which starts with the magic): body, its CRC-32 little-endian,
// all in base64 behind "TLDP1:".
inline std::string ForgeSeal(std::string body) {
  const uint32_t crc = ForgeCrc32(body);
  for (int i = 0; i < 4; ++i) body += static_cast<char>((crc >> (8 * i)) & 0xFF);
  return "TLDP1:" + ForgeBase64(body);
}

}  // namespace tl::test
