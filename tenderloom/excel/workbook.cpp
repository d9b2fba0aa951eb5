#include "tenderloom/excel/workbook.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tl::excel {

namespace {
const std::string kEmpty;
uint64_t Key(uint32_t row, uint32_t col) { return (uint64_t{row} << 16) | col; }

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

const std::string& Workbook::SheetName(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].name : kEmpty;
}

uint32_t Workbook::RowCount(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].rows : 0;
}

uint32_t Workbook::ColCount(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].cols : 0;
}

const std::string& Workbook::Text(size_t sheet, uint32_t row, uint32_t col) const {
  if (sheet >= sheets_.size() || row == 0 || col == 0 || col > kMaxCols) return kEmpty;
  const auto& cells = sheets_[sheet].cells;
  auto it = cells.find(Key(row, col));
  return it == cells.end() ? kEmpty : it->second;
}

Workbook::Sheet& Workbook::AddSheet(std::string name) {
  sheets_.emplace_back();
  sheets_.back().name = std::move(name);
  return sheets_.back();
}

void Workbook::Put(Sheet& s, uint32_t row, uint32_t col, std::string text) {
  if (text.empty() || row == 0 || col == 0 || row > kMaxRows || col > kMaxCols) return;
  s.cells[Key(row, col)] = std::move(text);
  if (row > s.rows) s.rows = row;
  if (col > s.cols) s.cols = col;
}

WorkbookFormat DetectFormat(std::string_view head) {
  if (head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return WorkbookFormat::Xlsx;
  if (head.size() >= 8 && head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return WorkbookFormat::Xls;
  return WorkbookFormat::Unknown;
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  switch (DetectFormat(bytes)) {
    case WorkbookFormat::Xlsx:
      return ReadXlsx(bytes, error);
    case WorkbookFormat::Xls:
      return ReadXlsFile(path, error);
    case WorkbookFormat::Unknown:
      break;
  }
  if (error) *error = "not an Excel workbook: " + path;
  return nullptr;
}

std::unique_ptr<Workbook> OpenWorkbookBytes(std::string_view bytes, std::string* error) {
  switch (DetectFormat(bytes)) {
    case WorkbookFormat::Xlsx:
      return ReadXlsx(bytes, error);
    case WorkbookFormat::Xls: {
      // freexl reads files only.
      char name[] = "/tmp/tl_xls_XXXXXX";
      int fd = mkstemp(name);
      if (fd < 0) {
        if (error) *error = "cannot create a temporary file";
        return nullptr;
      }
      FILE* f = fdopen(fd, "wb");
      bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      if (f) ok = (fclose(f) == 0) && ok;
      std::unique_ptr<Workbook> wb;
      if (ok)
        wb = ReadXlsFile(name, error);
      else if (error)
        *error = "cannot write a temporary file";
      std::remove(name);
      return wb;
    }
    case WorkbookFormat::Unknown:
      break;
  }
  if (error) *error = "not an Excel workbook";
  return nullptr;
}

}  // namespace tl::excel
