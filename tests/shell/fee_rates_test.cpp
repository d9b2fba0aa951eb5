// Standard fee rates: the regional rate tables written into the minimum-rate grid, the rates
// carried to other specialties, the bidder checks and the material price limits.
#include "tenderloom/project/fee_rates.h"

#include <gtest/gtest.h>

#include "tenderloom/base/tree_list.h"

namespace tl {
namespace {

// A minimum-rate grid: 编号, 内容, 费率, 变量.
std::unique_ptr<TreeList> RateGrid(const std::vector<std::pair<std::string, std::string>>& rows) {
  // Only the rate and variable columns (2 and 3) are filled. 编号 and 内容 stay empty, and every row
  // is top-level.
  auto g = std::make_unique<TreeList>();
  g->name = "TreeList_XStdFee";
  for (const char* c : {"编号", "内容", "费率", "变量"})
    g->AddColumn(TreeListColumn::Named(std::string("Col") + c, c));
  // Each pair is (variable, rate), the reverse of the column order.
  for (const auto& [var, rate] : rows) {
    TreeListNode* n = g->AddTop();
    n->SetText(2, rate);
    n->SetText(3, var);
  }
  return g;
}

// Returns the rate of the first row in pre-order whose variable matches. It returns "?" when none
// matches, so a missing row shows as a mismatch rather than as an empty rate.
std::string RateOf(const TreeList& g, const std::string& var) {
  for (TreeListNode* n : g.PreOrder())
    if (n->Text(3) == var) return n->Text(2);
  return "?";
}

TEST(FeeRates, BoxItemsWriteTheTableTexts) {
  struct Case {
    int type;
    bool location;
    int item;
    std::vector<std::pair<std::string, std::string>> want;  // variable, text
  } cases[] = {
      // 市政土建 with 市区临街: the two safety rates are emptied.
      {4, true, 2, {{"st_tax_stdf", "3.577"}, {"st_aqwm_stdf", ""}, {"st_aqwmx_stdf", ""}}},
      {7, true, 0, {{"r_tax_stdf", "3.513"}, {"r_aqwm_stdf", "7.43"}, {"r_aqwmx_stdf", "9.10"}}},
      {5, true, 0, {{"sa_aqwm_stdf", "5.80"}}},
      {2, false, 1, {{"z_tqjg_stdf", "1.83"}, {"z_tqjgx_stdf", "2.27"}}},
      {3, false, 2, {{"a_tqjg_stdf", "4.50"}, {"a_tqjgx_stdf", "6.41"}}},
  };
  // Each expected variable starts as "old", and an unrelated t_other row is added. This checks
  // both the written texts and that other rows are left alone. location picks the location table
  // over the early-completion table.
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [v, t] : c.want) rows.push_back({v, "old"});
    rows.push_back({"t_other", "old"});
    auto g = RateGrid(rows);
    const auto values =
        c.location ? LocationRates(c.type, c.item) : EarlyCompletionRates(c.type, c.item);
    ApplyStdFeeValues(*g, values);
    for (const auto& [v, t] : c.want) EXPECT_EQ(RateOf(*g, v), t) << c.type << " " << v;
    EXPECT_EQ(RateOf(*g, "t_other"), "old");
  }
}

TEST(FeeRates, OutsideTheTablesNothingChanges) {
  auto g = RateGrid({{"t_tqjg_stdf", "old"}, {"t_tax_stdf", "old"}});
  EXPECT_TRUE(EarlyCompletionRates(1, 3).empty());  // the empty item of the early-completion box
  EXPECT_TRUE(LocationRates(0, 0).empty());
  EXPECT_TRUE(LocationRates(8, 1).empty());
  EXPECT_TRUE(LocationRates(1, 3).empty());
  EXPECT_TRUE(LocationRates(1, -1).empty());
  EXPECT_EQ(ApplyStdFeeValues(*g, EarlyCompletionRates(1, 3)), 0);
  EXPECT_EQ(RateOf(*g, "t_tqjg_stdf"), "old");
  // Every row with the variable takes the value, not just the first.
  auto twice = RateGrid({{"t_tax_stdf", "a"}, {"t_tax_stdf", "b"}});
  // Two rows share t_tax_stdf, and the count of 2 shows that both were written.
  EXPECT_EQ(ApplyStdFeeValues(*twice, LocationRates(1, 1)), 2);
  for (TreeListNode* n : twice->PreOrder()) EXPECT_EQ(n->Text(2), "3.577");
}

TEST(FeeRates, UnifyingIgnoresThePrefix) {
  auto from = RateGrid({{"a_aqwm_stdf", "12.94"}, {"a_tax_stdf", "x"}, {"a_aqwm_stdf", "1"}});
  const auto list = StdFeeList(*from);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].Rate, 0);  // non-numeric
  // Keys drop the prefix, so a_aqwm_stdf matches t_aqwm_stdf. Of its two entries, 12.94 comes
  // first and wins. The non-numeric x arrives as 0. t_unknown, which has no entry, keeps 7.
  auto to = RateGrid(
      {{"t_aqwm_stdf", "6.82"}, {"t_tax_stdf", "3.5"}, {"t_unknown", "7"}, {"novar", "1"}});
  ApplyStdFeeList(*to, list);
  EXPECT_EQ(RateOf(*to, "t_aqwm_stdf"), "12.94");  // the first equal entry wins
  EXPECT_EQ(RateOf(*to, "t_tax_stdf"), "0");
  EXPECT_EQ(RateOf(*to, "t_unknown"), "7");
  EXPECT_EQ(StdFeeKey("novar"), "novar");
  EXPECT_EQ(StdFeeKey("st_aqwm_stdf"), "aqwm_stdf");
}

std::unique_ptr<TreeList> InfoGrid(const std::vector<std::array<std::string, 3>>& rows) {
  auto g = std::make_unique<TreeList>();
  g->name = "TreeList_ProjectInfo";
  for (const char* c : {"项目", "内容", "变量"})
    g->AddColumn(TreeListColumn::Named(std::string("Col") + c, c));
  // Column i of each row takes r[i], in the order 项目, 内容, 变量.
  for (const auto& r : rows) {
    TreeListNode* n = g->AddTop();
    for (size_t i = 0; i < 3; ++i) n->SetText(i, r[i]);
  }
  return g;
}

TEST(FeeRates, BidderFloatsMustBeFilled) {
  auto info = InfoGrid({{"投标上浮", "5", "Prj_BidderFloatUp"},
                        {"投标下浮", "  ", "Prj_BidderFloatdown"},
                        {"材料下浮", "", "Prj_CLFloatDown"}});
  // Whitespace alone counts as empty, so 投标下浮 is reported. The returned value is the row's 项目
  // caption, which the message wraps in brackets.
  auto first = FirstEmptyBidderFloat(*info, "路桥");
  ASSERT_TRUE(first);
  EXPECT_EQ(BidderFloatMessage(*first), "必须填写[投标下浮]！");
  // The 投标下浮 row is second in pre-order. Once it is filled, 路桥 requires nothing more even though
  // 材料下浮 is empty, while 台州黄岩 still reports it.
  info->PreOrder()[1]->SetText(1, "3");
  EXPECT_FALSE(FirstEmptyBidderFloat(*info, "路桥"));
  auto m = FirstEmptyBidderFloat(*info, "台州黄岩");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, "材料下浮");
}

}  // namespace
}  // namespace tl
