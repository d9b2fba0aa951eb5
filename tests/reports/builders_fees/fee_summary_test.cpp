// The whole-project and unit fee summaries and the fee-calculation table: each builder's datasets
// against the hand-computed project of fees_fixture.h.
#include <gtest/gtest.h>

#include "tests/reports/builders_fees/fees_fixture.h"

namespace tl::test::fees {
namespace {

using Table = std::vector<std::vector<std::string>>;

class FeeSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override { p = env.Build(); }
  FeesEnv env;
  FeeProject p;
  MemTable data;
};

// Project summary: the other-total row first, then each unit's fee table; the unit's own row
// (Single_Total, first in 教学楼) takes the next whole number and its items n.1, n.2, ...; the
// item above 实验楼's own row still counts under 教学楼 (2.5); a count that is not an integer
// is 1.
TEST_F(FeeSummaryTest, ProjectFeeSummaryNumbersUnitsAndTheirItems) {
  auto f = env.Form("投标报表", "工程项目投标报价汇总表", data);
  f->FillProjectFeeSummary();
  ASSERT_TRUE(env.snap.count("Fee"));
  const Table expected = {
      // Id, Name, Type, Amount, SumPrice, SumAQWM, SumGF, SumZGJ, SumJYSYF, MarkCode
      {"1", "其他项目合计", "0", "1", "2600", "", "", "", "", ""},
      {"2", "教学楼", "0", "2", "280000", "8000", "5500", "1000", "560", "Single_Total"},
      {"2.1", "其中:安全文明施工基本费", "1", "1", "8000", "", "", "", "", "Single_FourFee"},
      {"2.2", "其中:规费", "1", "1", "5500", "", "", "", "", "Single_RuleFee"},
      {"2.3", "土建工程", "1", "2", "200000", "", "", "", "", ""},
      {"2.4", "给排水工程", "1", "1", "80000", "", "", "", "", ""},
      {"2.5", "场地预备", "1", "1", "1500", "", "", "", "", ""},
      {"3", "实验楼", "0", "1", "151500", "", "", "", "", "Single_Total"},
      {"3.1", "其中:规费", "1", "1", "4000", "", "", "", "", "Single_RuleFee"},
      {"3.2", "土建工程", "1", "1", "150000", "", "", "", "", ""},
  };
  EXPECT_EQ(Rows(env.snap["Fee"], {"Id", "Name", "Type", "Amount", "SumPrice", "SumAQWM", "SumGF",
                                   "SumZGJ", "SumJYSYF", "MarkCode"}),
            expected);
  EXPECT_EQ(env.snap["Fee"].FieldIndex("Fee"), -1);
  EXPECT_EQ(env.presenter->names.size(), 1u);
}

// With fee rates: the units from 1, then 整体措施项目费 and 其他费用 (变量 with blanks around it),
// the whole project's other items numbered under the last of those, then 工程总价.
TEST_F(FeeSummaryTest, ProjectFeeSummaryExAddsProjectRowsAndOtherItems) {
  auto f = env.Form("投标报表", "工程项目投标报价汇总表", data);
  f->FillProjectFeeSummaryEx();
  const Table expected = {
      // Id, Name, Type, Amount, SumPrice, Fee, MarkCode
      {"1", "教学楼", "0", "2", "280000", "", "Single_Total"},
      {"1.1", "其中:安全文明施工基本费", "1", "1", "8000", "", "Single_FourFee"},
      {"1.2", "其中:规费", "1", "1", "5500", "", "Single_RuleFee"},
      {"1.3", "土建工程", "1", "2", "200000", "", ""},
      {"1.4", "给排水工程", "1", "1", "80000", "", ""},
      {"1.5", "场地预备", "1", "1", "1500", "", ""},
      {"2", "实验楼", "0", "1", "151500", "", "Single_Total"},
      {"2.1", "其中:规费", "1", "1", "4000", "", "Single_RuleFee"},
      {"2.2", "土建工程", "1", "1", "150000", "", ""},
      {"3", "整体措施项目费", "0", "1", "5000", "", "Prj_Other"},
      {"4", "其他费用", "0", "1", "2600", "2", " Prj_OtherFee "},
      {"4.1", "暂列金额", "0", "", "2000", "1", ""},
      {"4.2", "计日工", "0", "", "600", "3", ""},
      {"5", "工程总价", "0", "1", "719100", "", "Prj_Sum_Total"},
  };
  EXPECT_EQ(Rows(env.snap["Fee"], {"Id", "Name", "Type", "Amount", "SumPrice", "Fee", "MarkCode"}),
            expected);
}

// The other items go under the last row appended before them: 其他费用, else 整体措施项目费,
// else the last unit.
TEST_F(FeeSummaryTest, OtherItemsNumberUnderTheLastRowBeforeThem) {
  struct Case {
    std::vector<std::string> removed;
    std::string first, second;
  };
  const std::vector<Case> cases = {
      {{}, "4.1", "4.2"},
      {{"Prj_OtherFee"}, "3.1", "3.2"},
      {{"Prj_Other", "Prj_OtherFee"}, "2.1", "2.2"},
  };
  TreeList& wp = env.G("TreeList_WorkPrjInfo");
  const int vc = FieldCol(wp, "变量");
  for (const Case& c : cases) {
    for (TreeListNode* r : wp.PreOrder()) {
      std::string v = r->Text(size_t(vc));
      v.erase(0, v.find_first_not_of(' '));
      v.erase(v.find_last_not_of(' ') + 1);
      for (const auto& gone : c.removed)
        if (v == gone) r->SetText(size_t(vc), "x_" + gone);
    }
    MemTable d;
    auto f = env.Form("投标报表", "工程项目投标报价汇总表", d);
    f->FillProjectFeeSummaryEx();
    const MemTable& fee = env.snap["Fee"];
    const int at = fee.Locate({"Name"}, {Value("暂列金额")});
    ASSERT_GE(at, 0);
    EXPECT_EQ(fee.Text(size_t(at), fee.FieldIndex("Id")), c.first);
    EXPECT_EQ(fee.Text(size_t(at) + 1, fee.FieldIndex("Id")), c.second);
  }
}

// Unit fee summary: one Single per unit, one SingleFee per row of its fee table, and under each
// of those one UnitFee per specialty with the specialty's value of the row's inner formula code
// (empty where the row has none).
TEST_F(FeeSummaryTest, UnitFeeSummaryMasterDetailDatasets) {
  auto f = env.Form("投标报表", "单位工程投标报价汇总表", data);
  f->FillUnitFeeSummary();
  EXPECT_EQ(Rows(env.snap["Single"], {"Id", "GUID", "Name", "Count"}),
            (Table{{"1", "U1", "教学楼", "2"}, {"2", "U2", "实验楼", "1"}}));
  EXPECT_EQ(Rows(env.snap["SingleFee"],
                 {"Id", "Pid", "Code", "Name", "MarkCode", "SubMarkCode", "SumPrice", "SumZGJ"}),
            (Table{{"1", "1", "1", "单位工程造价", "Single_Total", "Unit_Total", "280000", "1000"},
                   {"2", "1", "1.1", "其中:安全文明施工基本费", "Single_FourFee",
                    "Unit_Org_Environment", "8000", ""},
                   {"3", "1", "1.2", "其中:规费", "Single_RuleFee", "Unit_RuleFee", "5500", ""},
                   {"4", "1", "2", "土建工程", "", "", "200000", ""},
                   {"5", "1", "3", "给排水工程", "", "", "80000", ""},
                   {"6", "2", "0", "场地预备", "", "", "1500", ""},
                   {"7", "2", "1", "单位工程造价", "Single_Total", "Unit_Total", "151500", ""},
                   {"8", "2", "1.1", "其中:规费", "Single_RuleFee", "Unit_RuleFee", "4000", ""},
                   {"9", "2", "2", "土建工程", "", "", "150000", ""}}));
  EXPECT_EQ(Rows(env.snap["UnitFee"], {"Id", "Pid", "UnitName", "MarkCode", "SumPrice"}),
            (Table{{"1", "1", "土建工程", "Unit_Total", "100000"},
                   {"2", "1", "给排水工程", "Unit_Total", "80000"},
                   {"3", "2", "土建工程", "Unit_Org_Environment", "3000"},
                   {"4", "2", "给排水工程", "Unit_Org_Environment", "2000"},
                   {"5", "3", "土建工程", "Unit_RuleFee", "2000"},
                   {"6", "3", "给排水工程", "Unit_RuleFee", "1500"},
                   {"7", "4", "土建工程", "", ""},
                   {"8", "4", "给排水工程", "", ""},
                   {"9", "5", "土建工程", "", ""},
                   {"10", "5", "给排水工程", "", ""},
                   {"11", "6", "土建工程", "", ""},
                   {"12", "7", "土建工程", "Unit_Total", "150000"},
                   {"13", "8", "土建工程", "Unit_RuleFee", "4000"},
                   {"14", "9", "土建工程", "", ""}}));
}

// Unit fee list (bill template type 2): each specialty's Unit_Total (found ignoring case), then
// the unit's fee rows.
TEST_F(FeeSummaryTest, UnitFeeListRows) {
  env.EditSpecialtyCell(p.s2, "TreeList_QF", 0, "变量", "unit_TOTAL");
  auto f = env.Form("投标报表", "单位工程投标报价汇总表（费用表汇总）", data);
  f->FillUnitFeeList();
  EXPECT_EQ(Rows(data, {"MonGUID", "MonName", "Name", "SumPrice", "MarkCode", "BZ"}),
            (Table{{"U1", "教学楼", "土建工程", "100000", "", ""},
                   {"U1", "教学楼", "给排水工程", "80000", "", ""},
                   {"U1", "教学楼", "单位工程造价", "280000", "Single_Total", ""},
                   {"U1", "教学楼", "其中:安全文明施工基本费", "8000", "Single_FourFee", ""},
                   {"U1", "教学楼", "其中:规费", "5500", "Single_RuleFee", ""},
                   {"U1", "教学楼", "土建工程", "200000", "", ""},
                   {"U1", "教学楼", "给排水工程", "80000", "", ""},
                   {"U2", "实验楼", "土建工程", "150000", "", ""},
                   {"U2", "实验楼", "场地预备", "1500", "", ""},
                   {"U2", "实验楼", "单位工程造价", "151500", "Single_Total", ""},
                   {"U2", "实验楼", "其中:规费", "4000", "Single_RuleFee", ""},
                   {"U2", "实验楼", "土建工程", "150000", "", ""}}));
}

// Fee calculation: three rows of one 特项名称 make one TX record counted 3, wherever they stand.
TEST_F(FeeSummaryTest, FeeCalculationGroupsRowsBySpecialItem) {
  auto f = env.Form("投标报表", "费用计算表", data);
  f->FillFeeCalculation();
  EXPECT_EQ(Rows(env.snap["Single"], {"Id", "MonName", "SingleName"}),
            (Table{{"1", "教学楼", "土建工程"},
                   {"2", "教学楼", "给排水工程"},
                   {"3", "实验楼", "土建工程"}}));
  EXPECT_EQ(Rows(env.snap["TX"], {"Id", "SingleId", "Name", "Index", "Count"}),
            (Table{{"1", "1", "超高施工增加费", "1", "3"},
                   {"2", "1", "大型机械进出场", "3", "1"},
                   {"3", "2", "安装调试费", "1", "1"}}));
  EXPECT_EQ(Rows(env.snap["Fee"], {"Id", "TXId", "Name", "JSJC", "Fee", "Price", "BZ"}),
            (Table{{"1", "1", "人工降效", "人工费", "5", "500", ""},
                   {"2", "1", "机械降效", "机械费", "5", "300", ""},
                   {"3", "2", "塔吊进出场", "台次", "", "12000", "按实计算"},
                   {"4", "1", "加压水泵", "台班", "10", "200", ""},
                   {"5", "3", "系统调试", "人工费", "8", "640", ""}}));
}

// A fee cell that is not a number, written into a float field, stops the build: nothing is
// shown and the error names the table, the row and the text. (Node tables come back from their
// files as numbers; the whole project's tables are read as the window holds them.)
TEST_F(FeeSummaryTest, NonNumericFeeCellStopsTheBuild) {
  struct Case {
    const char* name;
    const char* grid;
    const char* mark;  // the row, by 变量 (or 名称 for other items)
    const char* field;
    const char* text;
    bool withRates;
  };
  const std::vector<Case> cases = {
      {"other total", "TreeList_WorkPrjInfo", "Prj_Sum_OtherTotal", "合计报价", "约2600", false},
      {"project total", "TreeList_WorkPrjInfo", "Prj_Sum_Total", "合计报价", "约72万", true},
      {"project rate", "TreeList_WorkPrjInfo", "Prj_Other", "费率", "见说明", true},
      {"other item quantity", "TreeList_AllOther", "计日工", "数量", "若干", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeesEnv e;
    e.Build();
    TreeList& g = e.G(c.grid);
    const int key = FieldCol(g, std::string(c.grid) == "TreeList_AllOther" ? "名称" : "变量");
    for (TreeListNode* r : g.PreOrder())
      if (r->Text(size_t(key)) == c.mark) r->SetText(size_t(FieldCol(g, c.field)), c.text);
    MemTable d;
    auto f = e.Form("投标报表", "工程项目投标报价汇总表", d);
    try {
      if (c.withRates)
        f->FillProjectFeeSummaryEx();
      else
        f->FillProjectFeeSummary();
      ADD_FAILURE() << "no error";
    } catch (const reports::EReportBuildError& err) {
      EXPECT_NE(std::string(err.what()).find(c.text), std::string::npos) << err.what();
    }
    EXPECT_TRUE(e.presenter->names.empty());
  }
}

// The report reads every row of the session's tables, whatever the window has collapsed or
// focused.
TEST_F(FeeSummaryTest, CollapsedRowsAndFocusDoNotChangeTheReport) {
  auto f1 = env.Form("投标报表", "工程项目投标报价汇总表", data);
  f1->FillProjectFeeSummaryEx();
  const MemTable before = env.snap["Fee"];
  TreeList& wp = env.G("TreeList_WorkPrjInfo");
  for (TreeListNode* r : wp.PreOrder()) r->expanded = false;
  wp.SetFocused(wp.Last());
  env.session->Tree.focused = p.s2;
  MemTable d2;
  auto f2 = env.Form("投标报表", "工程项目投标报价汇总表", d2);
  f2->FillProjectFeeSummaryEx();
  EXPECT_EQ(env.snap["Fee"], before);
}

}  // namespace
}  // namespace tl::test::fees

namespace tl::test::fees {
namespace {

// Without units the whole-project summary has no rows at all, not even the other total.
TEST(FeeSummaryNoUnits, OtherTotalNeedsAUnit) {
  FeesEnv env;
  auto rec = std::make_unique<TPrjAttri>();
  rec->ProjectName = "空工程";
  env.session->Tree.SetRoot("空工程", std::move(rec));
  TreeList& wp = env.G("TreeList_WorkPrjInfo");
  wp.Clear();
  AddRow(wp, {{"内容", "其他项目合计"}, {"变量", "Prj_Sum_OtherTotal"}, {"合计报价", "100"}});
  MemTable d;
  auto f = env.Form("投标报表", "工程项目投标报价汇总表", d);
  f->FillProjectFeeSummary();
  EXPECT_EQ(env.snap["Fee"].RowCount(), 0u);
}

// A builder that attaches a grid to the binder for its loads gives the window its grid back.
TEST_F(FeeSummaryTest, BinderKeepsTheWindowsGrid) {
  TreeList* bills = env.session->Grid("TreeList_Section");
  env.session->GridBinder->SetTreeList(bills);
  auto f = env.Form("投标报表", "单位工程投标报价汇总表", data);
  f->FillUnitFeeSummary();
  EXPECT_EQ(env.session->GridBinder->GetTreeList(), bills);
}

}  // namespace
}  // namespace tl::test::fees
