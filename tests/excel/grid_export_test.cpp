// The grid export, read back with liborcus directly (not through our reader).
#include "tenderloom/excel/grid_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <memory>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl::excel {
namespace {

std::string CellString(const orcus::spreadsheet::document& doc, int row, int col) {
  auto ca = doc.get_model_context().get_cell_access(ixion::abs_address_t(0, row, col));
  if (ca.get_value_type() != ixion::cell_value_t::string) return {};
  return std::string(ca.get_string_value());
}

// `grid` exported into `file` with the sheet name `sheet`, read back with orcus.
std::unique_ptr<orcus::spreadsheet::document> ExportedAndReadBack(const TreeList& grid,
                                                                  const std::string& sheet,
                                                                  const std::string& file) {
  std::string error;
  EXPECT_TRUE(ExportGridToExcel(file, grid, sheet, &error)) << error;
  std::unique_ptr<orcus::spreadsheet::document> doc(
      new orcus::spreadsheet::document({1048576, 16384}));
  orcus::spreadsheet::import_factory factory(*doc);
  orcus::orcus_xlsx reader(&factory);
  reader.read_file(file);
  return doc;
}

TEST(GridExport, ReadBackEqualsTheGrid) {
  TreeList grid("TreeList_Section");
  grid.AddColumn(TreeListColumn::Named("c0", "序号"));
  grid.AddColumn(TreeListColumn::Named("c1", "隐藏"));
  grid.Column(1).visible = false;
  grid.AddColumn(TreeListColumn::Named("c2", "项目名称"));
  grid.AddColumn(TreeListColumn::Named("c3", "数量"));
  auto* a = grid.AddTop();
  a->SetText(0, "1");
  a->SetText(1, "secret");
  a->SetText(2, "土石方工程");
  auto* a1 = grid.AddChild(a);
  a1->SetText(0, "2");
  a1->SetText(2, "平整场地 \"引号\" <&>");
  a1->SetText(3, "120.5");
  auto* b = grid.AddTop();
  b->SetText(2, "砌筑工程");

  auto path = std::filesystem::temp_directory_path() / "tl_grid_export_test.xlsx";
  const auto read = ExportedAndReadBack(grid, "清单_1.分部分项_", path.string());
  const orcus::spreadsheet::document& doc = *read;
  ASSERT_EQ(doc.get_sheet_count(), 1u);
  EXPECT_EQ(doc.get_sheet_name(0), "清单_1.分部分项_");
  // Row 1 and column A stay empty; captions of visible columns in row 2 from B on.
  const char* expected[][4] = {
      {"", "", "", ""},
      {"", "序号", "项目名称", "数量"},
      {"", "1", "土石方工程", ""},
      {"", "2", "平整场地 \"引号\" <&>", "120.5"},
      {"", "", "砌筑工程", ""},
  };
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(CellString(doc, r, c), expected[r][c]) << r << "," << c;
  EXPECT_EQ(CellString(doc, 2, 4), "");  // the hidden column is not written
  auto range = doc.get_sheet(0)->get_data_range();
  EXPECT_EQ(range.last.row, 4);
  EXPECT_EQ(range.last.column, 3);
  // The name column (C) gets a width of its own; the others keep the sheet's default (orcus
  // reports an unset width as the largest value).
  const auto* sh = doc.get_sheet(0);
  const auto unset = sh->get_col_width(1, nullptr, nullptr);
  EXPECT_EQ(sh->get_col_width(3, nullptr, nullptr), unset);
  EXPECT_NE(sh->get_col_width(2, nullptr, nullptr), unset);
  EXPECT_GT(sh->get_col_width(2, nullptr, nullptr), 4000);  // about 47 characters
  std::filesystem::remove(path);
}

// A cell of a number column of the layout (integer 1, floating 2, sequence 3) goes as a number,
// so a SUM over 合价 adds up; every other cell stays text, whatever it looks like. Read back with
// orcus: the cell's type and value, case by case.
TEST(GridExport, FiguresAreNumbersAndTextStaysText) {
  struct Case {
    const char* what;
    const char* caption;
    int typeTag;
    const char* stored;
    bool number;       // read back as a number
    double value;      // its value, when a number
    const char* text;  // its text, when text
  };
  const Case cases[] = {
      {"a bill code", "项目编码", 0, "010101001001", false, 0, "010101001001"},
      {"a name that is digits", "项目名称", 4, "2024", false, 0, "2024"},
      {"a quantity", "工程量", 2, "120.5", true, 120.5, ""},
      {"an amount with its cents", "合价(元)", 2, "2410.00", true, 2410, ""},
      {"a negative amount", "合价(元)", 2, "-36.25", true, -36.25, ""},
      {"the sequence", "序号", 3, "7", true, 7, ""},
      {"an integer", "相同栋数", 1, "2", true, 2, ""},
      {"a list column's word", "类别", 1, "清单", false, 0, "清单"},
      {"words in a number column", "暂估单价", 2, "见说明", false, 0, "见说明"},
  };
  TreeList grid("TreeList_Section");
  for (size_t i = 0; i < std::size(cases); ++i) {
    grid.AddColumn(TreeListColumn::Named("c" + std::to_string(i), cases[i].caption));
    grid.Column(i).typeTag = cases[i].typeTag;
  }
  TreeListNode* row = grid.AddTop();
  for (size_t i = 0; i < std::size(cases); ++i) row->SetText(i, cases[i].stored);
  const auto path = std::filesystem::temp_directory_path() / "tl_grid_export_numbers.xlsx";
  const auto read = ExportedAndReadBack(grid, "清单", path.string());
  const orcus::spreadsheet::document& doc = *read;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The captions stay text; the row is the third, from column B on.
    EXPECT_EQ(CellString(doc, 1, int(i) + 1), c.caption);
    auto ca = doc.get_model_context().get_cell_access(ixion::abs_address_t(0, 2, int(i) + 1));
    if (c.number) {
      ASSERT_EQ(ca.get_value_type(), ixion::cell_value_t::numeric);
      EXPECT_DOUBLE_EQ(ca.get_numeric_value(), c.value);
    } else {
      ASSERT_EQ(ca.get_value_type(), ixion::cell_value_t::string);
      EXPECT_EQ(std::string(ca.get_string_value()), c.text);
    }
  }
  std::filesystem::remove(path);
}

// A figure is written as the grid holds it: 9.80 stands in the file as 9.8, not as the
// 9.800000000000001 of sixteen significant digits, and still as a number cell. Read from the
// sheet's own XML, and back with orcus.
TEST(GridExport, AFigureIsWrittenAsTheGridHoldsIt) {
  const char* const stored[] = {"9.80", "0.1", "2410.00", "-36.25", "1250", "86.4"};
  const char* const written[] = {"9.8", "0.1", "2410", "-36.25", "1250", "86.4"};
  TreeList grid("TreeList_Section");
  grid.AddColumn(TreeListColumn::Named("c0", "合价(元)"));
  grid.Column(0).typeTag = 2;
  for (const char* text : stored) grid.AddTop()->SetText(0, text);
  const auto path = std::filesystem::temp_directory_path() / "tl_grid_export_digits.xlsx";
  const auto read = ExportedAndReadBack(grid, "清单", path.string());
  std::string xml, error;
  {
    const ZipSignatures standard{};
    ZipReader zip(standard);
    ASSERT_TRUE(zip.Open(path.string(), &error)) << error;
    for (size_t i = 0; i < zip.Entries().size(); ++i)
      if (zip.Entries()[i].name == "xl/worksheets/sheet1.xml")
        ASSERT_TRUE(zip.ExtractToString(i, "", xml, &error)) << error;
  }
  ASSERT_FALSE(xml.empty());
  for (size_t i = 0; i < std::size(stored); ++i) {
    SCOPED_TRACE(stored[i]);
    const std::string ref = "B" + std::to_string(i + 3);
    const size_t cell = xml.find("<c r=\"" + ref + "\"");
    ASSERT_NE(cell, std::string::npos) << xml;
    EXPECT_EQ(xml.substr(xml.find("<v>", cell), xml.find("</c>", cell) - xml.find("<v>", cell)),
              std::string("<v>") + written[i] + "</v>");
    auto ca = read->get_model_context().get_cell_access(ixion::abs_address_t(0, int(i) + 2, 1));
    ASSERT_EQ(ca.get_value_type(), ixion::cell_value_t::numeric);
    EXPECT_DOUBLE_EQ(ca.get_numeric_value(), std::stod(written[i]));
  }
  EXPECT_EQ(xml.find("9.800000000000001"), std::string::npos);
  std::filesystem::remove(path);
}

TEST(GridExport, SheetNames) {
  struct {
    std::vector<std::string> tabs;
    const char* name;
  } cases[] = {
      {{"主要工日价格表", "7.主要人材机价格表"}, "主要工日价格表_7.主要人材机价格表_"},
      {{}, "Sheet1"},
      {{"a/b", "c[d]"}, "a_b_c_d__"},
      {{"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三"},
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"},
  };
  for (const auto& c : cases) EXPECT_EQ(GridSheetName(c.tabs), c.name);
}

TEST(GridExport, UnwritablePathFails) {
  TreeList grid;
  grid.AddColumn(TreeListColumn::Named("c0", "名称"));
  std::string error;
  EXPECT_FALSE(ExportGridToExcel("/nonexistent-dir/x.xlsx", grid, "S", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tl::excel
