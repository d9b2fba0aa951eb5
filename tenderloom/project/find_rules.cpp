/*
 * Holds the window-free rules behind the shared dialogs. Four searches cover a tree-list grid, an
 * in-memory grid, a dataset and rich text, each moving away from the current row, record or
 * selection in one direction. Specialty kinds map names to list indexes. BuildDataSourceRows
 * flattens page descriptions into a three-level row list. The locked-item functions map a grid's
 * bound column slots, filter quantity keys, validate an item, and read or write its five texts.
 */
#include "tenderloom/project/find_rules.h"

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl {

namespace {

bool RowContains(const TreeListNode& n, size_t columns, std::string_view text) {
  // Columns are tried in order with a plain substring find, so letter case matters.
  for (size_t c = 0; c < columns; ++c)
    if (n.Text(c).find(text) != std::string::npos) return true;
  return false;
}

char16_t Upper16(char16_t c) {
  // Only ASCII a-z is folded. Other UTF-16 units, such as Chinese text, compare as they are.
  return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

}  // namespace

std::string NotFoundMessage(std::string_view text) {
  return kNotFoundPrefix + std::string(text);
}

TreeListNode* FindInTreeList(const TreeList& grid, std::string_view text, bool down) {
  TreeListNode* n = grid.Focused();
  if (!n) return nullptr;
  // The focused row itself is never tested. The walk starts at its neighbour and stops at the end
  // in that direction.
  for (n = down ? n->GetNext() : n->GetPrev(); n; n = down ? n->GetNext() : n->GetPrev())
    if (RowContains(*n, grid.ColumnCount(), text)) return n;
  return nullptr;
}

TFindHit FindInMemoryGrid(const TreeList& grid, std::string_view text, bool down) {
  const std::string want = AsciiUpper(text);
  TreeListNode* f = grid.Focused();
  TreeListNode* n = f ? (down ? f->GetNext() : f->GetPrev()) : nullptr;
  // When the focused row is the last (first) row or there is none, the search restarts at the
  // first (last) row, so the focused row can be found again.
  if (!n) n = down ? grid.First() : grid.Last();
  for (; n; n = down ? n->GetNext() : n->GetPrev())
    for (size_t c = 0; c < grid.ColumnCount(); ++c) {
      if (!grid.Column(c).visible) continue;
      if (AsciiUpper(n->Text(c)).find(want) != std::string::npos) return {n, int(c)};
    }
  return {};
}

int FindInDataSet(const MemTable& data, int current, const std::vector<int>& fields,
                  std::string_view text, bool down) {
  const int rows = int(data.RowCount());
  // The first record tested is current + 1 or current - 1. With current = -1 and down, the search
  // starts at record 0. Field indexes outside the table are skipped.
  for (int r = current + (down ? 1 : -1); r >= 0 && r < rows; r += down ? 1 : -1)
    for (int f : fields)
      if (f >= 0 && size_t(f) < data.FieldCount() &&
          data.Text(size_t(r), f).find(text) != std::string::npos)
        return r;
  return -1;
}

int FindInRichText(std::u16string_view content, int selStart, int selLength,
                   std::u16string_view text) {
  if (text.empty()) return -1;
  // Example: selStart 5 and selLength 3 start the search at 8. With no selection it starts at 0.
  size_t from = selLength != 0 && selStart >= 0 ? size_t(selStart) + size_t(selLength) : 0;
  if (from > content.size()) return -1;
  std::u16string hay(content.substr(from)), needle(text);
  for (auto& c : hay) c = Upper16(c);
  for (auto& c : needle) c = Upper16(c);
  size_t p = hay.find(needle);
  // The hit is an offset in the whole content, not in the searched tail.
  return p == std::u16string::npos ? -1 : int(from + p);
}

const std::vector<std::string>& SpecialtyKinds() {
  // Built once on the first call. Index i is specialty type i + 1.
  static const std::vector<std::string> kinds = {
      "建筑工程", "装饰工程", "安装工程", "市政土建工程", "市政安装工程", "园林工程", "人防工程"};
  return kinds;
}

int SpecialtyKindIndex(std::string_view name) {
  const auto& k = SpecialtyKinds();
  for (size_t i = 0; i < k.size(); ++i)
    if (k[i] == name) return int(i);
  return -1;
}

std::vector<TDataSourceRow> BuildDataSourceRows(const std::vector<TDataSourcePage>& pages) {
  std::vector<TDataSourceRow> rows;
  rows.push_back({0, "PageControl", "工程项目"});
  for (const TDataSourcePage& p : pages) {
    // An index is kept instead of a reference because later push_back calls can reallocate rows.
    const size_t pageRow = rows.size();
    rows.push_back({1, p.name, p.caption});
    for (const auto& c : p.controls) {
      if (!c.isPageControl) {
        // A plain tree list renames the page row and ends that page's scan. Nested page controls
        // seen before it have already added their level-2 rows.
        rows[pageRow].name = c.treeListName;  // the first tree list on the page; stop here
        break;
      }
      for (const auto& sp : c.pages) rows.push_back({2, sp.firstTreeList, sp.caption});
    }
  }
  return rows;
}

TLockedItemColumns LockedItemColumns(const GridColumnSlots& slots, std::string_view gridName) {
  const TLHFBFXFile* f = nullptr;
  if (gridName == "TreeList_Section")
    f = &slots.SingleFileColumns().Section;
  else if (gridName == "TreeList_Unit_Measure_Tec")
    f = &slots.SingleFileColumns().UnitMeasureTec;
  else if (gridName == "TreeList_AllMeasure_Tec")
    f = &slots.ProjectFileColumns().AllMeasureTec;
  TLockedItemColumns c;
  if (!f) return c;
  // Unbound slots become -1. That makes valid() false and makes reads and writes skip the column.
  auto slot = [](int32_t s) { return IsColumnBound(s) ? int(s) : -1; };
  c.code = slot(f->ItemCodeColumn);
  c.name = slot(f->ItemNameColumn);
  c.feature = slot(f->SpecialItemColumn);
  c.unit = slot(f->UnitColumn);
  c.quantity = slot(f->QuantityColumn);
  return c;
}

char32_t LockedQuantityKey(char32_t key, std::string_view text) {
  if (key == 8 || (key >= '0' && key <= '9')) return key;
  // A second point is refused: with text "1.5" a '.' is rejected, with text "15" it passes.
  if (key == '.') return text.find('.') == std::string_view::npos ? key : 0;
  if (key == '-') {
    size_t b = text.find_first_not_of(" \t");
    // Only spaces and tabs are skipped. With text " -3" another '-' passes; with "" or "3" it is
    // rejected.
    return b != std::string_view::npos && text[b] == '-' ? key : 0;
  }
  return 0;
}

int ValidateLockedItem(std::string_view code, std::string_view quantity) {
  // The code is checked first, so an empty code with a bad quantity reports 1.
  if (code.empty()) return 1;
  double v;
  if (!TryStrToFloat(quantity, v)) return 2;
  return 0;
}

TLockedItemTexts ReadLockedItem(const TreeListNode& node, const TLockedItemColumns& c) {
  // A column index of -1 reads as an empty text.
  auto t = [&](int col) { return col >= 0 ? node.Text(size_t(col)) : std::string(); };
  return {t(c.code), t(c.name), t(c.feature), t(c.unit), t(c.quantity)};
}

void WriteLockedItem(TreeListNode& node, const TLockedItemColumns& c, const TLockedItemTexts& t,
                     const TTreeListRW& binder) {
  auto w = [&](int col, const std::string& s) {
    if (col >= 0) node.SetText(size_t(col), s);
  };
  w(c.code, t.code);
  w(c.name, t.name);
  w(c.feature, t.feature);
  w(c.unit, t.unit);
  w(c.quantity, t.quantity);
  // The flag goes to the binder as its decimal text, through a pointer to this local string.
  const std::string seven = std::to_string(kFlagBidModified);
  binder.InitRowFlag(&node, &seven);
}

}  // namespace tl
