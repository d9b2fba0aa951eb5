// Every template shipped without a data builder renders a synthetic project: the PDF's text holds
// the names and the amounts (in figures and in words) it is meant to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tests/common/tools.h"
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

// A grey page rendered by pdftoppm (a P5 file): width, height and one byte per pixel.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const { return static_cast<unsigned char>(pixels[size_t(y) * width + x]); }
};

GreyPage ReadPgm(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::string magic;
  int maxval = 0;
  GreyPage page;
  in >> magic >> page.width >> page.height >> maxval;
  in.get();  // the one white-space byte before the pixels
  if (magic != "P5" || maxval != 255 || page.width <= 0 || page.height <= 0) return {};
  page.pixels.resize(size_t(page.width) * size_t(page.height));
  in.read(page.pixels.data(), std::streamsize(page.pixels.size()));
  if (!in) return {};
  return page;
}

// 材料暂估单价表 of each side: a material whose name needs three lines beside a short model
// makes the row taller, and every cell of the row is framed down to the row's end: the lines of
// 规格型号 (and of every other cell) meet the row's bottom line. Checked on the prepared page
// and on the page drawn at 300 dpi (each millimetre 300 / 25.4 pixels).
TEST(ShippedTemplates, EstimatedMaterialRowFramesMeet) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftoppm"));
  MemTable rows;
  for (const char* field : {"序号", "材料名称", "规格型号", "计量单位", "暂估单价(元)", "备注",
                            "单位工程", "专业工程", "UnitGUID"})
    rows.AddField(field, FieldType::String, 200);
  const size_t r = rows.Append();
  const char* values[] = {
      "1",     "预拌混凝土C30（泵送，含外加剂及运输至现场浇筑点的全部费用，按图示部位）",
      "C30",   "m3",
      "480",   "",
      "1号楼", "建筑工程",
      "{U1}"};
  for (size_t i = 0; i < std::size(values); ++i) rows.Set(r, i, Value(std::string(values[i])));
  const std::string dir = ScratchDir("frames");
  for (const char* side : {"招标报表", "投标报表", "控制价报表"}) {
    SCOPED_TRACE(side);
    const std::string fr3 = std::string(TL_BINARY_DIR) + "/data/" + side + "/材料暂估单价表.fr3";
    ASSERT_TRUE(fs::exists(fs::u8path(fr3))) << fr3;
    ReportEngine engine(LoadTemplateFile(fr3));
    RegisterReportFunctions(engine);
    engine.SetDataset("frxDBDataset1", &rows);
    const PreparedReport prepared = engine.Prepare();
    ASSERT_FALSE(prepared.pages.empty());
    std::map<std::string, PreparedItem> cells;
    for (const PreparedItem& it : prepared.pages[0].items)
      if (it.name.size() == 2 && it.name[0] == 'D') cells[it.name] = it;
    ASSERT_EQ(cells.size(), 6u);
    const PreparedItem& name = cells["D1"];
    const PreparedItem& model = cells["D2"];
    ASSERT_GT(name.h, 7.0 + 3.0) << "the long name wraps onto more lines";
    const double top = name.y, bottom = name.y + name.h;
    for (const auto& [n, cell] : cells) {
      EXPECT_NEAR(cell.y, top, 1e-6) << n;
      EXPECT_NEAR(cell.y + cell.h, bottom, 1e-6) << n << " stops short of the row's bottom";
    }

    const std::string pdf = dir + "/" + side + ".pdf";
    ExportPdf(prepared, pdf, side);
    ASSERT_EQ(
        RunCommand("pdftoppm -gray -r 300 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir + "/page'")
            .status,
        0);
    const GreyPage page = ReadPgm(dir + "/page.pgm");
    ASSERT_GT(page.width, 0);
    auto px = [](double mm) { return int(mm * 300 / 25.4 + 0.5); };
    // A frame line is 0.2 mm (2.4 pixels) wide: the darkest pixel within two pixels of where it
    // should be.
    auto inked = [&](int x, int y, bool vertical) {
      int darkest = 255;
      for (int d = -2; d <= 2; ++d)
        darkest = std::min(darkest, vertical ? page.At(x + d, y) : page.At(x, y + d));
      return darkest < 128;
    };
    // The vertical lines on both sides of 规格型号 run from the row's top to its bottom.
    for (double x : {model.x, model.x + model.w})
      for (double y = top + 0.5; y <= bottom - 0.5; y += 0.25)
        ASSERT_TRUE(inked(px(x), px(y), true)) << "a gap in the line at x " << x << " mm, y " << y
                                               << " mm (row " << top << " to " << bottom << ")";
    // The row's bottom line runs under 规格型号 as under the name.
    for (const PreparedItem* cell : {&name, &model})
      for (double x = cell->x + 0.5; x <= cell->x + cell->w - 0.5; x += 0.5)
        ASSERT_TRUE(inked(px(x), px(bottom), false)) << cell->name << " at x " << x << " mm";
  }
}

}  // namespace
}  // namespace tl::reports::testing
