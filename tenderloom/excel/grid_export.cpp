#include "tenderloom/excel/grid_export.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <map>

#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl::excel {

namespace {

// Excel counts a sheet name's length in UTF-16 units.
size_t Utf16Units(unsigned char lead) {
  return (lead >= 0xF0) ? 2 : 1;
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The columns whose cells are figures: integers, floating-point numbers and the automatic
// sequence of the layout ("_Type" 1, 2, 3). Every other column is text, whatever it holds: a
// code such as 010101001001 stays as it is written.
bool IsNumberColumn(const TreeListColumn& c) {
  return c.typeTag == 1 || c.typeTag == 2 || c.typeTag == 3;
}

// The shortest text that reads back as `value` ("9.8", not the "9.800000000000001" the
// workbook library writes for it with sixteen digits).
std::string ShortestText(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// "C3" for row 2, column 2 (both from 0), as the sheet names its cells.
std::string CellRef(lxw_row_t row, lxw_col_t col) {
  std::string letters;
  for (uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// Puts each figure's own text into the value of its cell in the sheet's XML (`numbers`, by
// cell name): the library writes every number with sixteen significant digits, so 9.8 stood in
// the file as 9.800000000000001. The cells stay number cells.
void SetNumberTexts(std::string& xml, const std::map<std::string, std::string>& numbers) {
  std::string out;
  out.reserve(xml.size());
  size_t at = 0;
  for (size_t c = xml.find("<c r=\"", at); c != std::string::npos; c = xml.find("<c r=\"", at)) {
    const size_t refStart = c + 6, refEnd = xml.find('"', refStart);
    const size_t close = xml.find("</c>", c);
    if (refEnd == std::string::npos || close == std::string::npos) break;
    const auto it = numbers.find(xml.substr(refStart, refEnd - refStart));
    const size_t v = xml.find("<v>", refEnd);
    if (it == numbers.end() || v == std::string::npos || v > close) {
      out.append(xml, at, close - at);
      at = close;
      continue;
    }
    const size_t vEnd = xml.find("</v>", v);
    if (vEnd == std::string::npos || vEnd > close) break;
    out.append(xml, at, v + 3 - at);
    out += it->second;
    at = vEnd;
  }
  out.append(xml, at, std::string::npos);
  xml = std::move(out);
}

// SetNumberTexts over the worksheet of the workbook at `path`, written again in its place.
bool FixNumberTexts(const std::string& path, const std::map<std::string, std::string>& numbers,
                    std::string* error, int* writeErrno) {
  if (numbers.empty()) return true;
  struct Member {
    std::string name, bytes;
    int64_t modTime;
  };
  std::vector<Member> members;
  {
    const ZipSignatures standard{};
    ZipReader reader(standard);
    if (!reader.Open(path, error)) return false;
    for (size_t i = 0; i < reader.Entries().size(); ++i) {
      const ZipEntry& e = reader.Entries()[i];
      Member m{e.name, {}, e.ModTime()};
      if (!reader.ExtractToString(i, "", m.bytes, error)) return false;
      if (m.name == "xl/worksheets/sheet1.xml") SetNumberTexts(m.bytes, numbers);
      members.push_back(std::move(m));
    }
  }
  const ZipSignatures standard{};
  ZipWriter writer(standard);
  bool ok = writer.Create(path, error);
  for (size_t i = 0; ok && i < members.size(); ++i)
    ok = writer.AddBytes(members[i].bytes, members[i].name, members[i].modTime, false, error);
  ok = ok && writer.Finish(error);
  if (!ok && writeErrno) *writeErrno = writer.WriteErrno();
  return ok;
}

}  // namespace

std::string GridSheetName(const std::vector<std::string>& tabCaptions) {
  std::string raw;
  for (const auto& c : tabCaptions) raw += c + "_";
  std::string out;
  size_t units = 0;
  for (size_t i = 0; i < raw.size();) {
    auto lead = static_cast<unsigned char>(raw[i]);
    size_t len = std::min(Utf8Length(lead), raw.size() - i);
    size_t u = Utf16Units(lead);
    if (units + u > 31) break;
    std::string ch = raw.substr(i, len);
    if (len == 1 && std::string_view("[]:*?/\\").find(ch[0]) != std::string_view::npos) ch = "_";
    out += ch;
    units += u;
    i += len;
  }
  // A name may not begin or end with an apostrophe.
  if (!out.empty() && out.front() == '\'') out.front() = '_';
  if (!out.empty() && out.back() == '\'') out.back() = '_';
  return out.empty() ? "Sheet1" : out;
}

bool ExportGridToExcel(const std::string& path, const TreeList& grid, const std::string& sheetName,
                       std::string* error, const CellShown& shown, int* writeErrno) {
  if (writeErrno) *writeErrno = 0;
  // The workbook is written beside `path` and renamed over it once complete.
  AtomicFileWriter file;
  if (!file.Open(path, error)) {
    if (writeErrno) *writeErrno = file.ErrorNumber();
    return false;
  }
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = nullptr;
  lxw_workbook* wb = workbook_new_opt(file.TempPath().c_str(), &options);
  if (!wb) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.c_str());
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);
  if (!ws) {
    workbook_close(wb);
    if (error) *error = "cannot add a worksheet";
    return false;
  }
  std::vector<size_t> cols;
  for (size_t i = 0; i < grid.ColumnCount(); ++i)
    if (grid.Column(i).visible) cols.push_back(i);
  // A floating-point column shows two decimals at least and a longer fraction whole, as the
  // grid shows it.
  lxw_format* decimals = workbook_add_format(wb);
  if (decimals) format_set_num_format(decimals, "0.00#############");

  lxw_error rc = LXW_NO_ERROR;
  for (size_t k = 0; k < cols.size() && rc == LXW_NO_ERROR; ++k) {
    const auto& caption = grid.Column(cols[k]).caption;
    auto col = static_cast<lxw_col_t>(k + 1);
    if (!caption.empty()) rc = worksheet_write_string(ws, 1, col, caption.c_str(), nullptr);
    if (rc == LXW_NO_ERROR && caption.find("名称") != std::string::npos)
      rc = worksheet_set_column(ws, col, col, kNameColumnWidth, nullptr);
  }
  lxw_row_t row = 2;
  std::map<std::string, std::string> numbers;  // each figure's text, by cell
  for (TreeListNode* node : grid.PreOrder()) {
    if (rc != LXW_NO_ERROR) break;
    if (row >= LXW_ROW_MAX) {
      rc = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
      break;
    }
    for (size_t k = 0; k < cols.size() && rc == LXW_NO_ERROR; ++k) {
      std::string text = node->Text(cols[k]);
      if (shown) text = shown(cols[k], text);
      if (text.empty()) continue;
      const auto col = static_cast<lxw_col_t>(k + 1);
      const TreeListColumn& c = grid.Column(cols[k]);
      // A figure goes as a number, so the workbook can sum it; what does not read as one (a
      // word a list column shows) stays text.
      double value = 0;
      if (IsNumberColumn(c) && TryStrToFloat(text, value)) {
        rc = worksheet_write_number(ws, row, col, value, c.typeTag == 2 ? decimals : nullptr);
        if (std::string shortest = ShortestText(value); !shortest.empty())
          numbers[CellRef(row, col)] = std::move(shortest);
      } else
        rc = worksheet_write_string(ws, row, col, text.c_str(), nullptr);
    }
    ++row;
  }
  lxw_error closeRc = workbook_close(wb);
  // The library leaves the system's reason of a file it could not write in errno.
  const int closeErrno = errno;
  if (rc == LXW_NO_ERROR) rc = closeRc;
  if (rc != LXW_NO_ERROR) {
    if (error) *error = lxw_strerror(rc);
    if (writeErrno && (closeRc == LXW_ERROR_CREATING_XLSX_FILE ||
                       closeRc == LXW_ERROR_ZIP_FILE_OPERATION || closeRc == LXW_ERROR_ZIP_CLOSE ||
                       closeRc == LXW_ERROR_ZIP_FILE_ADD))
      *writeErrno = closeErrno;
    return false;
  }
  if (!FixNumberTexts(file.TempPath(), numbers, error, writeErrno)) return false;
  if (!file.CommitWritten(error)) {
    if (writeErrno) *writeErrno = file.ErrorNumber();
    return false;
  }
  return true;
}

}  // namespace tl::excel
