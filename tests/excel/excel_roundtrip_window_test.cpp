// 导出到Excel, then 导入Excel of that very workbook, through the real widgets on a filled project
// saved, closed and opened again: the bill comes back as it was on the tender side under 非国标
// and 国标 and on the bid side, and exporting it again writes the same workbook. And the bid
// side's key import names the sheet rows whose codes the bill lacks.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeView>
#include <cstdio>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <map>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tenderloom/project/check_run.h"
#include "tests/common/tools.h"
#include "tests/excel/shipped_bill.h"

namespace tl::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

// Every part of an .xlsx as unzip reads it, with its bytes. The document properties keep the
// time the workbook was written, as any file does; that time is left out of the comparison.
std::map<std::string, std::string> Parts(const std::string& xlsx) {
  std::map<std::string, std::string> parts;
  std::string names = Output("unzip -Z1 '" + xlsx + "'");
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\n', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    // unzip reads a name as a pattern: its brackets ([Content_Types].xml) are escaped.
    std::string pattern;
    for (char ch : name)
      pattern += (ch == '[' || ch == ']') ? std::string("\\") + ch : std::string(1, ch);
    std::string bytes = Output("unzip -p '" + xlsx + "' '" + pattern + "'");
    EXPECT_FALSE(bytes.empty()) << name;
    if (name == "docProps/core.xml")
      bytes = std::regex_replace(bytes,
                                 std::regex("<dcterms:(created|modified)([^>]*)>[^<]*</dcterms:"),
                                 "<dcterms:$1$2></dcterms:");
    parts[name] = bytes;
  }
  return parts;
}

// 导出到Excel of the bill page into `file`.
void ExportBill(ShippedBillProject& p, const std::string& file) {
  p.io.inputs.push_back(file);
  auto* button = p.window->findChild<QPushButton*>("ts_SubSection_ExportExcel");
  ASSERT_NE(button, nullptr);
  p.io.shown.clear();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(p.io.shown.size(), 2u);  // the save dialog, then the result
  EXPECT_EQ(p.io.shown[1].text, "导出成功");
}

// In the key form: 项目编码 is the key.
void KeyOnItemCode(excel::TfrmImport& f) {
  auto* list = f.findChild<QTableWidget*>("lvMapping");
  ASSERT_NE(list, nullptr);
  for (int r = 0; r < list->rowCount(); ++r)
    if (list->item(r, 1)->text() == "项目编码") list->item(r, 4)->setCheckState(Qt::Checked);
}

// A bill as an interchange file brings it: three 一级分部, the first holding two 二级分部, each
// 清单 under its heading.
struct Leveled {
  Rows rows;
  std::vector<int> depths;
};
Leveled LeveledBill() {
  return {{{"1", "0101", "土石方工程", "", "", ""},
           {"2", "010101", "土方工程", "", "", ""},
           {"8", "010101001001", "平整场地", "m2", "1250", "3.52"},
           {"8", "010101002001", "挖一般土方", "m3", "980.5", "28.6"},
           {"2", "010103", "回填", "", "", ""},
           {"8", "010103001001", "回填方", "m3", "420", "18.75"},
           {"1", "0104", "砌筑工程", "", "", ""},
           {"8", "010401001001", "砖基础", "m3", "36.8", "412.3"},
           {"1", "0105", "混凝土及钢筋混凝土工程", "", "", ""},
           {"8", "010501001001", "垫层", "m3", "12.4", "486"},
           {"8", "010501003001", "独立基础", "m3", "64.2", "532.8"},
           {"8", "010502001001", "矩形柱", "m3", "28.6", "598.4"},
           {"8", "010503002001", "矩形梁", "m3", "31.5", "575.2"}},
          {0, 1, 2, 2, 1, 2, 0, 1, 0, 1, 1, 1, 1}};
}

Rows NineRowsWithLine() {
  Rows rows = ShippedBillProject::NineRows();
  rows.insert(rows.begin() + 2, {"10", "", "人工平整场地", "m2", "1250", "3.2"});
  return rows;
}

// 国标: a 定额 row under 平整场地.
Leveled WithLine(Leveled b) {
  b.rows.insert(b.rows.begin() + 3, {"10", "", "人工平整场地", "m2", "1250", "3.2"});
  b.depths.insert(b.depths.begin() + 3, 3);
  return b;
}

// A computed bill: export, import that workbook, export again: the same bill (a bill with levels:
// each row at its depth under its heading), the same workbook; saved, closed and opened again, the
// same once more.
// On the tender side the import rebuilds the bill (the removal question names the rows, answered
// 确定); the bid side's key form updates each row by its code.
TEST(ExcelRoundTripWindow, OwnExportComesBackAndExportsTheSameWorkbook) {
  App();
  ASSERT_TRUE(ToolInstalled("unzip"));
  const struct Case {
    const char* name;
    bool tender;
    const char* standard;
    Leveled bill;          // no depths: the rows as typed, each at the top level
    const char* question;  // the removal question; "" for none
    const char* imported;
  } cases[] = {
      {"招标 非国标",
       true,
       "1",
       {ShippedBillProject::NineRows(), {}},
       "将导入9行，并删除现有的9行，是否继续？",
       "导入的行数:9"},
      {"招标 国标",
       true,
       "0",
       {NineRowsWithLine(), {}},
       "将导入10行，并删除现有的10行，是否继续？",
       "导入的行数:10"},
      {"投标 非国标", false, "1", {ShippedBillProject::NineRows(), {}}, "", "导入的行数:8"},
      {"招标 非国标，分部层级", true, "1", LeveledBill(),
       "将导入13行，并删除现有的13行，是否继续？", "导入的行数:13"},
      {"招标 国标，分部层级", true, "0", WithLine(LeveledBill()),
       "将导入14行，并删除现有的14行，是否继续？", "导入的行数:14"},
      {"投标 非国标，分部层级", false, "1", LeveledBill(), "", "导入的行数:13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShippedBillProject p("tl_excelround_", c.tender, false, c.standard);
    ASSERT_NO_FATAL_FAILURE(p.Create(c.bill.rows, c.bill.depths));
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    // The bill as 计算 and 修正 leave it: the import computes the amounts of what it brings, so
    // the workbook that comes back is the one a computed bill exports.
    ASSERT_TRUE(CalculateAndCorrect(p.window->Session()).ran);
    p.window->ReloadProjectGrids();
    p.window->ReloadCurrentNode();
    p.window->pgc_MainChange();
    ASSERT_EQ(BillRows(p.Bill()), c.bill.rows);
    if (!c.bill.depths.empty()) ASSERT_EQ(BillDepths(p.Bill()), c.bill.depths);
    const std::string first = p.root + "清单.xlsx", second = p.root + "清单2.xlsx",
                      third = p.root + "清单3.xlsx";
    ASSERT_NO_FATAL_FAILURE(ExportBill(p, first));

    p.io.shown.clear();
    p.io.answers = {Answer::Ok};
    Progress back = ImportThroughTheFace(p, first, c.tender ? nullptr : KeyOnItemCode);
    EXPECT_FALSE(back.formBack);
    EXPECT_EQ(back.processed, "处理的行数:" + std::to_string(c.bill.rows.size()));
    EXPECT_EQ(back.imported.substr(0, back.imported.find(' ')), c.imported);
    EXPECT_EQ(back.notes, "");
    std::vector<std::string> asked;
    for (const auto& s : p.io.shown)
      if (s.kind == "okcancel") asked.push_back(s.text);
    EXPECT_EQ(asked,
              *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
    EXPECT_EQ(BillRows(p.Bill()), c.bill.rows);
    if (!c.bill.depths.empty()) EXPECT_EQ(BillDepths(p.Bill()), c.bill.depths);

    ASSERT_NO_FATAL_FAILURE(ExportBill(p, second));
    const auto parts = Parts(first);
    EXPECT_TRUE(parts.count("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(Parts(second), parts);

    ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    EXPECT_EQ(BillRows(p.Bill()), c.bill.rows);
    if (!c.bill.depths.empty()) EXPECT_EQ(BillDepths(p.Bill()), c.bill.depths);
    ASSERT_NO_FATAL_FAILURE(ExportBill(p, third));
    EXPECT_EQ(Parts(third), parts);
    p.io.answers = {Answer::No};
    p.window->close();
  }
}

// 导出到Excel of the bill page of a saved and reopened project, the workbook read back with orcus
// (not our reader): 工程量 and 综合单价 are numeric cells with the figures typed, so a SUM over
// 工程量 gives their total (1250 + 980.5 + 420 + 36.8 + 12.4 + 64.2 + 28.6 + 31.5 = 2824); 项目编码
// stays text with its leading zero, 类别 shows its word.
TEST(ExcelRoundTripWindow, TheBillsFiguresGoOutAsNumbersAndItsCodesAsText) {
  App();
  ShippedBillProject p("tl_excelnumbers_", true, false, "1");
  ASSERT_NO_FATAL_FAILURE(p.Create());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  const std::string file = p.root + "清单.xlsx";
  ASSERT_NO_FATAL_FAILURE(ExportBill(p, file));
  orcus::spreadsheet::document doc({1048576, 16384});
  orcus::spreadsheet::import_factory factory(doc);
  orcus::orcus_xlsx reader(&factory);
  reader.read_file(file);
  const ixion::model_context& cx = doc.get_model_context();
  auto cell = [&cx](int row, int col) { return cx.get_cell_access({0, row, col}); };
  // The captions in the second row, from column B on.
  std::map<std::string, int> column;
  for (int c = 1; c < 60; ++c)
    if (cell(1, c).get_value_type() == ixion::cell_value_t::string)
      column[std::string(cell(1, c).get_string_value())] = c;
  for (const char* caption : {"类别", "项目编码", "工程量", "综合单价(元)"})
    ASSERT_EQ(column.count(caption), 1u) << caption;
  const auto rows = ShippedBillProject::NineRows();
  double quantities = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k][2]);
    const int row = int(k) + 2;
    const auto kind = cell(row, column["类别"]);
    ASSERT_EQ(kind.get_value_type(), ixion::cell_value_t::string);
    EXPECT_EQ(std::string(kind.get_string_value()), k == 0 ? "一级分部" : "清单");
    if (k == 0) continue;  // the 分部 row holds no figure
    const auto code = cell(row, column["项目编码"]);
    ASSERT_EQ(code.get_value_type(), ixion::cell_value_t::string);
    EXPECT_EQ(std::string(code.get_string_value()), rows[k][1]);
    const auto quantity = cell(row, column["工程量"]);
    const auto price = cell(row, column["综合单价(元)"]);
    ASSERT_EQ(quantity.get_value_type(), ixion::cell_value_t::numeric);
    ASSERT_EQ(price.get_value_type(), ixion::cell_value_t::numeric);
    EXPECT_DOUBLE_EQ(quantity.get_numeric_value(), std::stod(rows[k][4]));
    EXPECT_DOUBLE_EQ(price.get_numeric_value(), std::stod(rows[k][5]));
    quantities += quantity.get_numeric_value();
  }
  EXPECT_NEAR(quantities, 2824, 1e-9);
  p.io.answers = {Answer::No};
  p.window->close();
}

// A workbook made by hand: 项目编码 and 综合单价 of the bill's 8 清单 with new prices, and two
// codes the bill lacks on sheet rows 5 and 9.
void WriteBidPrices(const std::string& file, const std::string& priceCaption) {
  lxw_workbook* wb = workbook_new(file.c_str());
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "报价");
  const char* rows[][2] = {
      {"项目编码", nullptr},   {"010101001001", "3.6"},   {"010101002001", "29.1"},
      {"010103001001", "19"},  {"010301001001", "402.5"}, {"010401001001", "415"},
      {"010501001001", "490"}, {"010501003001", "540"},   {"010302001001", "388"},
      {"010502001001", "600"}, {"010503002001", "580"}};
  lxw_row_t r = 0;
  for (const auto& row : rows) {
    worksheet_write_string(ws, r, 0, row[0], nullptr);
    worksheet_write_string(ws, r, 1, row[1] ? row[1] : priceCaption.c_str(), nullptr);
    ++r;
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Bid edition, 导入Excel with 主键 on 项目编码 (the page's key form) of a sheet of 10 priced rows,
// 2 of whose codes the bill lacks: 8 come in, and the result lists the 2 by sheet row and why
// under the tender side's heading; the prices hold through 保存, 关闭 and 打开.
TEST(ExcelRoundTripWindow, BidKeyImportNamesTheRowsWhoseCodesTheBillLacks) {
  App();
  ShippedBillProject p("tl_excelbidkey_", false);
  ASSERT_NO_FATAL_FAILURE(p.Create());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  TreeList& bill = p.Bill();
  const int priceCol = bill.FindColumnBySaveKey("单价");
  ASSERT_GE(priceCol, 0);
  const std::string workbook = p.root + "报价.xlsx";
  ASSERT_NO_FATAL_FAILURE(WriteBidPrices(workbook, bill.Column(size_t(priceCol)).caption));

  Progress seen = ImportThroughTheFace(p, workbook, [&](excel::TfrmImport& f) {
    auto* list = f.findChild<QTableWidget*>("lvMapping");
    ASSERT_NE(list, nullptr);
    for (int r = 0; r < list->rowCount(); ++r) {
      const QString caption = list->item(r, 1)->text();
      list->item(r, 2)->setText(caption == "项目编码"                                      ? "A"
                                : caption == bill.Column(size_t(priceCol)).caption.c_str() ? "B"
                                                                                           : "");
      if (caption == "项目编码") list->item(r, 4)->setCheckState(Qt::Checked);
    }
    f.findChild<QSpinBox*>("edBeginRow")->setValue(2);
  });
  EXPECT_EQ(seen.processed, "处理的行数:10");
  EXPECT_EQ(seen.imported.substr(0, seen.imported.find(' ')), "导入的行数:8");
  EXPECT_EQ(seen.notes,
            "以下行未导入：\n"
            "第5行：项目编码“010301001001”在清单中找不到\n"
            "第9行：项目编码“010302001001”在清单中找不到");
  Rows rows = ShippedBillProject::NineRows();
  const char* prices[] = {"3.6", "29.1", "19", "415", "490", "540", "600", "580"};
  for (size_t i = 0; i < 8; ++i) rows[i + 1][5] = prices[i];
  EXPECT_EQ(BillRows(p.Bill()), rows);
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  EXPECT_EQ(BillRows(p.Bill()), rows);
  p.io.answers = {Answer::No};
  p.window->close();
}

}  // namespace
}  // namespace tl::test
