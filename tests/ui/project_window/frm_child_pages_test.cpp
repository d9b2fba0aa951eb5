// The project window's page changes, grid commands and long-text popups, driven through the
// widgets as a user would: tab clicks, buttons, the grid's context menu, double clicks and keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>
#include <limits>

#include "childwin_env.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/popup_memo.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

// Types text as key presses (QTest's own typing knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// The bill grids carry the long feature text, the item name and the code the numbering fills,
// in the places of the shipped layout (so that their component names are those of the form).
std::vector<ColumnSpec> PagesColumnsOf(const std::string& grid) {
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec" ||
      grid == "TreeList_AllMeasure_Tec")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},         {"项目编码", "项目编码"},
            {"项目特征", "特殊项目", 4}, {"编码", "编码", 1},         {"项目名称", "项目名称", 4},
            {"计量单位", "单位"},        {"工程量", "数量", 2},       {"综合单价(元)", "单价", 2},
            {"暂估价", "暂估价", 2},     {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  return ColumnsOf(grid);
}

class PagesEnv : public ProgramFolderEnv {
 public:
  PagesEnv() : ProgramFolderEnv({&PagesColumnsOf, "tl_pages_", true, true}, true) {}
};

class PagesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  // A new project with one unit and one 建筑 specialty (focused), shown on screen.
  std::unique_ptr<TFrmChild> ProjectWithSpecialty() {
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    attri.PasswordDigest = PasswordDigestOf("123456");
    auto w = TFrmChild::Open(*env.ctx, io, &attri, "", "");
    if (!w) return w;
    w->ChooseDiscipline = [](int& index) {
      index = 0;
      return true;
    };
    w->resize(1100, 700);
    w->show();
    w->ActNewProgramExecute();
    w->ActNewUnitAExecute();
    return w;
  }

  // Clicks the tab of `sheet` on its page control's tab bar.
  static void ClickTab(TFrmChild& w, const char* control, const char* sheet) {
    QTabWidget* tabs = w.PageControl(Q(control));
    ASSERT_NE(tabs, nullptr);
    const int i = tabs->indexOf(tabs->findChild<QWidget*>(Q(sheet)));
    ASSERT_GE(i, 0) << sheet;
    ASSERT_TRUE(tabs->isTabVisible(i)) << sheet;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    ASSERT_EQ(tabs->currentIndex(), i) << sheet;
  }

  PagesEnv env;
  ScriptedUserIO io;
};

// The visible tabs follow each other in page order; the strip starts at the bar's left edge
// unless it had to scroll to show the current tab, which is then inside the bar.
void ExpectTabStripWhole(QTabWidget* tabs) {
  QTabBar* bar = tabs->tabBar();
  int first = -1, right = std::numeric_limits<int>::min(), shown = 0;
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->isTabVisible(i)) continue;
    const QRect r = bar->tabRect(i);
    if (shown == 0) first = r.left();
    EXPECT_GT(r.left(), right) << i;
    right = r.right();
    ++shown;
  }
  ASSERT_GT(shown, 3);
  EXPECT_LE(first, 0);
  const QRect current = bar->tabRect(tabs->currentIndex());
  EXPECT_GE(current.left(), 0);
  EXPECT_LE(current.right(), bar->width());
}

TEST_F(PagesWindowTest, BillPageKeepsTheWholeTabStrip) {
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  QTabWidget* pgc = w->PageControl("pgc_Main");
  ExpectTabStripWhole(pgc);
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  QApplication::processEvents();
  ExpectTabStripWhole(pgc);
  // Another page is reachable by its tab without touching the tree.
  ClickTab(*w, "pgc_Main", "ts_Measure_org");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_Unit_Measure_Org"));
  ClickTab(*w, "pgc_Main", "ts_Qf");
  ExpectTabStripWhole(pgc);
}

// The active page's tab is highlighted, on the main page control and on an inner one; an inner
// tab click makes its grid the current one.
TEST_F(PagesWindowTest, ActiveTabIsHighlightedAndInnerTabsChangeTheGrid) {
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  auto highlighted = [&](const char* control) {
    std::vector<std::string> out;
    QTabWidget* tabs = w->PageControl(Q(control));
    const QColor on = tabs->palette().color(QPalette::Highlight);
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabBar()->tabTextColor(i) == on)
        out.push_back(tabs->widget(i)->objectName().toStdString());
    return out;
  };
  ClickTab(*w, "pgc_Main", "ts_Measure_tec");
  EXPECT_EQ(highlighted("pgc_Main"), std::vector<std::string>{"ts_Measure_tec"});
  ClickTab(*w, "pgc_Main", "ts_dwgcrcjb");
  EXPECT_EQ(highlighted("pgc_Main"), std::vector<std::string>{"ts_dwgcrcjb"});
  ClickTab(*w, "pc_UnitRCJ", "ts_Unit_Material");
  EXPECT_EQ(highlighted("pc_UnitRCJ"), std::vector<std::string>{"ts_Unit_Material"});
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_Unit_C"));
  ClickTab(*w, "pc_UnitRCJ", "ts_Unit_JG");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_Unit_JG"));
  ExpectTabStripWhole(w->PageControl("pgc_Main"));

  // The whole project's inner pages.
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0));
  ClickTab(*w, "pgc_Main", "ts_zyrcjjgb");
  ClickTab(*w, "pc_AllRCJ", "ts_All_Machine");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_AllJX"));
  EXPECT_EQ(highlighted("pc_AllRCJ"), std::vector<std::string>{"ts_All_Machine"});
  ClickTab(*w, "pgc_Main", "ts_ztqtxm");
  ClickTab(*w, "pc_AllOther", "ts_AllOdd");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_AllOdd"));
  // The organisation pages: their template panel shows on the four fixed tables and, outside
  // free editing, not on the editable one.
  ClickTab(*w, "pgc_Main", "ts_ztcsxm");
  auto* panel = w->findChild<QWidget*>("Pnl_Org_All");
  ASSERT_NE(panel, nullptr);
  ClickTab(*w, "pc_AllOrg", "ts_AllCivilization");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("Grid_Civilization"));
  EXPECT_TRUE(panel->isVisible());
  ClickTab(*w, "pc_AllOrg", "ts_AllMeasureOrg");
  EXPECT_EQ(w->Session().GridBinder->GetTreeList(), w->Session().Grid("TreeList_All_Measure_Org"));
  EXPECT_FALSE(panel->isVisible());
}

// Template export and import through the page's buttons, which exist only in free editing.
TEST_F(PagesWindowTest, TemplateButtonsExportAndImportThePageGrid) {
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  ClickTab(*w, "pgc_Main", "ts_Other");
  auto* exportButton = w->findChild<QPushButton*>("SB_UnitOther_Export");
  auto* importButton = w->findChild<QPushButton*>("SB_UnitOther_Import");
  ASSERT_NE(exportButton, nullptr);
  ASSERT_NE(importButton, nullptr);
  EXPECT_EQ(exportButton->text(), Q("导出其他项目"));
  EXPECT_FALSE(exportButton->isVisible());
  EXPECT_FALSE(w->GridMenu()->findChild<QAction*>("N26")->isVisible());
  w->Session().GridBinder->SetFreeEdit(true);
  w->SetupGrids();
  ASSERT_TRUE(exportButton->isVisible());
  EXPECT_TRUE(w->GridMenu()->findChild<QAction*>("N25")->isVisible());
  for (const char* name :
       {"SB_QFALL_Export", "SB_QFALL_Import", "SB_UnitOdd_Export", "SB_UnitOdd_Import",
        "ts_Machine_ExportTemplate", "ts_Machine_ImportTemplate"})
    EXPECT_NE(w->findChild<QPushButton*>(name), nullptr) << name;

  TreeList& other = *w->Session().Grid("TreeList_Unit_Other");
  const int content = other.FindColumnByCaption("内容");
  ASSERT_GE(content, 0);
  other.Clear();
  io.shown.clear();
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "没有数据可导出！");

  other.AddTop()->SetText(size_t(content), "暂列金额");
  other.AddTop()->SetText(size_t(content), "计日工");
  const std::string file = env.app + "其他项目模板/测试.QTXM";
  io.inputs = {file};
  QTest::mouseClick(exportButton, Qt::LeftButton);
  EXPECT_EQ(io.shown.back().text, "模板文件导出成功！");
  ASSERT_TRUE(fs::exists(file));
  // Over an existing file: No writes nothing.
  other.Top(0)->SetText(size_t(content), "改过");
  const auto size = fs::file_size(file);
  io.inputs = {file};
  io.answers = {Answer::No};
  QTest::mouseClick(exportButton, Qt::LeftButton);
  EXPECT_EQ(fs::file_size(file), size);

  other.Clear();
  io.inputs = {file};
  QTest::mouseClick(importButton, Qt::LeftButton);
  EXPECT_EQ(io.shown.back().text, "模板导入成功！");
  ASSERT_EQ(other.TopCount(), 2u);
  EXPECT_EQ(other.Top(0)->Text(size_t(content)), "暂列金额");
  EXPECT_EQ(w->GridView("TreeList_Unit_Other")->model()->rowCount(), 2);
  // A damaged file: "模板导入失败！".
  const std::string bad = env.app + "其他项目模板/坏.QTXM";
  { std::ofstream(bad) << "xy"; }
  io.inputs = {bad};
  QTest::mouseClick(importButton, Qt::LeftButton);
  EXPECT_EQ(io.shown.back().text, "模板导入失败！");
}

// Opens the grid menu as a right click on the grid's cells does; true when a menu opened.
bool RightClick(QTreeView* view) {
  const QPoint pos(10, 10);
  QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(view->viewport(), &ev);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return true;
  return false;
}

void CloseMenus() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top)) menu->hide();
}

// The grid menu: automatic numbering on the bill grids; the fee, organisation-measure and tax
// grids show the menu only in free editing.
TEST_F(PagesWindowTest, GridMenuNumbersTheBillAndOpensOnTheFeeGridsOnlyInFreeEditing) {
  env.ctx->setInfo.BillStandard = "1";  // the numbering is offered on the tender side then
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  const size_t code = size_t(bill.FindColumnByCaption("编码"));
  TreeListNode* chapter = w->Session().AppendRow(bill);
  TreeListNode* item = bill.AddChild(chapter);
  w->Session().AppendRow(bill);
  w->Session().SectionModified = false;
  ASSERT_TRUE(RightClick(w->GridView("TreeList_Section")));
  QAction* n7 = w->GridMenu()->findChild<QAction*>("N7");
  ASSERT_TRUE(n7->isVisible());
  EXPECT_EQ(n7->text(), Q("自动设置编号"));
  n7->trigger();
  CloseMenus();
  EXPECT_EQ(chapter->Text(code), "1");
  EXPECT_EQ(item->Text(code), "2");
  EXPECT_EQ(bill.Top(1)->Text(code), "3");
  EXPECT_TRUE(w->Session().SectionModified);

  // On the fee table the numbering does nothing.
  ClickTab(*w, "pgc_Main", "ts_Qf");
  QTreeView* qf = w->GridView("TreeList_QF");
  EXPECT_FALSE(RightClick(qf));
  w->Session().GridBinder->SetFreeEdit(true);
  w->SetupGrids();
  ASSERT_TRUE(RightClick(qf));
  TreeList& fees = *w->Session().Grid("TreeList_QF");
  std::vector<std::string> before;
  for (TreeListNode* n : fees.PreOrder()) before.push_back(n->Text(0));
  w->Session().SectionModified = false;
  n7->trigger();
  CloseMenus();
  std::vector<std::string> after;
  for (TreeListNode* n : fees.PreOrder()) after.push_back(n->Text(0));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(w->Session().SectionModified);
}

// The long texts are edited in a multi-line memo opened from the cell; confirming writes the
// cell back (and marks the bill changed), cancelling leaves it.
TEST_F(PagesWindowTest, LongTextPopupsEditTheCellInAMemo) {
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TProjectSession& s = w->Session();
  TreeList& bill = *s.Grid("TreeList_Section");
  TreeListNode* row = s.AppendRow(bill);
  const size_t name = size_t(bill.FindColumnByCaption("项目名称"));
  const size_t feature = size_t(bill.FindColumnByCaption("项目特征"));
  EXPECT_EQ(bill.Column(name).name, "TreeList_SectionColumn6");
  EXPECT_EQ(bill.Column(feature).name, "TreeList_SectionColumn4");
  row->SetText(name, "平整场地");
  s.SectionModified = false;
  QTreeView* view = w->GridView("TreeList_Section");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  auto open = [&](QTreeView* v, const QModelIndex& index, Qt::KeyboardModifiers mods, Qt::Key key) {
    v->setFocus();
    v->setCurrentIndex(index);
    QTest::keyClick(v, key, mods);
    return w->findChild<TPopupMemo*>();
  };

  TPopupMemo* memo =
      open(view, model->IndexOf(row, int(name)), Qt::ControlModifier, Qt::Key_Return);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Memo()->toPlainText(), Q("平整场地"));
  QTest::keyClick(memo->Memo(), Qt::Key_Return);  // Enter is a new line in the memo
  QTest::keyClicks(memo->Memo(), "A");
  QTest::mouseClick(memo->findChild<QPushButton*>("MemoOk"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(row->Text(name), "平整场地\r\nA");
  EXPECT_TRUE(s.SectionModified);

  // The feature text by Alt+Down; Cancel keeps the cell.
  s.SectionModified = false;
  memo = open(view, model->IndexOf(row, int(feature)), Qt::AltModifier, Qt::Key_Down);
  ASSERT_NE(memo, nullptr);
  QTest::keyClicks(memo->Memo(), "x");
  QTest::mouseClick(memo->findChild<QPushButton*>("MemoCancel"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(row->Text(feature), "");
  EXPECT_FALSE(s.SectionModified);
  // Ctrl+Enter in the memo confirms.
  memo = open(view, model->IndexOf(row, int(feature)), Qt::ControlModifier, Qt::Key_Return);
  ASSERT_NE(memo, nullptr);
  TypeText(memo->Memo(), Q("土壤类别：三类土"));
  QTest::keyClick(memo->Memo(), Qt::Key_Return, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(row->Text(feature), "土壤类别：三类土");
  EXPECT_TRUE(s.SectionModified);
  // Another column has no popup.
  EXPECT_EQ(open(view, model->IndexOf(row, bill.FindColumnByCaption("工程量")), Qt::ControlModifier,
                 Qt::Key_Return),
            nullptr);

  // The technical measures' feature column.
  ClickTab(*w, "pgc_Main", "ts_Measure_tec");
  TreeList& tec = *s.Grid("TreeList_Unit_Measure_Tec");
  TreeListNode* measure = s.AppendRow(tec);
  const size_t tecFeature = size_t(tec.FindColumnByCaption("项目特征"));
  QTreeView* tecView = w->GridView("TreeList_Unit_Measure_Tec");
  auto* tecModel = qobject_cast<TTreeListModel*>(tecView->model());
  memo = open(tecView, tecModel->IndexOf(measure, int(tecFeature)), Qt::ControlModifier,
              Qt::Key_Return);
  ASSERT_NE(memo, nullptr);
  TypeText(memo->Memo(), Q("脚手架"));
  QTest::mouseClick(memo->findChild<QPushButton*>("MemoOk"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(measure->Text(tecFeature), "脚手架");
}

// 增加 on the bill page opens the new row's first editable cell: typing goes straight into it.
TEST_F(PagesWindowTest, AddThenTypingFillsTheNewRowsFirstEditableCell) {
  auto w = ProjectWithSpecialty();
  ASSERT_NE(w, nullptr);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  QTest::mouseClick(w->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  ASSERT_EQ(bill.TopCount(), 1u);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "12");  // fits a code, a name or a number column
  QTest::keyClick(editor, Qt::Key_Return);
  // The first shown column that takes text (类别 is picked from a list, and filled in).
  int first = -1;
  auto* model = qobject_cast<TTreeListModel*>(w->GridView("TreeList_Section")->model());
  for (int c = 0; c < model->columnCount() && first < 0; ++c)
    if (!w->GridView("TreeList_Section")->isColumnHidden(c) && !model->ChoicesOf(c) &&
        (model->flags(model->IndexOf(bill.Top(0), c)) & Qt::ItemIsEditable))
      first = c;
  ASSERT_GE(first, 0);
  EXPECT_EQ(bill.Top(0)->Text(size_t(first)), "12");
}

}  // namespace
}  // namespace tl::test
