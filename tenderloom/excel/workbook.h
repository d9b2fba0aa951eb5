#pragma once
// One read-only view of a workbook, whatever its file format: sheets by position, cells by
// 1-based row and column (row 1 is the sheet's first row, column 1 is A). The import reads a
// cell as one text: the cell's text when it holds text, else its value as text (numbers in the
// program's general format, 15 significant digits; dates and times as 2024-01-31, 08:30:00 or
// 2024-01-31 08:30:00 when the cell's number format shows a date or time; formula cells give the
// result the workbook stored with them).
//
// Workbooks are outside files: a damaged or hostile file gives an error text in Chinese and no
// workbook, never a crash. The readers are bounded while they read (limits below, checked as
// the data arrives, not after): they load the whole workbook into memory up front, so later
// reads cannot fail.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl::excel {

// Limits on what a reader accepts; a workbook beyond them is refused with its cause.
inline constexpr size_t kMaxSheets = 1024;
inline constexpr size_t kMaxCells = 20'000'000;  // non-empty cells over the whole workbook
inline constexpr uint32_t kMaxRows = 1'048'576;
inline constexpr uint32_t kMaxCols = 16'384;
// Bytes of cell text kept (a text shared by many cells counts once).
inline constexpr size_t kMaxTextBytes = size_t(256) << 20;
// The workbook file itself.
inline constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;
// .xlsx: bytes inflated from the archive over all parts read (the sheets, shared strings,
// styles and the workbook's own parts).
inline constexpr uint64_t kMaxInflatedBytes = uint64_t(256) << 20;

class Workbook {
 public:
  // A text kept in the workbook's text store.
  struct TextRef {
    uint32_t off = 0;
    uint32_t len = 0;
  };
  struct Cell {
    uint32_t row;
    uint32_t col;
    TextRef text;
  };
  struct Sheet {
    std::string name;
    uint32_t rows = 0;  // last row holding a cell (0: empty sheet)
    uint32_t cols = 0;  // last column holding a cell
    // Non-empty cells; in row, then column order once `sorted` (the readers' Finish).
    std::deque<Cell> cells;
    bool sorted = true;
    // Formula cells whose shown value the file does not hold (row, column; sorted by Finish):
    // no stored result, or a number stored for a formula that yields text. They hold no text.
    std::vector<std::pair<uint32_t, uint32_t>> unknown;
  };

  size_t SheetCount() const { return sheets_.size(); }
  const std::string& SheetName(size_t sheet) const;  // "" out of range
  uint32_t RowCount(size_t sheet) const;             // 0 out of range
  uint32_t ColCount(size_t sheet) const;
  // The cell's text; "" for an empty cell or a position outside the sheet (row or column 0).
  // The view stays valid while the workbook lives.
  std::string_view Text(size_t sheet, uint32_t row, uint32_t col) const;
  size_t CellCount() const { return cellCount_; }
  // A formula cell whose value the file does not hold: its text is "" though the sheet shows
  // something. An import leaves its target as it was and says so.
  bool UnknownResult(size_t sheet, uint32_t row, uint32_t col) const;

  // ---- for the readers ----
  const Sheet& SheetAt(size_t sheet) const { return sheets_.at(sheet); }
  const std::string& TextStore() const { return texts_; }
  // A new sheet; null when the workbook already has kMaxSheets (`LimitError` tells why).
  Sheet* AddSheet(std::string name);
  // Keeps a text once; many cells may refer to it. False beyond kMaxTextBytes.
  bool AddText(std::string_view text, TextRef& ref);
  // Puts a text into a cell (a later put to the same cell wins). An empty text, row 0 or column
  // 0 is ignored. False, with `LimitError` set, beyond kMaxRows, kMaxCols, kMaxCells or
  // kMaxTextBytes.
  bool Put(Sheet& s, uint32_t row, uint32_t col, TextRef text);
  bool Put(Sheet& s, uint32_t row, uint32_t col, std::string_view text);
  // Marks a formula cell whose value the file does not hold (counts as a cell for kMaxCells).
  bool MarkUnknown(Sheet& s, uint32_t row, uint32_t col);
  // Sorts the cells of every sheet (the last put to a cell wins); readers call it at the end.
  void Finish();
  const std::string& LimitError() const { return limitError_; }

  // The workbook as bytes (the reader process's reply) and back. Decode checks every count,
  // offset and position against the limits above; false on any mismatch.
  bool EncodeTo(const std::function<bool(const char*, size_t)>& write) const;
  // Reads the encoded form through `read` (exactly n bytes or false).
  static std::unique_ptr<Workbook> Decode(const std::function<bool(void*, size_t)>& read);

 private:
  // False, with `limitError_` set, when a cell at row, col is beyond the limits.
  bool Fits(const Sheet& s, uint32_t row, uint32_t col);

  std::vector<Sheet> sheets_;
  std::string texts_;
  size_t cellCount_ = 0;
  size_t unknownCount_ = 0;
  std::string limitError_;
};

enum class WorkbookFormat { Unknown, Xlsx, Xls };

// By the file's first bytes: a zip archive is Office Open XML, an OLE compound file is BIFF (or
// an encrypted Office file, which the reader tells apart).
WorkbookFormat DetectFormat(std::string_view head);

// Reads a workbook from a file (either format) in the separate reader process (below). Null with
// `error` set, in Chinese, when the file is missing, not a workbook, damaged, encrypted or beyond
// the limits.
std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, std::string* error);

// Reads a workbook from bytes in this process, with the same limits: the readers themselves,
// as the reader process and the fuzz target run them.
std::unique_ptr<Workbook> ReadWorkbookBytes(std::string_view bytes, std::string* error);
std::unique_ptr<Workbook> ReadXlsx(std::string_view bytes, std::string* error);
std::unique_ptr<Workbook> ReadXls(std::string_view bytes, std::string* error);

// The reader process: a program of its own (`kWorkbookReaderProgram`, beside the program's
// binary) that gets the workbook file as its standard input and sends the workbook back
// through a pipe. It runs with a memory and a CPU-time limit, and the caller kills it past a
// wall-clock limit; a reader that dies only costs an error. It is killed when the program ends
// (it asks for a parent-death signal, and ends at once when its parent is already gone).
inline constexpr const char* kWorkbookReaderProgram = "tl_workbook_reader";
struct ReaderLimits {
  uint64_t memoryBytes = uint64_t(2) << 30;  // address space of the reader process
  unsigned cpuSeconds = 60;
  unsigned wallSeconds = 90;
};
std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, const ReaderLimits& limits,
                                       std::string* error);
// Where the reader program is looked for: beside the running binary, else in the build tree's
// bin/ folder next to it (test and fuzz programs live in sibling folders).
std::string WorkbookReaderPath();

}  // namespace tl::excel
