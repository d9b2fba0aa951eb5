#pragma once
// TTreeListRW, the grid binder: one object per project window that lays out, colours and polices
// every tree-list grid of the window.
//
// How to use it:
//  - Create it with the application context (program folder, edition record) and the shared
//    column slots (GridColumnSlots, projectfiles); call SetTenderSide once.
//  - HookGrid(grid) once per grid: applies the tree-line and colour settings. Views then ask
//    CanEdit / KeyPress / ValidateEdit / DrawCell of the binder (the Qt delegate does that).
//  - SetTreeList(grid) on every page or node change: lays the grid out from its column-layout
//    file, adds the default rows of an empty grid and reports the page's button settings.
//  - Detail rows of a bill item travel as a detail packet in one cell: LoadDetail fills the
//    detail dataset (placeholder rows when empty), DetailDataToString turns it back into the
//    cell text without the placeholders.
//
// Colours are 32-bit values as the settings store them: 0x00BBGGRR, a system colour with the
// high bit set (0x8000000F button face, 0x80000005 window) or 0x1FFFFFFF for "no colour".
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/mem_table.h"

namespace tl {

class AppContext;
class ByteReader;
class GridColumnSlots;
class IniFile;
class TreeList;
class TreeListNode;

inline constexpr uint32_t kColorNone = 0x1FFFFFFF;
inline constexpr uint32_t kColorBtnFace = 0x8000000F;
inline constexpr uint32_t kColorWindow = 0x80000005;
inline constexpr uint32_t kMinShadeColor = 0x333333;

// Row flags kept in the FLAGLOCK column (decimal text; empty or non-numeric counts as -1).
inline constexpr int kFlagTenderTyped = 6;  // row typed on the tender side
inline constexpr int kFlagBidModified = 7;  // locked content changed on the bid side
inline constexpr int kFlagBidTyped = 11;    // row typed on the bid side

// Fields of the detail dataset of a bill item (labour, material and machinery rows).
inline constexpr int kDetailCodeField = 0;
inline constexpr int kDetailTypeField = 10;
inline constexpr const char* kPlaceholderType = "-1";

// The settings of a grid page's buttons, read from Config.ini keyed by the tab sheet's name.
struct TTabButtonSettings {
  int excel = 0;    // [Excel]: import buttons 0 never, 1 tender side, 2 bid side, 3 always
  bool mh = false;  // [MH] side-overridden: import buttons tagged 100 (true) or 200 (false)
  bool add = true;  // [Add], [Insert], [Delete], [Clear], side-overridden
  bool insert = true;
  bool del = true;
  bool clear = true;
  // Whether the import buttons are visible for a side.
  bool ExcelVisible(bool tenderSide) const;
  int ImportTag() const { return mh ? 100 : 200; }
};

// The decision of CanEdit for one cell.
struct TEditDecision {
  bool allow = true;
  // Set for popup columns: the popup always opens, its editor is read-only when this is true.
  bool popupReadOnly = false;
};

// Reads a colour value: decimal (negative values are system colours), "$" or "0x" hex.
uint32_t ReadIniColor(const IniFile& ini, std::string_view section, std::string_view key,
                      uint32_t def);

// A Boolean from `section`, then overridden by "Z" + section (tender side) or "T" + section.
bool ReadSideBool(const IniFile& ini, bool tenderSide, std::string_view section,
                  std::string_view key, bool def);

// The row flag of a cell text: the integer, or -1 when empty, not a number or out of range.
int RowFlagOf(std::string_view text);

// The sentence that refuses a text a number column cannot take, named by the column's caption
// without its unit in brackets: "综合单价必须是数字，未修改。" ("...必须是整数，未修改。" for a
// column of whole numbers).
std::string NumberRefusalText(const std::string& caption, bool integer);

class TTreeListRW {
 public:
  // Reads section Style of Config.ini in the program folder. `columnSlots` may be null (then the
  // grid-specific rules that need bound columns find none and layouts bind nothing).
  TTreeListRW(const AppContext& ctx, GridColumnSlots* columnSlots);
  TTreeListRW(const TTreeListRW&) = delete;
  TTreeListRW& operator=(const TTreeListRW&) = delete;

  // ---- configuration ----
  void SetTenderSide(bool tenderSide);
  void SetColumnsFileNo(int n) { ColumnsFileNo = n; }
  void SetFreeEdit(bool on) { FreeEdit = on; }
  // Tree-line style, paint style and colours of the grid from the Style settings.
  void HookGrid(TreeList& grid) const;

  // ---- current grid ----
  // Makes `grid` current (null: none). Resets type, detail and code columns, lays the grid out,
  // finds its FLAGLOCK column and focuses the first row when nothing is focused.
  void SetTreeList(TreeList* grid);
  TreeList* GetTreeList() const { return TreeList_; }
  MemTable* GetDetailGrid() const { return DetailGrid; }
  int GetTypeColumn() const { return TypeColumnIndex; }
  int GetDetailColumn() const { return DetailColumn; }
  const std::string& GetTemplateFolder() const { return TemplateFolder; }
  const std::string& GetTemplateExt() const { return TemplateExt; }
  TTreeListRW& SetTypeColumn(int index) {
    TypeColumnIndex = index;
    return *this;
  }
  void SetCodeColumn(int index) { CodeColumnIndex = index; }
  void SetFlagLockColumn(int index) { FlagLockColumnIndex = index; }
  void SetTemplateFolder(std::string folder) { TemplateFolder = std::move(folder); }
  void SetTemplateExt(std::string ext) { TemplateExt = std::move(ext); }
  // First column of the current grid whose caption, upper-cased, is "FLAGLOCK"; -1.
  int FindFlagLockColumn() const;

  // Stores the detail binding and loads the detail rows of the focused row (the first row is
  // focused when none is). False (with LastError) when the stored detail rows are damaged.
  bool BindDetailGrid(int codeColumn, int typeColumn, MemTable& dataSet, int detailColumn);
  // Fills `dataSet` with the detail rows kept in the node's cell of `detailColumn`. An empty
  // cell gives DetailDefaultRows placeholder rows (Code 1, 2, ...; Type "-1"). A cell that holds
  // no valid detail packet leaves the dataset empty and gives false with LastError.
  bool LoadDetail(const TreeListNode* node, int detailColumn, MemTable& dataSet);
  // True while placeholder rows turn into real rows when posted (see DetailBeforePost).
  bool DetailBeforePostActive() const { return detailBeforePost_; }
  // Before a detail row is posted: a placeholder row becomes a real row of type "0".
  static void DetailBeforePost(MemTable& dataSet, size_t row);
  // The cell text of the detail rows: placeholder rows left out, Code renumbered 1, 2, ...;
  // empty when no real row remains.
  static void DetailDataToString(const MemTable& dataSet, std::string& out);

  // ---- layout ----
  // Lays the grid's columns out from the column-layout file (see docs/binder.md). False when
  // neither GridColumns<N>.ini nor GridColumns.ini exists (the grid is left as it is).
  bool LoadGridColumns(TreeList& grid, bool freeEdit, bool tenderSide, int n);
  // Full path of the layout file for N (falls back to GridColumns.ini); empty when none exists.
  std::string ColumnsFilePath(int n) const;
  // Layout, default rows and page buttons of the current grid.
  void ApplyGridSettings();

  // The tab sheet that holds a grid ("" when the grid is not on a tab sheet), and the tab sheet
  // holding that sheet's page control ("" when none). Set by the window.
  std::function<std::pair<std::string, std::string>(const TreeList&)> TabSheetOf;
  // Called with the button settings of the current grid's tab sheet (and of the outer sheet).
  std::function<void(const TTabButtonSettings&, const std::string& tab,
                     const std::string& outerTab)>
      OnTabButtons;
  // The page settings of a tab sheet from Config.ini (defaults when the file is missing).
  TTabButtonSettings ReadTabButtonSettings(const std::string& tabName) const;

  // ---- editing ----
  // Sets the node's FLAGLOCK cell to `text`, or to "6" (tender side) / "11" (bid side) when
  // `text` is null. Nothing without a FLAGLOCK column.
  void InitRowFlag(TreeListNode* node, const std::string* text = nullptr) const;
  // Renumbers the automatic sequence column (type 3) from `node` to the end of the grid.
  static void RenumberSequence(TreeListNode* node);
  // A new GUID as braced text; empty when none can be made.
  static std::string NewGUIDString();
  // Length-prefixed strings: 32-bit little-endian length, then the bytes.
  static void WriteStr(std::string_view bytes, std::string& stream);
  // False when the length is negative or runs past the end (the reader is then failed).
  static bool ReadStr(ByteReader& stream, std::string& out);

  // ---- handlers for the current grid ----
  TEditDecision CanEdit(const TreeListNode* node, int column) const;
  // The key after filtering: 0 when rejected. `editText` is the editor's current text.
  char32_t KeyPress(char32_t key, std::string_view editText, int column) const;
  // A numeric column's text that does not convert is replaced by `stored`, the cell's value
  // before the edit: a slip of the keyboard or a paste must not wipe a quantity or price. The
  // sentence that tells the user so goes to `refusal` ("综合单价必须是数字，未修改。": the caption
  // without its unit in brackets). Always accepts (the edit ends either way).
  bool ValidateEdit(int column, std::string& editText, const std::string& stored,
                    std::string* refusal = nullptr) const;
  // The GBK bytes the record field behind `column` of the current grid holds, when it is a
  // fixed-width text; 0 for any other column (no limit). Editors stop typing at this length, so
  // the grid never shows a text its save would have to cut.
  size_t TextWidth(int column) const;
  // The background colour of a cell (`colour` is the colour the view would use).
  uint32_t DrawCell(const TreeListNode* node, int column, bool selected, uint32_t colour) const;

  const std::string& LastError() const { return lastError_; }

  // Settings read from section Style (public as the window and the style dialog read them).
  std::array<uint32_t, 22> FlagLockColors{};  // index flag + 1 (flags -1..20)
  int TreeLineStyle = 0;
  int PaintStyle = 0;
  uint32_t TreeLineColor = kColorNone;
  uint32_t GroupNodeColor = kColorBtnFace;
  uint32_t NoDefineColor = kColorWindow;
  uint32_t SelectedColor = kColorWindow;
  uint32_t LockColor = kColorWindow;
  uint32_t ExcelColor = kColorWindow;
  uint32_t SideColor = kColorWindow;
  uint32_t FlagLockColor(int flag) const;  // entry of flag -1..20, NoDefineColor otherwise

  // State of the current page.
  TreeList* TreeList_ = nullptr;
  MemTable* DetailGrid = nullptr;
  // Grid-line and highlight colours the detail grid takes over from the current grid.
  uint32_t DetailGridLineColor = kColorNone;
  uint32_t DetailHighlightColor = kColorNone;
  int DetailColumn = -1;
  int TypeColumnIndex = -1;
  int CodeColumnIndex = -1;
  int FlagLockColumnIndex = -1;
  std::string TemplateFolder;
  std::string TemplateExt;
  bool FreeEdit = false;
  int DefaultRows = 0;
  int DetailDefaultRows = 0;
  bool TenderSide = false;
  int ColumnsFileNo = 0;

 private:
  bool IsTenderSideSetting() const;
  bool IsFinal() const;
  int FlagOf(const TreeListNode* node) const;
  bool IsColumnBoundTo(const char* gridName, int column, int slot) const;

  const AppContext& ctx_;
  GridColumnSlots* slots_;
  bool detailBeforePost_ = false;
  std::string lastError_;
};

}  // namespace tl
