/*
 * Reads the window's display and layout settings and applies them to tree-list grids, then acts as
 * the one place views ask whether a cell may be edited, which keys it takes and what colour it
 * gets. Colours come from section Style of Config.ini in the constructor. SetTreeList makes a grid
 * current and runs ApplyGridSettings, which lays columns out from GridColumns<N>.ini, adds default
 * rows and reports tab-page button settings through the two callbacks. CanEdit, DrawCell and
 * KeyPress read the FLAGLOCK column found there, so they only follow the row-flag rules after
 * SetTreeList. A bill item's detail rows live encoded in one cell: LoadDetail decodes them into a
 * MemTable and DetailDataToString encodes them back.
 */
#include "tenderloom/project/tree_list_rw.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Surrounding spaces and tabs are ignored; "$FF" and "0xFF" both give 255, and "-2147483643" gives
// 0x80000005.
bool ParseColorText(std::string_view s, uint32_t& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return false;
  auto hex = [&](std::string_view h) {
    // At most 8 hex digits, so the value can never exceed 32 bits.
    if (h.empty() || h.size() > 8) return false;
    uint32_t v = 0;
    for (char c : h) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
  };
  if (s[0] == '$') return hex(s.substr(1));
  // Requires more than two characters, so a bare "0x" falls through to the decimal parse and is
  // refused there.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return hex(s.substr(2));
  int64_t v = 0;
  if (!TryStrToInt(s, v)) return false;
  // The range covers both signed and unsigned 32-bit text, so "4294967295" and "-1" both parse.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
    return false;
  out = uint32_t(v);  // negative values are system colours (high bit set)
  return true;
}

// Backspace, Enter and Escape, which KeyPress passes through unfiltered.
bool IsControlKey(char32_t k) {
  return k == 8 || k == 13 || k == 27;
}
bool IsDigit(char32_t k) {
  return k >= '0' && k <= '9';
}

// Maps a grid name to its column slots in the shared GridColumnSlots; the caller casts the result
// to the type matching that grid. Only "TreeList_AllMeasure_Tec" is looked up at project level;
// any other name, or null slots, gives null.
TLHFile* SectionOf(GridColumnSlots* slots, bool projectLevel, const char* grid) {
  if (!slots) return nullptr;
  if (projectLevel) {
    if (std::string_view(grid) == "TreeList_AllMeasure_Tec")
      return &slots->ProjectFileColumns().AllMeasureTec;
    return nullptr;
  }
  TLHSingleFile& s = slots->SingleFileColumns();
  std::string_view g(grid);
  if (g == "TreeList_Section") return &s.Section;
  if (g == "TreeList_Unit_Measure_Tec") return &s.UnitMeasureTec;
  if (g == "TreeList_Unit_Measure_Org") return &s.UnitMeasureOrg;
  if (g == "TreeList_Unit_C") return &s.UnitC;
  if (g == "TreeList_XFeeCal") return &s.XFeeCal;
  if (g == "TreeList_SRGLimited") return &s.SRGLimited;
  return nullptr;
}

}  // namespace

// Values outside 1..3, including the clamped -1 and 4 from ReadTabButtonSettings, hide the import
// buttons.
bool TTabButtonSettings::ExcelVisible(bool tenderSide) const {
  switch (excel) {
    case 1:
      return tenderSide;
    case 2:
      return !tenderSide;
    case 3:
      return true;
    default:
      return false;
  }
}

// Reads the key as text so hex forms work; an empty, unparsable or out-of-range value gives `def`.
uint32_t ReadIniColor(const IniFile& ini, std::string_view section, std::string_view key,
                      uint32_t def) {
  uint32_t v;
  return ParseColorText(ini.ReadString(section, key, ""), v) ? v : def;
}

// With section "Add" on the tender side, "Add" is read first and "ZAdd" overrides it when present;
// on the bid side "TAdd" does.
bool ReadSideBool(const IniFile& ini, bool tenderSide, std::string_view section,
                  std::string_view key, bool def) {
  bool common = ini.ReadBool(section, key, def);
  std::string side(1, tenderSide ? 'Z' : 'T');
  side.append(section);
  return ini.ReadBool(side, key, common);
}

// Values outside int32 give -1 too, so they are handled the same as an empty flag.
int RowFlagOf(std::string_view text) {
  int64_t v = 0;
  if (text.empty() || !TryStrToInt(text, v)) return -1;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return -1;
  return int(v);
}

TTreeListRW::TTreeListRW(const AppContext& ctx, GridColumnSlots* slots) : ctx_(ctx), slots_(slots) {
  // Missing keys keep the compiled defaults, which match the header's field initialisers.
  IniFile ini(ConfigIniPath(ctx.AppPath()));
  TreeLineColor = ReadIniColor(ini, "Style", "TreeLineColor", kColorNone);
  GroupNodeColor = ReadIniColor(ini, "Style", "GroupNodeColor", kColorBtnFace);
  SelectedColor = ReadIniColor(ini, "Style", "SelectedColor", kColorWindow);
  TreeLineStyle = int(ini.ReadInteger("Style", "TreeLineStyle", 0));
  PaintStyle = int(ini.ReadInteger("Style", "PaintStyle", 0));
  LockColor = ReadIniColor(ini, "Style", "LockColor", kColorWindow);
  NoDefineColor = ReadIniColor(ini, "Style", "NoDefine", kColorWindow);
  ExcelColor = ReadIniColor(ini, "Style", "ExcelColor", kColorWindow);
  // Reads FlagLockColor_-1 through FlagLockColor_20 into indexes 0..21; a missing key takes
  // NoDefineColor, so NoDefineColor must be read before this loop.
  for (int flag = -1; flag <= 20; ++flag)
    FlagLockColors[size_t(flag + 1)] =
        ReadIniColor(ini, "Style", "FlagLockColor_" + std::to_string(flag), NoDefineColor);
  // Index 2 is flag 1, the same colour SetTenderSide(true) picks.
  SideColor = FlagLockColors[2];
}

uint32_t TTreeListRW::FlagLockColor(int flag) const {
  if (flag < -1 || flag > 20) return NoDefineColor;
  return FlagLockColors[size_t(flag + 1)];
}

void TTreeListRW::SetTenderSide(bool tenderSide) {
  TenderSide = tenderSide;
  // Tender side takes the colour of flag 1, bid side that of flag 2.
  SideColor = FlagLockColor(tenderSide ? 1 : 2);
}

void TTreeListRW::HookGrid(TreeList& grid) const {
  TreeListAppearance& a = grid.appearance;
  // Styles other than 0 or 1 leave the grid's own setting in place.
  if (TreeLineStyle == 0 || TreeLineStyle == 1) a.treeLineStyle = TreeLineStyle;
  if (PaintStyle == 0 || PaintStyle == 1) a.paintStyle = PaintStyle;
  a.treeLineColor = TreeLineColor;
  // Grid lines share the tree-line colour; there is no separate setting for them.
  a.gridLineColor = TreeLineColor;
  a.groupNodeColor = GroupNodeColor;
  a.highlightColor = SelectedColor;
  grid.AppearanceUpdated();
}

bool TTreeListRW::IsTenderSideSetting() const {
  return ctx_.setInfo.TenderSide;
}
bool TTreeListRW::IsFinal() const {
  return ctx_.IsFinalState();
}

// ---- current grid ----

void TTreeListRW::SetTreeList(TreeList* grid) {
  // The column indexes belong to the previous grid, so they are reset before anything can read
  // them.
  TreeList_ = grid;
  TypeColumnIndex = -1;
  DetailColumn = -1;
  CodeColumnIndex = -1;
  DetailGrid = nullptr;
  if (!grid) return;
  ApplyGridSettings();
  // Looked up after the layout, because LoadGridColumns can reorder columns and replace captions.
  FlagLockColumnIndex = FindFlagLockColumn();
  if (!grid->Focused() && grid->First()) grid->SetFocused(grid->First());
}

int TTreeListRW::FindFlagLockColumn() const {
  if (!TreeList_) return -1;
  // Matching ignores case, so "FlagLock" and "flaglock" both count.
  for (size_t i = 0; i < TreeList_->ColumnCount(); ++i)
    if (AsciiUpper(TreeList_->Column(i).caption) == "FLAGLOCK") return int(i);
  return -1;
}

bool TTreeListRW::BindDetailGrid(int codeColumn, int typeColumn, MemTable& dataSet,
                                 int detailColumn) {
  // Fields are created only on a dataset that has none, so a caller's own field set is kept.
  if (dataSet.FieldCount() == 0) CreateDetailFields(dataSet);
  dataSet.Clear();
  CodeColumnIndex = codeColumn;
  TypeColumnIndex = typeColumn;
  DetailGrid = &dataSet;
  DetailColumn = detailColumn;
  // The detail grid takes the current grid's line and highlight colours so both grids look alike.
  if (TreeList_) {
    DetailGridLineColor = TreeList_->appearance.gridLineColor;
    DetailHighlightColor = TreeList_->appearance.highlightColor;
  }
  // With no grid or no rows the dataset stays cleared and the binding still counts as done.
  if (!TreeList_ || TreeList_->Count() == 0) return true;
  TreeListNode* node = TreeList_->Focused();
  if (!node) {
    node = TreeList_->First();
    TreeList_->SetFocused(node);
  }
  // Loads the detail of the focused row, or of the first row after focusing it.
  return LoadDetail(node, DetailColumn, dataSet);
}

bool TTreeListRW::LoadDetail(const TreeListNode* node, int detailColumn, MemTable& dataSet) {
  lastError_.clear();
  // A negative column means the grid has no detail cell, which is not an error.
  if (detailColumn < 0) return true;
  if (dataSet.FieldCount() == 0) CreateDetailFields(dataSet);
  dataSet.Clear();
  std::string text = node ? node->Text(size_t(detailColumn)) : std::string();
  if (!text.empty()) {
    MemTable loaded;
    std::string err;
    // On failure `dataSet` stays as cleared above, so no half-decoded rows are shown.
    if (!DecodeDetailPacket(text, loaded, &err)) {
      lastError_ = "人材机明细数据已损坏：" + err;
      return false;
    }
    dataSet = std::move(loaded);
    return true;
  }
  // Cleared while placeholder rows are appended so DetailBeforePostActive reports false for these
  // appends; a non-empty cell returns earlier and leaves the flag as it was.
  detailBeforePost_ = false;
  // With DetailDefaultRows 3 this adds rows with Code 1, 2, 3 and Type "-1".
  if (dataSet.RowCount() == 0 && DetailDefaultRows > 0) {
    const int typeField = dataSet.FieldIndex("Type");
    for (int i = 1; i <= DetailDefaultRows; ++i) {
      size_t r = dataSet.Append();
      dataSet.Set(r, kDetailCodeField, Value(int32_t(i)));
      if (typeField >= 0) dataSet.Set(r, typeField, Value(kPlaceholderType));
    }
  }
  detailBeforePost_ = true;
  return true;
}

void TTreeListRW::DetailBeforePost(MemTable& dataSet, size_t row) {
  // Does nothing for a row past the end or a dataset with no field at index kDetailTypeField.
  if (row >= dataSet.RowCount() || dataSet.FieldCount() <= size_t(kDetailTypeField)) return;
  if (dataSet.Text(row, kDetailTypeField) == kPlaceholderType)
    dataSet.Set(row, kDetailTypeField, Value("0"));
}

void TTreeListRW::DetailDataToString(const MemTable& dataSet, std::string& out) {
  MemTable copy;
  // The copy gets the same fields, so the encoded packet keeps the source's structure.
  for (const FieldDef& f : dataSet.Fields()) copy.AddField(f.name, f.type, f.size);
  const bool hasType = dataSet.FieldCount() > size_t(kDetailTypeField);
  int32_t code = 0;
  for (size_t r = 0; r < dataSet.RowCount(); ++r) {
    // Placeholder rows are dropped: rows with Code 1..4 where row 2 is a placeholder give three
    // rows numbered 1, 2, 3.
    if (hasType && dataSet.Text(r, kDetailTypeField) == kPlaceholderType) continue;
    size_t c = copy.Append();
    for (size_t f = 0; f < dataSet.FieldCount(); ++f) copy.Set(c, int(f), dataSet.Get(r, int(f)));
    if (copy.FieldCount() > 0) copy.Set(c, kDetailCodeField, Value(++code));
  }
  // An all-placeholder dataset gives an empty cell, which LoadDetail turns back into placeholder
  // rows.
  out = copy.RowCount() > 0 ? EncodeDetailPacket(copy) : std::string();
}

// ---- layout ----

std::string TTreeListRW::ColumnsFilePath(int n) const {
  const std::string& dir = ctx_.AppPath();
  // N 0 uses only GridColumns.ini; N 2 tries GridColumns2.ini first. File names are matched
  // without regard to case.
  if (n != 0) {
    if (auto p = FindFileNoCase(dir, "GridColumns" + std::to_string(n) + ".ini")) return *p;
  }
  if (auto p = FindFileNoCase(dir, "GridColumns.ini")) return *p;
  return {};
}

bool TTreeListRW::LoadGridColumns(TreeList& grid, bool freeEdit, bool tenderSide, int n) {
  const std::string path = ColumnsFilePath(n);
  if (path.empty()) return false;
  IniFile ini(path);
  const std::string& sec = grid.name;
  grid.BeginUpdate();
  // First pass: the wanted position of each column. Positions are meant to be the distinct
  // numbers 0..count-1; duplicates and out-of-range values are resolved by a stable sort so no
  // column is ever lost or doubled.
  const size_t count = grid.ColumnCount();
  // Pairs of (wanted position, original index); a missing _Order key keeps the column where it is.
  std::vector<std::pair<int64_t, size_t>> order;
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    names.push_back(grid.Column(i).name);
    order.emplace_back(ini.ReadInteger(sec, names[i] + "_Order", int64_t(i)), i);
  }
  // Columns A, B, C with A_Order 2, no B_Order (1) and C_Order 1 sort to B, C, A; B stays before C
  // because the sort is stable.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Second pass: put each column at its position and apply its settings.
  for (size_t pos = 0; pos < count; ++pos) {
    const std::string& name = names[order[pos].second];
    // Looked up by name each pass, since every MoveColumn shifts the indexes of the columns after
    // it.
    int cur = grid.FindColumnByName(name);
    if (cur < 0) continue;
    if (size_t(cur) != pos) grid.MoveColumn(size_t(cur), pos);
    TreeListColumn& c = grid.Column(pos);
    c.caption = ini.ReadString(sec, name + "_Caption", c.caption);
    c.saveKey = ini.ReadString(sec, name + "_FlagSave", "");
    // Registers the column's save key at its final position, so record fields follow the columns
    // they were saved from.
    if (slots_) slots_->BindGridColumn(grid.name, c.saveKey, int32_t(pos));
    int64_t al = ini.ReadInteger(sec, name + "_Alignment", 0);
    if (al >= 0 && al <= 2) c.alignment = int(al);
    int64_t va = ini.ReadInteger(sec, name + "_Alignment_Vert", 2);
    if (va >= 0 && va <= 2) c.vAlignment = int(va);
    c.typeTag = int(ini.ReadInteger(sec, name + "_Type", 0));
    int64_t w = ini.ReadInteger(sec, name + "_Width", 0);
    // Widths outside 1..100000 keep the grid's current width.
    if (w > 0 && w <= 100000) c.width = int(w);
    // Free editing shows and opens every column and leaves the locked state alone.
    if (freeEdit) {
      c.visible = true;
      c.readOnly = false;
    } else {
      c.visible = ini.ReadBool(sec, name + (tenderSide ? "_ZBVisibled" : "_TBVisibled"), false);
      c.locked = ini.ReadBool(sec, name + (tenderSide ? "_ZBLock" : "_TBLock"), false);
      // Type 3 is the sequence column RenumberSequence fills, so it is never typed into outside
      // free editing.
      c.readOnly = c.typeTag == 3;
    }
  }
  grid.EndUpdate();
  return true;
}

void TTreeListRW::ApplyGridSettings() {
  // The grid named "TreeListProject" keeps its own layout and gets no default rows or button
  // settings.
  if (!TreeList_ || TreeList_->name == "TreeListProject") return;
  TreeList& grid = *TreeList_;
  // Without a layout file the grid keeps its current columns, rows and buttons.
  if (!LoadGridColumns(grid, FreeEdit, ctx_.setInfo.TenderSide, ColumnsFileNo)) return;
  {
    // Re-opens the same file LoadGridColumns used, for the grid's row settings.
    IniFile ini(ColumnsFilePath(ColumnsFileNo));
    grid.BeginUpdate();
    DetailDefaultRows =
        int(std::clamp<int64_t>(ini.ReadInteger(grid.name, "DetailDefaultRows", 0), 0, 10000));
    DefaultRows = int(std::clamp<int64_t>(ini.ReadInteger(grid.name, "DefaultRows", 0), 0, 10000));
    int64_t h = ini.ReadInteger(grid.name, "DefaultRowHeight", grid.appearance.rowHeight);
    if (h >= 0 && h <= 10000) grid.appearance.rowHeight = int(h);
    grid.EndUpdate();
  }
  // Default rows are added only to a grid with no top-level rows, so reopening a filled page adds
  // none.
  if (grid.TopCount() == 0 && DefaultRows > 0) {
    grid.BeginUpdate();
    for (int i = 0; i < DefaultRows; ++i) grid.AddTop();
    grid.EndUpdate();
    // Numbers the new rows 1, 2, ... in the sequence column.
    RenumberSequence(grid.First());
  }
  // Button settings need both callbacks and an existing Config.ini; otherwise the page's buttons
  // are left alone.
  if (!TabSheetOf || !OnTabButtons) return;
  if (!FindFileNoCase(ctx_.AppPath(), "Config.ini")) return;
  auto [tab, outer] = TabSheetOf(grid);
  if (tab.empty()) return;
  OnTabButtons(ReadTabButtonSettings(tab), tab, outer);
}

TTabButtonSettings TTreeListRW::ReadTabButtonSettings(const std::string& tabName) const {
  IniFile ini(ConfigIniPath(ctx_.AppPath()));
  const bool side = ctx_.setInfo.TenderSide;
  TTabButtonSettings s;
  // Clamped to -1..4; ExcelVisible treats -1, 0 and 4 all as hidden.
  s.excel = int(std::clamp<int64_t>(ini.ReadInteger("Excel", tabName, 0), -1, 4));
  s.mh = ReadSideBool(ini, side, "MH", tabName, false);
  s.add = ReadSideBool(ini, side, "Add", tabName, true);
  s.insert = ReadSideBool(ini, side, "Insert", tabName, true);
  s.del = ReadSideBool(ini, side, "Delete", tabName, true);
  s.clear = ReadSideBool(ini, side, "Clear", tabName, true);
  return s;
}

// ---- editing routines ----

void TTreeListRW::InitRowFlag(TreeListNode* node, const std::string* text) const {
  if (FlagLockColumnIndex < 0 || !node) return;
  // The defaults are kFlagTenderTyped and kFlagBidTyped, marking a row as typed on this side.
  node->SetText(size_t(FlagLockColumnIndex), text ? *text : std::string(TenderSide ? "6" : "11"));
}

// Does nothing when no column of the node's grid has type 3.
void TTreeListRW::RenumberSequence(TreeListNode* node) {
  if (!node || !node->Owner()) return;
  TreeList& grid = *node->Owner();
  int col = grid.FindColumnByType(3);
  if (col < 0) return;
  int64_t next = 1;
  // Continues from the previous row: after "7" the node gets 8, then 9 and so on; a non-numeric
  // previous value restarts at 1.
  if (TreeListNode* prev = node->GetPrev()) {
    int64_t v = 0;
    next = (TryStrToInt(prev->Text(size_t(col)), v) ? v : 0) + 1;
  }
  grid.BeginUpdate();
  for (TreeListNode* n = node; n; n = n->GetNext()) n->SetText(size_t(col), IntToStr(next++));
  grid.EndUpdate();
}

std::string TTreeListRW::NewGUIDString() {
  try {
    return GUIDToString(NewGUID());
  } catch (...) {
    return {};
  }
}

void TTreeListRW::WriteStr(std::string_view bytes, std::string& stream) {
  ByteWriter(stream).LenPrefixed32(bytes);
}

// Returns the reader's state, so an earlier failed read also gives false.
bool TTreeListRW::ReadStr(ByteReader& stream, std::string& out) {
  out = stream.LenPrefixed32();
  return stream.ok();
}

// ---- handlers ----

int TTreeListRW::FlagOf(const TreeListNode* node) const {
  // -1 without a node or a FLAGLOCK column, the same value as an empty flag.
  if (!node || FlagLockColumnIndex < 0) return -1;
  return RowFlagOf(node->Text(size_t(FlagLockColumnIndex)));
}

// True only when the current grid has `gridName`, the slot is bound and the slot is `column`.
bool TTreeListRW::IsColumnBoundTo(const char* gridName, int column, int slot) const {
  return TreeList_ && TreeList_->name == gridName && column >= 0 && IsColumnBound(slot) &&
         slot == column;
}

TEditDecision TTreeListRW::CanEdit(const TreeListNode* node, int column) const {
  TEditDecision d;
  // Free editing allows every cell, even in the final state.
  if (FreeEdit) return d;                // 1
  // The final state refuses every cell, popups included, because this returns before step 7.
  if (IsFinal()) return {false, false};  // 2
  if (!TreeList_) return d;
  const std::string& g = TreeList_->name;
  // Fee-calculation grid: only its tender-rate and amount columns on the tender side; the flag,
  // popup and review rules do not apply.
  if (g == "TreeList_XFeeCal") {  // 3
    auto* fc = static_cast<TLHFeeCal*>(SectionOf(slots_, false, "TreeList_XFeeCal"));
    d.allow = TenderSide && fc && column >= 0 &&
              (column == fc->TenderRateColumn || column == fc->AmountColumn);
    return d;
  }
  // Without a FLAGLOCK column every cell is allowed and the later rules are skipped.
  if (FlagLockColumnIndex == -1) return d;  // 4
  const int flag = FlagOf(node);            // 5
  const bool locked = column >= 0 && size_t(column) < TreeList_->ColumnCount() &&
                      TreeList_->Column(size_t(column)).locked;
  // Example: flag 1 on the tender side allows only unlocked columns, and on the bid side nothing;
  // flags 6..10 let the tender side edit even locked columns.
  if (flag == -1 || flag == 3)
    d.allow = !locked;
  else if (flag == 0 || flag == 4 || flag == 5)
    d.allow = false;
  else if (flag == 1)
    d.allow = TenderSide ? !locked : false;
  else if (flag == 2)
    d.allow = TenderSide ? false : !locked;
  else if (flag >= 6 && flag <= 10)
    d.allow = TenderSide ? true : !locked;
  else if (flag >= 11 && flag <= 20)
    d.allow = TenderSide ? !locked : true;
  else
    d.allow = true;
  // In the bill grids, the item-code cell of a row whose type column holds 8 or 9 follows the side
  // alone, overriding the flag table.
  if (flag >= 6 && flag <= 10) {  // 6
    static const std::pair<const char*, bool> kBillGrids[] = {{"TreeList_Section", false},
                                                              {"TreeList_Unit_Measure_Tec", false},
                                                              {"TreeList_AllMeasure_Tec", true}};
    for (const auto& [name, projectLevel] : kBillGrids) {
      if (g != name) continue;
      auto* bill = static_cast<TLHFBFXFile*>(SectionOf(slots_, projectLevel, name));
      if (bill && IsColumnBoundTo(name, column, bill->ItemCodeColumn) && node &&
          IsColumnBound(bill->TypeColumn)) {
        int64_t t = -1;
        if (!TryStrToInt(node->Text(size_t(bill->TypeColumn)), t)) t = -1;
        // A type cell that is not a number counts as -1 and leaves the decision alone.
        if (t == 8 || t == 9) d.allow = TenderSide;
      }
      break;
    }
  }
  // A popup column always opens; the decision so far only decides whether its editor is read-only.
  if (column >= 0 && size_t(column) < TreeList_->ColumnCount() &&
      TreeList_->Column(size_t(column)).popup) {  // 7
    d.popupReadOnly = !d.allow;
    d.allow = true;
  }
  // Review columns follow the context's side setting, not the TenderSide member, and override
  // every rule above, the popup rule included.
  const bool sideSetting = IsTenderSideSetting();  // 8
  if (g == "TreeList_Section" || g == "TreeList_Unit_Measure_Tec") {
    if (auto* bill = static_cast<TLHFBFXFile*>(SectionOf(slots_, false, g.c_str()));
        bill && IsColumnBoundTo(g.c_str(), column, bill->KeyReviewColumn))
      d.allow = sideSetting;
  } else if (g == "TreeList_Unit_Measure_Org") {
    if (auto* om = static_cast<TLHOrganiseMeasure*>(SectionOf(slots_, false, g.c_str()));
        om && IsColumnBoundTo(g.c_str(), column, om->ReviewColumn))
      d.allow = sideSetting;
  } else if (g == "TreeList_Unit_C") {
    if (auto* rcj = static_cast<TLHRCJ*>(SectionOf(slots_, false, g.c_str()));
        rcj && IsColumnBoundTo(g.c_str(), column, rcj->ReviewColumn))
      d.allow = sideSetting;
  }
  // In this grid the name cell of each of the four total rows is never editable.
  if (g == "TreeList_SRGLimited") {  // 9
    auto* oo = static_cast<TLHOOUnit*>(SectionOf(slots_, false, "TreeList_SRGLimited"));
    if (oo && IsColumnBound(oo->VariableColumn) &&
        IsColumnBoundTo("TreeList_SRGLimited", column, oo->NameColumn)) {
      for (const char* v : {"Unit_WorkFeeTotal", "Unit_MaterialFeeTotal", "Unit_MachineFeeTotal",
                            "Unit_Sum_Total"}) {
        // FindNodeByText gives one node per text, so only that row of each total is refused.
        if (FindNodeByText(*TreeList_, size_t(oo->VariableColumn), v) == node && node) {
          d.allow = false;
          break;
        }
      }
    }
  }
  return d;
}

size_t TTreeListRW::TextWidth(int column) const {
  if (!TreeList_ || !slots_ || column < 0) return 0;
  // The current grid's section in the slots decides the width; a grid with none has no limit.
  const TLHFile* section = slots_->SectionOfGrid(TreeList_->name);
  return section ? BoundTextWidth(*section, column) : 0;
}

char32_t TTreeListRW::KeyPress(char32_t key, std::string_view editText, int column) const {
  // Control keys and a binder without a current grid pass through unfiltered.
  if (IsControlKey(key) || !TreeList_) return key;
  // A dot is accepted only when the text has none yet, so "3.5" can take no second dot.
  auto decimalOk = [&](bool minusToo) {
    if (IsDigit(key)) return true;
    if (key == '.') return editText.find('.') == std::string_view::npos;
    return minusToo && key == '-';
  };
  if (TreeList_->name == "TreeList_ProjectInfo") {
    TreeListNode* f = TreeList_->Focused();
    // The project-info row whose third cell is "Prj_BidderPrice" takes only digits and one dot,
    // whatever column is edited.
    if (f && f->Text(2) == "Prj_BidderPrice" && !decimalOk(false)) return 0;
  }
  // Columns outside the grid take any key.
  if (column < 0 || size_t(column) >= TreeList_->ColumnCount()) return key;
  switch (TreeList_->Column(size_t(column)).typeTag) {
    case 1:
      return IsDigit(key) ? key : 0;
    case 2: {
      // Column type 2 accepts a minus sign only when the region setting contains this text.
      const bool wuyi = ctx_.setInfo.Region.find("武 义") != std::string::npos;
      return decimalOk(wuyi) ? key : 0;
    }
    default:
      return key;
  }
}

namespace {
// The column's name as a sentence says it: its caption without the unit in brackets at its end
// ("综合单价(元)" -> "综合单价").
std::string ColumnWord(const std::string& caption) {
  // The ASCII pair is tried first, then the full-width pair.
  for (auto [open, close] : {std::pair{"(", ")"}, std::pair{"（", "）"}}) {
    const std::string_view c(close);
    const size_t at = caption.rfind(open);
    // The open bracket must come after the first byte, so a caption that is all unit, like "(元)",
    // is kept whole.
    if (at != std::string::npos && at > 0 && caption.size() >= c.size() &&
        caption.compare(caption.size() - c.size(), c.size(), c) == 0)
      return caption.substr(0, at);
  }
  return caption;
}
}  // namespace

std::string NumberRefusalText(const std::string& caption, bool integer) {
  return ColumnWord(caption) + (integer ? "必须是整数，未修改。" : "必须是数字，未修改。");
}

bool TTreeListRW::ValidateEdit(int column, std::string& editText, const std::string& stored,
                               std::string* refusal) const {
  // Empty text and unknown columns pass unchecked.
  if (editText.empty() || !TreeList_ || column < 0 || size_t(column) >= TreeList_->ColumnCount())
    return true;
  const TreeListColumn& col = TreeList_->Column(size_t(column));
  const int tag = col.typeTag;
  bool refused = false;
  // Type 1 refuses text that is not an integer or lies outside int32; type 2 refuses text that
  // does not convert to a floating-point number; other types are never refused.
  if (tag == 1) {
    int64_t v;
    refused = !TryStrToInt(editText, v) || v < std::numeric_limits<int32_t>::min() ||
              v > std::numeric_limits<int32_t>::max();
  } else if (tag == 2) {
    double v;
    refused = !TryStrToFloat(editText, v);
  }
  // "12a" typed into a type 1 column is replaced by the stored text, and the refusal sentence
  // names the column.
  if (refused) {
    editText = stored;
    if (refusal) *refusal = NumberRefusalText(col.caption, tag == 1);
  }
  // Always true: a refused text has already been put back, so the edit can end.
  return true;
}

uint32_t TTreeListRW::DrawCell(const TreeListNode* node, int column, bool selected,
                               uint32_t colour) const {
  // Without a FLAGLOCK column, even selected cells keep the view's colour.
  if (FlagLockColumnIndex == -1 || !TreeList_) return colour;
  const int flag = FlagOf(node);
  // Selection outweighs every flag and lock colour.
  if (selected) return SelectedColor;
  const bool locked = column >= 0 && size_t(column) < TreeList_->ColumnCount() &&
                      TreeList_->Column(size_t(column)).locked;
  // A locked cell of a row with flag kFlagBidModified shows the flag 7 colour; other locked cells
  // show LockColor.
  if (locked) return flag == kFlagBidModified ? FlagLockColor(7) : LockColor;
  if (flag > 25) {
    // One step of 0x10 darker in red, green and blue per further 25; never below 0x333333.
    // Computed in 64 bits so a huge flag cannot wrap round into a light colour.
    int64_t c = int64_t(int32_t(ExcelColor)) - (int64_t(flag / 25) - 1) * 0x101010;
    return c < int64_t(kMinShadeColor) ? kMinShadeColor : uint32_t(c);
  }
  // Flags 21..25 and those below -1 keep the view's colour.
  if (flag >= -1 && flag <= 20) return FlagLockColor(flag);
  return colour;
}

}  // namespace tl
