#pragma once
// The standard fee rates of a specialty's minimum-rate grid (TreeList_XStdFee) and the bidder
// checks that go with them.
//
// Rate rows are addressed by their variable name: a discipline prefix ("t_" 建筑, "z_" 装饰,
// "a_" 安装, "st_" 市政土建, "sa_" 市政安装, "y_" 园林, "r_" 人防) and the rate's name
// ("tax_stdf", "aqwm_stdf", ...). The variable sits in column 3 and the rate in column 2.
// Values are written as the fixed texts of the regional rate tables ("5.80" keeps its zero).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class TreeList;

inline constexpr size_t kStdFeeVarColumn = 3;
inline constexpr size_t kStdFeeRateColumn = 2;

// The discipline prefix of a specialty type 1..7; empty otherwise.
std::string_view StdFeePrefix(int specialtyType);

// The rates a box item stands for: full variable names and their texts. Empty for a type
// outside 1..7 or an item outside the box's table (the early-completion box's empty item 3).
// An empty text empties the rate cell (市政 specialties have no 市区临街 safety rates).
struct TStdFeeValue {
  std::string name;
  std::string text;
};
std::vector<TStdFeeValue> LocationRates(int specialtyType, int item);         // ComboBox1
std::vector<TStdFeeValue> EarlyCompletionRates(int specialtyType, int item);  // ComboBox2

// Writes each value into the rate cell of every row (tree order) whose variable equals its
// name exactly. The number of cells written.
int ApplyStdFeeValues(TreeList& grid, const std::vector<TStdFeeValue>& values);

// A rate of the current specialty, carried to other specialties.
struct TStdFee {
  std::string Name;
  double Rate = 0;
};
// Name := 变量 (column 3), Rate := 费率 (column 2) as a number (non-numeric: 0).
std::vector<TStdFee> StdFeeList(const TreeList& grid);
// The part of a variable after the first "_" (the whole text when there is none).
std::string_view StdFeeKey(std::string_view variable);
// For every row, the first list entry whose key equals the row's key gives the row's rate
// (as text). The prefix is ignored: an 安装 rate reaches the same rate of a 建筑 specialty.
int ApplyStdFeeList(TreeList& grid, const std::vector<TStdFee>& list);

// The title of the first project-information row that must be filled and is empty (variable in
// column 2, value in column 1, title in column 0); nothing when all are filled. The bidder
// floats are always required; the material floats too when `region` contains 黄岩 or 临海.
std::optional<std::string> FirstEmptyBidderFloat(const TreeList& projectInfo,
                                                 const std::string& region);
// "必须填写[" + title + "]！"
std::string BidderFloatMessage(const std::string& title);

}  // namespace tl
