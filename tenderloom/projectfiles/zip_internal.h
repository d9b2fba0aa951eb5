/*
 * Small stateless helpers and constants, except that each ZipCrypto object keeps its own three
 * keys. Readers decode fields from raw bytes with Get16/Get32, and writers append fields to a
 * string with Put16/Put32, both least significant byte first. A ZipCrypto must see a member's
 * bytes in stream order, because each byte moves the keys used for the next one.
 */
#pragma once
// Pieces shared by the archive reader (zip_archive.cpp) and the writer (zip_writer.cpp): record
// sizes and flags, little-endian fields, the traditional PKWARE cipher and DOS time stamps.
// Internal to those two files.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace tl::zip_internal {

inline constexpr size_t kChunk = 256 * 1024;
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;
inline constexpr uint16_t kFlagEncrypted = 1;
inline constexpr uint16_t kFlagDataDescriptor = 8;
inline constexpr uint16_t kFlagStrongEncryption = 0x40;
inline constexpr uint16_t kFlagUtf8 = 0x800;

inline void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Reads exactly two bytes from p, so the caller must have them in bounds; for example, bytes 0x34,
// 0x12 give 0x1234.
inline uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The traditional PKWARE stream cipher.
class ZipCrypto {
 public:
  explicit ZipCrypto(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  uint8_t Decrypt(uint8_t c) {
    uint8_t plain = c ^ StreamByte();
    // Both directions feed the plaintext byte into the keys, so an encryptor and a decryptor built
    // from the same password stay in step byte for byte.
    Update(plain);
    return plain;
  }
  uint8_t Encrypt(uint8_t plain) {
    uint8_t c = plain ^ StreamByte();
    Update(plain);
    return c;
  }
  void DecryptBuffer(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = char(Decrypt(uint8_t(p[i])));
  }
  void EncryptBuffer(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = char(Encrypt(uint8_t(p[i])));
  }

 private:
  static uint32_t Crc(uint32_t crc, uint8_t b) {
    // The table pointer is fetched once, on the first call, and reused.
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  void Update(uint8_t c) {
    k0_ = Crc(k0_, c);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = Crc(k2_, uint8_t(k1_ >> 24));
  }
  uint8_t StreamByte() const {
    uint32_t t = (k2_ | 2) & 0xFFFF;
    return uint8_t((t * (t ^ 1)) >> 8);
  }
  uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};

inline uint32_t DosDateTime(int64_t t) {
  time_t tt = time_t(t);
  struct tm tmv;
  if (!localtime_r(&tt, &tmv) || tmv.tm_year < 80) {
    return (uint32_t((0 << 9) | (1 << 5) | 1) << 16);  // 1980-01-01 00:00
  }
  // The year has seven bits counted from 1980, so 2107 (207 − 80 = 127) is the latest year it can
  // hold.
  if (tmv.tm_year > 207) tmv.tm_year = 207;
  uint32_t date = uint32_t(((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
  // DOS time keeps two-second steps, so 59 seconds is stored as 29 and reads back as 58.
  uint32_t time = uint32_t((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
  return (date << 16) | time;
}

}  // namespace tl::zip_internal
