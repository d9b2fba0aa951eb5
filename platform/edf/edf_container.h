#pragma once
// The EDF document container: named parameters and named streams in one file.
//
//   header (24 bytes): magic "EDFKILN" 0x1A | version u16 LE (1) | flags u16 LE (0) |
//                      parameter count u32 LE | stream count u32 LE | directory size u32 LE
//   directory:         per parameter: name length u16 | name | value length u32 | value
//                      per stream:    name length u16 | name | offset u64 | length u64 | CRC-32 u32
//   stream data:       the streams' bytes, each at its offset (counted from the file's start),
//                      all after the directory
//
// Names and values are 8-bit strings without NUL. Names are unique within parameters and within
// streams and compare exactly. The reader checks every count, length and offset against the
// bytes and the file size it has, and each stream's CRC-32 when the stream is read.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tl::edf {

inline constexpr std::string_view kEdfMagic{"EDFKILN\x1A", 8};
inline constexpr size_t kEdfHeaderSize = 24;
inline constexpr uint32_t kMaxEdfDirectory = 16u << 20;
inline constexpr uint32_t kMaxEdfEntries = 65536;

struct EdfStreamEntry {
  std::string name;
  uint64_t offset = 0;
  uint64_t length = 0;
  uint32_t crc = 0;
};

struct EdfDirectory {
  std::vector<std::pair<std::string, std::string>> params;  // file order
  std::vector<EdfStreamEntry> streams;                      // file order
  const std::string* FindParam(std::string_view name) const;
  const EdfStreamEntry* FindStream(std::string_view name) const;
};

// The directory from the file's first bytes (`head`: at least the header and the directory;
// more is allowed) and the file's whole size. False with a reason in `error` for anything that
// is not a well-formed container.
bool ParseEdfDirectory(std::string_view head, uint64_t fileSize, EdfDirectory* dir,
                       std::string* error);

// An open container file: reads the directory on Open and stream bytes on demand.
class EdfReader {
 public:
  bool Open(const std::string& path, std::string* error);
  const EdfDirectory& directory() const { return dir_; }
  // The stream's bytes, checked against its CRC-32. False when missing, unreadable or damaged.
  bool ReadStream(std::string_view name, std::string* out, std::string* error) const;

 private:
  std::string path_;
  uint64_t fileSize_ = 0;
  EdfDirectory dir_;
};

// Builds a container. Refuses empty names, names or values with NUL, and duplicate names.
class EdfWriter {
 public:
  bool AddParam(std::string name, std::string value);
  bool AddStream(std::string name, std::string bytes);
  std::string Build() const;
  // Build() written through a temporary file and a rename.
  bool Save(const std::string& path, std::string* error) const;

 private:
  std::vector<std::pair<std::string, std::string>> params_;
  std::vector<std::pair<std::string, std::string>> streams_;
};

uint32_t EdfCrc32(std::string_view bytes);

}  // namespace tl::edf
