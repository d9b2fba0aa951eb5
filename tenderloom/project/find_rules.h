#pragma once
// The rules behind the shared dialogs, without windows: the four searches of the find dialogs,
// the password and specialty-kind input, the data-source tree and the locked-item editor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class GridColumnSlots;
class MemTable;
class TTreeListRW;
class TreeList;
class TreeListNode;

// ---- find dialogs ----
inline constexpr const char* kNotFoundPrefix = "没有找到 ";
inline constexpr const char* kNoSearchTarget = "请指定要搜索的对象!";
std::string NotFoundMessage(std::string_view text);  // "没有找到 " + text

// Tree-list grid: from the row after the focused one (pre-order; before it when !down) to the
// last (first) row; a row matches when any cell, in column order, contains `text` exactly
// (letter case counts). Null without a focused row or without a match.
TreeListNode* FindInTreeList(const TreeList& grid, std::string_view text, bool down);

struct TFindHit {
  TreeListNode* node = nullptr;
  int column = -1;
};
// Grid held in memory: texts compared upper-cased, visible columns only. The search starts with
// the row after (before) the focused one, or with the first (last) row when the focused row is
// the last (first) one or there is none, and runs to the end (start).
TFindHit FindInMemoryGrid(const TreeList& grid, std::string_view text, bool down);

// Grid over a dataset: the cursor moves from `current` record by record (next when down, prior
// when up) until one of `fields` contains `text` (letter case counts). -1 at the end (the caller
// returns the cursor to its bookmark).
int FindInDataSet(const MemTable& data, int current, const std::vector<int>& fields,
                  std::string_view text, bool down);

// Rich text (UTF-16 as the editor holds it): case-insensitive search from the end of the
// selection, or from the start of the text when nothing is selected. -1 when not found.
int FindInRichText(std::u16string_view content, int selStart, int selLength,
                   std::u16string_view text);

// ---- input dialog ----
inline constexpr const char* kPasswordLabel = "请输入密码:";
inline constexpr const char* kPasswordEmpty = "请输入密码";
inline constexpr const char* kSpecialtyLabel = "新建专业工程名称：";
// The seven specialty kinds in list order (index 0..6 = SpecialtyType 1..7).
const std::vector<std::string>& SpecialtyKinds();
// Index of a kind name in that list; -1.
int SpecialtyKindIndex(std::string_view name);

// ---- data-source tree ----
// What the chooser needs to know of a window's page control.
struct TDataSourcePage {
  std::string name;     // page component name
  std::string caption;  // page caption
  // Controls on the page in order: a tree list (its name) or a nested page control.
  struct Control {
    bool isPageControl = false;
    std::string treeListName;  // tree list: its name
    struct SubPage {
      std::string caption;
      std::string firstTreeList;  // "" when the sub-page has none
    };
    std::vector<SubPage> pages;  // page control: its pages
  };
  std::vector<Control> controls;
};
struct TDataSourceRow {
  int level = 0;  // 0 root, 1 page, 2 sub-page
  std::string name;
  std::string caption;
};
// Rows in display order: root ("PageControl", "工程项目"), then per page its row and sub-rows.
std::vector<TDataSourceRow> BuildDataSourceRows(const std::vector<TDataSourcePage>& pages);

// ---- locked-item editor ----
inline constexpr const char* kEmptyItemCode = "清单编码不能为空！";
inline constexpr const char* kBadQuantity = "请输入正确的值！";
// Column indexes of 项目编码, 项目名称, 特殊项目, 单位, 数量 in the bill-item grid.
struct TLockedItemColumns {
  int code = -1, name = -1, feature = -1, unit = -1, quantity = -1;
  bool valid() const {
    return code >= 0 && name >= 0 && feature >= 0 && unit >= 0 && quantity >= 0;
  }
};
// From the bound columns of TreeList_Section / TreeList_Unit_Measure_Tec (specialty slots) or
// TreeList_AllMeasure_Tec (project slots); invalid for any other grid.
TLockedItemColumns LockedItemColumns(const GridColumnSlots& columnSlots, std::string_view gridName);
// Quantity edit: digits and backspace pass; "." only when the text has none; "-" only when the
// trimmed text already begins with "-". 0 when rejected.
char32_t LockedQuantityKey(char32_t key, std::string_view text);
// 0 OK, 1 empty code (kEmptyItemCode), 2 quantity not a number (kBadQuantity).
int ValidateLockedItem(std::string_view code, std::string_view quantity);
struct TLockedItemTexts {
  std::string code, name, feature, unit, quantity;
};
TLockedItemTexts ReadLockedItem(const TreeListNode& node, const TLockedItemColumns& c);
// Writes the five texts back and sets the row flag 7 through the binder.
void WriteLockedItem(TreeListNode& node, const TLockedItemColumns& c, const TLockedItemTexts& t,
                     const TTreeListRW& binder);

}  // namespace tl
