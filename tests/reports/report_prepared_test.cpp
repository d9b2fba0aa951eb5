// Prepared pages saved and loaded again, pictures and backgrounds, and engines on several
// threads at once (the render pool runs one per slot).
#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "report_test_util.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/prepared_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tests/common/tools.h"

namespace tl::reports {
namespace {

using testing::RunCommand;
using testing::ScratchDir;

// Landscape template covering several item kinds for the round trip: a bold growing name cell, a
// quantity cell with fill, colour, left and bottom frame and centred vertical alignment, a line
// under each row, and a summary with a barcode and a picture slot named Picture1 that SetPicture
// fills.
const char* kTemplate = R"(<report name="材料表">
<page paper="A4" orientation="landscape">
<band type="page-header" height="8"><text name="PageNo" left="0" top="0" width="270" height="6" align="center">第[Page#]页 共[TotalPages#]页</text></band>
<band type="master-data" name="M" dataset="Rcj" height="7">
<text name="Name" left="0" top="0" width="120" height="7" frame="all" stretch="grow" bold="true">[Rcj."名称"]</text>
<text name="Qty" left="120" top="0" width="40" height="7" frame="left,bottom" align="right" valign="center" stretch="band" number-format="0.000" fill="#EEEEEE" color="#CC0000">[Rcj."数量"]</text>
<line name="L" left="0" top="7" width="160" height="0" frame-width="0.3"/>
</band>
<band type="summary" height="30">
<barcode name="BarCode" left="0" top="2" width="80" height="20">ABC-123</barcode>
<picture name="Picture1" left="100" top="2" width="40" height="20" frame="all"/>
</band>
</page></report>)";

// Row i holds a name with i + 1 and a quantity of i × 0.125, so row 60 gets 59 × 0.125 = 7.375,
// printed as 7.375 by the 0.000 format.
MemTable Rcj(int n) {
  MemTable t;
  t.AddField("名称", FieldType::String, 50);
  t.AddField("数量", FieldType::Float);
  for (int i = 0; i < n; ++i) {
    size_t r = t.Append();
    t.Set(r, 0, Value("普通硅酸盐水泥P.O42.5 第" + std::to_string(i + 1) + "批"));
    t.Set(r, 1, Value(i * 0.125));
  }
  return t;
}

// Writes a 40 × 20 solid-colour PNG; pdfimages later reports exactly this size.
void WritePng(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Writes a 64 × 48 RGB JPEG one scanline at a time; each row's green value is 200 plus its index,
// at most 247, so it fits a byte.
void WriteJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 64;
  c.image_height = 48;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(64 * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < 64; ++x) {
      row[x * 3] = 240;
      row[x * 3 + 1] = static_cast<unsigned char>(200 + c.next_scanline);
      row[x * 3 + 2] = 230;
    }
    unsigned char* p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// Each test gets its own scratch directory, removed afterwards.
class ReportPrepared : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir("prepared"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ReportPrepared, SavedPagesLoadBackAndDrawTheSame) {
  MemTable rcj = Rcj(60);
  ReportEngine e(LoadTemplateText(kTemplate, "rcj.fr3"));
  e.SetDataset("Rcj", &rcj);
  WritePng(dir_ + "/p.png");
  e.SetPicture("Picture1", dir_ + "/p.png");
  PreparedReport r = e.Prepare();
  // 60 rows must spill onto a second page, so the round trip covers more than one sheet.
  ASSERT_GT(r.pages.size(), 1u);
  std::string fp3 = dir_ + "/材料表.fp3";
  // Saves the pages to an .fp3 file and loads them into a new PreparedReport.
  SavePrepared(r, fp3);
  PreparedReport back = LoadPrepared(fp3);
  ASSERT_EQ(back.pages.size(), r.pages.size());
  for (size_t p = 0; p < r.pages.size(); ++p) {
    ASSERT_EQ(back.pages[p].items.size(), r.pages[p].items.size());
    // 297 mm is the A4 width in landscape.
    EXPECT_DOUBLE_EQ(back.pages[p].width, 297);
    for (size_t i = 0; i < r.pages[p].items.size(); ++i) {
      const PreparedItem &a = r.pages[p].items[i], &b = back.pages[p].items[i];
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.text, b.text);
      EXPECT_DOUBLE_EQ(a.x, b.x);
      EXPECT_DOUBLE_EQ(a.y, b.y);
      EXPECT_DOUBLE_EQ(a.h, b.h);
      EXPECT_EQ(a.bold, b.bold);
      EXPECT_EQ(a.halign, b.halign);
      EXPECT_EQ(a.valign, b.valign);
      EXPECT_EQ(a.fill, b.fill);
      EXPECT_EQ(a.color, b.color);
      EXPECT_EQ(a.frame.left, b.frame.left);
      EXPECT_EQ(a.frame.right, b.frame.right);
      EXPECT_EQ(a.picture, b.picture);
      // For barcodes only the bar count is compared.
      EXPECT_EQ(a.bars.size(), b.bars.size());
    }
  }
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  ExportPdf(r, dir_ + "/a.pdf");
  ExportPdf(back, dir_ + "/b.pdf");
  auto ta = RunCommand("pdftotext -enc UTF-8 '" + dir_ + "/a.pdf' -");
  auto tb = RunCommand("pdftotext -enc UTF-8 '" + dir_ + "/b.pdf' -");
  // Both PDFs must extract to the same text, so the loaded pages draw what the originals did.
  EXPECT_EQ(ta.out, tb.out);
  EXPECT_NE(ta.out.find("普通硅酸盐水泥P.O42.5 第60批"), std::string::npos);
  EXPECT_NE(ta.out.find("7.375"), std::string::npos);
}

TEST_F(ReportPrepared, DamagedPreparedFilesNameTheElement) {
  struct Case {
    const char* xml;
    const char* want;
  } cases[] = {
      {"<prepared version=\"1\"><sheet><text x=\"abc\"/></sheet></prepared>", "'abc'"},
      {"<prepared version=\"2\"/>", "version"},
      {"<pages/>", "<prepared>"},
      {"<prepared version=\"1\"><sheet><blob/></sheet></prepared>", "<blob>"},
      {"<prepared version=\"1\"><sheet><text align=\"7\"/></sheet></prepared>", "alignment"},
      {"<prepared version=\"1\"><sheet>", "cannot be read"},
  };
  // Each damaged file must be refused with a message naming the fault: an unreadable number, an
  // unknown version, a wrong root, an unknown element, a bad alignment or truncated XML.
  for (const Case& c : cases) {
    std::string path = dir_ + "/bad.fp3";
    std::ofstream(path) << c.xml;
    try {
      LoadPrepared(path);
      ADD_FAILURE() << "accepted " << c.xml;
    } catch (const EReportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
  }
  // A file that does not exist is refused too.
  EXPECT_THROW(LoadPrepared(dir_ + "/none.fp3"), EReportError);
  // A file without sheets loads, but there is nothing to draw: no empty PDF is claimed.
  std::ofstream(dir_ + "/empty.fp3") << "<prepared version=\"1\"/>";
  PreparedReport none = LoadPrepared(dir_ + "/empty.fp3");
  EXPECT_TRUE(none.pages.empty());
  EXPECT_THROW(ExportPdf(none, dir_ + "/empty.pdf"), EReportError);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/empty.pdf"));
}

TEST_F(ReportPrepared, PicturesAndBackgroundAreDrawn) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdfimages"));
  MemTable rcj = Rcj(3);
  ReportEngine e(LoadTemplateText(kTemplate, "rcj.fr3"));
  e.SetDataset("Rcj", &rcj);
  WritePng(dir_ + "/p.png");
  WriteJpeg(dir_ + "/back.jpg");
  e.SetPicture("Picture1", dir_ + "/p.png");
  e.SetBackground(dir_ + "/back.jpg");
  PreparedReport r = e.Prepare();
  ExportPdf(r, dir_ + "/pic.pdf");
  auto list = RunCommand("pdfimages -list '" + dir_ + "/pic.pdf'");
  // pdfimages -list prints width and height in padded columns; finding both sizes shows the
  // picture and the background were embedded.
  EXPECT_NE(list.out.find("   40    20 "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("   64    48 "), std::string::npos) << list.out;
  // A picture that is no picture fails the export and leaves no file behind.
  std::ofstream(dir_ + "/junk.png") << "not a picture";
  // The picture file is only read at export: Prepare still succeeds with the junk file.
  e.SetPicture("Picture1", dir_ + "/junk.png");
  PreparedReport bad = e.Prepare();
  EXPECT_THROW(ExportPdf(bad, dir_ + "/junk.pdf"), EReportError);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/junk.pdf"));
  // Neither the target nor a .part file of that name may remain after the failure.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/junk.pdf.part"));
}

TEST_F(ReportPrepared, EnginesOnSeveralThreadsAtOnce) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  MemTable rcj = Rcj(80);
  // The template is loaded once and shared by all threads; each thread builds its own engine over
  // it and reads the same table.
  ReportTemplate t = LoadTemplateText(kTemplate, "rcj.fr3");
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed; an empty string means the thread
  // succeeded.
  std::vector<std::string> errors(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      try {
        ReportEngine e(t);
        e.SetDataset("Rcj", &rcj);
        ExportPdf(e.Prepare(), dir_ + "/t" + std::to_string(i) + ".pdf");
      } catch (const std::exception& ex) {
        errors[i] = ex.what();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& err : errors) EXPECT_EQ(err, "");
  auto first = RunCommand("pdftotext -enc UTF-8 '" + dir_ + "/t0.pdf' -");
  EXPECT_NE(first.out.find("第80批"), std::string::npos);
  // Every thread's PDF must extract to the same text as thread 0's, so concurrent engines do not
  // disturb each other's output.
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(
        RunCommand("pdftotext -enc UTF-8 '" + dir_ + "/t" + std::to_string(i) + ".pdf' -").out,
        first.out);
}

}  // namespace
}  // namespace tl::reports
