// The program a user gets from `make run`: a first start seeds a fresh program folder with every
// shipped file, and the imports of a new project land their rows with the shipped column
// configurations and the libraries of the binary folder (this test program runs from there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/imported_count.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"
#include "tests/common/when_modal.h"
#include "tests/costhub/costhub_fixture.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

// Relative paths of the regular files under `folder`.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).string());
  return out;
}

std::vector<std::string> BillCodes(const std::string& file) {
  TfoSingleFile f;
  f.SetFileName(file);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  std::vector<std::string> codes;
  for (int i = 0; i < f.Section.Count(); ++i) codes.push_back(f.Section.GetItem(i)->Rec.Code);
  return codes;
}

class ShippedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SharedApp("program_tests");
    root_ = test::MakeFreshTempFolder("tl_program_");
    home_ = root_ + "home/";
    fs::create_directories(home_);
    fs::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    unsetenv("TL_DATA_DIR");  // the data folder beside the binaries, as the program finds it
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
      r.mainWindow->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(r.mainWindow.get()));
    }
    return r;
  }

  static QMenu* OpenMenu() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
    return nullptr;
  }

  // A right click on the node, then a click on the menu's item.
  static void ChooseFromTreeMenu(TFrmChild& w, QTreeWidgetItem* item, const char* name) {
    QTreeWidget* tree = w.TreeListProject();
    const QPoint pos = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &ev);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    QAction* a = menu->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << name;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    QApplication::processEvents();
  }

  bool Shown(const std::string& text) const {
    for (const auto& s : io_.shown)
      if (s.text == text) return true;
    return false;
  }

  // 新建 on the toolbar, then a unit and a 建筑 specialty from the tree menu; the specialty is
  // left focused.
  TFrmChild* NewProjectWithASpecialty(TfrmMain& w, const char* name) {
    test::AnswerNewProject(QString::fromUtf8(name), "135");
    QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
    EXPECT_NE(bar, nullptr);
    if (!bar) return nullptr;
    QTest::mouseClick(bar->widgetForAction(w.Action("Btn_NewPrj")), Qt::LeftButton);
    TFrmChild* child = w.ProjectWindow();
    EXPECT_NE(child, nullptr);
    if (!child) return nullptr;
    child->ChooseDiscipline = [](int& index) {
      index = 0;  // 建筑
      return true;
    };
    QTreeWidgetItem* root = child->TreeListProject()->topLevelItem(0);
    ChooseFromTreeMenu(*child, root, "MenNewProgram");
    ChooseFromTreeMenu(*child, root->child(0), "MenNewUnitA");
    QTreeWidgetItem* spec = root->child(0)->child(0);
    EXPECT_NE(spec, nullptr);
    if (!spec) return nullptr;
    QTest::mouseClick(child->TreeListProject()->viewport(), Qt::LeftButton, {},
                      child->TreeListProject()->visualItemRect(spec).center());
    return child;
  }

  void CloseProject(TfrmMain& w) {
    io_.answers = {Answer::No};  // not saved
    w.N_ClosePrjClick();
    QApplication::processEvents();
    EXPECT_EQ(w.ProjectWindow(), nullptr);
  }

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
};

TEST_F(ShippedProgram, FirstStartSeedsEveryShippedFile) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  const std::set<std::string> shipped = FilesUnder(BinaryDir() + "data");
  const std::set<std::string> seeded = FilesUnder(home_);
  // The import column configurations were missing from a build of the program alone.
  for (const char* f : {"CostHub/ColumnConfig.xml", "CostHub/MonomialColumnConfig.xml",
                        "CostHub/ProjectColumnConfig.xml", "Config.ini", "setinfo"})
    EXPECT_TRUE(shipped.count(f)) << f;
  for (const std::string& f : shipped) EXPECT_TRUE(seeded.count(f)) << "not seeded: " << f;
  EXPECT_TRUE(r.mainWindow->close());
}

// A project's bill exported with the tree menu's "导出标准接口数据" and imported into a second
// project with "导入标准接口数据" (both through the interchange library of the binary folder),
// then a budget document through "导入造价枢纽": each lands its bill rows.
TEST_F(ShippedProgram, ImportsOfANewProjectLandTheirRows) {
  const std::string doc = root_ + "土建.xml";
  test::WriteXml(doc, test::FullSingleDocument());
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_TRUE(FindXchgIOLibrary(BinaryDir())) << "XchgIO.Dll is not in " << BinaryDir();

  TFrmChild* first = NewProjectWithASpecialty(w, "办公楼");
  ASSERT_NE(first, nullptr);
  {
    TProjectSession& s = first->Session();
    TProjectNode* spec = s.Tree.focused;
    ASSERT_TRUE(spec && spec->specialty);
    s.CommitCurrentNode();  // the working file exists once the grids were stored
    TfoSingleFile f;
    f.SetFileName(s.GetNodeFileName(spec));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (const auto& [code, name] :
         {std::pair{"010101001001", "平整场地"}, std::pair{"010101002001", "挖一般土方"}}) {
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = NewGUID();
      b.iType = 8;
      b.Code = code;
      b.Name = name;
      b._Unit = "m3";
      b.Amount = 100;
      b.UnitPrice = 3.5;
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    s.ReloadCurrentNode();
  }
  const std::string exported = root_ + "交换";
  io_.shown.clear();
  io_.inputs = {exported};
  ChooseFromTreeMenu(*first, first->TreeListProject()->topLevelItem(0), "N2");
  // The program starts on the tender side: the file carries no bidder's prices, and says so.
  EXPECT_TRUE(Shown("导出成功\n文件按招标方导出，不含综合单价、合价、费率和金额等报价数据。"));
  const std::string file = exported + r.ctx->settings.XmlDefaultExt;
  ASSERT_TRUE(fs::is_regular_file(file));
  CloseProject(w);

  TFrmChild* second = NewProjectWithASpecialty(w, "图书馆");
  ASSERT_NE(second, nullptr);
  TProjectSession& s = second->Session();
  TProjectNode* spec = s.Tree.focused;
  QTreeWidgetItem* specItem = second->TreeListProject()->topLevelItem(0)->child(0)->child(0);
  io_.shown.clear();
  // Not saved first; the template's rows the file does not bring go: 确定.
  io_.answers = {Answer::No, Answer::Ok};
  io_.inputs = {file};
  ChooseFromTreeMenu(*second, specItem, "XML2");
  // The file brings the first project's name, and the result says so; its two bill items and
  // the eight technical measures of its template are other rows than the new project's, and
  // came without figures.
  bool result = false;
  for (const auto& m : io_.shown) {
    bool counted = false;
    if (m.kind == "inform" &&
        test::WithoutImportedCount(m.text, &counted) ==
            "文件导入成功！\n文件按招标方导出，不含综合单价、合价、费率和金额：导入的10条新清单没有"
            "这些数值，需填写综合单价后【计算】。\n工程名称由“图书馆”改为“办公楼”。")
      result = counted;
  }
  EXPECT_TRUE(result);
  EXPECT_FALSE(Shown("文件导入失败！"));
  s.SaveSingleNode(spec);
  std::vector<std::string> codes = BillCodes(s.GetNodeFileName(spec));
  EXPECT_EQ(codes, (std::vector<std::string>{"010101001001", "010101002001"}));

  // The budget document brings its own bill rows into the specialty.
  io_.shown.clear();
  io_.answers = {Answer::Ok};  // the rows the standard-interface file brought go
  io_.inputs = {doc};
  QTest::mouseClick(second->TreeListProject()->viewport(), Qt::LeftButton, {},
                    second->TreeListProject()->visualItemRect(specItem).center());
  ASSERT_EQ(s.Tree.focused, spec);
  QAction* n9 = second->PopMenu()->findChild<QAction*>("N9");
  ASSERT_NE(n9, nullptr);  // kept hidden by the tree menu's rules: triggered as its command
  n9->trigger();
  // Asked only for the file and the rows it removes; said only that its amounts cannot be
  // computed (its 零星项目 table holds no total row).
  for (const auto& m : io_.shown)
    if (m.kind == "inform")
      EXPECT_EQ(m.text.rfind("金额未能自动计算：零星项目中找不到合计行，无法计算。", 0), 0u)
          << m.text;
    else if (m.kind != "okcancel" || m.text.find("删除现有的") == std::string::npos)
      EXPECT_EQ(m.kind, "open") << m.text;
  codes = BillCodes(s.GetNodeFileName(spec));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "010101001001"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "010101002001"), codes.end());

  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl
