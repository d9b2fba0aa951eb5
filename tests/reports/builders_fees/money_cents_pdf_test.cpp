// Money to the cent on the forms that leave the program: the bid price typed into the project
// information (as the grid's editor enters it, so the summary's 工程总价 takes it too) is printed
// on the bid letter (投标函) and the 投标总价 form in figures and in capital numerals, and the
// project summary (工程项目报价汇总表) prints the 工程总价; all run through the entry point, drawn
// to PDF and read back with pdftotext. Every figure is the written decimal rounded half away
// from zero (四舍五入), worked by hand: the third decimal 5 or more raises the second.
#include <gtest/gtest.h>

#include "tenderloom/project/cell_validation.h"
#include "tests/common/tools.h"
#include "tests/reports/builders_fees/fees_fixture.h"

namespace tl::test::fees {
namespace {

struct MoneyCase {
  const char* typed;   // 投标总价 as typed
  const char* figure;  // #,##0.00
  const char* words;   // capital numerals (零角 is cut: 1.01 is 壹元壹分)
};

const MoneyCase kCases[] = {
    {"0.005", "0.01", "壹分"},
    {"-0.005", "-0.01", "负壹分"},
    {"1.005", "1.01", "壹元壹分"},  // stored as 1.00499999999999989...
    {"-1.005", "-1.01", "负壹元壹分"},
    {"2.675", "2.68", "贰元陆角捌分"},  // stored as 2.67499999999999982...
    {"1000000000.005", "1,000,000,000.01", "壹拾亿元壹分"},
    {"1.0049", "1.00", "壹元整"},  // stays: the third decimal is 4
    {"524401.02", "524,401.02", "伍拾贰万肆仟肆佰零壹元贰分"},
};

// The text of the report `name` run over the project, blanks removed.
std::string Printed(FeesEnv& env, const std::string& name) {
  const size_t before = env.presenter->names.size();
  EXPECT_TRUE(env.Run(name)) << name;
  EXPECT_EQ(env.presenter->names.size(), before + 1) << name;
  return Squeezed(env.PdfText());
}

TEST(MoneyOnTheForms, LetterWordsAndSummaryGiveTheSameCents) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  FeesEnv env;
  env.Build();
  env.SetInfo("Prj_BidderPrice", "");
  TreeList& info = env.G("TreeList_ProjectInfo");
  TreeListNode* price = nullptr;
  for (TreeListNode* r : info.PreOrder())
    if (r->Text(size_t(FieldCol(info, "变量"))) == "Prj_BidderPrice") price = r;
  ASSERT_NE(price, nullptr);
  for (const MoneyCase& c : kCases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(EnterProjectInfoValue(*env.session, price, c.typed).accepted);
    // In figures and in words on the letter ("（¥" figure "元）") and on the 投标总价 form, whose
    // figure carries its sign before the ¥ ("¥#,##0.00元").
    const std::string letter = Printed(env, "投标函");
    EXPECT_NE(letter.find(std::string("人民币（大写）") + c.words + "（¥" + c.figure + "元）"),
              std::string::npos)
        << letter;
    const std::string figure = c.figure[0] == '-' ? std::string("-¥") + (c.figure + 1) + "元"
                                                  : std::string("¥") + c.figure + "元";
    const std::string cover = Printed(env, "投标总价");
    EXPECT_NE(cover.find("投标总价（小写）：" + figure + "（大写）：" + c.words + "其中"),
              std::string::npos)
        << cover;
    // The summary's 工程总价 row (序号 5): the figure the letter prints.
    const std::string summary = Printed(env, "工程项目报价汇总表");
    EXPECT_NE(summary.find(std::string("5工程总价") + c.figure), std::string::npos) << summary;
  }
}

}  // namespace
}  // namespace tl::test::fees
