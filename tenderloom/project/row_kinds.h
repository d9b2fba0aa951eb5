#pragma once
// The row kinds of the bill grids (分部分项, 技术措施) in words, and the kind a new row takes.
//
// A bill row's kind (the 类型 byte, shown under the caption 类别) decides what the check and
// calculation rules see in it: 1 to 5 division levels, 8 and 9 bill items, 10 and above quota
// rows. The grids store the number; users see and pick the words below.
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class TProjectSession;
class TreeList;
class TreeListNode;

struct TRowKind {
  int code;
  const char* word;
};

// The kinds a user picks in 类别, in list order.
const std::vector<TRowKind>& BillRowKinds();

// What the cell of a stored kind shows: its word; a bill item of kind 9 "清单(9)" and a quota
// row other than 10 "定额(n)" (both only come from imports); a number of no known kind as it is;
// an empty or non-numeric text as it is.
std::string RowKindText(std::string_view stored);

// The kind a new row takes from where it stands: a child of a bill item or of a quota row, or a
// row right after a quota row (the rules read a bill item's quota rows as the rows that follow
// it), is a quota row (10); anywhere else a bill item (8). -1: no row or no kind there.
int NewBillRowKind(bool hasParent, int parentKind, int previousKind);

// The yes/no fields (a bill item's 重点评审, the review marks of organisation measures and of
// labour, material and machinery rows) hold "True" or "False" in their cells; users see 是 / 否.
inline constexpr const char* kYesWord = "是";
inline constexpr const char* kNoWord = "否";
// Whether `column` of `grid` shows a yes/no field (by the grid's bound column slots).
bool IsYesNoColumn(const TProjectSession& s, const TreeList& grid, int column);
// What a yes/no cell shows: 是 for "True", 否 for "False", any other text as it is.
std::string YesNoText(std::string_view stored);

}  // namespace tl
