// Each shipped template of the fee summaries and fixed forms, run through the entry point over
// the fixture project and drawn to PDF: the text pdftotext reads holds the names and totals.
#include <gtest/gtest.h>

#include "tenderloom/reports/check_result_tree.h"
#include "tenderloom/project/resume_record.h"
#include "tests/reports/builders_fees/fees_fixture.h"
#include "tests/common/tools.h"

namespace tl::test::fees {
namespace {

struct TemplateCase {
  bool tenderSide;
  bool controlPrice;  // bid mode, [ReportType] iType = 2
  bool withRates;     // [Other] IsSLFSpecialReport on
  std::string report;
  std::vector<std::string> expected;  // in the text, blanks removed
};

class TemplatePdfTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplatePdfTest, RendersNamesAndTotals) {
  // Fails rather than skips when pdftotext is missing, because PdfText reads the PDF back through
  // that tool.
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  const TemplateCase& c = GetParam();
  FeesEnv env(c.tenderSide);
  if (c.controlPrice) env.SetConfig("ReportType", "iType", "2");
  if (c.withRates) env.SetConfig("Other", "IsSLFSpecialReport", "1");
  env.Build();
  // These bidder rows go in after Build, because Build clears TreeList_ProjectInfo and re-adds
  // only the project name and the build company.
  env.SetInfo("Prj_BidderCompany", "宏远建设集团有限公司");
  // The quotes must survive as written: the bid letter case expects "李'四'" verbatim.
  env.SetInfo("Prj_BidderPerson", "李'四'");
  // 719100 equals the fixture's Prj_Sum_Total, so the letter expects both "¥719,100.00元" and the
  // capital numerals 柒拾壹万玖仟壹佰元整.
  env.SetInfo("Prj_BidderPrice", "719100");
  env.SetInfo("Prj_TBBZJ", "20000");
  env.SetInfo("Prj_BidderTerm", "365");
  env.SetInfo("Prj_QualityAim", "合格");
  env.SetInfo("Prj_BidderDate", "2026年12月1日");
  TResumeFields leader;
  leader.Name = "王'大'明";
  leader.School = "高级工程师";
  // The memo has embedded double quotes and a CRLF break, so the résumé case looks for each of its
  // two lines as a separate string.
  leader.Info = "1998年毕业于\"同济大学\"\r\n2005年起任项目经理";
  // Slots 0, 1 and 4 take the project leader, technical leader and safety records; the staffing
  // case expects all three names and the safety record's ID card.
  env.session->ResumeRecords[0] = ResumeRecordFromFields(TResumeKind::ProjectLeader, leader);
  TResumeFields tech;
  tech.Name = "赵工";
  tech.School = "浙江大学";
  env.session->ResumeRecords[1] = ResumeRecordFromFields(TResumeKind::TechLeader, tech);
  TResumeFields safety;
  safety.Name = "孙安";
  safety.IDCard = "330101199001011234";
  env.session->ResumeRecords[4] = ResumeRecordFromFields(TResumeKind::Safety, safety);
  // Only the check report needs the saved check-result tree, and it is run with isCheck set, which
  // makes Run pass no id list.
  const bool check = c.report == "符合性检查报表";
  if (check) {
    // Unit node 教学楼 carries its record name, id and level; a 取费项目 category sits under it, with one
    // finding under that, so the report prints "教学楼—取费项目" and counts 共1条检查结果.
    TreeList t("CheckList");
    reports::SetupCheckResultTree(t);
    TreeListNode* u = t.AddTop();
    u->SetText(reports::kCrXM, "教学楼");
    u->SetText(reports::kCrRecordName, "教学楼");
    u->SetText(reports::kCrRecordId, "U1");
    u->SetText(reports::kCrRecordLevel, "1");
    TreeListNode* cat = t.AddChild(u);
    cat->SetText(reports::kCrXM, "取费项目");
    TreeListNode* r = t.AddChild(cat);
    // Columns 1 to 6 are read back as 项目类型, 行号, 编码, 名称, 填报值 and 计算值, as the fixed-forms check test
    // shows.
    for (auto [col, text] : std::vector<std::pair<size_t, std::string>>{
             {1, "算术"}, {2, "2"}, {3, "1.1"}, {4, "其中:规费"}, {5, "5500"}, {6, "5510"}})
      r->SetText(col, text);
    std::string err;
    // Saved under kCheckResultTreeFile in the session's work folder; without that file the run
    // only shows "报表数据不存在".
    ASSERT_TRUE(reports::SaveCheckResultTree(env.session->WorkDir() + reports::kCheckResultTreeFile,
                                             t, &err));
  }
  // On failure, prints the last message the scripted io showed, if any.
  ASSERT_TRUE(env.Run(c.report, check)) << (env.io.shown.empty() ? "" : env.io.shown.back().text);
  // Exactly one preview reached the presenter, so lastPdf is this report's PDF.
  ASSERT_EQ(env.presenter->names.size(), 1u);
  const std::string text = Squeezed(env.PdfText());
  for (const std::string& e : c.expected)
    EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
  // Every case also needs the page footer, so the page numbering must be drawn.
  EXPECT_NE(text.find("第1页共"), std::string::npos) << text;
}

const std::vector<std::string> kProjectSummary = {
    "城南中学改扩建工程", "教学楼", "实验楼", "2.5", "场地预备", "280,000.00", "151,500.00",
    // other total + units × counts: 2600 + 280000 × 2 + 151500
    "714,100.00"};
// The layout with IsSLFSpecialReport on: the Prj_Other row, the 暂列金额 other item and 工程总价
// 719,100.00, which is Prj_Sum_Total.
const std::vector<std::string> kProjectSummaryEx = {"教学楼", "整体措施项目费", "暂列金额",
                                                    "4.2",    "工程总价",       "719,100.00"};
// Both units' sheets must print; 1,000.00 is the 暂估价 cell on U1's Single_Total row, and 场地预备 is
// U2's row above its Single_Total.
const std::vector<std::string> kUnitSummary = {
    "单位工程：教学楼", "单位工程：实验楼", "其中:安全文明施工基本费", "280,000.00",
    "151,500.00",       "场地预备",         "其中：暂估价(元)",        "1,000.00"};
// S1's three 超高施工增加费 rows are grouped under one heading with their count, though 大型机械进出场 sits
// between them; 13,000.00 is S1's total 500 + 300 + 12000 + 200, and 640.00 is S2's single row.
const std::vector<std::string> kFeeCalculation = {"专业工程：土建工程",
                                                  "专业工程：给排水工程",
                                                  "超高施工增加费（3项）",
                                                  "塔吊进出场",
                                                  "12,000.00",
                                                  "13,000.00",
                                                  "640.00"};

INSTANTIATE_TEST_SUITE_P(
    Shipped, TemplatePdfTest,
    ::testing::Values(
        TemplateCase{false, false, false, "工程项目投标报价汇总表",
                     [] {
                       // Copies the shared list and adds the report's own title, so that the title
                       // must be printed too.
                       auto v = kProjectSummary;
                       v.push_back("工程项目投标报价汇总表");
                       return v;
                     }()},
        TemplateCase{false, false, true, "工程项目投标报价汇总表", kProjectSummaryEx},
        TemplateCase{false, false, false, "单项工程投标报价汇总表",
                     [] {
                       auto v = kProjectSummary;
                       v.push_back("单项工程投标报价汇总表");
                       return v;
                     }()},
        TemplateCase{true, false, false, "工程项目招标控制价汇总表",
                     [] {
                       auto v = kProjectSummary;
                       v.push_back("工程项目招标控制价汇总表");
                       return v;
                     }()},
        TemplateCase{false, true, false, "工程项目招标控制价汇总表", kProjectSummary},
        TemplateCase{false, false, false, "单位工程投标报价汇总表",
                     [] {
                       auto v = kUnitSummary;
                       v.push_back("单位工程投标报价汇总表");
                       return v;
                     }()},
        TemplateCase{true, false, false, "单位工程招标控制价汇总表", kUnitSummary},
        TemplateCase{false, true, false, "单位工程招标控制价汇总表", kUnitSummary},
        TemplateCase{false, false, false, "费用计算表", kFeeCalculation},
        TemplateCase{true, false, false, "费用计算表", kFeeCalculation},
        TemplateCase{false, true, false, "费用计算表", kFeeCalculation},
        TemplateCase{false,
                     false,
                     false,
                     "符合性检查报表",
                     {"符合性检查报表", "教学楼—取费项目", "其中:规费", "5510", "共1条检查结果"}},
        TemplateCase{false,
                     false,
                     false,
                     "项目负责人简历",
                     {"项目负责人简历表", "王'大'明", "高级工程师", "1998年毕业于\"同济大学\"",
                      "2005年起任项目经理"}},
        TemplateCase{
            false, false, false, "技术负责人简历", {"技术负责人简历表", "赵工", "浙江大学"}},
        TemplateCase{false,
                     false,
                     false,
                     "管理机构配备",
                     {"项目管理机构配备情况表", "王'大'明", "赵工", "孙安", "330101199001011234"}},
        TemplateCase{
            false,
            false,
            false,
            "投标函",
            {"投标函", "致：城南区教育局", "城南中学改扩建工程", "柒拾壹万玖仟壹佰元整",
             "¥719,100.00元", "¥20,000.00元", "365日历天", "宏远建设集团有限公司", "李'四'", "2026年12月1日"}}));

}  // namespace
}  // namespace tl::test::fees

namespace tl::test::fees {
namespace {

// The unit fee summary of the list-form bill template ([MoBan] Type=2), in each report folder:
// one sheet per unit, each specialty's total and then the unit's fee rows, with the amounts
// worked out by hand in fees_fixture.h.
struct ListCase {
  // Same switches as TemplateCase; title is the sheet heading, which is the report name without
  // its parenthesised suffix.
  bool tenderSide;
  bool controlPrice;
  std::string report;
  std::string title;
};

class UnitFeeListPdfTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(UnitFeeListPdfTest, PrintsEachUnitsTotalsOnASheetOfItsOwn) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  const ListCase& c = GetParam();
  FeesEnv env(c.tenderSide);
  if (c.controlPrice) env.SetConfig("ReportType", "iType", "2");
  // Bill template 2 is the one under which the list form is offered, as the availability test
  // below checks.
  env.SetConfig("MoBan", "Type", "2");
  env.Build();
  // The report must be offered under this template; a refused one makes Run fail with a message.
  ASSERT_TRUE(reports::IsReportAvailable(*env.session, c.report, -1, false));
  ASSERT_TRUE(env.Run(c.report)) << (env.io.shown.empty() ? "" : env.io.shown.back().text);
  EXPECT_TRUE(env.io.shown.empty());
  ASSERT_EQ(env.presenter->names.size(), 1u);
  // Two prepared pages, one for each unit.
  ASSERT_EQ(env.presenter->last.pages.size(), 2u);
  const std::string text = Squeezed(env.PdfText());
  // In print order: 教学楼 (土建 100000 and 给排水 80000; the unit: 100000 × 2 + 80000), then
  // 实验楼 (土建 150000; the unit: 150000 + 场地预备 1500).
  const std::vector<std::string> inOrder = {
      c.title,           "城南中学改扩建工程",         "单位工程：教学楼",
      "土建工程100,000.00", "给排水工程80,000.00",        "单位工程造价280,000.00",
      "其中:安全文明施工基本费8,000.00", "其中:规费5,500.00", "土建工程200,000.00",
      "给排水工程80,000.00", "第1页共2页",                "单位工程：实验楼",
      "土建工程150,000.00", "场地预备1,500.00",          "单位工程造价151,500.00",
      "其中:规费4,000.00",   "土建工程150,000.00",        "第2页共2页"};
  // The search starts after the previous match, so the strings must appear in this order; e.g.
  // 土建工程100,000.00 is S1's own total and the later 土建工程200,000.00 is its fee row, 100000 × 2
  // identical.
  size_t at = 0;
  for (const std::string& want : inOrder) {
    const size_t found = text.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << " (after position " << at << ")\n" << text;
    // Resuming after the end of a match means a repeated string, such as 土建工程150,000.00, has to
    // occur twice.
    at = found + want.size();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, UnitFeeListPdfTest,
    ::testing::Values(
        ListCase{false, false, "单位工程投标报价汇总表（费用表汇总）", "单位工程投标报价汇总表"},
        ListCase{true, false, "单位工程招标控制价汇总表（费用表汇总）", "单位工程招标控制价汇总表"},
        ListCase{false, true, "单位工程招标控制价汇总表（费用表汇总）",
                 "单位工程招标控制价汇总表"}));

// The master-detail form and the list form share their builder's name test: each is offered
// under its own bill templates only, and the other one says so instead of failing in the run.
TEST(UnitFeeForms, EachIsOfferedUnderItsOwnBillTemplatesOnly) {
  struct Case {
    const char* type;
    const char* offered;
    const char* refused;
  };
  // Types 0 and 1 offer the master-detail form and type 2 the list form; each type refuses the
  // other form.
  const Case cases[] = {
      {"0", "单位工程投标报价汇总表", "单位工程投标报价汇总表（费用表汇总）"},
      {"1", "单位工程投标报价汇总表", "单位工程投标报价汇总表（费用表汇总）"},
      {"2", "单位工程投标报价汇总表（费用表汇总）", "单位工程投标报价汇总表"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FeesEnv env;
    env.SetConfig("MoBan", "Type", c.type);
    env.Build();
    EXPECT_TRUE(reports::IsReportAvailable(*env.session, c.offered, -1, false));
    EXPECT_FALSE(reports::IsReportAvailable(*env.session, c.refused, -1, false));
    EXPECT_TRUE(env.Run(c.offered));
    EXPECT_TRUE(env.io.shown.empty());
    // A refused report returns false and shows exactly one message naming it, with no preview.
    EXPECT_FALSE(env.Run(c.refused));
    ASSERT_EQ(env.io.shown.size(), 1u);
    EXPECT_EQ(env.io.shown[0].text,
              std::string("报表[") + c.refused + "]不适用于当前的清单模板");
    // Each iteration has a fresh FeesEnv, so the one name is the offered run's.
    EXPECT_EQ(env.presenter->names.size(), 1u);  // only the offered one ran
  }
}

}  // namespace
}  // namespace tl::test::fees
