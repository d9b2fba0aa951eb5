// The two workbook readers on workbooks made by LibreOffice (tests/fixtures/excel, see
// make_fixtures.sh and make_workbooks.py there), on damaged and hostile input, and the reader
// process with its limits.
#include "tenderloom/excel/workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tenderloom/base/text_codec.h"

namespace tl::excel {
namespace {

std::string Fixture(const char* name) {
  return std::string(TL_FIXTURES_DIR) + "/excel/" + name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempFile(const std::string& bytes) {
  char name[] = "/tmp/tl_wb_test_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  return name;
}

// The 9,000 Chinese characters make_workbooks.py puts into 清单!B3.
std::string LongText() {
  std::string out;
  for (int i = 0; i < 9000; ++i) {
    const unsigned c = 0x4E00 + unsigned(i * 7919) % 20000;
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}

// A refusal says its cause in Chinese, without English library texts or the file's path.
void ExpectChineseCause(const std::string& error, const std::string& path = "/tmp/") {
  EXPECT_FALSE(error.empty());
  bool chinese = false;
  for (unsigned char c : error) chinese = chinese || c >= 0xE4;
  EXPECT_TRUE(chinese) << error;
  EXPECT_EQ(error.find(path), std::string::npos) << error;
  for (const char* english : {"damaged", "archive", "member", "error", "cannot"})
    EXPECT_EQ(error.find(english), std::string::npos) << error;
}

class ReaderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderTest, ReadsSheetsAndCellsOfARealWorkbook) {
  std::string error;
  auto wb = OpenWorkbook(Fixture(GetParam()), &error);
  ASSERT_TRUE(wb) << error;
  ASSERT_EQ(wb->SheetCount(), 2u);
  EXPECT_EQ(wb->SheetName(0), "分部分项工程量清单");
  EXPECT_EQ(wb->SheetName(1), "说明");
  EXPECT_EQ(wb->RowCount(0), 14u);
  EXPECT_EQ(wb->ColCount(0), 6u);
  struct {
    uint32_t row, col;
    const char* text;
  } cases[] = {
      {1, 1, "工程量清单"},
      {3, 3, "项目名称"},
      {4, 1, ""},
      {5, 1, "1"},
      {5, 2, "010101001001"},
      {5, 5, "120.5"},
      {7, 5, "0.125"},
      {9, 3, "合 计"},
      {10, 1, "一"},
      {12, 6, "多行\n文字"},
      {14, 5, "1234567.891"},
      {0, 1, ""},
      {1, 0, ""},
      {100, 100, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wb->Text(0, c.row, c.col), c.text) << c.row << "," << c.col;
  EXPECT_EQ(wb->Text(1, 1, 2), "42");
  EXPECT_EQ(wb->Text(2, 1, 1), "");  // no third sheet
}

// The reader process gives what the readers give in this process.
TEST_P(ReaderTest, SameResultInThisProcess) {
  std::string error;
  auto a = OpenWorkbook(Fixture(GetParam()), &error);
  auto b = ReadWorkbookBytes(Slurp(Fixture(GetParam())), &error);
  ASSERT_TRUE(a && b) << error;
  ASSERT_EQ(a->SheetCount(), b->SheetCount());
  EXPECT_EQ(a->CellCount(), b->CellCount());
  for (uint32_t r = 1; r <= a->RowCount(0); ++r)
    for (uint32_t c = 1; c <= a->ColCount(0); ++c) EXPECT_EQ(a->Text(0, r, c), b->Text(0, r, c));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderTest, ::testing::Values("bill.xlsx", "bill.xls"));

// Formulas give their stored results, a 9,000-character cell reads whole (and the text after it
// too), dates and times as they show.
class CalcTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CalcTest, FormulaResultsLongTextAndDates) {
  std::string error;
  auto wb = OpenWorkbook(Fixture(GetParam()), &error);
  ASSERT_TRUE(wb) << error;
  ASSERT_EQ(wb->SheetCount(), 1u);
  EXPECT_EQ(wb->SheetName(0), "清单");
  struct {
    uint32_t row, col;
    std::string text;
  } cases[] = {
      {1, 4, "数量"},
      {2, 4, "7"},  // =2*3.5
      {2, 6, "87.5"},  // =D2*E2
      {3, 2, LongText()},
      {3, 4, "0.333333333333333"},  // =1/3
      {3, 6, "0.666666666666667"},
      {3, 7, "长文字之后的文字"},
      {4, 4, "120.5"},
      {4, 5, "TRUE"},  // =1>0
      {4, 6, "#DIV/0!"},
      {5, 3, "2024-01-31"},
      {5, 4, "08:30:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(wb->Text(0, c.row, c.col), c.text) << c.row << "," << c.col;
  // ="甲"&"乙": LibreOffice stores the text in .xlsx; its .xls export stores 0 for it, and the
  // reader works the text of constants out.
  EXPECT_EQ(wb->Text(0, 2, 7), "甲乙");
}

INSTANTIATE_TEST_SUITE_P(Formats, CalcTest, ::testing::Values("calc.xlsx", "calc.xls"));

TEST(WorkbookFormat, InlineStringCellsRead) {
  std::string error;
  auto wb = OpenWorkbook(Fixture("inline.xlsx"), &error);
  ASSERT_TRUE(wb) << error;
  EXPECT_EQ(wb->SheetName(0), "内联");
  EXPECT_EQ(wb->Text(0, 1, 2), "项目名称");
  EXPECT_EQ(wb->Text(0, 2, 2), "平整场地 & <特征>");
  EXPECT_EQ(wb->Text(0, 2, 4), "120.5");
  EXPECT_EQ(wb->Text(0, 3, 3), "m3");
  EXPECT_EQ(wb->Text(0, 3, 4), "7");
}

TEST(WorkbookFormat, PasswordProtectedWorkbookRefusedWithItsCause) {
  std::string error;
  EXPECT_FALSE(OpenWorkbook(Fixture("password.xls"), &error));
  EXPECT_EQ(error, "工作簿已加密（设有密码保护），不能读取。请在 Excel 中取消密码保护并保存后再导入");
}

TEST(WorkbookFormat, DetectsByContent) {
  EXPECT_EQ(DetectFormat(Slurp(Fixture("bill.xlsx"))), WorkbookFormat::Xlsx);
  EXPECT_EQ(DetectFormat(Slurp(Fixture("bill.xls"))), WorkbookFormat::Xls);
  EXPECT_EQ(DetectFormat("hello"), WorkbookFormat::Unknown);
  EXPECT_EQ(DetectFormat(""), WorkbookFormat::Unknown);
}

TEST(WorkbookFormat, DamagedInputGivesItsCauseNotAWorkbook) {
  const std::string xlsx = Slurp(Fixture("calc.xlsx"));
  const std::string xls = Slurp(Fixture("calc.xls"));
  const std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  struct {
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"", "文件不是Excel工作簿（.xls 或 .xlsx）"},
      {"not a workbook", "文件不是Excel工作簿（.xls 或 .xlsx）"},
      {xlsx.substr(0, xlsx.size() / 2), "工作簿已损坏：压缩包的目录不正确"},
      {xls.substr(0, xls.size() / 2), "工作簿已损坏："},
      {xls.substr(0, 512), "工作簿已损坏："},
      {std::string("PK\x03\x04", 4) + std::string(100, '\0'), "工作簿已损坏：压缩包的目录不正确"},
      {cfb + std::string(600, '\xff'), "工作簿已损坏："},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadWorkbookBytes(c.bytes, &error)) << c.bytes.size();
    EXPECT_EQ(error.rfind(c.cause, 0), 0u) << error;
    ExpectChineseCause(error);
    // And the same through the reader process, from a file.
    const std::string path = TempFile(c.bytes);
    std::string viaProcess;
    EXPECT_FALSE(OpenWorkbook(path, &viaProcess));
    EXPECT_EQ(viaProcess, error);
    ExpectChineseCause(viaProcess, path);
    std::remove(path.c_str());
  }
  std::string error;
  EXPECT_FALSE(OpenWorkbook("/nonexistent/x.xlsx", &error));
  EXPECT_EQ(error, "文件不存在");
}

// Damaged files found by fuzzing (on the libraries read before): the reader gives an error or a
// workbook, in this process as well, and the caller goes on.
TEST(WorkbookFormat, FuzzerFoundFilesAreHandled) {
  for (const char* name : {"freexl_crash.xls", "orcus_assert.xlsx"}) {
    std::string error;
    auto wb = ReadWorkbookBytes(Slurp(Fixture(name)), &error);
    if (!wb) ExpectChineseCause(error);
    auto viaProcess = OpenWorkbook(Fixture(name), &error);
    if (!viaProcess) ExpectChineseCause(error, Fixture(""));
  }
  std::string error;
  EXPECT_TRUE(OpenWorkbook(Fixture("bill.xls"), &error)) << error;
}

// ---- compound files written here: what LibreOffice 7.4 no longer writes ----

void Put16(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);

// A version-3 compound file (512-byte sectors) holding the given streams directly under the
// root, each padded to 4,096 bytes so it lives in regular sectors.
std::string CompoundFileOf(const std::vector<std::pair<std::u16string, std::string>>& streams) {
  std::vector<std::string> data;
  for (const auto& [name, bytes] : streams) {
    std::string d = bytes;
    if (d.size() < 4096) d.resize(4096, '\0');
    d.resize((d.size() + 511) / 512 * 512, '\0');
    data.push_back(d);
  }
  // Sector 0: the allocation table, sector 1: the directory, then the streams.
  std::vector<uint32_t> fat = {0xFFFFFFFD, 0xFFFFFFFE};
  std::vector<uint32_t> starts;
  for (const auto& d : data) {
    starts.push_back(uint32_t(fat.size()));
    const uint32_t n = uint32_t(d.size() / 512);
    for (uint32_t i = 0; i < n; ++i) fat.push_back(i + 1 < n ? uint32_t(fat.size()) + 1 : 0xFFFFFFFE);
  }
  EXPECT_LE(fat.size(), 128u);
  std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.append(16, '\0');
  Put16(out, 0x3E);
  Put16(out, 3);
  Put16(out, 0xFFFE);
  Put16(out, 9);
  Put16(out, 6);
  out.append(6, '\0');
  for (uint32_t v : {0u, 1u, 1u, 0u, 4096u, 0xFFFFFFFEu, 0u, 0xFFFFFFFEu, 0u}) Put32(out, v);
  Put32(out, 0);  // the table's own sector
  while (out.size() < 512) Put32(out, 0xFFFFFFFF);
  for (size_t i = 0; i < 128; ++i) Put32(out, i < fat.size() ? fat[i] : 0xFFFFFFFF);
  auto entry = [&](const std::u16string& name, uint8_t type, uint32_t right, uint32_t child,
                   uint32_t start, uint32_t size) {
    std::string e;
    for (char16_t c : name) Put16(e, c);
    e.resize(64, '\0');
    Put16(e, uint32_t(name.size() + 1) * 2);
    e.push_back(char(type));
    e.push_back(1);
    Put32(e, 0xFFFFFFFF);
    Put32(e, right);
    Put32(e, child);
    e.resize(116, '\0');
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    return e;
  };
  out += entry(u"Root Entry", 5, 0xFFFFFFFF, 1, 0xFFFFFFFE, 0);
  for (size_t i = 0; i < streams.size(); ++i)
    out += entry(streams[i].first, 2, i + 1 < streams.size() ? uint32_t(i + 2) : 0xFFFFFFFF,
                 0xFFFFFFFF, starts[i], uint32_t(std::max<size_t>(streams[i].second.size(), 4096)));
  out.resize(1536, '\0');  // the rest of the directory sector
  for (const auto& d : data) out += d;
  return out;
}

std::string BiffRecord(uint16_t type, const std::string& data) {
  std::string r;
  Put16(r, type);
  Put16(r, uint32_t(data.size()));
  return r + data;
}

// An Excel 5/95 (BIFF5) workbook, texts in the GBK code page 936: one sheet "清单" with a text
// and a number.
std::string Biff5Workbook() {
  auto bof = [](uint16_t kind) {
    std::string d;
    Put16(d, 0x0500);
    Put16(d, kind);
    Put16(d, 0);
    Put16(d, 1995);
    return BiffRecord(0x0809, d);
  };
  std::string cp;
  Put16(cp, 936);
  const std::string name = Utf8ToGbk("清单");
  auto boundSheet = [&](uint32_t at) {
    std::string d;
    Put32(d, at);
    d.push_back(0);
    d.push_back(0);
    d.push_back(char(name.size()));
    return BiffRecord(0x0085, d + name);
  };
  const std::string globalsHead = bof(0x0005) + BiffRecord(0x0042, cp);
  const size_t sheetAt = globalsHead.size() + boundSheet(0).size() + 4;
  std::string label;
  const std::string text = Utf8ToGbk("项目名称");
  for (uint32_t v : {0u, 0u, 15u, uint32_t(text.size())}) Put16(label, v);
  std::string number;
  for (uint32_t v : {1u, 0u, 15u}) Put16(number, v);
  const double seven = 7;
  number.append(reinterpret_cast<const char*>(&seven), 8);
  return globalsHead + boundSheet(uint32_t(sheetAt)) + BiffRecord(0x000A, "") + bof(0x0010) +
         BiffRecord(0x0204, label + text) + BiffRecord(0x0203, number) + BiffRecord(0x000A, "");
}

TEST(WorkbookFormat, ExcelNinetyFiveWorkbookReads) {
  std::string error;
  auto wb = ReadWorkbookBytes(CompoundFileOf({{u"Book", Biff5Workbook()}}), &error);
  ASSERT_TRUE(wb) << error;
  EXPECT_EQ(wb->SheetName(0), "清单");
  EXPECT_EQ(wb->Text(0, 1, 1), "项目名称");
  EXPECT_EQ(wb->Text(0, 2, 1), "7");
}

// An encrypted .xlsx is a compound file holding the encrypted package.
TEST(WorkbookFormat, EncryptedXlsxRefusedWithItsCause) {
  std::string error;
  EXPECT_FALSE(ReadWorkbookBytes(
      CompoundFileOf({{u"EncryptionInfo", "\x04\x00\x04\x00"}, {u"EncryptedPackage", "x"}}), &error));
  EXPECT_EQ(error, "工作簿已加密（设有密码保护），不能读取。请在 Excel 中取消密码保护并保存后再导入");
  // A compound file without workbook data (a Word document, say) is no workbook.
  EXPECT_FALSE(ReadWorkbookBytes(CompoundFileOf({{u"WordDocument", "x"}}), &error));
  EXPECT_EQ(error, "文件不是Excel工作簿（复合文档中没有工作簿数据）");
}

// Cells put out of order are sorted when the reader finishes; of several puts to one cell the
// last wins (a formula's STRING record after its stored number, say), and the count drops by the
// duplicates. Formula cells without a value are kept apart and found after the sort.
TEST(WorkbookCells, FinishSortsAndTheLastPutToACellWins) {
  Workbook wb;
  Workbook::Sheet& s = *wb.AddSheet("表");
  const struct {
    uint32_t row, col;
    const char* text;
  } puts[] = {{3, 1, "丙"}, {1, 2, "乙"}, {1, 1, "甲"}, {3, 1, "丙2"}, {2, 5, "x"}, {1, 2, "乙2"},
              {3, 1, "丙3"}};
  for (const auto& p : puts) ASSERT_TRUE(wb.Put(s, p.row, p.col, p.text));
  ASSERT_TRUE(wb.MarkUnknown(s, 4, 2));
  ASSERT_TRUE(wb.MarkUnknown(s, 2, 3));
  ASSERT_TRUE(wb.MarkUnknown(s, 4, 2));
  wb.Finish();
  const struct {
    uint32_t row, col;
    const char* text;
    bool unknown;
  } cells[] = {{1, 1, "甲", false}, {1, 2, "乙2", false}, {2, 5, "x", false}, {3, 1, "丙3", false},
               {2, 3, "", true},    {4, 2, "", true},     {2, 1, "", false}};
  for (const auto& c : cells) {
    EXPECT_EQ(wb.Text(0, c.row, c.col), std::string(c.text)) << c.row << "," << c.col;
    EXPECT_EQ(wb.UnknownResult(0, c.row, c.col), c.unknown) << c.row << "," << c.col;
  }
  EXPECT_EQ(wb.CellCount(), 4u);
  ASSERT_EQ(wb.SheetAt(0).cells.size(), 4u);
  EXPECT_EQ(wb.SheetAt(0).cells[1].row, 1u);  // in row, then column order
  EXPECT_EQ(wb.SheetAt(0).cells[1].col, 2u);
  EXPECT_EQ(wb.RowCount(0), 4u);
}

// ---- formula cells in BIFF8, record by record ----

// A BIFF8 formula token of a text constant: count, flags 1 (UTF-16), the characters.
std::string StrToken(const std::u16string& text) {
  std::string t{char(0x17), char(text.size()), char(1)};
  for (char16_t c : text) Put16(t, c);
  return t;
}

// A FORMULA record at (row, col), both from 0: the stored result (a number, or with `textMark`
// the mark that a text result follows in a STRING record) and the expression `rgce`.
std::string FormulaRecord(uint16_t row, uint16_t col, double number, bool textMark,
                          const std::string& rgce) {
  std::string d;
  Put16(d, row);
  Put16(d, col);
  Put16(d, 15);  // cell format
  if (textMark) {
    d += std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
  } else {
    d.append(reinterpret_cast<const char*>(&number), 8);
  }
  Put16(d, 0);   // flags
  Put32(d, 0);   // reserved
  Put16(d, uint32_t(rgce.size()));
  return BiffRecord(0x0006, d + rgce);
}

// A BIFF8 workbook of one sheet "公式" holding `cells` (the records between the sheet's BOF and
// EOF).
std::string Biff8Workbook(const std::string& cells) {
  auto bof = [](uint16_t kind) {
    std::string d;
    Put16(d, 0x0600);
    Put16(d, kind);
    d.append(12, '\0');
    return BiffRecord(0x0809, d);
  };
  auto boundSheet = [&](uint32_t at) {
    std::string d;
    Put32(d, at);
    d += std::string("\x00\x00\x02\x01", 4);  // visible worksheet; two UTF-16 characters
    Put16(d, 0x516C);                        // 公
    Put16(d, 0x5F0F);                        // 式
    return BiffRecord(0x0085, d);
  };
  const std::string head = bof(0x0005);
  const size_t sheetAt = head.size() + boundSheet(0).size() + 4;
  return head + boundSheet(uint32_t(sheetAt)) + BiffRecord(0x000A, "") + bof(0x0010) + cells +
         BiffRecord(0x000A, "");
}

// A text formula's stored result is what the sheet shows only when it is text: Excel stores it
// in a STRING record after the formula; LibreOffice's .xls export stores the number 0 instead.
// A text made of constants is worked out; any other text formula stored as a number, and a text
// mark with no STRING record after it, leaves the cell without a value and marked as such.
TEST(FormulaCells, XlsTextFormulasGiveTheirTextOrAreMarked) {
  const std::string concat = "\x08", paren = "\x15";
  const std::string space("\x19\x40\x01\x00", 4);  // one space before the next token
  std::string num15;
  {
    const double v = 1.5;
    num15 = "\x1F" + std::string(reinterpret_cast<const char*>(&v), 8);
  }
  const std::string int2("\x1E\x02\x00", 3), int3("\x1E\x03\x00", 3), mul = "\x05";
  const std::string refA1("\x44\x00\x00\x00\x00", 5);
  auto funcVar = [](int args, uint16_t id) {
    std::string t{char(0x42), char(args)};
    Put16(t, id);
    return t;
  };
  std::string stringRecord;
  {
    std::string d;
    Put16(d, 2);
    d.push_back(1);
    Put16(d, 0x7532);  // 甲
    Put16(d, 0x4E59);  // 乙
    stringRecord = BiffRecord(0x0207, d);
  }
  // A cell of a shared formula refers to the range's first cell; the expression is in the
  // SHRFMLA record after that cell's FORMULA record.
  auto exp = [](uint16_t row, uint16_t col) {
    std::string t{char(0x01)};
    Put16(t, row);
    Put16(t, col);
    return t;
  };
  auto shrfmla = [](uint16_t first, uint16_t last, const std::string& rgce) {
    std::string d;
    Put16(d, first);
    Put16(d, last);
    d += std::string("\x00\x00\x00\x02", 4);  // column A to A, reserved, used by two cells
    Put16(d, uint32_t(rgce.size()));
    return BiffRecord(0x04BC, d + rgce);
  };
  const std::string refN("\x4C\x00\x00\x00\x00", 5);  // the cell itself, relative
  std::string numberB10;  // a plain number cell after a text mark that has no STRING record
  {
    std::string d;
    for (uint32_t v : {9u, 1u, 15u}) Put16(d, v);
    const double seven = 7;
    d.append(reinterpret_cast<const char*>(&seven), 8);
    numberB10 = BiffRecord(0x0203, d);
  }
  const struct Case {
    const char* what;
    std::string records;  // the cell's records, in row `row`, column A
    uint32_t row;
    std::string text;     // the cell's text, worked out by hand from the formula
    bool unknown;
  } cases[] = {
      {"=\"含\"&\"模板\", 0 stored",
       FormulaRecord(0, 0, 0, false, StrToken(u"含") + StrToken(u"模板") + concat), 1, "含模板", false},
      {"=(\"件\"&2)& 1.5",
       FormulaRecord(1, 0, 0, false, StrToken(u"件") + int2 + concat + paren + space + num15 + concat),
       2, "件21.5", false},
      {"=CONCATENATE(\"钢筋\",\"制安\")",
       FormulaRecord(2, 0, 0, false, StrToken(u"钢筋") + StrToken(u"制安") + funcVar(2, 336)), 3,
       "钢筋制安", false},
      {"=A1&\"号\" (a cell, not worked out)",
       FormulaRecord(3, 0, 0, false, refA1 + StrToken(u"号") + concat), 4, "", true},
      {"=LEFT(\"混凝土\",2) (a text function, not worked out)",
       FormulaRecord(4, 0, 0, false, StrToken(u"混凝土") + int2 + funcVar(2, 115)), 5, "", true},
      {"=2*3, a number", FormulaRecord(5, 0, 6, false, int2 + int3 + mul), 6, "6", false},
      {"text mark and its STRING record",
       FormulaRecord(6, 0, 0, true, StrToken(u"甲") + StrToken(u"乙") + concat) + stringRecord, 7,
       "甲乙", false},
      {"text mark, no STRING record before the next cell",
       FormulaRecord(7, 0, 0, true, refA1) + numberB10, 8, "", true},
      {"shared =\"件\"&\"号\", the range's first cell",
       FormulaRecord(12, 0, 0, false, exp(12, 0)) +
           shrfmla(12, 13, StrToken(u"件") + StrToken(u"号") + concat),
       13, "件号", false},
      {"shared =\"件\"&\"号\", a later cell", FormulaRecord(13, 0, 0, false, exp(12, 0)), 14, "件号",
       false},
      {"shared, a relative reference joined with text",
       FormulaRecord(14, 0, 0, false, exp(14, 0)) + shrfmla(14, 14, refN + StrToken(u"号") + concat),
       15, "", true},
      {"shared =2*3", FormulaRecord(15, 0, 6, false, exp(15, 0)) + shrfmla(15, 15, int2 + int3 + mul),
       16, "6", false},
      {"a shared cell whose expression is nowhere", FormulaRecord(16, 0, 5, false, exp(30, 0)), 17,
       "5", false},
      {"text mark, last record of the sheet", FormulaRecord(10, 0, 0, true, refA1), 11, "", true},
  };
  std::string records;
  for (const Case& c : cases) records += c.records;
  std::string error;
  const std::string path = TempFile(CompoundFileOf({{u"Workbook", Biff8Workbook(records)}}));
  for (bool viaProcess : {false, true}) {
    auto wb = viaProcess ? OpenWorkbook(path, &error)
                         : ReadWorkbookBytes(CompoundFileOf({{u"Workbook", Biff8Workbook(records)}}), &error);
    ASSERT_TRUE(wb) << error;
    ASSERT_EQ(wb->SheetName(0), "公式");
    for (const Case& c : cases) {
      EXPECT_EQ(wb->Text(0, c.row, 1), c.text) << c.what << (viaProcess ? " (reader process)" : "");
      EXPECT_EQ(wb->UnknownResult(0, c.row, 1), c.unknown) << c.what;
    }
    EXPECT_EQ(wb->Text(0, 10, 2), "7");  // the cell after the mark without its text
    EXPECT_FALSE(wb->UnknownResult(0, 10, 2));
  }
  unlink(path.c_str());
}

// The same sheet by LibreOffice: .xls as its export stores it (0 for every text result), and
// .xlsx whose F3 lost its stored result.
TEST(FormulaCells, LibreOfficeWorkbooks) {
  const struct {
    const char* file;
    uint32_t row, col;
    std::string text;
    bool unknown;
  } cases[] = {
      {"formulas.xls", 2, 6, "含模板", false},      // ="含"&"模板"
      {"formulas.xls", 3, 5, "7", false},           // =2*3.5
      {"formulas.xls", 3, 6, "", true},             // =D3&"土方": LibreOffice stored 0
      {"formulas.xls", 4, 6, "M5水泥砂浆", false},  // =CONCATENATE("M5","水泥砂浆")
      {"formulas.xlsx", 2, 6, "含模板", false},
      {"formulas.xlsx", 3, 5, "7", false},
      {"formulas.xlsx", 3, 6, "", true},  // no <v>
      {"formulas.xlsx", 4, 6, "M5水泥砂浆", false},
  };
  for (const auto& c : cases) {
    std::string error;
    auto wb = OpenWorkbook(Fixture(c.file), &error);
    ASSERT_TRUE(wb) << error;
    EXPECT_EQ(wb->Text(0, c.row, c.col), c.text) << c.file << " " << c.row << "," << c.col;
    EXPECT_EQ(wb->UnknownResult(0, c.row, c.col), c.unknown) << c.file << " " << c.row << "," << c.col;
  }
}

// ---- hostile .xlsx: parts that inflate far beyond their archive ----

void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Raw deflate of `data` as non-final blocks that end on a byte boundary with an empty
// dictionary (so copies of it can follow one another), or as the final piece.
std::string DeflatePiece(const std::string& data, bool last) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(data.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

struct Member {
  std::string name;
  std::string data;  // as stored
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t size = 0;  // recorded uncompressed size
};

Member Stored(std::string name, const std::string& data) {
  return {std::move(name), data, 0,
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))),
          uint32_t(data.size())};
}

std::string Zip(const std::vector<Member>& members) {
  std::string out, central;
  for (const Member& m : members) {
    const uint32_t offset = uint32_t(out.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, m.method);
    Put32(out, 0);
    Put32(out, m.crc);
    Put32(out, uint32_t(m.data.size()));
    Put32(out, m.size);
    Put16(out, uint16_t(m.name.size()));
    Put16(out, 0);
    out += m.name + m.data;
    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, m.method);
    Put32(central, 0);
    Put32(central, m.crc);
    Put32(central, uint32_t(m.data.size()));
    Put32(central, m.size);
    Put16(central, uint16_t(m.name.size()));
    for (int i = 0; i < 4; ++i) Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += m.name;
  }
  const uint32_t at = uint32_t(out.size());
  out += central;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint16_t(members.size()));
  Put16(out, uint16_t(members.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

// A one-sheet .xlsx whose sheet is `head`, then `chunk` `copies` times, then `tail`, deflated
// without ever holding the inflated sheet. `recordedSize` 0 records the true size.
std::string SheetBomb(const std::string& chunk, uint32_t copies, uint32_t recordedSize = 0) {
  const std::string head =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\"><sheetData>";
  const std::string tail = "</sheetData></worksheet>";
  const std::string piece = DeflatePiece(chunk, false);
  std::string data = DeflatePiece(head, false);
  data.reserve(data.size() + piece.size() * copies + 64);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), uInt(head.size()));
  const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
  for (uint32_t i = 0; i < copies; ++i) {
    data += piece;
    crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
  }
  data += DeflatePiece(tail, true);
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), uInt(tail.size())),
                      z_off_t(tail.size()));
  const uint64_t size = head.size() + uint64_t(chunk.size()) * copies + tail.size();
  Member sheet{"xl/worksheets/sheet1.xml", data, 8, uint32_t(crc),
               recordedSize ? recordedSize : uint32_t(size)};
  const char* ns = "http://schemas.openxmlformats.org/";
  return Zip({
      Stored("_rels/.rels",
             std::string("<Relationships xmlns=\"") + ns +
                 "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                 "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                 "</Relationships>"),
      Stored("xl/workbook.xml",
             std::string("<workbook xmlns=\"") + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                 "officeDocument/2006/relationships\"><sheets><sheet name=\"炸弹\" sheetId=\"1\" "
                 "r:id=\"rId1\"/></sheets></workbook>"),
      Stored("xl/_rels/workbook.xml.rels",
             std::string("<Relationships xmlns=\"") + ns +
                 "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                 "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                 "</Relationships>"),
      sheet,
  });
}

// A row of `cells` number cells without positions (the smallest form a cell takes).
std::string Rows(size_t rows, size_t cells) {
  std::string row = "<row>";
  for (size_t i = 0; i < cells; ++i) row += "<c><v>1</v></c>";
  row += "</row>";
  std::string out;
  for (size_t i = 0; i < rows; ++i) out += row;
  return out;
}

// The reader's memory limit as the measure: a refusal for its size, not for memory, under a
// 64 MiB address-space limit shows the reader never held more (the program and its libraries
// alone take about 40 MiB of it).
ReaderLimits Within64MiB() {
  ReaderLimits limits;
  limits.memoryBytes = uint64_t(64) << 20;
  return limits;
}

// 2 GiB of sheet from about 2 MiB of archive: refused before it is inflated when the archive
// records the size, and as soon as the inflated data passes the recorded size when it lies; the
// reader's memory stays small either way.
TEST(HostileWorkbook, ZipBombRefusedWithinBoundedMemory) {
  const std::string chunk(size_t(1) << 20, ' ');
  const uint32_t copies = 2047;
  struct {
    uint32_t recorded;
    const char* cause;
  } cases[] = {
      {0, "工作簿太大，不能读取：解压后超过 256 MB"},
      {1 << 20, "工作簿已损坏：部件 xl/worksheets/sheet1.xml 的压缩数据不正确"},
  };
  for (const auto& c : cases) {
    const std::string bomb = SheetBomb(chunk, copies, c.recorded);
    EXPECT_LT(bomb.size(), size_t(5) << 19);  // 2.5 MiB
    const std::string path = TempFile(bomb);
    std::string error;
    EXPECT_FALSE(OpenWorkbook(path, Within64MiB(), &error));
    EXPECT_EQ(error, c.cause);
    std::remove(path.c_str());
  }
}

// 21 million cells: refused by its size before a cell is stored.
TEST(HostileWorkbook, TwentyOneMillionCellsRefusedEarly) {
  const std::string chunk = Rows(1000, 100);
  const std::string path = TempFile(SheetBomb(chunk, 210));
  std::string error;
  EXPECT_FALSE(OpenWorkbook(path, Within64MiB(), &error));
  EXPECT_EQ(error, "工作簿太大，不能读取：解压后超过 256 MB");
  std::remove(path.c_str());
}

// A row with 100,000 attributes (libxml2 compares each with every earlier one): refused before
// the parser reads it, with the part named.
TEST(HostileWorkbook, AnElementWithTooManyAttributesRefusedAtOnce) {
  std::string row = "<row";
  for (int i = 0; i < 100000; ++i) row += " a" + std::to_string(i) + "=\"\"";
  const std::string path = TempFile(SheetBomb(row + "/>", 1));
  std::string error;
  EXPECT_FALSE(OpenWorkbook(path, Within64MiB(), &error));
  EXPECT_EQ(error, "不能读取文件“xl/worksheets/sheet1.xml”：第1行的元素属性多于256个。");
  std::remove(path.c_str());
}

// Within the size limit, but more than the reader's memory allows: the reader says so.
TEST(ReaderProcess, MemoryLimitNamesItsCause) {
  const std::string path = TempFile(SheetBomb(Rows(1000, 100), 20));  // 2 million cells
  std::string error;
  EXPECT_FALSE(OpenWorkbook(path, Within64MiB(), &error));
  EXPECT_EQ(error, "工作簿太大，读取时超出内存上限（64 MB）");
  // With the default limits the same workbook reads.
  auto wb = OpenWorkbook(path, &error);
  ASSERT_TRUE(wb) << error;
  EXPECT_EQ(wb->CellCount(), 2'000'000u);
  EXPECT_EQ(wb->Text(0, 20'000, 100), "1");
  std::remove(path.c_str());
}

TEST(ReaderProcess, WallClockLimitStopsTheReader) {
  ReaderLimits limits;
  limits.wallSeconds = 0;
  std::string error;
  EXPECT_FALSE(OpenWorkbook(Fixture("calc.xlsx"), limits, &error));
  EXPECT_EQ(error, "读取工作簿超时（超过 0 秒），工作簿可能已损坏或太大");
}

}  // namespace
}  // namespace tl::excel
