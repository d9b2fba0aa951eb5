/*
 * Turns a TCheckExportSheet into an .xlsx file. WriteCheckResultWorkbook opens an AtomicFileWriter
 * on the target. libxlsxwriter then writes one worksheet, filled by FillSheet, into the writer's
 * temporary path, and the workbook is closed before the temporary file is committed into place.
 * CheckExportSheetName derives the sheet name from the caption, and CheckExportFileName forces the
 * extension before a path reaches the writer. A failure comes back as text, plus an errno when the
 * disk refused the file.
 */
#include "tenderloom/checks/ui/check_result_export.h"

#include <xlsxwriter.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// In UTF-8 a byte of the form 10xxxxxx never starts a character, so CheckExportSheetName can step
// over whole characters with this test.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Both the 项目名称 and the 名称 captions match, so each of them gets the wide column.
bool ContainsName(const std::string& caption) {
  return caption.find("名称") != std::string::npos;
}

// Fills the sheet; the first error stops it.
lxw_error FillSheet(lxw_worksheet* ws, const TCheckExportSheet& sheet) {
  // A1 holds the stamp, and the captions go into row 2 from column B (zero-based row 1, column c +
  // 1). Once err is set, every later write is skipped.
  lxw_error err = worksheet_write_string(ws, 0, 0, sheet.Stamp.c_str(), nullptr);
  for (size_t c = 0; err == LXW_NO_ERROR && c < sheet.Captions.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c + 1);
    err = worksheet_write_string(ws, 1, col, sheet.Captions[c].c_str(), nullptr);
    if (err == LXW_NO_ERROR && ContainsName(sheet.Captions[c]))
      err = worksheet_set_column(ws, col, col, kCheckExportNameColumnWidth, nullptr);
  }
  // Marks the figure columns by caption index. An index at or beyond the caption count is ignored
  // rather than growing the vector.
  std::vector<bool> numbers(sheet.Captions.size(), false);
  for (size_t c : sheet.NumberColumns)
    if (c < numbers.size()) numbers[c] = true;
  for (size_t r = 0; err == LXW_NO_ERROR && r < sheet.Rows.size(); ++r) {
    const std::vector<std::string>& row = sheet.Rows[r];
    // Cells past the last caption are dropped, so no cell is written under a missing header. Row r
    // lands on zero-based sheet row r + 2, which puts the first data row in row 3.
    for (size_t c = 0; err == LXW_NO_ERROR && c < row.size() && c < sheet.Captions.size(); ++c) {
      // Empty cells stay blank rather than holding an empty string.
      if (row[c].empty()) continue;
      const auto at = static_cast<lxw_row_t>(r + 2);
      const auto col = static_cast<lxw_col_t>(c + 1);
      double value = 0;
      // Only a cell in a figure column whose text TryStrToFloat accepts becomes a number. Anything
      // else, even in a figure column, is written as text.
      if (numbers[c] && TryStrToFloat(row[c], value))
        err = worksheet_write_number(ws, at, col, value, nullptr);
      else
        err = worksheet_write_string(ws, at, col, row[c].c_str(), nullptr);
    }
  }
  return err;
}

}  // namespace

std::string CheckExportSheetName(const std::string& caption) {
  std::string out;
  size_t chars = 0;
  // Walks by characters, not bytes: len covers the lead byte and its continuation bytes. A
  // three-byte character such as 检 therefore counts as one and is never split at the 31-character
  // cut.
  for (size_t i = 0; i < caption.size();) {
    size_t len = 1;
    while (i + len < caption.size() && IsContinuationByte(caption[i + len])) ++len;
    if (chars == 31) break;
    const char c = caption[i];
    // Only single-byte characters can be the forbidden ones: "a/b:c" becomes "a_b_c".
    if (len == 1 && std::string_view("[]:*?/\\").find(c) != std::string_view::npos)
      out += '_';
    else
      out.append(caption, i, len);
    ++chars;
    i += len;
  }
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  // Apostrophes are trimmed after the cut, so "'Q'" gives "Q". A caption made only of apostrophes,
  // or an empty one, gives Sheet1.
  return out.empty() ? "Sheet1" : out;
}

std::string CheckExportFileName(const std::string& chosen) {
  // Only the last extension is compared, after lowering: "r.XLSX" stays as chosen, "r" becomes
  // "r.xlsx" and "r.xls" becomes "r.xls.xlsx".
  std::string ext = fs::path(chosen).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == kCheckExportExtension ? chosen : chosen + kCheckExportExtension;
}

bool WriteCheckResultWorkbook(const std::string& path, const TCheckExportSheet& sheet,
                              std::string* error, int* writeErrno) {
  // Cleared first, so a failure that is not the disk's, such as an unusable sheet name, reports 0.
  if (writeErrno) *writeErrno = 0;
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  // A folder at the path is refused before anything is opened, with EISDIR as the reason.
  if (fs::is_directory(fs::path(path), ec)) {
    if (writeErrno) *writeErrno = EISDIR;
    return fail("[" + path + "] 是文件夹");
  }
  // Written beside the target (hidden, locked while written) and synced before the rename.
  AtomicFileWriter file;
  std::string why;
  if (!file.Open(path, &why)) {
    if (writeErrno) *writeErrno = file.ErrorNumber();
    return fail(why);
  }
  // The workbook goes to the writer's temporary path, never to path itself. A null workbook
  // returns with writeErrno still 0.
  lxw_workbook* wb = workbook_new(file.TempPath().c_str());
  if (!wb) return fail("无法创建工作簿");
  const std::string sheetName = CheckExportSheetName(sheet.Caption);
  lxw_error err = LXW_NO_ERROR;
  if (lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.c_str()))
    err = FillSheet(ws, sheet);
  else
    err = LXW_ERROR_PARAMETER_VALIDATION;  // only an unusable name gets here
  // The workbook is closed (and freed) on every path; a failed fill is not kept.
  const lxw_error closed = workbook_close(wb);
  // The library leaves the system's reason of a file it could not write in errno.
  const int closeErrno = errno;
  // A fill error wins over the close error for the message. The errno is still taken only when the
  // close itself failed at file or zip level.
  if (err == LXW_NO_ERROR) err = closed;
  if (err != LXW_NO_ERROR) {
    if (writeErrno && (closed == LXW_ERROR_CREATING_XLSX_FILE ||
                       closed == LXW_ERROR_ZIP_FILE_OPERATION || closed == LXW_ERROR_ZIP_CLOSE ||
                       closed == LXW_ERROR_ZIP_FILE_ADD))
      *writeErrno = closeErrno;
    return fail(lxw_strerror(err));
  }
  // Only a complete, closed workbook gets renamed into place.
  if (!file.CommitWritten(&why)) {
    if (writeErrno) *writeErrno = file.ErrorNumber();
    return fail(why);
  }
  return true;
}

}  // namespace tl
