#pragma once
// The check result as a workbook (导出到Excel of the check-result window): one sheet named after
// the window caption, the export time in A1, the captions of the visible columns in row 2 from
// column B on and one row per tree node from row 3 on. Written as .xlsx with libxlsxwriter.
#include <string>
#include <vector>

namespace tl {

inline constexpr const char* kCheckExportFilter = "Excel文件(*.xlsx)|*.xlsx";
inline constexpr const char* kCheckExportExtension = ".xlsx";

// The old workbook form measured the width of a 名称 column as 12000 units of 1/256 of a
// character; in .xlsx widths are in characters.
inline constexpr double kCheckExportNameColumnWidth = 12000.0 / 256.0;

struct TCheckExportSheet {
  std::string Caption;                         // the window caption: the sheet's name
  std::string Stamp;                           // A1: the export date and time as text
  std::vector<std::string> Captions;           // visible columns, in the order shown
  std::vector<std::vector<std::string>> Rows;  // one per tree node, in tree order
  // The columns (by index into Captions) that hold figures: a cell of one that reads as a
  // number is written as a number, so the workbook can sum it. Every other cell is text,
  // whatever it looks like (a 项目编码 such as 010101001001 stays as written).
  std::vector<size_t> NumberColumns;
};

// A sheet name the workbook accepts: at most 31 characters, none of []:*?/\ (each becomes "_"),
// no leading or trailing apostrophe; "Sheet1" when nothing is left.
std::string CheckExportSheetName(const std::string& caption);

// The chosen file name with the .xlsx extension (added unless it already ends in .xlsx in any
// case): the file is always an Office Open XML workbook.
std::string CheckExportFileName(const std::string& chosen);

// Writes the sheet to `path`. The workbook is written under a temporary name in the same folder
// and renamed into place only when complete, so a failure leaves an existing file as it was and
// no half-written workbook behind. False with a reason in `error` on failure, and in
// `writeErrno` (when given) the system's reason when the disk refused the file (else 0).
bool WriteCheckResultWorkbook(const std::string& path, const TCheckExportSheet& sheet,
                              std::string* error, int* writeErrno = nullptr);

}  // namespace tl
