#pragma once
// File-info records attached at the end of a file. Each record is
//   tag bytes | 260-byte info | u32 LE tag length | 8-byte magic "%TLFINF1"
// and records chain backwards from the end of the file. The reader checks every length against
// the bytes it has and stops at the first thing that is not a whole record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl::crypt {

inline constexpr size_t kFileInfoSize = 260;
inline constexpr size_t kMaxTagLength = 255;
inline constexpr std::string_view kFileInfoMagic = "%TLFINF1";
// More records than this at the end of one file are not looked at.
inline constexpr size_t kMaxFileInfoRecords = 16;

struct FileInfoRecord {
  std::string tag;
  std::string info;   // exactly kFileInfoSize bytes
  size_t offset = 0;  // where the record begins in the file
  size_t size = 0;    // its whole length, magic included
};

// The records at the end of `fileBytes`, last one first. Never reads outside the view.
std::vector<FileInfoRecord> ReadFileInfoRecords(std::string_view fileBytes);

// The bytes of one record. `info` must be kFileInfoSize bytes and `tag` 1..255 bytes without NUL.
std::string EncodeFileInfoRecord(std::string_view tag, std::string_view info);

bool IsValidTag(std::string_view tag);

// `fileBytes` without the record under `tag` (and the records after it kept in their order);
// `removed` tells whether there was one.
std::string RemoveFileInfoRecord(std::string_view fileBytes, std::string_view tag, bool* removed);

}  // namespace tl::crypt
