#pragma once
// The Excel import engine's inside, shared by excel_import.cpp (the start, the passes over the
// rows, the way a row is written whole or not at all) and excel_import_forms.cpp (the row
// routines of the four forms). Not for use outside tenderloom/excel/.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/excel_import.h"

namespace tl::excel::detail {

// Why a row was not imported, as the result names it.
inline constexpr const char* kWhyUnknownSpecial =
    "序号、单位、编码、名称、数量或类别是公式，而工作簿没有保存它的结果，无法判断该行";
inline constexpr const char* kWhyNoSuchCode = "表格中没有这个编码的行";
inline constexpr const char* kWhyKeep = "表格中已有投标方导入或填写的明细，子目行不再导入";
inline constexpr const char* kWhyNoItemBefore = "前面没有找到对应的清单项，子目行不导入";

inline bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

inline std::optional<int64_t> IntOf(std::string_view s) {
  int64_t v = 0;
  if (s.empty() || !TryStrToInt(s, v)) return std::nullopt;
  return v;
}

// The row flag of a FlagLock cell: the number, -1 when empty or not a number.
inline int64_t FlagOf(const TreeListNode* n, int col) {
  if (col < 0) return -1;
  return IntOf(TrimControlsAndSpaces(n->Text(size_t(col)))).value_or(-1);
}

class Importer {
 public:
  Importer(ImportForm form, const Workbook& wb, size_t sheet, const ImportSettings& s,
           ImportTarget& t, ImportProgress* p)
      : form_(form), wb_(wb), sheet_(sheet), s_(s), t_(t), grid_(*t.grid), progress_(p) {}

  ImportResult Run();

 private:
  struct Values {
    std::vector<std::string> v;  // per mapping row
    std::string text;            // all joined
    std::vector<uint32_t> col;   // the worksheet column of each mapping row (0: not mapped)
    std::vector<bool> unknown;   // a formula cell whose value the workbook does not hold
    std::vector<bool> word;      // a list column's word taken back as its stored code
  };
  // "第5行G列（备注）": a worksheet cell as the user finds it, and where it was going.
  std::string CellName(uint32_t row, uint32_t col, const std::string& caption) const;
  // Notes a row not imported by the rule worded `why`; returns 2 (not imported).
  int Skip(uint32_t row, const std::string& why);
  // Notes a row not imported for a reason of its own (`why` names its values); returns 2.
  int Miss(uint32_t row, const std::string& why);
  // The row kind the sheet names by the 类别 word the grid shows (一级分部, 清单, 定额(11)): the
  // program's own export writes it; none for a number or any other text.
  std::optional<int64_t> NamedKind(const Values& vals) const;
  // "[编码]" as the rules name the code column, and whether the sheet fills it at all.
  std::string CodeNote() const;
  // A special value (serial, unit, code, name, kind, quantity) read from a formula cell without
  // a known value: the row's kind and target cannot be told, so it is noted and skipped.
  bool SpecialUnknown(uint32_t row, const Values& vals, const std::vector<MappingRow>& list);
  Values ReadRow(uint32_t row, const std::vector<MappingRow>& list, bool keepBreaks) const;
  // Whether any mapped column of the row holds something (a value or a formula).
  bool RowHasContent(uint32_t row) const;
  // Deletes a grid row (with its children) that was there before the import, counting it.
  void RemoveExisting(TreeListNode* n);
  // Why no row came in, for the user.
  std::string NothingImportedText(const ImportResult& r) const;
  std::string ValueOf(const Values& vals, int gridColumn) const;
  int StandardRow(uint32_t row);
  int RowKindRow(uint32_t row);
  int KeyRow(uint32_t row);
  int AnalysisPrescan(uint32_t row);
  int AnalysisRow(uint32_t row);
  int Filters(const Values& vals) const;  // 0 when filtered out, else -1
  // Prepares the grid and runs the passes over the rows; sets Cancelled when stopped.
  void Pass(ImportResult& res, int64_t endRowSetting);
  // A new row after every row of the grid: at the top level, or, once the sheet names its rows'
  // kinds by the grid's own 类别 words (the program's own export), under the nearest row above it
  // of a lower rank in the bill's outline (`kind`: the new row's kind), as the other import roads
  // place the rows they make. The row stays the last in tree order either way.
  TreeListNode* NewRowAtEnd(int64_t kind = -1);
  // A row this worksheet row made, noted so that a failure takes it out again.
  TreeListNode* Added(TreeListNode* n) {
    row_.added.push_back(n);
    return n;
  }
  // Every write into the grid goes through here: the old text is noted for a failure.
  void Set(TreeListNode* n, size_t col, const std::string& text) {
    row_.cells.push_back({n, col, n->Get(col)});
    n->SetText(col, text);
  }
  // Runs one worksheet row so that it is written whole or not at all: an error inside it (a
  // RowError of the target's hooks, anything else) takes back what the row wrote, and the row is
  // named in the result with why.
  int WholeRow(uint32_t row, const std::function<int()>& routine);
  TreeListNode* FindByCode(const std::string& code) const;
  void Focus(TreeListNode* n);
  // Writes the sub-item dataset back into `n`'s detail column.
  void PostSubItems(TreeListNode* n);
  void WriteColumns(TreeListNode* n, bool isNew, const Values& vals, const std::string& kindText,
                    uint32_t row);
  // The value of a mapping row as the grid keeps it: cut to the column's field width (noted).
  std::string Fitted(const std::string& value, int gridColumn, uint32_t row, uint32_t col,
                     const std::string& caption);
  bool ColumnProtected(TreeListNode* n, int col) const;
  void AddSubItem(TreeListNode* target, uint32_t row);
  bool Cancelled() { return progress_ && progress_->CancelRequested(); }
  bool TypeIsReal() const { return t_.typeColumn >= 0; }

  ImportForm form_;
  const Workbook& wb_;
  size_t sheet_;
  const ImportSettings& s_;
  ImportTarget& t_;
  TreeList& grid_;
  ImportProgress* progress_;
  bool keep_ = false;
  bool subFlag_ = false;
  bool emptyGrid_ = false;
  // A row of the sheet named its kind by the grid's own word: the rows made from here on take
  // their place in the outline (NewRowAtEnd).
  bool outlined_ = false;
  // Bid side, 国标: the bill item just found, when it held its lines as its own rows.
  TreeListNode* linesHolder_ = nullptr;
  TreeListNode* selected_ = nullptr;
  std::vector<TreeListNode*> unmatchedTop_;
  std::vector<std::pair<std::string, uint32_t>> blocks_;  // analysis: item code, first row
  int64_t resourceKind_ = 0;
  bool trackUnmatched_ = false;
  ImportResult* res_ = nullptr;
  // What the worksheet row being imported changed (WholeRow).
  struct RowJournal {
    struct Cell {
      TreeListNode* node;
      size_t col;
      Value old;
    };
    std::vector<TreeListNode*> added;      // rows it made
    std::vector<Cell> cells;               // cells it wrote, in order
    std::vector<TreeListNode*> removals;   // rows that were there, taken out once it is written
    std::vector<TreeListNode*> unmatched;  // key form: rows it matched
  } row_;
  // Why the focused row's sub-items could not be read ("" when they could).
  std::string subItemsUnreadable_;
};

}  // namespace tl::excel::detail
