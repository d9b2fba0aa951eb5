// The insert-page and summary builders against the hand-computed fixture project: the rows each
// builder hands to the report, and the edge cases that decide them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reports/builders_insert/insert_fixture.h"

namespace tl {
namespace {

using namespace tl::test;
using reports::TfrmPrintReport;
using Table = std::vector<std::vector<std::string>>;

class InsertBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override { p = env.BuildProject(); }

  // Loads a specialty, lets `edit` change its grids and saves it again.
  template <class F>
  void EditSpecialty(TProjectNode* sp, F edit) {
    env.ClearNodeGrids();
    ASSERT_TRUE(env.session->LoadSingleNode(sp, true));
    edit();
    env.session->SectionModified = false;  // the bill list stays as saved
    ASSERT_TRUE(env.session->SaveSingleNode(sp)) << env.session->LastError();
    env.ClearNodeGrids();
  }

  InsertEnv env;
  InsertProject p;
  MemTable data;
};

constexpr const char* kSectionLoop =
    "[插页]\n数据源=TreeList_Section\n[循环]\n专业工程=1\n[空行]\n行数=2\n";

TEST_F(InsertBuildersTest, EmptyDataSourceLeavesTheReportWithoutMainDataset) {
  auto f = env.Form("封面", "[空行]\n行数=3\n", data);
  f->FillInsertPage();
  EXPECT_FALSE(f->MainDatasetBound);
  EXPECT_EQ(data.FieldCount(), 0u);
  EXPECT_EQ(data.RowCount(), 0u);
}

TEST_F(InsertBuildersTest, UnknownGridBindsAnEmptyDataset) {
  auto f = env.Form("插页", "[插页]\n数据源=TreeList_NoSuchGrid\n", data);
  f->FillInsertPage();
  EXPECT_TRUE(f->MainDatasetBound);
  EXPECT_EQ(data.FieldCount(), 0u);
}

TEST_F(InsertBuildersTest, BillLoopGivesEverySpecialtysRowsInTreeOrderWithBillOrdinals) {
  auto f = env.Form("分部分项工程量清单与计价表", kSectionLoop, data);
  f->FillInsertPage();
  ASSERT_TRUE(f->MainDatasetBound);
  // Fields: the grid's columns by caption, typed by their column type, then the loop fields and
  // the bill ordinal.
  const TreeList& bill = env.G("TreeList_Section");
  ASSERT_GE(data.FieldCount(), bill.ColumnCount() + 6);
  for (size_t i = 0; i < bill.ColumnCount(); ++i)
    EXPECT_EQ(data.Fields()[i].name, bill.Column(i).caption);
  EXPECT_EQ(data.Fields()[size_t(data.FieldIndex("类别"))].type, FieldType::Integer);
  EXPECT_EQ(data.Fields()[size_t(data.FieldIndex("合价(元)"))].type, FieldType::Float);
  EXPECT_EQ(data.Fields()[size_t(data.FieldIndex("专业工程类型"))].type, FieldType::Integer);

  // Quota rows sit collapsed under their bills; they are printed all the same. GBQD of the
  // types 8, 10, 11, 9, 10 is 1, 1, 1, 2, 2; the empty specialty gets its two blank rows.
  const Table expected = {
      {"8", "010101001001", "平整场地", "500", "1#住宅楼", "U1", "建筑工程", "S1", "1", "1"},
      {"10", "1-1", "人工平整场地", "", "1#住宅楼", "U1", "建筑工程", "S1", "1", "1"},
      {"11", "1-2", "场地碾压", "", "1#住宅楼", "U1", "建筑工程", "S1", "1", "1"},
      {"9", "010101003001", "挖基础土方", "2000", "1#住宅楼", "U1", "建筑工程", "S1", "1", "2"},
      {"10", "1-8", "人工挖基坑", "", "1#住宅楼", "U1", "建筑工程", "S1", "1", "2"},
      {"8", "030411001001", "配管", "2000", "1#住宅楼", "U1", "安装工程", "S2", "3", "1"},
      {"", "", "", "", "2#住宅楼", "U2", "建筑工程", "S3", "1", ""},
      {"", "", "", "", "2#住宅楼", "U2", "建筑工程", "S3", "1", ""},
  };
  EXPECT_EQ(Rows(data, {"类别", "项目编码", "项目名称", "合价(元)", "单位工程", "MonGUID",
                        "专业工程", "UnitGUID", "专业工程类型", "GBQD"}),
            expected);
}

TEST_F(InsertBuildersTest, ReportContentDoesNotDependOnWhatTheWindowShows) {
  auto run = [&] {
    MemTable t;
    auto f = env.Form("分部分项工程量清单与计价表", kSectionLoop, t);
    f->FillInsertPage();
    return Rows(t, {"项目编码", "UnitGUID", "GBQD"});
  };
  const Table before = run();
  // The window shows the installation specialty with its bill grid scrolled and collapsed.
  env.session->Tree.focused = p.s2;
  ASSERT_TRUE(env.session->LoadSectionList(p.s2));
  env.G("TreeList_Section").SetFocused(env.G("TreeList_Section").First());
  EXPECT_EQ(run(), before);

  // A specialty whose file cannot be read adds its blank rows, never the rows of the node
  // loaded before it.
  std::filesystem::remove(env.ctx->TempDir() + "S3");
  EXPECT_EQ(run(), before);
}

TEST_F(InsertBuildersTest, TypeAndSelectionFiltersChooseTheSpecialties) {
  struct Case {
    int reportType;
    std::vector<std::string> selected;
    std::vector<std::string> specialties;  // UnitGUID of every row, in order
  };
  const std::vector<Case> cases = {
      {0, {"S1", "S2", "S3"}, {"S1", "S1", "S1", "S1", "S1", "S2", "S3", "S3"}},
      {1, {"S1", "S2", "S3"}, {"S1", "S1", "S1", "S1", "S1", "S3", "S3"}},
      {2, {"S1", "S2", "S3"}, {"S2"}},
      {0, {"S3"}, {"S3", "S3"}},
      {1, {"S2"}, {}},  // only an installation specialty chosen: no rows, no blank rows
      {0, {}, {}},
  };
  for (const Case& c : cases) {
    MemTable t;
    auto f = env.Form("分部分项工程量清单与计价表", kSectionLoop, t);
    f->ReportType = c.reportType;
    f->SelectedIds = c.selected;
    f->FillInsertPage();
    std::vector<std::string> got;
    for (size_t r = 0; r < t.RowCount(); ++r) got.push_back(t.Text(r, t.FieldIndex("UnitGUID")));
    EXPECT_EQ(got, c.specialties) << "type " << c.reportType;
  }
}

TEST_F(InsertBuildersTest, UnitGridLoopsOncePerUnitWithoutSpecialtyFields) {
  auto f = env.Form("单位工程费用表", "[插页]\n数据源=TreeList_MFee\n[循环]\n专业工程=1\n", data);
  f->FillInsertPage();
  const Table expected = {
      {"建筑工程", "6000", "1#住宅楼", "U1", "", "", "0"},
      {"安装工程", "2500", "1#住宅楼", "U1", "", "", "0"},
      {"建筑工程", "0", "2#住宅楼", "U2", "", "", "0"},
  };
  EXPECT_EQ(Rows(data, {"费用名称", "金额(元)", "单位工程", "MonGUID", "专业工程", "UnitGUID",
                        "专业工程类型"}),
            expected);
}

TEST_F(InsertBuildersTest, WithoutTheLoopTheGridsRowsAloneAndNoCommonFields) {
  auto f = env.Form("其他", "[插页]\n数据源=TreeList_WorkPrjInfo\n", data);
  f->FillInsertPage();
  EXPECT_EQ(data.FieldIndex("单位工程"), -1);
  EXPECT_EQ(data.FieldIndex("GBQD"), -1);
  EXPECT_EQ(Rows(data, {"单位工程名称"}),
            (Table{{"工程总价"}, {"单位工程汇总"}, {"1#住宅楼"}, {"2#住宅楼"}}));
}

TEST_F(InsertBuildersTest, AWholeProjectGridInASpecialtyLoopKeepsItsRows) {
  auto f = env.Form("工程信息", "[插页]\n数据源=TreeList_WorkPrjInfo\n[循环]\n专业工程=1\n", data);
  f->FillInsertPage();
  // Specialty loads do not refill the whole-project grid: it is neither emptied nor lost, and
  // each specialty pass repeats its rows.
  EXPECT_EQ(env.G("TreeList_WorkPrjInfo").Count(), 4u);
  EXPECT_EQ(data.RowCount(), 12u);
}

TEST_F(InsertBuildersTest, ColumnsSharingACaptionStillGetTheirOwnFields) {
  // Two columns renamed alike in the column dialog, one left without a caption.
  TreeList& other = env.G("TreeList_Unit_Other");
  other.Column(2).caption = "项目名称";
  other.Column(5).caption = "";
  auto f = env.Form("其他项目清单与计价汇总表",
                    "[插页]\n数据源=TreeList_Unit_Other\n[循环]\n专业工程=1\n", data);
  f->FillInsertPage();
  ASSERT_GE(data.FieldCount(), other.ColumnCount());
  EXPECT_EQ(data.Fields()[1].name, "项目名称");
  EXPECT_EQ(data.Fields()[2].name, "项目名称_3");
  EXPECT_EQ(data.Fields()[5].name, "Column_6");
  EXPECT_EQ(Rows(data, {"项目名称", "金额(元)", "UnitGUID"}).at(0),
            (std::vector<std::string>{"暂列金额", "10000", "S1"}));
}

TEST_F(InsertBuildersTest, ProjectSummaryPutsEachUnitsSpecialtiesUnderItFromTheirFeeTables) {
  auto f = env.Form("工程项目报价汇总表", "[插页]\n数据源=TreeList_WorkPrjInfo\n", data);
  f->FillInsertPage();
  // From the Prj_Mon_Total row on: each unit row followed by its specialties (labour and
  // machine summed over the bill and technical-measure rows, the installation's labour as
  // installation labour, total = single quote x count), then the rows before Prj_Mon_Total.
  const Table expected = {
      {"单位工程汇总", "", "", "8500", "", "", "", "Prj_Mon_Total", "", ""},
      {"1#住宅楼", "8500", "1", "8500", "", "", "", "", "U1", ""},
      {"建筑工程", "3000", "2", "6000", "400", "70", "", "Unit_Total", "{G-Unit_Total}", "含税"},
      {"安装工程", "2500", "1", "2500", "", "", "150", "Unit_Total", "{G-Unit_Total}", "含税"},
      {"2#住宅楼", "0", "1", "0", "", "", "", "", "U2", ""},
      {"建筑工程", "", "1", "", "0", "0", "", "", "", ""},
      {"工程总价", "", "", "8500", "", "", "", "Prj_Sum_Total", "", ""},
  };
  EXPECT_EQ(Rows(data, {"单位工程名称", "单栋报价(元)", "相同栋数", "合计报价(元)", "人工费",
                        "机械费", "安装人工费", "变量", "GUID", "备注"}),
            expected);

  // A specialty whose section file is in neither folder adds no row.
  std::filesystem::remove(env.ctx->TempDir() + "S3");
  MemTable again;
  auto g = env.Form("工程项目报价汇总表", "[插页]\n数据源=TreeList_WorkPrjInfo\n", again);
  g->FillInsertPage();
  EXPECT_EQ(again.RowCount(), expected.size() - 1);
  EXPECT_EQ(again.Text(5, again.FieldIndex("单位工程名称")), "工程总价");
}

// The summary as the project window lays it out: its units first (序号 1 and 2), then the rows
// that add them up. The print keeps that order, each unit followed by its specialties: the
// units, then their totals.
TEST_F(InsertBuildersTest, ProjectSummaryPrintsTheUnitsAboveTheirTotalsAsTheGridListsThem) {
  TreeList& wp = env.G("TreeList_WorkPrjInfo");
  wp.Clear();
  AddRow(wp, {{"序号", "1"},
              {"内容", "1#住宅楼"},
              {"GUID", "U1"},
              {"单栋报价", "8500"},
              {"相同栋数", "1"},
              {"合计报价", "8500"}});
  AddRow(wp, {{"序号", "2"},
              {"内容", "2#住宅楼"},
              {"GUID", "U2"},
              {"单栋报价", "0"},
              {"相同栋数", "1"},
              {"合计报价", "0"}});
  AddRow(wp,
         {{"序号", "3"}, {"内容", "单位工程费用合计"}, {"变量", "Prj_Mon_Total"}, {"合计报价", "8500"}});
  AddRow(wp, {{"序号", "4"}, {"内容", "其他费用"}, {"变量", "Prj_OtherFee"}, {"合计报价", "0"}});
  AddRow(wp, {{"序号", "5"}, {"内容", "工程总价"}, {"变量", "Prj_Sum_Total"}, {"合计报价", "8500"}});
  ASSERT_TRUE(env.session->SaveGridsToTemp()) << env.session->LastError();
  auto f = env.Form("工程项目报价汇总表", "[插页]\n数据源=TreeList_WorkPrjInfo\n", data);
  f->FillInsertPage();
  // The specialty rows as the fixture's fee tables give them (see the test above).
  const Table expected = {
      {"1", "1#住宅楼", "8500", "1", "8500", "", "U1"},
      {"", "建筑工程", "3000", "2", "6000", "Unit_Total", "{G-Unit_Total}"},
      {"", "安装工程", "2500", "1", "2500", "Unit_Total", "{G-Unit_Total}"},
      {"2", "2#住宅楼", "0", "1", "0", "", "U2"},
      {"", "建筑工程", "", "1", "", "", ""},
      {"3", "单位工程费用合计", "", "", "8500", "Prj_Mon_Total", ""},
      {"4", "其他费用", "", "", "0", "Prj_OtherFee", ""},
      {"5", "工程总价", "", "", "8500", "Prj_Sum_Total", ""},
  };
  EXPECT_EQ(Rows(data, {"序号", "单位工程名称", "单栋报价(元)", "相同栋数", "合计报价(元)", "变量",
                        "GUID"}),
            expected);
}

TEST(InsertBuildersPairs, HasPairedSpecialtiesTable) {
  struct Case {
    std::vector<std::vector<int>> units;  // specialty types per unit
    bool paired;
  };
  const std::vector<Case> cases = {
      {{{4, 3}, {4, 3}}, true},
      {{{4, 3}, {3, 4}}, false},
      {{{3, 5}}, false},
      {{{3, 4}}, true},
      {{{5, 4}, {5, 4}}, true},
      {{{4, 5}}, true},
      {{{4, 4}}, false},
      {{{1, 3}}, false},
      {{{4, 3}, {4, 3, 1}}, false},
      {{{4}}, false},
      {{}, false},
      {{{4, 3}, {}}, false},
  };
  for (const Case& c : cases) {
    InsertEnv env;
    env.NewRoot("配对");
    int n = 0;
    for (const std::vector<int>& u : c.units) {
      TProjectNode* unit = env.AddUnit("单位" + std::to_string(++n), "U" + std::to_string(n));
      for (int t : u)
        env.AddSpecialty(unit, "专业", "S" + std::to_string(n) + "_" + std::to_string(t), t);
    }
    MemTable t;
    auto f = env.Form("x", "", t);
    EXPECT_EQ(f->HasPairedSpecialties(), c.paired) << ::testing::PrintToString(c.units);
  }
}

TEST_F(InsertBuildersTest, UnitQuoteSummaryListsEverySpecialtysFeeTable) {
  auto f = env.Form("单位工程报价汇总表", "", data);
  f->FillUnitQuoteSummary();
  EXPECT_TRUE(f->MainDatasetBound);
  EXPECT_EQ(env.presenter.names, std::vector<std::string>{"单位工程报价汇总表"});
  const Table expected = {
      {"1", "分部分项工程费", "2500", "建筑工程", "S1"},
      {"1.1", "其中人工费", "300", "建筑工程", "S1"},
      {"1.2", "其中机械费", "50", "建筑工程", "S1"},
      {"2", "技术措施费", "500", "建筑工程", "S1"},
      {"2.1", "其中人工费", "100", "建筑工程", "S1"},
      {"2.2", "其中机械费", "20", "建筑工程", "S1"},
      {"3", "合计", "3000", "建筑工程", "S1"},
      {"1", "分部分项工程费", "2000", "安装工程", "S2"},
      {"1.1", "其中人工费", "150", "安装工程", "S2"},
      {"2", "合计", "2500", "安装工程", "S2"},
  };
  EXPECT_EQ(Rows(data, {"序号", "内容", "报价合计", "专业工程", "UnitGUID"}), expected);
}

TEST(InsertBuildersPairs, PairedUnitQuoteSummaryAddsTheTwoSpecialtiesLineByLine) {
  InsertEnv env;
  env.NewRoot("市政工程");
  TProjectNode* u = env.AddUnit("道路一标段", "U1");
  TProjectNode* a = env.AddSpecialty(u, "道路工程", "SA", 4);
  env.FeeTable({{"1", "分部分项工程费", "Unit_Section", "1000"},
                {"2", "措施项目费", "Unit_Org", "0"},
                {"3", "合计", "Unit_Total", "1200"}});
  env.SaveSpecialty(a);
  TProjectNode* b = env.AddSpecialty(u, "路灯安装", "SB", 3);
  env.FeeTable({{"1", "分部分项工程费", "Unit_Section", "600"},
                {"2", "措施项目费", "Unit_Org", "0"},
                {"3", "合计", "Unit_Total", "700"},
                {"4", "多出的一行", "Unit_Extra", "999"}});
  env.SaveSpecialty(b);
  MemTable data;
  auto f = env.Form("单位工程报价汇总表", "", data);
  ASSERT_TRUE(f->HasPairedSpecialties());
  f->FillUnitQuoteSummary();
  // 报价合计 stays empty where the two amounts add up to 0; the second table's extra line has
  // no line of the first to go to.
  const Table expected = {
      {"1", "分部分项工程费", "1000", "600", "1600", "道路工程", "SA"},
      {"2", "措施项目费", "0", "0", "", "道路工程", "SA"},
      {"3", "合计", "1200", "700", "1900", "道路工程", "SA"},
  };
  EXPECT_EQ(Rows(data, {"序号", "内容", "金额1", "金额2", "报价合计", "专业工程", "UnitGUID"}),
            expected);
}

TEST_F(InsertBuildersTest, MeasureListingNumbersTechnicalBillsThenOrganisationRows) {
  auto f = env.Form("措施项目清单计价表", "", data);
  f->FillMeasureListing();
  const Table expected = {
      {"一", "技术措施", "", "S1"},        {"1", "综合脚手架", "800", "S1"},
      {"2", "基础模板", "1200", "S1"},     {"二", "组织措施", "", "S1"},
      {"3", "安全文明施工费", "40", "S1"}, {"4", "夜间施工增加费", "15", "S1"},
      {"5", "二次搬运费", "", "S1"},       {"一", "技术措施", "", "S2"},
      {"二", "组织措施", "", "S2"},        {"一", "技术措施", "", "S3"},
      {"二", "组织措施", "", "S3"},
  };
  EXPECT_EQ(Rows(data, {"序号", "名称", "合计", "UnitGUID"}), expected);
}

TEST_F(InsertBuildersTest, OrgMeasureListCarriesTheSpecialtysTotalOnEveryRow) {
  auto f = env.Form("施工组织措施项目清单", "[工程类型]\n类型=3\n", data);
  f->FillOrgMeasureList();
  const Table expected = {
      {"1", "安全文明施工费", "人工费+机械费", "Unit_Org_Safe", "10", "40", "55", "建筑工程"},
      {"2", "夜间施工增加费", "人工费", "Unit_Org_Night", "5", "15", "55", "建筑工程"},
      {"3", "二次搬运费", "人工费", "", "", "", "55", "建筑工程"},
  };
  EXPECT_EQ(
      Rows(data, {"序号", "项目名称", "计算基础", "变量", "费率", "金额", "合计", "专业工程"}),
      expected);
  EXPECT_EQ(data.Fields()[size_t(data.FieldIndex("合计"))].type, FieldType::Float);

  // Only the chosen specialties.
  MemTable none;
  auto g = env.Form("施工组织措施项目清单", "[工程类型]\n类型=3\n", none);
  g->SelectedIds = {"S2", "S3"};
  g->FillOrgMeasureList();
  EXPECT_EQ(none.RowCount(), 0u);
}

// Materials of two specialties summed by name.
TEST_F(InsertBuildersTest, SummaryPrintSumsRowsWithEqualKeys) {
  EditSpecialty(p.s2, [&] {
    AddRow(env.G("TreeList_SCLLimited"), {{"名称", "地砖"}, {"数量", "30"}, {"合价", "2550"}});
    AddRow(env.G("TreeList_SCLLimited"), {{"名称", "石材"}, {"数量", "10"}, {"合价", "3000"}});
    AddRow(env.G("TreeList_SCLLimited"), {{"数量", "1"}});  // empty by 材料名称: left out
  });
  const std::string rpm =
      "[插页]\n数据源=TreeList_SCLLimited\n[工程类型]\n类型=4\n[空行]\n行数=1\n"
      "[汇总打印]\n关键字=材料名称;\n字段=数量;暂估合价(元);\n空字段=材料名称;\n";
  auto f = env.Form("材料暂估单价汇总表", rpm, data);
  f->FillSummaryPrint(f->SummaryKeys, f->SummaryFields, f->SummaryEmptyFields);
  EXPECT_TRUE(f->MainDatasetBound);
  // The last specialty (S3) has no rows, so the blank row follows.
  const Table expected = {{"地砖", "150", "12750"}, {"石材", "10", "3000"}, {"", "", ""}};
  EXPECT_EQ(Rows(data, {"材料名称", "数量", "暂估合价(元)"}), expected);
  EXPECT_EQ(env.presenter.names.size(), 1u);
}

TEST_F(InsertBuildersTest, SummaryPrintWithAKeyTheGridLacksAddsNothingForItsRows) {
  const std::string rpm =
      "[插页]\n数据源=TreeList_SCLLimited\n[工程类型]\n类型=4\n"
      "[汇总打印]\n关键字=材料名称;品牌;\n字段=数量;\n";
  auto f = env.Form("材料暂估单价汇总表", rpm, data);
  f->FillSummaryPrint(f->SummaryKeys, f->SummaryFields, f->SummaryEmptyFields);
  EXPECT_EQ(data.RowCount(), 0u);
}

TEST_F(InsertBuildersTest, SummaryPrintWithoutDataSourceDoesNotRun) {
  auto f = env.Form("材料暂估单价汇总表", "[工程类型]\n类型=4\n", data);
  f->FillSummaryPrint("材料名称", "数量", "");
  EXPECT_FALSE(f->MainDatasetBound);
  EXPECT_TRUE(env.presenter.names.empty());
  EXPECT_EQ(f->RunCount(), 0);
}

// The labour-provisional grid keeps its sections together: later specialties' items go in
// before the section's total, totals add up.
TEST_F(InsertBuildersTest, SummaryPrintOfTheLabourGridGathersSectionsBeforeTheirTotals) {
  auto fill = [&](const std::string& item, const std::string& amount) {
    TreeList& g = env.G("TreeList_SRGLimited");
    AddRow(g, {{"名称", "人工"}, {"变量", "Unit_WorkFeeBegin"}});
    AddRow(g, {{"名称", item}, {"合价", amount}});
    AddRow(g, {{"名称", "人工小计"}, {"变量", "Unit_WorkFeeTotal"}, {"合价", amount}});
    AddRow(g, {{"名称", "合计"}, {"变量", "Unit_Sum_Total"}, {"合价", amount}});
  };
  EditSpecialty(p.s1, [&] { fill("普工", "100"); });
  EditSpecialty(p.s2, [&] { fill("技工", "200"); });
  const std::string rpm =
      "[插页]\n数据源=TreeList_SRGLimited\n[工程类型]\n类型=4\n"
      "[汇总打印]\n关键字=变量;\n字段=合价(元);\n空字段=项目名称;\n";
  auto f = env.Form("暂估人工汇总表", rpm, data);
  f->FillSummaryPrint(f->SummaryKeys, f->SummaryFields, f->SummaryEmptyFields);
  const Table expected = {{"人工", "Unit_WorkFeeBegin", ""},
                          {"普工", "", "100"},
                          {"技工", "", "200"},
                          {"人工小计", "Unit_WorkFeeTotal", "300"},
                          {"合计", "Unit_Sum_Total", "300"}};
  EXPECT_EQ(Rows(data, {"项目名称", "变量", "合价(元)"}), expected);
}

}  // namespace
}  // namespace tl
