// 导入Excel on a bill whose divisions the user opened and folded, over a filled project saved,
// closed and opened again: after every form of the import (the face, 计价表, 计算表, 分析表,
// 标准格式 and the bid side's key form) each division is open or folded as the user had it.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <string>
#include <vector>

#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/excel/shipped_bill.h"

namespace tl::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Two 一级分部 holding 二级分部, one holding 清单 only: each heading a division.
const Rows kBill = {{"1", "0101", "土石方工程", "", "", ""},
                    {"2", "010101", "土方工程", "", "", ""},
                    {"8", "010101001001", "平整场地", "m2", "1250", "3.52"},
                    {"2", "010103", "回填", "", "", ""},
                    {"8", "010103001001", "回填方", "m3", "420", "18.75"},
                    {"1", "0104", "砌筑工程", "", "", ""},
                    {"8", "010401001001", "砖基础", "m3", "36.8", "412.3"},
                    {"1", "0105", "混凝土及钢筋混凝土工程", "", "", ""},
                    {"2", "010501", "现浇混凝土基础", "", "", ""},
                    {"8", "010501001001", "垫层", "m3", "12.4", "486"}};
const std::vector<int> kDepths = {0, 1, 2, 1, 2, 0, 1, 0, 1, 2};

QTreeView* BillView(ShippedBillProject& p) {
  return p.window->findChild<QTreeView*>("TreeList_Section");
}

// The division whose 项目编码 is `code`.
TreeListNode* Division(ShippedBillProject& p, const std::string& code) {
  TreeList& bill = p.Bill();
  const int column = bill.FindColumnBySaveKey("项目编码");
  for (TreeListNode* n : bill.PreOrder())
    if (n->Text(size_t(column)) == code && n->HasChildren()) return n;
  return nullptr;
}

// Ctrl+Right on the division `code` (its name cell), as the user opens it.
void OpenByKey(ShippedBillProject& p, const std::string& code) {
  QTreeView* view = BillView(p);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeListNode* n = Division(p, code);
  ASSERT_NE(n, nullptr) << code;
  view->setFocus();
  view->setCurrentIndex(model->IndexOf(n, p.Bill().FindColumnBySaveKey("项目名称")));
  QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
}

// "code open" or "code folded", division by division in the bill's order.
std::vector<std::string> Folds(ShippedBillProject& p) {
  QTreeView* view = BillView(p);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeList& bill = p.Bill();
  const int column = bill.FindColumnBySaveKey("项目编码");
  std::vector<std::string> out;
  for (TreeListNode* n : bill.PreOrder())
    if (n->HasChildren())
      out.push_back(n->Text(size_t(column)) +
                    (view->isExpanded(model->IndexOf(n, 0)) ? " open" : " folded"));
  return out;
}

TEST(ExcelFoldsWindow, EveryFormOfTheImportLeavesTheDivisionsAsTheUserHadThem) {
  App();
  // Opened by the user: 土石方工程 and its 回填, 混凝土 and its 现浇混凝土基础; 土方工程 and
  // 砌筑工程 left folded.
  const std::vector<std::string> had = {"0101 open",   "010101 folded", "010103 open",
                                        "0104 folded", "0105 open",     "010501 open"};
  struct Case {
    const char* name;
    bool tender;
    bool keyForm;
    const char* menuItem;  // null: the face
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"the face", true, false, nullptr, had},
      {"计价表", true, false, "ExcelAct1", had},
      {"计算表", true, false, "ExcelAct2", had},
      {"分析表", true, false, "ExcelAct3", had},
      // The older standard layout reads its own form of sheet, not the grid's export: of this
      // workbook it brings six rows, two headings holding rows. Each as the user had it.
      {"标准格式", true, false, "ExcelActStd", {"0101 open", "0105 open"}},
      {"the bid side's key form", false, true, nullptr, had},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShippedBillProject p("tl_excelfolds_", c.tender, c.keyForm, "1");
    ASSERT_NO_FATAL_FAILURE(p.Create(kBill, kDepths));
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    ASSERT_EQ(BillDepths(p.Bill()), kDepths);
    const std::string workbook = p.root + "清单.xlsx";
    p.io.inputs.push_back(workbook);
    auto* exportButton = p.window->findChild<QPushButton*>("ts_SubSection_ExportExcel");
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    for (const char* code : {"0101", "010103", "0105", "010501"})
      ASSERT_NO_FATAL_FAILURE(OpenByKey(p, code));
    ASSERT_EQ(Folds(p), had);

    p.io.shown.clear();
    p.io.answers = {Answer::Ok};  // the removal question of the tender side's forms
    ImportThroughTheFace(
        p, workbook,
        c.keyForm ? [](excel::TfrmImport& f) {
          auto* list = f.findChild<QTableWidget*>("lvMapping");
          for (int r = 0; list && r < list->rowCount(); ++r)
            if (list->item(r, 1)->text() == "项目编码")
              list->item(r, 4)->setCheckState(Qt::Checked);
        } : std::function<void(excel::TfrmImport&)>(),
        c.menuItem);
    EXPECT_EQ(Folds(p), c.after);
    p.io.answers = {Answer::No};
    p.window->close();
  }
}

}  // namespace
}  // namespace tl::test
