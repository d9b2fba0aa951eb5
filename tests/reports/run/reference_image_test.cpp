// The bid total form drawn the same as its committed reference page: pdftoppm at a fixed
// resolution, then ImageMagick's compare counting differing pixels (a small fuzz absorbs
// anti-aliasing).
//
// The reference is reviewed like code; the test never rewrites it. When the page differs, the
// test leaves the page it drew beside the test program (tests/投标总价.actual.png in the build
// folder) and names it. Before that page replaces tests/reports/run/reference/投标总价.png, a
// reviewer looks at it whole and checks:
// - A4 upright, the title 投标总价 centred at the top;
// - every line: label on the left, value on the underline to its right, nothing cut, overlapping
//   or out of its place: 招标人 滨江区教育局; 工程名称 滨江学校教学楼工程; 投标总价（小写）
//   ¥12,345,678.90元 and （大写） 壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整; 安全文明施工费
//   ¥0.00元 and 零; 投标工期 365日历天; 质量目标 合格; 投标人 钱塘建设集团有限公司 (单位盖章);
//   法定代表人或其授权人 王建国 (签字或盖章); 编制人 李造价 with its note; 时间 2026年12月1日;
// - the watermark: the project name and the code {6F1C2D3E-...-000000000001} repeated slantwise
//   over the whole page, light grey, under the text;
// - that the change to the page is the one the change to the code meant, and nothing else.
#include <gtest/gtest.h>

#include "tests/reports/run/report_run_support.h"
#include "tests/common/tools.h"

namespace tl::reports::testing {
namespace {

constexpr const char* kReference = TL_SOURCE_DIR "/tests/reports/run/reference/投标总价.png";
constexpr int kDpi = 50;
// Pixels allowed to differ: well under one percent of the 413 x 585 page.
constexpr long kTolerance = 1500;

class ReferenceImageTest : public ReportRunTest {
 protected:
  ReferenceImageTest() : ReportRunTest(false) {}
};

TEST_F(ReferenceImageTest, BidTotalFormMatchesItsReferencePage) {
  for (const char* t : {"pdftoppm", "compare"}) ASSERT_TRUE(tl::test::ToolInstalled(t));
  env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
  s->Tree.Root()->project->WatermarkCode = "{6F1C2D3E-0000-4000-8000-000000000001}";
  SetInfo("Prj_ProjectName", "滨江学校教学楼工程");
  SetInfo("Prj_BuildCompany", "滨江区教育局");
  SetInfo("Prj_BidderPrice", "12345678.9");
  SetInfo("Prj_BidderTerm", "365");
  SetInfo("Prj_QualityAim", "合格");
  SetInfo("Prj_BidderCompany", "钱塘建设集团有限公司");
  SetInfo("Prj_BidderPerson", "王建国");
  SetInfo("Prj_Budgeteer", "李造价");
  SetInfo("Prj_BidderDate", "2026-12-01");
  ASSERT_TRUE(Run("投标总价")) << Messages();
  const std::string png = scratch + "/page";
  ASSERT_EQ(RunCommand("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" +
                       presenter->calls.at(0).pdf + "' '" + png + "'")
                .status,
            0);
  ASSERT_TRUE(fs::exists(fs::u8path(kReference)));
  // compare writes the count to stderr and exits 1 when the images differ at all.
  const CommandResult r = RunCommand("compare -metric AE -fuzz 10% '" + png + ".png' '" +
                                     std::string(kReference) + "' null: 2>&1");
  long differing = -1;
  try {
    differing = std::stol(r.out);
  } catch (...) {
    FAIL() << "compare said: " << r.out;
  }
  if (differing > kTolerance) {
    const fs::path drawn = fs::read_symlink("/proc/self/exe").parent_path() / "投标总价.actual.png";
    fs::copy_file(png + ".png", drawn, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << differing << " pixels differ from the reference; the page drawn now is "
                  << drawn.string() << " (see the top of this file before renewing the reference)";
  }
}

}  // namespace
}  // namespace tl::reports::testing
