// The shipped insert-page and summary templates, run through the report entry point on the
// fixture project of each mode, drawn to PDF and read back with pdftotext: the names and the
// hand-computed totals are on the pages, every page names the project, and the page count the
// footer prints is the document's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tests/reports/builders_insert/insert_fixture.h"
#include "tests/common/tools.h"

namespace tl {
namespace {

using namespace tl::test;

enum class Side { Tender, Bid, ControlPrice };

struct TemplateCase {
  Side side;
  std::string name;
  reports::ReportBuilder builder;
  std::vector<std::string> texts;  // must all be on the pages
  int pages;                       // expected page count
  std::vector<std::string> absent = {};  // must be on none of the pages
  // Rows the case adds to 建筑工程 of 1# (none: the fixture as it is).
  std::function<void(InsertEnv&)> moreInS1 = {};
};

std::string RunText(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

size_t Count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

const char* SideName(Side s) {
  return s == Side::Tender ? "招标报表" : s == Side::Bid ? "投标报表" : "控制价报表";
}

void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << SideName(c.side) << "/" << c.name;
}

class InsertTemplatesTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(InsertTemplatesTest, RendersTheBuiltDatasetToPdf) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  const TemplateCase& c = GetParam();
  InsertEnv env(c.side == Side::Tender, c.side == Side::ControlPrice);
  env.BuildProject(c.moreInS1);
  const std::string folder = env.app + SideName(c.side) + "/";
  ASSERT_TRUE(std::filesystem::exists(folder + c.name + ".fr3")) << folder + c.name;
  ASSERT_TRUE(std::filesystem::exists(folder + c.name + ".rpm"));

  // The name goes to the builder it was made for.
  const auto built = reports::BuilderOfReport(*env.session, c.name, -1, false);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built, c.builder) << reports::ReportBuilderName(*built);

  env.services.presenter = &env.presenter;
  const std::vector<std::string> ids = reports::AllSpecialtyIds(*env.session);
  try {
    ASSERT_TRUE(
        reports::PrintReportByName(*env.session, env.io, env.services, c.name, 1, &ids, -1, false));
  } catch (const std::exception& e) {
    FAIL() << c.name << ": " << e.what();
  }
  ASSERT_EQ(env.presenter.names, std::vector<std::string>{c.name});
  EXPECT_TRUE(env.io.shown.empty()) << env.io.shown.front().text;
  // The background watermark picture lives only while the run does; the text is what counts.
  reports::PreparedReport pages = env.presenter.last;
  for (auto& page : pages.pages) page.background.clear();
  EXPECT_EQ(int(pages.pages.size()), c.pages);

  const std::string pdf = env.root + "out.pdf";
  reports::ExportPdf(pages, pdf, c.name);
  // pdftotext leaves out the spaces between CJK glyphs and digits; compare without spaces.
  std::string text = RunText("pdftotext -enc UTF-8 '" + pdf + "' -");
  std::erase(text, ' ');
  ASSERT_FALSE(text.empty());
  for (std::string t : c.texts) {
    std::erase(t, ' ');
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  }
  for (std::string t : c.absent) {
    std::erase(t, ' ');
    EXPECT_EQ(text.find(t), std::string::npos) << t << "\n" << text;
  }
  // Every page carries the project's name and its place in the document.
  EXPECT_EQ(Count(text, "工程名称：滨江花园"), pages.pages.size()) << text;
  const std::string of = "共" + std::to_string(pages.pages.size()) + "页";
  EXPECT_EQ(Count(text, of), pages.pages.size()) << text;
}

using B = reports::ReportBuilder;

// The 计日工 table of 建筑工程 (1#), laid out as its template is, priced by hand: 人工 电工 8 工日
// × 180.00 = 1,440.00 (人工小计 1,440.00), 材料 水泥 2 t × 450.00 = 900.00 (材料小计 900.00), 总计
// 2,340.00, which the 其他项目 table's 计日工 line takes. The form prints that table, not the
// fixture's 零星项目 (普工 10 × 120.00 = 1,200.00), and its 合计 and 本页小计 add the items only:
// 2,340.00, never 4,680.00 (the 小计 rows counted as well) or 7,020.00 (the 总计 too).
void DayWork(InsertEnv& env) {
  TreeList& g = env.G("TreeList_SRGLimited");
  AddRow(g, {{"序号", "一"}, {"名称", "人工"}, {"变量", "Unit_WorkFeeBegin"}});
  AddRow(g, {{"序号", "1"},
             {"名称", "电工"},
             {"计量单位", "工日"},
             {"数量", "8"},
             {"综合单价", "180"},
             {"合价", "1440"}});
  AddRow(g, {{"名称", "人工小计"}, {"变量", "Unit_WorkFeeTotal"}, {"合价", "1440"}});
  AddRow(g, {{"序号", "二"}, {"名称", "材料"}, {"变量", "Unit_MaterialFeeBegin"}});
  AddRow(g, {{"序号", "1"},
             {"名称", "水泥"},
             {"计量单位", "t"},
             {"数量", "2"},
             {"综合单价", "450"},
             {"合价", "900"}});
  AddRow(g, {{"名称", "材料小计"}, {"变量", "Unit_MaterialFeeTotal"}, {"合价", "900"}});
  AddRow(g, {{"名称", "总计"}, {"变量", "Unit_Sum_Total"}, {"合价", "2340"}});
}
const std::vector<std::string> kDayWorkTexts = {
    "计日工表", "编号", "项目名称", "电工", "工日", "8.00", "180.00", "1,440.00", "人工小计",
    "水泥", "450.00", "900.00", "材料小计", "总计", "合计", "本页小计", "2,340.00"};
const std::vector<std::string> kDayWorkAbsent = {"普工", "1,200.00", "4,680.00", "7,020.00"};

// A table's own 合计 row as its template ends it (`total` its 变量, the sum of the lines above
// it): the form's 合计 and 本页小计 add the lines, not that row once more.
std::function<void(InsertEnv&)> TotalRow(const char* grid, const char* total, const char* amount) {
  return [=](InsertEnv& env) {
    AddRow(env.G(grid), {{"名称", "合计"}, {"变量", total}, {"合价", amount}});
  };
}

// Figures of the fixture (insert_fixture.h). Specialty pages: 建筑工程 of 1#, 安装工程 of 1#,
// 建筑工程 of 2# (blank rows), one page each.
const std::vector<TemplateCase> kCases = {
    {Side::Tender,
     "分部分项工程量清单",
     B::InsertPage,
     {"分部分项工程量清单", "单位工程：1#住宅楼", "专业工程：安装工程", "单位工程：2#住宅楼",
      "010101001001", "平整场地", "挖基础土方", "030411001001", "配管", "100.00", "50.00",
      "200.00"},
     3,
     {"人工平整场地", "场地碾压", "人工挖基坑"}},
    {Side::Bid,
     "分部分项工程量清单与计价表",
     B::InsertPage,
     {"分部分项工程量清单与计价表", "1#住宅楼", "挖基础土方", "100.00", "500.00", "40.00",
      "2,000.00", "2,500.00", "本页小计"},
     3,
     {"人工平整场地", "场地碾压", "人工挖基坑"}},
    {Side::ControlPrice,
     "分部分项工程量清单与计价表",
     B::InsertPage,
     {"分部分项工程量清单与计价表", "2,500.00", "030411001001", "200.00"},
     3,
     {"人工平整场地", "人工挖基坑"}},
    {Side::Bid,
     "措施项目清单与计价表（一）",
     B::InsertPage,
     {"措施项目清单与计价表（一）", "安全文明施工费", "夜间施工增加费", "40.00", "15.00", "55.00"},
     3},
    {Side::Bid,
     "措施项目清单与计价表（二）",
     B::InsertPage,
     {"措施项目清单与计价表（二）", "综合脚手架", "基础模板", "800.00", "1,200.00", "2,000.00"},
     3,
     {"钢管脚手架", "20-1"}},
    {Side::Tender,
     "其他项目清单与计价汇总表",
     B::InsertPage,
     {"其他项目清单与计价汇总表", "暂列金额", "计日工", "10,000.00", "16,350.00"},
     3,
     // 合计 adds the numbered lines: 10,000 + 5,000 + 1,200 + 150, not 2.1 (a part of 暂估价,
     // 26,550.00 with it) nor the table's own 合计 row (32,700.00; 42,900.00 with both).
     {"26,550.00", "32,700.00", "42,900.00"},
     [](InsertEnv& env) {
       TreeList& other = env.G("TreeList_Unit_Other");
       AddRow(other, {{"序号", "2.1"}, {"名称", "材料(工程设备)暂估价"}, {"合价", "10200"}});
       AddRow(other, {{"名称", "合计"}, {"变量", "UnitOther_Total"}, {"合价", "16350"}});
     }},
    {Side::Bid,
     "暂列金额明细表",
     B::InsertPage,
     {"暂列金额明细表", "工程量偏差", "设计变更", "6,000.00", "10,000.00"},
     3,
     {"20,000.00"},  // the table's own 合计 row added once more
     TotalRow("TreeList_SLimited", "Limited_Total", "10000")},
    {Side::ControlPrice,
     "材料暂估单价表",
     B::InsertPage,
     {"材料暂估单价表", "地砖", "600x600", "85.00"},
     3},
    {Side::Bid,
     "专业工程暂估价表",
     B::InsertPage,
     {"专业工程暂估价表", "幕墙工程", "制作安装", "5,000.00"},
     3,
     {"10,000.00"},
     TotalRow("TreeList_SUnitLimited", "UnitLimited_Total", "5000")},
    {Side::Tender, "计日工表", B::InsertPage, kDayWorkTexts, 3, kDayWorkAbsent, DayWork},
    {Side::Bid, "计日工表", B::InsertPage, kDayWorkTexts, 3, kDayWorkAbsent, DayWork},
    {Side::ControlPrice, "计日工表", B::InsertPage, kDayWorkTexts, 3, kDayWorkAbsent, DayWork},
    {Side::Bid,
     "总承包服务费计价表",
     B::InsertPage,
     {"总承包服务费计价表", "发包人发包专业工程", "总包管理", "5,000.00", "150.00"},
     3,
     {"300.00"},
     TotalRow("TreeList_SServerFee", "ServerFee_Total", "150")},
    {Side::Bid,
     "规费税金项目清单与计价表",
     B::InsertPage,
     {"规费、税金项目清单与计价表", "规费", "税金", "80.00", "104.40", "184.40"},
     3},
    {Side::Bid,
     "主要材料价格表",
     B::InsertPage,
     {"主要材料价格表", "水泥", "P.O 42.5", "5,400.00", "3,600.00", "9,000.00"},
     3},
    {Side::Bid,
     "主要材料价格汇总表",
     B::SummaryPrint,
     {"主要材料价格汇总表", "水泥", "中砂", "9,000.00"},
     1},
    {Side::Bid,
     "单位工程报价汇总表",
     B::UnitQuoteSummary,
     {"单位工程报价汇总表", "分部分项工程费", "2,500.00", "3,000.00", "专业工程：安装工程"},
     2},
    {Side::ControlPrice,
     "措施项目清单计价表",
     B::MeasureListing,
     {"措施项目清单计价表", "技术措施", "组织措施", "综合脚手架", "2,055.00"},
     3},
    {Side::Bid,
     "施工组织措施项目清单",
     B::OrgMeasureList,
     {"施工组织措施项目清单", "安全文明施工费", "人工费+机械费", "55.00"},
     1},
    {Side::Bid,
     "工程项目报价汇总表",
     B::InsertPage,
     {"工程项目报价汇总表", "单位工程汇总", "1#住宅楼", "建筑工程", "安装工程", "3,000.00",
      "6,000.00", "8,500.00", "工程总价"},
     1},
};

INSTANTIATE_TEST_SUITE_P(Shipped, InsertTemplatesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TemplateCase>& i) {
                           return std::to_string(i.index);
                         });

// Every shipped insert page and summary loads and goes to one of this file's builders, in
// every folder that ships it.
TEST(InsertTemplatesShipped, EveryFolderHoldsItsForms) {
  const std::vector<std::string> both = {"措施项目清单与计价表（一）",
                                         "措施项目清单与计价表（二）",
                                         "其他项目清单与计价汇总表",
                                         "暂列金额明细表",
                                         "材料暂估单价表",
                                         "专业工程暂估价表",
                                         "计日工表",
                                         "总承包服务费计价表",
                                         "规费税金项目清单与计价表"};
  const std::string data = tl::test::ShippedDataDir();
  for (const char* folder : {"招标报表", "投标报表", "控制价报表"}) {
    std::vector<std::string> names = both;
    if (std::string(folder) == "招标报表") {
      names.push_back("分部分项工程量清单");
    } else {
      for (const char* n : {"分部分项工程量清单与计价表", "主要材料价格表", "主要材料价格汇总表",
                            "单位工程报价汇总表", "措施项目清单计价表", "施工组织措施项目清单",
                            "工程项目报价汇总表"})
        names.push_back(n);
    }
    for (const std::string& n : names) {
      const std::string base = data + folder + "/" + n;
      ASSERT_TRUE(std::filesystem::exists(base + ".fr3")) << base;
      ASSERT_TRUE(std::filesystem::exists(base + ".rpm")) << base;
      EXPECT_NO_THROW(reports::LoadTemplateFile(base + ".fr3")) << base;
    }
  }
}

}  // namespace
}  // namespace tl
