// The shipped report templates of the resource and unit-price analyses: each routes to its
// builder by name, and, run through the report entry point on the project of
// resources_fixture.h, renders to a PDF whose text (pdftotext) holds the names and totals
// worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/report_lookup.h"
#include "tests/reports/builders_resources/resources_fixture.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/tools.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using reports::ReportBuilder;

// Gives the shipped template folder under the build tree, with a trailing slash so that a template
// name and extension can be appended directly.
std::string Shipped(const std::string& folder) {
  return std::string(TL_BINARY_DIR) + "/data/" + folder + "/";
}

// Runs pdftotext with "-" as the output file, so the page text comes back on the pipe and is
// appended in 4096-byte reads until fread returns 0. Errors go to /dev/null, and a failed popen
// returns "". A missing or unreadable PDF therefore gives empty text, and the find checks in the
// tests then fail instead of the run stopping.
std::string PdfText(const std::string& pdf) {
  std::string out;
  FILE* p = ::popen(("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// One shipped template: its name, the Config.ini [MoBan] Type written before it runs, and the
// builder and argument that ChooseReportBuilder must return for it. Source 1 separates the
// technical-measure analysis from the bill analysis, which has the same builder.
struct Shipment {
  const char* name;
  const char* billTemplateType;  // Config.ini [MoBan] Type
  ReportBuilder builder;
  int source;
};

const Shipment kShipped[] = {
    {"工程量清单综合单价分析表", "0", ReportBuilder::UnitPriceAnalysis, 0},
    {"技术措施项目清单综合单价分析表", "0", ReportBuilder::UnitPriceAnalysis, 1},
    {"工程量清单综合单价工料机分析表", "1", ReportBuilder::QuotaResourceAnalysis, 0},
    {"工程量清单综合单价计算表", "1", ReportBuilder::UnitPriceTable, 0},
    {"安装工程量清单综合单价计算表", "1", ReportBuilder::UnitPriceTable, 0},
    {"人材机汇总表", "1", ReportBuilder::RCJSummary, 0},
    {"定额分析表", "1", ReportBuilder::QuotaAnalysis, 0},
    {"措施项目分析表", "1", ReportBuilder::MeasureAnalysis, 0},
};

// The report type comes from each template's own .rpm and the bill template type from the table,
// so routing is checked with the flags a real run would pass.
TEST(ResourceTemplates, EachShippedNameRoutesToItsBuilder) {
  for (const char* folder : {"投标报表", "控制价报表"}) {
    for (const Shipment& s : kShipped) {
      SCOPED_TRACE(std::string(folder) + s.name);
      EXPECT_TRUE(fs::exists(fs::u8path(Shipped(folder) + s.name + ".fr3")));
      const auto settings = reports::ReadReportSettings(Shipped(folder) + s.name + ".rpm");
      reports::DispatchFlags flags;
      flags.ReportType = settings.ReportType;
      flags.BillTemplateType = s.billTemplateType;
      const auto choice = reports::ChooseReportBuilder(s.name, flags);
      EXPECT_EQ(choice.builder, s.builder);
      EXPECT_EQ(choice.argument, s.source);
      // Every shipped template loads (a damaged one fails here, not in front of a user).
      EXPECT_NO_THROW(reports::LoadTemplateFile(Shipped(folder) + s.name + ".fr3"));
    }
  }
  // The installation calculation form's settings carry report type 2. The rendered case relies on
  // this to get the installation specialty alone.
  EXPECT_EQ(reports::ReadReportSettings(Shipped("投标报表") + "安装工程量清单综合单价计算表.rpm")
                .ReportType,
            2);
}

class ResourceTemplatesTest : public ::testing::Test {
 protected:
  // false selects the control-price side of the program folder for every rendering test.
  ResourceTemplatesTest() : env(/*tenderSide=*/false) {}
  void SetUp() override {
    // Every test here reads its results through pdftotext, so a machine without it stops in SetUp
    // instead of failing each text check.
    ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    p = BuildResourceProject(*s);
    // The project-info row binds the variable Prj_ProjectName to the project name. The expected
    // "工程名称：综合楼工程" header text comes from this row.
    TreeList& info = *s->Grid("TreeList_ProjectInfo");
    TreeListNode* row = info.AddTop();
    row->SetText(size_t(ColOf(info, "变量")), "Prj_ProjectName");
    row->SetText(size_t(ColOf(info, "内容")), "综合楼工程");
    // The templates are copied into the test's program folder (env.app), because the report run
    // looks for them there and not in the build tree.
    for (const char* folder : {"投标报表", "控制价报表"}) {
      fs::create_directories(fs::u8path(env.app + folder));
      for (const Shipment& sh : kShipped)
        for (const char* ext : {".fr3", ".rpm"})
          fs::copy_file(fs::u8path(Shipped(folder) + sh.name + ext),
                        fs::u8path(env.app + folder + "/" + sh.name + ext),
                        fs::copy_options::overwrite_existing);
    }
  }

  // Runs the report as the report menu does (preview, all specialties) and returns the text
  // of its PDF.
  std::string Render(const std::string& name, const std::string& billTemplateType,
                     bool allSpecialties = true) {
    // Written before every run, because consecutive cases need different bill template types.
    env.SetConfig("MoBan", "Type", billTemplateType);
    RecordingPresenter presenter;
    reports::ReportServices services;
    services.presenter = &presenter;
    // The old PDF is removed first, so text left from an earlier case can never satisfy this
    // case's checks.
    const std::string pdf = env.root + "out.pdf";
    std::filesystem::remove(pdf);
    presenter.pdfPath = pdf;
    // An empty id list is the "nothing selected" run used by EmptySelectionPrintsTheEmptyForms.
    const std::vector<std::string> ids =
        allSpecialties ? reports::AllSpecialtyIds(*s) : std::vector<std::string>{};
    EXPECT_TRUE(reports::PrintReportByName(*s, io, services, name, 1, &ids, -1, false)) << name;
    // Exactly one call, a preview: no designer and no print. The PDF is only written inside
    // ShowPreview.
    EXPECT_EQ(presenter.calls, std::vector<std::string>{"preview"}) << name;
    // The page count is taken from the prepared report handed to the presenter, not from the PDF
    // text.
    pages = presenter.pages.pages.size();
    // When TL_KEEP_REPORT_PDFS names a folder, each rendered PDF is kept there under its report
    // name for inspection by eye.
    if (const char* keep = std::getenv("TL_KEEP_REPORT_PDFS"))
      fs::copy_file(fs::u8path(pdf), fs::u8path(std::string(keep) + "/" + name + ".pdf"),
                    fs::copy_options::overwrite_existing);
    return PdfText(pdf);
  }

  ResourcesEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  ResourceProject p;
  size_t pages = 0;
};

TEST_F(ResourceTemplatesTest, RenderedReportsHoldTheNamesAndTotals) {
  struct Case {
    const char* name;
    const char* billTemplateType;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
    size_t pages;  // 0: not checked
  };
  // Worked values: 204.00 is the 电缆 sum of 20.4 times the quota quantity 10, and 10.2 is its
  // amount of 1.02 times 10. The absent strings prove that a form left out the other specialties
  // or rows.
  const Case cases[] = {
      // One page per bill item (four bills); the labour, material and machine sums of B1.
      {"工程量清单综合单价分析表",
       "0",
       {"工程量清单综合单价分析表", "工程名称：综合楼工程", "单位工程：1#楼", "专业工程：建筑工程",
        "010101001001", "平整场地", "人工平整场地", "综合人工", "O'Brien's", "挖掘机", "2,031.50",
        "清单项目综合单价", "合计", "870.00", "第1页 共4页", "第4页 共4页", "石材楼地面"},
       {},
       4},
      {"技术措施项目清单综合单价分析表",
       "0",
       {"综合脚手架", "011701001001", "脚手架搭设", "2,000.00"},
       {"平整场地"},
       1},
      // Quota rows with their merged lines: 2 + 1 + 1 工日 of 综合人工 for 420.
      {"工程量清单综合单价工料机分析表",
       "1",
       {"人工平整场地", "综合人工", "420.00", "O'Neil砂", "150.00", "电缆", "专业工程：安装工程",
        "专业工程定额合价小计"},
       {},
       0},
      {"工程量清单综合单价计算表",
       "1",
       {"平整场地", "人工平整场地", "石材楼地面", "本专业清单项目合价", "550.00", "320.00"},
       {"主材"},
       3},
      // Report type 2: the installation specialty alone, with its main materials.
      {"安装工程量清单综合单价计算表",
       "1",
       {"配管", "主材", "电缆", "204.00", "垫片", "0.0125", "0.12", "10.2"},
       {"平整场地", "电线管"},
       1},
      {"人材机汇总表",
       "1",
       {"人材机汇总表", "人工", "甲供材料", "综合人工", "挖掘机", "1m3", "钢筋", "HRB400",
        "8,000.00", "350.00", "甲供材料小计（元）"},
       {},
       1},
      // 300 + 120 + 100 + 150 + 20.4 + 10.5 + 0.0125 = 700.9125
      {"定额分析表",
       "0",
       {"定额分析表", "010101001001", "平整场地", "综合人工", "O'Neil砂", "700.91"},
       {},
       0},
      {"措施项目分析表", "0", {"措施项目分析表", "综合脚手架", "塔吊", "100.00"}, {}, 1},
  };
  // Each case renders once, then looks up every expected and every absent string as a plain
  // substring of the whole PDF text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Render(c.name, c.billTemplateType);
    for (const std::string& e : c.expected)
      EXPECT_NE(text.find(e), std::string::npos) << "missing \"" << e << "\" in:\n" << text;
    for (const std::string& a : c.absent)
      EXPECT_EQ(text.find(a), std::string::npos) << "unexpected \"" << a << "\"";
    // A page count of 0 in the table means the count is not checked.
    if (c.pages) {
      EXPECT_EQ(pages, c.pages);
    }
  }
}

// Nothing selected: every form still prints its page with title and headings.
TEST_F(ResourceTemplatesTest, EmptySelectionPrintsTheEmptyForms) {
  // Each shipped form is run with no specialty selected and must still produce exactly one page
  // with its title.
  for (const Shipment& sh : kShipped) {
    SCOPED_TRACE(sh.name);
    const std::string text = Render(sh.name, sh.billTemplateType, false);
    EXPECT_NE(text.find(sh.name), std::string::npos) << text;
    EXPECT_NE(text.find("第1页 共1页"), std::string::npos) << text;
    EXPECT_EQ(pages, 1u);
  }
}

// Report type 2 is set in Config.ini before the run. The HRB400 model of the 甲供 row still has to
// reach the summary form.
TEST_F(ResourceTemplatesTest, ControlPriceFolderServesTheSameForms) {
  env.SetConfig("ReportType", "iType", "2");
  const std::string text = Render("人材机汇总表", "1");
  EXPECT_NE(text.find("HRB400"), std::string::npos) << text;
}

}  // namespace
}  // namespace tl::test
