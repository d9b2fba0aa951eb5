// The Excel import engine: the start of an import, the passes over the rows, and the way a row is
// written whole or not at all, for the four forms (standard, analysis, key, row kind) whose row
// routines are in excel_import_forms.cpp; both share the rules of excel_importer.h. The settings,
// the mapping lists and 自动设置 are in import_settings.cpp.
#include "tenderloom/excel/excel_import.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/excel_importer.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/import/merge_rules.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/mh_dat.h"
#include "tenderloom/shell/utils.h"

namespace tl::excel {

namespace detail {

namespace {

// An open-ended pass stops after this many consecutive rows whose routine returned 0.
constexpr int kEmptyRunLimit = 50;

// The number of bytes of the longest prefix of UTF-8 `s` whose GBK form (the form a project
// file keeps) takes at most `width` bytes; a character is never split.
size_t GbkFitPrefix(std::string_view s, size_t width) {
  // The lead byte gives each character's length, and each character is converted alone. With width
  // 5 and "ab中文", a, b and 中 take 1 + 1 + 2 = 4 bytes; 文 would make 6, so the first 5 UTF-8 bytes
  // are returned.
  size_t at = 0, used = 0;
  while (at < s.size()) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // Clamped so that a sequence cut off at the end is never read past the string.
    n = std::min(n, s.size() - at);
    const size_t g = Utf8ToGbk(s.substr(at, n)).size();
    if (used + g > width) break;
    used += g;
    at += n;
  }
  return at;
}

// Counts bytes that are not UTF-8 continuation bytes, that is, characters.
size_t CharCount(std::string_view s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string WithoutLineBreaks(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

// The grid as it was, to put back after a cancelled import.
struct GridSnapshot {
  struct Row {
    int level;
    std::vector<Value> cells;
    bool expanded;
    int64_t tag;
  };
  std::vector<Row> rows;
  std::optional<MemTable> subItems;
  int focused = -1;  // pre-order index of the focused row
  int focusedColumn = -1;

  // Rows are stored in pre-order with their levels, so Restore can rebuild the tree without node
  // pointers.
  void Take(const TreeList& grid, const MemTable* sub) {
    focused = grid.Focused() ? grid.AbsoluteIndex(grid.Focused()) : -1;
    focusedColumn = grid.FocusedColumn();
    for (TreeListNode* n : grid.PreOrder()) {
      Row r{n->Level(), {}, n->expanded, n->tag};
      for (size_t c = 0; c < grid.ColumnCount(); ++c) r.cells.push_back(n->Get(c));
      rows.push_back(std::move(r));
    }
    if (sub) subItems = *sub;
  }
  void Restore(TreeList& grid, MemTable* sub) const {
    grid.BeginUpdate();
    grid.Clear();
    std::vector<TreeListNode*> parents;
    for (const Row& r : rows) {
      // The parents stack is trimmed to the row's level, so its last entry is the parent. With
      // levels 0, 1, 1, 0, both level-1 rows go under the first row and the last row goes to the
      // top.
      parents.resize(std::min<size_t>(parents.size(), size_t(r.level)));
      TreeListNode* n = grid.AddChild(parents.empty() ? nullptr : parents.back());
      for (size_t c = 0; c < r.cells.size(); ++c) n->Set(c, r.cells[c]);
      n->expanded = r.expanded;
      n->tag = r.tag;
      parents.push_back(n);
    }
    grid.EndUpdate();
    // Focus is kept by pre-order index, because the nodes Restore makes are new ones.
    if (focused >= 0) grid.SetFocused(grid.AbsoluteNode(size_t(focused)));
    grid.SetFocusedColumn(focusedColumn);
    if (sub && subItems) *sub = *subItems;
  }
};

// Before an import that rebuilds the grid: rows locked by the installation (0 to 5) stay, rows
// the other side typed or imported stay, everything else goes.
void DefaultClearRows(TreeList& grid, int flagCol, bool tender) {
  std::vector<TreeListNode*> doomed;
  for (TreeListNode* n : grid.PreOrder()) {
    // Without a flag column every row counts as unflagged (-1) and is removed. Flags 6-10 stay
    // only on the non-tender side and flags 11-20 only on the tender side.
    int64_t f = flagCol >= 0 ? FlagOf(n, flagCol) : -1;
    bool keep =
        (f >= 0 && f <= 5) || (f >= 6 && f <= 10 && !tender) || (f >= 11 && f <= 20 && tender);
    if (!keep) {
      bool ancestorDoomed = false;
      // A row under one already doomed goes with it, so only the topmost doomed rows are listed.
      for (TreeListNode* p = n->Parent(); p && !ancestorDoomed; p = p->Parent())
        ancestorDoomed = std::find(doomed.begin(), doomed.end(), p) != doomed.end();
      if (!ancestorDoomed) doomed.push_back(n);
    }
  }
  // Deleted from the last listed to the first.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) grid.Delete(*it);
  if (grid.First()) TTreeListRW::RenumberSequence(grid.First());
}

}  // namespace

std::string Importer::CellName(uint32_t row, uint32_t col, const std::string& caption) const {
  return "第" + std::to_string(row) + "行" + ColumnLetters(int(col)) + "列（" + caption + "）";
}

// Names the code column by its grid caption when it is a real grid column. The note is added when
// no mapping row for that column has a position.
std::string Importer::CodeNote() const {
  const bool real = t_.codeColumn >= 0 && size_t(t_.codeColumn) < grid_.ColumnCount();
  const std::string name = "[" + (real ? grid_.Column(size_t(t_.codeColumn)).caption : "编码") + "]";
  const bool mapped = std::any_of(s_.mapping.begin(), s_.mapping.end(), [&](const MappingRow& m) {
    return m.gridColumn == t_.codeColumn && !m.position.empty();
  });
  return mapped ? name : name + "（该列没有对应的Excel列，读为空）";
}

// Rows are grouped by reason, with reasons kept in the order first seen. The return value 2 means
// neither imported nor empty, so a row routine can end with `return Skip(...)`.
int Importer::Skip(uint32_t row, const std::string& why) {
  auto& list = res_->skipped;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.first == why; });
  if (it == list.end()) it = list.insert(list.end(), {why, {}});
  it->second.push_back(row);
  return 2;
}

int Importer::Miss(uint32_t row, const std::string& why) {
  res_->missedRows.push_back({row, why});
  return 2;
}

// Only a type value that a list word was turned into (vals.word) gives a kind; the first such
// mapping row wins.
std::optional<int64_t> Importer::NamedKind(const Values& vals) const {
  if (!TypeIsReal()) return std::nullopt;
  for (size_t i = 0; i < s_.mapping.size(); ++i)
    if (s_.mapping[i].gridColumn == t_.typeColumn && !s_.mapping[i].position.empty() &&
        vals.word[i])
      return IntOf(TrimControlsAndSpaces(vals.v[i]));
  return std::nullopt;
}

// Records an unreadable cell only for the columns that decide a row: serial, unit, code, name,
// quantity and a real type column.
bool Importer::SpecialUnknown(uint32_t row, const Values& vals,
                              const std::vector<MappingRow>& list) {
  bool any = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!vals.unknown[i]) continue;
    const int g = list[i].gridColumn;
    if (g == t_.serialColumn || g == t_.unitColumn || g == t_.codeColumn || g == t_.nameColumn ||
        g == t_.quantityColumn || (TypeIsReal() && g == t_.typeColumn)) {
      res_->unknownCells.push_back(CellName(row, vals.col[i], list[i].caption));
      any = true;
    }
  }
  return any;
}

std::string Importer::Fitted(const std::string& value, int gridColumn, uint32_t row, uint32_t col,
                             const std::string& caption) {
  // A width of 0 means the column has no limit.
  const size_t width = t_.textWidth ? t_.textWidth(gridColumn) : 0;
  if (width == 0 || value.size() <= width) return value;  // a GBK form is never longer than UTF-8
  const std::string gbk = Utf8ToGbk(value);
  // Example: with width 10, "中文中文" is 12 UTF-8 bytes but 8 GBK bytes, so it is kept whole.
  if (gbk.size() <= width) return value;
  std::string kept = value.substr(0, GbkFitPrefix(value, width));
  res_->cutCells.push_back(CellName(row, col, caption) + "：" + std::to_string(CharCount(value)) +
                           "个字（" + std::to_string(gbk.size()) + "字节）超过该列的" +
                           std::to_string(width) + "字节，只保留了前" +
                           std::to_string(CharCount(kept)) + "个字");
  return kept;
}

Importer::Values Importer::ReadRow(uint32_t row, const std::vector<MappingRow>& list,
                                   bool keepBreaks) const {
  // The vectors of Values run parallel to `list`. A row without a position, or with a column
  // number out of range, reads as empty with column 0.
  Values vals;
  for (const MappingRow& m : list) {
    std::string v;
    uint32_t at = 0;
    bool unknown = false, word = false;
    if (!m.position.empty()) {
      auto col = IntOf(m.number);
      if (col && *col > 0 && *col <= int64_t(kMaxCols)) {
        at = uint32_t(*col);
        v = std::string(wb_.Text(sheet_, row, at));
        unknown = wb_.UnknownResult(sheet_, row, at);
      }
      if (!keepBreaks) v = WithoutLineBreaks(std::move(v));
      // A list column's word, as the grid shows it and exports it, is stored as its code.
      if (&list == &s_.mapping && t_.storedText && !unknown) {
        std::string stored = t_.storedText(m.gridColumn, v);
        word = stored != v;
        v = std::move(stored);
      }
    }
    // The concatenation of all values is what Filters searches.
    vals.text += v;
    vals.v.push_back(std::move(v));
    vals.col.push_back(at);
    vals.unknown.push_back(unknown);
    vals.word.push_back(word);
  }
  return vals;
}

bool Importer::RowHasContent(uint32_t row) const {
  for (const auto* list : {&s_.mapping, &s_.subItems})
    for (const MappingRow& m : *list) {
      if (m.position.empty()) continue;
      auto col = IntOf(m.number);
      if (!col || *col < 1 || *col > int64_t(kMaxCols)) continue;
      // A cell whose value the file does not hold also counts as content.
      if (!wb_.Text(sheet_, row, uint32_t(*col)).empty() ||
          wb_.UnknownResult(sheet_, row, uint32_t(*col)))
        return true;
    }
  return false;
}

void Importer::RemoveExisting(TreeListNode* n) {
  row_.removals.push_back(n);  // taken out once the worksheet row is written whole
}

// Whatever the routine changes is undone if it throws: the journal row_ collects changed cells and
// added rows, and the state taken here is put back. Removals wait until the routine has returned.
int Importer::WholeRow(uint32_t row, const std::function<int()>& routine) {
  row_ = RowJournal();
  TreeListNode* focused = grid_.Focused();
  const int focusedColumn = grid_.FocusedColumn();
  TreeListNode* selected = selected_;
  const int64_t resourceKind = resourceKind_;
  const std::string unreadable = subItemsUnreadable_;
  std::optional<MemTable> subItems;
  if (t_.subItems) subItems = *t_.subItems;
  // The notes so far, by length: a row only ever adds to them.
  const size_t unknownCells = res_->unknownCells.size(), cutCells = res_->cutCells.size(),
               missedRows = res_->missedRows.size();
  std::vector<size_t> skipped;
  for (const auto& [rule, rows] : res_->skipped) skipped.push_back(rows.size());
  const int subItemCount = res_->subItems;
  std::string why;
  try {
    const int rc = routine();
    // Removal is counted by the change in row count, since deleting a row also takes its children.
    for (TreeListNode* n : row_.removals) {
      const size_t before = grid_.Count();
      grid_.Delete(n);
      res_->removed += int(before - grid_.Count());
    }
    // A top row matched by this worksheet row is no longer unmatched.
    if (trackUnmatched_)
      for (TreeListNode* n : row_.unmatched) std::erase(unmatchedTop_, n);
    return rc;
  } catch (const RowError& e) {
    why = e.what();
  } catch (...) {
    why = "写入该行时出错";
  }
  // Taken back: the cells to their old texts, the rows it made out, the rest as it was.
  for (auto it = row_.cells.rbegin(); it != row_.cells.rend(); ++it)
    it->node->Set(it->col, it->old);
  for (auto it = row_.added.rbegin(); it != row_.added.rend(); ++it) grid_.Delete(*it);
  grid_.SetFocused(focused);
  grid_.SetFocusedColumn(focusedColumn);
  selected_ = selected;
  resourceKind_ = resourceKind;
  subItemsUnreadable_ = unreadable;
  if (t_.subItems && subItems) *t_.subItems = *subItems;
  // The notes of a row left out are its failure alone.
  res_->unknownCells.resize(unknownCells);
  res_->cutCells.resize(cutCells);
  res_->missedRows.resize(missedRows);
  // Reasons first met in this row were appended at the end, so truncating the list drops them.
  res_->skipped.resize(skipped.size());
  for (size_t i = 0; i < skipped.size(); ++i) res_->skipped[i].second.resize(skipped[i]);
  res_->subItems = subItemCount;
  res_->failedRows.push_back({row, why});
  row_ = RowJournal();
  return 2;
}

// Three cases: the notes when there are any, nothing read from the start row on, or rows read of
// which none could be imported.
std::string Importer::NothingImportedText(const ImportResult& r) const {
  std::string out = "没有导入任何行（导入的行数:0），工程未作修改。";
  const std::string notes = ImportNotes(r);
  if (!notes.empty()) return out + "\n" + notes;
  if (r.processed == 0)
    return out + "\n从起始行（第" + std::to_string(std::max(s_.beginRow, 1)) +
           "行）起，对应的Excel列中没有数据。请检查“字段对应设置”以及“起始行”和“末尾行”设置。";
  return out + "\n读取的" + std::to_string(r.processed) +
         "行中没有可以导入的行：空行、合计行、本页小计行、序号不是整数的行，以及在表格中找不到"
         "对应行的行都不导入。请检查“字段对应设置”以及“起始行”和“末尾行”设置。";
}

// The first mapping row with a position for that grid column gives the value, trimmed; empty when
// there is none.
std::string Importer::ValueOf(const Values& vals, int gridColumn) const {
  for (size_t i = 0; i < s_.mapping.size(); ++i)
    if (s_.mapping[i].gridColumn == gridColumn && !s_.mapping[i].position.empty())
      return TrimControlsAndSpaces(vals.v[i]);
  return {};
}

// Returns 0 for a row to treat as empty, -1 for a row to go on with. Empty rows, rows holding the
// subtotal marker, total rows without serial and unit, and rows whose serial is not a nonzero
// integer all give 0. The total marker is searched in the text with spaces removed.
int Importer::Filters(const Values& vals) const {
  const std::string serial = ValueOf(vals, t_.serialColumn);
  const std::string unit = ValueOf(vals, t_.unitColumn);
  if (Contains(vals.text, "本页小计")) return 0;
  std::string noSpaces = vals.text;
  std::erase(noSpaces, ' ');
  if (Contains(noSpaces, "合计") && serial.empty() && unit.empty()) return 0;
  if (!serial.empty()) {
    auto n = IntOf(serial);
    if (!n || *n == 0) return 0;
  }
  if (vals.text.empty()) return 0;
  return -1;
}

TreeListNode* Importer::NewRowAtEnd(int64_t kind) {
  // Kinds outside 0-999, or missing, rank -1.
  auto rankOf = [](std::optional<int64_t> k) {
    return k && *k >= 0 && *k <= 999 ? OutlineRank(int(*k)) : -1;
  };
  const int rank = outlined_ && TypeIsReal() ? rankOf(kind) : -1;
  TreeListNode* parent = nullptr;
  // Only the last row and the rows holding it can take a child that stays last in tree order.
  for (TreeListNode* p = rank > 0 ? grid_.Last() : nullptr; p && !parent; p = p->Parent()) {
    const int r = rankOf(IntOf(TrimControlsAndSpaces(p->Text(size_t(t_.typeColumn)))));
    if (r >= 0 && r < rank) parent = p;
  }
  return Added(grid_.AddChild(parent));
}

TreeListNode* Importer::FindByCode(const std::string& code) const {
  if (t_.codeColumn < 0) return nullptr;
  return grid_.FindNodeByText(size_t(t_.codeColumn), code);
}

void Importer::Focus(TreeListNode* n) {
  grid_.SetFocused(n);
  selected_ = n;
  subItemsUnreadable_.clear();
  // An unreadable sub-item packet does not stop the row; its text is kept so PostSubItems' callers
  // can leave sub-items out.
  if (t_.loadSubItems) {
    try {
      t_.loadSubItems(n);
    } catch (const RowError& e) {
      // The row itself may still be written; sub-items are not added under it (PostSubItems).
      subItemsUnreadable_ = e.what();
    }
  } else if (t_.subItems) {
    t_.subItems->Clear();
  }
}

void Importer::PostSubItems(TreeListNode* n) {
  if (t_.detailColumn < 0) return;
  std::string packet;
  TTreeListRW::DetailDataToString(*t_.subItems, packet);
  Set(n, size_t(t_.detailColumn), packet);
}

bool Importer::ColumnProtected(TreeListNode* n, int col) const {
  // A column outside the grid counts as protected, so it is never written.
  if (col < 0 || size_t(col) >= grid_.ColumnCount()) return true;
  if (grid_.Column(size_t(col)).locked) return true;
  // The price rules below hold only on the non-tender side of a bill item grid.
  if (t_.tenderSide || !t_.billItemGrid) return false;
  // A row with a provisional price keeps its unit price.
  if (col == t_.unitPriceColumn && t_.provisionalPriceColumn >= 0 &&
      !n->Text(size_t(t_.provisionalPriceColumn)).empty())
    return true;
  if (form_ == ImportForm::Key && col == t_.itemCodeColumn && t_.layoutTypeColumn >= 0) {
    auto k = IntOf(TrimControlsAndSpaces(n->Text(size_t(t_.layoutTypeColumn))));
    if (k && (*k == 8 || *k == 9)) return true;
  }
  return false;
}

void Importer::WriteColumns(TreeListNode* n, bool isNew, const Values& vals,
                            const std::string& kindText, uint32_t row) {
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    const MappingRow& m = s_.mapping[i];
    if (m.position.empty() || m.gridColumn < 0 || size_t(m.gridColumn) >= grid_.ColumnCount())
      continue;
    // A new row takes every mapped column; an existing row only its unprotected ones.
    if (isNew || !ColumnProtected(n, m.gridColumn)) {
      if (vals.unknown[i])  // the sheet shows a value the file does not hold: leave the cell
        res_->unknownCells.push_back(CellName(row, vals.col[i], m.caption));
      else
        Set(n, size_t(m.gridColumn), Fitted(vals.v[i], m.gridColumn, row, vals.col[i], m.caption));
    }
    // The kind text only fills an empty type column, and column 0 is never used for it.
    if (t_.typeColumn > 0 && !kindText.empty() && n->Text(size_t(t_.typeColumn)).empty())
      Set(n, size_t(t_.typeColumn), kindText);
  }
}

ImportResult Importer::Run() {
  ImportResult res;
  res_ = &res;
  // Refuse what cannot succeed before anything in the grid changes.
  if (sheet_ >= wb_.SheetCount()) {
    res.error = "请选择数据所在【工作表】！";
    return res;
  }
  for (const auto* list : {&s_.mapping, &s_.subItems})
    for (const MappingRow& m : *list) {
      if (m.position.empty()) continue;
      auto n = IntOf(m.number);
      if (!n || *n < 1 || *n > int64_t(kMaxCols)) {
        res.error = "[" + m.caption + "] 的列数不正确：" + m.number;
        return res;
      }
    }
  // An end row of 0 makes the pass open-ended; a negative one is refused.
  auto end = IntOf(TrimControlsAndSpaces(s_.endRow));
  if (!end || *end < 0) {
    res.error = "末尾行不正确：" + s_.endRow;
    return res;
  }
  const bool anyKey = std::any_of(s_.mapping.begin(), s_.mapping.end(),
                                  [](const MappingRow& m) { return m.isKey; });
  // Key form needs a key to match rows, unless the grid is empty.
  if (form_ == ImportForm::Key && !anyKey && grid_.Count() > 0) {
    res.error = "请至少设置一个主键！";
    return res;
  }

  GridSnapshot before;
  before.Take(grid_, t_.subItems);
  // While the removal question is up the grid behind it shows the project as it was: the rows
  // read are put aside and come back only on 确定.
  auto askRemoval = [this](const ImportResult& r, const GridSnapshot& was,
                           const std::string& overwritten) {
    GridSnapshot read;
    read.Take(grid_, t_.subItems);
    was.Restore(grid_, t_.subItems);
    if (!progress_->ConfirmRemoval(r.removed, r.imported, r.NotImported(), overwritten,
                                   NotImportedText(r, "不导入的行：")))
      return false;
    read.Restore(grid_, t_.subItems);
    return true;
  };
  // What a user typed into the grid that the rows read write over, by the target's words.
  auto overwrittenBy = [this](const GridSnapshot& was) {
    if (!t_.overwritten) return std::string();
    // The old rows are rebuilt in a column copy, so the callback sees them while the grid keeps
    // the rows read.
    std::unique_ptr<TreeList> rows = CopyTreeListColumns(grid_, 3);
    rows->name = grid_.name;
    was.Restore(*rows, nullptr);
    return t_.overwritten(*rows);
  };
  try {
    Pass(res, *end);
  } catch (...) {
    // Whatever the grid went through, it is put back: a half-done import is never left.
    before.Restore(grid_, t_.subItems);
    res = ImportResult();
    res.error = "导入时出错，工程未作修改。";
    res_ = nullptr;
    return res;
  }
  // Cancelled and empty imports both put the grid back as it was before the pass.
  if (res.status == ImportResult::Cancelled) {
    before.Restore(grid_, t_.subItems);
  } else if (res.imported == 0 && res.subItems == 0) {
    // Nothing came in: the rows a clearing took out must not be lost for nothing.
    before.Restore(grid_, t_.subItems);
    res.status = ImportResult::NothingImported;
    res.error = NothingImportedText(res);
  } else if (const std::string overwritten = progress_ ? overwrittenBy(before) : "";
             (res.removed > 0 || !overwritten.empty()) && progress_ &&
             !askRemoval(res, before, overwritten)) {
    res.status = ImportResult::Cancelled;  // the grid is as it was
  } else {
    res.unmatched = trackUnmatched_ ? int(unmatchedTop_.size()) : 0;
    res.status = ImportResult::Completed;
  }
  res_ = nullptr;
  return res;
}

void Importer::Pass(ImportResult& res, int64_t endRowSetting) {
  int64_t startRow = s_.beginRow;
  int64_t endRow = endRowSetting;

  if (form_ != ImportForm::Key) {
    // These cases clear the grid before reading. The count kept is what the clearing removed,
    // never negative.
    if ((TypeIsReal() && t_.tenderSide) || t_.typeColumn == -1 || t_.typeColumn == -3) {
      const size_t rowsBefore = grid_.Count();
      if (t_.clearRows)
        t_.clearRows(grid_);
      else
        DefaultClearRows(grid_, t_.flagLockColumn, t_.tenderSide);
      res.removed += int(rowsBefore - std::min(rowsBefore, grid_.Count()));
    } else if (t_.typeColumn == -2) {
      // One worksheet row per grid row, from the start row, the end row included.
      endRow = startRow + int64_t(grid_.Count());
    } else if (TypeIsReal() && !t_.tenderSide) {
      // A row flagged 12, or one with sub-item data, sets keep_.
      for (TreeListNode* n : grid_.PreOrder())
        if ((t_.flagLockColumn >= 0 &&
             TrimControlsAndSpaces(n->Text(size_t(t_.flagLockColumn))) == "12") ||
            (t_.detailColumn >= 0 && !n->Text(size_t(t_.detailColumn)).empty()))
          keep_ = true;
    }
    subFlag_ = std::any_of(s_.subItems.begin(), s_.subItems.end(),
                           [](const MappingRow& m) { return !m.position.empty(); });
  } else {
    emptyGrid_ = grid_.Count() == 0;
    // With an open-ended end row, the top rows are tracked. WholeRow drops each one a row matches,
    // and the rest are reported as unmatched.
    if (endRow == 0) {
      trackUnmatched_ = true;
      for (size_t i = 0; i < grid_.TopCount(); ++i) unmatchedTop_.push_back(grid_.Top(i));
    }
  }

  // An error inside one row leaves that row out, whole, and names it.
  auto importRow = [&](uint32_t row) {
    return WholeRow(row, [&] {
      switch (form_) {
        case ImportForm::Standard:
          return StandardRow(row);
        case ImportForm::RowKind:
          return RowKindRow(row);
        case ImportForm::Key:
          return KeyRow(row);
        case ImportForm::Analysis:
          return AnalysisRow(row);
      }
      // Reached only for a form not listed above; counted as neither imported nor empty.
      return 2;
    });
  };
  // The rows read are counted from the first worksheet row (there is no row 0) to the last one
  // that holds anything in a mapped column.
  const int64_t firstRow = std::max<int64_t>(startRow, 1);
  int64_t lastContent = 0;
  auto countRead = [&](int64_t r) {
    if (r >= 1 && RowHasContent(uint32_t(r))) lastContent = r;
    res.processed = lastContent >= firstRow ? int(lastContent - firstRow + 1) : 0;
    if (progress_) progress_->Rows(res.processed, res.imported);
  };

  bool cancelled = false;
  if (startRow < 0) startRow = 0;
  if (form_ == ImportForm::Analysis) {
    // The prescan covers the same rows as the main pass. A throwing prescan counts as a non-empty
    // row, so it does not lengthen the empty run.
    auto prescan = [&](uint32_t r) {
      try {
        return AnalysisPrescan(r);
      } catch (...) {
        return 2;
      }
    };
    if (endRow > 0) {
      for (int64_t r = startRow; r <= endRow && r <= int64_t(kMaxRows) && !cancelled; ++r) {
        cancelled = Cancelled();
        if (!cancelled) prescan(uint32_t(r));
      }
    } else {
      int empty = 0;
      for (int64_t r = std::max<int64_t>(startRow, 1);
           empty < kEmptyRunLimit && r <= int64_t(kMaxRows) && !cancelled; ++r) {
        cancelled = Cancelled();
        if (!cancelled) empty = prescan(uint32_t(r)) == 0 ? empty + 1 : 0;
      }
    }
  }
  if (cancelled) {
    // stopped during the pre-scan
  } else if (endRow > 0) {
    for (int64_t r = startRow; r <= endRow && r <= int64_t(kMaxRows); ++r) {
      if (Cancelled()) {
        cancelled = true;
        break;
      }
      if (importRow(uint32_t(r)) == 1) ++res.imported;
      countRead(r);
    }
  } else {
    int empty = 0;
    // Example: with data in rows 1-10 and nothing after, the rows up to 60 are read and the pass
    // stops there.
    for (int64_t r = startRow; empty < kEmptyRunLimit && r <= int64_t(kMaxRows); ++r) {
      if (Cancelled()) {
        cancelled = true;
        break;
      }
      int rc = importRow(uint32_t(r));
      if (rc == 1) ++res.imported;
      empty = rc == 0 ? empty + 1 : 0;
      countRead(r);
    }
  }
  if (cancelled) res.status = ImportResult::Cancelled;
}

}  // namespace detail

// A grid is required; any exception from building the importer or from Run becomes an error
// result.
ImportResult RunImport(ImportForm form, const Workbook& wb, size_t sheet,
                       const ImportSettings& settings, ImportTarget& target,
                       ImportProgress* progress) {
  ImportResult res;
  if (!target.grid) {
    res.error = "没有可导入的表格，请先选中要导入的表格。";
    return res;
  }
  try {
    return detail::Importer(form, wb, sheet, settings, target, progress).Run();
  } catch (...) {
    res = ImportResult();
    res.error = "导入时出错，工程未作修改。";
  }
  return res;
}

}  // namespace tl::excel
