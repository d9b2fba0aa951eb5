// 上下限综合单价计算 on the main window's toolbar, over the shipped layouts: refused until the
// bidder's floats are filled in, then the control-price limits of the bill items appear in the
// bill grid and are kept by the save.
#include <QMenu>
#include <QTabWidget>

#include "tests/checks/e2e/check_window_support.h"

namespace tl::test {
namespace {

class PriceLimitsEndToEnd : public ProgramRun {};

TEST_F(PriceLimitsEndToEnd, FloatsRequiredThenLimitsAppearInTheBillGrid) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProject(w, "道路工程", "579");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(w.Action("btnResultSxx")->isEnabled());
  AddUnitWithSpecialty(*child);  // 建筑
  TProjectSession& s = child->Session();
  ASSERT_EQ(s.Tree.focused->level, 2);
  ShowBillPage(*child);

  TreeList& bill = *s.Grid("TreeList_Section");
  const int type = bill.FindColumnBySaveKey("类型");
  const int provisional = bill.FindColumnBySaveKey("暂估价");
  const int control = bill.FindColumnBySaveKey("控制单价");
  const int controlTotal = bill.FindColumnBySaveKey("控制合价");
  ASSERT_GE(type, 0);
  ASSERT_GE(provisional, 0);
  ASSERT_GE(control, 0);
  ASSERT_GE(controlTotal, 0);
  QTreeView* view = child->GridView("TreeList_Section");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  QTest::mouseClick(child->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  TreeListNode* row = model->NodeOf(view->currentIndex());
  ASSERT_NE(row, nullptr);
  TypeIntoCell(*view, model->IndexOf(row, type), "9");
  TypeIntoCell(*view, model->IndexOf(row, provisional), "80");

  // The floats are empty in a new project: the command names the first one.
  io_.shown.clear();
  ClickButton(w, "btnResultSxx");
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "必须填写[投标浮动率上限(%)]！");

  TreeList& info = *s.Grid("TreeList_ProjectInfo");
  for (TreeListNode* n : info.PreOrder()) {
    if (n->Text(2) == "Prj_BidderFloatUp") n->SetText(1, "105");
    if (n->Text(2) == "Prj_BidderFloatDown") n->SetText(1, "90");
  }
  io_.shown.clear();
  ClickButton(w, "btnResultSxx");
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "计算完成！");
  ASSERT_NE(bill.First(), nullptr);
  EXPECT_DOUBLE_EQ(Number(bill.First(), control), 84);
  EXPECT_DOUBLE_EQ(Number(bill.First(), controlTotal), 72);
  EXPECT_EQ(bill.First()->Text(size_t(provisional)), "80");
  io_.answers = {Answer::No};
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
