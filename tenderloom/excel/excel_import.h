#pragma once
// The Excel import engine: copies the rows of one worksheet into a tree-list grid by a column
// mapping. Three forms share it:
//  - Standard: row kinds computed from serial and unit, filters for page subtotals, totals and
//    bad serials; rows become new rows or update existing ones by side and template type.
//  - Key: updates the rows already in the grid that match on the key columns (exactly, or by the
//    name groups of MH.dat); into an empty grid every worksheet row becomes a new row.
//  - RowKind: the older form that reads each row's kind from the sheet and can add sub-item
//    records under a bill item.
// The mapping and row range are kept per grid in the program folder's ExcelFormat.ini.
//
// Departures from the form this replaces, all to keep the user's data safe:
//  - positions of two or more letters (AA, AB, ...) map to their real column when typed;
//  - a start that cannot succeed (no sheet, a column number that is not a number, the key form
//    with no key on a grid that has rows) is refused before the grid is touched;
//  - a cancelled import puts the grid (and the sub-item dataset) back as they were;
//  - every row is read and mapped before the import counts as done: an import that brings no
//    row, fails, or would remove rows the user then declines to lose, puts the grid (and the
//    sub-item dataset) back as they were.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {
class IniFile;
class MemTable;
class MHDat;
class TreeList;
class TreeListNode;
class TTreeListRW;
}  // namespace tl

namespace tl::excel {

class Workbook;

// "A" for 1, "Z" for 26, "AA" for 27; "" below 1.
std::string ColumnLetters(int number);
// The column number of typed letters (upper-case A to Z only, at most XFD); -1 for anything else.
int ColumnNumber(std::string_view letters);

// One row of the mapping list ("字段对应设置") or the sub-item list ("人材机数据").
struct MappingRow {
  int gridColumn = -1;   // grid column index (sub-item list: the detail grid's column)
  std::string caption;   // 名称
  std::string position;  // 对应位置: column letters, empty when not imported
  std::string number;    // 列数: the column number as text
  std::string field;     // sub-item list: the dataset field
  bool isKey = false;    // key form: 主键
  bool canNull = false;  // key form: 空
};

struct ImportSettings {
  int beginRow = 0;          // 起始行
  std::string endRow = "0";  // 末尾行: 0 imports until 50 rows in a row yield nothing
  std::vector<MappingRow> mapping;
  std::vector<MappingRow> subItems;
  bool fuzzy = false;  // key form: 模糊
};

// One mapping row per visible column of the grid, in column order.
std::vector<MappingRow> MappingRowsOf(const TreeList& grid);
// One sub-item row per field of the sub-item dataset: the field's caption as the detail grid
// shows it (`captionOf`; the field's name where it gives "" or is null) and the field's name.
std::vector<MappingRow> SubItemRowsOf(
    const MemTable& subItems,
    const std::function<std::string(const std::string& field)>& captionOf = nullptr);

// The ini section: the grid's component name followed by the suffix.
std::string SectionName(const std::string& gridName, const std::string& suffix);
// Fills the range and the positions of the lists' rows from the section (by caption; a sub-item
// row also by its field's name, the key this program wrote before the list had captions).
void LoadSettings(const IniFile& ini, const std::string& section, ImportSettings& s, bool keyForm);
// Writes every key of the lists (empty values included) back to the section.
void SaveSettings(IniFile& ini, const std::string& section, const ImportSettings& s, bool keyForm);

// Sets a mapping row's position from typed text. False (and the row unchanged) unless the text
// is column letters; the caller then shows "列范围只能是：A-Z".
bool SetTypedPosition(MappingRow& row, std::string_view typed);

// "自动设置": finds the header row and maps the list by caption. False when fewer than four
// captions are found (the positions are then empty and beginRow unchanged).
bool AutoMap(const Workbook& wb, size_t sheet, std::vector<MappingRow>& list, int& beginRow);

// Analysis: a unit-price analysis sheet, one block per bill item; fills the sub-item tables of
// the bill items already in the grid.
enum class ImportForm { Standard, Analysis, Key, RowKind };

// The grid and its special columns. Columns not set are the first grid column (0), as the
// forms take them; code, type, detail, FlagLock and price columns are -1 when absent.
struct ImportTarget {
  TreeList* grid = nullptr;
  MemTable* subItems = nullptr;  // the sub-item dataset of the focused row (may be null)
  bool tenderSide = true;
  std::string templateType = "1";  // "0", "1" or "2"
  bool billItemGrid = false;       // one of the three bill-item grids
  int codeColumn = -1;
  // -1 none (new rows at the end), -2 and -3 marks of the template and price-table grids.
  int typeColumn = -1;
  int detailColumn = -1;
  int flagLockColumn = -1;
  int nameColumn = 0, quantityColumn = 0, serialColumn = 0, unitColumn = 0, itemCodeColumn = 0;
  int unitPriceColumn = -1, provisionalPriceColumn = -1;
  int layoutTypeColumn = -1;  // 类型 of the layout (key form, bid side)
  // Clears the grid before the import (the window's DeleteAllRows); null: the built-in rule.
  std::function<void(TreeList&)> clearRows;
  // Focusing a row loads its sub-items into subItems (null: the dataset is emptied); added
  // sub-items are written back into the row's detail column as a detail packet. A row whose
  // sub-items cannot be read throws RowError: no sub-item is then added under it.
  std::function<void(TreeListNode*)> loadSubItems;
  MHDat* mh = nullptr;  // key form with 模糊: the name groups
  // The width in GBK bytes of the fixed-width text field a grid column is saved into (0: none,
  // or not a text). A longer text is cut to it on import, so that the grid shows what the save
  // keeps, and the cut is named in the result. Null: no column has a width.
  std::function<size_t(int gridColumn)> textWidth;
  // The detail grid's caption of a sub-item field, shown in the sub-item list ("" or null: the
  // field's name).
  std::function<std::string(const std::string& field)> subItemCaption;
  // The text a grid column stores for a text as the grid shows it (一级分部 for 1, 是 for True),
  // so that a sheet exported from the grid imports back; any other text as it is. Null: as is.
  std::function<std::string(int gridColumn, const std::string& text)> storedText;
  // What the import writes over that a user had typed into the grid, given the grid's rows
  // before it (`before`, the grid's columns) and the grid as the import leaves it: the words the
  // question names it by ("专业工程“建筑”：组织措施（已修改）"), "" when nothing typed is written
  // over. Asked like a removal. Null: never.
  std::function<std::string(const TreeList& before)> overwritten;
};

// A worksheet row that cannot be written: what() says why, in the user's words. Thrown by the
// target's hooks; the row is then left out whole (what it had written is taken back) and named
// in the result.
struct RowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void Rows(int /*processed*/, int /*imported*/) {}
  virtual bool CancelRequested() { return false; }
  // Asked once every row is read and mapped, when the import takes existing rows out of the
  // grid (`removed` rows) or writes over what a user typed into it (`overwritten`, as
  // ImportTarget::overwritten words it; "" when nothing), with the rows that come in and the
  // rows of the sheet left out: false puts everything back as it was.
  // `notImportedRows` names the rows left out and why (NotImportedText), "" when none.
  virtual bool ConfirmRemoval(int /*removed*/, int /*imported*/, int /*notImported*/,
                              const std::string& /*overwritten*/,
                              const std::string& /*notImportedRows*/) {
    return true;
  }
};

struct ImportResult {
  // Refused: nothing was changed, `error` says why. NothingImported: no row could be brought in
  // (the grid is as it was; `error` says so, the notes say why). Cancelled: the user stopped the
  // import or declined the removal; the grid is as it was.
  enum Status { Completed, Cancelled, Refused, NothingImported } status = Refused;
  // The worksheet rows read: from the start row to the last row holding anything in a mapped
  // column (the empty rows an open end row reads past are not counted).
  int processed = 0;
  int imported = 0;
  int removed = 0;    // existing rows the import took out of the grid
  int subItems = 0;   // sub-item records added (row-kind form; not counted as imported)
  int unmatched = 0;  // key form, end row 0: top-level rows no worksheet row matched
  std::string error;  // Refused: the message for the user
  // What the user must be told besides the counts (worksheet rows and columns as Excel names
  // them, grid columns by caption):
  // formula cells whose value the workbook does not hold; their targets were left as they were;
  std::vector<std::string> unknownCells;
  // texts cut to the length of their field;
  std::vector<std::string> cutCells;
  // rows not imported by a rule of the form, the rule's wording and the worksheet rows;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> skipped;
  // rows not imported for a reason of their own, each with why (the key form's rows whose keys
  // match no grid row: "项目编码“010301001001”在清单中找不到");
  std::vector<std::pair<uint32_t, std::string>> missedRows;
  // rows that could not be written (nothing of them stays), each with why.
  std::vector<std::pair<uint32_t, std::string>> failedRows;

  // Worksheet rows holding data that did not come in: those skipped by a rule or for a reason
  // of their own, and those that could not be written.
  int NotImported() const;
};

// The worksheet rows holding data that do not come in, with why: "以下行未导入：" and one line per
// rule ("名称为空的行不导入：第3、5行", at most 20 rows of it, then "等N行") or per row of a reason
// of its own ("第7行：项目编码“010301001001”在清单中找不到"), at most 20 lines and then
// "……另有N处"; under `heading` when given. "" when every row came in.
std::string NotImportedText(const ImportResult& r, const std::string& heading = "以下行未导入：");
// The lines shown with the counts of a completed import; "" when there is nothing to tell.
std::string ImportNotes(const ImportResult& r);

// Runs one import of `sheet` into the target. Never throws.
ImportResult RunImport(ImportForm form, const Workbook& wb, size_t sheet,
                       const ImportSettings& settings, ImportTarget& target,
                       ImportProgress* progress = nullptr);

// Row kind from serial and unit: 1 heading, 8 bill item, 10 line, -1 serial only.
int RowKindOf(std::string_view serial, std::string_view unit);

}  // namespace tl::excel
