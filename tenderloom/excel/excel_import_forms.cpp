// The row routines of the Excel import's four forms: standard, row kind, key and analysis sheet
// (the start, the passes and the way a row is written whole or not at all: excel_import.cpp).
#include <algorithm>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/excel_importer.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/mh_dat.h"

namespace tl::excel::detail {

// Reads the row through the mapping and settles its kind: the 类别 the sheet names (tender side
// only), else RowKindOf of serial and unit. It then picks or creates the target row by the type
// column's mode, sets FlagLock and writes the mapped columns. Returns 1 when the row is written, 0
// when the filters drop it, and 2 when a positional grid has no row for it.
int Importer::StandardRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  if (Filters(vals) == 0) return 0;
  if (SpecialUnknown(row, vals, s_.mapping)) return Skip(row, kWhyUnknownSpecial);
  const std::string serial = ValueOf(vals, t_.serialColumn);
  const std::string unit = ValueOf(vals, t_.unitColumn);
  const std::string code = ValueOf(vals, t_.codeColumn);
  // The program's own export names each row's kind in 类别: on the tender side such a row is the
  // bill's own row coming back and keeps its kind. Serial and unit only guess the kind of a row
  // of a foreign sheet, whose rules below (a row of a serial alone is sheet noise) stay.
  const std::optional<int64_t> named = t_.tenderSide ? NamedKind(vals) : std::nullopt;
  if (named) outlined_ = true;
  // With serial "3" and unit "m2" the kind is 8 (bill item). With serial "" and unit "m2" it is 10
  // (line), with both empty it is 1 (heading), and with serial "3" and no unit it is -1, which is
  // skipped further down.
  const int kind = named ? int(*named) : RowKindOf(serial, unit);
  const std::string kindText = IntToStr(kind);
  // The settled kind replaces whatever the sheet held in the type column and clears its unknown
  // mark, so a formula there is not reported.
  for (size_t i = 0; i < s_.mapping.size(); ++i)
    if (TypeIsReal() && s_.mapping[i].gridColumn == t_.typeColumn) {
      vals.v[i] = kindText;
      vals.unknown[i] = false;
    }

  TreeListNode* target = nullptr;
  bool isNew = false;
  if (!TypeIsReal()) {
    if (t_.typeColumn == -2) {
      // The -2 mode matches by position: with beginRow 5, worksheet row 5 goes to grid node 0 and
      // row 7 to node 2. The next line drops the target for rows above the start, where the
      // unsigned difference wraps.
      target = grid_.AbsoluteNode(size_t(row) - size_t(std::max(s_.beginRow, 0)));
      if (row < uint32_t(std::max(s_.beginRow, 0))) target = nullptr;
    } else if (t_.typeColumn == -3 && !t_.tenderSide) {
      target = FindByCode(code);
      if (!target && t_.itemCodeColumn >= 0)
        target = grid_.FindNodeByText(size_t(t_.itemCodeColumn), ValueOf(vals, t_.itemCodeColumn));
    }
    // The -2 mode never appends, so a worksheet row past the grid's last row returns 2.
    if (!target && t_.typeColumn != -2) {
      target = NewRowAtEnd();
      isNew = true;
    }
    if (!target) return 2;
  } else {
    if (ValueOf(vals, t_.nameColumn).empty()) return 0;
    const bool zero = t_.templateType == "0";
    if (kind == -1)
      return Skip(row, "只有序号、没有单位的行不导入（有序号和单位是清单项，只有单位是子目）");
    if (t_.tenderSide) {
      // These rows come in as new rows at the end: a row whose kind the sheet names, any row under
      // template "0", a heading, and a line whose code is an integer.
      if (named || zero || kind == 1 || (kind == 10 && IntOf(code))) {
        target = NewRowAtEnd(kind);
        isNew = true;
      } else if (kind == 8) {
        return Skip(row,
                    "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题"
                    "（序号和单位都为空）和编码为整数的子目（有单位、无序号）");
      } else {
        return Skip(row,
                    "子目（有单位、无序号）的" + CodeNote() + "不是整数，非国标清单下招标方不导入");
      }
    } else if (zero) {
      if (kind == 1) return Skip(row, "投标方不导入分部标题（序号和单位都为空的行）");
      // A bill item found by code becomes the anchor for the line rows after it. Unless keep_ is
      // set, its existing lines are removed first, so the sheet's lines take their place.
      if (kind == 8) {
        if (t_.subItems) t_.subItems->Clear();
        selected_ = nullptr;
        target = FindByCode(code);
        if (!target) return Skip(row, kWhyNoSuchCode);
        linesHolder_ = nullptr;
        if (!keep_) {
          // The item's lines are the rows right after it in tree order of kind 10 to 999: the
          // rows it holds, then the rows that follow it. The new ones go where they were.
          auto isLine = [this](const TreeListNode* n) {
            auto k = IntOf(TrimControlsAndSpaces(n->Text(size_t(t_.typeColumn))));
            return k && *k >= 10 && *k <= 999;
          };
          // `held` counts the leading children that are lines. Only when every child was a line
          // are the following siblings of kind 10 to 999 removed as well.
          size_t held = 0;
          while (held < target->ChildCount() && isLine(target->Child(held)))
            RemoveExisting(target->Child(held++));
          // linesHolder_ remembers an item whose lines were its children, so the first new line
          // goes back in as its first child.
          if (held > 0) linesHolder_ = target;
          if (held == target->ChildCount())
            for (TreeListNode* next = target->NextSibling(); next && isLine(next);
                 next = next->NextSibling())
              RemoveExisting(next);
        }
      } else {  // a line under the bill item found just before
        if (t_.subItems) t_.subItems->Clear();
        if (keep_) return Skip(row, kWhyKeep);
        TreeListNode* focused = grid_.Focused();
        if (!selected_ || !focused) return Skip(row, kWhyNoItemBefore);
        // The first line of an item that held its lines goes in as its first row.
        target = Added(focused == linesHolder_ ? grid_.InsertChild(focused, 0)
                                               : grid_.InsertAfter(focused));
        isNew = true;
      }
    } else {
      if (kind != 10)
        return Skip(row,
                    "非国标清单下投标方只按编码更新子目（有单位、无序号的行），"
                    "分部标题和清单项不导入");
      target = FindByCode(code);
      if (!target) return Skip(row, kWhyNoSuchCode);
      // On the bid side of a non-zero template, a line updated by code has its detail column
      // emptied unless keep_ is set.
      if (!keep_ && t_.detailColumn >= 0) Set(target, size_t(t_.detailColumn), "");
    }
  }
  Focus(target);
  // A FlagLock outside 0 to 5 is reset: to 8 on the tender side, and on the bid side to 12 only
  // when the cell is empty.
  if (t_.flagLockColumn >= 0) {
    int64_t f = FlagOf(target, t_.flagLockColumn);
    if (f < 0 || f > 5) {
      if (t_.tenderSide)
        Set(target, size_t(t_.flagLockColumn), "8");
      else if (target->Text(size_t(t_.flagLockColumn)).empty())
        Set(target, size_t(t_.flagLockColumn), "12");
    }
  }
  WriteColumns(target, isNew, vals, kindText, row);
  return 1;
}

// Appends one record to the sub-item dataset from the sub-item list and then writes it into target
// through PostSubItems. When the focused row's sub-items could not be read, it throws RowError
// before anything is appended.
void Importer::AddSubItem(TreeListNode* target, uint32_t row) {
  if (!subItemsUnreadable_.empty()) throw RowError(subItemsUnreadable_ + "，不能在其下加入人材机");
  MemTable& sub = *t_.subItems;
  Values vals = ReadRow(row, s_.subItems, true);
  size_t r = sub.Append();
  // The record counts as soon as it is appended, even when every field is left empty.
  ++res_->subItems;
  for (size_t i = 0; i < s_.subItems.size(); ++i) {
    // Formula cells without a stored result are named in the result, and their field stays empty.
    if (vals.unknown[i]) {
      res_->unknownCells.push_back(CellName(row, vals.col[i], s_.subItems[i].caption));
      continue;
    }
    try {
      if (sub.FieldIndex(s_.subItems[i].field) >= 0)
        sub.Set(r, s_.subItems[i].field, Value(vals.v[i]));
    } catch (...) {
      // A value the field cannot take leaves the field empty.
    }
  }
  PostSubItems(target);
}

// The row-kind form reads each row's kind from the sheet's type column. Rows of kind 1000 to 9999
// become sub-item records instead of grid rows.
int Importer::RowKindRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  if (Filters(vals) == 0) return 0;
  if (SpecialUnknown(row, vals, s_.mapping)) return Skip(row, kWhyUnknownSpecial);
  const std::string code = ValueOf(vals, t_.codeColumn);
  TreeListNode* target = nullptr;
  bool isNew = false;
  std::string kindText;
  const bool zero = t_.templateType == "0";
  if (!TypeIsReal()) {
    if (t_.typeColumn == -2) {
      // Unlike StandardRow, a row above the start row leaves the target null here and returns 2.
      if (row >= uint32_t(std::max(s_.beginRow, 0)))
        target = grid_.AbsoluteNode(size_t(row) - size_t(std::max(s_.beginRow, 0)));
      if (!target) return 2;
    } else {
      if (t_.typeColumn == -3 && !t_.tenderSide) {
        target = FindByCode(code);
        if (!target && t_.itemCodeColumn >= 0)
          target =
              grid_.FindNodeByText(size_t(t_.itemCodeColumn), ValueOf(vals, t_.itemCodeColumn));
      }
      if (!target) {
        target = NewRowAtEnd();
        isNew = true;
      }
    }
  } else {
    if (ValueOf(vals, t_.nameColumn).empty()) return Skip(row, "名称为空的行不导入");
    const std::string qty = ValueOf(vals, t_.quantityColumn);
    double d = 0;
    // An empty quantity passes, "12.5" passes, and "约10" is skipped.
    if (!qty.empty() && !TryStrToFloat(qty, d)) return Skip(row, "数量不是数字的行不导入");
    const std::string kindValue = ValueOf(vals, t_.typeColumn);
    if (kindValue.empty() && code.empty()) return Skip(row, "类别和编码都为空的行不导入");
    // An empty or non-integer type with a code gives 8 under template "0" and 10 otherwise. An
    // empty type with no code was already skipped above.
    int64_t kind = IntOf(kindValue).value_or(zero ? 8 : 10);
    if (kind == 0) return Skip(row, "类别为0的行不导入");
    if (NamedKind(vals)) outlined_ = true;
    kindText = IntToStr(kind);
    for (size_t i = 0; i < s_.mapping.size(); ++i)
      if (s_.mapping[i].gridColumn == t_.typeColumn) {
        vals.v[i] = kindText;
        vals.unknown[i] = false;
      }

    // Clears selected_ and, under template "0", the sub-item dataset before the code lookup, so a
    // missed code leaves no stale anchor.
    auto lookup = [&]() -> TreeListNode* {
      selected_ = nullptr;
      if (zero && t_.subItems) t_.subItems->Clear();
      return FindByCode(code);
    };
    // Adds the sub-item only when subFlag_ is set, keep_ is off, and n is a line of kind 10 to
    // 999. It returns 2 in every case, so a sub-item row never counts as imported.
    auto subItemUnder = [&](TreeListNode* n) {
      if (!subFlag_ || keep_ || !n || !t_.subItems) return 2;
      auto k = IntOf(TrimControlsAndSpaces(n->Text(size_t(t_.typeColumn))));
      if (!k || *k < 10 || *k > 999) return 2;
      AddSubItem(n, row);
      return 2;  // sub-item rows are not counted as imported
    };
    // Sub-item rows go under the focused row for template "0", under selected_ on the bid side,
    // and are skipped on the tender side otherwise.
    if (kind >= 1000 && kind <= 9999) {
      if (zero) return subItemUnder(grid_.Focused());
      if (!t_.tenderSide) return subItemUnder(selected_);
      return Skip(row, "非国标清单下招标方不导入人材机（类别1000至9999）");
    }
    if (t_.tenderSide) {
      // Tender side: template "0" appends kinds 8 to 999; otherwise it appends headings of kind 1
      // to 5 and integer-coded rows of kind 10 to 999.
      if (zero ? (kind >= 8 && kind <= 999)
               : ((kind >= 1 && kind <= 5) || (kind >= 10 && kind <= 999 && IntOf(code)))) {
        target = NewRowAtEnd(kind);
        isNew = true;
      } else if (zero) {
        return Skip(row, "国标清单下招标方只导入类别8至999的行");
      } else if (kind >= 10 && kind <= 999) {
        return Skip(row, "类别10至999的行" + CodeNote() + "不是整数，非国标清单下招标方不导入");
      } else {
        return Skip(row,
                    "非国标清单下招标方只导入类别1至5的标题和编码为整数的类别10至999的行，"
                    "清单项（类别8、9）等其他类别不导入");
      }
    } else {
      if (zero ? !(kind >= 8 && kind <= 999) : !(kind >= 10 && kind <= 999))
        return Skip(row, zero ? "国标清单下投标方只按编码更新类别8至999的行"
                              : "非国标清单下投标方只按编码更新类别10至999的行");
      target = lookup();
      if (!target) return Skip(row, kWhyNoSuchCode);
      if (!zero && !keep_ && t_.detailColumn >= 0) Set(target, size_t(t_.detailColumn), "");
    }
  }
  Focus(target);
  if (t_.flagLockColumn >= 0) {
    // Unlike StandardRow, the tender side overwrites FlagLock with 8 whatever it held.
    if (t_.tenderSide)
      Set(target, size_t(t_.flagLockColumn), "8");
    else if (target->Text(size_t(t_.flagLockColumn)).empty())
      Set(target, size_t(t_.flagLockColumn), "12");
  }
  // Passes "8" or "10" by template when the type column is real, and "" otherwise.
  WriteColumns(target, isNew, vals, TypeIsReal() ? (zero ? "8" : "10") : "", row);
  return 1;
}

// Updates the first grid row whose key columns match the worksheet row's. Into an empty grid,
// every row that passes the key checks is appended.
int Importer::KeyRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  std::vector<size_t> keys;
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    const MappingRow& m = s_.mapping[i];
    if (!m.isKey) continue;
    keys.push_back(i);
    if (vals.unknown[i]) {
      res_->unknownCells.push_back(CellName(row, vals.col[i], m.caption));
      return Skip(row, "主键是公式，而工作簿没有保存它的结果，无法匹配");
    }
    // A mapped key that is empty and not marked 空 makes the row yield nothing (0) rather than a
    // skip. An unmapped key is still compared, with its empty value.
    if (!m.position.empty() && vals.v[i].empty() && !m.canNull) return 0;
  }
  if (vals.text.empty()) return 0;
  TreeListNode* target = nullptr;
  bool isNew = false;
  // Template "0" gives "8", "1" gives "10", and "2" gives "".
  const std::string kindText = t_.templateType == "0" ? "8" : t_.templateType == "1" ? "10" : "";
  if (emptyGrid_) {
    if (NamedKind(vals)) outlined_ = true;
    // The kind the row will hold: the sheet's, else the one written below.
    const std::string kind = ValueOf(vals, t_.typeColumn);
    // Under template "1", an empty sheet type appends a row of kind 10. Under template "2" the
    // kind text is "", so the kind passed is -1.
    target = NewRowAtEnd(IntOf(kind.empty() ? kindText : kind).value_or(-1));
    isNew = true;
  } else {
    // Rows are searched in pre-order and the first match wins, so a later duplicate is never
    // updated. A key with no grid column matches no row.
    for (TreeListNode* n : grid_.PreOrder()) {
      bool all = true;
      for (size_t k : keys) {
        const MappingRow& m = s_.mapping[k];
        if (m.gridColumn < 0) {
          all = false;
          break;
        }
        const std::string cell = n->Text(size_t(m.gridColumn));
        if (!s_.fuzzy) {
          all = SameText(cell, vals.v[k]);
        } else {
          // Fuzzy matching needs both texts in the same MH.dat group, so a worksheet value in no
          // group, or no MH.dat at all, matches nothing.
          int g = t_.mh ? t_.mh->GroupOf(vals.v[k]) : -1;
          all = g >= 0 && t_.mh->GroupOf(cell) == g;
        }
        if (!all) break;
      }
      if (all) {
        target = n;
        break;
      }
    }
    if (!target) {
      std::string keyText;
      for (size_t k : keys)
        keyText += (keyText.empty() ? "" : "、") + s_.mapping[k].caption + "“" +
                   TrimControlsAndSpaces(vals.v[k]) + "”";
      return Miss(row, keyText + (t_.billItemGrid ? "在清单中找不到" : "在表格中找不到"));
    }
    // The matched rows are gathered so the rows no worksheet row matched can be counted
    // afterwards.
    if (trackUnmatched_) row_.unmatched.push_back(target);
  }
  Focus(target);
  // FlagLock is set only on rows appended into an empty grid: 8 on the tender side, 12 on the bid
  // side.
  if (t_.flagLockColumn >= 0 && emptyGrid_)
    Set(target, size_t(t_.flagLockColumn), t_.tenderSide ? "8" : "12");
  WriteColumns(target, isNew, vals, kindText, row);
  return 1;
}

// First pass of the analysis sheet: records where each bill item's block starts, keeping only the
// first row per code. It returns 0 for an empty row and 2 otherwise, so nothing counts as
// imported.
int Importer::AnalysisPrescan(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  std::string before;
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    if (s_.mapping[i].gridColumn == t_.itemCodeColumn && !s_.mapping[i].position.empty()) {
      if (Contains(before, "项目编码") || Contains(before, "编码")) {
        std::string code = TrimControlsAndSpaces(vals.v[i]);
        bool known = std::any_of(blocks_.begin(), blocks_.end(),
                                 [&](const auto& b) { return b.first == code; });
        if (!code.empty() && !known) blocks_.emplace_back(code, row);
      }
      break;
    }
    // `before` holds the values of the mapped columns ahead of the item-code column, so the 编码
    // label must sit in an earlier column of the same row.
    before += vals.v[i];
  }
  return vals.text.empty() ? 0 : 2;
}

int Importer::AnalysisRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  std::string code;
  std::string text;
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    const MappingRow& m = s_.mapping[i];
    if (m.gridColumn == t_.itemCodeColumn && !m.position.empty()) {
      code = TrimControlsAndSpaces(vals.v[i]);
      // Only the text after the first ASCII ')' is kept: "1)010101001001" gives "010101001001".
      if (auto p = code.find(')'); p != std::string::npos)
        code = TrimControlsAndSpaces(code.substr(p + 1));
      // A code cell holding 项目名称 is left out of the row's text, so a label row alone reads as
      // empty.
      if (Contains(code, "项目名称")) continue;
    }
    text += vals.v[i];
  }
  if (text.empty()) return 0;
  // A row whose code names a grid row focuses that row when it is a bill item (kind 8 or 9) and
  // adds nothing itself.
  if (!code.empty() && t_.itemCodeColumn >= 0) {
    if (TreeListNode* n = grid_.FindNodeByText(size_t(t_.itemCodeColumn), code)) {
      auto k = t_.typeColumn >= 0 ? IntOf(TrimControlsAndSpaces(n->Text(size_t(t_.typeColumn))))
                                  : std::nullopt;
      if (k && (*k == 8 || *k == 9)) Focus(n);
      return 2;
    }
  }
  TreeListNode* focused = grid_.Focused();
  if (!focused || t_.itemCodeColumn < 0 || t_.typeColumn < 0 || !t_.subItems) return 2;
  const std::string focusedCode = TrimControlsAndSpaces(focused->Text(size_t(t_.itemCodeColumn)));
  size_t b = 0;
  while (b < blocks_.size() && blocks_[b].first != focusedCode) ++b;
  // With blocks starting at rows 10 and 30, a record is read only from rows 10 to 30 for the first
  // item and from row 30 on for the last.
  if (b == blocks_.size() || focusedCode.empty()) return 2;
  if (row < blocks_[b].second) return 2;
  if (b + 1 < blocks_.size() && row > blocks_[b + 1].second) return 2;
  auto k = IntOf(TrimControlsAndSpaces(focused->Text(size_t(t_.typeColumn))));
  if (!k || *k < 8 || *k > 999) return 2;

  Values sub = ReadRow(row, s_.subItems, true);
  auto subValue = [&](std::string_view field) {
    for (size_t i = 0; i < s_.subItems.size(); ++i)
      if (SameText(s_.subItems[i].field, field)) return TrimControlsAndSpaces(sub.v[i]);
    return std::string();
  };
  const std::string type = subValue("Type");
  // The resource kind persists across rows: a 人工 row sets 1000 for every following record until
  // another type cell changes it.
  if (type == "人工") resourceKind_ = 1000;
  if (type == "材料") resourceKind_ = 2000;
  if (type == "机械") resourceKind_ = 8000;
  // A record needs a name and a unit. An Amount cell containing 量 marks a column-heading row,
  // which is passed over.
  if (subValue("Name").empty() || subValue("unit").empty() || Contains(subValue("Amount"), "量"))
    return 2;
  if (!subItemsUnreadable_.empty()) throw RowError(subItemsUnreadable_ + "，不能在其下加入人材机");
  MemTable& table = *t_.subItems;
  size_t r = table.Append();
  for (size_t i = 0; i < s_.subItems.size(); ++i) {
    try {
      const std::string& f = s_.subItems[i].field;
      if (table.FieldIndex(f) < 0) continue;
      if (SameText(f, "Type")) {
        // The Type field takes the resource kind number, not the cell's text.
        table.Set(r, f, Value(resourceKind_));
      } else if (sub.unknown[i]) {
        res_->unknownCells.push_back(CellName(row, sub.col[i], s_.subItems[i].caption));
      } else {
        table.Set(r, f, Value(sub.v[i]));
      }
    } catch (...) {
      // A value the field cannot take leaves the field empty.
    }
  }
  PostSubItems(focused);
  return 1;
}

}  // namespace tl::excel::detail
