// The resource and unit-price analysis builders against the hand-computed project of
// resources_fixture.h: each dataset as a table of expected rows, the merge rules (quantity 0,
// different units, different prices, quotes in names, letter case), main materials under report
// type 2, empty selections, errors, and the measure analysis leaving the session as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tenderloom/base/files.h"
#include "tests/reports/builders_resources/resources_fixture.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

using reports::TfrmPrintReport;
using Table = std::vector<std::vector<std::string>>;

Table Rows(const MemTable& t, const std::vector<std::string>& fields) {
  Table out;
  for (size_t r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    for (const std::string& f : fields) row.push_back(Cell(t, r, f));
    out.push_back(row);
  }
  return out;
}

class ResourceBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.SetConfig("MoBan", "Type", "0");
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    p = BuildResourceProject(*s);
    tmpl = env.root + "t.fr3";
    std::ofstream(tmpl) << R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="t"><page><band type="summary" height="5">
<text name="T" left="0" top="0" width="50" height="5">x</text></band></page></report>)";
  }

  std::vector<std::string> AllIds() const { return reports::AllSpecialtyIds(*s); }

  // Runs one builder on a fresh form in the designer mode and keeps what it handed over.
  void Run(int reportType, std::vector<std::string> ids,
           const std::function<void(TfrmPrintReport&)>& build) {
    reports::ReportServices services;
    services.presenter = &presenter;
    TfrmPrintReport form(*s, io, services);
    MemTable working;
    form.WorkingData = &working;
    form.ReportType = reportType;
    std::sort(ids.begin(), ids.end());
    form.SelectedIds = ids;
    form.TemplateFile = tmpl;
    form.ReportName = "test";
    form.Mode = 0;
    presenter.form = &form;
    presenter.datasets.clear();
    struct Reset {
      RecordingPresenter& p;
      ~Reset() { p.form = nullptr; }
    } reset{presenter};
    build(form);
    // Named datasets live for the run only.
    for (const char* n : {"QD", "DE", "RG", "CL", "ZC", "JX"}) EXPECT_EQ(form.Dataset(n), nullptr);
    variables = form.Variables();
  }
  const MemTable& D(const std::string& name) { return presenter.datasets.at(name); }

  ResourcesEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  ResourceProject p;
  std::string tmpl;
  RecordingPresenter presenter;
  std::map<std::string, std::string> variables;
};

const std::vector<std::string> kLineFields = {"Id",   "QDId",      "Code",   "Name",
                                              "Unit", "UnitPrice", "Amount", "SumPrice"};

TEST_F(ResourceBuildersTest, UnitPriceAnalysisOfBillItems) {
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(0); });
  // B1: labour 0.02 x 100 + 0.01 x 100 (merged into the first line's price) = 3; materials
  // 0.1 x 5 + 0.2 x 5 + 1 x 10 + 2 x 10 + 0.5 x 4000 = 2031.5; machines 0.001 x 1000 = 1.
  // B2 has quantity 0: its repeated labour line merges with no amount; its labour sum still
  // counts both lines (2 x 0.5 x 100).
  EXPECT_EQ(Rows(D("QD"), {"Id",         "Code",      "QDType",  "Name",    "SpecialDiscription",
                           "Unit",       "Amount",    "RGF",     "CLF",     "JXF",
                           "UnitPrice",  "SumPrice",  "SumRGF",  "GLF",     "Profit",
                           "SingleName", "UnitName",  "RGCount", "CLCount", "JXCount",
                           "CLRowCount", "ZCRowCount"}),
            (Table{{"1",
                    "010101001001",
                    "8",
                    "平整场地",
                    "土壤类别:三类土",
                    "m2",
                    "100",
                    "3",
                    "2031.5",
                    "1",
                    "5.5",
                    "550",
                    "300",
                    "0.5",
                    "0.3",
                    "1#楼",
                    "建筑工程",
                    "1",
                    "3",
                    "1",
                    "3",
                    "0"},
                   {"2",        "010101002001",
                    "8",        "挖一般土方",
                    "",         "m3",
                    "0",        "100",
                    "0",        "0",
                    "",         "",
                    "",         "",
                    "",         "1#楼",
                    "建筑工程", "1",
                    "0",        "0",
                    "0",        "0"},
                   {"3", "030411001001", "8",        "配管", "",    "m", "10",
                    "0", "30.9",         "0",        "32",   "320", "",  "",
                    "",  "1#楼",         "安装工程", "0",    "2",   "0", "2",
                    "0"},
                   {"4",        "011102001001",
                    "9",        "石材楼地面",
                    "",         "m2",
                    "50",       "0",
                    "0",        "0",
                    "",         "",
                    "",         "",
                    "",         "2#楼",
                    "装饰工程", "0",
                    "0",        "0",
                    "0",        "0"}}));
  EXPECT_EQ(Cell(D("QD"), 0, "SingleGUID"), p.u1->unit->UnitId);
  EXPECT_EQ(Cell(D("QD"), 0, "UnitGUID"), p.build->specialty->FileId);
  EXPECT_EQ(Rows(D("RG"), kLineFields),
            (Table{{"1", "1", "R001", "综合人工", "工日", "100", "0.03", "3"},
                   {"2", "2", "R001", "综合人工", "工日", "100", "", ""}}));
  // 水 in m3 and in t merge (the key has no unit); the quoted names merge as any other name;
  // Type 4000 stays a material outside report type 2.
  EXPECT_EQ(Rows(D("CL"), kLineFields),
            (Table{{"1", "1", "C001", "水", "m3", "5", "0.3", "1.5"},
                   {"2", "1", "X'1", "O'Brien's 材料", "个", "10", "3", "30"},
                   {"3", "1", "Z001", "钢筋", "t", "4000", "0.5", "2000"},
                   {"4", "3", "Z002", "电线管", "m", "10", "1.05", "10.5"},
                   {"5", "3", "Z003", "电缆", "m", "20", "1.02", "20.4"}}));
  EXPECT_EQ(Rows(D("JX"), kLineFields),
            (Table{{"1", "1", "J001", "挖掘机", "台班", "1000", "0.001", "1"}}));
  EXPECT_EQ(D("ZC").RowCount(), 0u);
  // Quota rows hang under the bill before them; their own lines are not read here.
  EXPECT_EQ(Rows(D("DE"), {"Id", "QDID", "Code", "Name", "Unit", "Amount", "UnitPrice", "SumPrice",
                           "UnitName"}),
            (Table{{"1", "1", "1-1", "人工平整场地", "100m2", "1", "550", "550", "建筑工程"},
                   {"2", "2", "1-2", "人工挖土方", "m3", "5", "", "", "建筑工程"},
                   {"3", "3", "2-1", "电气配管", "m", "10", "", "", "安装工程"}}));
  EXPECT_EQ(presenter.calls, std::vector<std::string>{"designer"});
}

TEST_F(ResourceBuildersTest, ReportType2SplitsMainMaterialsAt4000) {
  Run(2, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(0); });
  // Only the installation specialty; Type 3999 is a material, 4000 a main material, and both
  // count as materials on the bill.
  EXPECT_EQ(Rows(D("QD"), {"Id", "Code", "CLF", "UnitName", "CLCount", "CLRowCount", "ZCRowCount"}),
            (Table{{"1", "030411001001", "30.9", "安装工程", "2", "1", "1"}}));
  EXPECT_EQ(Rows(D("CL"), kLineFields),
            (Table{{"1", "1", "Z002", "电线管", "m", "10", "1.05", "10.5"}}));
  EXPECT_EQ(Rows(D("ZC"), kLineFields),
            (Table{{"1", "1", "Z003", "电缆", "m", "20", "1.02", "20.4"}}));
  EXPECT_EQ(Rows(D("DE"), {"Id", "QDID", "Code"}), (Table{{"1", "1", "2-1"}}));
}

TEST_F(ResourceBuildersTest, UnitPriceAnalysisOfTechnicalMeasures) {
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(1); });
  EXPECT_EQ(Rows(D("QD"), {"Id", "Code", "Name", "Amount", "UnitPrice", "SumPrice", "UnitName"}),
            (Table{{"1", "011701001001", "综合脚手架", "200", "10", "2000", "建筑工程"}}));
  EXPECT_EQ(Rows(D("DE"), {"Id", "QDID", "Code", "Name"}),
            (Table{{"1", "1", "20-1", "脚手架搭设"}}));
  EXPECT_EQ(D("JX").RowCount(), 0u);

  // Both: the bill items first, then the measures, numbered on.
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(2); });
  EXPECT_EQ(Rows(D("QD"), {"Id", "Code"}), (Table{{"1", "010101001001"},
                                                  {"2", "010101002001"},
                                                  {"3", "030411001001"},
                                                  {"4", "011102001001"},
                                                  {"5", "011701001001"}}));
  EXPECT_EQ(Rows(D("DE"), {"Id", "QDID", "Code"}),
            (Table{{"1", "1", "1-1"}, {"2", "2", "1-2"}, {"3", "3", "2-1"}, {"4", "5", "20-1"}}));
}

TEST_F(ResourceBuildersTest, EmptySelectionGivesBlankRecords) {
  struct Case {
    const char* what;
    std::function<void(TfrmPrintReport&)> build;
    const char* dataset;
    size_t rows;
  };
  const Case cases[] = {
      {"unit-price analysis", [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(0); }, "QD", 1},
      {"measure unit-price analysis", [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(1); }, "QD",
       1},
      {"quota resource analysis", [](TfrmPrintReport& f) { f.FillQuotaResourceAnalysis(0); }, "DE",
       1},
      {"unit-price table", [](TfrmPrintReport& f) { f.FillUnitPriceTable(); }, "QD", 10},
  };
  for (const Case& c : cases) {
    Run(0, {}, c.build);
    const MemTable& t = D(c.dataset);
    ASSERT_EQ(t.RowCount(), c.rows) << c.what;
    for (size_t r = 0; r < t.RowCount(); ++r)
      for (size_t f = 0; f < t.FieldCount(); ++f) EXPECT_TRUE(t.IsNull(r, int(f))) << c.what;
  }
  // A unit id selects that unit's specialties.
  Run(0, {p.u2->unit->UnitId}, [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(0); });
  EXPECT_EQ(Rows(D("QD"), {"Id", "Name"}), (Table{{"1", "石材楼地面"}}));
}

const std::vector<std::string> kAnalysisFields = {
    "单位工程", "专业工程", "清单编码", "清单名称", "清单单位", "工程量", "综合单价", "清单合价",
    "清单序号", "编码",     "名称",     "单位",     "数量",     "单价",   "合价"};

TEST_F(ResourceBuildersTest, QuotaAnalysisMergesEqualLinesOnly) {
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaAnalysis(); });
  // Equal in all six key values: amounts add (2 + 1) and so do the totals (200 + 100); another
  // unit price stays apart; quoted names merge like any other (1 + 2, 50 + 100).
  EXPECT_EQ(Rows(D("frxDBDataset1"), kAnalysisFields),
            (Table{{"1#楼", "建筑工程", "010101001001", "平整场地", "m2", "100", "5.5", "550", "1",
                    "R001", "综合人工", "工日", "3", "100", "300"},
                   {"1#楼", "建筑工程", "010101001001", "平整场地", "m2", "100", "5.5", "550", "1",
                    "r001", "综合人工", "工日", "1", "120", "120"},
                   {"1#楼", "建筑工程", "010101001001", "平整场地", "m2", "100", "5.5", "550", "1",
                    "J001", "挖掘机", "台班", "0.1", "1000", "100"},
                   {"1#楼", "建筑工程", "010101002001", "挖一般土方", "m3", "0", "", "", "3",
                    "C002", "O'Neil砂", "m3", "3", "50", "150"},
                   {"1#楼", "安装工程", "030411001001", "配管", "m", "10", "32", "320", "1", "Z003",
                    "电缆", "m", "1.02", "20", "20.4"},
                   {"1#楼", "安装工程", "030411001001", "配管", "m", "10", "32", "320", "1", "Z002",
                    "电线管", "m", "1.05", "10", "10.5"},
                   {"1#楼", "安装工程", "030411001001", "配管", "m", "10", "32", "320", "1", "Z005",
                    "垫片", "个", "1", "0.0125", "0.0125"}}));
  EXPECT_EQ(Cell(D("frxDBDataset1"), 0, "SingleGUID"), p.u1->unit->UnitId);
  EXPECT_EQ(Cell(D("frxDBDataset1"), 0, "UnitGUID"), p.build->specialty->FileId);

  // Report type 1 leaves the installation specialty out.
  Run(1, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaAnalysis(); });
  EXPECT_EQ(D("frxDBDataset1").RowCount(), 4u);

  // Outside the national template the quota row itself is the row's "bill".
  env.SetConfig("MoBan", "Type", "1");
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaAnalysis(); });
  EXPECT_EQ(Rows(D("frxDBDataset1"), {"清单编码", "清单名称", "工程量", "编码", "数量"})[0],
            (std::vector<std::string>{"1-1", "人工平整场地", "1", "R001", "3"}));
}

// Everything a report run must leave as it found it: the window's node, grids, flags, detail
// rows, pages, edits and the working copies on disk.
struct SessionState {
  const TProjectNode* focused;
  bool section, fee, loaded;
  std::map<std::string, std::vector<std::vector<std::string>>> grids;
  std::vector<std::string> detail;
  std::map<std::string, bool> tabs;
  std::map<std::string, std::string> pages;
  std::string edits;
  std::map<std::string, std::string> files;
  bool operator==(const SessionState&) const = default;
};

SessionState StateOf(const TProjectSession& s) {
  SessionState st{s.Tree.focused,
                  s.SectionModified,
                  s.FeeModified,
                  s.NodeGridsLoaded,
                  {},
                  {},
                  {},
                  s.ActivePages,
                  {},
                  {}};
  for (TreeList* g : s.Grids()) st.grids[g->name] = GridCells(*g);
  for (size_t r = 0; r < s.cd_RCJ.RowCount(); ++r)
    for (size_t f = 0; f < s.cd_RCJ.FieldCount(); ++f)
      st.detail.push_back(s.cd_RCJ.Text(r, int(f)));
  for (const auto& [k, v] : s.TabStates) st.tabs[k] = v.visible;
  st.edits = s.NodeEdits.unitName + "|" + s.NodeEdits.specialtyName + "|" +
             std::to_string(s.NodeEdits.specialtySameCount);
  for (const auto& e : std::filesystem::directory_iterator(s.TempDir())) {
    std::string bytes;
    ReadWholeFile(e.path().string(), bytes);
    st.files[e.path().filename().string()] = bytes;
  }
  return st;
}

TEST_F(ResourceBuildersTest, MeasureAnalysisLeavesTheSessionAsItWas) {
  // The window shows 建筑工程 with an unsaved edit in its material prices.
  ASSERT_EQ(s->Tree.focused, p.build);
  TreeList& prices = *s->Grid("TreeList_Unit_C");
  ASSERT_NE(prices.First(), nullptr);
  prices.First()->SetText(size_t(ColOf(prices, "单价")), "6");
  s->SectionModified = true;
  s->FeeModified = true;
  const SessionState before = StateOf(*s);

  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillMeasureAnalysis(); });
  EXPECT_EQ(Rows(D("frxDBDataset1"), kAnalysisFields),
            (Table{{"1#楼", "建筑工程", "011701001001", "综合脚手架", "m2", "200", "10", "2000",
                    "1", "J002", "塔吊", "台班", "0.2", "500", "100"}}));
  const SessionState after = StateOf(*s);
  EXPECT_EQ(after.focused, before.focused);
  EXPECT_EQ(after.section, before.section);
  EXPECT_EQ(after.fee, before.fee);
  EXPECT_TRUE(after.grids == before.grids);
  EXPECT_TRUE(after.files == before.files) << "a working copy was rewritten";
  EXPECT_TRUE(after == before);
}

TEST_F(ResourceBuildersTest, QuotaResourceAnalysisOfQuotaRows) {
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaResourceAnalysis(0); });
  EXPECT_EQ(Rows(D("DE"), {"Id", "IId", "Code", "Name", "Amount", "UnitName", "RGCount", "CLCount",
                           "JXCount", "CLRowCount", "ZCRowCount"}),
            (Table{{"2", "1", "1-1", "人工平整场地", "1", "建筑工程", "1", "0", "1", "0", "0"},
                   {"4", "2", "1-2", "人工挖土方", "5", "建筑工程", "0", "1", "0", "1", "0"},
                   {"2", "3", "2-1", "电气配管", "10", "安装工程", "0", "3", "0", "3", "0"}}));
  const std::vector<std::string> lf = {"Id",   "DEId",      "Code",   "Name",
                                       "Unit", "UnitPrice", "Amount", "SumPrice"};
  // R001 and r001 are one key (case ignored, no price in it): the amounts add (2 + 1 + 1) and
  // so do the lines' own totals (200 + 100 + 120).
  EXPECT_EQ(Rows(D("RG"), lf), (Table{{"1", "1", "R001", "综合人工", "工日", "100", "4", "420"}}));
  EXPECT_EQ(Rows(D("JX"), lf), (Table{{"1", "1", "J001", "挖掘机", "台班", "1000", "0.1", "100"}}));
  EXPECT_EQ(Rows(D("CL"), lf), (Table{{"1", "2", "C002", "O'Neil砂", "m3", "50", "3", "150"},
                                      {"2", "3", "Z003", "电缆", "m", "20", "1.02", "20.4"},
                                      {"3", "3", "Z002", "电线管", "m", "10", "1.05", "10.5"},
                                      {"4", "3", "Z005", "垫片", "个", "0.0125", "1", "0.0125"}}));
  // No type filter here: report type 2 only splits the main materials.
  Run(2, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaResourceAnalysis(0); });
  EXPECT_EQ(D("DE").RowCount(), 3u);
  EXPECT_EQ(Rows(D("ZC"), {"DEId", "Code"}), (Table{{"3", "Z003"}, {"3", "Z005"}}));
  EXPECT_EQ(Rows(D("DE"), {"IId", "CLCount", "CLRowCount", "ZCRowCount"})[2],
            (std::vector<std::string>{"3", "3", "1", "2"}));
}

const std::vector<std::string> kTableFields = {"QDType", "Id",        "Code",     "Name",    "Unit",
                                               "Amount", "UnitPrice", "SumPrice", "UnitName"};

TEST_F(ResourceBuildersTest, UnitPriceTableWithMainMaterialRows) {
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceTable(); });
  EXPECT_EQ(Rows(D("QD"), kTableFields),
            (Table{{"8", "1", "010101001001", "平整场地", "m2", "100", "5.5", "550", "建筑工程"},
                   {"10", "2", "1-1", "人工平整场地", "100m2", "1", "550", "550", "建筑工程"},
                   {"8", "3", "010101002001", "挖一般土方", "m3", "0", "", "", "建筑工程"},
                   {"11", "4", "1-2", "人工挖土方", "m3", "5", "", "", "建筑工程"},
                   {"8", "1", "030411001001", "配管", "m", "10", "32", "320", "安装工程"},
                   {"10", "2", "2-1", "电气配管", "m", "10", "", "", "安装工程"},
                   {"9", "1", "011102001001", "石材楼地面", "m2", "50", "", "", "装饰工程"}}));
  // Report type 2: the quota's main materials (Type 4000..7999; 3999 is not one) times its
  // quantity 10: 1.02 m x 10 = 10.2 m, 20 x 10.2 = 204; 1 个 x 10 = 10 个, 0.0125 x 10 = 0.125
  // to cents with halves to even = 0.12.
  Run(2, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceTable(); });
  EXPECT_EQ(Rows(D("QD"), kTableFields),
            (Table{{"8", "1", "030411001001", "配管", "m", "10", "32", "320", "安装工程"},
                   {"10", "2", "2-1", "电气配管", "m", "10", "", "", "安装工程"},
                   {"4000", "", "主材", "电缆", "m", "10.2", "20", "204", "安装工程"},
                   {"6000", "", "主材", "垫片", "个", "10", "0.0125", "0.12", "安装工程"}}));
}

TEST_F(ResourceBuildersTest, RCJSummaryOfThePriceTables) {
  const std::vector<std::string> fields = {"类别", "序号", "编码", "名称",     "单位",    "数量",
                                           "单价", "合价", "型号", "单位工程", "专业工程"};
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillRCJSummary(); });
  EXPECT_EQ(
      Rows(D("frxDBDataset1"), fields),
      (Table{
          {"人工", "1", "R001", "综合人工", "工日", "3.5", "100", "350", "", "1#楼", "建筑工程"},
          {"材料", "1", "C001", "水", "m3", "10", "5", "50", "", "1#楼", "建筑工程"},
          {"机械", "1", "J001", "挖掘机", "台班", "0.1", "1000", "100", "1m3", "1#楼", "建筑工程"},
          {"甲供材料", "1", "Z001", "钢筋", "t", "2", "4000", "8000", "HRB400", "1#楼",
           "建筑工程"}}));
  EXPECT_EQ(Cell(D("frxDBDataset1"), 0, "MonGUID"), p.u1->unit->UnitId);
  EXPECT_EQ(Cell(D("frxDBDataset1"), 0, "UnitGUID"), p.build->specialty->FileId);
  EXPECT_EQ(variables.at("Prj_ProjectName"), "综合楼工程");
  // A price table whose page the settings hide for this side is left out.
  env.SetConfig("ZVisible", "ts_Unit_JG", "0");
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillRCJSummary(); });
  EXPECT_EQ(D("frxDBDataset1").RowCount(), 3u);
  // Only the selected specialties.
  Run(0, {p.install->specialty->FileId}, [](TfrmPrintReport& f) { f.FillRCJSummary(); });
  EXPECT_EQ(D("frxDBDataset1").RowCount(), 0u);
}

// Changes one stored cell of 建筑工程's bill grid (row in tree order, by record field).
void EditStoredBill(TProjectSession& s, TProjectNode* node, size_t row, const std::string& field,
                    const std::string& text) {
  ASSERT_TRUE(s.LoadSingleNode(node, true));
  ASSERT_TRUE(s.LoadSectionList(node));
  TreeList& bill = *s.Grid("TreeList_Section");
  ASSERT_NE(bill.AbsoluteNode(row), nullptr);
  bill.AbsoluteNode(row)->SetText(size_t(ColOf(bill, field)), text);
  SaveSpecialty(s, node);
}

// Damaged detail lines stop the report with a message naming the place: printing the bill
// without them would show wrong totals.
TEST_F(ResourceBuildersTest, DamagedDetailLinesStopTheReport) {
  EditStoredBill(*s, p.build, 0, "人材机", "TLDP1:AAAA");
  try {
    Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillUnitPriceAnalysis(0); });
    ADD_FAILURE() << "no error";
  } catch (const reports::EReportBuildError& e) {
    EXPECT_NE(std::string(e.what()).find("人材机明细数据已损坏"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("1#楼 / 建筑工程"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(presenter.calls.empty()) << "the report ran";
}

// A quota row without a number still prints (the number stays empty).
TEST_F(ResourceBuildersTest, QuotaWithoutNumberPrintsWithoutOne) {
  EditStoredBill(*s, p.build, 1, "序号", "");
  Run(0, AllIds(), [](TfrmPrintReport& f) { f.FillQuotaResourceAnalysis(0); });
  EXPECT_EQ(Rows(D("DE"), {"Id", "IId", "Code"}),
            (Table{{"", "1", "1-1"}, {"4", "2", "1-2"}, {"2", "3", "2-1"}}));
}

}  // namespace
}  // namespace tl::test
