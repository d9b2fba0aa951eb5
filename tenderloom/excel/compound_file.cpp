/*
 * Reads an OLE compound file held in memory and hands out the streams that sit directly under its
 * root. Open must succeed before HasStream or ReadStream are used: it checks the header, builds
 * the sector allocation table from the header's list and the DIFAT chain, and reads the directory.
 * It then walks the root's sibling tree into rootChildren_ and loads the mini allocation table and
 * the mini stream. ReadStream looks the name up with Find and reads it through Chain, in 64-byte
 * mini sectors for streams below the cutoff and in regular sectors otherwise.
 */
#include "tenderloom/excel/compound_file.h"

#include <algorithm>
#include <cstring>

namespace tl::excel {

namespace {
// Table value that ends a chain.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// Directory link value meaning no entry; Open's walk of the root's children skips it.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Highest regular sector number; a file with more sectors than this is refused.
constexpr uint32_t kMaxRegular = 0xFFFFFFFA;

// Little-endian reads; callers keep every byte read inside `b` (header reads stop at byte 511 of a
// buffer of at least 512).
uint16_t U16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t U32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Always false, so a check can end with `return Fail(...)`; `error` may be null.
bool Fail(std::string* error, const char* why) {
  if (error) *error = std::string("工作簿已损坏：") + why;
  return false;
}

// Folds only ASCII a-z; every other code unit compares as it is.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
}  // namespace

bool CompoundFile::Open(std::string_view bytes, std::string* error) {
  // Kept before any check because Chain reads sectors through bytes_.
  bytes_ = bytes;
  if (bytes.size() < 512 ||
      bytes.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return Fail(error, "不是复合文档");
  if (U16(bytes, 28) != 0xFFFE) return Fail(error, "复合文档的字节顺序标记不正确");
  sectorShift_ = U16(bytes, 30);
  if (sectorShift_ != 9 && sectorShift_ != 12) return Fail(error, "复合文档的扇区大小不正确");
  if (U16(bytes, 32) != 6) return Fail(error, "复合文档的小扇区大小不正确");
  // Shift 9 gives 512-byte sectors, shift 12 gives 4096-byte ones.
  const size_t sector = size_t(1) << sectorShift_;
  if (bytes.size() < sector) return Fail(error, "复合文档不完整");
  // Sectors after the header; a last sector cut short reads as padded with zeros.
  const uint64_t sectors = (bytes.size() - sector + sector - 1) / sector;
  // Example: 512-byte sectors and 1512 bytes give (1000 + 511) / 512 = 2 sectors, the second
  // padded.
  if (sectors > kMaxRegular) return Fail(error, "复合文档太大");
  sectorCount_ = uint32_t(sectors);
  miniCutoff_ = U32(bytes, 56);
  if (miniCutoff_ != 4096) return Fail(error, "复合文档的小流界限不正确");
  const uint32_t fatSectors = U32(bytes, 44);
  const uint32_t firstDir = U32(bytes, 48);
  const uint32_t firstMiniFat = U32(bytes, 60);
  const uint32_t miniFatSectors = U32(bytes, 64);
  uint32_t difat = U32(bytes, 68);
  const uint32_t difatSectors = U32(bytes, 72);
  // No table can need more sectors than the file has, which also bounds the loops below.
  if (fatSectors > sectorCount_ || miniFatSectors > sectorCount_ || difatSectors > sectorCount_)
    return Fail(error, "复合文档的分配表大小不正确");

  // Sector s begins at (s + 1) << shift, because the header fills slot 0: with shift 9, sector 0
  // is at byte 512. A sector past the end reads as zeros, and one cut short is zero-padded.
  auto sectorAt = [&](uint32_t s) -> std::string {
    std::string out(sector, '\0');
    const uint64_t off = (uint64_t{s} + 1) << sectorShift_;
    if (off < bytes.size()) {
      const size_t n = size_t(std::min<uint64_t>(sector, bytes.size() - off));
      std::memcpy(out.data(), bytes.data() + off, n);
    }
    return out;
  };

  // The allocation table's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<uint32_t> fatList;
  // The header lists up to 109 table sectors, four bytes each, from offset 76.
  for (uint32_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
    fatList.push_back(U32(bytes, 76 + 4 * i));
  // A DIFAT sector holds sector/4 - 1 table sector numbers (127 for 512 bytes), and its last slot
  // links the next one. The bound k < difatSectors ends a looping chain.
  for (uint32_t k = 0; fatList.size() < fatSectors; ++k) {
    if (k >= difatSectors || difat >= sectorCount_) return Fail(error, "复合文档的分配表链不完整");
    std::string d = sectorAt(difat);
    const size_t per = sector / 4 - 1;
    for (size_t i = 0; i < per && fatList.size() < fatSectors; ++i) fatList.push_back(U32(d, 4 * i));
    difat = U32(d, 4 * per);
  }
  fat_.clear();
  // Each table sector holds sector/4 entries, 128 for 512-byte sectors.
  fat_.reserve(size_t(fatSectors) * (sector / 4));
  for (uint32_t s : fatList) {
    if (s >= sectorCount_) return Fail(error, "复合文档的分配表扇区超出文件");
    std::string f = sectorAt(s);
    for (size_t i = 0; i < sector / 4; ++i) fat_.push_back(U32(f, 4 * i));
  }

  // The directory.
  std::string dir;
  if (!Chain(firstDir, fat_, sector, uint64_t(~0), false, dir, error)) return false;
  entries_.clear();
  // Directory entries are 128 bytes; a partial entry at the end is ignored.
  for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
    Entry e;
    // The name length counts bytes, terminator included; it is capped at 64 bytes (32 UTF-16
    // units), and trailing zeros are trimmed.
    const uint16_t nameBytes = U16(dir, at + 64);
    for (size_t i = 0; i + 1 < std::min<size_t>(nameBytes, 64); i += 2)
      e.name.push_back(char16_t(U16(dir, at + i)));
    while (!e.name.empty() && e.name.back() == 0) e.name.pop_back();
    e.type = uint8_t(dir[at + 66]);
    e.left = U32(dir, at + 68);
    e.right = U32(dir, at + 72);
    e.child = U32(dir, at + 76);
    e.start = U32(dir, at + 116);
    e.size = U32(dir, at + 120);
    // Only files with 4096-byte sectors use the high half of the size.
    if (sectorShift_ == 12) e.size |= uint64_t(U32(dir, at + 124)) << 32;
    entries_.push_back(std::move(e));
  }
  if (entries_.empty() || entries_[0].type != 5) return Fail(error, "复合文档没有根目录");

  // The entries under the root: its child and that child's siblings (a tree walked without
  // recursion, each entry at most once).
  rootChildren_.clear();
  // Marks visited entries, so a link back to one already seen is an error, not a loop.
  std::vector<bool> seen(entries_.size(), false);
  std::vector<uint32_t> todo{entries_[0].child};
  while (!todo.empty()) {
    uint32_t i = todo.back();
    todo.pop_back();
    if (i == kNoStream) continue;
    if (i >= entries_.size() || seen[i]) return Fail(error, "复合文档的目录不正确");
    seen[i] = true;
    rootChildren_.push_back(i);
    // Only sibling links are followed; children of sub-storages are never reached.
    todo.push_back(entries_[i].left);
    todo.push_back(entries_[i].right);
  }

  // The mini stream and its table (only needed for streams below the cutoff).
  miniFat_.clear();
  miniStream_.clear();
  if (miniFatSectors > 0 && firstMiniFat != kEndOfChain) {
    std::string mf;
    if (!Chain(firstMiniFat, fat_, sector, uint64_t(~0), false, mf, error)) return false;
    for (size_t i = 0; i + 4 <= mf.size(); i += 4) miniFat_.push_back(U32(mf, i));
    const Entry& root = entries_[0];
    // Checked before Chain is asked for that many bytes.
    if (root.size > bytes.size()) return Fail(error, "复合文档的小流大小不正确");
    // The mini stream itself is stored in regular sectors from the root's start sector.
    if (root.size > 0 && !Chain(root.start, fat_, sector, root.size, false, miniStream_, error))
      return false;
  }
  return true;
}

// Follows a chain of sectors (or of mini sectors) from `start`, collecting `size` bytes (or the
// whole chain when size is ~0).
bool CompoundFile::Chain(uint32_t start, const std::vector<uint32_t>& table, size_t sectorBytes,
                         uint64_t size, bool mini, std::string& out, std::string* error) const {
  out.clear();
  const bool whole = size == uint64_t(~0);
  // A chain can have no more steps than there are sectors of its kind (miniStream_.size() / 64
  // mini sectors), so any longer chain must loop and is refused.
  const uint64_t limit = mini ? miniStream_.size() / 64 : sectorCount_;
  if (!whole) {
    // Refused before reserving, which keeps the reservation within the file size.
    if (size > bytes_.size()) return Fail(error, "复合文档中流的大小超出文件");
    out.reserve(size_t(size));
  }
  uint32_t s = start;
  for (uint64_t steps = 0; s != kEndOfChain; ++steps) {
    // Stops once enough bytes are gathered; the surplus of the last sector is cut at the end.
    if (!whole && out.size() >= size) break;
    if (steps >= limit || s >= table.size() || s >= limit)
      return Fail(error, "复合文档的扇区链不正确");
    if (mini) {
      // s < limit keeps the 64 bytes read inside miniStream_.
      out.append(miniStream_, size_t(s) * 64, 64);
    } else {
      const uint64_t off = (uint64_t{s} + 1) << sectorShift_;
      const size_t n = off < bytes_.size()
                           ? size_t(std::min<uint64_t>(sectorBytes, bytes_.size() - off))
                           : 0;
      if (n) out.append(bytes_.data() + off, n);
      // A sector cut short by the end of the file is filled with zeros.
      out.append(sectorBytes - n, '\0');
    }
    s = table[s];
  }
  if (!whole) {
    if (out.size() < size) return Fail(error, "复合文档中的流不完整");
    out.resize(size_t(size));
  }
  return true;
}

// Only stream entries (type 2) directly under the root match. Each byte of `name` is taken as one
// code unit, so the lengths compare in those units.
const CompoundFile::Entry* CompoundFile::Find(std::string_view name) const {
  for (uint32_t i : rootChildren_) {
    const Entry& e = entries_[i];
    if (e.type != 2 || e.name.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = Upper(e.name[k]) == Upper(char16_t(uint8_t(name[k])));
    if (same) return &e;
  }
  return nullptr;
}

bool CompoundFile::HasStream(std::string_view name) const { return Find(name) != nullptr; }

bool CompoundFile::ReadStream(std::string_view name, std::string& out, std::string* error) const {
  const Entry* e = Find(name);
  if (!e) return Fail(error, "复合文档中没有所需的流");
  // A stream of 4095 bytes lives in the mini stream; one of 4096 bytes lives in regular sectors.
  if (e->size < miniCutoff_) return Chain(e->start, miniFat_, 64, e->size, true, out, error);
  return Chain(e->start, fat_, size_t(1) << sectorShift_, e->size, false, out, error);
}

}  // namespace tl::excel
