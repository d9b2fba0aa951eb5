// Report watermarks: a PDF stamped through the real Pdfkiln.dll, the messages when the PDF or
// the library is missing, and the background picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_watermarks.h"
#include "tests/common/scripted_user_io.h"
#include "tests/reports/report_test_util.h"
#include "tests/common/tools.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

// The library the build made, in the binary folder.
std::string BuiltLibrary() {
  // A non-empty TL_BINARY_DIR in the environment overrides the build-time folder.
  const char* env = std::getenv("TL_BINARY_DIR");
  return std::string(env && *env ? env : TL_BINARY_DIR) + "/Pdfkiln.dll";
}

// Default settings except for the library path.
WatermarkSettings WithBuiltLibrary() {
  WatermarkSettings s;
  s.libraryPath = BuiltLibrary();
  return s;
}

// The read's result is ignored, so a missing file gives an empty string.
std::string Slurp(const std::string& path) {
  std::string out;
  ReadWholeFile(path, out);
  return out;
}

// A single page with known text, so both the body and the stamp can be searched for afterwards.
std::string MakePdf(const std::string& path) {
  ReportEngine e(LoadTemplateText(R"(<report name="r"><page>
    <band type="report-title" height="10">
      <text name="T" left="0" top="0" width="100" height="8">正文内容</text>
    </band></page></report>)"));
  ExportPdf(e.Prepare(), path);
  return path;
}

TEST(ReportWatermarks, PdfStampedThroughPdfkilnIsSearchable) {
  ASSERT_TRUE(fs::exists(BuiltLibrary()));
  const std::string dir = testing::ScratchDir("wm") + "/";
  const std::string pdf = MakePdf(dir + "1.pdf");
  ScriptedUserIO io;
  TPDFReportWatermarks wm(io, WithBuiltLibrary());
  // Only the first text is stamped on a PDF; the second must not appear in the output.
  wm.AddText("某某工程[非正式投标文件]");
  wm.AddText("第二行不用");
  wm.Execute(pdf);
  // The streamed io.shown[0] is only evaluated when the check fails, and shown is not empty then.
  EXPECT_TRUE(io.shown.empty()) << io.shown[0].text;
  // An exit status of 0 from qpdf --check means the stamped file is still a well-formed PDF.
  EXPECT_EQ(RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1").status, 0);
  // The stamp runs at 45 degrees: read it in content order, blanks dropped.
  const std::string text = RunCommand("pdftotext -q -raw '" + pdf + "' - | tr -d ' \\n'").out;
  EXPECT_NE(text.find("正文内容"), std::string::npos);
  EXPECT_NE(text.find("某某工程[非正式投标文件]"), std::string::npos) << text;
  EXPECT_EQ(text.find("第二行不用"), std::string::npos);
}

// The PDF is checked before the library, so when both are missing, or the library path is empty,
// only the PDF message is shown.
TEST(ReportWatermarks, MessagesInOrderPdfThenLibrary) {
  const std::string dir = testing::ScratchDir("wm_missing") + "/";
  const std::string noLib = dir + "lib/Pdfkiln.dll";
  struct Case {
    bool pdfExists;
    std::string lib;
    const char* message;  // empty: nothing shown
  } cases[] = {
      {false, noLib, "添加水印码失败，PDF文件不存在"},  // both missing: only the PDF is told
      {true, noLib, "添加水印码失败，缺少Pdfkiln.dll"},
      {false, "", "添加水印码失败，PDF文件不存在"},
  };
  // Its bytes are kept so the end of the test can show that no failing run touched the file.
  const std::string pdf = MakePdf(dir + "a.pdf");
  const std::string before = Slurp(pdf);
  for (const auto& c : cases) {
    ScriptedUserIO io;
    WatermarkSettings s;
    s.libraryPath = c.lib;
    TPDFReportWatermarks wm(io, s);
    wm.AddText("水印");
    wm.Execute(c.pdfExists ? pdf : dir + "none.pdf");
    // Each failing run shows exactly one message, captioned 提示.
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].text, c.message);
    EXPECT_EQ(io.shown[0].caption, "提示");
  }
  EXPECT_EQ(Slurp(pdf), before);  // nothing changed
}

TEST(ReportWatermarks, BrokenLibraryAndNoTexts) {
  const std::string dir = testing::ScratchDir("wm_broken") + "/";
  const std::string pdf = MakePdf(dir + "a.pdf");
  ASSERT_TRUE(WriteFileAtomic(dir + "Pdfkiln.dll", "not a library"));
  ScriptedUserIO io;
  WatermarkSettings s;
  s.libraryPath = dir + "Pdfkiln.dll";
  TPDFReportWatermarks broken(io, s);
  broken.AddText("水印");
  broken.Execute(pdf);
  ASSERT_EQ(io.shown.size(), 1u);
  // rfind(..., 0) == 0 checks that the message starts with the load failure and the library's full
  // path.
  EXPECT_EQ(io.shown[0].text.rfind("加载Pdfkiln.dll失败\n无法加载程序库“" + dir + "Pdfkiln.dll”", 0), 0u)
      << io.shown[0].text;

  ScriptedUserIO quiet;
  TPDFReportWatermarks none(quiet, WithBuiltLibrary());
  // No text was added, so Execute returns without touching the PDF or showing anything.
  none.Execute(pdf);  // no text: nothing happens, nothing is said
  EXPECT_TRUE(quiet.shown.empty());

  // Without PDFConfig the library must offer a coloured stamp; ours does not: no stamp.
  ScriptedUserIO io2;
  WatermarkSettings ex = WithBuiltLibrary();
  ex.PDFConfig = false;
  TPDFReportWatermarks coloured(io2, ex);
  coloured.AddText("彩色水印");
  coloured.Execute(pdf);
  EXPECT_TRUE(io2.shown.empty());
  EXPECT_EQ(RunCommand("pdftotext -q '" + pdf + "' -").out.find("彩色水印"), std::string::npos);
}

// The picture watermark draws its texts into a Width by Height image and saves it at the given
// path.
TEST(ReportWatermarks, BackgroundPicture) {
  const std::string dir = testing::ScratchDir("wm_img") + "/";
  ScriptedUserIO io;
  // With one text the picture is refused: one message is shown and no file is written.
  TImageReportWatermarks one(io, {});
  one.AddText("只有一行");
  one.Height = 100;
  one.Width = 100;
  one.Execute(dir + "back.jpg");
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "添加水印码失败");
  EXPECT_FALSE(fs::exists(dir + "back.jpg"));

  TImageReportWatermarks img(io, {});
  img.AddText("某工程");
  img.AddText("WM-7");
  img.Height = 1123;
  img.Width = 794;
  img.Execute(dir + "back.jpg");
  // Still one message, so the second, two-text run added none.
  EXPECT_EQ(io.shown.size(), 1u);
  ASSERT_TRUE(fs::exists(dir + "back.jpg"));
  ASSERT_TRUE(tl::test::ToolInstalled("identify"));
  // Width 794 and Height 1123 come out as 794x1123, so Width is the horizontal size.
  EXPECT_EQ(RunCommand("identify -format '%m %wx%h' '" + dir + "back.jpg'").out, "JPEG 794x1123");
  // Grey text on white: the picture is not blank.
  const std::string mean = RunCommand("identify -format '%[fx:mean]' '" + dir + "back.jpg'").out;
  // A pure white picture has a mean of 1, so anything below 0.999 shows that text was drawn.
  EXPECT_LT(std::stod(mean), 0.999) << mean;
}

}  // namespace
}  // namespace tl::reports
