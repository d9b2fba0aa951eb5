// The Excel import's settings and mapping: column letters, the mapping and sub-item lists of a
// grid, the ExcelFormat.ini section, typed positions, 自动设置, and the notes shown with a result.
#include <algorithm>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/excel_import.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {

namespace {
// Removes CR and LF so that a header cell wrapped over several lines still compares equal to a
// one-line caption in HeaderMatches.
std::string WithoutLineBreaks(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}
}  // namespace

// Bijective base 26 with no zero digit: 28 becomes 27 (B, rest 1), then 0 (A), giving "AB". Zero
// or a negative number gives "".
std::string ColumnLetters(int number) {
  std::string s;
  while (number > 0) {
    --number;
    s.insert(s.begin(), char('A' + number % 26));
    number /= 26;
  }
  return s;
}

// The inverse of ColumnLetters, for one to three capital letters only: "AB" gives 1*26+2 = 28.
// Lowercase letters, other characters or a column past kMaxCols give -1.
int ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return -1;
  int n = 0;
  for (char c : letters) {
    if (c < 'A' || c > 'Z') return -1;
    n = n * 26 + (c - 'A' + 1);
  }
  return n <= int(kMaxCols) ? n : -1;
}

// Empty serial and empty unit give 1, both filled give 8, and a unit alone gives 10. A serial
// alone gives -1.
int RowKindOf(std::string_view serial, std::string_view unit) {
  if (serial.empty() && unit.empty()) return 1;
  if (!serial.empty() && !unit.empty()) return 8;
  if (!unit.empty()) return 10;
  return -1;
}

// One mapping row per visible column. gridColumn keeps the index among all columns, so hidden
// columns leave gaps in the numbering. Position and number stay unset until loaded or mapped.
std::vector<MappingRow> MappingRowsOf(const TreeList& grid) {
  std::vector<MappingRow> rows;
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    if (!grid.Column(i).visible) continue;
    MappingRow m;
    m.gridColumn = int(i);
    m.caption = grid.Column(i).caption;
    rows.push_back(std::move(m));
  }
  return rows;
}

// gridColumn here is the field's index in the dataset. The caption falls back to the field name
// when captionOf is absent or gives "".
std::vector<MappingRow> SubItemRowsOf(
    const MemTable& subItems, const std::function<std::string(const std::string&)>& captionOf) {
  std::vector<MappingRow> rows;
  for (size_t i = 0; i < subItems.FieldCount(); ++i) {
    MappingRow m;
    m.gridColumn = int(i);
    m.field = subItems.Fields()[i].name;
    m.caption = captionOf ? captionOf(m.field) : std::string();
    if (m.caption.empty()) m.caption = m.field;
    rows.push_back(std::move(m));
  }
  return rows;
}

std::string SectionName(const std::string& gridName, const std::string& suffix) {
  return gridName + suffix;
}

// BeginRow is clamped to 0..1000. Keys are the caption plus "_1" or "_2". The key-form values
// (IsKey, CanNull, FixFlag) are read only for the key form and otherwise left as they were.
void LoadSettings(const IniFile& ini, const std::string& section, ImportSettings& s, bool keyForm) {
  s.beginRow = int(std::clamp<int64_t>(ini.ReadInteger(section, "BeginRow", 0), 0, 1000));
  s.endRow = ini.ReadString(section, "EndRow", "0");
  for (MappingRow& m : s.mapping) {
    m.position = ini.ReadString(section, m.caption + "_1", "");
    m.number = ini.ReadString(section, m.caption + "_1_Col", "");
    if (keyForm) {
      m.isKey = ini.ReadBool(section, m.caption + "_1_IsKey", false);
      m.canNull = ini.ReadBool(section, m.caption + "_1_CanNull", false);
    }
  }
  for (MappingRow& m : s.subItems) {
    // A sub-item's key is its field name only when the section has no caption key but does have a
    // field key. SaveSettings always writes under the caption.
    const std::string& key =
        !ini.ValueExists(section, m.caption + "_2") && !m.field.empty() &&
                ini.ValueExists(section, m.field + "_2")
            ? m.field
            : m.caption;
    m.position = ini.ReadString(section, key + "_2", "");
    m.number = ini.ReadString(section, key + "_2_Col", "");
  }
  if (keyForm) s.fuzzy = ini.ReadBool(section, "FixFlag", false);
}

void SaveSettings(IniFile& ini, const std::string& section, const ImportSettings& s, bool keyForm) {
  ini.WriteInteger(section, "BeginRow", s.beginRow);
  ini.WriteString(section, "EndRow", s.endRow);
  for (const MappingRow& m : s.mapping) {
    ini.WriteString(section, m.caption + "_1", m.position);
    ini.WriteString(section, m.caption + "_1_Col", m.number);
    if (keyForm) {
      ini.WriteBool(section, m.caption + "_1_IsKey", m.isKey);
      ini.WriteBool(section, m.caption + "_1_CanNull", m.canNull);
    }
  }
  for (const MappingRow& m : s.subItems) {
    ini.WriteString(section, m.caption + "_2", m.position);
    ini.WriteString(section, m.caption + "_2_Col", m.number);
  }
  if (keyForm) ini.WriteBool(section, "FixFlag", s.fuzzy);
}

// "AB" sets position "AB" and number "28". Letters ColumnNumber rejects leave the row untouched
// and return false.
bool SetTypedPosition(MappingRow& row, std::string_view typed) {
  int n = ColumnNumber(typed);
  if (n < 0) return false;
  row.position = std::string(typed);
  row.number = std::to_string(n);
  return true;
}

namespace {
// Full-width brackets as half-width ones, so that 综合单价（元） and 综合单价(元) compare equal.
std::string HalfWidthBrackets(std::string s) {
  // Each three-byte full-width bracket becomes one byte, and the search resumes just past it.
  for (auto [full, half] : {std::pair<std::string_view, char>{"（", '('}, {"）", ')'}})
    for (size_t at = s.find(full); at != std::string::npos; at = s.find(full, at + 1))
      s.replace(at, full.size(), 1, half);
  return s;
}

// A header cell names a grid column when it reads as the column's caption, or as the caption
// without the unit in brackets at its end: 综合单价 for 综合单价(元).
bool HeaderMatches(std::string_view cell, const std::string& caption) {
  if (caption.empty()) return false;
  const std::string c = HalfWidthBrackets(WithoutLineBreaks(std::string(cell)));
  const std::string cap = HalfWidthBrackets(caption);
  if (c == cap) return true;
  // Only a caption ending in ')' can match without its unit. open > 0 requires text before the
  // bracket, so 综合单价(元) matches the cell 综合单价.
  if (cap.empty() || cap.back() != ')') return false;
  const size_t open = cap.rfind('(');
  return open != std::string::npos && open > 0 && c == cap.substr(0, open);
}
}  // namespace

// Clears every position first, so a false return leaves the whole list unmapped.
bool AutoMap(const Workbook& wb, size_t sheet, std::vector<MappingRow>& list, int& beginRow) {
  for (MappingRow& m : list) {
    m.position.clear();
    m.number.clear();
  }
  const uint32_t width = uint32_t(list.size());
  int found = 0;
  uint32_t firstCol = 0, headerRow = 0;
  for (const MappingRow& m : list) {
    bool hit = false;
    // Searches rows 1..255 and columns 1..width, where width is the number of mapping rows. Each
    // mapping row counts at most once. firstCol comes from the first caption found and headerRow
    // from the fourth.
    for (uint32_t r = 1; r <= 255 && !hit; ++r)
      for (uint32_t c = 1; c <= width && !hit; ++c) {
        if (!HeaderMatches(wb.Text(sheet, r, c), m.caption)) continue;
        hit = true;
        ++found;
        if (found == 1) firstCol = c;
        if (found == 4) headerRow = r;
      }
    if (found >= 4) break;
  }
  // Fewer than four captions found leaves beginRow as it was.
  if (found < 4) return false;
  beginRow = int(headerRow + 1);
  // Only headerRow is scanned, from firstCol across width columns. If a caption appears twice, the
  // later column wins.
  for (MappingRow& m : list)
    for (uint32_t c = firstCol; c < firstCol + width; ++c)
      if (HeaderMatches(wb.Text(sheet, headerRow, c), m.caption)) {
        m.position = ColumnLetters(int(c));
        m.number = std::to_string(c);
      }
  return true;
}

namespace {
constexpr size_t kMaxLines = 20;

// `heading` and its lines, at most kMaxLines of them and then how many more; "" without lines.
std::string Listed(const std::string& heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  std::string out = heading;
  for (size_t i = 0; i < lines.size() && i < kMaxLines; ++i) out += "\n" + lines[i];
  // With 25 lines, 20 are shown followed by "……另有5处".
  if (lines.size() > kMaxLines) out += "\n……另有" + std::to_string(lines.size() - kMaxLines) + "处";
  return out;
}
}  // namespace

// Each reason gets one line with up to 20 row numbers joined by 、; rows 3 and 4 read "why：第3、4行".
// Past 20 rows, "等N行" gives the total count. missedRows come after, one line each.
std::string NotImportedText(const ImportResult& r, const std::string& heading) {
  std::vector<std::string> skipped;
  for (const auto& [why, rows] : r.skipped) {
    if (rows.empty()) continue;
    std::string line = why + "：第";
    for (size_t i = 0; i < rows.size() && i < kMaxLines; ++i)
      line += (i ? "、" : "") + std::to_string(rows[i]);
    line += "行";
    if (rows.size() > kMaxLines) line += "等" + std::to_string(rows.size()) + "行";
    skipped.push_back(std::move(line));
  }
  for (const auto& [row, why] : r.missedRows)
    skipped.push_back("第" + std::to_string(row) + "行：" + why);
  return Listed(heading, skipped);
}

// Sections appear in the order unknown formula cells, cut cells, rows not imported, failed rows.
// They are joined by newlines, and an empty section adds nothing.
std::string ImportNotes(const ImportResult& r) {
  std::string out;
  auto list = [&](const char* heading, const std::vector<std::string>& lines) {
    const std::string text = Listed(heading, lines);
    if (text.empty()) return;
    if (!out.empty()) out += "\n";
    out += text;
  };
  list("以下单元格是公式，工作簿没有保存表格显示的结果，未导入，原内容不变：", r.unknownCells);
  list("以下文字超过工程字段的长度，导入时被截断：", r.cutCells);
  if (const std::string skipped = NotImportedText(r); !skipped.empty())
    out += (out.empty() ? "" : "\n") + skipped;
  std::vector<std::string> failed;
  for (const auto& [row, why] : r.failedRows)
    failed.push_back("第" + std::to_string(row) + "行：" + why);
  list("以下行写入时出错，未导入：", failed);
  return out;
}

// Counts distinct rows across skipped, missed and failed. With skipped {5, 7} and failed {5}, the
// count is 2.
int ImportResult::NotImported() const {
  std::vector<uint32_t> rows;
  for (const auto& [why, list] : skipped) rows.insert(rows.end(), list.begin(), list.end());
  for (const auto& [row, why] : missedRows) rows.push_back(row);
  for (const auto& [row, why] : failedRows) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  return int(std::unique(rows.begin(), rows.end()) - rows.begin());
}

}  // namespace tl::excel
