#pragma once
// Reader of OLE compound files (the container of .xls workbooks and of encrypted Office files):
// the header, the sector allocation tables, the directory and the streams directly under the
// root storage. Works on bytes in memory. Every sector number, chain, count and size read from
// the file is checked against the file: a damaged file gives false and an error text, never a
// read outside the bytes or an endless loop (chains longer than the file's sector count are
// refused).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl::excel {

class CompoundFile {
 public:
  // Reads the header, the allocation tables and the directory of `bytes`, which must stay alive
  // while the reader is used.
  bool Open(std::string_view bytes, std::string* error);
  // Whether a stream of this name (ASCII, compared ignoring case) lies directly under the root.
  bool HasStream(std::string_view name) const;
  // The whole stream; false when it is missing or its chain is damaged.
  bool ReadStream(std::string_view name, std::string& out, std::string* error) const;

 private:
  struct Entry {
    std::u16string name;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint64_t size = 0;
  };
  bool Chain(uint32_t start, const std::vector<uint32_t>& table, size_t sectorBytes,
             uint64_t size, bool mini, std::string& out, std::string* error) const;
  const Entry* Find(std::string_view name) const;

  std::string_view bytes_;
  uint32_t sectorShift_ = 9;
  uint32_t sectorCount_ = 0;
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::string miniStream_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> rootChildren_;  // directory entries directly under the root
};

}  // namespace tl::excel
