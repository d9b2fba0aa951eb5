// The main window hosts the one project window: open into its MDI area, one project at a time,
// the command state back to "no project" once the window closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "childwin_env.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/ui/frm_child.h"
#include "tenderloom/shell/ui/main_window.h"

namespace tl::test {
namespace {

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
  EXPECT_EQ(io.shown.back().text, "不能打开此文件！");
  EXPECT_EQ(main.ProjectWindow(), nullptr);
}

}  // namespace
}  // namespace tl::test
