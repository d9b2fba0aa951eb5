// First use of a fresh program folder: the shipped settings archive starts the tender edition,
// whose 新建 makes a project; the shipped bid archive, copied over it, starts the bid edition;
// and 保存 saves the open project while its window stays open.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"
#include "tests/common/when_modal.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

QApplication& App() {
  return test::SharedApp("app_tests");
}

void FillRequiredInfo(TProjectSession& s, const char* side);

class FirstUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    root_ = test::MakeFreshTempFolder("tl_first_use_");
    home_ = root_ + "home/";
    fs::create_directories(home_);
    fs::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.showSplash = false;
  }
  void TearDown() override { test::RemoveTempFolder(root_); }

  StartResult Start() {
    StartResult r = StartTenderloom({}, options_);
    EXPECT_TRUE(r.mainWindow) << r.error;
    if (r.mainWindow) {
      r.mainWindow->show();
      r.mainWindow->activateWindow();  // typing goes where the focus is, as on a desktop
      EXPECT_TRUE(QTest::qWaitForWindowActive(r.mainWindow.get()));
    }
    return r;
  }

  // Clicks the toolbar's own button of a command, as the user does.
  static void ClickButton(TfrmMain& w, const char* name) {
    QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(w.Action(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static void WhenModal(std::function<void(QWidget*)> answer) { test::WhenModal(answer); }
  static void AnswerNewProject(const QString& name, const QString& password) {
    test::AnswerNewProject(name, password);
  }

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
};

TEST_F(FirstUseTest, FreshProgramFolderStartsTheTenderEditionWhereNewMakesAProject) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  EXPECT_TRUE(fs::is_regular_file(home_ + "setinfo"));
  EXPECT_TRUE(r.ctx->setInfo.TenderSide);
  EXPECT_EQ(r.title, "Tenderloom 招标版");
  EXPECT_TRUE(io_.shown.empty());
  // The edition files are read and gone; the archive stays for the next start.
  EXPECT_FALSE(fs::exists(home_ + "我的工程/setinfo.ini"));
  for (const char* n : {"Btn_NewPrj", "N_NewPrj"}) {
    EXPECT_TRUE(w.Action(n)->isVisible()) << n;
    EXPECT_TRUE(w.Action(n)->isEnabled()) << n;
  }
  EXPECT_FALSE(w.Action("btn_save")->isEnabled());  // nothing to save yet

  AnswerNewProject("办公楼", "135");
  ClickButton(w, "Btn_NewPrj");
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(w.MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(child->TreeListProject()->topLevelItem(0)->text(0), QString::fromUtf8("办公楼"));
  EXPECT_TRUE(w.Action("btn_save")->isEnabled());
  EXPECT_TRUE(w.Action("Men_Save")->isEnabled());
  // The toolbar's button comes back after its command ran; a second project is refused.
  io_.shown.clear();
  ClickButton(w, "Btn_NewPrj");
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "只能对一个工程进行操作！");
  EXPECT_EQ(w.ProjectWindow(), child);

  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_TRUE(w.close());
}

TEST_F(FirstUseTest, TheShippedBidArchiveCopiedOverTheSettingsArchiveStartsTheBidEdition) {
  {
    StartResult first = Start();  // seeds the program folder
    ASSERT_TRUE(first.mainWindow);
    EXPECT_TRUE(first.mainWindow->close());
  }
  ASSERT_TRUE(fs::is_regular_file(home_ + "setinfo.bid"));
  fs::copy_file(home_ + "setinfo.bid", home_ + "setinfo", fs::copy_options::overwrite_existing);
  {
    StartResult bid = Start();
    ASSERT_TRUE(bid.mainWindow);
    EXPECT_FALSE(bid.ctx->setInfo.TenderSide);
    EXPECT_EQ(bid.title, "Tenderloom 投标版");
    EXPECT_FALSE(bid.mainWindow->Action("Btn_NewPrj")->isVisible());
    EXPECT_TRUE(bid.mainWindow->Action("Btn_OpenPrj")->isEnabled());
    EXPECT_TRUE(bid.mainWindow->close());
  }
  // Without an archive the next start puts the shipped tender one back.
  fs::remove(home_ + "setinfo");
  StartResult again = Start();
  ASSERT_TRUE(again.mainWindow);
  EXPECT_TRUE(again.ctx->setInfo.TenderSide);
  EXPECT_TRUE(again.mainWindow->close());
}

TEST_F(FirstUseTest, SaveStoresTheProjectWhileItsWindowStaysOpen) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  AnswerNewProject("图书馆", "246");
  ClickButton(w, "Btn_NewPrj");
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  child->ChooseDiscipline = [](int& i) {
    i = 2;
    return true;
  };
  child->ActNewProgramExecute();
  child->ActNewUnitAExecute();
  TProjectSession& s = child->Session();
  child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_SubSection"));
  TreeList& bill = *s.Grid("TreeList_Section");
  const int nameColumn = bill.FindColumnByCaption("项目名称");
  ASSERT_GE(nameColumn, 0);
  TreeListNode* row = s.AppendRow(bill);
  ASSERT_NE(row, nullptr);
  row->SetText(size_t(nameColumn), "配电箱");
  s.SectionModified = true;

  // The toolbar's 保存 first wants the required project information.
  const std::string file = root_ + "图书馆.LH";
  io_.shown.clear();
  io_.inputs = {file};
  ClickButton(w, "btn_save");
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text.rfind("必须填写[", 0), 0u) << io_.shown[0].text;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(w.ProjectWindow(), child);
  FillRequiredInfo(s, "招标");

  // Then a new project asks where its project file goes, and says it is saved.
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(fs::is_regular_file(file));
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "保存成功！");
  EXPECT_EQ(w.ProjectWindow(), child);
  EXPECT_TRUE(w.Action("btn_save")->isEnabled());
  const auto firstSize = fs::file_size(file);

  // A second change typed into the bill grid, its cell editor still open, then the File menu's
  // 保存: no question this time, and the typed text is part of the save.
  TreeListNode* second = s.AppendRow(bill);
  ASSERT_NE(second, nullptr);
  QTreeView* view = child->GridView("TreeList_Section");
  ASSERT_NE(view, nullptr);
  w.activateWindow();  // back from the dialogs
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  view->setFocus();
  const QModelIndex cell = view->model()->index(1, nameColumn);
  ASSERT_TRUE(cell.isValid());
  view->setCurrentIndex(cell);
  view->edit(cell);
  QWidget* editor = view->indexWidget(cell);
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClicks(editor, "PDX-2");
  io_.shown.clear();
  w.Action("Men_Save")->trigger();
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "保存成功！");
  for (const auto& m : io_.shown) EXPECT_NE(m.kind, "save");
  EXPECT_EQ(second->Text(size_t(nameColumn)), "PDX-2");
  EXPECT_NE(fs::file_size(file), firstSize);

  // Closed without saving again, the project file opens with both rows.
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(w.ProjectWindow(), nullptr);
  io_.inputs = {file, "246"};
  w.N_OpenPrjClick();
  child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  QTreeWidget* tree = child->TreeListProject();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
  child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_SubSection"));
  TreeList& back = *child->Session().Grid("TreeList_Section");
  ASSERT_EQ(back.TopCount(), 2u);
  EXPECT_EQ(back.Top(0)->Text(size_t(nameColumn)), "配电箱");
  EXPECT_EQ(back.Top(1)->Text(size_t(nameColumn)), "PDX-2");
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_TRUE(w.close());
}

// Fills every required row of the project information for one side.
void FillRequiredInfo(TProjectSession& s, const char* side) {
  TreeList& info = *s.Grid("TreeList_ProjectInfo");
  for (TreeListNode* n : info.PreOrder())
    if (n->Text(4) == side && n->Text(1).empty()) n->SetText(1, "1");
}

TEST_F(FirstUseTest, TheBidEditionsSaveButtonSavesTheBidProject) {
  const std::string file = root_ + "宿舍楼.LH";
  {
    StartResult tender = Start();
    ASSERT_TRUE(tender.mainWindow);
    TfrmMain& w = *tender.mainWindow;
    AnswerNewProject("宿舍楼", "357");
    ClickButton(w, "Btn_NewPrj");
    ASSERT_NE(w.ProjectWindow(), nullptr);
    FillRequiredInfo(w.ProjectWindow()->Session(), "招标");
    io_.inputs = {file};
    ClickButton(w, "btn_save");
    ASSERT_TRUE(fs::is_regular_file(file));
    io_.answers = {Answer::No};
    w.N_ClosePrjClick();
    QApplication::processEvents();
    EXPECT_TRUE(w.close());
  }
  fs::copy_file(home_ + "setinfo.bid", home_ + "setinfo", fs::copy_options::overwrite_existing);
  StartResult bid = Start();
  ASSERT_TRUE(bid.mainWindow);
  TfrmMain& w = *bid.mainWindow;
  ASSERT_FALSE(bid.ctx->setInfo.TenderSide);
  io_.inputs = {file, "357"};
  ClickButton(w, "Btn_OpenPrj");
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  // The bid project lives in the program folder's bid folder; 保存 writes it there, no question.
  const std::string bidFile = home_ + "投标文件/宿舍楼.LH";
  ASSERT_EQ(child->Session().ProjectFileName, bidFile);
  ASSERT_TRUE(w.Action("btn_save")->isEnabled());
  FillRequiredInfo(child->Session(), "投标");
  const auto before = fs::last_write_time(bidFile);
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_FALSE(io_.shown.empty());
  // The file opened was the tender project: the save says where the bid project went.
  EXPECT_EQ(io_.shown.back().text, "保存成功！\n工程已保存到“" + bidFile + "”。");
  for (const auto& m : io_.shown) EXPECT_NE(m.kind, "save");
  EXPECT_NE(fs::last_write_time(bidFile), before);
  EXPECT_EQ(w.ProjectWindow(), child);
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl
