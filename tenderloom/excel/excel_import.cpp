// The Excel import engine: the ExcelFormat.ini settings, the automatic column mapping and the four
// import forms (standard, analysis, key, row kind). One file on purpose: they share the text and
// row rules of the nameless namespace below.
#include "tenderloom/excel/excel_import.h"

#include <algorithm>
#include <optional>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/shell/mh_dat.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl::excel {

namespace {

constexpr int kEmptyRunLimit = 50;

bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

std::optional<int64_t> IntOf(std::string_view s) {
  int64_t v = 0;
  if (s.empty() || !TryStrToInt(s, v)) return std::nullopt;
  return v;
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

  void Take(const TreeList& grid, const MemTable* sub) {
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
      parents.resize(std::min<size_t>(parents.size(), size_t(r.level)));
      TreeListNode* n = grid.AddChild(parents.empty() ? nullptr : parents.back());
      for (size_t c = 0; c < r.cells.size(); ++c) n->Set(c, r.cells[c]);
      n->expanded = r.expanded;
      n->tag = r.tag;
      parents.push_back(n);
    }
    grid.EndUpdate();
    if (sub && subItems) *sub = *subItems;
  }
};

// The row flag of a FlagLock cell: the number, -1 when empty or not a number.
int64_t FlagOf(const TreeListNode* n, int col) {
  if (col < 0) return -1;
  return IntOf(TrimControlsAndSpaces(n->Text(size_t(col)))).value_or(-1);
}

// Before an import that rebuilds the grid: rows locked by the installation (0 to 5) stay, rows
// the other side typed or imported stay, everything else goes.
void DefaultClearRows(TreeList& grid, int flagCol, bool tender) {
  std::vector<TreeListNode*> doomed;
  for (TreeListNode* n : grid.PreOrder()) {
    int64_t f = flagCol >= 0 ? FlagOf(n, flagCol) : -1;
    bool keep =
        (f >= 0 && f <= 5) || (f >= 6 && f <= 10 && !tender) || (f >= 11 && f <= 20 && tender);
    if (!keep) {
      bool ancestorDoomed = false;
      for (TreeListNode* p = n->Parent(); p && !ancestorDoomed; p = p->Parent())
        ancestorDoomed = std::find(doomed.begin(), doomed.end(), p) != doomed.end();
      if (!ancestorDoomed) doomed.push_back(n);
    }
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) grid.Delete(*it);
  if (grid.First()) TTreeListRW::RenumberSequence(grid.First());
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
  };
  Values ReadRow(uint32_t row, const std::vector<MappingRow>& list, bool keepBreaks) const;
  std::string ValueOf(const Values& vals, int gridColumn) const;
  int StandardRow(uint32_t row);
  int RowKindRow(uint32_t row);
  int KeyRow(uint32_t row);
  int AnalysisPrescan(uint32_t row);
  int AnalysisRow(uint32_t row);
  int Filters(const Values& vals) const;  // 0 when filtered out, else -1
  TreeListNode* NewRowAtEnd() { return grid_.AddTop(); }
  TreeListNode* FindByCode(const std::string& code) const;
  void Focus(TreeListNode* n);
  void WriteColumns(TreeListNode* n, bool isNew, const Values& vals, const std::string& kindText);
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
  TreeListNode* selected_ = nullptr;
  std::vector<TreeListNode*> unmatchedTop_;
  std::vector<std::pair<std::string, uint32_t>> blocks_;  // analysis: item code, first row
  int64_t resourceKind_ = 0;
  bool trackUnmatched_ = false;
};

Importer::Values Importer::ReadRow(uint32_t row, const std::vector<MappingRow>& list,
                                   bool keepBreaks) const {
  Values vals;
  for (const MappingRow& m : list) {
    std::string v;
    if (!m.position.empty()) {
      auto col = IntOf(m.number);
      if (col && *col > 0 && *col <= int64_t(kMaxCols)) v = std::string(wb_.Text(sheet_, row, uint32_t(*col)));
      if (!keepBreaks) v = WithoutLineBreaks(std::move(v));
    }
    vals.text += v;
    vals.v.push_back(std::move(v));
  }
  return vals;
}

std::string Importer::ValueOf(const Values& vals, int gridColumn) const {
  for (size_t i = 0; i < s_.mapping.size(); ++i)
    if (s_.mapping[i].gridColumn == gridColumn && !s_.mapping[i].position.empty())
      return TrimControlsAndSpaces(vals.v[i]);
  return {};
}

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

TreeListNode* Importer::FindByCode(const std::string& code) const {
  if (t_.codeColumn < 0) return nullptr;
  return grid_.FindNodeByText(size_t(t_.codeColumn), code);
}

void Importer::Focus(TreeListNode* n) {
  grid_.SetFocused(n);
  selected_ = n;
  if (t_.loadSubItems)
    t_.loadSubItems(n);
  else if (t_.subItems)
    t_.subItems->Clear();
}

bool Importer::ColumnProtected(TreeListNode* n, int col) const {
  if (col < 0 || size_t(col) >= grid_.ColumnCount()) return true;
  if (grid_.Column(size_t(col)).locked) return true;
  if (t_.tenderSide || !t_.billItemGrid) return false;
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
                            const std::string& kindText) {
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    const MappingRow& m = s_.mapping[i];
    if (m.position.empty() || m.gridColumn < 0 || size_t(m.gridColumn) >= grid_.ColumnCount())
      continue;
    if (isNew || !ColumnProtected(n, m.gridColumn)) n->SetText(size_t(m.gridColumn), vals.v[i]);
    if (t_.typeColumn > 0 && !kindText.empty() && n->Text(size_t(t_.typeColumn)).empty())
      n->SetText(size_t(t_.typeColumn), kindText);
  }
}

int Importer::StandardRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  if (Filters(vals) == 0) return 0;
  const std::string serial = ValueOf(vals, t_.serialColumn);
  const std::string unit = ValueOf(vals, t_.unitColumn);
  const std::string code = ValueOf(vals, t_.codeColumn);
  const int kind = RowKindOf(serial, unit);
  const std::string kindText = IntToStr(kind);
  for (size_t i = 0; i < s_.mapping.size(); ++i)
    if (TypeIsReal() && s_.mapping[i].gridColumn == t_.typeColumn) vals.v[i] = kindText;

  TreeListNode* target = nullptr;
  bool isNew = false;
  if (!TypeIsReal()) {
    if (t_.typeColumn == -2) {
      target = grid_.AbsoluteNode(size_t(row) - size_t(std::max(s_.beginRow, 0)));
      if (row < uint32_t(std::max(s_.beginRow, 0))) target = nullptr;
    } else if (t_.typeColumn == -3 && !t_.tenderSide) {
      target = FindByCode(code);
      if (!target && t_.itemCodeColumn >= 0)
        target = grid_.FindNodeByText(size_t(t_.itemCodeColumn), ValueOf(vals, t_.itemCodeColumn));
    }
    if (!target && t_.typeColumn != -2) {
      target = NewRowAtEnd();
      isNew = true;
    }
    if (!target) return 2;
  } else {
    if (ValueOf(vals, t_.nameColumn).empty()) return 0;
    const bool zero = t_.templateType == "0";
    if (kind == -1) return 2;
    if (t_.tenderSide) {
      if (zero || kind == 1 || (kind == 10 && IntOf(code))) {
        target = NewRowAtEnd();
        isNew = true;
      } else {
        return 2;
      }
    } else if (zero) {
      if (kind == 1) return 2;
      if (kind == 8) {
        if (t_.subItems) t_.subItems->Clear();
        selected_ = nullptr;
        target = FindByCode(code);
        if (!target) return 2;
        if (!keep_) {
          for (TreeListNode* next = target->NextSibling(); next;) {
            auto k = IntOf(TrimControlsAndSpaces(next->Text(size_t(t_.typeColumn))));
            if (!k || *k < 10 || *k > 999) break;
            TreeListNode* after = next->NextSibling();
            grid_.Delete(next);
            next = after;
          }
        }
      } else {  // a line under the bill item found just before
        if (t_.subItems) t_.subItems->Clear();
        if (keep_ || !selected_ || !grid_.Focused()) return 2;
        target = grid_.InsertAfter(grid_.Focused());
        isNew = true;
      }
    } else {
      if (kind != 10) return 2;
      target = FindByCode(code);
      if (!target) return 2;
      if (!keep_ && t_.detailColumn >= 0) target->SetText(size_t(t_.detailColumn), "");
    }
  }
  Focus(target);
  if (t_.flagLockColumn >= 0) {
    int64_t f = FlagOf(target, t_.flagLockColumn);
    if (f < 0 || f > 5) {
      if (t_.tenderSide)
        target->SetText(size_t(t_.flagLockColumn), "8");
      else if (target->Text(size_t(t_.flagLockColumn)).empty())
        target->SetText(size_t(t_.flagLockColumn), "12");
    }
  }
  WriteColumns(target, isNew, vals, kindText);
  return 1;
}

void Importer::AddSubItem(TreeListNode* target, uint32_t row) {
  MemTable& sub = *t_.subItems;
  Values vals = ReadRow(row, s_.subItems, true);
  size_t r = sub.Append();
  for (size_t i = 0; i < s_.subItems.size(); ++i) {
    try {
      if (sub.FieldIndex(s_.subItems[i].field) >= 0)
        sub.Set(r, s_.subItems[i].field, Value(vals.v[i]));
    } catch (...) {
      // A value the field cannot take leaves the field empty.
    }
  }
  if (t_.postSubItems) {
    t_.postSubItems(target);
  } else if (t_.detailColumn >= 0) {
    std::string packet;
    TTreeListRW::DetailDataToString(sub, packet);
    target->SetText(size_t(t_.detailColumn), packet);
  }
}

int Importer::RowKindRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  if (Filters(vals) == 0) return 0;
  const std::string code = ValueOf(vals, t_.codeColumn);
  TreeListNode* target = nullptr;
  bool isNew = false;
  std::string kindText;
  const bool zero = t_.templateType == "0";
  if (!TypeIsReal()) {
    if (t_.typeColumn == -2) {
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
    if (ValueOf(vals, t_.nameColumn).empty()) return 2;
    const std::string qty = ValueOf(vals, t_.quantityColumn);
    double d = 0;
    if (!qty.empty() && !TryStrToFloat(qty, d)) return 2;
    const std::string kindValue = ValueOf(vals, t_.typeColumn);
    if (kindValue.empty() && code.empty()) return 2;
    int64_t kind = IntOf(kindValue).value_or(zero ? 8 : 10);
    if (kind == 0) return 2;
    kindText = IntToStr(kind);
    for (size_t i = 0; i < s_.mapping.size(); ++i)
      if (s_.mapping[i].gridColumn == t_.typeColumn) vals.v[i] = kindText;

    auto lookup = [&]() -> TreeListNode* {
      selected_ = nullptr;
      if (zero && t_.subItems) t_.subItems->Clear();
      return FindByCode(code);
    };
    auto subItemUnder = [&](TreeListNode* n) {
      if (!subFlag_ || keep_ || !n || !t_.subItems) return 2;
      auto k = IntOf(TrimControlsAndSpaces(n->Text(size_t(t_.typeColumn))));
      if (!k || *k < 10 || *k > 999) return 2;
      AddSubItem(n, row);
      return 2;  // sub-item rows are not counted as imported
    };
    if (kind >= 1000 && kind <= 9999) {
      if (zero) return subItemUnder(grid_.Focused());
      if (!t_.tenderSide) return subItemUnder(selected_);
      return 2;
    }
    if (t_.tenderSide) {
      if (zero ? (kind >= 8 && kind <= 999)
               : ((kind >= 1 && kind <= 5) || (kind >= 10 && kind <= 999 && IntOf(code)))) {
        target = NewRowAtEnd();
        isNew = true;
      } else {
        return 2;
      }
    } else {
      if (zero ? !(kind >= 8 && kind <= 999) : !(kind >= 10 && kind <= 999)) return 2;
      target = lookup();
      if (!target) return 2;
      if (!zero && !keep_ && t_.detailColumn >= 0) target->SetText(size_t(t_.detailColumn), "");
    }
  }
  Focus(target);
  if (t_.flagLockColumn >= 0) {
    if (t_.tenderSide)
      target->SetText(size_t(t_.flagLockColumn), "8");
    else if (target->Text(size_t(t_.flagLockColumn)).empty())
      target->SetText(size_t(t_.flagLockColumn), "12");
  }
  WriteColumns(target, isNew, vals, TypeIsReal() ? (zero ? "8" : "10") : "");
  return 1;
}

int Importer::KeyRow(uint32_t row) {
  Values vals = ReadRow(row, s_.mapping, false);
  std::vector<size_t> keys;
  for (size_t i = 0; i < s_.mapping.size(); ++i) {
    const MappingRow& m = s_.mapping[i];
    if (!m.isKey) continue;
    keys.push_back(i);
    if (!m.position.empty() && vals.v[i].empty() && !m.canNull) return 0;
  }
  if (vals.text.empty()) return 0;
  TreeListNode* target = nullptr;
  bool isNew = false;
  if (emptyGrid_) {
    target = NewRowAtEnd();
    isNew = true;
  } else {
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
    if (!target) return 2;
    if (trackUnmatched_) std::erase(unmatchedTop_, target);
  }
  Focus(target);
  if (t_.flagLockColumn >= 0 && emptyGrid_)
    target->SetText(size_t(t_.flagLockColumn), t_.tenderSide ? "8" : "12");
  std::string kindText = t_.templateType == "0" ? "8" : t_.templateType == "1" ? "10" : "";
  WriteColumns(target, isNew, vals, kindText);
  return 1;
}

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
      if (auto p = code.find(')'); p != std::string::npos)
        code = TrimControlsAndSpaces(code.substr(p + 1));
      if (Contains(code, "项目名称")) continue;
    }
    text += vals.v[i];
  }
  if (text.empty()) return 0;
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
  if (type == "人工") resourceKind_ = 1000;
  if (type == "材料") resourceKind_ = 2000;
  if (type == "机械") resourceKind_ = 8000;
  if (subValue("Name").empty() || subValue("unit").empty() || Contains(subValue("Amount"), "量"))
    return 2;
  MemTable& table = *t_.subItems;
  size_t r = table.Append();
  for (size_t i = 0; i < s_.subItems.size(); ++i) {
    try {
      const std::string& f = s_.subItems[i].field;
      if (table.FieldIndex(f) < 0) continue;
      if (SameText(f, "Type"))
        table.Set(r, f, Value(resourceKind_));
      else
        table.Set(r, f, Value(sub.v[i]));
    } catch (...) {
      // A value the field cannot take leaves the field empty.
    }
  }
  if (t_.postSubItems) {
    t_.postSubItems(focused);
  } else if (t_.detailColumn >= 0) {
    std::string packet;
    TTreeListRW::DetailDataToString(table, packet);
    focused->SetText(size_t(t_.detailColumn), packet);
  }
  return 1;
}

ImportResult Importer::Run() {
  ImportResult res;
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
  auto end = IntOf(TrimControlsAndSpaces(s_.endRow));
  if (!end || *end < 0) {
    res.error = "末尾行不正确：" + s_.endRow;
    return res;
  }
  const bool anyKey = std::any_of(s_.mapping.begin(), s_.mapping.end(),
                                  [](const MappingRow& m) { return m.isKey; });
  if (form_ == ImportForm::Key && !anyKey && grid_.Count() > 0) {
    res.error = "请至少设置一个主键！";
    return res;
  }

  GridSnapshot before;
  before.Take(grid_, t_.subItems);
  int64_t startRow = s_.beginRow;
  int64_t endRow = *end;

  if (form_ != ImportForm::Key) {
    if ((TypeIsReal() && t_.tenderSide) || t_.typeColumn == -1 || t_.typeColumn == -3) {
      if (t_.clearRows)
        t_.clearRows(grid_);
      else
        DefaultClearRows(grid_, t_.flagLockColumn, t_.tenderSide);
    } else if (t_.typeColumn == -2) {
      endRow = startRow + int64_t(grid_.Count());
    } else if (TypeIsReal() && !t_.tenderSide) {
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
    if (endRow == 0) {
      trackUnmatched_ = true;
      for (size_t i = 0; i < grid_.TopCount(); ++i) unmatchedTop_.push_back(grid_.Top(i));
    }
  }

  auto importRow = [&](uint32_t row) {
    try {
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
    } catch (...) {
      // An error inside one row ends that row only.
    }
    return 2;
  };

  bool cancelled = false;
  if (startRow < 0) startRow = 0;
  if (form_ == ImportForm::Analysis) {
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
      res.processed = int(r - startRow);
      if (progress_) progress_->Rows(res.processed, res.imported);
    }
  } else {
    int empty = 0;
    for (int64_t r = startRow; empty < kEmptyRunLimit && r <= int64_t(kMaxRows); ++r) {
      if (Cancelled()) {
        cancelled = true;
        break;
      }
      int rc = importRow(uint32_t(r));
      if (rc == 1) ++res.imported;
      empty = rc == 0 ? empty + 1 : 0;
      res.processed = int(r + 1 - startRow);
      if (progress_) progress_->Rows(res.processed, res.imported);
    }
  }
  if (cancelled) {
    before.Restore(grid_, t_.subItems);
    res.status = ImportResult::Cancelled;
    return res;
  }
  res.unmatched = trackUnmatched_ ? int(unmatchedTop_.size()) : 0;
  res.status = ImportResult::Completed;
  return res;
}

}  // namespace

std::string ColumnLetters(int number) {
  std::string s;
  while (number > 0) {
    --number;
    s.insert(s.begin(), char('A' + number % 26));
    number /= 26;
  }
  return s;
}

int ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return -1;
  int n = 0;
  for (char c : letters) {
    if (c < 'A' || c > 'Z') return -1;
    n = n * 26 + (c - 'A' + 1);
  }
  return n <= int(kMaxCols) ? n : -1;
}

int RowKindOf(std::string_view serial, std::string_view unit) {
  if (serial.empty() && unit.empty()) return 1;
  if (!serial.empty() && !unit.empty()) return 8;
  if (!unit.empty()) return 10;
  return -1;
}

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

std::vector<MappingRow> SubItemRowsOf(const MemTable& subItems) {
  std::vector<MappingRow> rows;
  for (size_t i = 0; i < subItems.FieldCount(); ++i) {
    MappingRow m;
    m.gridColumn = int(i);
    m.caption = subItems.Fields()[i].name;
    m.field = subItems.Fields()[i].name;
    rows.push_back(std::move(m));
  }
  return rows;
}

std::string SectionName(const std::string& gridName, const std::string& suffix) {
  return gridName + suffix;
}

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
    m.position = ini.ReadString(section, m.caption + "_2", "");
    m.number = ini.ReadString(section, m.caption + "_2_Col", "");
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

bool SetTypedPosition(MappingRow& row, std::string_view typed) {
  int n = ColumnNumber(typed);
  if (n < 0) return false;
  row.position = std::string(typed);
  row.number = std::to_string(n);
  return true;
}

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
    for (uint32_t r = 1; r <= 255 && !hit; ++r)
      for (uint32_t c = 1; c <= width && !hit; ++c) {
        if (m.caption.empty() || WithoutLineBreaks(std::string(wb.Text(sheet, r, c))) != m.caption) continue;
        hit = true;
        ++found;
        if (found == 1) firstCol = c;
        if (found == 4) headerRow = r;
      }
    if (found >= 4) break;
  }
  if (found < 4) return false;
  beginRow = int(headerRow + 1);
  for (MappingRow& m : list)
    for (uint32_t c = firstCol; c < firstCol + width; ++c)
      if (!m.caption.empty() && WithoutLineBreaks(std::string(wb.Text(sheet, headerRow, c))) == m.caption) {
        m.position = ColumnLetters(int(c));
        m.number = std::to_string(c);
      }
  return true;
}

ImportResult RunImport(ImportForm form, const Workbook& wb, size_t sheet,
                       const ImportSettings& settings, ImportTarget& target,
                       ImportProgress* progress) {
  ImportResult res;
  if (!target.grid) {
    res.error = "no grid";
    return res;
  }
  try {
    return Importer(form, wb, sheet, settings, target, progress).Run();
  } catch (const std::exception& e) {
    res.error = e.what();
  } catch (...) {
    res.error = "import failed";
  }
  return res;
}

}  // namespace tl::excel
