/*
 * Builds and applies the standard fee rates of a minimum-rate grid. LocationRates and
 * EarlyCompletionRates turn a specialty type and a box item into full variable names with fixed
 * rate texts from the tables below, and ApplyStdFeeValues writes them by exact name. StdFeeList
 * reads a grid's rates as numbers. ApplyStdFeeList writes them into another grid by matching only
 * the part after the prefix, so rates move between specialties. FirstEmptyBidderFloat and
 * BidderFloatMessage cover the check for required bidder floats.
 */
#include "tenderloom/project/fee_rates.h"

#include <array>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Indexed by type - 1, so type 1 gives "t_" and type 4 gives "st_".
constexpr std::array<std::string_view, 7> kPrefixes{"t_", "z_", "a_", "st_", "sa_", "y_", "r_"};

// tax / aqwm / aqwmx by type (1..7) and location item (0..2).
constexpr const char* kLocation[7][3][3] = {
    {{"3.513", "6.82", "8.35"}, {"3.577", "8.04", "9.83"}, {"3.577", "9.25", "11.29"}},
    {{"3.513", "6.82", "8.35"}, {"3.577", "8.04", "9.83"}, {"3.577", "9.25", "11.29"}},
    {{"3.513", "10.98", "13.43"}, {"3.577", "12.94", "15.81"}, {"3.577", "14.88", "18.17"}},
    {{"3.513", "5.80", "7.09"}, {"3.577", "6.82", "8.35"}, {"3.577", "", ""}},
    {{"3.513", "5.80", "7.09"}, {"3.577", "6.82", "8.35"}, {"3.577", "", ""}},
    {{"3.513", "5.08", "6.22"}, {"3.577", "5.98", "7.31"}, {"3.577", "6.89", "8.42"}},
    {{"3.513", "7.43", "9.10"}, {"3.577", "8.76", "10.69"}, {"3.577", "10.06", "12.31"}},
};
// Entry r of a kLocation item pairs with name r here. An entry of "" empties the rate cell.
constexpr const char* kLocationNames[3] = {"tax_stdf", "aqwm_stdf", "aqwmx_stdf"};

// tqjg / tqjgx by type and early-completion item (0..2).
constexpr const char* kEarly[7][3][2] = {
    {{"0.01", "1.83"}, {"1.83", "2.71"}, {"2.71", "3.59"}},
    {{"0.01", "1.83"}, {"1.83", "2.27"}, {"2.71", "3.59"}},
    {{"0.01", "3.05"}, {"3.05", "4.48"}, {"4.50", "6.41"}},
    {{"0.01", "1.65"}, {"1.65", "2.44"}, {"2.44", "3.23"}},
    {{"0.01", "1.65"}, {"1.65", "2.44"}, {"2.44", "3.23"}},
    {{"0.01", "2.25"}, {"2.25", "3.34"}, {"3.34", "4.59"}},
    {{"0.01", "1.99"}, {"1.99", "2.95"}, {"2.95", "3.91"}},
};
// Entry r of a kEarly item pairs with name r here.
constexpr const char* kEarlyNames[2] = {"tqjg_stdf", "tqjgx_stdf"};

double NumberOr0(const std::string& text) {
  double v = 0;
  // Text that does not parse counts as 0, and StdFeeList stores that 0 as the rate.
  return TryStrToFloat(text, v) ? v : 0;
}

}  // namespace

std::string_view StdFeePrefix(int type) {
  return type >= 1 && type <= 7 ? kPrefixes[size_t(type - 1)] : std::string_view();
}

std::vector<TStdFeeValue> LocationRates(int type, int item) {
  std::vector<TStdFeeValue> out;
  if (type < 1 || type > 7 || item < 0 || item > 2) return out;
  for (int r = 0; r < 3; ++r)
    out.push_back(
        {std::string(StdFeePrefix(type)) + kLocationNames[r], kLocation[type - 1][item][r]});
  return out;
}

std::vector<TStdFeeValue> EarlyCompletionRates(int type, int item) {
  std::vector<TStdFeeValue> out;
  if (type < 1 || type > 7 || item < 0 || item > 2) return out;
  for (int r = 0; r < 2; ++r)
    out.push_back({std::string(StdFeePrefix(type)) + kEarlyNames[r], kEarly[type - 1][item][r]});
  return out;
}

int ApplyStdFeeValues(TreeList& grid, const std::vector<TStdFeeValue>& values) {
  // A grid too narrow to hold the variable column is left untouched. An empty value list also
  // writes nothing, and both report 0.
  if (grid.ColumnCount() <= kStdFeeVarColumn || values.empty()) return 0;
  int written = 0;
  grid.BeginUpdate();
  for (TreeListNode* row : grid.PreOrder()) {
    const std::string var = row->Text(kStdFeeVarColumn);
    for (const TStdFeeValue& v : values)
      if (var == v.name) {
        row->SetText(kStdFeeRateColumn, v.text);
        ++written;
      }
  }
  grid.EndUpdate();
  return written;
}

std::vector<TStdFee> StdFeeList(const TreeList& grid) {
  std::vector<TStdFee> out;
  if (grid.ColumnCount() <= kStdFeeVarColumn) return out;
  for (TreeListNode* row : grid.PreOrder())
    out.push_back({row->Text(kStdFeeVarColumn), NumberOr0(row->Text(kStdFeeRateColumn))});
  return out;
}

std::string_view StdFeeKey(std::string_view variable) {
  const size_t at = variable.find('_');
  // Splits at the first underscore: "st_tax_stdf" gives "tax_stdf", the same key as "t_tax_stdf".
  return at == std::string_view::npos ? variable : variable.substr(at + 1);
}

int ApplyStdFeeList(TreeList& grid, const std::vector<TStdFee>& list) {
  if (grid.ColumnCount() <= kStdFeeVarColumn) return 0;
  int written = 0;
  grid.BeginUpdate();
  for (TreeListNode* row : grid.PreOrder()) {
    const std::string var = row->Text(kStdFeeVarColumn);
    const std::string_view key = StdFeeKey(var);
    for (const TStdFee& f : list)
      if (StdFeeKey(f.Name) == key) {
        row->SetText(kStdFeeRateColumn, FloatToStr(f.Rate));
        ++written;
        // The break keeps the first entry with a matching key when the list holds several.
        break;
      }
  }
  grid.EndUpdate();
  return written;
}

std::optional<std::string> FirstEmptyBidderFloat(const TreeList& info, const std::string& region) {
  // Without the title, value and variable columns (0..2), nothing is checked.
  if (info.ColumnCount() < 3) return std::nullopt;
  const bool materials =
      region.find("黄岩") != std::string::npos || region.find("临海") != std::string::npos;
  for (TreeListNode* row : info.PreOrder()) {
    const std::string var = row->Text(2);
    // Both spellings of the down float count as the required variable.
    const bool required = var == "Prj_BidderFloatUp" || var == "Prj_BidderFloatdown" ||
                          var == "Prj_BidderFloatDown" ||
                          (materials && (var == "Prj_CLFloatDown" || var == "Prj_CLFloatUP"));
    if (!required) continue;
    // A value made only of spaces or control characters counts as empty. The returned title comes
    // from column 0.
    if (TrimControlsAndSpaces(row->Text(1)).empty()) return row->Text(0);
  }
  return std::nullopt;
}

std::string BidderFloatMessage(const std::string& title) {
  return "必须填写[" + title + "]！";
}

}  // namespace tl
