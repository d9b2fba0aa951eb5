// The cost product's bid-file import as a user meets it: the project window's tree menu
// "导入造价枢纽接口数据" with the package chosen in the open dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "costhub_fixture.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/common/zero_bomb.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class CostHubWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("costhub_window_tests");
    PrepareCostHubFolder(env.app);
  }

  std::unique_ptr<TFrmChild> NewProject() {
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "123456");
    if (!w) return w;
    AlwaysChoose(*w, 0);  // 建筑
    EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  // NewProject with one unit of one specialty, made from the tree's menu (新建单位工程, then
  // 新建专业工程 on the unit); null when the specialty is not there.
  std::unique_ptr<TFrmChild> NewProjectWithASpecialty() {
    auto w = NewProject();
    if (!w) return w;
    ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    if (!Root(*w)->child(0)->child(0)) return nullptr;
    return w;
  }
  // A click on the project node of the tree.
  static void ClickRoot(TFrmChild& w) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Root(w)).center());
  }

  // A bid file of the cost product: index, whole project, one unit and one specialty document.
  std::string BidFile() {
    return BidFile({XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                          {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})})},
                   FullSingleDocument());
  }
  // The index holds `groups`; whole.xml, u1.xml and u3.xml are empty documents, s1.xml is
  // `specialty`.
  std::string BidFile(std::vector<XNode> groups, const XNode& specialty) {
    XNode idx("BudgetProject", {{"Name", "外部工程"}, {"BudgetData", "whole.xml"}});
    for (XNode& g : groups) idx.Add(std::move(g));
    const std::string path = env.root + "bid.LHGX";
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    EXPECT_TRUE(w.Create(path));
    EXPECT_TRUE(w.AddBytes(ToXml(idx), "index.xml", 0));
    for (const char* empty : {"whole.xml", "u1.xml", "u3.xml"})
      EXPECT_TRUE(w.AddBytes(ToXml(XNode("SingleProject")), empty, 0));
    EXPECT_TRUE(w.AddBytes(ToXml(specialty), "s1.xml", 0));
    EXPECT_TRUE(w.Finish());
    return path;
  }

  bool Shown(const std::string& text) const {
    for (const auto& s : io.shown)
      if (s.text == text) return true;
    return false;
  }
  // Whether a message was shown that begins with `head` and ends with `tail` (a success counts
  // every row that came in, which these tests do not work out: the bill's are in `tail`).
  bool ShownLike(const std::string& head, const std::string& tail = "") const {
    for (const auto& s : io.shown)
      if (s.text.size() >= head.size() + tail.size() && s.text.rfind(head, 0) == 0 &&
          s.text.compare(s.text.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    return false;
  }

  SessionEnv env;
  ScriptedUserIO io;
};

TEST_F(CostHubWindow, BidFileImportFillsTheSpecialtyInTreeOrder) {
  const std::string bid = BidFile();
  auto w = NewProjectWithASpecialty();
  ASSERT_NE(w, nullptr);
  env.ctx->setInfo.TenderSide = false;  // the bidder prices the tender's bill
  TProjectSession& s = w->Session();
  const TProjectNode* spec = s.Tree.Root()->children[0]->children[0].get();
  // Focus on the root first (leaving the specialty saves it), then the tender's bill items.
  ClickRoot(*w);
  const std::string file = s.GetNodeFileName(spec);
  {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (int i : {2, 3}) {
      auto& b = f.Section.GetItem(f.Section.Append())->Rec;
      TryStrToGUID(G(i), b.UniqueCode);
      b.iType = 8;
      b.Code = i == 2 ? "010101001001" : "010101002001";
      b.Name = i == 2 ? "平整场地" : "挖一般土方";
      b.UnitPrice = 0;
      b.FlagLock = 10;  // a row of the tender's bill
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }

  io.shown.clear();
  io.answers = {Answer::No};  // not saved first
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  ASSERT_GE(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[1].kind, "open");
  EXPECT_EQ(io.shown[1].caption, "导入造价枢纽投标文件");
  // The result counts what came in: among it the prices of the tender's two bill items.
  EXPECT_TRUE(ShownLike("文件导入成功！\n共导入", "行。\n其中清单报价2条。"));
  EXPECT_FALSE(Shown("文件导入失败！"));

  TfoSingleFile f;
  f.SetFileName(file);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.Count(), 2);  // the bidder's import prices rows, it adds none
  EXPECT_EQ(f.Section.GetItem(0)->Rec.Code, "010101001001");
  EXPECT_EQ(f.Section.GetItem(0)->Rec.UnitPrice, 3.2);
  EXPECT_EQ(f.Section.GetItem(1)->Rec.UnitPrice, 25);
  EXPECT_TRUE(fs::is_empty(s.WorkDir() + "lhTemp"));  // the staging folder is emptied

  // A file that is not there, and a package without an index.
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {env.root + "none.LHGX"};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  EXPECT_TRUE(Shown("文件导入失败！\n没有找到文件！\n工程没有改动。"));

  // A file from another party is bounded like a package: a member that inflates to 2 MB against
  // a bound of 1 MB is refused from the directory with the bound's sentence, nothing unpacked.
  {
    IniFile ini(env.ctx->AppPath() + "Config.ini");
    ini.WriteInteger("Other", "PackageMaxSize", 1);  // megabytes
    ASSERT_TRUE(ini.UpdateFile());
  }
  const std::string big = env.root + "big.LHGX";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter zw(sigs);
    ASSERT_TRUE(zw.Create(big));
    ASSERT_TRUE(zw.AddBytes(std::string(size_t(2) << 20, '\0'), "index.xml", 0));
    ASSERT_TRUE(zw.Finish());
  }
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {big};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  // Exactly 2 MiB declared: 2 MB.
  EXPECT_TRUE(
      Shown("文件导入失败！\n文件“big.LHGX”解压后有 2 MB，超过了允许的 1 MB（Config.ini [Other] "
            "PackageMaxSize），不能打开！\n工程没有改动。"));
  EXPECT_FALSE(ShownLike("文件导入成功！"));
  EXPECT_TRUE(fs::is_empty(s.WorkDir() + "lhTemp"));

  // No project holds 60,000 files: refused from the directory at once (inside the 1 MB too).
  const std::string many = env.root + "多.LHGX";
  WriteManyMemberContainer(many, 60000, "m", {"index.xml"});
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {many};
  QElapsedTimer clock;
  clock.start();
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(
      Shown("文件导入失败！\n文件“多.LHGX”中有 60000 个文件，一个工程不会有这么多文件（最多 4096 "
            "个），不能打开！\n工程没有改动。"));
  EXPECT_TRUE(fs::is_empty(s.WorkDir() + "lhTemp"));
  w->close();
}

// The bid file into a bid whose bill holds a row the bidder's own earlier import added and the
// file lacks: the import asks, naming that one row; 取消 leaves the working files byte for byte.
TEST_F(CostHubWindow, BidFileAsksBeforeItDeletesTheBiddersOwnRow) {
  const std::string bid = BidFile();
  auto w = NewProjectWithASpecialty();
  ASSERT_NE(w, nullptr);
  env.ctx->setInfo.TenderSide = false;
  TProjectSession& s = w->Session();
  const TProjectNode* spec = s.Tree.Root()->children[0]->children[0].get();
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Root(*w)).center());
  const std::string file = s.GetNodeFileName(spec);
  {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    // The tender's two rows (the file prices them) and one the bidder's import added (13).
    for (int i : {2, 3, 703}) {
      auto& b = f.Section.GetItem(f.Section.Append())->Rec;
      TryStrToGUID(G(i), b.UniqueCode);
      b.iType = 8;
      b.Code = i == 2 ? "010101001001" : i == 3 ? "010101002001" : "010401001001";
      b.FlagLock = i == 703 ? 13 : 10;
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }
  auto filesBelow = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(s.TempDir()))
      if (e.is_regular_file()) ReadWholeFile(e.path().string(), out[e.path().string()]);
    return out;
  };
  // Never saved, and not saved when asked first: 取消 at the question leaves the bill's rows as
  // they were (the working files hold the grids as the window committed them before the import).
  const std::vector<std::string> rowsBefore = test::BillRows(file);
  ASSERT_EQ(rowsBefore.size(), 3u);
  io.shown.clear();
  io.answers = {Answer::No, Answer::Cancel};  // not saved first; then the question
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  EXPECT_TRUE(ShownLike("将导入", "并删除现有的清单1行（专业工程“建筑”：清单1行），是否继续？"));
  EXPECT_TRUE(Shown("已取消导入，工程没有改动。"));
  EXPECT_FALSE(Shown("文件导入成功！"));
  EXPECT_EQ(test::BillRows(s.GetNodeFileName(spec)), rowsBefore);
  EXPECT_TRUE(fs::is_empty(s.WorkDir() + "lhTemp"));

  // Saved as it is: a put-back leaves the working files byte for byte as saved (a project not
  // as saved gets back the grids as the window commits them before the import, with fresh
  // identities for rows that have none: see ImportRoads in tests/costhub/).
  ASSERT_TRUE(
      SaveProject(s, w->SaveServices, false, false, env.root + "综合楼工程.LH", false, ".LH"));
  const auto before = filesBelow();

  io.shown.clear();
  io.answers = {Answer::Cancel};  // the question
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  std::vector<ScriptedUserIO::Shown> said;
  for (const auto& m : io.shown)
    if (m.kind == "okcancel" || m.kind == "inform") said.push_back(m);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(said[0].text.rfind("将导入", 0) == 0 &&
              said[0].text.find("并删除现有的清单1行（专业工程“建筑”：清单1行），是否继续？") !=
                  std::string::npos)
      << said[0].text;
  EXPECT_EQ(said[1].text, "已取消导入，工程没有改动。");
  EXPECT_TRUE(filesBelow() == before) << "the working files changed";
  EXPECT_TRUE(fs::is_empty(s.WorkDir() + "lhTemp"));

  io.shown.clear();
  io.answers = {Answer::Ok};
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  EXPECT_TRUE(ShownLike("将导入", "并删除现有的清单1行（专业工程“建筑”：清单1行），是否继续？"));
  EXPECT_TRUE(ShownLike("文件导入成功！\n共导入", "行。\n其中清单报价2条。"));
  TfoSingleFile f;
  f.SetFileName(file);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.Count(), 2);
  EXPECT_EQ(f.Section.GetItem(1)->Rec.UnitPrice, 25);
  w->close();
}

// "导入造价枢纽" on a specialty: one budget document of the cost product into that specialty's
// working file; a document the reader cannot take leaves the file as it was and says so. The
// tree menu's rules keep the item hidden in every edition, so its action is triggered here.
TEST_F(CostHubWindow, BudgetDocumentImportFillsTheFocusedSpecialty) {
  auto w = NewProjectWithASpecialty();
  ASSERT_NE(w, nullptr);
  QTreeWidgetItem* specItem = Root(*w)->child(0)->child(0);
  ASSERT_NE(specItem, nullptr);
  TProjectSession& s = w->Session();
  const TProjectNode* spec = s.Tree.Root()->children[0]->children[0].get();
  const std::string doc = env.root + "土建.xml";
  {
    std::ofstream out(doc, std::ios::binary);
    out << ToXml(FullSingleDocument());
  }
  const std::string damaged = env.root + "坏.xml";
  std::ofstream(damaged, std::ios::binary) << "<SingleProject";

  // A damaged document first: the message, and the file untouched.
  s.SaveSingleNode(s.Tree.focused);
  const std::string file = s.GetNodeFileName(spec);
  std::string before;
  ReadWholeFile(file, before);
  io.shown.clear();
  io.inputs = {damaged};
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(specItem).center());
  ASSERT_EQ(s.Tree.focused, spec);
  QAction* n9 = w->PopMenu()->findChild<QAction*>("N9");
  ASSERT_NE(n9, nullptr);
  n9->trigger();
  EXPECT_TRUE(
      Shown("导入失败，请确认造价枢纽文件！\n“坏.xml”中的数据已损坏或不是造价枢纽预算文件，"
            "无法读取。\n工程没有改动。"));
  std::string after;
  ReadWholeFile(s.GetNodeFileName(spec), after);
  EXPECT_EQ(after, before);

  // A package over the unpacked size allowed ([Other] PackageMaxSize, 1 MB here) is refused from
  // its directory with the bound's sentence; the file stays as it was.
  {
    IniFile ini(env.ctx->AppPath() + "Config.ini");
    ini.WriteInteger("Other", "PackageMaxSize", 1);  // megabytes
    ASSERT_TRUE(ini.UpdateFile());
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter zw(sigs);
    ASSERT_TRUE(zw.Create(env.root + "大.lhx"));
    ASSERT_TRUE(zw.AddBytes(std::string(size_t(3) << 20, '\0'), "土建.xml", 0));
    ASSERT_TRUE(zw.Finish());
  }
  io.shown.clear();
  io.inputs = {env.root + "大.lhx"};
  n9->trigger();
  // Exactly 3 MiB declared: 3 MB.
  EXPECT_TRUE(
      Shown("导入失败，请确认造价枢纽文件！\n文件“大.lhx”解压后有 3 MB，超过了允许的 1 MB"
            "（Config.ini [Other] PackageMaxSize），不能打开！\n工程没有改动。"));
  after.clear();
  ReadWholeFile(s.GetNodeFileName(spec), after);
  EXPECT_EQ(after, before);

  // No project holds 60,000 files: refused from the directory at once, the file as it was.
  WriteManyMemberContainer(env.root + "多.lhx", 60000, "m", {"土建.xml"});
  io.shown.clear();
  io.inputs = {env.root + "多.lhx"};
  QElapsedTimer clock;
  clock.start();
  n9->trigger();
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(
      Shown("导入失败，请确认造价枢纽文件！\n文件“多.lhx”中有 60000 个文件，一个工程不会有这么多"
            "文件（最多 4096 个），不能打开！\n工程没有改动。"));
  after.clear();
  ReadWholeFile(s.GetNodeFileName(spec), after);
  EXPECT_EQ(after, before);

  io.shown.clear();
  io.inputs = {doc};
  n9->trigger();
  EXPECT_FALSE(Shown("导入失败，请确认造价枢纽文件！"));
  ASSERT_GE(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "open");
  TfoSingleFile f;
  f.SetFileName(s.GetNodeFileName(spec));
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  std::vector<std::string> codes;
  for (int i = 0; i < f.Section.Count(); ++i) codes.push_back(f.Section.GetItem(i)->Rec.Code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "010101001001"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "010101002001"), codes.end());
  // The bill page, once shown, holds what the file holds.
  QTabWidget* pages = w->PageControl("pgc_Main");
  const int billPage = pages->indexOf(pages->findChild<QWidget*>("ts_SubSection"));
  ASSERT_GE(billPage, 0);
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                    pages->tabBar()->tabRect(billPage).center());
  bool shown = false;
  const TreeList& bill = *s.Grid("TreeList_Section");
  for (const TreeListNode* n : bill.PreOrder())
    for (size_t c = 0; c < bill.ColumnCount(); ++c) shown = shown || n->Text(c) == "平整场地";
  EXPECT_TRUE(shown);
  w->close();
}

// The budget document into a specialty whose bill holds two rows of an earlier import that the
// document lacks: the import asks first, naming them; 取消 leaves the file byte for byte and the
// bill as it was; 确定 keeps the import.
TEST_F(CostHubWindow, BudgetDocumentAsksBeforeItDeletesRowsOfTheBill) {
  auto w = NewProjectWithASpecialty();
  ASSERT_NE(w, nullptr);
  QTreeWidgetItem* specItem = Root(*w)->child(0)->child(0);
  ASSERT_NE(specItem, nullptr);
  TProjectSession& s = w->Session();
  const TProjectNode* spec = s.Tree.Root()->children[0]->children[0].get();
  s.SaveSingleNode(s.Tree.focused);
  const std::string file = s.GetNodeFileName(spec);
  auto billCodes = [&file] {
    TfoSingleFile f;
    f.SetFileName(file);
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    std::vector<std::string> codes;
    for (int i = 0; i < f.Section.Count(); ++i) codes.push_back(f.Section.GetItem(i)->Rec.Code);
    return codes;
  };
  {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    int guid = 700;  // GUIDs the document does not hold
    for (const char* code : {"010401001001", "010502001001"}) {
      FBFXRecord& r = f.Section.GetItem(f.Section.Append())->Rec;
      TryStrToGUID(G(++guid), r.UniqueCode);
      r.iType = 8;
      r.Code = code;
      r.Name = "旧清单";
      r.Amount = 3;
      r.FlagLock = 10;  // brought by an earlier import
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(specItem).center());
  ASSERT_EQ(s.Tree.focused, spec);
  s.LoadSingleNode(s.Tree.focused, true);
  const std::string doc = env.root + "土建.xml";
  std::ofstream(doc, std::ios::binary) << ToXml(FullSingleDocument());
  const std::vector<std::string> bill = {"010401001001", "010502001001"};
  ASSERT_EQ(billCodes(), bill);
  std::string before;
  ReadWholeFile(file, before);
  QAction* n9 = w->PopMenu()->findChild<QAction*>("N9");
  ASSERT_NE(n9, nullptr);

  io.shown.clear();
  io.inputs = {doc};
  io.answers = {Answer::Cancel};
  n9->trigger();
  std::vector<ScriptedUserIO::Shown> said;
  for (const auto& m : io.shown)
    if (m.kind != "open") said.push_back(m);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].kind, "okcancel");
  EXPECT_TRUE(said[0].text.rfind("将导入", 0) == 0 &&
              said[0].text.find("并删除现有的清单2行（专业工程“建筑”：清单2行），是否继续？") !=
                  std::string::npos)
      << said[0].text;
  EXPECT_EQ(said[1].text, "已取消导入，工程没有改动。");
  EXPECT_EQ(said[1].icon, MsgKind::Warning);
  std::string after;
  ReadWholeFile(file, after);
  EXPECT_TRUE(after == before) << "the specialty's file changed";
  EXPECT_EQ(billCodes(), bill);

  io.shown.clear();
  io.inputs = {doc};
  io.answers = {Answer::Ok};
  n9->trigger();
  EXPECT_TRUE(ShownLike("将导入", "并删除现有的清单2行（专业工程“建筑”：清单2行），是否继续？"));
  EXPECT_FALSE(Shown("已取消导入，工程没有改动。"));
  const std::vector<std::string> codes = billCodes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "010401001001"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "010101001001"), codes.end());
  w->close();
}

std::vector<std::string> TreeTexts(QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
  return out;
}

TEST_F(CostHubWindow, TenderSideRebuildsTheTreeFromTheIndexFirst) {
  const std::string bid = BidFile();
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");  // an old unit, replaced by the index's
  TProjectSession& s = w->Session();
  const std::string oldUnit = s.Tree.Unit(0)->unit->UnitId;
  EXPECT_EQ(w->PopMenu()->findChild<QAction*>("N8")->toolTip(),
            QString::fromUtf8("导入造价枢纽接口数据"));

  io.shown.clear();
  io.answers = {Answer::No, Answer::Ok};  // not saved first; build the tree
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  ASSERT_GE(io.shown.size(), 3u);
  EXPECT_EQ(io.shown[2].kind, "okcancel");
  EXPECT_TRUE(ShownLike("文件导入成功！\n共导入"));
  // New nodes show the names the file gives, as their records do.
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"综合楼工程", "一号楼", "土建"}));
  ASSERT_EQ(s.Tree.UnitCount(), 1u);
  EXPECT_EQ(s.Tree.Unit(0)->unit->UnitName, "一号楼");
  const TProjectNode* spec = s.Tree.Unit(0)->children.at(0).get();
  EXPECT_EQ(spec->specialty->SpecialtyType, 1);  // the document's Zy
  EXPECT_EQ(s.DeletedNodeFiles, (std::vector<std::string>{oldUnit}));
  // The tender side takes the bill as it comes.
  TfoSingleFile f;
  f.SetFileName(s.GetNodeFileName(spec));
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.Count(), 3);
  EXPECT_EQ(f.Section.GetItem(1)->Rec.Code, "010101001001");
  w->close();
}

// Writes the tender's bill rows (lock flag of the tender side) into a specialty's file.
void WriteTenderBill(const std::string& file) {
  TfoSingleFile f;
  f.SetFileName(file);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  for (int i : {2, 3}) {
    auto& b = f.Section.GetItem(f.Section.Append())->Rec;
    TryStrToGUID(G(i), b.UniqueCode);
    b.iType = 8;
    b.Code = i == 2 ? "010101001001" : "010101002001";
    b.Name = i == 2 ? "平整场地" : "挖一般土方";
    b.FlagLock = 10;
  }
  for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
  ASSERT_TRUE(f.WriteHeader()) << f.LastError();
}

TEST_F(CostHubWindow, MainWindowButtonRunsTheProjectWindowsImport) {
  const std::string bid = BidFile();
  // The shipped menu settings: the bid side enables the button once a project is open.
  fs::copy_file(std::string(TL_SOURCE_DIR) + "/data-src/files/MenuSet.ini", env.app + "MenuSet.ini",
                fs::copy_options::overwrite_existing);
  TMainWindowOptions o;
  o.maximizeOnShow = false;
  TfrmMain main(*env.ctx, io, "t", o);
  ASSERT_TRUE(main.Created());
  main.show();
  TPrjAttri attri;
  attri.ProjectName = "图书馆";
  attri.PasswordDigest = PasswordDigestOf("1");
  ASSERT_TRUE(main.OpenProjectChild(&attri, ""));
  main.SetCommandState(1, 0);
  TFrmChild* w = main.ProjectWindow();
  ASSERT_NE(w, nullptr);
  w->ChooseDiscipline = [](int& i) {
    i = 0;
    return true;
  };
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  env.ctx->setInfo.TenderSide = false;
  main.SetCommandState(1, 1);  // a project open on the bid side
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Root(*w)).center());
  TProjectSession& s = w->Session();
  const std::string file = s.GetNodeFileName(s.Tree.Root()->children[0]->children[0].get());
  WriteTenderBill(file);

  QAction* a = main.findChild<QAction*>("TbbImportHC");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->isEnabled());
  QWidget* button = main.findChild<QToolBar*>("ToolBar2")->widgetForAction(a);
  ASSERT_NE(button, nullptr);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {bid};
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(ShownLike("文件导入成功！\n共导入"));
  TfoSingleFile f;
  f.SetFileName(file);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.Count(), 2);
  EXPECT_EQ(f.Section.GetItem(0)->Rec.UnitPrice, 3.2);

  // A picture renamed .LHGX through the same button: one warning that names what the file is
  // not, and the specialty's file as it was.
  std::string before;
  ASSERT_TRUE(ReadWholeFile(file, before));
  const std::string picture = env.root + "照片.LHGX";
  std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(64, '\0');
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {picture};
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  std::vector<ScriptedUserIO::Shown> informed;
  for (const auto& m : io.shown)
    if (m.kind == "inform") informed.push_back(m);
  ASSERT_EQ(informed.size(), 1u);
  EXPECT_EQ(informed[0].text,
            "文件导入失败！\n“照片.LHGX”不是造价枢纽投标文件（文件格式不符）。\n工程没有改动。");
  EXPECT_EQ(informed[0].icon, MsgKind::Warning);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  EXPECT_TRUE(after == before) << "the specialty's file changed";

  // With a specialty focused the button imports into the whole project all the same (the tree
  // menu offers the import on the root only): the new price comes in, the specialty stays
  // focused, its bill page shows the price, and the saved project opened again holds it.
  XNode repriced("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
  repriced.Add(XNode("QD", {{"Tag", "FBFX"}},
                     {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "4.5"}}),
                      Bill(G(3), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
  const std::string repricedBid =
      BidFile({XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                     {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})})},
              repriced);
  QTreeWidgetItem* specItem = Root(*w)->child(0)->child(0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(specItem).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == specItem; }));
  TProjectNode* spec = s.Tree.Unit(0)->children.at(0).get();
  ASSERT_EQ(s.Tree.focused, spec);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {repricedBid};
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  // Asked to save first (never saved), then the bid file's own open dialog.
  ASSERT_GE(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[1].kind, "open");
  EXPECT_EQ(io.shown[1].caption, "导入造价枢纽投标文件");
  EXPECT_TRUE(ShownLike("文件导入成功！\n共导入", "行。\n其中清单报价2条。"));
  EXPECT_EQ(s.Tree.focused, spec);
  EXPECT_EQ(tree->currentItem(), specItem);
  QTabWidget* pages = w->PageControl("pgc_Main");
  pages->setCurrentWidget(pages->findChild<QWidget*>("ts_SubSection"));
  QApplication::processEvents();
  const TreeList& bill = *s.Grid("TreeList_Section");
  const int price = bill.FindColumnByCaption("综合单价(元)");
  ASSERT_GE(price, 0);
  ASSERT_GE(bill.TopCount(), 1u);
  EXPECT_EQ(std::stod(bill.Top(0)->Text(size_t(price))), 4.5);
  const std::string saved = env.root + "图书馆.LH";
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, saved, false, ".LH"));
  io.answers = {Answer::No};
  main.N_ClosePrjClick();
  QApplication::processEvents();
  auto again = ReopenProject(*env.ctx, io, saved, "1");
  ASSERT_NE(again, nullptr);
  TProjectSession& r = again->Session();
  TfoSingleFile reopened;
  reopened.SetFileName(r.GetNodeFileName(r.Tree.Unit(0)->children.at(0).get()));
  ASSERT_TRUE(reopened.ReadHeader() && reopened.LoadTables()) << reopened.LastError();
  EXPECT_EQ(reopened.Section.GetItem(0)->Rec.UnitPrice, 4.5);
  io.answers = {Answer::No};
  again->close();
}

// The bid side's import of a package whose unit projects do not match the tree: the second
// unit project of the tree has no data in the package, and the package's third group has no
// unit project in the tree. Both are listed in "导入错误记录", and the result says so.
TEST_F(CostHubWindow, UnitProjectsLeftOutAreListedInTheErrorWindow) {
  const std::string bid =
      BidFile({XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                     {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})}),
               XNode("BudgetGroup", {{"Name", "二号楼"}}),
               XNode("BudgetGroup", {{"Name", "三号楼"}, {"BudgetData", "u3.xml"}})},
              FullSingleDocument());
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  TProjectSession& s = w->Session();
  ASSERT_EQ(s.Tree.UnitCount(), 2u);
  const TProgramAttri& second = *s.Tree.Unit(1)->unit;
  env.ctx->setInfo.TenderSide = false;
  ClickRoot(*w);
  WriteTenderBill(s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get()));
  EXPECT_EQ(w->findChild<TImportHCError*>(), nullptr);

  io.shown.clear();
  io.answers = {Answer::No};  // not saved first
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  EXPECT_TRUE(
      Shown("文件已导入，但有2个单位工程未能导入，详见“导入错误记录”。\n其中清单报价2条。"));
  EXPECT_FALSE(ShownLike("文件导入成功！"));
  EXPECT_FALSE(Shown("文件导入失败！"));

  auto* errors = w->findChild<TImportHCError*>();
  ASSERT_NE(errors, nullptr);
  EXPECT_TRUE(errors->isVisible());
  EXPECT_EQ(errors->windowTitle(), QString::fromUtf8("导入错误记录"));
  QTreeWidget* list = errors->List();
  ASSERT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf8("单位工程"));
  EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8("单位工程数量"));
  EXPECT_EQ(list->headerItem()->text(2), QString::fromUtf8("错误信息"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(errors->ErrorCount(), 2);
  const QTreeWidgetItem* a = list->topLevelItem(0);
  EXPECT_EQ(a->text(0).toStdString(), second.UnitName);
  EXPECT_EQ(a->text(1).toStdString(), std::to_string(second.SameCount));
  EXPECT_EQ(a->text(2), QString::fromUtf8("在造价枢纽项目管理内没有导入该单位工程文件"));
  const QTreeWidgetItem* b = list->topLevelItem(1);
  EXPECT_EQ(b->text(0), QString::fromUtf8("三号楼"));
  EXPECT_EQ(b->text(1), QString("1"));
  EXPECT_EQ(b->text(2), QString::fromUtf8("工程中没有对应的单位工程，该单位工程数据未导入"));
  // The specialty the package does bring is priced all the same.
  TfoSingleFile f;
  f.SetFileName(s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get()));
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.Count(), 2);
  EXPECT_EQ(f.Section.GetItem(0)->Rec.UnitPrice, 3.2);

  QTest::mouseClick(errors->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w->findChild<TImportHCError*>() == nullptr; }))
      << "the error window stayed after 关闭";  // closed and gone
  w->close();
}

// A budget document that holds one GUID twice: the bid-file import and the budget-document
// import each show their failure with the budget software's repair message under it in one "提示"
// box, and the specialty's file stays as it was.
TEST_F(CostHubWindow, RepeatedGuidIsShownInAPromptBox) {
  XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
  doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                 Bill(G(2), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
  const std::string bid =
      BidFile({XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                     {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})})},
              doc);
  auto w = NewProjectWithASpecialty();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  env.ctx->setInfo.TenderSide = false;
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Root(*w)).center());
  const std::string file = s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get());
  WriteTenderBill(file);
  std::string before;
  ReadWholeFile(file, before);

  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {bid};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  const std::string repeat = "数据中GUID[" + G(2) + "]有重复，请在预算软件中修正。";
  // One box: the failure, the repair message under it, and that the project did not change.
  size_t boxAt = io.shown.size();
  for (size_t i = 0; i < io.shown.size(); ++i)
    if (io.shown[i].text == "文件导入失败！\n" + repeat + "\n工程没有改动。") {
      boxAt = i;
      EXPECT_EQ(io.shown[i].caption, "提示");
      EXPECT_EQ(io.shown[i].icon, MsgKind::Warning);
    }
  ASSERT_LT(boxAt, io.shown.size()) << "no box for the repeated GUID";
  EXPECT_FALSE(ShownLike("文件导入成功！"));
  std::string after;
  ReadWholeFile(file, after);
  EXPECT_EQ(after, before);

  // The same document through "导入造价枢纽" on the specialty: its failure, naming the GUID.
  const std::string single = env.root + "重复.xml";
  {
    std::ofstream out(single, std::ios::binary);
    out << ToXml(doc);
  }
  QTreeWidgetItem* specItem = Root(*w)->child(0)->child(0);
  ASSERT_NE(specItem, nullptr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(specItem).center());
  ASSERT_EQ(s.Tree.focused, s.Tree.Unit(0)->children.at(0).get());
  s.SaveSingleNode(s.Tree.focused);
  ReadWholeFile(file, before);
  io.shown.clear();
  io.inputs = {single};
  QAction* n9 = w->PopMenu()->findChild<QAction*>("N9");
  ASSERT_NE(n9, nullptr);  // kept hidden by the tree menu's rules: triggered as its command
  n9->trigger();
  std::vector<std::string> texts;
  for (const auto& m : io.shown)
    if (m.kind != "open") texts.push_back(m.text);
  // One box, as the bid file's: the failure, the repair message, and that nothing changed.
  EXPECT_EQ(texts, std::vector<std::string>{"导入失败，请确认造价枢纽文件！\n" + repeat +
                                            "\n工程没有改动。"});
  ReadWholeFile(file, after);
  EXPECT_EQ(after, before);
  w->close();
}

}  // namespace
}  // namespace tl::test
