#pragma once
// Grid template files: the rows of one tree-list grid saved on their own, so a page can be
// exported and imported and new projects, units and specialties start from them.
//
// Layout (little-endian; texts GBK):
//   Int32 marker -1 (any negative value); Int32 number of top-level rows;
//   each row in tree order (a row, then its children, then its next sibling):
//     Int32 header size (24);
//     header: Int32 image index, Int32 selected-image index, Int32 state index,
//             4-byte row data reference, Int32 child count, Int32 cell-text count;
//     each cell text in column order: Int32 length and the bytes;
//     the child rows, recursively.
// An older file has no marker: its first Int32 (0 or more) is already the number of top-level
// rows, and every text length is one byte instead of four.
//
// The grids that use templates keep no images or row data: the writer stores image 0, selected
// image 0, state -1 and data reference 0; the reader ignores all four.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

class TreeList;

// The template image of every row of `grid` (one cell text per column, column order).
std::string EncodeGridTemplate(const TreeList& grid);

// Replaces the rows of `grid` with the rows of the template image. Cells beyond the grid's
// columns are dropped. A damaged image (bad marker, counts or lengths running past the end,
// nesting deeper than kMaxTemplateDepth, bytes left over) gives false with a message in `error`
// and leaves the grid untouched.
bool DecodeGridTemplate(std::string_view bytes, TreeList& grid, std::string* error = nullptr);

// File forms: the writer replaces the file atomically (temporary file + rename; a failure leaves
// the file that was there as it was, and `writeErrno`, when given, the system's reason).
bool SaveGridTemplate(const TreeList& grid, const std::string& path, std::string* error = nullptr,
                      int* writeErrno = nullptr);
bool LoadGridTemplate(TreeList& grid, const std::string& path, std::string* error = nullptr);

inline constexpr int kMaxTemplateDepth = 20;
// LoadGridTemplate refuses larger files without reading them.
inline constexpr uint64_t kMaxTemplateFileSize = 64ull << 20;

}  // namespace tl
