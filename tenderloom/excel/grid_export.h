#pragma once
// The grid export: the visible columns and every row of a tree-list grid into the one sheet of
// a new .xlsx workbook. Column A and the first row stay empty; the captions are in the second
// row from column B on, the rows (in tree order, children right after their parent) below them.
// A cell of a number column of the layout (integer, floating-point, sequence) that reads as a
// number is written as a number (a floating-point one shown with two decimals at least), so a
// SUM over 合价 adds up; every other cell is text, whatever it looks like (编码 010101001001
// stays text). A column whose caption contains "名称" is made wide.
#include <functional>
#include <string>
#include <vector>

namespace tl {
class TreeList;
}

namespace tl::excel {

// Width given to a "名称" column, in characters (12000 units of 1/256 character).
inline constexpr double kNameColumnWidth = 12000.0 / 256.0;

// The sheet name from the captions of the tab sheets around the grid, innermost first: each
// caption followed by "_". Characters a sheet name cannot hold ([ ] : * ? / \) become "_", and
// the name is cut to Excel's 31 characters on a character boundary; an empty result is "Sheet1".
std::string GridSheetName(const std::vector<std::string>& tabCaptions);

// What a cell shows for its stored text (column index, stored text), as the grid shows it.
using CellShown = std::function<std::string(size_t column, const std::string& stored)>;

// Writes the grid to `path` (created, or replaced once the new workbook is complete: a failure
// leaves the file that was there as it was), each cell as `shown` gives it (as stored without).
// False when the file cannot be written; `error` then tells why, and `writeErrno` (when given)
// the system's reason when the disk refused the file (ENOSPC, EROFS, ...; else 0).
bool ExportGridToExcel(const std::string& path, const TreeList& grid, const std::string& sheetName,
                       std::string* error = nullptr, const CellShown& shown = {},
                       int* writeErrno = nullptr);

}  // namespace tl::excel
