/*
 * Saves a tree-list grid as a binary template and loads one back. EncodeGridTemplate writes a -1
 * marker and the top-level count, then each row depth-first: a fixed header, its child and cell
 * counts, and GBK cell texts with 32-bit lengths. DecodeGridTemplate also reads an older layout,
 * recognised by a non-negative first field that is itself the top-level count, with one-byte text
 * lengths. Decoding fills a separate RowImage tree first and only then clears and rebuilds the
 * grid, so a damaged file leaves the grid as it was. The file functions add atomic writing, a size
 * cap and a whole-file read.
 */
#include "tenderloom/project/grid_template.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"

namespace tl {
namespace {

// Counts the bytes after the size field: four skipped header fields plus the child and cell
// counts, 6 × 4 = 24.
constexpr int32_t kRowHeaderSize = 24;
// Upper bound on the cells of one row accepted when decoding.
constexpr uint32_t kMaxCells = 4096;

void EncodeRow(const TreeListNode& node, size_t columns, ByteWriter& w) {
  w.I32(kRowHeaderSize);
  w.I32(0);   // image index
  w.I32(0);   // selected-image index
  w.I32(-1);  // state index
  w.U32(0);   // row data reference
  w.I32(static_cast<int32_t>(node.ChildCount()));
  w.I32(static_cast<int32_t>(columns));
  for (size_t c = 0; c < columns; ++c) w.LenPrefixed32(Utf8ToGbk(node.Text(c)));
  // Children follow their parent directly, each encoded with the grid's full column count.
  for (size_t i = 0; i < node.ChildCount(); ++i) EncodeRow(*node.Child(i), columns, w);
}

// A decoded row, kept apart from the grid until the whole image has been read.
struct RowImage {
  std::vector<std::string> cells;  // UTF-8
  std::vector<RowImage> children;
};

class Decoder {
 public:
  Decoder(std::string_view bytes, bool oldLayout) : r_(bytes), oldLayout_(oldLayout) {}
  ByteReader& reader() { return r_; }

  bool Rows(uint32_t count, int depth, std::vector<RowImage>& out) {
    if (depth > kMaxTemplateDepth)
      return Fail("rows nest deeper than " + std::to_string(kMaxTemplateDepth) + " levels");
    // Every row needs at least its size field and header: a count larger than the bytes left can
    // hold is damage, and refusing it early keeps a hostile count from reserving memory.
    if (count > r_.remaining() / (4 + kRowHeaderSize))
      return Fail("row count " + std::to_string(count) + " runs past the end of the file");
    // The check above bounds this reserve to at most remaining / 28 rows.
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      RowImage row;
      if (!Row(depth, row)) return false;
      out.push_back(std::move(row));
    }
    return true;
  }

  bool Fail(std::string message) {
    // Only the first failure is kept, with the reader offset at that moment, so the returns that
    // unwind the recursion cannot replace the cause.
    if (error_.empty()) error_ = std::move(message) + " (offset " + std::to_string(r_.pos()) + ")";
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  bool Row(int depth, RowImage& row) {
    int32_t headerSize = r_.I32();
    if (!r_.ok()) return Fail("file ends inside a row");
    // The size must cover at least the 24 known bytes. Larger headers are accepted, and their
    // extra bytes are skipped below.
    if (headerSize < kRowHeaderSize || static_cast<size_t>(headerSize) > r_.remaining())
      return Fail("row header size " + std::to_string(headerSize) + " is not valid");
    r_.Skip(16);  // image, selected image, state, data reference: not kept
    int32_t childCount = r_.I32();
    int32_t cellCount = r_.I32();
    r_.Skip(static_cast<size_t>(headerSize - kRowHeaderSize));
    if (!r_.ok()) return Fail("file ends inside a row header");
    if (childCount < 0 || cellCount < 0 || static_cast<uint32_t>(cellCount) > kMaxCells)
      return Fail("row has a negative or implausible count");
    row.cells.reserve(static_cast<size_t>(cellCount));
    for (int32_t c = 0; c < cellCount; ++c) {
      // Old layout: a one-byte length per cell. New layout: a signed 32-bit length that must not
      // be negative.
      size_t len = oldLayout_ ? r_.U8() : 0;
      if (!oldLayout_) {
        int32_t l = r_.I32();
        if (l < 0) return Fail("negative text length");
        len = static_cast<size_t>(l);
      }
      // The length is checked against the bytes left before Bytes reads, so a text never reaches
      // past the end.
      if (!r_.ok() || len > r_.remaining()) return Fail("text runs past the end of the file");
      row.cells.push_back(GbkToUtf8(r_.Bytes(len)));
    }
    // Children are read right after the cells, one level deeper, which is where the nesting limit
    // is applied.
    return Rows(static_cast<uint32_t>(childCount), depth + 1, row.children);
  }

  ByteReader r_;
  bool oldLayout_;
  std::string error_;
};

void Build(TreeList& grid, TreeListNode* parent, const std::vector<RowImage>& rows) {
  size_t columns = grid.ColumnCount();
  for (const RowImage& row : rows) {
    TreeListNode* node = grid.AddChild(parent);
    // Cells beyond the grid's columns are dropped, and empty cells are not written.
    for (size_t c = 0; c < row.cells.size() && c < columns; ++c)
      if (!row.cells[c].empty()) node->SetText(c, row.cells[c]);
    Build(grid, node, row.children);
  }
}

}  // namespace

std::string EncodeGridTemplate(const TreeList& grid) {
  std::string out;
  ByteWriter w(out);
  // The -1 marks the new layout. The decoder treats any non-negative first field as the old
  // layout's top-level count.
  w.I32(-1);
  w.I32(static_cast<int32_t>(grid.TopCount()));
  for (size_t i = 0; i < grid.TopCount(); ++i) EncodeRow(*grid.Top(i), grid.ColumnCount(), w);
  return out;
}

bool DecodeGridTemplate(std::string_view bytes, TreeList& grid, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = "模板文件损坏: " + message;
    return false;
  };
  if (bytes.size() < 4) return fail("file is shorter than its first field");
  // A separate reader peeks at the first field. The decoder's own reader then skips it.
  int32_t first = ByteReader(bytes).I32();
  bool oldLayout = first >= 0;
  Decoder d(bytes, oldLayout);
  ByteReader& r = d.reader();
  r.Skip(4);
  uint32_t topCount = static_cast<uint32_t>(first);
  if (!oldLayout) {
    int32_t n = r.I32();
    if (!r.ok() || n < 0) return fail("top-level row count is missing or negative");
    topCount = static_cast<uint32_t>(n);
  }
  std::vector<RowImage> rows;
  if (!d.Rows(topCount, 0, rows)) return fail(d.error());
  // Trailing bytes make the file count as damaged rather than being ignored.
  if (r.remaining() != 0) return fail(std::to_string(r.remaining()) + " bytes follow the last row");

  grid.BeginUpdate();
  // The grid is cleared only after a complete decode has succeeded.
  grid.Clear();
  Build(grid, nullptr, rows);
  grid.EndUpdate();
  return true;
}

bool SaveGridTemplate(const TreeList& grid, const std::string& path, std::string* error,
                      int* writeErrno) {
  const bool written = WriteFileAtomic(path, EncodeGridTemplate(grid), error);
  // errno is read right after the write, before later calls can change it.
  if (writeErrno) *writeErrno = written ? 0 : errno;  // the reason WriteFileAtomic leaves
  return written;
}

bool LoadGridTemplate(TreeList& grid, const std::string& path, std::string* error) {
  // A template is a few kilobytes; anything near this size is not one, and reading it whole
  // would only waste memory.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // If the size cannot be read, this check is skipped and ReadWholeFile reports any error.
  if (!ec && size > kMaxTemplateFileSize) {
    if (error) *error = "模板文件过大: " + path;
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  return DecodeGridTemplate(bytes, grid, error);
}

}  // namespace tl
