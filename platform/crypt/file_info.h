#pragma once
// File-info records attached at the end of a file. A record is one of
//   v1: tag bytes | 260-byte info | u32 LE tag length | 8-byte magic "%TLFINF1"
//   v2: tag bytes | 260-byte info | certificate (c) | seal signature (s) | algorithm (u8) |
//       3 zero bytes | u32 LE c | u32 LE s | u32 LE tag length | 8-byte magic "%TLFINF2"
// and records chain backwards from the end of the file. The library writes v2: its seal (see
// RecordSeal in crypt_ops.h) covers the record and every byte before it. v1 records (files
// written before records were sealed) are still read. The reader checks every length against the
// bytes it has and stops at the first thing that is not a whole record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl::crypt {

inline constexpr size_t kFileInfoSize = 260;
inline constexpr size_t kMaxTagLength = 255;
inline constexpr std::string_view kFileInfoMagic = "%TLFINF1";
inline constexpr std::string_view kSealedFileInfoMagic = "%TLFINF2";
// More records than this at the end of one file are not looked at.
inline constexpr size_t kMaxFileInfoRecords = 16;
// Bounds of a seal's parts.
inline constexpr size_t kMaxSealCertificate = 16384;
inline constexpr size_t kMaxSealSignature = 4096;

struct FileInfoRecord {
  std::string tag;
  std::string info;   // exactly kFileInfoSize bytes
  size_t offset = 0;  // where the record begins in the file
  size_t size = 0;    // its whole length, magic included
  bool sealed = false;          // v2
  std::string sealCertificate;  // v2: the sealing certificate (DER)
  uint8_t sealAlgorithm = 0;
  std::string sealSignature;
};

// The records at the end of `fileBytes`, last one first, each tag once: the chain ends before a
// record whose tag was already read (an older record of that tag). Never reads outside the view.
std::vector<FileInfoRecord> ReadFileInfoRecords(std::string_view fileBytes);

// The bytes of one v1 record. `info` must be kFileInfoSize bytes and `tag` 1..255 bytes without
// NUL.
std::string EncodeFileInfoRecord(std::string_view tag, std::string_view info);
// The bytes of one sealed (v2) record; empty when a part is out of bounds.
std::string EncodeSealedFileInfoRecord(std::string_view tag, std::string_view info,
                                       std::string_view certificate, uint8_t algorithm,
                                       std::string_view signature);

bool IsValidTag(std::string_view tag);

// `fileBytes` without the record under `tag` (and the records after it kept in their order);
// `removed` tells whether there was one.
std::string RemoveFileInfoRecord(std::string_view fileBytes, std::string_view tag, bool* removed);

// Whether the end of `fileBytes` looks like a record that no longer reads as one: its magic
// with at most two bytes changed.
bool EndsLikeADamagedRecord(std::string_view fileBytes);

}  // namespace tl::crypt
