// Every road of the tender side that changes the project tree or brings data into it, in the
// program started over the shipped program folder, on a calculated and saved project: the
// summary (3.工程项目汇总) agrees with its units afterwards — each unit's row is the unit's own
// total, 单位工程费用合计 their sum, and 工程总价 follows them when it was their sum and stays
// when it was typed — at once and after 保存 + 打开, and the unit page shows the unit's total.
// The bid side's two merge roads (导入标书 with "选择已有工程文件", 打开 of a supplement) are
// the table of tests/ui/main_window/files/supplement_merge_result_test.cpp.
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <cstdio>
#include <deque>
#include <fstream>

#include "tenderloom/project/tree_list_rw.h"
#include "tests/checks/e2e/check_window_support.h"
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
    ASSERT_TRUE(CalculateAndCorrect(w).finished);
    ASSERT_EQ(Figures(*child),
              "汇总 1090.00 218.00 | 单位工程费用合计 1308.00 | 工程总价 1308.00 | "
              "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00");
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
      ASSERT_EQ(Money(Cell(summary, RowOfVariable(summary, "Prj_Sum_Total"))), "999.00");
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
  static void Trigger(TFrmChild& child, const char* action) {
    QAction* a = child.PopMenu()->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
    QApplication::processEvents();
  }

  // A number as every form shows money, to the cent; an empty amount (a unit nothing was
  // computed for yet) as 0.00, as the forms print it; "(…)" around a text that is no number.
  static std::string Money(const std::string& text) {
    if (text.empty()) return "0.00";
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return "(" + text + ")";
    char out[64];
    std::snprintf(out, sizeof out, "%.2f", v);
    return out;
  }
  static std::string Cell(const TreeList& grid, const TreeListNode* row,
                          const char* caption = "合计报价(元)") {
    const int column = grid.FindColumnByCaption(caption);
    return row && column >= 0 ? row->Text(size_t(column)) : "(no row)";
  }
  // What the user reads, to the cent: on 3.工程项目汇总 each unit's row, 单位工程费用合计 and
  // 工程总价; then, clicking each unit, its name, its own total (单位工程费用 of its fee table)
  // and the unit page's 投标总价.
  static std::string Figures(TFrmChild& child) {
    TProjectSession& s = child.Session();
    FocusRoot(child);
    const TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int guid = summary.FindColumnByCaption("GUID");
    std::string out = "汇总";
    for (const auto& unit : s.Tree.Root()->children) {
      const TreeListNode* row = nullptr;
      for (const TreeListNode* n : summary.PreOrder())
        if (guid >= 0 && n->Text(size_t(guid)) == unit->unit->UnitId) row = n;
      out += " " + Money(Cell(summary, row));
    }
    out += " | 单位工程费用合计 " + Money(Cell(summary, RowOfVariable(summary, "Prj_Mon_Total")));
    out += " | 工程总价 " + Money(Cell(summary, RowOfVariable(summary, "Prj_Sum_Total")));
    for (int u = 0; u < Root(child)->childCount(); ++u) {
      Focus(child, Root(child)->child(u));
      const TreeList& fees = *s.Grid("TreeList_MFee");
      out += " | " + Root(child)->child(u)->text(0).toStdString() + " " +
             Money(Cell(fees, RowOfVariable(fees, "Single_Total"), "金额(元)")) + " " +
             Money(child.findChild<QLineEdit*>("edtWorkPrjSum")->text().toStdString());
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

// Two projects (工程总价 as 计算 made it: 1308; typed over: 999), each road on a copy: the
// figures expected after the road, worked by hand from 1090 and 218. A road that brings no fee
// amount (a bill from the cost product, a new unit or specialty from the templates) leaves
// amounts of 0 until 计算.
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

  struct Road {
    const char* name;
    std::function<void(TFrmChild&, const std::string& project)> run;
    // The units' rows and 单位工程费用合计; then each unit as "name total 投标总价".
    const char* rows;
    const char* units;
  };
  const Road roads[] = {
      {"新建单位工程",
       [&](TFrmChild& c, const std::string&) {
         FocusRoot(c);
         Trigger(c, "MenNewProgram");
       },
       "汇总 1090.00 218.00 0.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00 | 单位工程3 0.00 0.00"},
      {"新建专业工程",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(1));
         Trigger(c, "MenNewUnitA");
       },
       "汇总 1090.00 218.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00"},
      {"删除节点（单位工程）",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(1));
         io_.answers = {Answer::Yes};
         Trigger(c, "MenDelNode");
       },
       "汇总 1090.00 | 单位工程费用合计 1090.00", "单位工程 1090.00 1090.00"},
      {"删除节点（专业工程）",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(1)->child(0));
         io_.answers = {Answer::Yes};
         Trigger(c, "MenDelNode");
       },
       "汇总 1090.00 0.00 | 单位工程费用合计 1090.00",
       "单位工程 1090.00 1090.00 | 单位工程2 0.00 0.00"},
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
       "汇总 1090.00 218.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00"},
      // The file's one unit replaces both: no amount until 计算.
      {"导入造价枢纽接口数据（重建工程树）",
       [&](TFrmChild& c, const std::string&) {
         FocusRoot(c);
         io_.inputs = {bid};
         io_.answers = {Answer::Ok, Answer::Ok};
         Trigger(c, "N8");
       },
       "汇总 0.00 | 单位工程费用合计 0.00", "一号楼 0.00 0.00"},
      // The file's one specialty goes into the first by position; it brings a bill and no fee
      // table, so the fee tables keep their amounts until 计算.
      {"导入造价枢纽接口数据（按工程树）",
       [&](TFrmChild& c, const std::string&) {
         FocusRoot(c);
         io_.inputs = {bid};
         io_.answers = {Answer::Cancel, Answer::Ok};
         Trigger(c, "N8");
       },
       "汇总 1090.00 218.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00"},
      {"导入造价枢纽",
       [&](TFrmChild& c, const std::string&) {
         Focus(c, Root(c)->child(0)->child(0));
         io_.inputs = {document};
         io_.answers = {Answer::Ok};
         Trigger(c, "N9");
       },
       "汇总 1090.00 218.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00"},
      // The saved project merged into itself: its amounts, and its 工程总价 by its own rule.
      {"合并已有工程",
       [&](TFrmChild& c, const std::string& project) {
         io_.answers = {Answer::Ok};
         c.ImportPackedProject(project);
       },
       "汇总 1090.00 218.00 | 单位工程费用合计 1308.00",
       "单位工程 1090.00 1090.00 | 单位工程2 218.00 218.00"},
  };
  for (const Road& road : roads) {
    for (const bool typedTotal : {false, true}) {
      const std::string& project = typedTotal ? typed : calculated;
      SCOPED_TRACE(std::string(road.name) + (typedTotal ? "，工程总价 typed" : ""));
      fs::copy_file(project, file_, fs::copy_options::overwrite_existing);
      fs::remove(xml);
      TFrmChild* child = OpenProject(w, file_, "579");
      ASSERT_NE(child, nullptr);
      ChooseBuilding(*child);
      io_.shown.clear();
      road.run(*child, project);
      // 工程总价 follows 单位工程费用合计 (整体措施项目费 and 其他费用 are empty) or stays typed.
      const std::string rows = road.rows;
      const std::string total = typedTotal ? "999.00" : rows.substr(rows.rfind(' ') + 1);
      const std::string expected = rows + " | 工程总价 " + total + " | " + road.units;
      std::string said;
      for (const auto& m : io_.shown) said += "[" + m.kind + "] " + m.text + "\n";
      EXPECT_EQ(Figures(*child), expected) << said;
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

}  // namespace
}  // namespace tl::test
