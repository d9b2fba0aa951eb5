// The main window hosts the one project window: open into its MDI area, one project at a time,
// the command state back to "no project" once the window closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "childwin_env.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

TEST(MainWindowProject, OneProjectWindowInTheMdiArea) {
  App();
  SessionEnv env;
  ScriptedUserIO io;
  TMainWindowOptions o;
  o.maximizeOnShow = false;
  TfrmMain main(*env.ctx, io, "t", o);
  ASSERT_TRUE(main.Created());
  for (const char* n : {"N_NewPrj", "Btn_NewPrj", "N_OpenPrj", "Btn_OpenPrj", "N_ClosePrj",
                        "Btn_ClosePrj"})
    EXPECT_TRUE(main.CommandAvailable(n)) << n;
  EXPECT_EQ(main.ProjectWindow(), nullptr);

  TPrjAttri attri;
  attri.ProjectName = "办公楼";
  attri.PasswordDigest = PasswordDigestOf("1");
  ASSERT_TRUE(main.OpenProjectChild(&attri, ""));
  TFrmChild* child = main.ProjectWindow();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(main.MdiArea()->subWindowList()[0]->widget(), child);
  main.SetCommandState(1, 0);

  // A second project is refused while one is open.
  io.shown.clear();
  main.N_OpenPrjClick();
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "只能对一个工程进行操作！");

  // Closing (answer No) empties the work folder and leaves no project window.
  io.answers = {Answer::No};
  main.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_EQ(main.ProjectWindow(), nullptr);
  EXPECT_TRUE(main.MdiArea()->subWindowList().isEmpty());

  // An open of a file that is no project container changes nothing and says so.
  const std::string bad = env.root + "bad.LH";
  std::ofstream(bad) << "no zip";
  io.shown.clear();
  io.inputs = {bad};
  main.N_OpenPrjClick();
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "不能打开此文件！\n“bad.LH”不是工程文件（文件格式不符）。");
  EXPECT_EQ(io.shown.back().icon, MsgKind::Warning);
  EXPECT_EQ(main.ProjectWindow(), nullptr);
}


std::vector<std::string> Texts(QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
  return out;
}

// The whole road through the windows: new project, units and a bill, close with "save", open the
// saved project file with its password, and find the same tree and bill.
TEST(MainWindowProject, NewSaveCloseOpenThroughTheWindows) {
  App();
  SessionEnv env;
  ScriptedUserIO io;
  TMainWindowOptions o;
  o.maximizeOnShow = false;
  TfrmMain main(*env.ctx, io, "t", o);
  ASSERT_TRUE(main.Created());
  TPrjAttri attri;
  attri.ProjectName = "图书馆";
  attri.PasswordDigest = PasswordDigestOf("246");
  ASSERT_TRUE(main.OpenProjectChild(&attri, ""));
  TFrmChild* w = main.ProjectWindow();
  ASSERT_NE(w, nullptr);
  w->ChooseDiscipline = [](int& i) {
    i = 2;
    return true;
  };
  w->ActNewProgramExecute();
  w->ActNewUnitAExecute();
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  w->PageControl("pgc_Main")->setCurrentWidget(w->findChild<QWidget*>("ts_SubSection"));
  TreeListNode* row = w->Session().AppendRow(bill);
  ASSERT_NE(row, nullptr);
  row->SetText(size_t(bill.FindColumnByCaption("项目名称")), "配电箱");
  row->SetText(size_t(bill.FindColumnByCaption("项目编码")), "030404017001");
  w->Session().SectionModified = true;
  const std::vector<std::string> tree = Texts(*w->TreeListProject());
  ASSERT_EQ(tree, (std::vector<std::string>{"图书馆", "单位工程", "安装"}));

  const std::string file = env.root + "图书馆.LH";
  io.answers = {Answer::Yes};
  io.inputs = {file};
  main.N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(main.ProjectWindow(), nullptr);
  ASSERT_TRUE(fs::exists(file));
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(env.ctx->WorkDir(), ec));

  io.shown.clear();
  io.inputs = {file, "246"};
  main.N_OpenPrjClick();
  w = main.ProjectWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Texts(*w->TreeListProject()), tree);
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0)->child(0));
  w->PageControl("pgc_Main")->setCurrentWidget(w->findChild<QWidget*>("ts_SubSection"));
  TreeList& back = *w->Session().Grid("TreeList_Section");
  ASSERT_EQ(back.TopCount(), 1u);
  EXPECT_EQ(back.Top(0)->Text(size_t(back.FindColumnByCaption("项目名称"))), "配电箱");
  EXPECT_EQ(w->GridView("TreeList_Section")->model()->rowCount(), 1);
  io.answers = {Answer::No};
  main.N_ClosePrjClick();
  QApplication::processEvents();
}

}  // namespace
}  // namespace tl::test
