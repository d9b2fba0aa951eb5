// The project window's form, tree and tabs, résumé sheets, row commands and explanation PDFs as a
// user meets them: clicks on tree nodes, the tree's right-click menu, F2 and double clicks into
// the name editor, typing into the edit boxes and grid editors, and the pages' buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QDialog>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>

#include "childwin_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/project/explain_pdf.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/resume_record.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

// Layouts with the columns these tests read: the bill grids carry the type, the provisional
// mark and the detail cell; the other items carry their variable, amount (eighth column) and
// remark.
std::vector<ColumnSpec> FormColumnsOf(const std::string& grid) {
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec" ||
      grid == "TreeList_AllMeasure_Tec")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},  {"项目编码", "项目编码"},
            {"项目名称", "项目名称"},    {"是否暂定", "特项"}, {"暂估价", "暂估价", 2},
            {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  if (grid == "TreeList_Unit_Other")
    return {{"序号", "序号"},           {"项目名称", "项目名称"}, {"计算基础", "计算基础"},
            {"费率", "费率", 2},        {"单位", "单位"},         {"数量", "数量", 2},
            {"变量", "变量"},           {"金额(元)", "金额", 2},  {"备注", "备注"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Unit_Measure_Org")
    return {
        {"序号", "序号"}, {"项目名称", "项目名称"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  return ColumnsOf(grid);
}

class FormEnv : public ProgramFolderEnv {
 public:
  FormEnv() : ProgramFolderEnv({&FormColumnsOf, "tl_form_", true, true}, true) {}
};

// Types text as key presses (QTest's own typing knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// Enter in an editor: the item delegates commit it once the key has been handled.
void PressEnter(QWidget* editor) {
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// Selects what the box holds, types `text` over it and leaves the box with Tab.
void TypeAndLeave(QWidget* box, const QString& text) {
  box->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  TypeText(box, text);
  QTest::keyClick(box, Qt::Key_Tab);
}

void CloseMenus() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top)) menu->hide();
}

class FormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  std::unique_ptr<TFrmChild> Open() {
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "123456", "某建设单位");
    if (!w) return w;
    w->ChooseDiscipline = [this](int& index) {
      if (disciplines.empty()) return false;
      index = disciplines.front();
      disciplines.erase(disciplines.begin());
      return true;
    };
    EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  QTreeWidgetItem* Unit(TFrmChild& w, int i = 0) { return Root(w)->child(i); }
  QTreeWidgetItem* Specialty(TFrmChild& w, int unit, int i) { return Unit(w, unit)->child(i); }

  // A left click on the node's name.
  void ClickNode(TFrmChild& w, QTreeWidgetItem* item) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  // A right click on the node's name (or on `pos` of the tree's cells); the menu that opened.
  QMenu* RightClick(TFrmChild& w, QPoint pos) {
    QWidget* viewport = w.TreeListProject()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, pos);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &ev);
    return OpenMenu();
  }
  QMenu* RightClickNode(TFrmChild& w, QTreeWidgetItem* item) {
    return RightClick(w, w.TreeListProject()->visualItemRect(item).center());
  }
  // Clicks the item of the open menu.
  void Choose(QMenu* menu, const char* name) {
    ASSERT_NE(menu, nullptr);
    QAction* a = menu->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible()) << name;
    Reactivate(menu);
  }
  // The offscreen platform leaves a closed popup as the application's active window (a desktop's
  // window manager hands the activation back): without this no box would get the keyboard focus.
  static void Reactivate(QMenu* menu) {
    QWidget* owner = menu && menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
    if (owner && QApplication::activeWindow() != owner) QApplication::setActiveWindow(owner);
  }
  void CloseMenu(TFrmChild& w) {
    CloseMenus();
    Reactivate(w.PopMenu());
  }
  // A unit with a 建筑 specialty, made through the tree's menu; the specialty is focused.
  void AddUnitAndSpecialty(TFrmChild& w) {
    ClickNode(w, Root(w));
    Choose(RightClickNode(w, Root(w)), "MenNewProgram");
    disciplines = {0};
    Choose(RightClickNode(w, Unit(w)), "MenNewUnitA");
  }
  void ClickTab(TFrmChild& w, const char* control, const char* sheet) {
    auto* tabs = w.findChild<QTabWidget*>(Q(control));
    ASSERT_NE(tabs, nullptr);
    const int i = tabs->indexOf(tabs->findChild<QWidget*>(Q(sheet)));
    ASSERT_GE(i, 0) << sheet;
    ASSERT_TRUE(tabs->isTabVisible(i)) << sheet;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    ASSERT_EQ(tabs->currentIndex(), i) << sheet;
  }
  bool TabShown(TFrmChild& w, const char* sheet) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    return pgc->isTabVisible(pgc->indexOf(pgc->findChild<QWidget*>(Q(sheet))));
  }
  QPushButton* Button(TFrmChild& w, const QString& name) {
    auto* b = w.findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name.toStdString();
    return b;
  }
  void Click(TFrmChild& w, const QString& name) {
    if (QPushButton* b = Button(w, name)) QTest::mouseClick(b, Qt::LeftButton);
  }
  // A click on a grid cell: the row becomes the grid's focused row.
  void ClickCell(TFrmChild& w, const char* grid, TreeListNode* row, int column) {
    QTreeView* view = w.GridView(grid);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const QModelIndex index = model->IndexOf(row, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  }
  // Double click on a grid cell, type over its text, Enter.
  void TypeIntoCell(QAbstractItemView* view, const QModelIndex& index, const QString& text) {
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    TypeText(editor, text);
    PressEnter(editor);
  }
  // Double click on a cell picked from a list (类别, yes/no), choose `word`, Enter.
  void ChooseInCell(QAbstractItemView* view, const QModelIndex& index, const QString& word) {
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(index));
    ASSERT_NE(box, nullptr);
    const int i = box->findText(word);
    ASSERT_GE(i, 0) << word.toStdString();
    box->setCurrentIndex(i);
    QTest::keyClick(box, Qt::Key_Return);
  }
  void Close(std::unique_ptr<TFrmChild>& w) {
    io.answers = {Answer::No};
    w->close();
  }

  FormEnv env;
  ScriptedUserIO io;
  std::vector<int> disciplines;
};

// ---------------------------------------------------------------------------------------------
// The tree: its menu, node changes, renaming
// ---------------------------------------------------------------------------------------------

TEST_F(FormWindowTest, TreeMenuAddsAndDeletesNodesAndFollowsTheLevel) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ClickNode(*w, Root(*w));
  QMenu* menu = RightClickNode(*w, Root(*w));
  ASSERT_EQ(menu, w->PopMenu());
  auto action = [&](const char* n) { return w->PopMenu()->findChild<QAction*>(n); };
  EXPECT_TRUE(action("MenNewProgram")->isEnabled());
  EXPECT_FALSE(action("MenNewUnitA")->isEnabled());
  EXPECT_FALSE(action("MenDelNode")->isEnabled());
  EXPECT_TRUE(action("N8")->isVisible());
  EXPECT_FALSE(action("N9")->isVisible());
  Choose(menu, "MenNewProgram");
  ASSERT_EQ(Root(*w)->childCount(), 1);
  EXPECT_EQ(Unit(*w)->text(0), Q("单位工程"));
  EXPECT_EQ(w->TreeListProject()->currentItem(), Unit(*w));
  EXPECT_TRUE(TabShown(*w, "ts_SingleProgramPrice"));
  EXPECT_FALSE(TabShown(*w, "ts_PrjInfo"));

  // A new specialty by the chosen discipline; a second one beside it from the first.
  menu = RightClickNode(*w, Unit(*w));
  EXPECT_TRUE(action("MenNewProgram")->isEnabled());
  EXPECT_TRUE(action("MenNewUnitA")->isEnabled());
  EXPECT_TRUE(action("MenDelNode")->isEnabled());
  disciplines = {0};
  Choose(menu, "MenNewUnitA");
  disciplines = {2};
  menu = RightClickNode(*w, Specialty(*w, 0, 0));
  EXPECT_FALSE(action("MenNewProgram")->isEnabled());
  EXPECT_TRUE(action("MenNewUnitA")->isEnabled());
  Choose(menu, "MenNewUnitA");
  ASSERT_EQ(Unit(*w)->childCount(), 2);
  EXPECT_EQ(Specialty(*w, 0, 0)->text(0), Q("建筑"));
  EXPECT_EQ(Specialty(*w, 0, 1)->text(0), Q("安装"));
  EXPECT_EQ(w->TreeListProject()->currentItem(), Specialty(*w, 0, 1));
  EXPECT_TRUE(TabShown(*w, "ts_SubSection"));
  EXPECT_EQ(w->findChild<QLineEdit*>("edtUnitName")->text(), Q("安装"));
  // The discipline dialog cancelled: nothing is added.
  Choose(RightClickNode(*w, Specialty(*w, 0, 1)), "MenNewUnitA");
  EXPECT_EQ(Unit(*w)->childCount(), 2);

  // No menu on the tree's empty space.
  const QRect last = w->TreeListProject()->visualItemRect(Specialty(*w, 0, 1));
  EXPECT_EQ(RightClick(*w, QPoint(last.center().x(), last.bottom() + 40)), nullptr);
  CloseMenu(*w);

  // Deleting the specialty: No keeps it, Yes deletes it and the unit stays focused on a node.
  io.answers = {Answer::No};
  Choose(RightClickNode(*w, Specialty(*w, 0, 1)), "MenDelNode");
  EXPECT_EQ(io.shown.back().text, "确定删除[安装]? ");
  EXPECT_EQ(io.shown.back().caption, "确认删除");
  EXPECT_EQ(Unit(*w)->childCount(), 2);
  io.answers = {Answer::Yes};
  Choose(RightClickNode(*w, Specialty(*w, 0, 1)), "MenDelNode");
  EXPECT_EQ(Unit(*w)->childCount(), 1);
  EXPECT_EQ(s.DeletedNodeFiles.size(), 1u);
  EXPECT_NE(w->TreeListProject()->currentItem(), nullptr);
  // Deleting the unit with its specialty.
  ClickNode(*w, Unit(*w));
  io.answers = {Answer::Yes};
  Choose(RightClickNode(*w, Unit(*w)), "MenDelNode");
  EXPECT_EQ(io.shown.back().text, "将一起删除[单位工程]存在的专业工程,确定删除");
  EXPECT_EQ(Root(*w)->childCount(), 0);
  EXPECT_EQ(s.DeletedNodeFiles.size(), 3u);
  EXPECT_EQ(w->TreeListProject()->currentItem(), Root(*w));
  EXPECT_TRUE(TabShown(*w, "ts_PrjInfo"));
  Close(w);
}

// 新建专业工程 of a kind a unit already has gives a name of its own (建筑2, then 建筑3; the first
// number free again after a delete); the name box shows it, and it is kept through a save and a
// reopen. Another unit's first 建筑 is plain 建筑.
TEST_F(FormWindowTest, ASecondSpecialtyOfOneKindUnderAUnitGetsANameOfItsOwn) {
  const std::string file = env.root + "综合楼工程.LH";
  {
    auto w = Open();
    ASSERT_NE(w, nullptr);
    AddUnitAndSpecialty(*w);  // 建筑
    for (int i = 0; i < 3; ++i) {
      disciplines = {0};  // 建筑 again
      Choose(RightClickNode(*w, Unit(*w)), "MenNewUnitA");
    }
    ASSERT_EQ(Unit(*w)->childCount(), 4);
    EXPECT_EQ(Specialty(*w, 0, 0)->text(0), Q("建筑"));
    EXPECT_EQ(Specialty(*w, 0, 1)->text(0), Q("建筑2"));
    EXPECT_EQ(Specialty(*w, 0, 2)->text(0), Q("建筑3"));
    EXPECT_EQ(Specialty(*w, 0, 3)->text(0), Q("建筑4"));
    EXPECT_EQ(w->findChild<QLineEdit*>("edtUnitName")->text(), Q("建筑4"));
    // 建筑2 deleted: the next 建筑 takes its number.
    io.answers = {Answer::Yes};
    Choose(RightClickNode(*w, Specialty(*w, 0, 1)), "MenDelNode");
    ASSERT_EQ(Unit(*w)->childCount(), 3);
    disciplines = {0};
    Choose(RightClickNode(*w, Unit(*w)), "MenNewUnitA");
    EXPECT_EQ(Specialty(*w, 0, 3)->text(0), Q("建筑2"));
    // Another unit: its first 建筑 and a 装饰 beside it are plain.
    ClickNode(*w, Root(*w));
    Choose(RightClickNode(*w, Root(*w)), "MenNewProgram");
    disciplines = {0};
    Choose(RightClickNode(*w, Unit(*w, 1)), "MenNewUnitA");
    disciplines = {1};
    Choose(RightClickNode(*w, Unit(*w, 1)), "MenNewUnitA");
    EXPECT_EQ(Specialty(*w, 1, 0)->text(0), Q("建筑"));
    EXPECT_EQ(Specialty(*w, 1, 1)->text(0), Q("装饰"));
    ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, file, false, ".LH"));
    Close(w);
  }
  auto w = ReopenProject(*env.ctx, io, file, "123456");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Unit(*w)->childCount(), 4);
  std::vector<QString> names;
  for (int i = 0; i < 4; ++i) names.push_back(Specialty(*w, 0, i)->text(0));
  EXPECT_EQ(names, (std::vector<QString>{Q("建筑"), Q("建筑3"), Q("建筑4"), Q("建筑2")}));
  Close(w);
}

// The menu by side, region and file state; the interface items say they are not available.
TEST_F(FormWindowTest, TreeMenuBySideRegionAndFinalState) {
  struct Case {
    bool tender;
    const char* region;
    bool finalState;
    bool menu, treeCommands, interfaces;
  } cases[] = {
      {true, "", false, true, true, true},
      {false, "", false, true, false, true},
      {true, "温州市瓯海区", false, true, true, false},
      {false, "温州市龙湾区", false, true, false, false},
      {false, "", true, false, false, false},
  };
  for (const Case& c : cases) {
    env.ctx->setInfo.TenderSide = c.tender;
    env.ctx->setInfo.Region = c.region;
    auto w = Open();
    ASSERT_NE(w, nullptr);
    if (c.finalState) env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
    ClickNode(*w, Root(*w));
    QMenu* menu = RightClickNode(*w, Root(*w));
    ASSERT_EQ(menu != nullptr, c.menu) << c.tender << c.region;
    if (menu) {
      for (const char* name :
           {"MenNewProgram", "MenNewUnitA", "MenDelNode", "MenPrjProperty", "Rename"})
        EXPECT_EQ(menu->findChild<QAction*>(name)->isVisible(), c.treeCommands) << name;
      for (const char* name : {"N2", "XML2"}) {
        EXPECT_EQ(menu->findChild<QAction*>(name)->isVisible(), c.interfaces) << name;
        EXPECT_EQ(menu->findChild<QAction*>(name)->isEnabled(), c.interfaces) << name;
      }
      if (c.interfaces) {
        io.shown.clear();
        Choose(menu, "N2");  // the export's save dialog (cancelled)
        ASSERT_EQ(io.shown.size(), 1u);
        EXPECT_EQ(io.shown.back().kind, "save");
      }
      CloseMenu(*w);
    }
    env.ctx->setInfo.FileState = 0;
    Close(w);
  }
}

// 工程属性 from the root's menu: the dialog edits the root's record; name and company reach the
// tree and the project-information rows.
TEST_F(FormWindowTest, PropertiesFromTheTreeMenu) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  ClickNode(*w, Root(*w));
  QMenu* menu = RightClickNode(*w, Root(*w));
  ASSERT_NE(menu, nullptr);
  QTimer::singleShot(0, [] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    auto* name = dlg->findChild<QLineEdit*>("edtPrjName");
    name->selectAll();
    TypeText(name, Q("滨江花园"));
    auto* company = dlg->findChild<QLineEdit*>("edtFirstCompany");
    company->selectAll();
    TypeText(company, Q("滨江置业"));
    QTest::mouseClick(dlg->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
  });
  QTimer::singleShot(3000, [] {  // whatever happens, no dialog stays open
    if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
  });
  Choose(menu, "MenPrjProperty");
  EXPECT_EQ(Root(*w)->text(0), Q("滨江花园"));
  EXPECT_EQ(w->Session().Tree.Root()->project->BuildCompany, "滨江置业");
  TreeList& info = *w->Session().Grid("TreeList_ProjectInfo");
  const int var = info.FindColumnByCaption("变量"), content = info.FindColumnByCaption("内容");
  for (TreeListNode* n : info.PreOrder()) {
    const std::string key = n->Text(size_t(var));
    if (key == "Prj_ProjectName") {
      EXPECT_EQ(n->Text(size_t(content)), "滨江花园");
    } else if (key == "Prj_BuildCompany") {
      EXPECT_EQ(n->Text(size_t(content)), "滨江置业");
    }
  }
  Close(w);
}

// Clicking a node saves the node left, shows the pages of the new node's level and loads it.
TEST_F(FormWindowTest, ClickingNodesShowsTheirPagesAndKeepsWhatWasTyped) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  disciplines = {1};
  Choose(RightClickNode(*w, Specialty(*w, 0, 0)), "MenNewUnitA");  // 装饰, focused
  ClickNode(*w, Specialty(*w, 0, 0));
  EXPECT_EQ(w->Session().Tree.focused->text, "建筑");
  EXPECT_EQ(w->findChild<QLineEdit*>("edtUnitName")->text(), Q("建筑"));
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  Click(*w, "BtnSectionAdd");
  ASSERT_EQ(bill.TopCount(), 1u);
  const int name = bill.FindColumnByCaption("项目名称");
  auto* model = qobject_cast<TTreeListModel*>(w->GridView("TreeList_Section")->model());
  TypeIntoCell(w->GridView("TreeList_Section"), model->IndexOf(bill.Top(0), name), Q("平整场地"));
  EXPECT_EQ(bill.Top(0)->Text(size_t(name)), "平整场地");

  // The other specialty has its own bill; back again, the row is there.
  ClickNode(*w, Specialty(*w, 0, 1));
  EXPECT_EQ(w->Session().Tree.focused->text, "装饰");
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  EXPECT_EQ(bill.TopCount(), 0u);
  ClickNode(*w, Specialty(*w, 0, 0));
  ClickTab(*w, "pgc_Main", "ts_SubSection");  // the bill is loaded when its page shows
  ASSERT_EQ(bill.TopCount(), 1u);
  EXPECT_EQ(bill.Top(0)->Text(size_t(name)), "平整场地");

  // The unit: its pages and boxes; the root: the whole project's.
  ClickNode(*w, Unit(*w));
  EXPECT_EQ(w->Session().Tree.focused->level, 1);
  EXPECT_TRUE(TabShown(*w, "ts_SingleProgramPrice"));
  EXPECT_FALSE(TabShown(*w, "ts_SubSection"));
  EXPECT_EQ(w->findChild<QLineEdit*>("edtWorkPrjName")->text(), Q("单位工程"));
  EXPECT_EQ(w->findChild<QLineEdit*>("dxEdit1")->text(), "1");
  ClickNode(*w, Root(*w));
  EXPECT_TRUE(TabShown(*w, "ts_PrjInfo"));
  EXPECT_FALSE(TabShown(*w, "ts_SingleProgramPrice"));
  EXPECT_EQ(w->PageControl("pgc_Main")->currentWidget()->objectName(), "ts_PrjInfo");
  EXPECT_TRUE(w->TreeListProject()->isEnabled());
  Close(w);
}

// A bill whose division levels skip one is not saved when the user leaves the specialty: the
// focus stays on it, the bill page shows and the user is told.
TEST_F(FormWindowTest, LeavingASpecialtyWhoseBillSkipsALevelKeepsIt) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  ClickNode(*w, Specialty(*w, 0, 0));
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  for (int i = 0; i < 2; ++i) {
    Click(*w, "BtnSectionAdd");
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
      QTest::keyClick(e, Qt::Key_Escape);
  }
  ASSERT_EQ(bill.TopCount(), 2u);
  const int kind = bill.FindColumnByCaption("类别");
  ASSERT_GE(kind, 0);
  auto* model = qobject_cast<TTreeListModel*>(w->GridView("TreeList_Section")->model());
  ChooseInCell(w->GridView("TreeList_Section"), model->IndexOf(bill.Top(0), kind), Q("一级分部"));
  ChooseInCell(w->GridView("TreeList_Section"), model->IndexOf(bill.Top(1), kind), Q("三级分部"));
  ASSERT_EQ(bill.Top(0)->Text(size_t(kind)), "1");
  ASSERT_EQ(bill.Top(1)->Text(size_t(kind)), "3");
  ClickTab(*w, "pgc_Main", "ts_Qf");
  io.shown.clear();

  ClickNode(*w, Unit(*w));
  EXPECT_EQ(w->Session().Tree.focused->text, "建筑");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "分部层级错误");
  EXPECT_EQ(w->PageControl("pgc_Main")->currentWidget()->objectName(), "ts_SubSection");

  // Mended to levels 1, 2 the specialty is left.
  ChooseInCell(w->GridView("TreeList_Section"), model->IndexOf(bill.Top(1), kind), Q("二级分部"));
  ClickNode(*w, Unit(*w));
  EXPECT_EQ(w->Session().Tree.focused->level, 1);
  Close(w);
}

// Names are edited in the tree in tender mode: F2, a double click or the menu's 重命名. The
// name is trimmed; an empty one keeps the old name; the project's name follows the root.
TEST_F(FormWindowTest, RenamingInTheTreeEditor) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  QTreeWidget* tree = w->TreeListProject();
  // The name editor open in the tree.
  auto editor = [&]() -> QLineEdit* {
    for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  };

  ClickNode(*w, Root(*w));
  QTest::keyClick(tree, Qt::Key_F2);
  QLineEdit* e = editor();
  ASSERT_NE(e, nullptr);
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  TypeText(e, Q("  城东综合楼 "));
  PressEnter(e);
  EXPECT_EQ(Root(*w)->text(0), Q("城东综合楼"));
  EXPECT_EQ(w->Session().Tree.Root()->project->ProjectName, "城东综合楼");
  EXPECT_EQ(w->windowTitle(), Q("城东综合楼"));

  // A double click on the unit; its name boxes follow.
  const QPoint unitAt = tree->visualItemRect(Unit(*w)).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, unitAt);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, unitAt);
  e = editor();
  ASSERT_NE(e, nullptr);
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  TypeText(e, Q("一号楼"));
  PressEnter(e);
  EXPECT_EQ(Unit(*w)->text(0), Q("一号楼"));
  EXPECT_EQ(w->findChild<QLineEdit*>("edtWorkPrjName")->text(), Q("一号楼"));
  EXPECT_EQ(w->findChild<QLineEdit*>("EdtMName")->text(), Q("一号楼"));

  // The menu's 重命名 on the specialty; a blank name keeps the old one.
  ClickNode(*w, Specialty(*w, 0, 0));
  QMenu* menu = RightClickNode(*w, Specialty(*w, 0, 0));
  ASSERT_NE(menu, nullptr);
  QAction* rename = menu->findChild<QAction*>("Rename");
  ASSERT_TRUE(rename->isVisible() && rename->isEnabled());
  // Triggered while the menu is open: the offscreen platform would otherwise take the focus
  // from the new editor when the menu's window goes (a desktop keeps it there).
  rename->trigger();
  CloseMenu(*w);
  e = editor();
  ASSERT_NE(e, nullptr);
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  TypeText(e, "   ");
  PressEnter(e);
  EXPECT_EQ(Specialty(*w, 0, 0)->text(0), Q("建筑"));
  Close(w);

  // The bid side edits no names: F2 and a double click open no editor.
  env.ctx->setInfo.TenderSide = false;
  w = Open();
  ASSERT_NE(w, nullptr);
  tree = w->TreeListProject();
  ClickNode(*w, Root(*w));
  QTest::keyClick(tree, Qt::Key_F2);
  EXPECT_EQ(editor(), nullptr);
  const QPoint rootAt = tree->visualItemRect(Root(*w)).center();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rootAt);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(Root(*w)->text(0), Q("综合楼工程"));
  Close(w);
}

// ---------------------------------------------------------------------------------------------
// The form's keys, boxes and closing
// ---------------------------------------------------------------------------------------------

// F2 opens the column settings only in free editing; Alt+Up pressed once (the free-edit switch
// prompts for its code on every second press) shows nothing.
TEST_F(FormWindowTest, FormKeys) {
  IniFile config(env.app + "Config.ini");
  config.WriteString("Other", "AccessCode", "k3#m9q-x7");  // no code: no prompt, a message
  ASSERT_TRUE(config.UpdateFile());
  auto w = Open();
  ASSERT_NE(w, nullptr);
  int settings = 0;
  w->ColumnSettings = [&] { ++settings; };
  ClickNode(*w, Root(*w));
  QTreeWidget* tree = w->TreeListProject();
  io.shown.clear();
  QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
  EXPECT_TRUE(io.shown.empty());
  EXPECT_FALSE(w->Session().GridBinder->FreeEdit);
  // The second press prompts; cancelled, nothing changes.
  int prompts = 0;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++prompts;
      d->reject();
    }
  });
  QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(io.shown.empty());
  EXPECT_FALSE(w->Session().GridBinder->FreeEdit);
  if (QApplication::activeWindow() != w.get()) QApplication::setActiveWindow(w.get());
  tree->setFocus();

  QTest::keyClick(tree, Qt::Key_F2);
  EXPECT_EQ(settings, 0);
  if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
    QTest::keyClick(e, Qt::Key_Escape);
  w->Session().GridBinder->SetFreeEdit(true);
  w->SetupGrids();
  ClickNode(*w, Root(*w));
  QTest::keyClick(tree, Qt::Key_F2);
  EXPECT_EQ(settings, 1);
  w->Session().GridBinder->SetFreeEdit(false);
  w->SetupGrids();
  Close(w);
}

// The same-count boxes take digits only and never keep 0 or an empty value; the count goes into
// the focused node's record and marks the fees for the roll-up.
TEST_F(FormWindowTest, SameCountBoxes) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  TProjectSession& s = w->Session();
  ClickNode(*w, Unit(*w));
  TProjectNode* unit = s.Tree.focused;
  ASSERT_EQ(unit->level, 1);
  auto* dxEdit1 = w->findChild<QLineEdit*>("dxEdit1");
  auto* mCount = w->findChild<QLineEdit*>("EdtMSameCount");
  struct Case {
    const char* sheet;
    QLineEdit* box;
    const char* typed;
    const char* shown;
    int count;
  } cases[] = {
      {"ts_SingleProgramPrice", dxEdit1, "3", "3", 3},
      {"ts_SingleProgramPrice", dxEdit1, "a0", "1", 1},  // letters are refused, 0 becomes 1
      {"ts_SingleProgramPrice", dxEdit1, "", "1", 1},
      {"TabSheet_MFee", mCount, "x12", "12", 12},
      {"TabSheet_MFee", mCount, "00", "1", 1},
  };
  for (const Case& c : cases) {
    ClickTab(*w, "pgc_Main", c.sheet);
    s.FeeModified = false;
    TypeAndLeave(c.box, Q(c.typed));
    EXPECT_EQ(c.box->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(unit->unit->SameCount, c.count) << c.typed;
    // The unit's two boxes show the same count.
    EXPECT_EQ(dxEdit1->text(), mCount->text()) << c.typed;
    EXPECT_TRUE(s.FeeModified) << c.typed;
  }

  // The specialty's count box.
  ClickNode(*w, Specialty(*w, 0, 0));
  TProjectNode* specialty = s.Tree.focused;
  ClickTab(*w, "pgc_Main", "ts_Qf");
  auto* qty = w->findChild<QSpinBox*>("SEUnitQty");
  struct SpinCase {
    const char* typed;
    int shown;
  } spins[] = {{"4", 4}, {"0", 1}, {"b7", 7}};
  for (const SpinCase& c : spins) {
    TypeAndLeave(qty, Q(c.typed));
    EXPECT_EQ(qty->value(), c.shown) << c.typed;
    EXPECT_EQ(specialty->specialty->SameCount, c.shown) << c.typed;
  }
  Close(w);
}

// On the bid side the unit's bid total takes numbers only: a key that makes it no number is
// undone.
TEST_F(FormWindowTest, BidTotalBoxUndoesWhatIsNoNumber) {
  env.ctx->setInfo.TenderSide = false;
  auto w = Open();
  ASSERT_NE(w, nullptr);
  w->Session().NewUnitNode();  // the bid side's tree has no menu to add units with
  w->RefreshViews();
  ClickNode(*w, Root(*w));
  ClickNode(*w, Unit(*w));
  ClickTab(*w, "pgc_Main", "ts_SingleProgramPrice");
  auto* total = w->findChild<QLineEdit*>("edtWorkPrjSum");
  ASSERT_TRUE(total->isEnabled());
  total->setFocus(Qt::MouseFocusReason);
  TypeText(total, "12a.5x");
  EXPECT_EQ(total->text(), "12.5");
  QTest::keyClick(total, Qt::Key_Tab);
  EXPECT_EQ(w->Session().Tree.focused->unit->UnitFee, "12.5");
  Close(w);
}

// The provisional mark and the material row of the other items, typed into their grid editors.
TEST_F(FormWindowTest, ProvisionalMarkAndMaterialAmountTypedIntoTheGrids) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  TProjectSession& s = w->Session();
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *s.Grid("TreeList_Section");
  Click(*w, "BtnSectionAdd");
  if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
    QTest::keyClick(e, Qt::Key_Escape);
  ASSERT_EQ(bill.TopCount(), 1u);
  s.SectionModified = false;
  const int mark = bill.FindColumnByCaption("是否暂定");
  QTreeView* billView = w->GridView("TreeList_Section");
  auto* billModel = qobject_cast<TTreeListModel*>(billView->model());
  TypeIntoCell(billView, billModel->IndexOf(bill.Top(0), mark), "1");
  EXPECT_EQ(bill.Top(0)->Text(size_t(mark)), "1");
  EXPECT_TRUE(s.SectionModified);

  ClickTab(*w, "pgc_Main", "ts_Other");
  TreeList& other = *s.Grid("TreeList_Unit_Other");
  other.Clear();
  const int var = other.FindColumnByCaption("变量"), amount = other.FindColumnByCaption("金额(元)"),
            remark = other.FindColumnByCaption("备注");
  ASSERT_EQ(other.Column(size_t(amount)).name, "TreeList_Unit_OtherColumn8");
  TreeListNode* jgcl = other.AddTop();
  jgcl->SetText(size_t(var), "UnitOther_Jgcl");
  jgcl->SetText(size_t(remark), "按实结算");
  TreeListNode* plain = other.AddTop();
  plain->SetText(size_t(var), "UnitOther_Zlje");
  plain->SetText(size_t(amount), "5");
  QTreeView* view = w->GridView("TreeList_Unit_Other");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TypeIntoCell(view, model->IndexOf(jgcl, amount), "abc");
  EXPECT_EQ(jgcl->Text(size_t(amount)), "按实结算");
  TypeIntoCell(view, model->IndexOf(jgcl, amount), "12.5");
  EXPECT_EQ(jgcl->Text(size_t(amount)), "12.5");
  TypeIntoCell(view, model->IndexOf(plain, amount), "abc");
  EXPECT_EQ(plain->Text(size_t(amount)), "5");  // another row: the number check keeps the value
  Close(w);
}

TEST_F(FormWindowTest, ClosingAsksUnlessFinal) {
  struct Case {
    bool finalState;
    Answer answer;
    bool closes;
    bool asked;
  } cases[] = {
      {false, Answer::Cancel, false, true},
      {false, Answer::No, true, true},
      {true, Answer::Cancel, true, false},
  };
  for (const Case& c : cases) {
    env.ctx->setInfo.TenderSide = !c.finalState;
    auto w = Open();
    ASSERT_NE(w, nullptr);
    if (c.finalState) env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
    MakePdf(env.ctx->WorkDir() + "ZBSM.pdf", 1);
    bool told = false;
    w->OnClosed = [&] { told = true; };
    io.shown.clear();
    io.answers = {c.answer};
    EXPECT_EQ(w->close(), c.closes);
    EXPECT_EQ(!io.shown.empty() && io.shown.back().kind == "yesnocancel", c.asked);
    EXPECT_EQ(told, c.closes);
    // A closed window leaves no explanation behind in the work folder.
    EXPECT_EQ(fs::exists(env.ctx->WorkDir() + "ZBSM.pdf"), !c.closes);
    env.ctx->setInfo.FileState = 0;
    if (!c.closes) Close(w);
  }
}

// ---------------------------------------------------------------------------------------------
// Résumé sheets
// ---------------------------------------------------------------------------------------------

// What is typed into the boxes is the record's bytes at the field's place (GBK, ShortString or
// zero-ended char field).
TEST_F(FormWindowTest, ResumeBoxesTypedIntoTheRecordBytes) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ClickTab(*w, "pgc_Main", "ts_PrjManInfo");
  auto* name = w->findChild<QLineEdit*>("dxEdtPName");
  name->setFocus(Qt::MouseFocusReason);
  TypeText(name, Q("张三"));
  auto* school = w->findChild<QLineEdit*>("dxEdtPSchool");
  school->setFocus(Qt::MouseFocusReason);
  TypeText(school, Q("高级工程师"));
  auto* info = w->findChild<QPlainTextEdit*>("dxMemoPInfo");
  info->setFocus(Qt::MouseFocusReason);
  TypeText(info, "2001");
  QTest::keyClick(info, Qt::Key_Return);
  TypeText(info, "2010");
  auto* remark = w->findChild<QPlainTextEdit*>("dxMemoPReMark");
  remark->setFocus(Qt::MouseFocusReason);
  TypeText(remark, "ok");

  const std::string& r = s.ResumeRecords[size_t(TResumeKind::ProjectLeader)];
  ASSERT_EQ(r.size(), 12103u);
  const std::string nameGbk = Utf8ToGbk("张三"), schoolGbk = Utf8ToGbk("高级工程师");
  EXPECT_EQ(uint8_t(r[0]), nameGbk.size());
  EXPECT_EQ(r.substr(1, nameGbk.size()), nameGbk);
  EXPECT_EQ(r.substr(790, schoolGbk.size() + 1), schoolGbk + '\0');
  EXPECT_EQ(r.substr(1607, 11), std::string("2001\r\n2010") + '\0');
  EXPECT_EQ(r.substr(11847, 3), "\x02ok");

  // The quality staff's 学历 box writes the quality record only.
  ClickTab(*w, "pgc_Main", "ts_OtherResume");
  ClickTab(*w, "pc_OtherResume", "ts_Quality");
  auto* edu = w->findChild<QLineEdit*>("dxEdtQEdu");
  edu->setFocus(Qt::MouseFocusReason);
  TypeText(edu, Q("大专"));
  const std::string eduGbk = Utf8ToGbk("大专");
  const std::string& q = s.ResumeRecords[size_t(TResumeKind::Quality)];
  ASSERT_EQ(q.size(), 11847u);
  EXPECT_EQ(q.substr(1302, 1 + eduGbk.size()), char(eduGbk.size()) + eduGbk);
  EXPECT_EQ(s.ResumeRecords[size_t(TResumeKind::Builder)], std::string(11847, '\0'));
  Close(w);
}

// Each sheet's export button writes exactly the record; its import button reads it back into
// the boxes.
TEST_F(FormWindowTest, ResumeButtonsExportAndImportEverySheet) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  struct Case {
    TResumeKind kind;
    const char* page;
    const char* inner;
    const char* importButton;
    const char* exportButton;
    const char* nameBox;
    size_t size;
  } cases[] = {
      {TResumeKind::ProjectLeader, "ts_PrjManInfo", nullptr, "SpeedButton114", "SpeedButton113",
       "dxEdtPName", 12103},
      {TResumeKind::TechLeader, "ts_TecManInfo", nullptr, "SpeedButton131", "SpeedButton132",
       "dxEdtTName", 12103},
      {TResumeKind::Builder, "ts_OtherResume", "ts_Builder", "SpeedButton134", "SpeedButton135",
       "dxEdtBName", 11847},
      {TResumeKind::Quality, "ts_OtherResume", "ts_Quality", "btn41", "btn42", "dxEdtQName", 11847},
      {TResumeKind::Safety, "ts_OtherResume", "ts_Safe", "btn43", "btn44", "dxEdtSName", 11847},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportButton);
    ClickTab(*w, "pgc_Main", c.page);
    if (c.inner) ClickTab(*w, "pc_OtherResume", c.inner);
    auto* box = w->findChild<QLineEdit*>(c.nameBox);
    ASSERT_NE(box, nullptr);
    box->setFocus(Qt::MouseFocusReason);
    TypeText(box, Q(c.nameBox));
    const std::string file = env.root + c.exportButton + ResumeFileExtension(c.kind);
    io.inputs = {file};
    Click(*w, c.exportButton);
    ASSERT_EQ(io.shown.back().text, "导出成功!");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes, s.ResumeRecords[size_t(c.kind)]);

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    TypeText(box, "x");
    io.inputs = {file};
    Click(*w, c.importButton);
    EXPECT_EQ(io.shown.back().text, "导入成功");
    EXPECT_EQ(box->text(), Q(c.nameBox));
    EXPECT_EQ(s.ResumeRecords[size_t(c.kind)], bytes);
    // A file a byte short fails.
    std::ofstream(env.root + "short.bin", std::ios::binary) << bytes.substr(1);
    io.inputs = {env.root + "short.bin"};
    Click(*w, c.importButton);
    EXPECT_EQ(io.shown.back().text, "导入失败");
  }
  Close(w);
}

// ---------------------------------------------------------------------------------------------
// Explanation PDFs
// ---------------------------------------------------------------------------------------------

TEST_F(FormWindowTest, PdfButtonsImportAndClearOnTheirPages) {
  {
    IniFile ini(env.app + "Config.ini");
    ini.WriteInteger("BZSM", "ts_baseinfo", 1);
    ini.WriteInteger("BZSM", "ts_baseinfo2", 1);
    ini.UpdateFile();
  }
  const std::string pdf = env.root + "说明.pdf";
  MakePdf(pdf, 2);
  auto w = Open();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* sheet;
    const char* name;
    const char* import;
    const char* clear;
    const char* panel;
  } cases[] = {
      {"ts_baseinfo", "ZBSM", "Btn_ImportZBSMPDF", "Btn_ZBSMClear", "pnlZBSMMain"},
      {"ts_baseinfo2", "TBSM", "Btn_ImportTBSM", "Btn_ClearTBSM", "Panel_TBSMMain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    ClickTab(*w, "pgc_Main", c.sheet);
    const std::string stored = env.ctx->WorkDir() + c.name + ".pdf";
    ASSERT_TRUE(Button(*w, c.import)->isEnabled());
    ASSERT_TRUE(Button(*w, c.clear)->isEnabled());
    // Cancelled: nothing, and the buttons are enabled again.
    io.shown.clear();
    Click(*w, c.import);
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].kind, "open");
    EXPECT_EQ(io.shown[0].caption, "导入文件");
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_TRUE(Button(*w, c.import)->isEnabled());
    EXPECT_TRUE(Button(*w, c.clear)->isEnabled());

    io.inputs = {pdf};
    Click(*w, c.import);
    ASSERT_TRUE(fs::exists(stored));
    TPdfView* view = w->PdfContainers().Viewer(c.name);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), w->findChild<QWidget*>(c.panel));
    EXPECT_EQ(view->PageCount(), 2);
    QApplication::processEvents();  // a widget added to a shown panel shows at the next turn
    EXPECT_TRUE(view->isVisible());
    Click(*w, c.clear);
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(w->PdfContainers().Viewer(c.name), nullptr);
    EXPECT_FALSE(w->PdfDescriptions().IsShown(c.name));
  }
  Close(w);

  // In the final state the tender explanation can be cleared but not imported; a page whose
  // setting is 0 has both disabled.
  {
    IniFile ini(env.app + "Config.ini");
    ini.WriteInteger("BZSM", "ts_baseinfo2", 0);
    ini.UpdateFile();
  }
  env.ctx->setInfo.TenderSide = false;
  w = Open();
  ASSERT_NE(w, nullptr);
  env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
  ClickTab(*w, "pgc_Main", "ts_baseinfo");
  EXPECT_FALSE(Button(*w, "Btn_ImportZBSMPDF")->isEnabled());
  EXPECT_TRUE(Button(*w, "Btn_ZBSMClear")->isEnabled());
  ClickTab(*w, "pgc_Main", "ts_baseinfo2");
  EXPECT_FALSE(Button(*w, "Btn_ImportTBSM")->isEnabled());
  EXPECT_FALSE(Button(*w, "Btn_ClearTBSM")->isEnabled());
  env.ctx->setInfo.FileState = 0;
  Close(w);
}

// ---------------------------------------------------------------------------------------------
// Row commands
// ---------------------------------------------------------------------------------------------

TEST_F(FormWindowTest, RowButtonsAppendInsertDeleteAndDeleteAll) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  TProjectSession& s = w->Session();
  ClickTab(*w, "pgc_Main", "ts_Measure_org");
  TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
  ASSERT_EQ(s.GridBinder->GetTreeList(), &org);
  org.Clear();
  const int flag = org.FindColumnByCaption("FLAGLOCK");
  QTreeView* orgView = w->GridView("TreeList_Unit_Measure_Org");
  // The new row's editor opens in its first cell that takes input: that column is typed into.
  int typed = -1;
  auto typeIntoNewRow = [&](QTreeView* view, const char* text) {
    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->parentWidget(), view->viewport());
    typed = view->currentIndex().column();
    TypeText(e, text);
    PressEnter(e);
  };
  // 增加 twice: new rows at the end, flagged as typed on the tender side, editor open.
  Click(*w, "ts_Measure_org_Append");
  typeIntoNewRow(orgView, "A");
  const int name = typed;
  Click(*w, "ts_Measure_org_Append");
  typeIntoNewRow(orgView, "C");
  ASSERT_EQ(org.TopCount(), 2u);
  EXPECT_EQ(org.Top(0)->Text(size_t(name)), "A");
  EXPECT_EQ(org.Top(1)->Text(size_t(name)), "C");
  EXPECT_EQ(org.Top(1)->Text(size_t(flag)), "6");
  // 插入 before the clicked row.
  ClickCell(*w, "TreeList_Unit_Measure_Org", org.Top(1), name);
  Click(*w, "ts_Measure_org_Insert");
  typeIntoNewRow(orgView, "B");
  ASSERT_EQ(org.TopCount(), 3u);
  EXPECT_EQ(org.Top(1)->Text(size_t(name)), "B");
  EXPECT_EQ(w->GridView("TreeList_Unit_Measure_Org")->model()->rowCount(), 3);

  // 删除: a locked row is refused; No keeps a row, Yes deletes it.
  org.Top(0)->SetText(size_t(flag), "0");
  ClickCell(*w, "TreeList_Unit_Measure_Org", org.Top(0), name);
  io.shown.clear();
  Click(*w, "ts_Measure_org_Delete");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "不能删除当前锁定行!");
  EXPECT_EQ(org.TopCount(), 3u);
  ClickCell(*w, "TreeList_Unit_Measure_Org", org.Top(1), name);
  io.answers = {Answer::No};
  Click(*w, "ts_Measure_org_Delete");
  EXPECT_EQ(io.shown.back().text, "确定删除当前行吗？");
  EXPECT_EQ(org.TopCount(), 3u);
  io.answers = {Answer::Yes};
  Click(*w, "ts_Measure_org_Delete");
  ASSERT_EQ(org.TopCount(), 2u);
  EXPECT_EQ(org.Focused(), org.Top(1));  // the next row takes the focus
  EXPECT_EQ(org.Focused()->Text(size_t(name)), "C");

  // 全部删除 on the tender side: flag 0 stays, flag 1 is emptied, flag 6 goes.
  TreeListNode* emptied = org.AddTop();
  emptied->SetText(size_t(flag), "1");
  emptied->SetText(size_t(name), "D");
  io.answers = {Answer::No};
  Click(*w, "ts_Measure_org_DeleteAll");
  EXPECT_EQ(io.shown.back().text, "确定删除所有行吗？");
  EXPECT_EQ(org.TopCount(), 3u);
  io.answers = {Answer::Yes};
  Click(*w, "ts_Measure_org_DeleteAll");
  ASSERT_EQ(org.TopCount(), 2u);
  EXPECT_EQ(org.Top(0)->Text(size_t(name)), "A");
  EXPECT_EQ(org.Top(1)->Text(size_t(name)), "");
  EXPECT_EQ(w->GridView("TreeList_Unit_Measure_Org")->model()->rowCount(), 2);

  // The other items refuse an insertion before their total row.
  ClickTab(*w, "pgc_Main", "ts_Other");
  TreeList& other = *s.Grid("TreeList_Unit_Other");
  other.Clear();
  const int var = other.FindColumnByCaption("变量"), item = other.FindColumnByCaption("项目名称");
  TreeListNode* first = other.AddTop();
  first->SetText(size_t(var), "UnitOther_Zlje");
  TreeListNode* total = other.AddTop();
  total->SetText(size_t(var), "Other_Total");
  ClickCell(*w, "TreeList_Unit_Other", total, item);
  io.shown.clear();
  Click(*w, "ts_Other_SpeedButton5");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "不能在合计列前插入！");
  EXPECT_EQ(other.TopCount(), 2u);
  ClickCell(*w, "TreeList_Unit_Other", first, item);
  Click(*w, "ts_Other_SpeedButton5");
  typeIntoNewRow(w->GridView("TreeList_Unit_Other"), "X");
  ASSERT_EQ(other.TopCount(), 3u);
  EXPECT_EQ(other.Top(0)->Text(size_t(typed)), "X");
  Close(w);
}

// The detail rows under the bill: loaded from the clicked bill row, the four buttons, and what
// is typed goes back into the bill row.
TEST_F(FormWindowTest, DetailRowsFollowTheBillRowAndItsButtons) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  TProjectSession& s = w->Session();
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  TreeList& bill = *s.Grid("TreeList_Section");
  const int type = bill.FindColumnByCaption("类别"), name = bill.FindColumnByCaption("项目名称"),
            detail = bill.FindColumnByCaption("人材机");
  for (int i = 0; i < 2; ++i) {
    Click(*w, "BtnSectionAdd");
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
      QTest::keyClick(e, Qt::Key_Escape);
  }
  ASSERT_EQ(bill.TopCount(), 2u);
  QTreeView* billView = w->GridView("TreeList_Section");
  auto* billModel = qobject_cast<TTreeListModel*>(billView->model());
  // New rows are bill items; the second becomes a division through its 类别 list.
  ASSERT_EQ(bill.Top(0)->Text(size_t(type)), "8");
  ChooseInCell(billView, billModel->IndexOf(bill.Top(1), type), Q("一级分部"));
  ASSERT_EQ(bill.Top(1)->Text(size_t(type)), "1");

  auto* grid = w->findChild<QTableView*>("dxDBGridSectionRCJ");
  ASSERT_NE(grid, nullptr);
  auto codes = [&] {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.cd_RCJ.RowCount(); ++i)
      out.push_back(s.cd_RCJ.Text(i, kDetailCodeField));
    return out;
  };
  ClickCell(*w, "TreeList_Section", bill.Top(0), name);
  s.SectionModified = false;
  for (int i = 0; i < 5; ++i) Click(*w, "dxDBGridSectionRCJ_RCJAppend");
  EXPECT_EQ(codes(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(s.SectionModified);
  EXPECT_FALSE(bill.Top(0)->Text(size_t(detail)).empty());
  // Typed into the detail grid: written back into the bill row.
  const int nameField = s.cd_RCJ.FieldIndex("Name");
  ASSERT_GE(nameField, 0);
  TypeIntoCell(grid, grid->model()->index(0, nameField), Q("人工"));
  EXPECT_EQ(s.cd_RCJ.Text(0, nameField), "人工");
  const std::string packet = bill.Top(0)->Text(size_t(detail));

  // 插入 before the clicked row with Code 3.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(2, nameField)).center());
  Click(*w, "dxDBGridSectionRCJ_RCJInsert");
  EXPECT_EQ(codes(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(s.cd_RCJ.Text(0, nameField), "人工");
  EXPECT_EQ(s.cd_RCJ.Text(2, nameField), "");
  EXPECT_NE(bill.Top(0)->Text(size_t(detail)), packet);
  // 删除: No keeps, Yes deletes the clicked row.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(0, nameField)).center());
  io.answers = {Answer::No};
  Click(*w, "dxDBGridSectionRCJ_RCJDelete");
  EXPECT_EQ(s.cd_RCJ.RowCount(), 6u);
  io.answers = {Answer::Yes};
  Click(*w, "dxDBGridSectionRCJ_RCJDelete");
  ASSERT_EQ(s.cd_RCJ.RowCount(), 5u);
  EXPECT_EQ(s.cd_RCJ.Text(0, nameField), "");

  // Another row shows its own (empty) detail and refuses detail rows: it is a division.
  ClickCell(*w, "TreeList_Section", bill.Top(1), name);
  EXPECT_EQ(grid->model()->rowCount(), int(s.cd_RCJ.RowCount()));
  for (size_t i = 0; i < s.cd_RCJ.RowCount(); ++i) EXPECT_EQ(s.cd_RCJ.Text(i, nameField), "");
  const size_t otherRows = s.cd_RCJ.RowCount();
  io.shown.clear();
  Click(*w, "dxDBGridSectionRCJ_RCJAppend");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "只有定额才能增加人材机");
  EXPECT_EQ(s.cd_RCJ.RowCount(), otherRows);
  // Back on the first row its five rows are there again.
  ClickCell(*w, "TreeList_Section", bill.Top(0), name);
  EXPECT_EQ(s.cd_RCJ.RowCount(), 5u);
  EXPECT_EQ(grid->model()->rowCount(), 5);

  // 全部删除: No leaves the bill row's detail; Yes empties it.
  const std::string kept = bill.Top(0)->Text(size_t(detail));
  io.answers = {Answer::No};
  Click(*w, "dxDBGridSectionRCJ_RCJDeleteAll");
  EXPECT_EQ(bill.Top(0)->Text(size_t(detail)), kept);
  EXPECT_EQ(s.cd_RCJ.RowCount(), 5u);
  io.answers = {Answer::Yes};
  Click(*w, "dxDBGridSectionRCJ_RCJDeleteAll");
  EXPECT_EQ(s.cd_RCJ.RowCount(), 0u);
  EXPECT_EQ(bill.Top(0)->Text(size_t(detail)), "");
  Close(w);
}

}  // namespace
}  // namespace tl::test
