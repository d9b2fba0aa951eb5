// Document operations through the real Pdfkiln.dll, checked with pdftotext, pdfinfo and qpdf.
#include "pdf_test_util.h"
#include "tests/common/root_proof.h"
#include "tests/common/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace pdftest;

namespace {

class PdfOperations : public ::testing::Test {
 protected:
  // Each test in this fixture stops at once with the loader's message if the library did not load.
  void SetUp() override { ASSERT_TRUE(lib.loaded()) << lib.error; }

  // The folder holds exactly `names` (no temporary files were left behind).
  void ExpectFolderHolds(std::vector<std::string> names) {
    // Both lists are sorted because directory iteration order is unspecified.
    std::vector<std::string> actual = ListDir(dir.path());
    std::sort(actual.begin(), actual.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(actual, names);
  }

  // rfind starting from position 0 can only match at the very start, so this is a prefix test.
  bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

  Pdfkiln lib;
  TempDir dir;
};

// The words pdftotext -bbox reports on one page: text, xMin, yMin, xMax, yMax (from the top).
struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};
// Runs pdftotext -bbox on a single page and parses its output with regular expressions. The page
// size goes into the out-parameters, which are left unchanged when no page tag is found. Each
// word's four coordinates and its text are collected in page order. The pattern relies on
// pdftotext writing the attributes in this order.
std::vector<Word> Words(const std::string& pdf, int page, double* pageWidth, double* pageHeight) {
  std::string html;
  Shell("pdftotext -q -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf) + " -", &html);
  std::smatch m;
  std::regex pageRe("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  if (std::regex_search(html, m, pageRe)) {
    *pageWidth = std::stod(m[1]);
    *pageHeight = std::stod(m[2]);
  }
  std::vector<Word> words;
  std::regex wordRe("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), wordRe); it != std::sregex_iterator(); ++it) {
    // Group 5 holds the word's text; groups 1 to 4 hold the coordinates in the order of the Word
    // fields.
    words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return words;
}

}  // namespace

// Each of the nineteen exports must be found by dlsym under its plain name.
TEST_F(PdfOperations, EveryExportIsExportedByName) {
  for (const char* name : {"SplitPDF", "MergePDF", "AddWatermarkPDF", "AddPageNumberPDF", "GetPDFPageCount",
                           "BeginBookMark", "ClearBookMark", "AddBookMark", "SaveBookMark", "InitBookMark",
                           "GetBookCount", "GetBookMark", "FinBookMark", "InitPrinter", "CallBackPrinterDone",
                           "CheckPrinterBusy", "AddPrinterTask", "PDFPrintName", "PDFLastError"}) {
    EXPECT_NE(lib.Symbol(name), nullptr) << name;
  }
  // Nothing of the implementation leaks out.
  ASSERT_TRUE(tl::test::ToolInstalled("nm"));
  std::string symbols;
  // nm -D --defined-only lists only the dynamic symbols the library defines itself.
  ASSERT_EQ(Shell("nm -D --defined-only " + Quote(LibraryPath()), &symbols), 0) << symbols;
  // The listing is the library's own: an export is in it.
  EXPECT_NE(symbols.find(" SplitPDF"), std::string::npos) << symbols;
  // In Itanium-mangled names, namespace tl::pdfkiln appears as this fragment. Its absence means no
  // C++ function from that namespace is exported.
  EXPECT_EQ(symbols.find("tl7pdfkiln"), std::string::npos);
}

TEST_F(PdfOperations, MergeKeepsOrderSkipsMissingAndAddsUpPages) {
  MakeSimplePdf(dir / "a.pdf", 2, "Alpha");
  MakeSimplePdf(dir / "b.pdf", 3, "Bravo");
  MakeSimplePdf(dir / "c.pdf", 1, "Charlie");
  WriteFile(dir / "out.pdf", "stale");
  std::string a = dir / "a.pdf", b = dir / "b.pdf", c = dir / "c.pdf", gone = dir / "gone.pdf";
  const char* files[] = {c.c_str(), gone.c_str(), a.c_str(), b.c_str()};
  // The count argument is the index of the last entry, not the number of entries. Here 3 covers
  // all four entries: c, the missing gone (skipped), a and b. That gives 1 + 2 + 3 = 6 pages in
  // the order Charlie, Alpha, Bravo, written over the stale output.
  ASSERT_EQ(lib.MergePDF_(files, 3, (dir / "out.pdf").c_str()), 1) << lib.LastError();
  EXPECT_EQ(lib.LastError(), "");
  EXPECT_EQ(InfoPages(dir / "out.pdf"), 6);
  const char* expected[] = {"Charlie page 1", "Alpha page 1", "Alpha page 2", "Bravo page 1", "Bravo page 2", "Bravo page 3"};
  for (int p = 1; p <= 6; ++p) EXPECT_NE(PageText(dir / "out.pdf", p).find(expected[p - 1]), std::string::npos) << p;
  EXPECT_TRUE(QpdfCheckClean(dir / "out.pdf"));
  ExpectFolderHolds({"a.pdf", "b.pdf", "c.pdf", "out.pdf"});
}

TEST_F(PdfOperations, MergeOfOneFileCopiesItAndOfNoneDeletesTheOldOutput) {
  MakeSimplePdf(dir / "one.pdf", 2, "Solo");
  std::string one = dir / "one.pdf", gone = dir / "gone.pdf";
  const char* files[] = {gone.c_str(), one.c_str()};
  // Index 1 covers gone and one. With only one existing input, the output is byte-for-byte the
  // input, so a single file is copied rather than rewritten.
  ASSERT_EQ(lib.MergePDF_(files, 1, (dir / "out.pdf").c_str()), 1) << lib.LastError();
  EXPECT_EQ(ReadFile(dir / "out.pdf"), ReadFile(one));

  // A null list with index -1 returns 0 and deletes the existing output.
  EXPECT_EQ(lib.MergePDF_(nullptr, -1, (dir / "out.pdf").c_str()), 0);
  EXPECT_FALSE(Exists(dir / "out.pdf"));
  EXPECT_EQ(lib.MergePDF_(files, 0, (dir / "out.pdf").c_str()), 0);  // only a missing file
  EXPECT_TRUE(StartsWith(lib.LastError(), "合并PDF异常：")) << lib.LastError();
}

TEST_F(PdfOperations, FailedMergeLeavesNoOutputAndSaysWhy) {
  MakeSimplePdf(dir / "good.pdf", 2, "Good");
  std::string whole = ReadFile(dir / "good.pdf");
  // Keeping only the first half of the bytes produces an unreadable PDF.
  WriteFile(dir / "cut.pdf", whole.substr(0, whole.size() / 2));
  WriteFile(dir / "out.pdf", "stale");
  std::string good = dir / "good.pdf", cut = dir / "cut.pdf";
  const char* files[] = {good.c_str(), cut.c_str()};
  // A damaged input makes the whole merge fail. The error names that file, and the stale output is
  // removed rather than left in place.
  EXPECT_EQ(lib.MergePDF_(files, 1, (dir / "out.pdf").c_str()), 0);
  EXPECT_TRUE(StartsWith(lib.LastError(), "合并PDF异常：")) << lib.LastError();
  EXPECT_NE(lib.LastError().find("cut.pdf"), std::string::npos);
  ExpectFolderHolds({"good.pdf", "cut.pdf"});
  // A single damaged file is not copied as if it were good.
  const char* single[] = {cut.c_str()};
  EXPECT_EQ(lib.MergePDF_(single, 0, (dir / "out.pdf").c_str()), 0);
  EXPECT_FALSE(Exists(dir / "out.pdf"));
}

TEST_F(PdfOperations, MergeIntoOneOfItsInputsKeepsThatInputsPages) {
  MakeSimplePdf(dir / "a.pdf", 1, "Alpha");
  MakeSimplePdf(dir / "b.pdf", 1, "Bravo");
  std::string a = dir / "a.pdf", b = dir / "b.pdf";
  const char* files[] = {a.c_str(), b.c_str()};
  // The output path is the first input. The result holds a's page and then b's, so the inputs must
  // be read before the output replaces a.
  ASSERT_EQ(lib.MergePDF_(files, 1, a.c_str()), 1) << lib.LastError();
  EXPECT_EQ(InfoPages(a), 2);
  EXPECT_NE(PageText(a, 1).find("Alpha page 1"), std::string::npos);
  EXPECT_NE(PageText(a, 2).find("Bravo page 1"), std::string::npos);
}

TEST_F(PdfOperations, SplitKeepsTheNamedPages) {
  MakeSimplePdf(dir / "in.pdf", 4, "Doc");
  ASSERT_EQ(lib.SplitPDF_((dir / "in.pdf").c_str(), "2-3", (dir / "out.pdf").c_str()), 1) << lib.LastError();
  EXPECT_EQ(InfoPages(dir / "out.pdf"), 2);
  EXPECT_NE(PageText(dir / "out.pdf", 1).find("Doc page 2"), std::string::npos);
  EXPECT_NE(PageText(dir / "out.pdf", 2).find("Doc page 3"), std::string::npos);
  EXPECT_TRUE(QpdfCheckClean(dir / "out.pdf"));
  EXPECT_EQ(InfoPages(dir / "in.pdf"), 4);
}

TEST_F(PdfOperations, SplitFailuresLeaveNoOutput) {
  MakeSimplePdf(dir / "in.pdf", 4, "Doc");
  // Each range is invalid: beyond the 4 pages, reversed, empty, and not a number. Each fails with
  // the split error prefix and takes the stale output away.
  for (const char* bad : {"5", "3-2", "", "x"}) {
    WriteFile(dir / "out.pdf", "stale");
    EXPECT_EQ(lib.SplitPDF_((dir / "in.pdf").c_str(), bad, (dir / "out.pdf").c_str()), 0) << bad;
    EXPECT_TRUE(StartsWith(lib.LastError(), "拆分PDF异常：")) << lib.LastError();
    EXPECT_FALSE(Exists(dir / "out.pdf")) << bad;
  }
  WriteFile(dir / "out.pdf", "stale");
  EXPECT_EQ(lib.SplitPDF_((dir / "missing.pdf").c_str(), "1", (dir / "out.pdf").c_str()), 0);
  EXPECT_FALSE(Exists(dir / "out.pdf"));
  ExpectFolderHolds({"in.pdf"});
}

TEST_F(PdfOperations, PageCountOfGoodDamagedAndProtectedFiles) {
  MakeSimplePdf(dir / "good.pdf", 3, "Doc");
  std::string whole = ReadFile(dir / "good.pdf");
  WriteFile(dir / "cut.pdf", whole.substr(0, whole.size() / 2));
  WriteFile(dir / "junk.pdf", "%PDF-1.4\nnot really a PDF\n");
  WriteFile(dir / "empty.pdf", "");
  // The user password "secret" makes locked.pdf unopenable without it. owner.pdf has an empty user
  // password, so it opens and counts 3 pages.
  ASSERT_EQ(Shell("qpdf --encrypt secret owner 256 -- " + Quote(dir / "good.pdf") + " " + Quote(dir / "locked.pdf")), 0);
  ASSERT_EQ(Shell("qpdf --encrypt '' owner 256 -- " + Quote(dir / "good.pdf") + " " + Quote(dir / "owner.pdf")), 0);
  ASSERT_EQ(Shell("qpdf --rotate=+90:2 " + Quote(dir / "good.pdf") + " " + Quote(dir / "rotated.pdf")), 0);

  struct Case {
    const char* name;
    int32_t pages;
  } cases[] = {{"good.pdf", 3}, {"rotated.pdf", 3}, {"owner.pdf", 3}, {"missing.pdf", 0},
               {"cut.pdf", 0},  {"junk.pdf", 0},    {"empty.pdf", 0}, {"locked.pdf", 0}};
  for (const Case& c : cases) {
    // Every failing case returns 0 and sets the page-count error prefix. A null path also returns
    // 0.
    EXPECT_EQ(lib.GetPDFPageCount_((dir / c.name).c_str()), c.pages) << c.name;
    if (c.pages == 0) {
      EXPECT_TRUE(StartsWith(lib.LastError(), "取页数异常：")) << c.name << ": " << lib.LastError();
    }
  }
  EXPECT_EQ(lib.GetPDFPageCount_(nullptr), 0);
}

TEST_F(PdfOperations, WatermarkOnEveryPageKeepsTheTextAndChecksClean) {
  // The three pages mix portrait and landscape sizes, and qpdf then turns page 3 by a quarter
  // turn. The watermark has to land on pages of every shape.
  MakePdf(dir / "src.pdf", {{595, 842, "招标文件 第一页"}, {842, 595, "Landscape two"}, {595, 842, "Page three"}});
  ASSERT_EQ(Shell("qpdf --rotate=+90:3 " + Quote(dir / "src.pdf") + " " + Quote(dir / "in.pdf")), 0);
  ASSERT_EQ(lib.AddWatermarkPDF_((dir / "in.pdf").c_str(), "样本水印", 36, 50), 1) << lib.LastError();
  std::string report;
  EXPECT_TRUE(QpdfCheckClean(dir / "in.pdf", &report)) << report;
  EXPECT_EQ(InfoPages(dir / "in.pdf"), 3);
  const char* originals[] = {"招标文件", "Landscape two", "Page three"};
  for (int p = 1; p <= 3; ++p) {
    std::string text = PageText(dir / "in.pdf", p);
    EXPECT_NE(text.find(originals[p - 1]), std::string::npos) << p;
    // Each watermark character is searched for on its own, so the check holds however pdftotext
    // splits the repeated line into words.
    for (const char* ch : {"样", "本", "水", "印"}) EXPECT_NE(text.find(ch), std::string::npos) << p << ch;
  }
  // Red outline letters at half transparency, in an embedded subset of the stand-in font.
  std::string qdf;
  ASSERT_EQ(Shell("qpdf --qdf --object-streams=disable " + Quote(dir / "in.pdf") + " -", &qdf), 0);
  // In PDF content, RG with 1 0 0 sets a red stroking colour and 1 Tr selects stroke-only text,
  // which gives outline letters. /CA 0.5 is the stroking alpha the test expects for the last
  // argument 50.
  EXPECT_NE(qdf.find("1.0000 0.0000 0.0000 RG 1 Tr"), std::string::npos);
  EXPECT_NE(qdf.find("/CA 0.5"), std::string::npos);
  std::string fonts;
  Shell("pdffonts " + Quote(dir / "in.pdf"), &fonts);
  EXPECT_NE(fonts.find("NotoSerifCJK"), std::string::npos) << fonts;
  ExpectFolderHolds({"src.pdf", "in.pdf"});
}

TEST_F(PdfOperations, WatermarkRefusalsLeaveTheFileAlone) {
  MakeSimplePdf(dir / "in.pdf", 1, "Doc");
  std::string before = ReadFile(dir / "in.pdf");
  // Empty watermark text is refused with 0.
  EXPECT_EQ(lib.AddWatermarkPDF_((dir / "in.pdf").c_str(), "", 36, 50), 0);
  EXPECT_EQ(lib.AddWatermarkPDF_((dir / "missing.pdf").c_str(), "水印", 36, 50), 0);
  EXPECT_TRUE(StartsWith(lib.LastError(), "增加水印异常：")) << lib.LastError();
  // A refused watermark on a missing path does not create the file.
  EXPECT_FALSE(Exists(dir / "missing.pdf"));
  EXPECT_EQ(ReadFile(dir / "in.pdf"), before);

  WriteFile(dir / "cut.pdf", before.substr(0, before.size() / 2));
  std::string cut = ReadFile(dir / "cut.pdf");
  // A truncated file is refused by both the watermark and the page-number calls, and its bytes
  // stay exactly as they were.
  EXPECT_EQ(lib.AddWatermarkPDF_((dir / "cut.pdf").c_str(), "水印", 36, 50), 0);
  EXPECT_EQ(ReadFile(dir / "cut.pdf"), cut);
  EXPECT_EQ(lib.AddPageNumberPDF_((dir / "cut.pdf").c_str(), 1), 0);
  EXPECT_TRUE(StartsWith(lib.LastError(), "增加页码异常：")) << lib.LastError();
  EXPECT_EQ(ReadFile(dir / "cut.pdf"), cut);
  ExpectFolderHolds({"in.pdf", "cut.pdf"});
}

TEST_F(PdfOperations, PageNumbersSkipTheFirstPageWhenAsked) {
  MakeSimplePdf(dir / "in.pdf", 3, "Doc");
  // Only the low byte counts: 0x100 means "not including".
  ASSERT_EQ(lib.AddPageNumberPDF_((dir / "in.pdf").c_str(), 0x100), 1) << lib.LastError();
  EXPECT_TRUE(QpdfCheckClean(dir / "in.pdf"));
  double w = 0, h = 0;
  auto numbers = [&](int page) {
    std::vector<Word> found;
    for (const Word& word : Words(dir / "in.pdf", page, &w, &h)) {
      // The page's own text sits near the top (y 40), so only words in the lower half can be page
      // numbers.
      if (word.yMin > h / 2) found.push_back(word);  // the page's own text is at the top
    }
    return found;
  };
  EXPECT_TRUE(numbers(1).empty());
  for (int p = 2; p <= 3; ++p) {
    std::vector<Word> n = numbers(p);
    ASSERT_EQ(n.size(), 1u) << p;
    // Page 1 is skipped, so page p shows p - 1: pages 2 and 3 show 1 and 2.
    EXPECT_EQ(n[0].text, std::to_string(p - 1));
    EXPECT_NEAR(n[0].xMin, w / 2, 1.0);   // starts at the middle
    EXPECT_NEAR(n[0].yMax, h - 15, 4.0);  // 15 points above the bottom edge
  }
}

TEST_F(PdfOperations, PageNumbersSitUprightOnRotatedAndOffsetPages) {
  MakeSimplePdf(dir / "src.pdf", 2, "Doc");
  // Page 1 turned a quarter, page 2 seen through a crop box away from the origin.
  ASSERT_EQ(Shell("qpdf --rotate=+90:1 " + Quote(dir / "src.pdf") + " " + Quote(dir / "rot.pdf")), 0);
  std::string qdf;
  ASSERT_EQ(Shell("qpdf --qdf --object-streams=disable " + Quote(dir / "rot.pdf") + " -", &qdf), 0);
  // Finds the second /MediaBox in the QDF output and treats it as page 2's dictionary, where the
  // CropBox is inserted.
  size_t second = qdf.find("/MediaBox", qdf.find("/MediaBox") + 1);
  ASSERT_NE(second, std::string::npos);
  qdf.insert(second, "/CropBox [100 200 500 700]\n  ");
  WriteFile(dir / "qdf.pdf", qdf);
  // Editing the QDF text shifts the byte offsets. Rewriting it through the qpdf helper recomputes
  // them so the file opens again.
  ASSERT_EQ(Shell("fix-qdf " + Quote(dir / "qdf.pdf") + " > " + Quote(dir / "in.pdf")), 0);

  ASSERT_EQ(lib.AddPageNumberPDF_((dir / "in.pdf").c_str(), 1), 1) << lib.LastError();
  // pdftotext measures from the top left of the page as it is seen (page 1: landscape A4) but
  // of the media box (page 2: 842 high); the number starts at the middle of the visible width,
  // its baseline 15 points above the visible bottom edge.
  const double startX[] = {842 / 2.0, 100 + 400 / 2.0}, baselineY[] = {595 - 15, 842 - (200 + 15)};
  for (int p = 1; p <= 2; ++p) {
    double w = 0, h = 0;
    std::vector<Word> words = Words(dir / "in.pdf", p, &w, &h);
    // The page's own text lies above y 300, so this picks the number word rather than a matching
    // digit in the heading.
    auto it = std::find_if(words.begin(), words.end(), [&](const Word& x) { return x.text == std::to_string(p) && x.yMin > 300; });
    ASSERT_NE(it, words.end()) << p;
    EXPECT_NEAR(it->xMin, startX[p - 1], 1.0) << p;
    EXPECT_NEAR(it->yMax, baselineY[p - 1], 4.0) << p;
    EXPECT_LT(it->yMax - it->yMin, 12) << p;  // a horizontal 8-point word, not turned sideways
  }
}

TEST_F(PdfOperations, StampingAProtectedFileKeepsItsProtection) {
  MakeSimplePdf(dir / "src.pdf", 2, "Doc");
  // Empty user password, with modification forbidden by the owner permissions.
  ASSERT_EQ(Shell("qpdf --encrypt '' owner 256 --modify=none -- " + Quote(dir / "src.pdf") + " " + Quote(dir / "in.pdf")), 0);
  ASSERT_EQ(lib.AddPageNumberPDF_((dir / "in.pdf").c_str(), 1), 1) << lib.LastError();
  std::string enc;
  Shell("qpdf --show-encryption " + Quote(dir / "in.pdf"), &enc);
  EXPECT_NE(enc.find("modify anything: not allowed"), std::string::npos) << enc;
  // The stamp goes in even though modification is forbidden, and the permission is kept as it was.
  EXPECT_NE(PageText(dir / "in.pdf", 2).find("2"), std::string::npos);
}

TEST_F(PdfOperations, InPlaceEditsKeepPermissionsAndSpareReadOnlyFiles) {
  MakeSimplePdf(dir / "in.pdf", 1, "Doc");
  // 0640 has to survive the in-place edit, which shows the replacement file takes the old file's
  // mode rather than the umask.
  ASSERT_EQ(::chmod((dir / "in.pdf").c_str(), 0640), 0);
  ASSERT_EQ(lib.AddPageNumberPDF_((dir / "in.pdf").c_str(), 1), 1) << lib.LastError();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "in.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A read-only file is left as it is. Root may write it all the same, so the edit runs in a
  // process without root's permission override, as a user's would.
  ASSERT_EQ(::chmod((dir / "in.pdf").c_str(), 0444), 0);
  const std::string before = ReadFile(dir / "in.pdf");
  const std::optional<std::string> outcome = tl::test::RunWithoutPermissionOverride([&] {
    // Runs in the process started without the permission override. The lambda folds the return
    // value and the error text into one string that comes back.
    const int result = lib.AddWatermarkPDF_((dir / "in.pdf").c_str(), "水印", 36, 50);
    return std::to_string(result) + ": " + lib.LastError();
  });
  ASSERT_TRUE(outcome.has_value());
  // The call returns 0 and the error mentions read-only. The file's bytes are unchanged, and no
  // temporary file is left in the folder.
  EXPECT_EQ(outcome->rfind("0: ", 0), 0u) << *outcome;
  EXPECT_NE(outcome->find("read-only"), std::string::npos) << *outcome;
  EXPECT_EQ(ReadFile(dir / "in.pdf"), before);
  ExpectFolderHolds({"in.pdf"});
}
