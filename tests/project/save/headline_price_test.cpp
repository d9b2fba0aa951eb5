// The headline price (投标总价 on the bid side, 招标控制价 on the tender side) against the summary's
// computed 工程总价: when they part, what the user is told, what taking the total writes, the
// finding of the check-result window and the blank price at a save.
#include "tenderloom/project/headline_price.h"

#include <gtest/gtest.h>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/check_run.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/save/save_env.h"

namespace tl {
namespace {

using namespace tl::test;

class HeadlinePrice : public ::testing::Test {
 protected:
  void Open(bool tender, const std::string& region, bool totaltoint) {
    env.ctx->setInfo.TenderSide = tender;
    env.ctx->setInfo.Region = region;
    TPrjAttri attri;
    attri.ProjectName = "价格测试";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    env.ctx->settings.Totaltoint = totaltoint;  // opening reads the settings
    TreeList& info = Info();
    info.Clear();
    // 名称 (column 0), 内容, 变量, side mark in column 4, as the shipped layout has them.
    for (auto [title, var, side] : {std::tuple{"工程名称", "Prj_ProjectName", "招标"},
                                    std::tuple{"招标控制价(元)", "Prj_Qdbj", ""},
                                    std::tuple{"投标单位", "Prj_BidderCompany", "投标"},
                                    std::tuple{"投标总价(元)", "Prj_BidderPrice", "投标"}}) {
      TreeListNode* r = info.AddTop();
      r->SetText(0, title);
      r->SetText(size_t(Col(info, "变量")), var);
      r->SetText(4, side);
    }
    Put("Prj_ProjectName", "实验楼");
    Put("Prj_BidderCompany", "建设公司");
    Sum().Clear();
    sumTotal = AddFeeRow(Sum(), "Prj_Sum_Total", "");
    sumTotal->SetText(size_t(Col(Sum(), "内容")), "工程总价");
  }
  TreeList& Info() { return *s->Grid("TreeList_ProjectInfo"); }
  TreeList& Sum() { return *s->Grid("TreeList_WorkPrjInfo"); }
  void Put(const char* var, const std::string& v) {
    RowOf(Info(), "变量", var)->SetText(size_t(Col(Info(), "内容")), v);
  }
  std::string Value(const char* var) {
    return RowOf(Info(), "变量", var)->Text(size_t(Col(Info(), "内容")));
  }
  std::string Total() { return sumTotal->Text(size_t(Col(Sum(), "合计报价"))); }
  void SetTotal(const std::string& v) { sumTotal->SetText(size_t(Col(Sum(), "合计报价")), v); }

  SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  TreeListNode* sumTotal = nullptr;
};

TEST(Money, IsWrittenWithThousandsAndTwoDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0.00"},         {999.5, "999.50"},           {1000, "1,000.00"},
               {524401.02, "524,401.02"}, {1234567.891, "1,234,567.89"}, {-1234.5, "-1,234.50"},
               {0.005, "0.01"}};  // a half cent goes up
  for (const auto& c : cases) EXPECT_EQ(FormatMoney(c.value), c.text) << c.value;
}

// Each case: the side and settings, the price typed and the summary's total; whether they agree;
// what the user is told; and, after taking the total, the price and the summary's 合计报价.
TEST_F(HeadlinePrice, PartsFromTheTotalAndTakesItAsTypingWould) {
  struct Case {
    const char* what;
    bool tender;
    const char* region;
    bool totaltoint;
    const char* price;
    const char* total;
    bool agrees;
    const char* message;  // "" when they agree
    const char* priceAfter;
    const char* totalAfter;
  } cases[] = {
      {"bid price left behind", false, "", false, "524401.02", "528898.96", false,
       "投标总价(元)为524,401.02，工程总价为528,898.96，两者不一致。", "528898.96", "528898.96"},
      {"the same to the cent", false, "", false, "528898.961", "528898.96", true, "", "", ""},
      {"a cent apart", false, "", false, "528898.95", "528898.96", false,
       "投标总价(元)为528,898.95，工程总价为528,898.96，两者不一致。", "528898.96", "528898.96"},
      // A half cent goes up (四舍五入): the forms print 1.005 as 1.01.
      {"the cent a half cent makes", false, "", false, "1.01", "1.005", true, "", "", ""},
      {"below the cent a half cent makes", false, "", false, "1", "1.005", false,
       "投标总价(元)为1.00，工程总价为1.01，两者不一致。", "1.01", "1.01"},
      {"blank price", false, "", false, "", "1000", false,
       "投标总价(元)为空，工程总价为1,000.00，两者不一致。", "1000", "1000"},
      {"nothing computed", false, "", false, "5", "", true, "", "", ""},
      {"a total of 0 is not computed", false, "", false, "5", "0", true, "", "", ""},
      // Whole numbers: 528898.96 rounds to 528899, and so does a price left with cents.
      {"whole price, whole total", false, "", true, "528899", "528898.96", true, "", "", ""},
      {"cents on both sides", false, "", true, "528898.96", "528898.96", true, "", "", ""},
      // The summary keeps the total's cents: its 工程总价 stays what the calculation makes.
      {"whole price left behind", false, "", true, "524401", "528898.96", false,
       "投标总价(元)为524,401.00，工程总价为528,898.96，两者不一致。", "528899", "528898.96"},
      // 武 义: the bid price does not reach the summary; the total keeps its cents.
      {"武义 bid price", false, "武 义", true, "1", "2.4", false,
       "投标总价(元)为1.00，工程总价为2.40，两者不一致。", "2", "2.4"},
      {"control price left behind", true, "", false, "100", "120", false,
       "招标控制价(元)为100.00，工程总价为120.00，两者不一致。", "120", "120"},
      {"no control price", true, "", false, "", "120", true, "", "", ""},
      // 武 义: the control price is the one the summary follows.
      {"武义 control price", true, "武 义", true, "100", "120.4", false,
       "招标控制价(元)为100.00，工程总价为120.40，两者不一致。", "120", "120.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.tender, c.region, c.totaltoint);
    const char* var = c.tender ? "Prj_Qdbj" : "Prj_BidderPrice";
    Put(var, c.price);
    SetTotal(c.total);
    const std::optional<THeadlinePrice> p = HeadlinePriceOf(*s);
    const bool agrees = !p || PriceAgreesWithTotal(*s, *p);
    EXPECT_EQ(agrees, c.agrees);
    if (agrees || !p) {
      EXPECT_FALSE(HeadlinePriceFinding(*s).has_value());
      continue;
    }
    EXPECT_EQ(PriceMismatchText(*p), c.message);
    // The check-result window's finding names the row and both values.
    const std::optional<TCheckFinding> f = HeadlinePriceFinding(*s);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->CategoryName, "工程信息");
    EXPECT_EQ(f->NameText, c.tender ? "招标控制价(元)" : "投标总价(元)");
    EXPECT_EQ(f->OldValue, c.price);
    EXPECT_EQ(f->CalcValue, c.priceAfter);
    EXPECT_EQ(f->Position, c.tender ? 1 : 3);
    ASSERT_TRUE(TakeComputedTotal(*s, *p));
    EXPECT_EQ(Value(var), c.priceAfter);
    EXPECT_EQ(Total(), c.totalAfter);
    EXPECT_TRUE(PriceAgreesWithTotal(*s, *HeadlinePriceOf(*s)));
  }
}

// A generation: declined, nothing changes; taken, the price is the total.
TEST_F(HeadlinePrice, GenerationAsksAndOnlyYesChangesThePrice) {
  Open(false, "", false);
  Put("Prj_BidderPrice", "524401.02");
  SetTotal("528898.96");
  io.answers = {Answer::No};
  EXPECT_FALSE(ConfirmHeadlinePrice(*s, "投标文件"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "yesno");
  EXPECT_EQ(io.shown[0].text,
            "投标总价(元)为524,401.02，工程总价为528,898.96，两者不一致。\n"
            "是否将投标总价(元)改为528,898.96，然后生成投标文件？\n选【否】则不生成投标文件。");
  EXPECT_EQ(Value("Prj_BidderPrice"), "524401.02");
  io.answers = {Answer::Yes};
  EXPECT_TRUE(ConfirmHeadlinePrice(*s, "投标文件"));
  EXPECT_EQ(Value("Prj_BidderPrice"), "528898.96");
  io.shown.clear();
  EXPECT_TRUE(ConfirmHeadlinePrice(*s, "投标文件"));  // they agree now: nothing asked
  EXPECT_TRUE(io.shown.empty());
}

// A calculation's new 工程总价 is compared with before its corrections reach the summary.
TEST_F(HeadlinePrice, CalculationsNewTotalIsTheOneComparedWith) {
  Open(false, "", false);
  Put("Prj_BidderPrice", "524401.02");
  SetTotal("524401.02");  // typed into the summary along with the price
  EXPECT_FALSE(HeadlinePriceFinding(*s, NewProjectTotal({})).has_value());
  TCheckFinding fee;
  fee.Level = TCheckLevel::Whole;
  fee.Category = 1;
  fee.CategoryName = "取费项目";
  fee.CodeText = "Prj_Sum_Total";
  fee.OldValue = "524401.02";
  fee.CalcValue = "528898.96";
  const std::optional<TCheckFinding> f = HeadlinePriceFinding(*s, NewProjectTotal({fee}));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->OldValue, "524401.02");
  EXPECT_EQ(f->CalcValue, "528898.96");
  // The generation compares with the same total.
  io.answers = {Answer::No};
  EXPECT_FALSE(ConfirmHeadlinePrice(*s, "投标文件", NewProjectTotal({fee})));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text.substr(0, io.shown[0].text.find('\n')),
            "投标总价(元)为524,401.02，工程总价为528,898.96，两者不一致。");
  // A unit's row of the same code is not the project's total.
  fee.Level = TCheckLevel::Unit;
  EXPECT_FALSE(NewProjectTotal({fee}).has_value());
  EXPECT_FALSE(HeadlinePriceFinding(*s, NewProjectTotal({fee})).has_value());
}

// A blank bid price at a save: the message names the total it could take; no keeps it blank
// and stops, yes fills it in and the other required rows are still checked.
TEST_F(HeadlinePrice, BlankBidPriceIsOfferedTheTotal) {
  Open(false, "", true);
  SetTotal("528898.96");
  Put("Prj_BidderCompany", "");
  // The company comes first: its own message, no offer.
  EXPECT_FALSE(RequiredInfoFilled(*s));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "必须填写[投标单位]！");
  Put("Prj_BidderCompany", "建设公司");
  io.shown.clear();
  io.answers = {Answer::No};
  EXPECT_FALSE(RequiredInfoFilled(*s));
  ASSERT_EQ(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[0].text, "必须填写[投标总价(元)]！\n工程总价为528,898.96，是否将528,899.00填入投标总价(元)？");
  // No stops the save, and the user hears that and the ways on.
  EXPECT_EQ(io.shown[1].text,
            "工程没有保存：必须填写[投标总价(元)]。\n"
            "请在工程信息中填写[投标总价(元)]后再保存，或在保存时的提问中选【是】，填入工程总价。");
  EXPECT_EQ(io.shown[1].icon, MsgKind::Warning);
  EXPECT_EQ(Value("Prj_BidderPrice"), "");
  io.answers = {Answer::Yes};
  EXPECT_TRUE(RequiredInfoFilled(*s));
  EXPECT_EQ(Value("Prj_BidderPrice"), "528899");
  EXPECT_EQ(Total(), "528898.96");
  // Without a computed total there is nothing to offer: the plain message.
  Put("Prj_BidderPrice", "");
  SetTotal("");
  io.shown.clear();
  EXPECT_FALSE(RequiredInfoFilled(*s));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "必须填写[投标总价(元)]！");
}

}  // namespace
}  // namespace tl
