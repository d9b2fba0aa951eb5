// The cost product's bid file whose specialty document holds the bill alone, as the user of the
// tender edition meets it in the program started over the shipped program folder: a project with
// a typed bill, 计算 and 修正 done; 导入造价枢纽接口数据 with the tree rebuilt from the file; the
// result counts the one bill item; 零星项目 keeps its 合计 row; 计算 runs to the end and, after
// 修正, the summary's unit row, the units' total and the project total are the new unit's.
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_columns.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class BillOnlyBidFile : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
  }
};

TEST_F(BillOnlyBidFile, KeepsTheTablesItDoesNotCarryAndTheCalculationRunsToTheEnd) {
  // The bid file: one unit 一号楼 (its document holds no table), one 建筑 specialty whose
  // document holds one priced bill item, 2 × 25 = 50; no whole-project document.
  XNode index("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
  index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                  {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
  XNode bill("SingleProject", {{"zy", "1"}});
  bill.Add(XNode("QD", {{"Tag", "FBFX"}},
                 {Bill(G(1), 3, "010101001001", "平整场地",
                       {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
  const std::string bid = root_ + "清单.LHGX";
  ZipSignatures sigs;
  WriteBidFile(sigs, bid, index,
               {{"u1.xml", ToXml(XNode("SingleProject"))}, {"s1.xml", ToXml(bill)}});

  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithSpecialty(w, "教学楼", "579");  // 建筑
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  // A bill item typed into the bill: 7 × 15.5, computed and corrected.
  TreeListNode* row = AddBillRow(*child, {{"类别", "9"},
                                          {"项目编码", "010101002001"},
                                          {"计量单位", "m3"},
                                          {"工程量", "7"},
                                          {"综合单价(元)", "15.5"}});
  ASSERT_NE(row, nullptr);
  TreeList& typed = *s.Grid("TreeList_Section");
  ASSERT_EQ(row->Text(size_t(typed.FindColumnByCaption("工程量"))), "7");
  io_.shown.clear();
  ASSERT_TRUE(CalculateAndCorrect(w).finished);

  // 导入造价枢纽接口数据: not saved first; the tree built from the file.
  io_.shown.clear();
  io_.answers = {Answer::No, Answer::Ok, Answer::Ok};
  io_.inputs = {bid};
  child->PopMenu()->findChild<QAction*>("N8")->trigger();
  std::vector<std::string> informed;
  std::vector<std::string> asked;
  for (const auto& m : io_.shown) {
    if (m.kind == "inform") informed.push_back(m.text);
    if (m.kind == "yesno" || m.kind == "okcancel") asked.push_back(m.text);
  }
  // The rebuild replaces the unit with the bill item typed: that row is asked about (the tables
  // the new unit starts from its templates hold nothing more), and 确定 goes on.
  EXPECT_EQ(asked,
            (std::vector<std::string>{
                "当前工程是否需要保存？",
                "是否自动创建工程树\n\r注：请检查该工程是否包含土石方专业，如有请点'取消'"
                "按钮手动创建，谢谢！",
                "将导入清单1行，并删除现有的单位工程“单位工程”，清单1行（单位工程“单位工程”：清单"
                "1行），是否继续？"}));
  EXPECT_EQ(informed, std::vector<std::string>{"文件导入成功！\n共导入清单1行。"});
  QTreeWidget* tree = child->TreeListProject();
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  QTreeWidgetItem* unitItem = tree->topLevelItem(0)->child(0);
  EXPECT_EQ(unitItem->text(0), QString::fromUtf8("一号楼"));
  ASSERT_EQ(unitItem->childCount(), 1);
  EXPECT_EQ(unitItem->child(0)->text(0), QString::fromUtf8("建筑"));

  // The specialty's 零星项目 keeps its 合计 row; its bill is the file's.
  tree->setCurrentItem(unitItem->child(0));
  QTabWidget* pgc = child->PageControl("pgc_Main");
  pgc->setCurrentWidget(child->findChild<QWidget*>("ts_odd"));
  TreeList& odd = *s.Grid("TreeList_Unit_Odd");
  EXPECT_NE(RowOfVariable(odd, "Odd_Total"), nullptr) << "零星项目 lost its 合计 row";
  pgc->setCurrentWidget(child->findChild<QWidget*>("ts_SubSection"));
  TreeList& imported = *s.Grid("TreeList_Section");
  ASSERT_EQ(imported.TopCount(), 1u);
  EXPECT_EQ(imported.Top(0)->Text(size_t(imported.FindColumnByCaption("项目名称"))), "平整场地");

  // 计算 runs to the end; after 修正 the unit's row, the units' total and the project total are
  // the bill's 50 with 9% tax: 54.50.
  io_.shown.clear();
  const Calculation calculation = CalculateAndCorrect(w);
  EXPECT_TRUE(calculation.finished) << calculation.state.toStdString();
  EXPECT_EQ(calculation.state, QString::fromUtf8("完成"));
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "修正完成");
  TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
  const int total = summary.FindColumnByCaption("合计报价(元)");
  const int guid = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::GuidColumn);
  ASSERT_GE(guid, 0);
  ASSERT_EQ(s.Tree.UnitCount(), 1u);
  const TreeListNode* unitRow = nullptr;
  for (TreeListNode* n : summary.PreOrder())
    if (n->Text(size_t(guid)) == s.Tree.Unit(0)->unit->UnitId) unitRow = n;
  ASSERT_NE(unitRow, nullptr);
  EXPECT_NEAR(Number(unitRow, total), 54.5, 1e-9);
  EXPECT_NEAR(Number(RowOfVariable(summary, "Prj_Mon_Total"), total), 54.5, 1e-9);
  EXPECT_NEAR(Number(RowOfVariable(summary, "Prj_Sum_Total"), total), 54.5, 1e-9);

  // Something came in: 关闭 asks.
  io_.shown.clear();
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.front().text, "是否保存 [教学楼] 工程？");
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
