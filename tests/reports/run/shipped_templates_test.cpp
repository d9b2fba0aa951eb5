// Every template shipped without a data builder renders a synthetic project: the PDF's text holds
// the names and the amounts (in figures and in words) it is meant to show.
#include <gtest/gtest.h>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tests/reports/run/report_run_support.h"

namespace tl::reports::testing {
namespace {

TEST(ShippedTemplates, RenderTheSyntheticProject) {
  const std::vector<ProjectInfoRow> rows = {{"Prj_ProjectName", "滨江学校教学楼工程"},
                                            {"Prj_BuildCompany", "滨江区教育局"},
                                            {"Prj_TendereeNo", "BJ-2026-017"},
                                            {"Prj_Qdbj", "8800000"},
                                            {"Prj_BidderCompany", "钱塘建设集团有限公司"},
                                            {"Prj_BidderPerson", "王建国"},
                                            {"Prj_BidderPrice", "7654321.5"},
                                            {"Prj_BidderTerm", "365"},
                                            {"Prj_QualityAim", "合格"},
                                            {"Prj_Budgeteer", "李造价"},
                                            {"Prj_BidderDate", "2026-12-01"},
                                            {"Prj_BidderZFBH", "Z1"},
                                            {"Prj_BidderJYBM", "J2"}};
  struct Case {
    const char* file;
    std::vector<std::string> expected;
  } cases[] = {
      {"招标报表/封面",
       {"滨江学校教学楼工程", "招标工程量清单", "滨江区教育局", "BJ-2026-017", "造价咨询人"}},
      {"控制价报表/封面",
       {"滨江学校教学楼工程", "招标控制价", "¥8,800,000.00元", "捌佰捌拾万元整"}},
      {"投标报表/封面",
       {"滨江学校教学楼工程", "投标总价", "钱塘建设集团有限公司", "2026年12月1日"}},
      {"投标报表/投标总价",
       {"滨江区教育局", "¥7,654,321.50元", "柒佰陆拾伍万肆仟叁佰贰拾壹元伍角整", "365日历天",
        "合格", "王建国", "李造价", "¥0.00元"}},
      {"招标报表/外包装封面", {"招标文件", "滨江学校教学楼工程", "BJ-2026-017", "FZ1", "TJ2"}},
      {"投标报表/外包装封面", {"投标文件", "钱塘建设集团有限公司", "FZ1", "TJ2"}},
      {"控制价报表/外包装封面", {"投标文件", "滨江学校教学楼工程", "FZ1", "TJ2"}},
      {"招标报表/总说明", {"总说明"}},
      {"投标报表/总说明", {"总说明"}},
      {"控制价报表/总说明", {"总说明"}},
  };
  const std::string dir = ScratchDir("shipped");
  for (const Case& c : cases) {
    const std::string fr3 = std::string(TL_BINARY_DIR) + "/data/" + c.file + ".fr3";
    ASSERT_TRUE(fs::exists(fs::u8path(fr3))) << fr3;
    ASSERT_TRUE(fs::exists(fs::u8path(std::string(TL_BINARY_DIR) + "/data/" + c.file + ".rpm")));
    ReportEngine engine(LoadTemplateFile(fr3));
    RegisterReportFunctions(engine);
    SetProjectVariables(engine, rows, false);
    engine.SetVariable("安文环临", Value(std::string("0")));
    SetPackageCoverBarcodes(engine, rows);
    const std::string pdf = dir + "/out.pdf";
    ExportPdf(engine.Prepare(), pdf, c.file);
    const std::string text = Squeezed(PdfText(pdf));
    for (const std::string& want : c.expected)
      EXPECT_NE(text.find(want), std::string::npos) << c.file << ": " << want << "\n" << text;
  }
}

}  // namespace
}  // namespace tl::reports::testing
