/*
 * Holds a parsed workbook: sheets whose cells point by offset and length into one shared text
 * store, plus per-sheet lists of formula cells with no known value. Builders (AddSheet, AddText,
 * Put, MarkUnknown) check every item against the workbook limits and record limitError_ when one
 * is passed. Finish must run after building: it sorts each sheet and keeps the last put to each
 * cell, after which Text and UnknownResult can binary-search. EncodeTo writes the binary form that
 * Decode reads back through a read callback, checking every count and offset. DetectFormat and
 * ReadWorkbookBytes choose between ReadXlsx and ReadXls by the leading bytes.
 */
#include "tenderloom/excel/workbook.h"

#include <algorithm>
#include <cstring>

namespace tl::excel {

namespace {
// SheetName returns a reference, so an out-of-range sheet needs a string that outlives the call.
const std::string kEmpty;

constexpr size_t kMaxNameBytes = 1024;

// Row in the high 32 bits and column in the low bits, so key order is row-major. (2, 3) sorts
// after (1, any) and before (2, 4).
uint64_t Key(uint32_t row, uint32_t col) { return (uint64_t{row} << 32) | col; }
uint64_t Key(const Workbook::Cell& c) { return Key(c.row, c.col); }

std::string Count(uint64_t n) { return std::to_string(n); }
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

std::string_view Workbook::Text(size_t sheet, uint32_t row, uint32_t col) const {
  // Rows and columns are 1-based; 0 or a missing sheet reads as empty.
  if (sheet >= sheets_.size() || row == 0 || col == 0) return {};
  const Sheet& s = sheets_[sheet];
  const uint64_t key = Key(row, col);
  const Cell* found = nullptr;
  if (s.sorted) {
    auto it = std::lower_bound(s.cells.begin(), s.cells.end(), key,
                               [](const Cell& c, uint64_t k) { return Key(c) < k; });
    if (it != s.cells.end() && Key(*it) == key) found = &*it;
  } else {
    // Before Finish, cells are scanned from the back, so the latest put to a cell wins, matching
    // Finish's rule.
    for (auto it = s.cells.rbegin(); it != s.cells.rend(); ++it)
      if (Key(*it) == key) {
        found = &*it;
        break;
      }
  }
  if (!found) return {};
  // The view points into texts_ and holds until the text store changes.
  return std::string_view(texts_).substr(found->text.off, found->text.len);
}

Workbook::Sheet* Workbook::AddSheet(std::string name) {
  if (sheets_.size() >= kMaxSheets) {
    limitError_ = "工作簿的工作表超过 " + Count(kMaxSheets) + " 张";
    return nullptr;
  }
  // Excel's names have at most 31 characters; a hostile one is cut (on a character boundary).
  if (name.size() > kMaxNameBytes) {
    size_t n = kMaxNameBytes;
    while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    name.resize(n);
  }
  sheets_.emplace_back();
  sheets_.back().name = std::move(name);
  // The pointer is into sheets_, so another AddSheet can reallocate and invalidate it.
  return &sheets_.back();
}

bool Workbook::AddText(std::string_view text, TextRef& ref) {
  // Written as a subtraction from the remaining room, so the check cannot overflow. Every append
  // passes through it, so texts_ never exceeds kMaxTextBytes.
  if (text.size() > kMaxTextBytes - texts_.size()) {
    limitError_ = "工作簿的文字超过 " + Count(kMaxTextBytes >> 20) + " MB";
    return false;
  }
  ref.off = uint32_t(texts_.size());
  ref.len = uint32_t(text.size());
  texts_.append(text);
  return true;
}

bool Workbook::UnknownResult(size_t sheet, uint32_t row, uint32_t col) const {
  if (sheet >= sheets_.size()) return false;
  const auto& u = sheets_[sheet].unknown;
  // binary_search needs the sorted, deduplicated list that Finish leaves.
  return std::binary_search(u.begin(), u.end(), std::make_pair(row, col));
}

bool Workbook::MarkUnknown(Sheet& s, uint32_t row, uint32_t col) {
  // Coordinate 0 is outside the sheet; it is skipped and counts as success.
  if (row == 0 || col == 0) return true;
  if (!Fits(s, row, col)) return false;
  // An out-of-order mark clears the same sorted flag as cells, so Finish handles the whole sheet.
  if (!s.unknown.empty() && s.unknown.back() >= std::make_pair(row, col)) s.sorted = false;
  s.unknown.emplace_back(row, col);
  ++unknownCount_;
  s.rows = std::max(s.rows, row);
  s.cols = std::max(s.cols, col);
  return true;
}

bool Workbook::Fits(const Sheet& s, uint32_t row, uint32_t col) {
  if (row > kMaxRows) {
    limitError_ = "工作表 [" + s.name + "] 的行数超过 " + Count(kMaxRows) + " 行";
    return false;
  }
  if (col > kMaxCols) {
    limitError_ = "工作表 [" + s.name + "] 的列数超过 " + Count(kMaxCols) + " 列";
    return false;
  }
  // Cells and unknown marks share one cap; >= because one more is about to be added.
  if (cellCount_ + unknownCount_ >= kMaxCells) {
    limitError_ = "工作簿的单元格超过 " + Count(kMaxCells) + " 个";
    return false;
  }
  return true;
}

bool Workbook::Put(Sheet& s, uint32_t row, uint32_t col, TextRef text) {
  // Empty text stores no cell, since a missing cell already reads as empty.
  if (text.len == 0 || row == 0 || col == 0) return true;
  if (!Fits(s, row, col)) return false;
  // An equal key (a second put to the same cell) also clears sorted, so Finish drops the earlier
  // one.
  if (!s.cells.empty() && Key(s.cells.back()) >= Key(row, col)) s.sorted = false;
  s.cells.push_back(Cell{row, col, text});
  ++cellCount_;
  s.rows = std::max(s.rows, row);
  s.cols = std::max(s.cols, col);
  return true;
}

bool Workbook::Put(Sheet& s, uint32_t row, uint32_t col, std::string_view text) {
  if (text.empty() || row == 0 || col == 0) return true;
  TextRef ref;
  // The text is appended to the store first; the cell then points at it.
  return AddText(text, ref) && Put(s, row, col, ref);
}

void Workbook::Finish() {
  for (Sheet& s : sheets_) {
    if (s.sorted) continue;
    // A stable sort keeps puts to one cell in put order. After puts of "a" then "b" to (1, 1), the
    // run is [a, b] and b is kept.
    std::stable_sort(s.cells.begin(), s.cells.end(),
                     [](const Cell& a, const Cell& b) { return Key(a) < Key(b); });
    // Of several puts to one cell the last wins: keep the last of each run of equal keys, moved
    // down in place (a workbook of millions of cells is not copied to drop a few).
    size_t kept = 0;
    for (size_t i = 0; i < s.cells.size(); ++i)
      if (i + 1 == s.cells.size() || Key(s.cells[i + 1]) != Key(s.cells[i]))
        s.cells[kept++] = s.cells[i];
    // The dropped duplicates were counted when put, so the count is lowered to match.
    cellCount_ -= s.cells.size() - kept;
    s.cells.resize(kept);
    std::sort(s.unknown.begin(), s.unknown.end());
    const size_t marks = s.unknown.size();
    // Equal marks are identical, so any of them can be kept.
    s.unknown.erase(std::unique(s.unknown.begin(), s.unknown.end()), s.unknown.end());
    unknownCount_ -= marks - s.unknown.size();
    s.sorted = true;
  }
}

// ---- the encoded form ----
// "TLWB" u32 text bytes, the text store; u32 sheet count; per sheet: u32 name length, name,
// u32 cell count, per cell u32 row, u32 column, u32 text offset, u32 text length; u32 count of
// formula cells without a known value, per cell u32 row, u32 column. Little-endian.

namespace {
void PutU32(std::string& out, uint32_t v) {
  // Low byte first (little-endian), whatever the host's byte order.
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

bool Workbook::EncodeTo(const std::function<bool(const char*, size_t)>& write) const {
  std::string head = "TLWB";
  PutU32(head, uint32_t(texts_.size()));
  // The header and the whole text store are written first, because cell offsets refer into them.
  if (!write(head.data(), head.size()) || !write(texts_.data(), texts_.size())) return false;
  std::string buf;
  PutU32(buf, uint32_t(sheets_.size()));
  for (const Sheet& s : sheets_) {
    PutU32(buf, uint32_t(s.name.size()));
    buf += s.name;
    PutU32(buf, uint32_t(s.cells.size()));
    for (const Cell& c : s.cells) {
      PutU32(buf, c.row);
      PutU32(buf, c.col);
      PutU32(buf, c.text.off);
      PutU32(buf, c.text.len);
      // Output is flushed in pieces of at least 64 KiB, so a large sheet is never buffered whole.
      if (buf.size() >= 65536) {
        if (!write(buf.data(), buf.size())) return false;
        buf.clear();
      }
    }
    PutU32(buf, uint32_t(s.unknown.size()));
    for (const auto& [row, col] : s.unknown) {
      PutU32(buf, row);
      PutU32(buf, col);
      if (buf.size() >= 65536) {
        if (!write(buf.data(), buf.size())) return false;
        buf.clear();
      }
    }
  }
  return write(buf.data(), buf.size());
}

// read must fill exactly n bytes or return false. OpenWorkbook passes its pipe reader, which also
// fails past the wall-clock deadline.
std::unique_ptr<Workbook> Workbook::Decode(const std::function<bool(void*, size_t)>& read) {
  unsigned char head[8];
  if (!read(head, 8) || std::memcmp(head, "TLWB", 4) != 0) return nullptr;
  const uint32_t textBytes = GetU32(head + 4);
  // Every count is checked against its limit before memory is sized or a loop runs on it.
  if (textBytes > kMaxTextBytes) return nullptr;
  auto wb = std::make_unique<Workbook>();
  wb->texts_.resize(textBytes);
  unsigned char n[4];
  if (!read(wb->texts_.data(), textBytes) || !read(n, 4)) return nullptr;
  const uint32_t sheets = GetU32(n);
  if (sheets > kMaxSheets) return nullptr;
  for (uint32_t i = 0; i < sheets; ++i) {
    if (!read(n, 4)) return nullptr;
    const uint32_t nameLen = GetU32(n);
    if (nameLen > kMaxNameBytes) return nullptr;
    std::string name(nameLen, '\0');
    if (!read(name.data(), nameLen) || !read(n, 4)) return nullptr;
    Sheet* s = wb->AddSheet(std::move(name));
    const uint32_t cells = GetU32(n);
    // Compared with the room left, so cells from earlier sheets count as well.
    if (!s || cells > kMaxCells - wb->cellCount_) return nullptr;
    unsigned char cell[16];
    for (uint32_t k = 0; k < cells; ++k) {
      if (!read(cell, 16)) return nullptr;
      TextRef ref{GetU32(cell + 8), GetU32(cell + 12)};
      // Example: off 10, len 5 in a 12-byte store leaves 2 bytes after the offset, so 5 is
      // refused.
      if (ref.off > textBytes || ref.len > textBytes - ref.off) return nullptr;
      // Put applies the row, column and cell limits again and skips coordinate 0.
      if (!wb->Put(*s, GetU32(cell), GetU32(cell + 4), ref)) return nullptr;
    }
    if (!read(n, 4)) return nullptr;
    const uint32_t unknown = GetU32(n);
    if (unknown > kMaxCells - wb->cellCount_ - wb->unknownCount_) return nullptr;
    for (uint32_t k = 0; k < unknown; ++k) {
      if (!read(cell, 8)) return nullptr;
      if (!wb->MarkUnknown(*s, GetU32(cell), GetU32(cell + 4))) return nullptr;
    }
  }
  // Encoded cells need not be in order or unique; Finish restores both before Text is used.
  wb->Finish();
  return wb;
}

WorkbookFormat DetectFormat(std::string_view head) {
  // Compares the leading bytes with two fixed signatures. Input shorter than a signature cannot
  // match it.
  if (head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return WorkbookFormat::Xlsx;
  if (head.size() >= 8 &&
      head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return WorkbookFormat::Xls;
  return WorkbookFormat::Unknown;
}

std::unique_ptr<Workbook> ReadWorkbookBytes(std::string_view bytes, std::string* error) {
  // Size is checked before any parsing, with the same limit OpenWorkbook applies to the file.
  if (bytes.size() > kMaxFileBytes) {
    if (error) *error = "文件超过 " + Count(kMaxFileBytes >> 20) + " MB，不能作为工作簿读取";
    return nullptr;
  }
  switch (DetectFormat(bytes)) {
    case WorkbookFormat::Xlsx:
      return ReadXlsx(bytes, error);
    case WorkbookFormat::Xls:
      return ReadXls(bytes, error);
    case WorkbookFormat::Unknown:
      break;
  }
  if (error) *error = "文件不是Excel工作簿（.xls 或 .xlsx）";
  return nullptr;
}

}  // namespace tl::excel
