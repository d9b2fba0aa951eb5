// Every road of the tender side that changes the project tree or brings data into it, in the
// program started over the shipped program folder, on a calculated and saved project: the
// summary (3.工程项目汇总) agrees with its units afterwards — each unit's row is the unit's own
// total, 单位工程费用合计 their sum, and 工程总价 follows them when it was their sum and stays
// when it was typed — at once and after 保存 + 打开, and the unit page shows the unit's total.
// The bid side's two merge roads (导入标书 with "选择已有工程文件", 打开 of a supplement) are
// the table of tests/ui/main_window/files/supplement_merge_result_test.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>

#include "tenderloom/base/files.h"
#include "tenderloom/project/import_run.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/root_proof.h"
#include "tests/common/write_watch.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class SummaryRoads : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
    file_ = root_ + "宿舍区.LH";
  }

  // Two units of one 建筑 specialty each, one bill item typed into each: 平整场地 10 × 100 and
  // 2 × 100; 计算 and 修正 make them 1000 + 9% tax = 1090 and 200 + 18 = 218, 工程总价 1308.
  // With `typed`, 999 is then typed over the 工程总价. Saved as `file`.
  // The program started and the project of MakeProject (nothing typed) saved as file_ and
  // opened again.
  void StartOnTheProject(StartResult& r, TFrmChild*& child) {
    r = Start();
    ASSERT_TRUE(r.mainWindow);
    ASSERT_NO_FATAL_FAILURE(MakeProject(*r.mainWindow, false, file_));
    child = OpenProject(*r.mainWindow, file_, "579");
    ASSERT_NE(child, nullptr);
  }
  // What the program told the user (not its questions), each with its icon, in order.
  std::vector<std::pair<std::string, MsgKind>> Said() const {
    std::vector<std::pair<std::string, MsgKind>> said;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") said.push_back({m.text, m.icon});
    return said;
  }
  void MakeProject(TfrmMain& w, bool typed, const std::string& file) {
    TFrmChild* child = NewProject(w, "宿舍区", "579");
    ASSERT_NE(child, nullptr);
    ChooseBuilding(*child);
    for (const char* quantity : {"10", "2"}) {
      child->PopMenu()->findChild<QAction*>("MenNewProgram")->trigger();
      child->PopMenu()->findChild<QAction*>("MenNewUnitA")->trigger();
      ASSERT_EQ(child->Session().Tree.focused->level, 2);
      ASSERT_NE(TypeBillItem(*child, {"010101001001", "平整场地", "m2", quantity, "100"}), nullptr);
    }
    // The new project's first 计算 and 修正, with 3.工程项目汇总 shown: every column follows.
    FocusRoot(*child);
    ShowPage(*child, "ts_gcxmhz");
    ASSERT_TRUE(CalculateAndCorrect(w).finished);
    ASSERT_EQ(Figures(*child),
              "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | "
              "工程总价 1308.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | "
              "单位工程2 218.00×1=218.00 218.00 218.00");
    if (typed) {
      // The tender side types its 工程总价 in free editing only (the state the access code
      // switches on; its hot key and prompt are tested with the window).
      child->Session().GridBinder->SetFreeEdit(true);
      FocusRoot(*child);
      child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_gcxmhz"));
      QApplication::processEvents();
      TreeList& summary = *child->Session().Grid("TreeList_WorkPrjInfo");
      auto* model = qobject_cast<TTreeListModel*>(child->GridView("TreeList_WorkPrjInfo")->model());
      TypeIntoCell(*child->GridView("TreeList_WorkPrjInfo"),
                   model->IndexOf(RowOfVariable(summary, "Prj_Sum_Total"),
                                  summary.FindColumnByCaption("合计报价(元)")),
                   "999");
      child->Session().GridBinder->SetFreeEdit(false);
      ASSERT_EQ(Money(ShownCell(*child, "TreeList_WorkPrjInfo",
                                RowOfVariable(summary, "Prj_Sum_Total"), "合计报价(元)")),
                "999.00");
    }
    FillRequiredInfo(child->Session(), "招标");
    io_.inputs = {file};
    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }

  static void ChooseBuilding(TFrmChild& child) {
    child.ChooseDiscipline = [](int& i) {
      i = 0;  // 建筑
      return true;
    };
  }
  static void Focus(TFrmChild& child, QTreeWidgetItem* item) {
    child.TreeListProject()->setCurrentItem(item);
    QApplication::processEvents();
  }
  static QTreeWidgetItem* Root(TFrmChild& child) {
    return child.TreeListProject()->topLevelItem(0);
  }
  static void FocusRoot(TFrmChild& child) { Focus(child, Root(child)); }
  static void ShowPage(TFrmChild& child, const char* sheet) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }
  // `text` typed over the box `name` of the page shown, then Enter.
  static void TypeIntoBox(TFrmChild& child, const char* name, const char* text) {
    QWidget* box = child.findChild<QWidget*>(name);
    ASSERT_NE(box, nullptr) << name;
    ASSERT_TRUE(box->isVisible() && box->isEnabled()) << name;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
  }
  // `text` typed into the cell under `caption` of the first row of the bill of unit `unit`'s
  // specialty.
  static void TypeIntoBill(TFrmChild& child, int unit, const char* caption, const char* text) {
    Focus(child, Root(child)->child(unit)->child(0));
    ShowPage(child, "ts_SubSection");
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    ASSERT_GE(bill.TopCount(), 1u);
    QTreeView* view = child.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TypeIntoCell(*view, model->IndexOf(bill.Top(0), bill.FindColumnByCaption(caption)), text);
  }
  static void Trigger(TFrmChild& child, const char* action) {
    QAction* a = child.PopMenu()->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
    QApplication::processEvents();
  }

  // 导入造价枢纽 (N9) of `document` into 单位工程's 建筑, 确定 to what it says.
  void ImportDocument(TFrmChild& child, const std::string& document) {
    Focus(child, Root(child)->child(0)->child(0));
    io_.inputs = {document};
    io_.answers = {Answer::Ok};
    Trigger(child, "N9");
  }

  // The button `button` of unit `unit`'s M取费表 clicked in free editing (which shows it), the
  // file chosen `file`, 是 to what is asked.
  void UnitFeeTemplate(TFrmChild& child, int unit, const char* button, const std::string& file) {
    PageTemplate(child, Root(child)->child(unit), "TabSheet_MFee", button, file);
  }
  // The template button `button` of page `page` of node `node`, as UnitFeeTemplate clicks it.
  void PageTemplate(TFrmChild& child, QTreeWidgetItem* node, const char* page, const char* button,
                    const std::string& file) {
    ClickInFreeEditing(
        child, io_,
        [&] {
          Focus(child, node);
          ShowPage(child, page);
        },
        button, file);
  }

  static std::string Money(const std::string& text) { return ShownMoney(text); }
  // 3.工程项目汇总's 序号 column as shown, top to bottom, and what it must read: 1 to the count
  // of rows.
  static std::pair<std::string, std::string> Serials(TFrmChild& child) {
    const TreeList& summary = *child.Session().Grid("TreeList_WorkPrjInfo");
    std::string shown, counted;
    int n = 0;
    for (const TreeListNode* row : summary.PreOrder()) {
      const std::string gap = n++ ? " " : "";
      shown += gap + ShownCell(child, "TreeList_WorkPrjInfo", row, "序号");
      counted += gap + std::to_string(n);
    }
    return {shown, counted};
  }
  // What the user reads, to the cent, as the screen shows it. On 3.工程项目汇总 (the project
  // node clicked, when it is not the one focused) each unit's row as 单栋报价×相同栋数=合计报价,
  // then 单位工程费用合计 and 工程总价; 2.工程信息's 投标总价 ("空" when empty); then, clicking
  // each unit, its name, its fee table's specialty rows as 单价×相同工程数=金额, its own total
  // (单位工程费用 of its fee table) and the unit page's 投标总价.
  static std::string Figures(TFrmChild& child) {
    TProjectSession& s = child.Session();
    FocusRoot(child);
    const TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int guid = summary.FindColumnByCaption("GUID");
    const char* grid = "TreeList_WorkPrjInfo";
    std::string out = "汇总";
    for (const auto& unit : s.Tree.Root()->children) {
      const TreeListNode* row = nullptr;
      for (const TreeListNode* n : summary.PreOrder())
        if (guid >= 0 && n->Text(size_t(guid)) == unit->unit->UnitId) row = n;
      out += " " + Money(ShownCell(child, grid, row, "单栋报价(元)")) + "×" +
             ShownCell(child, grid, row, "相同栋数") + "=" +
             Money(ShownCell(child, grid, row, "合计报价(元)"));
    }
    out += " | 单位工程费用合计 " +
           Money(ShownCell(child, grid, RowOfVariable(summary, "Prj_Mon_Total"), "合计报价(元)"));
    out += " | 工程总价 " +
           Money(ShownCell(child, grid, RowOfVariable(summary, "Prj_Sum_Total"), "合计报价(元)"));
    const TreeList& info = *s.Grid("TreeList_ProjectInfo");
    const std::string price =
        ShownCell(child, "TreeList_ProjectInfo", RowOfVariable(info, "Prj_BidderPrice"), "内容");
    out += " | 投标总价 " + (price.empty() ? std::string("空") : Money(price));
    for (int u = 0; u < Root(child)->childCount(); ++u) {
      Focus(child, Root(child)->child(u));
      const TreeList& fees = *s.Grid("TreeList_MFee");
      out += " | " + Root(child)->child(u)->text(0).toStdString();
      // Its fee table's specialty rows (单价×相同工程数=金额), then its total.
      out += ChildRowsShown(child, "TreeList_MFee", "单价(元)", "相同工程数", "金额(元)");
      out += " " +
             Money(ShownCell(child, "TreeList_MFee", RowOfVariable(fees, "Single_Total"),
                             "金额(元)")) +
             " " + Money(child.findChild<QLineEdit*>("edtWorkPrjSum")->text().toStdString());
    }
    FocusRoot(child);
    return out;
  }

  // The cost product's bid file: one unit 一号楼 whose document holds no table, its one 建筑
  // specialty with 平整场地 priced 25 (2 × 25 = 50; no fee table: the amounts come with 计算).
  std::string BidFile() {
    XNode index("BudgetProject", {{"Name", "宿舍区"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    const std::string bid = root_ + "一号楼.LHGX";
    ZipSignatures sigs;
    WriteBidFile(sigs, bid, index,
                 {{"u1.xml", ToXml(XNode("SingleProject"))}, {"s1.xml", ToXml(Document())}});
    return bid;
  }
  static XNode Document() {
    XNode doc("SingleProject", {{"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(1), 3, "010101001001", "平整场地",
                        {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
    return doc;
  }

  std::string file_;
};

// Two projects (工程总价 as 计算 made it: 1308; typed over: 999), each command that changes a
// quantity, a price, a count or the tree run on a copy of each: the figures the page shows
// after it, at once and after 保存 + 打开, and a 计算 that finds nothing left to correct but the
// typed 工程总价. Worked by hand from the two bills (平整场地 10 × 100 and 2 × 100; the shipped
// 建筑 fee table adds 9% tax and nothing else): a unit's total is its bill + 9%, times its
// specialty's 相同工程数; its summary row 单栋报价 × 相同栋数; 单位工程费用合计 the rows' sum;
// 工程总价 follows that sum (整体措施项目费 and 其他费用 are empty) unless it was typed (999),
// except after 计算's 修正, which makes it the sum again. 2.工程信息's 投标总价 is the figure
// typing the 工程总价 wrote, and follows the 工程总价 修正 makes (a field filled from the typed
// figure). A new unit or specialty from the
// templates brings no amount: 0. A bill from the cost product comes without its fee amounts and
// the import computes them.
TEST_F(SummaryRoads, TheSummaryAgreesWithItsUnitsAfterEveryRoad) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string calculated = root_ + "计算.LH", typed = root_ + "改价.LH";
  ASSERT_NO_FATAL_FAILURE(MakeProject(w, false, calculated));
  ASSERT_NO_FATAL_FAILURE(MakeProject(w, true, typed));
  const std::string bid = BidFile();
  const std::string document = root_ + "土建.xml";
  std::ofstream(document, std::ios::binary) << ToXml(Document());
  const std::string xml = root_ + "宿舍区.XML";
  const std::string feeTemplate = root_ + "单位取费.QF";

  struct Road {
    const char* name;
    std::function<void(TFrmChild&, const std::string& project)> run;
    // The figures (see Figures) on the calculated project and on the one with 999 typed.
    const char* calculated;
    const char* typed;
    // The road runs 计算 and 修正 itself (which computes the typed 工程总价 anew).
    bool corrects = false;
  };
  // 删除节点 on the node `node` picks, 是 to its question.
  auto deleteNode = [this](std::function<QTreeWidgetItem*(TFrmChild&)> node) {
    return [this, node](TFrmChild& c, const std::string&) {
      Focus(c, node(c));
      io_.answers = {Answer::Yes};
      Trigger(c, "MenDelNode");
    };
  };
  // 导入造价枢纽接口数据 of the bid file from the project node, `rebuild` (确定, else 取消) to
  // the question whether to rebuild the tree from its index, 确定 to the next.
  auto importBidFile = [this, &bid](bool rebuild) {
    return [this, &bid, rebuild](TFrmChild& c, const std::string&) {
      FocusRoot(c);
      io_.inputs = {bid};
      io_.answers = {rebuild ? Answer::Ok : Answer::Cancel, Answer::Ok};
      Trigger(c, "N8");
    };
  };
  const Road roads[] = {
      {"新建单位工程",
       [&](TFrmChild& c, const std::string&) {
         FocusRoot(c);
         Trigger(c, "MenNewProgram");
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 0.00×1=0.00 | 单位工程费用合计 1308.00 | "
       "工程总价 1308.00 | 投标总价 空 | "
       "单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 218.00 218.00 | "
       "单位工程3 0.00 0.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 0.00×1=0.00 | 单位工程费用合计 1308.00 | "
       "工程总价 999.00 | 投标总价 999.00 | "
       "单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 218.00 218.00 | "
       "单位工程3 0.00 0.00"},
      {"新建专业工程",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(1));
         Trigger(c, "MenNewUnitA");
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "0.00×1=0.00 218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "0.00×1=0.00 218.00 218.00"},
      {"删除节点（单位工程）", deleteNode([](TFrmChild& c) { return Root(c)->child(1); }),
       "汇总 1090.00×1=1090.00 | 单位工程费用合计 1090.00 | 工程总价 1090.00 | 投标总价 空 | "
       "单位工程 1090.00×1=1090.00 1090.00 1090.00",
       "汇总 1090.00×1=1090.00 | 单位工程费用合计 1090.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00"},
      // The first unit's row goes: the rows under it are numbered from 1 again (1 to 5).
      {"删除节点（第一个单位工程）", deleteNode([](TFrmChild& c) { return Root(c)->child(0); }),
       "汇总 218.00×1=218.00 | 单位工程费用合计 218.00 | 工程总价 218.00 | 投标总价 空 | "
       "单位工程2 218.00×1=218.00 218.00 218.00",
       "汇总 218.00×1=218.00 | 单位工程费用合计 218.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程2 218.00×1=218.00 218.00 218.00"},
      {"删除节点（专业工程）", deleteNode([](TFrmChild& c) { return Root(c)->child(1)->child(0); }),
       "汇总 1090.00×1=1090.00 0.00×1=0.00 | 单位工程费用合计 1090.00 | 工程总价 1090.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 0.00 0.00",
       "汇总 1090.00×1=1090.00 0.00×1=0.00 | 单位工程费用合计 1090.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 0.00 0.00"},
      // 单位工程2 built twice: 2 × 218.
      {"相同栋数（单位工程信息）",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(1));
         ShowPage(c, "ts_SingleProgramPrice");
         TypeIntoBox(c, "dxEdit1", "2");
       },
       "汇总 1090.00×1=1090.00 218.00×2=436.00 | 单位工程费用合计 1526.00 | "
       "工程总价 1526.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×2=436.00 | 单位工程费用合计 1526.00 | "
       "工程总价 999.00 | 投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00"},
      // 单位工程 built three times, from its fee page: 3 × 1090.
      {"相同栋数（M取费表）",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(0));
         ShowPage(c, "TabSheet_MFee");
         TypeIntoBox(c, "EdtMSameCount", "3");
       },
       "汇总 1090.00×3=3270.00 218.00×1=218.00 | 单位工程费用合计 3488.00 | "
       "工程总价 3488.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00",
       "汇总 1090.00×3=3270.00 218.00×1=218.00 | 单位工程费用合计 3488.00 | "
       "工程总价 999.00 | 投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00"},
      // 单位工程's 建筑 twice in the unit: the unit's own total 2 × 1090.
      {"相同工程数",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(0)->child(0));
         ShowPage(c, "ts_Qf");
         TypeIntoBox(c, "SEUnitQty", "2");
       },
       "汇总 2180.00×1=2180.00 218.00×1=218.00 | 单位工程费用合计 2398.00 | "
       "工程总价 2398.00 | 投标总价 空 | 单位工程 1090.00×2=2180.00 2180.00 2180.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00",
       "汇总 2180.00×1=2180.00 218.00×1=218.00 | 单位工程费用合计 2398.00 | "
       "工程总价 999.00 | 投标总价 999.00 | 单位工程 1090.00×2=2180.00 2180.00 2180.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00"},
      // 单位工程's 平整场地 20 × 100 = 2,000.00 + 180.00; 计算 from 2.工程信息.
      {"工程量，计算，修正",
       [&](TFrmChild& c, const std::string&) {
         TypeIntoBill(c, 0, "工程量", "20");
         FocusRoot(c);
         ShowPage(c, "ts_PrjInfo");
         ASSERT_TRUE(CalculateAndCorrect(w).finished);
       },
       "汇总 2180.00×1=2180.00 218.00×1=218.00 | 单位工程费用合计 2398.00 | "
       "工程总价 2398.00 | 投标总价 空 | 单位工程 2180.00×1=2180.00 2180.00 2180.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00",
       "汇总 2180.00×1=2180.00 218.00×1=218.00 | 单位工程费用合计 2398.00 | "
       "工程总价 2398.00 | 投标总价 2398.00 | 单位工程 2180.00×1=2180.00 2180.00 2180.00 | "
       "单位工程2 218.00×1=218.00 218.00 218.00",
       true},
      // 单位工程2's 平整场地 2 × 150 = 300.00 + 27.00; 计算 with 3.工程项目汇总 shown.
      {"综合单价，计算，修正（工程项目汇总）",
       [&](TFrmChild& c, const std::string&) {
         TypeIntoBill(c, 1, "综合单价(元)", "150");
         FocusRoot(c);
         ShowPage(c, "ts_gcxmhz");
         ASSERT_TRUE(CalculateAndCorrect(w).finished);
       },
       "汇总 1090.00×1=1090.00 327.00×1=327.00 | 单位工程费用合计 1417.00 | "
       "工程总价 1417.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "327.00×1=327.00 327.00 327.00",
       "汇总 1090.00×1=1090.00 327.00×1=327.00 | 单位工程费用合计 1417.00 | "
       "工程总价 1417.00 | 投标总价 1417.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | "
       "单位工程2 327.00×1=327.00 327.00 327.00",
       true},
      // 单位工程's M取费表 as a template into 单位工程2's (free editing): its rates come in, its
      // specialty row stays 单位工程2's own 建筑 (218.00), not 单位工程's (1,090.00).
      {"导入模版（M取费表，另一单位工程的）",
       [&](TFrmChild& c, const std::string&) {
         ASSERT_NO_FATAL_FAILURE(
             UnitFeeTemplate(c, 0, "TabSheet_MFee_ExportTemplate", feeTemplate));
         ASSERT_NO_FATAL_FAILURE(
             UnitFeeTemplate(c, 1, "TabSheet_MFee_ImportTemplate", feeTemplate));
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00"},
      // 3.工程项目汇总 as a template while it lists both units, the first unit then deleted, the
      // template imported (free editing): the deleted unit's row does not come back, and the
      // summary is that of the deletion above.
      {"导入模版（工程项目汇总，删除单位工程前导出的）",
       [&](TFrmChild& c, const std::string&) {
         ASSERT_NO_FATAL_FAILURE(
             PageTemplate(c, Root(c), "ts_gcxmhz", "ts_gcxmhz_ExportTemplate", feeTemplate));
         Focus(c, Root(c)->child(0));
         io_.answers = {Answer::Yes};
         Trigger(c, "MenDelNode");
         io_.answers.clear();
         ASSERT_NO_FATAL_FAILURE(
             PageTemplate(c, Root(c), "ts_gcxmhz", "ts_gcxmhz_ImportTemplate", feeTemplate));
       },
       "汇总 218.00×1=218.00 | 单位工程费用合计 218.00 | 工程总价 218.00 | 投标总价 空 | "
       "单位工程2 218.00×1=218.00 218.00 218.00",
       "汇总 218.00×1=218.00 | 单位工程费用合计 218.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程2 218.00×1=218.00 218.00 218.00"},
      // 单位工程's row deleted from 3.工程项目汇总 (free editing; the unit stays in the tree),
      // then 计算 and 修正: the row is the unit's again, first as the unit is, and the
      // 单位工程费用合计 adds up both rows.
      {"删除（工程项目汇总的单位工程行），计算，修正",
       [&](TFrmChild& c, const std::string&) {
         ASSERT_NO_FATAL_FAILURE(SummaryRowButton(c, io_, 0, "ts_gcxmhz_Delete"));
         ASSERT_EQ(io_.shown.back().text, "确定删除当前行吗？");
         ASSERT_TRUE(CalculateAndCorrect(w).finished);
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 1308.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "218.00×1=218.00 218.00 218.00",
       true},
      // 3.工程项目汇总 as a template (1,308.00, or 999.00 typed), then 单位工程2's 平整场地 at 150
      // (327.00) computed and corrected (1,417.00), the summary emptied with 全部删除 and the
      // template imported: its rows are the units', which add up to 1,417.00, and an emptied
      // summary held no typed 工程总价, so the 工程总价 follows them.
      {"全部删除（工程项目汇总），导入模版（改价前导出的）",
       [&](TFrmChild& c, const std::string&) {
         ASSERT_NO_FATAL_FAILURE(
             PageTemplate(c, Root(c), "ts_gcxmhz", "ts_gcxmhz_ExportTemplate", feeTemplate));
         TypeIntoBill(c, 1, "综合单价(元)", "150");
         FocusRoot(c);
         ASSERT_TRUE(CalculateAndCorrect(w).finished);
         ASSERT_NO_FATAL_FAILURE(SummaryRowButton(c, io_, -1, "ts_gcxmhz_DeleteAll"));
         ASSERT_EQ(io_.shown.back().text, "确定删除所有行吗？");
         ASSERT_NO_FATAL_FAILURE(
             PageTemplate(c, Root(c), "ts_gcxmhz", "ts_gcxmhz_ImportTemplate", feeTemplate));
         ASSERT_EQ(io_.shown.back().text, "模板导入成功！");
       },
       "汇总 1090.00×1=1090.00 327.00×1=327.00 | 单位工程费用合计 1417.00 | "
       "工程总价 1417.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 "
       "327.00×1=327.00 327.00 327.00",
       "汇总 1090.00×1=1090.00 327.00×1=327.00 | 单位工程费用合计 1417.00 | "
       "工程总价 1417.00 | 投标总价 1417.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | "
       "单位工程2 327.00×1=327.00 327.00 327.00",
       true},
      // The project's own export: its fee tables come back as they were.
      {"导入标准接口数据",
       [&](TFrmChild& c, const std::string&) {
         FocusRoot(c);
         io_.inputs = {xml};
         Trigger(c, "N2");
         io_.inputs = {xml};
         io_.answers = {Answer::Ok};
         Trigger(c, "XML2");
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00"},
      // The file's one unit replaces both, its bill 2 × 25 = 50.00 + 4.50 computed at once.
      {"导入造价枢纽接口数据（重建工程树）", importBidFile(true),
       "汇总 54.50×1=54.50 | 单位工程费用合计 54.50 | 工程总价 54.50 | 投标总价 空 | "
       "一号楼 54.50×1=54.50 54.50 54.50",
       "汇总 54.50×1=54.50 | 单位工程费用合计 54.50 | 工程总价 999.00 | 投标总价 999.00 | "
       "一号楼 54.50×1=54.50 54.50 54.50"},
      // The file's one specialty goes into the first by position: its bill 2 × 25 replaces
      // 单位工程's, computed at once (54.50); 单位工程2 stays.
      {"导入造价枢纽接口数据（按工程树）", importBidFile(false),
       "汇总 54.50×1=54.50 218.00×1=218.00 | 单位工程费用合计 272.50 | 工程总价 272.50 | "
       "投标总价 空 | 单位工程 54.50×1=54.50 54.50 54.50 | 单位工程2 218.00×1=218.00 218.00 218.00",
       "汇总 54.50×1=54.50 218.00×1=218.00 | 单位工程费用合计 272.50 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 54.50×1=54.50 54.50 54.50 | 单位工程2 218.00×1=218.00 218.00 "
       "218.00"},
      // The document's bill 2 × 25 into 单位工程's 建筑, computed at once.
      {"导入造价枢纽", [&](TFrmChild& c, const std::string&) { ImportDocument(c, document); },
       "汇总 54.50×1=54.50 218.00×1=218.00 | 单位工程费用合计 272.50 | 工程总价 272.50 | "
       "投标总价 空 | 单位工程 54.50×1=54.50 54.50 54.50 | 单位工程2 218.00×1=218.00 218.00 218.00",
       "汇总 54.50×1=54.50 218.00×1=218.00 | 单位工程费用合计 272.50 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 54.50×1=54.50 54.50 54.50 | 单位工程2 218.00×1=218.00 218.00 "
       "218.00"},
      // The saved project merged into itself: its amounts, and its 工程总价 by its own rule.
      {"合并已有工程",
       [&](TFrmChild& c, const std::string& project) {
         io_.answers = {Answer::Ok};
         c.ImportPackedProject(project);
       },
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
       "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00",
       "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 999.00 | "
       "投标总价 999.00 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
       "218.00 218.00"},
  };
  for (const Road& road : roads) {
    for (const bool typedTotal : {false, true}) {
      const std::string& project = typedTotal ? typed : calculated;
      SCOPED_TRACE(std::string(road.name) + (typedTotal ? "，工程总价 typed" : ""));
      fs::copy_file(project, file_, fs::copy_options::overwrite_existing);
      fs::remove(xml);
      fs::remove(feeTemplate);
      TFrmChild* child = OpenProject(w, file_, "579");
      ASSERT_NE(child, nullptr);
      ChooseBuilding(*child);
      io_.shown.clear();
      // An import (the way in, the calculation's copy-back, the roll-up and the typed totals
      // put back) writes each file of the folders it writes at most once, and one that holds
      // what it held before not at all.
      const bool imports =
          std::string(road.name).rfind("导入", 0) == 0 || std::string(road.name) == "合并已有工程";
      const std::vector<std::string> folders = TImportRun::HeldFolders(child->Session());
      const std::map<std::string, std::string> before = FolderContents(folders);
      WriteWatch watch;
      for (const std::string& folder : folders)
        if (!folder.empty()) ASSERT_TRUE(watch.Add(folder)) << folder;
      road.run(*child, project);
      // The whole project's working file is written by the commit before the import, the
      // import and the calculation's commit and copy-back: only the node files are judged. The
      // node files of a rebuilt tree are made by the rebuild and filled by the import and the
      // calculation: only those the project had are.
      if (imports)
        ExpectEachWrittenOnceWhenChanged(
            watch, before, FolderContents(folders), {"Temp.ids"},
            std::string(road.name).find("重建工程树") == std::string::npos);
      const std::string expected = typedTotal ? road.typed : road.calculated;
      std::string said;
      for (const auto& m : io_.shown) said += "[" + m.kind + "] " + m.text + "\n";
      EXPECT_EQ(Figures(*child), expected) << said;
      // The summary's rows are numbered without a gap, whichever row the road took out.
      const auto [serials, counted] = Serials(*child);
      EXPECT_EQ(serials, counted);
      // 计算 finds nothing to correct: every figure is what it computes, but a typed 工程总价.
      EXPECT_EQ(CalculateAndClose(w), typedTotal && !road.corrects ? 1 : 0);
      io_.inputs = {file_};
      ASSERT_NO_FATAL_FAILURE(Save(w));
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
      child = OpenProject(w, file_, "579");
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(Figures(*child), expected) << "after 保存 + 打开";
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
  }
  EXPECT_TRUE(w.close());
}

// 3.工程项目汇总 shows each unit's 相同栋数 as its unit holds it (the unit page takes the count):
// the column is drawn as the columns computed beside it are, and typing into it changes nothing,
// on every row.
TEST_F(SummaryRoads, TheSummaryShowsTheCountsItDoesNotTake) {
  StartResult r;
  TFrmChild* child = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartOnTheProject(r, child));
  TfrmMain& w = *r.mainWindow;
  FocusRoot(*child);
  ShowPage(*child, "ts_gcxmhz");
  TreeList& summary = *child->Session().Grid("TreeList_WorkPrjInfo");
  QTreeView* view = child->GridView("TreeList_WorkPrjInfo");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  const int count = summary.FindColumnByCaption("相同栋数");
  const int price = summary.FindColumnByCaption("单栋报价(元)");
  ASSERT_GE(count, 0);
  ASSERT_GE(price, 0);
  ASSERT_EQ(summary.TopCount(),
            6u);  // 2 units, 单位工程费用合计, 整体措施项目费, 其他费用, 工程总价
  for (size_t i = 0; i < summary.TopCount(); ++i) {
    TreeListNode* row = summary.Top(i);
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const std::string before = row->Text(size_t(count));
    const QModelIndex cell = model->IndexOf(row, count);
    // Drawn as 单栋报价 beside it, which no one types either (the lock colour, $00E8E8E8).
    auto colour = [&](int column) {
      return model->data(model->IndexOf(row, column), Qt::BackgroundRole)
          .value<QColor>()
          .name()
          .toStdString();
    };
    EXPECT_EQ(colour(count), "#e8e8e8");
    EXPECT_EQ(colour(count), colour(price));
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(view->currentIndex(), cell);
    QTest::keyClick(view, '3');
    if (QWidget* editor = view->indexWidget(cell)) QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(row->Text(size_t(count)), before);
  }
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  EXPECT_TRUE(w.close());
}

// 3.工程项目汇总 emptied with 全部删除 (free editing): the 单位工程费用合计 row the rules write the
// units' total into is gone.
// 计算 and 检查 say so in the user's words, with the way out, and open no result window; 导入模版
// of the summary exported before brings the rows back, and 计算 and 修正 then make the figures the
// project had (by hand, as MakeProject: 1,090.00 + 218.00 = 1,308.00).
TEST_F(SummaryRoads, AnEmptiedSummaryIsNotCalculatedAndTheRefusalSaysTheWayOut) {
  StartResult r;
  TFrmChild* child = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartOnTheProject(r, child));
  TfrmMain& w = *r.mainWindow;
  const std::string summaryTemplate = root_ + "汇总.QF";
  ASSERT_NO_FATAL_FAILURE(
      PageTemplate(*child, Root(*child), "ts_gcxmhz", "ts_gcxmhz_ExportTemplate", summaryTemplate));
  ASSERT_NO_FATAL_FAILURE(SummaryRowButton(*child, io_, -1, "ts_gcxmhz_DeleteAll"));
  ASSERT_EQ(io_.shown.back().text, "确定删除所有行吗？");
  io_.shown.clear();
  // A result window that comes up is closed and counted.
  bool opened = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&opened] {
    auto* form = qobject_cast<TfrmCheckResult*>(QApplication::activeModalWidget());
    if (!form || !form->RunDone()) return;
    opened = true;
    QTest::mouseClick(form->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  guard.start(20);
  ClickButton(w, "Btn_CalMark");
  ClickButton(w, "Btn_CheckMark");
  guard.stop();
  EXPECT_FALSE(opened);
  const std::vector<std::pair<std::string, MsgKind>> said = Said();
  const std::vector<std::pair<std::string, MsgKind>> expected = {
      {"工程项目汇总中没有“单位工程费用合计”行（变量Prj_Mon_Total），无法计算。\n"
       "请在二次开发状态下，到3工程项目汇总页点【导入模版】，"
       "导入工程项目汇总的模版后再点【计算】。",
       MsgKind::Warning},
      {"工程项目汇总中没有“单位工程费用合计”行（变量Prj_Mon_Total），无法检查。\n"
       "请在二次开发状态下，到3工程项目汇总页点【导入模版】，"
       "导入工程项目汇总的模版后再点【检查】。",
       MsgKind::Warning}};
  EXPECT_EQ(said, expected);
  ASSERT_NO_FATAL_FAILURE(
      PageTemplate(*child, Root(*child), "ts_gcxmhz", "ts_gcxmhz_ImportTemplate", summaryTemplate));
  ASSERT_TRUE(CalculateAndCorrect(w).finished);
  const std::string figures =
      "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
      "投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | 单位工程2 218.00×1=218.00 "
      "218.00 218.00";
  EXPECT_EQ(Figures(*child), figures);
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  EXPECT_TRUE(w.close());
}

// An import whose bill the calculation cannot compute (the calculation rules are missing from
// the program folder): the document comes in, the user is warned that its amounts are still to
// be computed and why, and the figures stay those the project had.
TEST_F(SummaryRoads, AnImportWhoseAmountsCannotBeComputedSaysSo) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(MakeProject(w, false, file_));
  const std::string document = root_ + "土建.xml";
  std::ofstream(document, std::ios::binary) << ToXml(Document());
  fs::rename(home_ + "Rule/招标", home_ + "Rule/招标.away");
  TFrmChild* child = OpenProject(w, file_, "579");
  ASSERT_NE(child, nullptr);
  io_.shown.clear();
  ImportDocument(*child, document);
  const std::vector<std::pair<std::string, MsgKind>> said = Said();
  const std::vector<std::pair<std::string, MsgKind>> expected = {
      {"金额未能自动计算：缺少[" + home_ + "Rule/招标/]文件夹\n需【计算】并【修正】后更新。",
       MsgKind::Warning}};
  EXPECT_EQ(said, expected);
  // The window says so above every page until 计算 and 修正 have run.
  auto* line = child->findChild<QLabel*>("AmountsWaitLine");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(Figures(*child),
            "汇总 1090.00×1=1090.00 218.00×1=218.00 | 单位工程费用合计 1308.00 | "
            "工程总价 1308.00 | 投标总价 空 | 单位工程 1090.00×1=1090.00 1090.00 1090.00 | "
            "单位工程2 218.00×1=218.00 218.00 218.00");
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  EXPECT_TRUE(w.close());
}

// An import holds the fee tables and the whole project's working file and puts them in place
// once, when its roll-ups are done: the calculation's correction of a unit file the window does
// not show, and Temp.ids. A place that has turned out not to be the program's by then (a link to
// a file of the user's, another user's file, a file of the user's bound there, put there while
// the import rolls its fees up) is not written through: the import says which file, why and the
// way out under the warning icon (never "修正完成"). A unit file not written is a calculation not
// done (the window says the amounts wait for 计算 and 修正); a whole-project file not written
// leaves the working files in no state of the project, and 保存 refuses to write them over the
// project file. The user's file is byte for byte as it was. As root only for another user's file
// and the binding (passed over elsewhere).
TEST_F(SummaryRoads, APlaceTurnedNotTheProgramsBeforeAnImportPutsItsFilesInPlaceIsNotWrittenThrough) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(MakeProject(w, false, file_));
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string savedBytes = bytesOf(file_);
  const std::string document = root_ + "土建.xml";
  std::ofstream(document, std::ios::binary) << ToXml(Document());
  const std::string user = root_ + "用户的文件", userBytes = "用户自己的文件，不是本程序写的。\n";
  using At = test::NotOurs;
  using Case = test::NotOursKind;
  const auto& cases = test::kNotOursKinds;
  struct Place {
    const char* name;
    // The file below the working folder (单位工程2's: the window shows the specialty of 单位工程
    // the import goes into, and with it 单位工程's fee table; 单位工程2's correction is the one
    // held aside).
    std::function<std::string(TProjectSession&)> file;
    const char* head;
    const char* tail;
    bool wholeProject;
  };
  const Place places[] = {
      {"单位工程2's file",
       [](TProjectSession& s) { return s.Tree.Unit(1)->unit->UnitId; },
       "金额未能自动计算：不能使用文件“", "然后再修正。\n需【计算】并【修正】后更新。", false},
      {"Temp.ids", [](TProjectSession&) { return std::string("Temp.ids"); },
       "导入的数据未能全部写入工作文件\n不能使用文件“",
       "然后再导入。\n当前工程的数据不完整，不能保存：请关闭工程（不保存）后重新打开。", true},
  };
  for (const Place& p : places)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.name);
      TFrmChild* child = OpenProject(w, file_, "579");
      ASSERT_NE(child, nullptr);
      TProjectSession& s = child->Session();
      const std::string fileName = p.file(s);
      const std::string place = s.TempDir() + fileName;
      std::optional<BoundFolder> bound;
      bool made = false, tried = false;
      // The roll-ups come after the calculation's corrections were judged and taken aside.
      const auto rollUp = s.hooks.RecomputeAllFees;
      ASSERT_TRUE(rollUp);
      s.hooks.RecomputeAllFees = [&, rollUp](bool totalWasSum) {
        if (!tried) {
          tried = true;
          std::ofstream(user, std::ios::binary | std::ios::trunc) << userBytes;
          std::error_code ec;
          fs::remove(place, ec);
          if (c.at == At::Link) {
            fs::create_symlink(user, place);
            made = true;
          } else if (c.at == At::Theirs) {
            std::ofstream(place, std::ios::binary) << userBytes;
            made = ::chown(place.c_str(), 12345, 12345) == 0;
          } else {
            std::ofstream(place, std::ios::binary).flush();
            bound.emplace(user, place);
            made = bound->ok();
          }
        }
        rollUp(totalWasSum);
      };
      io_.shown.clear();
      ImportDocument(*child, document);
      s.hooks.RecomputeAllFees = rollUp;
      ASSERT_TRUE(tried) << "the import rolled nothing up";
      if (!made) {
        std::cout << "[ passed over ] " << p.name << ", " << c.name << ": cannot be made here\n";
      } else {
        std::vector<ScriptedUserIO::Shown> told;
        for (const auto& m : io_.shown)
          if (m.kind == "inform") told.push_back(m);
        ASSERT_EQ(told.size(), 1u);
        const std::string said = told[0].text;
        EXPECT_EQ(told[0].icon, MsgKind::Warning);
        // The place is named as the message shows it, shortened in the middle when long.
        const std::string head = p.head;
        const std::string tail = "”：" + std::string(c.why) +
                                 "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走"
                                 "它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，" +
                                 p.tail;
        EXPECT_EQ(said.rfind(head, 0), 0u) << said;
        ASSERT_GE(said.size(), head.size() + tail.size()) << said;
        EXPECT_EQ(said.substr(said.size() - tail.size()), tail) << said;
        const std::string shown = said.substr(head.size(), said.size() - head.size() - tail.size());
        EXPECT_TRUE(shown == place ||
                    (shown.find("…") != std::string::npos && shown.size() >= fileName.size() &&
                     shown.substr(shown.size() - fileName.size()) == fileName))
            << shown;
        for (const auto& m : io_.shown) EXPECT_EQ(m.text.find("修正完成"), std::string::npos);
        if (p.wholeProject) {
          // 保存 refuses: the project file stays the last good save.
          io_.shown.clear();
          ClickButton(w, "btn_save");
          ASSERT_FALSE(io_.shown.empty());
          EXPECT_EQ(io_.shown.back().text,
                    "导入的数据未能全部写入工作文件，当前工程的数据不完整，不能保存。请关闭工程"
                    "（不保存）后重新打开，上次保存的工程文件没有改动。");
          EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
          EXPECT_EQ(bytesOf(file_), savedBytes) << "the project file changed";
        } else {
          auto* line = child->findChild<QLabel*>("AmountsWaitLine");
          ASSERT_NE(line, nullptr);
          EXPECT_TRUE(line->isVisible()) << "the amounts do not wait for 计算";
        }
        EXPECT_EQ(bytesOf(c.at == At::Theirs ? place : user), userBytes)
            << "the user's file changed";
        if (c.at == At::Link) EXPECT_EQ(fs::read_symlink(place).string(), user);
      }
      bound.reset();
      std::error_code ec;
      fs::remove(place, ec);
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
