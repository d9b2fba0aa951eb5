// Each shipped template of the fee summaries and fixed forms, run through the entry point over
// the fixture project and drawn to PDF: the text pdftotext reads holds the names and totals.
#include <gtest/gtest.h>

#include "tenderloom/reports/check_result_tree.h"
#include "tenderloom/shell/resume_record.h"
#include "tests/report_builders_fees/fees_fixture.h"

namespace tl::test::fees {
namespace {

// Checks the shipped fee-summary and fixed-form templates by rendering each one to PDF and reading
// the result back as text. Each TemplateCase picks tender or bid side, optionally switches on
// control-price mode and the rates report, and names one template. The test writes those settings
// into FeesEnv, builds the fixture project, fills in bidder info and resume records, and runs the
// report. It then squeezes the PDF text and looks for every expected string plus a page footer.
struct TemplateCase {
  bool tenderSide;
  bool controlPrice;  // bid mode, [ReportType] iType = 2
  bool withRates;     // [Other] IsSLFSpecialReport on
  std::string report;
  std::vector<std::string> expected;  // in the text, blanks removed
};

// Parameterized over TemplateCase, so each template and mode pairing runs as its own test
// instance.
class TemplatePdfTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplatePdfTest, RendersNamesAndTotals) {
  // The text is read back with the external pdftotext tool, so the test is skipped rather than
  // failed on machines without it.
  if (!reports::testing::HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const TemplateCase& c = GetParam();
  FeesEnv env(c.tenderSide);
  // Config switches go in before Build and project info after it; the test keeps that order for
  // every case.
  if (c.controlPrice) env.SetConfig("ReportType", "iType", "2");
  if (c.withRates) env.SetConfig("Other", "IsSLFSpecialReport", "1");
  env.Build();
  env.SetInfo("Prj_BidderCompany", "宏远建设集团有限公司");
  env.SetInfo("Prj_BidderPerson", "李'四'");
  // This bid price is the figure the bid-letter case expects as "¥719100元" and written out in
  // Chinese numerals.
  env.SetInfo("Prj_BidderPrice", "719100");
  env.SetInfo("Prj_BidderTerm", "365");
  env.SetInfo("Prj_QualityAim", "合格");
  env.SetInfo("Prj_BidderDate", "2026年12月1日");
  TResumeFields leader;
  leader.Name = "王'大'明";
  leader.School = "高级工程师";
  // The embedded quotes and apostrophes must appear unchanged in the output. The CRLF splits this
  // text into two expected strings, each searched for on its own.
  leader.Info = "1998年毕业于\"同济大学\"\r\n2005年起任项目经理";
  // Only resume slots 0, 1 and 4 are filled; the leader, tech and safety forms read their names
  // from these.
  env.session->ResumeRecords[0] = ResumeRecordFromFields(TResumeKind::ProjectLeader, leader);
  TResumeFields tech;
  tech.Name = "赵工";
  tech.School = "浙江大学";
  env.session->ResumeRecords[1] = ResumeRecordFromFields(TResumeKind::TechLeader, tech);
  TResumeFields safety;
  safety.Name = "孙安";
  safety.IDCard = "330101199001011234";
  env.session->ResumeRecords[4] = ResumeRecordFromFields(TResumeKind::Safety, safety);
  // Only the compliance-check report needs a saved check-result tree, and `check` is also passed
  // to Run.
  const bool check = c.report == "符合性检查报表";
  if (check) {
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
    // This fills columns 1 to 6 of the single result row. The case expects "其中:规费" and "5510" from
    // here, the unit and category joined as "教学楼—取费项目", and "共1条检查结果".
    for (auto [col, text] : std::vector<std::pair<size_t, std::string>>{
             {1, "算术"}, {2, "2"}, {3, "1.1"}, {4, "其中:规费"}, {5, "5500"}, {6, "5510"}})
      r->SetText(col, text);
    std::string err;
    ASSERT_TRUE(reports::SaveCheckResultTree(env.session->WorkDir() + reports::kCheckResultTreeFile,
                                             t, &err));
  }
  // On failure, this prints the last message shown to the user, if there is one.
  ASSERT_TRUE(env.Run(c.report, check)) << (env.io.shown.empty() ? "" : env.io.shown.back().text);
  // Exactly one presented output must result from the run.
  ASSERT_EQ(env.presenter->names.size(), 1u);
  // Blanks are removed from the extracted text, which is why the expected strings contain no
  // spaces.
  const std::string text = Squeezed(env.PdfText());
  for (const std::string& e : c.expected)
    EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
  // Every template must carry a page footer that reads page 1 of a total.
  EXPECT_NE(text.find("第1页共"), std::string::npos) << text;
}

const std::vector<std::string> kProjectSummary = {
    "城南中学改扩建工程", "教学楼", "实验楼", "2.5", "场地预备", "280,000.00", "151,500.00",
    // other total + units × counts: 2600 + 280000 × 2 + 151500
    "714,100.00"};
// With the rates report on, the expected grand total is 719,100.00, the same figure as the bidder
// price.
const std::vector<std::string> kProjectSummaryEx = {"教学楼", "整体措施项目费", "暂列金额",
                                                    "4.2",    "工程总价",       "719,100.00"};
const std::vector<std::string> kUnitSummary = {
    "单位工程：教学楼", "单位工程：实验楼", "其中:安全文明施工基本费", "280,000.00",
    "151,500.00",       "场地预备",         "其中：暂估价(元)",        "1,000.00"};
const std::vector<std::string> kFeeCalculation = {"专业工程：土建工程",
                                                  "专业工程：给排水工程",
                                                  "超高施工增加费（3项）",
                                                  "塔吊进出场",
                                                  "12,000.00",
                                                  "13,000.00",
                                                  "640.00"};

// The lambdas copy a shared figure list and append the template's own title. The two control-price
// cases and the rates case pass lists without a title appended.
INSTANTIATE_TEST_SUITE_P(
    Shipped, TemplatePdfTest,
    ::testing::Values(
        TemplateCase{false, false, false, "工程项目投标报价汇总表",
                     [] {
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
             "¥719100元", "365日历天", "宏远建设集团有限公司", "李'四'", "2026年12月1日"}}));

}  // namespace
}  // namespace tl::test::fees
