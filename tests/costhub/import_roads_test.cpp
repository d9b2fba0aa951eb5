// Every import road of the project window after the user has typed values that are not saved —
// one confirmed in the bill grid, one still open in its cell editor, one in another specialty's
// bill — once with a file that fails after the way back was taken and once with a file whose
// removal question is answered 取消: the grid shows what was typed, 关闭 asks, and 保存 then
// 打开 hold it. Then the two ways the way back itself can fail: it cannot be taken (nothing is
// imported), or it cannot be put back (saving refuses, the saved project file stays whole).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "costhub_fixture.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/interchange/ui/bill_project.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

TGUID GuidOf(int n) {
  TGUID g{};
  EXPECT_TRUE(TryStrToGUID(G(n), g));
  return g;
}

std::string Bytes(const std::string& path) {
  std::string b;
  ReadWholeFile(path, b);
  return b;
}

// A scripted user whose answer to an OK/Cancel question may first do something (the test's
// hand in the middle of a command).
struct MeddlingUserIO : ScriptedUserIO {
  std::function<void(const std::string& question)> onAsk;
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    if (onAsk) onAsk(text);
    return ScriptedUserIO::AskOkCancel(text, caption);
  }
};

// The bill rows (GUID number, code, name, FlagLock) written into a specialty's section file.
struct Row {
  int guid;
  const char* code;
  const char* name;
  int flag;  // 10: brought by an earlier import; 6: added by the user on the tender side
};

class ImportRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("costhub_window_tests");
    fs::create_directories(env.app + "CostHub");
    for (const auto& e : fs::directory_iterator(std::string(TL_BINARY_DIR) + "/data/CostHub"))
      fs::copy_file(e.path(), env.app + "CostHub/" + e.path().filename().string(),
                    fs::copy_options::overwrite_existing);
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
    SetProgramZipSignatures(env.ctx->zipSignatures);
    projectFile = env.root + "教学楼工程.LH";
    earlierFile = env.root + "教学楼工程（早先）.LH";
  }

  static void WriteBill(const std::string& file, const std::vector<Row>& rows) {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (const Row& r : rows) {
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      TryStrToGUID(G(r.guid), b.UniqueCode);
      b.iType = 8;
      b.Code = r.code;
      b.Name = r.name;
      b._Unit = "m3";
      b.Amount = 12.5;
      b.UnitPrice = 18.5;
      b.FlagLock = uint8_t(r.flag);
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }

  TProjectNode* Specialty(TFrmChild& w, size_t i) const {
    return w.Session().Tree.Unit(0)->children.at(i).get();
  }
  std::string FileOf(TFrmChild& w, size_t i) const {
    return w.Session().GetNodeFileName(Specialty(w, i));
  }

  // Unit 教学楼 with the specialties 建筑 (its bill: 平整场地 and 砖基础, both brought by an
  // earlier import, and 现浇构件钢筋 typed by hand) and 装饰 (挖一般土方), saved. The same project
  // without 砖基础 was saved before as the earlier project a supplement merges.
  std::unique_ptr<TFrmChild> SavedProject() {
    auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
    if (!w) return w;
    EXPECT_TRUE(ShowWithKeyboard(*w));
    AlwaysChoose(*w, 0);  // 建筑
    ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    AlwaysChoose(*w, 1);  // 装饰
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    TProjectSession& s = w->Session();
    EXPECT_EQ(s.Tree.Unit(0)->children.size(), 2u);
    Focus(*w, Root(*w));
    WriteBill(FileOf(*w, 0),
              {{2, "010101001001", "平整场地", 10}, {702, "010515001001", "现浇构件钢筋", 6}});
    WriteBill(FileOf(*w, 1), {{703, "011101001001", "水泥砂浆楼地面", 6}});
    EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
    fs::copy_file(projectFile, earlierFile, fs::copy_options::overwrite_existing);
    // 砖基础 comes from an import made after: the files of the other roads lack it too.
    TfoSingleFile f;
    f.SetFileName(FileOf(*w, 0));
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    FBFXRecord& b = f.Section.GetItem(f.Section.Insert(1))->Rec;
    TryStrToGUID(G(701), b.UniqueCode);
    b.iType = 8;
    b.Code = "010401001001";
    b.Name = "砖基础";
    b.FlagLock = 10;
    for (TfoTableList* l : f.Lists()) EXPECT_TRUE(f.RewriteTable(*l)) << f.LastError();
    EXPECT_TRUE(f.WriteHeader()) << f.LastError();
    EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
    return w;
  }

  void Focus(TFrmChild& w, QTreeWidgetItem* item) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == item; }));
  }

  // The specialty's bill page shown, and the cell 项目名称 of its row `row`.
  QModelIndex NameCell(TFrmChild& w, int row) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    QApplication::processEvents();
    const TreeList& bill = *w.Session().Grid("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(w.GridView("TreeList_Section")->model());
    const TreeListNode* n = bill.AbsoluteNode(size_t(row));
    EXPECT_NE(n, nullptr);
    return n ? model->IndexOf(const_cast<TreeListNode*>(n), bill.FindColumnBySaveKey("项目名称"))
             : QModelIndex();
  }
  std::string NameInGrid(TFrmChild& w, int row) {
    const TreeList& bill = *w.Session().Grid("TreeList_Section");
    const TreeListNode* n = bill.AbsoluteNode(size_t(row));
    return n ? n->Text(size_t(bill.FindColumnBySaveKey("项目名称"))) : std::string();
  }

  // What the user types and does not save: 装饰's row named anew (confirmed), then, back on
  // 建筑, its first row (confirmed) and its third row (the editor left open).
  void TypeAndLeaveUnsaved(TFrmChild& w) {
    Focus(w, Root(w)->child(0)->child(1));
    QTreeView* view = w.GridView("TreeList_Section");
    ASSERT_NE(TypeIntoCell(view, NameCell(w, 0), Q("水泥砂浆楼地面（改）")), nullptr);
    Focus(w, Root(w)->child(0)->child(0));
    ASSERT_NE(TypeIntoCell(view, NameCell(w, 0), Q("平整场地（改）")), nullptr);
    QLineEdit* open = TypeIntoCell(view, NameCell(w, 2), Q("现浇构件钢筋（改）"), true);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    ASSERT_EQ(NameInGrid(w, 0), "平整场地（改）");
  }

  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (const auto& m : io.shown)
      if ((m.kind == "inform" || m.kind == "okcancel") &&
          m.text.rfind("是否自动创建工程树", 0) != 0)
        out.push_back(m.text);
    return out;
  }

  // The standard-interface file of another project: 平整场地 (the same GUID as ours) and
  // 挖一般土方, exported through "导出标准接口数据".
  std::string StandardInterfaceFile() {
    auto src = NewProjectWithBill(env, io, "来源工程",
                                  {{GuidOf(2), "010101001001", "平整场地", 10},
                                   {GuidOf(704), "010101002001", "挖一般土方", 10}});
    EXPECT_NE(src, nullptr);
    const std::string out = env.root + "来源.XML";
    io.inputs = {out};
    ChooseFromTreeMenu(*src, Root(*src), "N2");
    io.answers = {Answer::No};
    src->close();
    return Bytes(out);
  }

  // A budget document of one specialty: 平整场地 (our GUID) priced, and 挖一般土方; with
  // `repeated`, both rows carry one GUID, which fails the import once it has begun.
  static XNode Document(bool repeated) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                   Bill(G(repeated ? 2 : 704), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
    return doc;
  }
  // The cost product's bid file: the whole project and one unit empty, its one specialty
  // `specialty`.
  std::string BidFile(const XNode& specialty) {
    XNode idx("BudgetProject", {{"Name", "外部工程"}, {"BudgetData", "whole.xml"}});
    idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                  {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})}));
    const std::string path = env.root + "bid.LHGX";
    ZipWriter zw(env.ctx->zipSignatures);
    EXPECT_TRUE(zw.Create(path));
    EXPECT_TRUE(zw.AddBytes(ToXml(idx), "index.xml", 0));
    for (const char* empty : {"whole.xml", "u1.xml"})
      EXPECT_TRUE(zw.AddBytes(ToXml(XNode("SingleProject")), empty, 0));
    EXPECT_TRUE(zw.AddBytes(ToXml(specialty), "s1.xml", 0));
    EXPECT_TRUE(zw.Finish());
    return Bytes(path);
  }

  void Trigger(TFrmChild& w, const char* action) {
    QAction* a = w.PopMenu()->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();  // a menu item: the grid keeps the focus and its editor
  }

  SessionEnv env;
  MeddlingUserIO io;
  std::string projectFile, earlierFile;
};

// The table: each road, with the file that fails and the file whose question is answered 取消.
TEST_F(ImportRoads, WhatWasTypedSurvivesAFailedOrDeclinedImportOnEveryRoad) {
  const std::string xml = StandardInterfaceFile();
  ASSERT_FALSE(xml.empty());
  struct Road {
    const char* name;
    std::string failing, declining;  // the files' bytes
    const char* ext;
    // Runs the command with the file; `declined`: the removal question is answered 取消.
    std::function<void(TFrmChild&, const std::string& file)> run;
    std::string failedHeadline;  // how the failure's message begins
  };
  const std::string notAPackage = "no zip at all";
  const Road roads[] = {
      {"导入标准接口数据", xml.substr(0, xml.size() / 2), xml, ".XML",
       [&](TFrmChild& w, const std::string& file) {
         io.inputs = {file};
         Trigger(w, "XML2");
       },
       "文件导入失败！"},
      {"导入造价枢纽接口数据", BidFile(Document(true)), BidFile(Document(false)), ".LHGX",
       [&](TFrmChild& w, const std::string& file) {
         io.answers.push_front(Answer::Cancel);  // 是否自动创建工程树: the tree stays
         io.inputs = {file};
         Trigger(w, "N8");
       },
       "文件导入失败！"},
      {"导入造价枢纽", ToXml(Document(true)), ToXml(Document(false)), ".xml",
       [&](TFrmChild& w, const std::string& file) {
         io.inputs = {file};
         Trigger(w, "N9");
       },
       "导入失败，请确认造价枢纽文件！"},
      {"合并已有工程", notAPackage, "", ".LH",
       [&](TFrmChild& w, const std::string& file) { w.ImportPackedProject(file); },
       "已有工程文件“"},
  };
  for (const Road& road : roads) {
    for (bool declined : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (declined ? "，取消" : "，文件出错"));
      auto w = SavedProject();
      ASSERT_NE(w, nullptr);
      ASSERT_NO_FATAL_FAILURE(TypeAndLeaveUnsaved(*w));
      std::string file = env.root + "file" + road.ext;
      if (declined && std::string(road.ext) == ".LH")
        file = earlierFile;  // the earlier project, which lacks 砖基础
      else
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << (declined ? road.declining : road.failing);
      io.shown.clear();
      io.answers = {Answer::Cancel};  // the removal question, when asked
      road.run(*w, file);
      const std::vector<std::string> said = Said();
      ASSERT_FALSE(said.empty());
      if (declined) {
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0].rfind("导入将删除现有的", 0), 0u) << said[0];
        EXPECT_EQ(said[1], "已取消导入，工程没有改动。");
      } else {
        EXPECT_EQ(said.back().rfind(road.failedHeadline, 0), 0u) << said.back();
        EXPECT_NE(said.back().find("工程没有改动。"), std::string::npos) << said.back();
      }
      // The grid shows what was typed, the editor's text included; the other specialty's file
      // holds its value.
      EXPECT_EQ(NameInGrid(*w, 0), "平整场地（改）");
      EXPECT_EQ(NameInGrid(*w, 1), "砖基础");
      EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
      EXPECT_EQ(BillRows(FileOf(*w, 1)),
                std::vector<std::string>{"011101001001 水泥砂浆楼地面（改）"});
      // 关闭 asks (取消 keeps the window).
      io.shown.clear();
      io.answers = {Answer::Cancel};
      EXPECT_FALSE(w->close());
      ASSERT_EQ(io.shown.size(), 1u);
      EXPECT_EQ(io.shown[0].kind, "yesnocancel");
      EXPECT_EQ(io.shown[0].text, "是否保存 [教学楼工程] 工程？");
      // 保存, 关闭 and 打开: the values are in the project file.
      TProjectSession& s = w->Session();
      ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
      io.shown.clear();
      ASSERT_TRUE(w->close());
      EXPECT_TRUE(io.shown.empty()) << "asked after the save";
      w.reset();
      std::string error;
      ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, projectFile, env.ctx->WorkDir(), "", &error))
          << error;
      auto again = TFrmChild::Open(*env.ctx, io, nullptr, projectFile, "2468");
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(BillRows(FileOf(*again, 0)),
                (std::vector<std::string>{"010101001001 平整场地（改）", "010401001001 砖基础",
                                          "010515001001 现浇构件钢筋（改）"}));
      EXPECT_EQ(BillRows(FileOf(*again, 1)),
                std::vector<std::string>{"011101001001 水泥砂浆楼地面（改）"});
      io.answers = {Answer::No};
      again->close();
    }
  }
}

// The way back cannot be taken (a file lies where its private folder must be made): nothing is
// imported, the user is told why, and what was typed stays.
TEST_F(ImportRoads, AWayBackThatCannotBeTakenImportsNothing) {
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeAndLeaveUnsaved(*w));
  TProjectSession& s = w->Session();
  const std::string blocker = SnapshotFolderFor(s.TempDir());
  const std::string blockerFile = blocker.substr(0, blocker.size() - 1);
  std::ofstream(blockerFile) << "in the way";
  const std::string doc = env.root + "土建.xml";
  std::ofstream(doc, std::ios::binary) << ToXml(Document(false));
  const std::string before = Bytes(FileOf(*w, 0));
  io.shown.clear();
  io.answers = {Answer::Ok};  // the removal question, should it come
  io.inputs = {doc};
  Trigger(*w, "N9");
  EXPECT_EQ(Said(), std::vector<std::string>{"导入前不能保存工程的当前状态：不能建立文件夹“" +
                                             blockerFile + "”（该处已有同名的文件），未导入。"});
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().icon, MsgKind::Warning);
  // Nothing came in: the rows the file would have removed or priced are as they were, and the
  // typed values are in the grid.
  EXPECT_EQ(BillRows(FileOf(*w, 0)),
            (std::vector<std::string>{"010101001001 平整场地（改）", "010401001001 砖基础",
                                      "010515001001 现浇构件钢筋（改）"}));
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  fs::remove(blockerFile);
  io.answers = {Answer::No};
  w->close();
}

// The way back cannot be put back (while the removal question waits, a folder with a file in
// it takes the place of the file the import wrote): the message names the specialty, 保存
// refuses and says why, 关闭 offers to close without saving, and the saved project file is
// byte for byte what it was.
TEST_F(ImportRoads, APutBackThatFailsIsNamedAndNeverSaved) {
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeAndLeaveUnsaved(*w));
  const std::string saved = Bytes(projectFile);
  TProjectSession& s = w->Session();
  const std::string target = FileOf(*w, 0);
  ASSERT_EQ(target.rfind(s.TempDir(), 0), 0u) << target;
  const std::string id = Specialty(*w, 0)->specialty->FileId;
  const std::string doc = env.root + "土建.xml";
  std::ofstream(doc, std::ios::binary) << ToXml(Document(false));
  io.onAsk = [&](const std::string& question) {
    if (question.rfind("导入将删除现有的", 0) != 0) return;
    fs::remove(target);
    fs::create_directories(target);
    std::ofstream(target + "/占位") << "a folder no file can be renamed over";
  };
  io.shown.clear();
  io.answers = {Answer::Cancel};
  io.inputs = {doc};
  Trigger(*w, "N9");
  io.onAsk = nullptr;
  const std::string named = "专业工程“建筑”（Temp/" + id + "）";
  bool told = false;
  for (const auto& m : io.shown)
    if (m.text == "已取消导入。\n工程的工作文件未能全部恢复：\n    " + named +
                      "\n当前工程的数据不完整，不能保存。请关闭工程（不保存）后重新打开，"
                      "上次保存的工程文件没有改动。") {
      told = true;
      EXPECT_EQ(m.icon, MsgKind::Error);
    }
  EXPECT_TRUE(told) << (io.shown.empty() ? std::string() : io.shown.back().text);
  EXPECT_EQ(s.PutBackFailed(), std::vector<std::string>{named});

  // 保存 refuses, saying why; the project file is as it was.
  io.shown.clear();
  EXPECT_FALSE(SaveProject(s, w->SaveServices, true, false, "", true, ".LH"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "导入时工程的工作文件未能全部恢复（" + named +
                                  "），当前工程的数据不完整，不能保存。请关闭工程（不保存）后重新"
                                  "打开，上次保存的工程文件没有改动。");
  EXPECT_TRUE(Bytes(projectFile) == saved) << "the project file changed";

  // 关闭 offers to close without saving: 否 keeps the window, 是 closes it unsaved.
  io.shown.clear();
  io.answers = {Answer::No};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "yesno");
  EXPECT_EQ(io.shown[0].text, "导入时工程的工作文件未能全部恢复（" + named +
                                  "），当前工程不能保存。是否不保存而关闭工程？上次保存的工程文件"
                                  "没有改动。");
  io.answers = {Answer::Yes};
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(Bytes(projectFile) == saved) << "the project file changed";
  w.reset();
  // The last save opens whole.
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, projectFile, env.ctx->WorkDir(), "", &error))
      << error;
  auto again = TFrmChild::Open(*env.ctx, io, nullptr, projectFile, "2468");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BillRows(FileOf(*again, 0)),
            (std::vector<std::string>{"010101001001 平整场地", "010401001001 砖基础",
                                      "010515001001 现浇构件钢筋"}));
  io.answers = {Answer::No};
  again->close();
}

}  // namespace
}  // namespace tl::test
