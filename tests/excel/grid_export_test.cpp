// The grid export, read back with liborcus directly (not through our reader).
#include "tenderloom/excel/grid_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include "tenderloom/base/tree_list.h"

namespace tl::excel {
namespace {

std::string CellString(const orcus::spreadsheet::document& doc, int row, int col) {
  auto ca = doc.get_model_context().get_cell_access(ixion::abs_address_t(0, row, col));
  if (ca.get_value_type() != ixion::cell_value_t::string) return {};
  return std::string(ca.get_string_value());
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
  std::string error;
  ASSERT_TRUE(ExportGridToExcel(path.string(), grid, "清单_1.分部分项_", &error)) << error;

  orcus::spreadsheet::document doc({1048576, 16384});
  orcus::spreadsheet::import_factory factory(doc);
  orcus::orcus_xlsx reader(&factory);
  reader.read_file(path.string());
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
