// The tender edition's 导入Excel on a bill the user filled, through the real widgets: an import
// that would delete the user's rows asks first, and one that brings nothing keeps them and says
// why; saved, closed and opened again the bill is whole. And 导出到Excel writes the words the
// grid shows, which the import takes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <functional>
#include <iterator>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <memory>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/excel/shipped_bill.h"

namespace tl::test {
namespace {

// The question over tender_bill.xls on the tender side under 非国标: the counts, then the rows of
// the sheet left out and why (the heading, row 3, comes in; the bill items, rows 4 and 7, and
// the lines under them, rows 5 and 6, whose code no Excel column fills, do not).
const std::string kAsked =
    "将导入1行（4行不导入），并删除现有的9行，是否继续？\n不导入的行：\n"
    "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和单位都为空）和编码"
    "为整数的子目（有单位、无序号）：第4、7行\n"
    "子目（有单位、无序号）的[编码]（该列没有对应的Excel列，读为空）不是整数，非国标清单下招标方"
    "不导入：第5、6行";

// The shipped folder's bill standard is 非国标: the tender side takes divisions and lines whose
// code is an integer, never bill items. Importing over the user's 9 rows:
//  - a sheet that brings one division would delete the 9 rows: asked, naming what comes in and
//    what does not, 取消, all 9 stay;
//  - a sheet of 9 bill items brings nothing: after 您确认要导入数据吗？ 确定 the result says so
//    and why, with a warning icon, and all 9 stay;
// the working files are byte for byte as before, and the saved, closed and reopened bill holds
// the 9 rows.
TEST(ExcelReplaceWindow, TenderBillKeepsItsRowsWhenAskedOrWhenNothingComes) {
  App();
  ShippedBillProject p("tl_excelkeep_", true);
  ASSERT_NO_FATAL_FAILURE(p.Create());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  const auto rows = ShippedBillProject::NineRows();
  ASSERT_EQ(BillRows(p.Bill()), rows);
  const auto files = p.Files();

  // A sheet that brings a division: the question names the 9 rows; 取消. While it is up, the
  // grid behind it shows the 9 rows, not the one row read.
  p.io.answers = {Answer::Cancel};
  std::vector<std::vector<std::string>> whileAsked;
  std::vector<std::string> namesShown;
  p.io.whileAsked = [&] {
    whileAsked = BillRows(p.Bill());
    QAbstractItemModel* model = p.window->GridView("TreeList_Section")->model();
    const int name = p.Bill().FindColumnBySaveKey("项目名称");
    for (int r = 0; r < model->rowCount(); ++r)
      namesShown.push_back(model->index(r, name).data().toString().toStdString());
  };
  Progress asked = ImportThroughTheFace(p, std::string(TL_FIXTURES_DIR) + "/excel/tender_bill.xls");
  p.io.whileAsked = nullptr;
  EXPECT_EQ(whileAsked, rows);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r[2]);
  EXPECT_EQ(namesShown, names);
  const auto question = std::find_if(p.io.shown.begin(), p.io.shown.end(), [](const auto& s) {
    return s.kind == "okcancel";
  });
  ASSERT_NE(question, p.io.shown.end());
  // The sheet's heading (row 3) comes in; its bill items (rows 4 and 7) and lines (rows 5 and 6,
  // whose code no Excel column fills) do not: both counts before the 9 rows go.
  EXPECT_EQ(question->text, kAsked);
  EXPECT_EQ(question->caption, "提示");
  EXPECT_FALSE(asked.formBack);
  EXPECT_EQ(BillRows(p.Bill()), rows);
  EXPECT_EQ(p.Files(), files);

  // A sheet of 9 bill items: nothing comes, nothing is asked, the rows stay.
  p.io.shown.clear();
  p.io.kinds.clear();
  Progress nothing =
      ImportThroughTheFace(p, std::string(TL_FIXTURES_DIR) + "/excel/bill_items.xlsx");
  EXPECT_EQ(nothing.processed, "处理的行数:9");
  EXPECT_EQ(nothing.imported, "导入的行数:0");
  EXPECT_TRUE(nothing.formBack);
  std::vector<std::string> said;
  for (const auto& s : p.io.shown)
    if (s.kind != "open") said.push_back(s.kind + ":" + s.text);
  EXPECT_EQ(said, std::vector<std::string>{
                      "inform:没有导入任何行（导入的行数:0），工程未作修改。\n"
                      "以下行未导入：\n"
                      "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和"
                      "单位都为空）和编码为整数的子目（有单位、无序号）：第3、4、5、6、7、8、9、10、11行"});
  EXPECT_EQ(p.io.kinds, std::vector<MsgKind>{MsgKind::Warning});
  EXPECT_EQ(BillRows(p.Bill()), rows);
  EXPECT_EQ(p.Files(), files);

  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  EXPECT_EQ(BillRows(p.Bill()), rows);
  p.io.answers = {Answer::No};
  p.window->close();
}

// The 数量 of a specialty's first bill row, as its section file holds it.
double FirstQuantity(const std::string& file) {
  TfoSingleFile f;
  f.SetFileName(file);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  return f.Section.Count() > 0 ? f.Section.GetItem(0)->Rec.Amount : -1;
}

// 导入Excel after values typed and not saved — one confirmed in the bill grid, one still in its
// cell editor, one in another specialty's bill — with a workbook cut off half-way (refused with
// its reason) and with a sheet whose removal question is answered 取消: the grid shows what was
// typed, 关闭 asks, and 保存 then 打开 hold it.
TEST(ExcelReplaceWindow, WhatWasTypedSurvivesARefusedOrDeclinedImport) {
  App();
  for (bool declined : {false, true}) {
    SCOPED_TRACE(declined ? "取消" : "工作簿已损坏");
    ShippedBillProject p("tl_exceltyped_", true);
    ASSERT_NO_FATAL_FAILURE(p.Create());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    TProjectSession& s = p.window->Session();
    QTreeWidget* tree = p.window->TreeListProject();
    auto focus = [&](QTreeWidgetItem* item) {
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == item; }));
    };
    // A second specialty with a bill row of its own, saved.
    ASSERT_NO_FATAL_FAILURE(focus(tree->topLevelItem(0)->child(0)));
    p.window->ActNewUnitAExecute();
    ASSERT_EQ(s.Tree.Unit(0)->children.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(focus(tree->topLevelItem(0)->child(0)->child(1)));
    ASSERT_NO_FATAL_FAILURE(p.ShowBillPage());
    const size_t qty = size_t(p.Bill().FindColumnBySaveKey("数量"));
    TreeListNode* own = s.AppendRow(p.Bill());
    own->SetText(size_t(p.Bill().FindColumnBySaveKey("项目编码")), "011101001001");
    own->SetText(size_t(p.Bill().FindColumnBySaveKey("项目名称")), "水泥砂浆楼地面");
    own->SetText(qty, "5");
    s.SectionModified = true;
    ASSERT_TRUE(SaveProject(s, p.window->SaveServices, false, false, p.file, false, ".LH"));
    const std::string otherFile = s.GetNodeFileName(s.Tree.Unit(0)->children.at(1).get());

    // Typed and not saved.
    QTreeView* view = p.window->GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    ASSERT_NE(TypeIntoCell(view, model->IndexOf(p.Bill().AbsoluteNode(0), int(qty)), "6"), nullptr);
    ASSERT_NO_FATAL_FAILURE(focus(tree->topLevelItem(0)->child(0)->child(0)));
    ASSERT_NO_FATAL_FAILURE(p.ShowBillPage());
    ASSERT_NE(TypeIntoCell(view, model->IndexOf(p.Bill().AbsoluteNode(1), int(qty)), "1300"),
              nullptr);
    QLineEdit* open =
        TypeIntoCell(view, model->IndexOf(p.Bill().AbsoluteNode(2), int(qty)), "990", true);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    auto rows = ShippedBillProject::NineRows();
    rows[1][4] = "1300";
    rows[2][4] = "990";

    p.io.shown.clear();
    p.io.kinds.clear();
    if (declined) {
      p.io.answers = {Answer::Cancel};
      ImportThroughTheFace(p, std::string(TL_FIXTURES_DIR) + "/excel/tender_bill.xls");
      std::vector<std::string> said;
      for (const auto& m : p.io.shown)
        if (m.kind != "open") said.push_back(m.text);
      EXPECT_EQ(said, (std::vector<std::string>{kAsked, "已取消导入，工程没有改动。"}));
    } else {
      // tender_bill.xls cut off after half of its bytes: refused before anything is read in.
      std::ifstream in(std::string(TL_FIXTURES_DIR) + "/excel/tender_bill.xls", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string cut = p.root + "断开.xls";
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
      p.io.inputs.push_back(cut);
      auto* button = p.window->findChild<QToolButton*>("ts_SubSection_ImportExcel");
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
      std::vector<std::string> said;
      for (const auto& m : p.io.shown)
        if (m.kind == "inform") said.push_back(m.text);
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].rfind("不能读取Excel文件：工作簿已损坏：", 0), 0u) << said[0];
    }
    EXPECT_EQ(BillRows(p.Bill()), rows);
    EXPECT_EQ(FirstQuantity(otherFile), 6);
    // 关闭 asks; 取消 keeps the window.
    p.io.shown.clear();
    p.io.answers = {Answer::Cancel};
    EXPECT_FALSE(p.window->close());
    ASSERT_EQ(p.io.shown.size(), 1u);
    EXPECT_EQ(p.io.shown[0].kind, "yesnocancel");
    // 保存, 关闭, 打开: what was typed is in the project file.
    ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    EXPECT_EQ(BillRows(p.Bill()), rows);
    TProjectSession& again = p.window->Session();
    EXPECT_EQ(FirstQuantity(again.GetNodeFileName(again.Tree.Unit(0)->children.at(1).get())), 6);
    p.io.answers = {Answer::No};
    p.window->close();
  }
}

std::string CellString(const orcus::spreadsheet::document& doc, int row, int col) {
  auto ca = doc.get_model_context().get_cell_access(ixion::abs_address_t(0, row, col));
  if (ca.get_value_type() != ixion::cell_value_t::string) return {};
  return std::string(ca.get_string_value());
}

// 导出到Excel of a bill with a 一级分部, 清单 rows and a 清单 of kind 9 (only an import brings
// that kind): the workbook, read back by liborcus, shows 类别 as the grid does; imported back
// with the key form into the emptied bill it gives the kinds again, also after save and reopen.
TEST(ExcelReplaceWindow, ExportWritesTheWordsAndImportsBack) {
  App();
  ShippedBillProject p("tl_excelwords_", true, true);
  auto rows = ShippedBillProject::NineRows();
  rows.resize(3);
  rows[2][0] = "9";
  ASSERT_NO_FATAL_FAILURE(p.Create(rows));
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  ASSERT_EQ(BillRows(p.Bill()), rows);

  const std::string out = p.root + "分部分项.xlsx";
  p.io.inputs.push_back(out);
  auto* exportButton = p.window->findChild<QPushButton*>("ts_SubSection_ExportExcel");
  ASSERT_NE(exportButton, nullptr);
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_FALSE(p.io.shown.empty());
  EXPECT_EQ(p.io.shown.back().text, "导出成功");

  orcus::spreadsheet::document doc({1048576, 16384});
  orcus::spreadsheet::import_factory factory(doc);
  orcus::orcus_xlsx reader(&factory);
  reader.read_file(out);
  int kindCol = -1, nameCol = -1;
  for (int c = 1; c < 40; ++c) {
    if (CellString(doc, 1, c) == "类别") kindCol = c;
    if (CellString(doc, 1, c) == "项目名称") nameCol = c;
  }
  ASSERT_GE(kindCol, 0);
  ASSERT_GE(nameCol, 0);
  std::vector<std::vector<std::string>> written;
  for (int r = 2; r < 5; ++r)
    written.push_back({CellString(doc, r, kindCol), CellString(doc, r, nameCol)});
  EXPECT_EQ(written, (std::vector<std::vector<std::string>>{
                         {"一级分部", "土石方工程"}, {"清单", "平整场地"}, {"清单(9)", "挖一般土方"}}));

  // Back in: the bill emptied, the key form (the page's MH setting) appends every row.
  p.Bill().Clear();
  Progress back = ImportThroughTheFace(p, out);
  EXPECT_EQ(back.processed, "处理的行数:3");
  EXPECT_EQ(BillRows(p.Bill()), rows);
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  EXPECT_EQ(BillRows(p.Bill()), rows);
  p.io.answers = {Answer::No};
  p.window->close();
}

}  // namespace
}  // namespace tl::test
