#pragma once
// Driving the project window as a user does: a new project opened and shown with the keyboard,
// a saved project opened again, and the project tree's context menu chosen by mouse.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {

// A new project opened in a project window, as the new-project dialog hands it over: its name,
// the digest of its password and, when given, the building company.
inline std::unique_ptr<TFrmChild> OpenNewProject(AppContext& ctx, IUserIO& io,
                                                 const std::string& name,
                                                 const std::string& password,
                                                 const std::string& builder = {}) {
  TPrjAttri attri;
  attri.ProjectName = name;
  if (!builder.empty()) attri.BuildCompany = builder;
  attri.PasswordDigest = PasswordDigestOf(password);
  return TFrmChild::Open(ctx, io, &attri, "", "");
}

// A saved project file opened again as 打开 opens it: unpacked into the work folder, then the
// project window over it; null when either fails (an unpacking that fails is a test failure
// naming why).
inline std::unique_ptr<TFrmChild> ReopenProject(AppContext& ctx, IUserIO& io,
                                                const std::string& file,
                                                const std::string& password) {
  std::string error;
  const bool unpacked = UnzipFile(ctx.zipSignatures, file, ctx.WorkDir(), "", &error);
  EXPECT_TRUE(unpacked) << error;
  if (!unpacked) return nullptr;
  return TFrmChild::Open(ctx, io, nullptr, file, password);
}

// 新建 of a specialty asks which discipline: answers `discipline` (0 建筑) every time.
inline void AlwaysChoose(TFrmChild& w, int discipline) {
  w.ChooseDiscipline = [discipline](int& index) {
    index = discipline;
    return true;
  };
}

// Shows the window at the size the tests lay out for and waits until it has the keyboard.
inline ::testing::AssertionResult ShowWithKeyboard(TFrmChild& w) {
  w.resize(1200, 760);
  w.show();
  w.activateWindow();
  if (QTest::qWaitForWindowActive(&w)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the project window never got the keyboard";
}

// The menu that is up, or null.
inline QMenu* OpenMenu() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
  return nullptr;
}

// The cell of `row` under `caption` in the grid `gridName`, as its grid view shows it on screen;
// "(no cell)" when there is none.
inline std::string ShownCell(TFrmChild& w, const char* gridName, const TreeListNode* row,
                             const char* caption) {
  const TreeList& grid = *w.Session().Grid(gridName);
  const int column = grid.FindColumnByCaption(caption);
  auto* model = qobject_cast<TTreeListModel*>(w.GridView(gridName)->model());
  if (!row || column < 0 || !model) return "(no cell)";
  return model->data(model->IndexOf(const_cast<TreeListNode*>(row), column), Qt::DisplayRole)
      .toString()
      .toStdString();
}

// A number as every form shows money, to the cent; an empty amount (one nothing was computed for
// yet) as 0.00, as the forms print it; "(…)" around a text that is no number.
inline std::string ShownMoney(const std::string& text) {
  if (text.empty()) return "0.00";
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end) return "(" + text + ")";
  char out[64];
  std::snprintf(out, sizeof out, "%.2f", v);
  return out;
}

// The rows of a fee grid that stand for a child of its node (a GUID in the row: a unit fee
// table's specialties, the summary's units), in the grid's order, each as " 单价×相同数=金额" as
// the grid view shows it, the money to the cent.
inline std::string ChildRowsShown(TFrmChild& w, const char* gridName, const char* price,
                                  const char* count, const char* total) {
  const TreeList& grid = *w.Session().Grid(gridName);
  const int guid = grid.FindColumnByCaption("GUID");
  std::string out;
  for (const TreeListNode* n : grid.PreOrder())
    if (guid >= 0 && !n->Text(size_t(guid)).empty())
      out += " " + ShownMoney(ShownCell(w, gridName, n, price)) + "×" +
             ShownCell(w, gridName, n, count) + "=" + ShownMoney(ShownCell(w, gridName, n, total));
  return out;
}

// Free editing on or off, with the controls that exist only in it (the access code's road is
// tested with the window).
inline void SetFreeEditing(TFrmChild& w, bool on) {
  w.Session().GridBinder->SetFreeEdit(on);
  w.Session().SetupGrids();
  w.SetupGrids();
  w.RefreshViews();
  QApplication::processEvents();
}

// A button that free editing shows (a page's 导出模版/导入模版, 导出取费表/导入取费表) clicked on
// the page `show` brings up, `io` choosing `file` and answering 是; free editing off after.
template <class Show>
void ClickInFreeEditing(TFrmChild& w, ScriptedUserIO& io, Show show, const char* button,
                        const std::string& file) {
  SetFreeEditing(w, true);
  show();
  auto* b = w.findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  ASSERT_TRUE(b->isVisible()) << button;
  io.inputs = {file};
  io.answers = {Answer::Yes};
  QTest::mouseClick(b, Qt::LeftButton);
  io.answers.clear();
  SetFreeEditing(w, false);
}

inline QTreeWidgetItem* Root(TFrmChild& w) {
  return w.TreeListProject()->topLevelItem(0);
}

// In free editing, on the project node's 3.工程项目汇总: the row of unit `unit` (counted from 0;
// -1: the page's first row) clicked, then the page's button `button` (ts_gcxmhz_Delete,
// ts_gcxmhz_DeleteAll), `io` answering 是 to its question; free editing off after.
inline void SummaryRowButton(TFrmChild& w, ScriptedUserIO& io, int unit, const char* button) {
  SetFreeEditing(w, true);
  w.TreeListProject()->setCurrentItem(Root(w));
  w.PageControl("pgc_Main")->setCurrentWidget(w.findChild<QWidget*>("ts_gcxmhz"));
  QApplication::processEvents();
  TreeList& summary = *w.Session().Grid("TreeList_WorkPrjInfo");
  TreeListNode* row = summary.TopCount() ? summary.Top(0) : nullptr;
  if (unit >= 0)
    row = FindNodeByText(summary, size_t(summary.FindColumnByCaption("GUID")),
                         w.Session().Tree.Root()->children[size_t(unit)]->unit->UnitId);
  ASSERT_NE(row, nullptr);
  QTreeView* view = w.GridView("TreeList_WorkPrjInfo");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  // The row's first column the page shows.
  int column = 0;
  while (size_t(column) + 1 < summary.ColumnCount() && view->isColumnHidden(column)) ++column;
  const QModelIndex cell = model->IndexOf(row, column);
  view->scrollTo(cell);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
  ASSERT_EQ(summary.Focused(), row);
  auto* b = w.findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  ASSERT_TRUE(b->isVisible()) << button;
  io.answers = {Answer::Yes};
  QTest::mouseClick(b, Qt::LeftButton);
  io.answers.clear();
  SetFreeEditing(w, false);
}

// A click and a right click on the tree node, then a click on the menu's item `name`, which
// must be offered and working (no "尚未提供" placeholder); the keyboard goes back to `w`.
inline void ChooseFromTreeMenu(TFrmChild& w, QTreeWidgetItem* item, const char* name) {
  QTreeWidget* tree = w.TreeListProject();
  const QPoint pos = tree->visualItemRect(item).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, pos);
  QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(tree->viewport(), &ev);
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  QAction* a = menu->findChild<QAction*>(name);
  ASSERT_NE(a, nullptr) << name;
  ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
  EXPECT_FALSE(a->toolTip().contains(QString::fromUtf8("尚未提供"))) << name;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  QApplication::processEvents();
  if (QApplication::activeWindow() != &w) QApplication::setActiveWindow(&w);
}

}  // namespace tl::test
