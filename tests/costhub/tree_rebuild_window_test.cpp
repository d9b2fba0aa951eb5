// The tender side's tree rebuild (导入造价枢纽接口数据, 确定 at "是否自动创建工程树…") in the
// program started over the shipped program folder, as a user meets it on filled projects saved,
// closed and opened again: the summary follows the units the rebuild leaves, the removal
// question names every change it would remove, and a declined rebuild leaves 关闭 quiet.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <deque>
#include <fstream>
#include <functional>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/work_files.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class TreeRebuild : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
    file_ = root_ + "综合楼工程.LH";
  }

  // The bid file: one unit 一号楼 (its document holds no table), one 建筑 specialty whose
  // document holds one priced bill item, 2 × 25 = 50 (its fee table is computed by 计算).
  std::string OneUnitBidFile() {
    XNode index("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    XNode doc("SingleProject", {{"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(1), 3, "010101001001", "平整场地",
                        {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
    const std::string bid = root_ + "一号楼.LHGX";
    ZipSignatures sigs;
    WriteBidFile(sigs, bid, index,
                 {{"u1.xml", ToXml(XNode("SingleProject"))}, {"s1.xml", ToXml(doc)}});
    return bid;
  }

  // The unit `u`'s first specialty focused in the tree.
  static void FocusSpecialty(TFrmChild& child, int u) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(u)->child(0));
    QApplication::processEvents();
  }
  static void FocusUnit(TFrmChild& child, int u) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(u));
    QApplication::processEvents();
  }
  // `text` typed over the box `name` on the page `sheet` of the focused node (Chinese as an input
  // method hands it over), then the focus leaves it (the window is not the active one here:
  // the box is told as a Tab would tell it).
  static void TypeIntoBox(TFrmChild& child, const char* sheet, const char* name, const char* text) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>(sheet));
    QApplication::processEvents();
    auto* box = child.findChild<QLineEdit*>(name);
    ASSERT_NE(box, nullptr) << name;
    ASSERT_TRUE(box->isVisible() && box->isEnabled()) << name;
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    box->insert(QString::fromUtf8(text));
    QTest::keyClick(box, Qt::Key_Return);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &out);
    QApplication::processEvents();
  }
  static void ShowPageOf(TFrmChild& child, const char* sheet) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }
  static void FocusRoot(TFrmChild& child) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
  }
  static std::vector<std::string> TreeTexts(TFrmChild& child) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(child.TreeListProject()); *it; ++it)
      out.push_back((*it)->text(0).toStdString());
    return out;
  }

  // 合计报价(元) of the summary's row `variable`.
  static double SummaryTotal(TFrmChild& child, const char* variable) {
    const TreeList& summary = *child.Session().Grid("TreeList_WorkPrjInfo");
    return Number(RowOfVariable(summary, variable), summary.FindColumnByCaption("合计报价(元)"));
  }

  // The tree's menu command `action` with `file` chosen, the questions answered with `answers`:
  // what was asked and said, in order (the open dialog left out).
  std::vector<std::string> RunCommand(TFrmChild& child, const char* action, const std::string& file,
                                      std::deque<Answer> answers) {
    io_.shown.clear();
    io_.answers = std::move(answers);
    io_.inputs = {file};
    child.PopMenu()->findChild<QAction*>(action)->trigger();
    QApplication::processEvents();
    std::vector<std::string> said;
    for (const auto& m : io_.shown)
      if (m.kind != "open") said.push_back(m.text);
    return said;
  }
  // 导入造价枢纽接口数据 with `bid`.
  std::vector<std::string> Import(TFrmChild& child, const std::string& bid,
                                  std::deque<Answer> answers) {
    return RunCommand(child, "N8", bid, std::move(answers));
  }

  // The first row of 组织措施 (安全文明施工费) of the focused specialty, and its 费率(%) cell.
  static QModelIndex OrgRateCell(TFrmChild& child) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_Measure_org"));
    QApplication::processEvents();
    const TreeList& org = *child.Session().Grid("TreeList_Unit_Measure_Org");
    auto* model =
        qobject_cast<TTreeListModel*>(child.GridView("TreeList_Unit_Measure_Org")->model());
    if (!model || org.TopCount() == 0) return {};
    return model->IndexOf(org.Top(0), org.FindColumnByCaption("费率(%)"));
  }
  static std::string OrgRate(TFrmChild& child) {
    const QModelIndex cell = OrgRateCell(child);
    return cell.isValid() ? cell.data().toString().toStdString() : std::string("(none)");
  }

  // 合计报价(元) of the summary's row of the unit `unitId`.
  static double UnitRowTotal(TFrmChild& child, const std::string& unitId) {
    TProjectSession& s = child.Session();
    const TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int guid = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::GuidColumn);
    for (const TreeListNode* n : summary.PreOrder())
      if (guid >= 0 && n->Text(size_t(guid)) == unitId)
        return Number(n, summary.FindColumnByCaption("合计报价(元)"));
    return std::nan("");
  }

  // The cell `caption` of the row whose 变量 is `variable` in the grid `grid` of the focused
  // specialty, its page `sheet` shown.
  static QModelIndex FeeCell(TFrmChild& child, const char* sheet, const char* grid,
                             const char* variable, const char* caption) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>(sheet));
    QApplication::processEvents();
    const TreeList& g = *child.Session().Grid(grid);
    auto* model = qobject_cast<TTreeListModel*>(child.GridView(grid)->model());
    const int var = g.FindColumnByCaption("变量");
    for (TreeListNode* n : g.PreOrder())
      if (model && var >= 0 && n->Text(size_t(var)) == variable)
        return model->IndexOf(n, g.FindColumnByCaption(caption));
    return {};
  }
  static std::string FeeText(TFrmChild& child, const char* sheet, const char* grid,
                             const char* variable, const char* caption) {
    const QModelIndex cell = FeeCell(child, sheet, grid, variable, caption);
    return cell.isValid() ? cell.data().toString().toStdString() : std::string("(none)");
  }

  void SaveCloseOpen(TfrmMain& w, TFrmChild*& child) {
    FillRequiredInfo(child->Session(), "招标");
    io_.inputs = {file_};
    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    child = OpenProject(w, file_, "579");
    ASSERT_NE(child, nullptr);
  }

  // The program started with a new project 综合楼工程 (password 579) of `units` units, each with a
  // 建筑 specialty.
  TFrmChild* StartWithUnits(StartResult& r, int units) {
    r = Start();
    EXPECT_TRUE(r.mainWindow);
    if (!r.mainWindow) return nullptr;
    TFrmChild* child = NewProjectWithSpecialty(*r.mainWindow, "综合楼工程", "579");
    for (int u = 1; child && u < units; ++u) AddUnitWithSpecialty(*child);
    return child;
  }
  // 确定 to both questions of the rebuild from `bid`, `question` the second: the import says it
  // took the one bill row, the tree holds the bid file's one unit; then 保存 + 打开.
  void ExpectRebuilt(TfrmMain& w, TFrmChild*& child, const std::string& bid,
                     const std::string& question) {
    EXPECT_EQ(Import(*child, bid, {Answer::Ok, Answer::Ok}),
              (std::vector<std::string>{kRebuild, question, "文件导入成功！\n共导入清单1行。"}));
    EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "一号楼", "建筑"}));
    ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  }

  static constexpr const char* kRebuild =
      "是否自动创建工程树\n\r注：请检查该工程是否包含土石方专业，如有请点'取消'按钮手动创建，"
      "谢谢！";
  std::string file_;
};

// Three units, each a 建筑 with one bill item typed in (2, 4 and 6 × 50), computed and
// corrected: 100, 200 and 300 with 9% tax are 109.00, 218.00 and 327.00, 工程总价 654.00. The
// file's one unit replaces them; its bill (1 × 50) brings no fee amount and the import computes
// it: 50 with 9% tax, 54.50, for the summary's unit row, 单位工程费用合计 and 工程总价, at once
// and after 保存 + 打开, and 计算 then finds nothing to correct.
TEST_F(TreeRebuild, TheSummaryFollowsTheUnitsTheRebuildLeaves) {
  const std::string bid = OneUnitBidFile();
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 3);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  ASSERT_EQ(child->Session().Tree.UnitCount(), 3u);
  const char* quantities[] = {"2", "4", "6"};
  for (int u = 0; u < 3; ++u) {
    FocusSpecialty(*child, u);
    ASSERT_NE(TypeBillItem(*child, {"010101002001", "挖一般土方", "m3", quantities[u], "50"}),
              nullptr);
  }
  ASSERT_TRUE(CalculateAndCorrect(w).finished);
  FocusRoot(*child);
  EXPECT_NEAR(SummaryTotal(*child, "Prj_Mon_Total"), 654, 1e-9);
  EXPECT_NEAR(SummaryTotal(*child, "Prj_Sum_Total"), 654, 1e-9);
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));

  // Every unit held a typed bill item: the question names them; 确定 keeps the import.
  const std::vector<std::string> said = Import(*child, bid, {Answer::Ok, Answer::Ok, Answer::Ok});
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], kRebuild);
  EXPECT_EQ(said[1],
            "将导入清单1行，并删除现有的单位工程“单位工程”、“单位工程2”、“单位工程3”，清单3行"
            "（单位工程“单位工程”：清单1行；单位工程“单位工程2”：清单1行；单位工程“单位工程3”："
            "清单1行），是否继续？");
  EXPECT_EQ(said[2], "文件导入成功！\n共导入清单1行。");
  EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "一号楼", "建筑"}));
  const std::string unitId = child->Session().Tree.Unit(0)->unit->UnitId;
  auto expectTotals = [&](double v, const char* when) {
    SCOPED_TRACE(when);
    FocusRoot(*child);
    EXPECT_NEAR(UnitRowTotal(*child, unitId), v, 1e-9);
    EXPECT_NEAR(SummaryTotal(*child, "Prj_Mon_Total"), v, 1e-9);
    EXPECT_NEAR(SummaryTotal(*child, "Prj_Sum_Total"), v, 1e-9);
  };
  expectTotals(54.5, "after the import");
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  expectTotals(54.5, "after 保存 + 打开");
  EXPECT_EQ(CalculateAndClose(w), 0);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A one-unit bid file over 教学楼 (two bill items typed into its 建筑) and 宿舍楼 (built twice: its
// 相同栋数 2 typed on its fee page; one bill item), saved and opened again. The rebuild takes both
// units out: the question names each of them with what it held, 宿舍楼 with its count. 取消 leaves
// the tree, the count and every working and saved file byte for byte; 确定 takes out what was
// said, also after 保存 + 打开 (the new unit 一号楼 counts once).
TEST_F(TreeRebuild, TheQuestionNamesEachUnitItTakesOutWithItsCount) {
  const std::string bid = OneUnitBidFile();
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 2);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  const char* names[] = {"教学楼", "宿舍楼"};
  for (int u = 0; u < 2; ++u) {
    FocusUnit(*child, u);
    ASSERT_NO_FATAL_FAILURE(
        TypeIntoBox(*child, "ts_SingleProgramPrice", "edtWorkPrjName", names[u]));
  }
  FocusUnit(*child, 1);
  ASSERT_NO_FATAL_FAILURE(TypeIntoBox(*child, "TabSheet_MFee", "EdtMSameCount", "2"));
  const BillItem bills[] = {{"010101001001", "平整场地", "m2", "100", "3"},
                            {"010101002001", "挖一般土方", "m3", "40", "20"},
                            {"010101003001", "挖沟槽土方", "m3", "12", "25"}};
  FocusSpecialty(*child, 0);
  ASSERT_NE(TypeBillItem(*child, bills[0]), nullptr);
  ASSERT_NE(TypeBillItem(*child, bills[1]), nullptr);
  FocusSpecialty(*child, 1);
  ASSERT_NE(TypeBillItem(*child, bills[2]), nullptr);
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  const std::vector<std::string> before = {"综合楼工程", "教学楼", "建筑", "宿舍楼", "建筑"};
  ASSERT_EQ(TreeTexts(*child), before);
  ASSERT_EQ(child->Session().Tree.Unit(1)->unit->SameCount, 2);
  TProjectSession& s = child->Session();
  const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  const auto files = FilesBelow(folders);
  ASSERT_FALSE(files.empty());

  const std::string question =
      "将导入清单1行，并删除现有的单位工程“教学楼”、“宿舍楼”，清单3行（单位工程“教学楼”：清单2行；"
      "单位工程“宿舍楼”：相同栋数2、清单1行），是否继续？";
  EXPECT_EQ(Import(*child, bid, {Answer::Ok, Answer::Cancel}),
            (std::vector<std::string>{kRebuild, question, "已取消导入，工程没有改动。"}));
  EXPECT_EQ(TreeTexts(*child), before);
  FocusUnit(*child, 1);
  ShowPageOf(*child, "TabSheet_MFee");
  EXPECT_EQ(child->findChild<QLineEdit*>("EdtMSameCount")->text(), "2");
  EXPECT_EQ(child->Session().Tree.Unit(1)->unit->SameCount, 2);
  EXPECT_TRUE(FilesBelow(folders) == files) << "a working or saved file changed";

  ASSERT_NO_FATAL_FAILURE(ExpectRebuilt(w, child, bid, question));
  EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "一号楼", "建筑"}));
  EXPECT_EQ(child->Session().Tree.Unit(0)->unit->SameCount, 1);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A unit whose only work is the 费率 of its first 组织措施 row, 6.82 typed over as 8.5 and not
// saved: the rebuild names the table; 取消 keeps the rate (also through 保存 + 打开); 确定 removes
// it with the unit (the new specialty starts from the template's 6.82).
TEST_F(TreeRebuild, AnEditedTemplateRowIsNamedInTheQuestion) {
  const std::string bid = OneUnitBidFile();
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 1);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  FocusSpecialty(*child, 0);
  ASSERT_EQ(OrgRate(*child), "6.82");
  TypeIntoCell(*child->GridView("TreeList_Unit_Measure_Org"), OrgRateCell(*child), "8.5");
  ASSERT_EQ(OrgRate(*child), "8.50");

  const std::string question =
      "将导入清单1行，并删除现有的单位工程“单位工程”（单位工程“单位工程”：组织措施（已修改）），"
      "是否继续？";
  EXPECT_EQ(Import(*child, bid, {Answer::Ok, Answer::Cancel}),
            (std::vector<std::string>{kRebuild, question, "已取消导入，工程没有改动。"}));
  EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "单位工程", "建筑"}));
  EXPECT_EQ(OrgRate(*child), "8.50");
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  FocusSpecialty(*child, 0);
  EXPECT_EQ(OrgRate(*child), "8.50");

  ASSERT_NO_FATAL_FAILURE(ExpectRebuilt(w, child, bid, question));
  FocusSpecialty(*child, 0);
  EXPECT_EQ(OrgRate(*child), "6.82");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// Two units of a reopened project, each holding nothing but one value typed and not saved: the
// rate of 取费's 安全文明施工基本费 (6.82 typed over as 3.5), and the rate of 税金's 税金 row (9
// typed over as 3). The rebuild names each unit with its table; 取消 keeps both values, also
// through 保存 + 打开; 确定 removes them with their units (the new specialty starts from the
// templates' 6.82 and 9).
TEST_F(TreeRebuild, TypedFeeAndTaxValuesAreNamedInTheQuestion) {
  const std::string bid = OneUnitBidFile();
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 2);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  const struct {
    const char* sheet;
    const char* grid;
    const char* variable;
    const char* caption;
    const char* before;
    const char* typed;
    const char* shown;
  } values[] = {
      {"ts_Qf", "TreeList_QF", "Unit_Org_Environment", "费率(%)", "6.82", "3.5", "3.50"},
      {"ts_Tax", "TreeList_Tax", "Tax_Zzs", "费率(%)", "9.00", "3", "3.00"},
  };
  auto text = [&](int u) {
    const auto& v = values[u];
    FocusSpecialty(*child, u);
    return FeeText(*child, v.sheet, v.grid, v.variable, v.caption);
  };
  for (int u = 0; u < 2; ++u) {
    const auto& v = values[u];
    SCOPED_TRACE(v.typed);
    ASSERT_EQ(text(u), v.before);
    TypeIntoCell(*child->GridView(v.grid), FeeCell(*child, v.sheet, v.grid, v.variable, v.caption),
                 QString::fromUtf8(v.typed));
    ASSERT_EQ(text(u), v.shown);
  }
  FocusRoot(*child);

  const std::string question =
      "将导入清单1行，并删除现有的单位工程“单位工程”、“单位工程2”（单位工程“单位工程”："
      "取费（已修改）；"
      "单位工程“单位工程2”：税金（已修改）），是否继续？";
  // Asserted: with no question the rebuild goes ahead, and the units looked at below are gone.
  ASSERT_EQ(Import(*child, bid, {Answer::Ok, Answer::Cancel}),
            (std::vector<std::string>{kRebuild, question, "已取消导入，工程没有改动。"}));
  ASSERT_EQ(TreeTexts(*child),
            (std::vector<std::string>{"综合楼工程", "单位工程", "建筑", "单位工程2", "建筑"}));
  for (int u = 0; u < 2; ++u) EXPECT_EQ(text(u), values[u].shown) << u;
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  for (int u = 0; u < 2; ++u) EXPECT_EQ(text(u), values[u].shown) << u << ", after 保存 + 打开";

  ASSERT_NO_FATAL_FAILURE(ExpectRebuilt(w, child, bid, question));
  FocusSpecialty(*child, 0);
  for (const auto& v : values)
    EXPECT_EQ(FeeText(*child, v.sheet, v.grid, v.variable, v.caption), v.before) << v.grid;
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A reopened project of two units, each with a typed bill item: 确定 at the rebuild question,
// 取消 at the removal question. The project is as saved: 关闭 asks nothing.
TEST_F(TreeRebuild, ADeclinedRebuildLeavesTheProjectAsSaved) {
  const std::string bid = OneUnitBidFile();
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 2);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  for (int u = 0; u < 2; ++u) {
    FocusSpecialty(*child, u);
    ASSERT_NE(TypeBillItem(*child, {"010101002001", "挖一般土方", "m3", "3", "20"}), nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));

  const std::vector<std::string> said = Import(*child, bid, {Answer::Ok, Answer::Cancel});
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[2], "已取消导入，工程没有改动。");
  EXPECT_EQ(TreeTexts(*child),
            (std::vector<std::string>{"综合楼工程", "单位工程", "建筑", "单位工程2", "建筑"}));
  io_.shown.clear();
  io_.answers = {Answer::Cancel};  // were it asked, the window would stay
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_TRUE(io_.shown.empty()) << io_.shown.front().text;
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_TRUE(w.close());
}

// The cost product's roads that write over the parts the tree holds, in a reopened project whose
// 建筑 holds nothing but the rate of 取费's 规费 row, 25.78 typed over as 20 and not saved: the
// bid file into the tree as it is (取消 at "是否自动创建工程树") and 导入造价枢纽 on the specialty,
// each with a document of one bill item whose fee table brings that row (by the cost product's
// mark UNIT_RULEFEE) at 30. The question names the table; 取消 keeps the 20.00, also through
// 保存 + 打开; 确定 takes the 30.
class TypedWork : public TreeRebuild {
 protected:
  static XNode Document() {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(1), 3, "010101001001", "平整场地",
                        {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
    doc.Add(XNode("QFB", {{"Tag", "HZFX"}},
                  {Fee(G(2), "四", "规费", "0", {{"yyh", "UNIT_RULEFEE"}, {"fl", "30"}})}));
    return doc;
  }
  std::string BidFileOfDocument() {
    XNode index("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", ""}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    const std::string bid = root_ + "一号楼.LHGX";
    ZipSignatures sigs;
    WriteBidFile(sigs, bid, index, {{"s1.xml", ToXml(Document())}});
    return bid;
  }
  std::string DocumentFile() {
    const std::string doc = root_ + "土建.xml";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << ToXml(Document());
    return doc;
  }
  // 导入造价枢纽 on the first specialty with `doc`.
  std::vector<std::string> ImportDocument(TFrmChild& child, const std::string& doc,
                                          std::deque<Answer> answers) {
    FocusSpecialty(child, 0);
    return RunCommand(child, "N9", doc, std::move(answers));
  }
  // The 费率(%) of 取费's 规费 row of the first specialty, and typing into it.
  std::string RuleFeeRate(TFrmChild& child) {
    FocusSpecialty(child, 0);
    return FeeText(child, "ts_Qf", "TreeList_QF", "Unit_RuleFee", "费率(%)");
  }
  void TypeRuleFeeRate(TFrmChild& child, const char* text) {
    FocusSpecialty(child, 0);
    TypeIntoCell(*child.GridView("TreeList_QF"),
                 FeeCell(child, "ts_Qf", "TreeList_QF", "Unit_RuleFee", "费率(%)"), text);
  }
};

TEST_F(TypedWork, EveryRoadIntoTheTreeNamesATypedTableItWritesOver) {
  StartResult r;
  TFrmChild* child = StartWithUnits(r, 1);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  ASSERT_EQ(RuleFeeRate(*child), "25.78");
  TypeRuleFeeRate(*child, "20");
  ASSERT_EQ(RuleFeeRate(*child), "20.00");

  const std::string bid = BidFileOfDocument(), doc = DocumentFile();
  // The bill item and the fee row come in; nothing the project held is removed.
  const std::string question =
      "将导入清单1行，其他表1行，并改写现有的数据（专业工程“建筑”：取费（已修改）），是否继续？";
  const struct {
    const char* road;
    std::function<std::vector<std::string>(std::deque<Answer> question)> run;
  } roads[] = {
      {"导入造价枢纽接口数据, the tree as it is",
       [&](std::deque<Answer> answers) {
         answers.push_front(Answer::Cancel);  // 是否自动创建工程树: the tree stays
         std::vector<std::string> said = Import(*child, bid, std::move(answers));
         if (!said.empty() && said[0] == kRebuild) said.erase(said.begin());
         return said;
       }},
      {"导入造价枢纽 on the specialty",
       [&](std::deque<Answer> answers) { return ImportDocument(*child, doc, std::move(answers)); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    EXPECT_EQ(road.run({Answer::Cancel}),
              (std::vector<std::string>{question, "已取消导入，工程没有改动。"}));
    EXPECT_EQ(RuleFeeRate(*child), "20.00");
  }
  ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
  EXPECT_EQ(RuleFeeRate(*child), "20.00") << "after 保存 + 打开";
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
    TypeRuleFeeRate(*child, "20");
    ASSERT_EQ(RuleFeeRate(*child), "20.00");
    const std::vector<std::string> said = road.run({Answer::Ok});
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], question);
    EXPECT_EQ(RuleFeeRate(*child), "30.00");
    ASSERT_NO_FATAL_FAILURE(SaveCloseOpen(w, child));
    EXPECT_EQ(RuleFeeRate(*child), "30.00") << "after 保存 + 打开";
  }
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
