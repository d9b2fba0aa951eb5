// The two workbook readers on workbooks made by LibreOffice (tests/fixtures/excel), and on
// damaged input.
#include "tenderloom/excel/workbook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tl::excel {
namespace {

std::string Fixture(const char* name) {
  return std::string(TL_FIXTURES_DIR) + "/excel/" + name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

TEST_P(ReaderTest, SameResultFromBytes) {
  std::string error;
  auto a = OpenWorkbook(Fixture(GetParam()), &error);
  auto b = OpenWorkbookBytes(Slurp(Fixture(GetParam())), &error);
  ASSERT_TRUE(a && b) << error;
  ASSERT_EQ(a->SheetCount(), b->SheetCount());
  for (uint32_t r = 1; r <= a->RowCount(0); ++r)
    for (uint32_t c = 1; c <= a->ColCount(0); ++c) EXPECT_EQ(a->Text(0, r, c), b->Text(0, r, c));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderTest, ::testing::Values("bill.xlsx", "bill.xls"));

TEST(WorkbookFormat, DetectsByContent) {
  EXPECT_EQ(DetectFormat(Slurp(Fixture("bill.xlsx"))), WorkbookFormat::Xlsx);
  EXPECT_EQ(DetectFormat(Slurp(Fixture("bill.xls"))), WorkbookFormat::Xls);
  EXPECT_EQ(DetectFormat("hello"), WorkbookFormat::Unknown);
  EXPECT_EQ(DetectFormat(""), WorkbookFormat::Unknown);
}

TEST(WorkbookFormat, DamagedInputGivesAnErrorNotAWorkbook) {
  std::string xlsx = Slurp(Fixture("bill.xlsx"));
  std::string xls = Slurp(Fixture("bill.xls"));
  const std::string inputs[] = {
      "",
      "not a workbook",
      xlsx.substr(0, xlsx.size() / 2),
      xls.substr(0, xls.size() / 2),
      std::string("PK\x03\x04", 4) + std::string(100, '\0'),
      std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\xff'),
  };
  for (const auto& in : inputs) {
    std::string error;
    EXPECT_FALSE(OpenWorkbookBytes(in, &error)) << in.size();
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(OpenWorkbook("/nonexistent/x.xlsx", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tl::excel

namespace tl::excel {
namespace {

// A fuzzer-found .xls on which freexl corrupts its own stack while opening: the reader runs freexl
// in a child process, so the caller survives and gets either an error or a workbook.
TEST(WorkbookFormat, XlsThatBreaksFreexlDoesNotTakeTheCallerDown) {
  std::string error;
  auto wb = OpenWorkbook(Fixture("freexl_crash.xls"), &error);
  if (!wb) {
    EXPECT_FALSE(error.empty());
  }
  // And the reader still works afterwards.
  EXPECT_TRUE(OpenWorkbook(Fixture("bill.xls"), &error)) << error;
}

// A fuzzer-found .xlsx on which liborcus stops the program with a failed assertion.
TEST(WorkbookFormat, XlsxThatBreaksOrcusDoesNotTakeTheCallerDown) {
  std::string error;
  auto wb = OpenWorkbook(Fixture("orcus_assert.xlsx"), &error);
  if (!wb) {
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(OpenWorkbook(Fixture("bill.xlsx"), &error)) << error;
}

}  // namespace
}  // namespace tl::excel
