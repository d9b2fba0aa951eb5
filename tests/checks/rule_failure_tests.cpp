// The message of a rule that stops a run: what is missing in the words of the project window,
// then the rule language's own text and the rule, each on a line of its own.
#include <gtest/gtest.h>

#include <string>

#include "tenderloom/checks/rule_failure.h"

namespace tl {
namespace {

// Each case fills one failure place and expects a three-line message: a first line in the window's
// words, then the rule language's text unchanged, then the rule name with its expression in
// brackets. The cases vary what is missing, whether a window is given and how the expression names
// its table.
TEST(RuleFailure, WhatIsMissingComesFirstInTheWordsOfTheWindow) {
  // The window's words of the tests: one page caption as the tab shows it (order marks in
  // front), one template row.
  TCheckProjectWindow window;
  // Grids other than the two named get an empty caption. The "2" before 工程信息 is the order mark
  // that the fifth case expects dropped from its first line.
  window.PageCaption = [](const std::string& grid) {
    return grid == "TreeList_Unit_Odd"      ? std::string("零星项目")
           : grid == "TreeList_ProjectInfo" ? std::string("2工程信息")
                                            : std::string();
  };
  // Only the Odd_Total row of discipline 1 in the Odd grid has a caption, and its padding spaces
  // do not reach the message ("找不到合计行"). Rows with no caption are named by their variable instead,
  // as in the Prj_Name case.
  window.RowCaption = [](const std::string& grid, int discipline, const std::string& mark) {
    return grid == "TreeList_Unit_Odd" && discipline == 1 && mark == "Odd_Total"
               ? std::string(" 合计 ")
               : std::string();
  };
  const std::string odd = "Odd.Odd_Total.SumPrice := Odd.SUM.SumPrice - Odd.Odd_Total.SumPrice";
  struct Case {
    const char* what;
    TCheckLevel level;
    RuleRunKind kind;
    std::string expression;
    std::string root;  // the table the rule's domain runs over, "" for the named lists
    bool rowThere;
    const TCheckProjectWindow* window;
    std::string languageText;
    std::string first;  // the first line
  };
  const Case cases[] = {
      {"a missing row, the window's words", TCheckLevel::Single, RuleRunKind::Calculate, odd, "",
       false, &window, "[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.",
       "零星项目中找不到合计行，无法计算。"},
      {"a missing row, no window: the result list's words and the variable", TCheckLevel::Single,
       RuleRunKind::Check, odd, "", false, nullptr,
       "[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.",
       "零星项目中找不到变量为“Odd_Total”的行，无法检查。"},
      {"a rule over the table itself", TCheckLevel::Single, RuleRunKind::Calculate,
       "Odd_Total.SumPrice := SUM.SumPrice", "Odd", false, &window,
       "[ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.", "零星项目中找不到合计行，无法计算。"},
      {"a row that cannot be written", TCheckLevel::Unit, RuleRunKind::Check,
       "Fee.Unit_Total.SumPrice := 1", "", false, &window,
       "[FEE.UNIT_TOTAL.SUMPRICE] Not Find Or Cannot Set.",
       "取费项目中找不到变量为“Unit_Total”的行，无法检查。"},
      {"order marks of a tab caption are no words", TCheckLevel::Whole, RuleRunKind::Calculate,
       "Info.Prj_Name.Name := ''", "", false, &window,
       "[INFO.PRJ_NAME.NAME] Not Find Or Cannot Get.",
       "工程信息中找不到变量为“Prj_Name”的行，无法计算。"},
      {"the row is there, the member is not", TCheckLevel::Single, RuleRunKind::Calculate,
       "Odd.Odd_Total.Bogus := 1", "", true, &window,
       "[ODD.ODD_TOTAL.BOGUS] Not Find Or Cannot Get.",
       "规则“零星项目-合计”读不到“Odd.Odd_Total.Bogus”，无法计算。"},
      {"a sum is no row", TCheckLevel::Single, RuleRunKind::Calculate, "Odd.SUM.Bogus := 1", "",
       false, &window, "[ODD.SUM.BOGUS] Not Find Or Cannot Get.",
       "规则“零星项目-合计”读不到“Odd.SUM.Bogus”，无法计算。"},
      {"a member of the row the rule runs over", TCheckLevel::Single, RuleRunKind::Check,
       "Amount := NoSuchMember", "", false, &window, "[NOSUCHMEMBER] Not Find Or Cannot Get.",
       "规则“零星项目-合计”读不到“NoSuchMember”，无法检查。"},
      {"another failure", TCheckLevel::Single, RuleRunKind::Calculate, "Amount := 1 \\ 0", "",
       false, &window, "Division by zero", "规则“零星项目-合计”执行出错，无法计算。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRuleFailurePlace place;
    place.Level = c.level;
    // Discipline 1 on the single level matches the one row RowCaption answers; other levels pass
    // 0.
    place.Discipline = c.level == TCheckLevel::Single ? 1 : 0;
    place.Kind = c.kind;
    place.RuleName = "零星项目-合计";
    place.Expression = c.expression;
    // Odd is among the listed tables, so "Odd.Odd_Total.SumPrice" is read as table, row and
    // member. In the third case the expression names no table, and RootTable "Odd" gives the same
    // first line.
    place.Tables = {"StdFee", "Fee", "Info", "Other", "Odd"};
    place.RootTable = c.root;
    // Captures the case by reference, which holds because the message is built inside the same
    // iteration. Only the "member is not" case answers true, which turns the first line into the
    // rule-cannot-read wording.
    place.HasRow = [&c](const std::string&, const std::string&) { return c.rowThere; };
    place.Window = c.window;
    EXPECT_EQ(RuleFailureMessage(place, c.languageText),
              c.first + "\n" + c.languageText + "\n零星项目-合计(" + c.expression + ")");
  }
}

// Domains 0 and 16 run per named list or per bill item, so they have no root table. The grid
// depends on the level as well as the table: Odd maps to a unit grid on the single level and to an
// All grid on the whole level, and an unknown table gets "".
TEST(RuleFailure, RootTablesOfTheDomainsThatRunOnce) {
  EXPECT_EQ(RuleRootTable(TCheckLevel::Single, 11), "Odd");
  EXPECT_EQ(RuleRootTable(TCheckLevel::Single, 2), "Fee");
  EXPECT_EQ(RuleRootTable(TCheckLevel::Unit, 27), "Limited");
  EXPECT_EQ(RuleRootTable(TCheckLevel::Whole, 6), "A");
  EXPECT_EQ(RuleRootTable(TCheckLevel::Single, 0), "");   // the named lists
  EXPECT_EQ(RuleRootTable(TCheckLevel::Single, 16), "");  // each bill item
  EXPECT_EQ(RuleTableGrid(TCheckLevel::Single, "Odd"), "TreeList_Unit_Odd");
  EXPECT_EQ(RuleTableGrid(TCheckLevel::Whole, "Odd"), "TreeList_AllOdd");
  EXPECT_EQ(RuleTableGrid(TCheckLevel::Unit, "StdFee"), "TreeList_MStdFee");
  EXPECT_EQ(RuleTableGrid(TCheckLevel::Single, "Nothing"), "");
}

}  // namespace
}  // namespace tl
