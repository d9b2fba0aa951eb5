// 计算 end to end: a new tender project with a unit and a 建筑 specialty, three bill items typed
// into the bill grid, 计算 on the toolbar, 修正 in the result window; the bill amounts, the
// specialty's fee table, the unit's fee summary and the project summary show the totals worked
// out by hand, and they are still there after the project was saved and opened again.
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <cmath>

#include "check_window_support.h"
#include "tenderloom/base/ini_file.h"

namespace tl::test {
namespace {

struct BillInput {
  const char* code;
  const char* name;
  const char* quantity;
  const char* price;
  double amount;  // quantity × price, to the cent
};

// 2.345 × 10.07 = 23.61415, 7 × 15.5 = 108.5, 0.333 × 3.33 = 1.10889.
const BillInput kBills[] = {{"010101001001", "平整场地", "2.345", "10.07", 23.61},
                            {"010101002001", "挖一般土方", "7", "15.5", 108.50},
                            {"010101003001", "挖沟槽土方", "0.333", "3.33", 1.11}};
// The fee table of the specialty: no labour or machinery in the prices, so the rate-based fees
// are 0; tax 9% of the bill total; the specialty total is bill total + tax.
constexpr double kBillTotal = 23.61 + 108.50 + 1.11;  // 133.22
constexpr double kTax = 11.99;                        // 133.22 × 9% = 11.9898
constexpr double kSpecialtyTotal = 145.21;

class CheckEndToEnd : public ProgramRun {
 protected:
  void ExpectTotals(TProjectSession& s, const char* when) {
    SCOPED_TRACE(when);
    TreeList& bill = *s.Grid("TreeList_Section");
    const int amount = bill.FindColumnByCaption("合价(元)");
    ASSERT_EQ(bill.TopCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(Number(bill.Top(i), amount), kBills[i].amount, 1e-9) << kBills[i].code;

    TreeList& qf = *s.Grid("TreeList_QF");
    const int qfAmount = qf.FindColumnByCaption("金额(元)");
    EXPECT_NEAR(Number(RowOfVariable(qf, "Unit_Section_Total"), qfAmount), kBillTotal, 1e-9);
    const double ruleFee = Number(RowOfVariable(qf, "Unit_RuleFee"), qfAmount);
    EXPECT_TRUE(std::isnan(ruleFee) || ruleFee == 0) << ruleFee;  // shown empty or 0
    EXPECT_NEAR(Number(RowOfVariable(qf, "Unit_Tax"), qfAmount), kTax, 1e-9);
    EXPECT_NEAR(Number(RowOfVariable(qf, "Unit_Total"), qfAmount), kSpecialtyTotal, 1e-9);

    TreeList& mfee = *s.Grid("TreeList_MFee");
    const int mAmount = mfee.FindColumnByCaption("金额(元)");
    EXPECT_NEAR(Number(RowOfVariable(mfee, "Single_Total"), mAmount), kSpecialtyTotal, 1e-9);

    TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int total = summary.FindColumnByCaption("合计报价(元)");
    EXPECT_NEAR(Number(RowOfVariable(summary, "Prj_Mon_Total"), total), kSpecialtyTotal, 1e-9);
    EXPECT_NEAR(Number(RowOfVariable(summary, "Prj_Sum_Total"), total), kSpecialtyTotal, 1e-9);
  }
};

TEST_F(CheckEndToEnd, CalculateAndCorrectFillsEveryTotalAndTheSaveKeepsThem) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  // Without a project the shipped menu settings keep both commands disabled.
  for (const char* name : {"Btn_CheckMark", "Btn_CalMark"})
    EXPECT_FALSE(w.Action(name)->isEnabled()) << name;

  TFrmChild* child = NewProject(w, "教学楼", "579");
  ASSERT_NE(child, nullptr);
  for (const char* name : {"Btn_CheckMark", "Btn_CalMark"}) {
    EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
    EXPECT_TRUE(w.Action(name)->toolTip() != QString::fromUtf8("该功能尚未提供，暂不可用")) << name;
  }
  AddUnitWithSpecialty(*child);  // 建筑
  TProjectSession& s = child->Session();
  ASSERT_NE(s.Tree.focused, nullptr);
  ASSERT_EQ(s.Tree.focused->level, 2);

  TreeList& bill = *s.Grid("TreeList_Section");
  const int quantity = bill.FindColumnByCaption("工程量");
  const int price = bill.FindColumnByCaption("综合单价(元)");
  for (const BillInput& b : kBills) {
    TreeListNode* row = TypeBillItem(*child, {b.code, b.name, "m2", b.quantity, b.price});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Text(size_t(quantity)), b.quantity);
    EXPECT_EQ(row->Text(size_t(price)), b.price);
  }

  // 计算: one finding per bill amount (among others), 修正 copies the results back.
  io_.shown.clear();
  const Calculation calculation = CalculateAndCorrect(w);
  EXPECT_TRUE(calculation.finished);
  EXPECT_TRUE(calculation.correctable);
  EXPECT_EQ(calculation.billAmounts, (QStringList{"23.61", "108.5", "1.11"}));
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "修正完成");
  ExpectTotals(s, "after 修正");

  // A second 计算 finds nothing left to correct in the bill.
  int left = -1;
  WhenCheckResult([&](TfrmCheckResult& form) {
    left = form.FindingCount();
    form.findChild<QPushButton*>("BtnCancel")->click();
  });
  ClickButton(w, "Btn_CalMark");
  EXPECT_EQ(left, 0);

  // Saved, closed and opened again: the amounts are in the project file.
  FillRequiredInfo(s, "招标");
  const std::string file = root_ + "教学楼.LH";
  io_.inputs = {file};
  ASSERT_NO_FATAL_FAILURE(Save(w));
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  child = OpenProject(w, file, "579");
  ASSERT_NE(child, nullptr);
  ShowBill(*child);
  ExpectTotals(child->Session(), "after opening the saved file");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// 计算 over a specialty whose 零星项目 lost its 合计 row (deleted with the page's 删除): the result
// window says first, in the words of the window, what is missing; the rule language's text and
// the rule follow on lines of their own.
TEST_F(CheckEndToEnd, ACalculationStoppedByAMissingRowSaysWhatIsMissing) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithSpecialty(w, "教学楼", "579");  // 建筑
  ASSERT_NE(child, nullptr);
  child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_odd"));
  QTreeView* view = child->GridView("TreeList_Unit_Odd");
  ASSERT_NE(view, nullptr);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeList& odd = *child->Session().Grid("TreeList_Unit_Odd");
  const int var = odd.FindColumnBySaveKey("变量");
  ASSERT_GE(var, 0);
  TreeListNode* total = odd.FindNodeByText(size_t(var), "Odd_Total");
  ASSERT_NE(total, nullptr);
  view->setCurrentIndex(model->IndexOf(total, 1));
  io_.answers = {Answer::Yes};  // 确定删除当前行吗？
  QTest::mouseClick(child->findChild<QPushButton*>("ts_odd_Delete"), Qt::LeftButton);
  ASSERT_EQ(odd.FindNodeByText(size_t(var), "Odd_Total"), nullptr);

  QStringList state;
  WhenCheckResult([&](TfrmCheckResult& form) {
    state = form.findChild<QLabel*>("StatePane")->text().split('\n');
    form.findChild<QPushButton*>("BtnCancel")->click();
  });
  ClickButton(w, "Btn_CalMark");
  ASSERT_EQ(state.size(), 3) << state.join('|').toStdString();
  EXPECT_EQ(state[0], QString::fromUtf8("零星项目中找不到合计行，无法计算。"));
  EXPECT_EQ(state[1], "[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.");
  EXPECT_TRUE(state[2].startsWith(QString::fromUtf8("零星项目-合计(Odd.Odd_Total.SumPrice := ")))
      << state[2].toStdString();
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// Two new units, each with a 建筑 specialty and one bill item typed into the bill grid.
// Unit 1: 10 × 100 = 1000, tax 9% 90, total 1090; unit 2: 2 × 100 = 200, tax 18, total 218;
// the project 1090 + 218 = 1308.
class TwoUnits : public CheckEndToEnd {
 protected:
  TFrmChild* NewProjectWithTwoUnits(TfrmMain& w) {
    TFrmChild* child = NewProject(w, "宿舍区", "579");
    if (!child) return nullptr;
    child->ChooseDiscipline = [](int& i) {
      i = 0;  // 建筑
      return true;
    };
    TProjectSession& s = child->Session();
    for (const char* quantity : {"10", "2"}) {
      // From the specialty of the unit before, a new unit goes under the project.
      child->PopMenu()->findChild<QAction*>("MenNewProgram")->trigger();
      EXPECT_EQ(s.Tree.focused->level, 1);
      unitIds_.push_back(s.Tree.focused->unit->UnitId);
      child->PopMenu()->findChild<QAction*>("MenNewUnitA")->trigger();
      EXPECT_EQ(s.Tree.focused->level, 2);
      if (!TypeBillItem(*child, {"010101001001", "平整场地", "m2", quantity, "100"}))
        return nullptr;
    }
    return child;
  }
  // 计算 and 修正 from the last unit's specialty, then the project node clicked to see the
  // summary.
  void CalculateAndShowTheSummary(TfrmMain& w, TFrmChild& child) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(1)->child(0));
    CalculateAndCorrect(w);
    tree->setCurrentItem(tree->topLevelItem(0));
    ASSERT_EQ(child.Session().Tree.focused, child.Session().Tree.Root());
  }
  // The 合计报价 of the summary row of unit `i` (NaN when it has none).
  double UnitTotal(TProjectSession& s, size_t i) {
    TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int guid = summary.FindColumnByCaption("GUID");
    for (TreeListNode* n : summary.PreOrder())
      if (guid >= 0 && n->Text(size_t(guid)) == unitIds_.at(i))
        return Number(n, summary.FindColumnByCaption("合计报价(元)"));
    return std::nan("");
  }
  double SummaryTotal(TProjectSession& s, const char* variable) {
    TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    return Number(RowOfVariable(summary, variable), summary.FindColumnByCaption("合计报价(元)"));
  }

  std::vector<std::string> unitIds_;
};

TEST_F(TwoUnits, FirstCalculationGivesTheSummaryOfTheSecond) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithTwoUnits(w);
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  for (const char* run : {"the first 计算", "the second 计算"}) {
    SCOPED_TRACE(run);
    CalculateAndShowTheSummary(w, *child);
    EXPECT_NEAR(UnitTotal(s, 0), 1090, 1e-9);
    EXPECT_NEAR(UnitTotal(s, 1), 218, 1e-9);
    EXPECT_NEAR(SummaryTotal(s, "Prj_Mon_Total"), 1308, 1e-9);
    EXPECT_NEAR(SummaryTotal(s, "Prj_Sum_Total"), 1308, 1e-9);
  }
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// 删除节点 of a calculated unit: the summary's totals leave its 218 at once (1308 - 218 = 1090),
// and the saved project opens with them.
TEST_F(TwoUnits, DeletedUnitLeavesTheSummaryTotalsAtOnce) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithTwoUnits(w);
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  CalculateAndShowTheSummary(w, *child);
  ASSERT_NEAR(SummaryTotal(s, "Prj_Sum_Total"), 1308, 1e-9);

  QTreeWidget* tree = child->TreeListProject();
  tree->setCurrentItem(tree->topLevelItem(0)->child(1));
  io_.answers = {Answer::Yes};  // "将一起删除[单位工程]存在的专业工程,确定删除"
  child->PopMenu()->findChild<QAction*>("MenDelNode")->trigger();
  ASSERT_EQ(s.Tree.Root()->children.size(), 1u);
  EXPECT_NEAR(UnitTotal(s, 0), 1090, 1e-9);
  EXPECT_TRUE(std::isnan(UnitTotal(s, 1)));  // its row is gone
  EXPECT_NEAR(SummaryTotal(s, "Prj_Mon_Total"), 1090, 1e-9);
  EXPECT_NEAR(SummaryTotal(s, "Prj_Sum_Total"), 1090, 1e-9);

  // Saved, closed and opened again: the same totals.
  FillRequiredInfo(s, "招标");
  const std::string file = root_ + "宿舍区.LH";
  io_.inputs = {file};
  ASSERT_NO_FATAL_FAILURE(Save(w));
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  child = OpenProject(w, file, "579");
  ASSERT_NE(child, nullptr);
  EXPECT_NEAR(UnitTotal(child->Session(), 0), 1090, 1e-9);
  EXPECT_NEAR(SummaryTotal(child->Session(), "Prj_Mon_Total"), 1090, 1e-9);
  EXPECT_NEAR(SummaryTotal(child->Session(), "Prj_Sum_Total"), 1090, 1e-9);

  // The last specialty deleted as well: the unit and the project add up to nothing at once.
  tree = child->TreeListProject();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
  io_.answers = {Answer::Yes};  // "确定删除[建筑工程]? "
  child->PopMenu()->findChild<QAction*>("MenDelNode")->trigger();
  ASSERT_TRUE(child->Session().Tree.Root()->children.at(0)->children.empty());
  EXPECT_NEAR(UnitTotal(child->Session(), 0), 0, 1e-9);
  EXPECT_NEAR(SummaryTotal(child->Session(), "Prj_Mon_Total"), 0, 1e-9);
  EXPECT_NEAR(SummaryTotal(child->Session(), "Prj_Sum_Total"), 0, 1e-9);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// Menu settings that enable the commands without a project: they tell the user to open one.
TEST_F(CheckEndToEnd, WithoutAProjectTheCommandsAskForOne) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  IniFile menuSet(home_ + "MenuSet.ini");
  menuSet.WriteString("Zb_initialize", "Btn_CheckMarkEnabled", "1");
  menuSet.WriteString("Zb_initialize", "Btn_CalMarkEnabled", "1");
  ASSERT_TRUE(menuSet.UpdateFile());
  w.SetCommandState(0, 0);
  for (const char* name : {"Btn_CheckMark", "Btn_CalMark"}) {
    ASSERT_TRUE(w.Action(name)->isEnabled()) << name;
    io_.shown.clear();
    ClickButton(w, name);
    ASSERT_EQ(io_.shown.size(), 1u) << name;
    EXPECT_EQ(io_.shown[0].text, "请首先打开工程项目，才能进行检查!");
    EXPECT_EQ(io_.shown[0].caption, "提示");
    EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
