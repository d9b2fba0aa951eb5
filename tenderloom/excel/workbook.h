#pragma once
// One read-only view of a workbook, whatever its file format: sheets by position, cells by
// 1-based row and column (row 1 is the sheet's first row, column 1 is A). The import reads a
// cell as one text: the cell's text when it holds text, else its value as text (numbers in the
// program's general format, 15 significant digits).
//
// Workbooks are outside files: a damaged or hostile file gives an error text and no workbook,
// never a crash. The readers load the whole workbook into memory up front (with limits on
// sheets and cells), so later reads cannot fail.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tl::excel {

// Limits on what a reader accepts; a workbook beyond them is refused as damaged.
inline constexpr size_t kMaxSheets = 1024;
inline constexpr size_t kMaxCells = 20'000'000;
inline constexpr uint32_t kMaxRows = 1'048'576;
inline constexpr uint32_t kMaxCols = 16'384;

class Workbook {
 public:
  struct Sheet {
    std::string name;
    uint32_t rows = 0;  // last row holding a cell (0: empty sheet)
    uint32_t cols = 0;  // last column holding a cell
    // Non-empty cells: key (row << 16 | col), 1-based.
    std::map<uint64_t, std::string> cells;
  };

  size_t SheetCount() const { return sheets_.size(); }
  const std::string& SheetName(size_t sheet) const;  // "" out of range
  uint32_t RowCount(size_t sheet) const;             // 0 out of range
  uint32_t ColCount(size_t sheet) const;
  // The cell's text; "" for an empty cell or a position outside the sheet (row or column 0).
  const std::string& Text(size_t sheet, uint32_t row, uint32_t col) const;

  // For the readers.
  const Sheet& SheetAt(size_t sheet) const { return sheets_.at(sheet); }
  Sheet& AddSheet(std::string name);
  static void Put(Sheet& s, uint32_t row, uint32_t col, std::string text);

 private:
  std::vector<Sheet> sheets_;
};

enum class WorkbookFormat { Unknown, Xlsx, Xls };

// By the file's first bytes: a zip archive is Office Open XML, an OLE compound file is BIFF.
WorkbookFormat DetectFormat(std::string_view head);

// Reads a workbook from a file (either format). Null with `error` set when the file is missing,
// not a workbook or damaged.
std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, std::string* error);
// The same from bytes in memory (the .xls reader works on a temporary file).
std::unique_ptr<Workbook> OpenWorkbookBytes(std::string_view bytes, std::string* error);

// Both readers run the outside library in a child process: on some damaged files freexl
// corrupts its stack and liborcus stops the program with a failed assertion. The child reads
// the workbook and sends it back through a pipe; a child that crashes or runs over a minute only
// costs an error ("damaged workbook").
std::unique_ptr<Workbook> ReadIsolated(
    const std::function<std::unique_ptr<Workbook>(std::string*)>& read, std::string* error);

std::unique_ptr<Workbook> ReadXlsx(std::string_view bytes, std::string* error);
std::unique_ptr<Workbook> ReadXlsFile(const std::string& path, std::string* error);

}  // namespace tl::excel
