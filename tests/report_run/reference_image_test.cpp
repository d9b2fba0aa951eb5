// The bid total form drawn the same as its committed reference page: pdftoppm at a fixed
// resolution, then ImageMagick's compare counting differing pixels (a small fuzz absorbs
// anti-aliasing). Set TL_UPDATE_REPORT_REFERENCE=1 to rewrite the reference after a deliberate
// layout change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/report_run/report_run_support.h"

namespace tl::reports::testing {
namespace {

constexpr const char* kReference = TL_SOURCE_DIR "/tests/report_run/reference/投标总价.png";
constexpr int kDpi = 50;
// Pixels allowed to differ: well under one percent of the 413 x 585 page.
constexpr long kTolerance = 1500;

class ReferenceImageTest : public ReportRunTest {
 protected:
  ReferenceImageTest() : ReportRunTest(false) {}
};

TEST_F(ReferenceImageTest, BidTotalFormMatchesItsReferencePage) {
  if (!HaveTool("pdftoppm") || !HaveTool("compare")) GTEST_SKIP() << "pdftoppm or compare missing";
  env.ctx->setInfo.FileState = kFileStateBidFile;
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
  if (std::getenv("TL_UPDATE_REPORT_REFERENCE")) {
    fs::copy_file(png + ".png", fs::u8path(kReference), fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "reference rewritten";
  }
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
  EXPECT_LE(differing, kTolerance) << r.out;
}

}  // namespace
}  // namespace tl::reports::testing
