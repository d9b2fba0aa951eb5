// Project variables and the package cover's barcodes, proved on the PDF.
#include <gtest/gtest.h>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

using testing::RunCommand;

// The title band prints three bracketed names joined by '|' in one text object. BarCode and
// BarName hold the placeholders X and Y, which stay in the PDF text when nothing replaces them.
constexpr const char* kCover = R"(<report name="外包装封面"><page>
  <band type="report-title" height="60">
    <text name="Name" left="0" top="0" width="180" height="8">[Prj_ProjectName]|[Prj_Note]|[ZhaoOrTou]</text>
    <barcode name="BarCode" type="code39" left="0" top="10" width="120" height="20">X</barcode>
    <text name="BarName" left="0" top="35" width="120" height="8">Y</text>
  </band></page></report>)";

// Prepares the engine, exports a PDF into a scratch folder chosen by name, and returns what
// pdftotext reads back, so checks see the drawn text rather than engine state.
std::string Render(ReportEngine& e, const std::string& name) {
  const std::string pdf = testing::ScratchDir(name) + "/cover.pdf";
  ExportPdf(e.Prepare(), pdf);
  return RunCommand("pdftotext -q '" + pdf + "' -").out;
}

TEST(ReportProjectVariables, ValuesArePrintedNeverEvaluated) {
  ReportEngine e(LoadTemplateText(kCover));
  // One row has an empty name and must be skipped. Prj_Note holds text shaped like an expression.
  // With the last argument true, the expected text shows [ZhaoOrTou] printed as True.
  SetProjectVariables(e,
                      {{"Prj_ProjectName", "某'学校'工程"},
                       {"", "无名行不设"},
                       {"Prj_Note", "[Prj_ProjectName] + 1"},
                       {"Prj_BidderZFBH", "ab-12"}},
                      true);
  const std::string text = Render(e, "vars");
  // The quotes in the project name survive, and the note stays "[Prj_ProjectName] + 1", so values
  // are printed literally, never parsed again.
  EXPECT_NE(text.find("某'学校'工程|[Prj_ProjectName] + 1|True"), std::string::npos) << text;
}

TEST(ReportPackageCover, BarcodesFromProjectRows) {
  // Each case pairs the ZFBH and JYBM values with the text expected from the two objects. For
  // example, "ab-12" gives "FAB-12" and "x9" gives "TX9", upper-cased behind an F or T. Empty
  // values give a bare "F" and "T". A value that is not Code 39 text leaves X in place while the
  // name still updates.
  struct Case {
    std::string zfbh, jybm;
    const char *barcode, *barname;
  } cases[] = {
      {"ab-12", "x9", "FAB-12", "TX9"},
      {"含中文", "ok", "X", "TOK"},  // not Code 39 text: left as it is
      {"", "", "F", "T"},
  };
  for (const auto& c : cases) {
    // A fresh engine for each case keeps an earlier case's barcode from leaking into the next.
    ReportEngine e(LoadTemplateText(kCover));
    std::vector<ProjectInfoRow> rows = {{"Prj_ProjectName", "封面"},
                                        {"Prj_Note", "-"},
                                        {"Prj_BidderZFBH", c.zfbh},
                                        {"Prj_BidderJYBM", c.jybm}};
    SetProjectVariables(e, rows, false);
    SetPackageCoverBarcodes(e, rows);
    const std::string text = Render(e, "cover");
    EXPECT_NE(text.find(c.barcode), std::string::npos) << c.zfbh << "\n" << text;
    EXPECT_NE(text.find(c.barname), std::string::npos) << c.jybm << "\n" << text;
  }
  // This template has no BarCode object, so setting the barcodes must change nothing and Prepare
  // must not throw.
  ReportEngine plain(LoadTemplateText(R"(<report name="r"><page>
    <band type="report-title" height="10"><text name="T" left="0" top="0" width="50"
    height="8">t</text></band></page></report>)"));
  EXPECT_FALSE(TemplateHasObject(plain, "BarCode"));
  SetPackageCoverBarcodes(plain, {{"Prj_BidderZFBH", "A1"}});  // no object: nothing happens
  EXPECT_NO_THROW(plain.Prepare());
}

}  // namespace
}  // namespace tl::reports
