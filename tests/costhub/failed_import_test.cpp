// Imports that cannot read their file, met as a user meets them: a picture or a cut-off file
// chosen for the cost product's bid file, and every import road of the project window given a
// file that breaks off part-way. Each refusal says what is wrong with the file, and the project
// is as it was: its tree, its bill, its working files byte for byte, and after a save, a close
// and an open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small PNG picture.
std::string PictureBytes() {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toStdString();
}

std::vector<std::string> TreeTexts(QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
  return out;
}

class FailedImport : public ImportWindow {
 protected:
  // The project the user has worked on: unit 教学楼 with specialty 建筑 (both named in the
  // tree's editor) and three bill rows, saved once.
  std::unique_ptr<TFrmChild> FilledProject() {
    auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
    if (!w) return w;
    AlwaysChoose(*w, 0);  // 建筑
    EXPECT_TRUE(ShowWithKeyboard(*w));
    ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    Rename(*w, Root(*w)->child(0), "教学楼");  // the specialty is 建筑 already
    TProjectSession& s = w->Session();
    s.CommitCurrentNode();
    const std::string file = s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get());
    {
      TfoSingleFile f;
      f.SetFileName(file);
      EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
      const char* rows[][2] = {
          {"010101001001", "平整场地"}, {"010101002001", "挖一般土方"}, {"010501001001", "垫层"}};
      for (const auto& r : rows) {
        auto& b = f.Section.GetItem(f.Section.Append())->Rec;
        b.UniqueCode = NewGUID();
        b.iType = 8;
        b.Code = r[0];
        b.Name = r[1];
        b._Unit = "m2";
        b.Amount = 100;
        b.UnitPrice = 12.5;
        b.FlagLock = 10;  // brought by an import: a later import writes it
      }
      for (TfoTableList* l : f.Lists()) EXPECT_TRUE(f.RewriteTable(*l)) << f.LastError();
      EXPECT_TRUE(f.WriteHeader()) << f.LastError();
    }
    s.ReloadCurrentNode();
    EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
    return w;
  }

  // The tree's name editor (F2 on the item), the new name typed and Enter.
  void Rename(TFrmChild& w, QTreeWidgetItem* item, const char* name) {
    Focus(w, item);
    QTreeWidget* tree = w.TreeListProject();
    QTest::keyClick(tree, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
      return editor != nullptr;
    })) << "no editor opened on the tree item";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // Chinese arrives as the input method's committed text.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(name));
    QApplication::sendEvent(editor, &commit);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->text(0) == QString::fromUtf8(name); }));
  }

  std::vector<std::string> WorkFolders(TFrmChild& w) const {
    TProjectSession& s = w.Session();
    return {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  }

  std::string SpecialtyFile(TFrmChild& w) const {
    TProjectSession& s = w.Session();
    return s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get());
  }

  // A budget document packed as the cost product packs it.
  std::string BudgetDocument(const XNode& doc) {
    const std::string path = env.root + "doc.lhx";
    ZipWriter zw(env.ctx->zipSignatures);
    EXPECT_TRUE(zw.Create(path));
    EXPECT_TRUE(zw.AddBytes(ToXml(doc), "土建.xml", 0));
    EXPECT_TRUE(zw.Finish());
    return Bytes(path);
  }

  std::vector<ScriptedUserIO::Shown> Informed() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io.shown)
      if (m.kind == "inform") out.push_back(m);
    return out;
  }
};

// The tender side's 导入造价枢纽接口数据 with a picture renamed .LHGX and with a bid file cut off
// half-way: refused with the reason before the tree is touched; unit, specialty and bill stay,
// also in the project saved afterwards and opened again.
TEST_F(FailedImport, BidFileThatIsNoneOrCutOffKeepsUnitSpecialtyAndBill) {
  auto w = FilledProject();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> tree = {"教学楼工程", "教学楼", "建筑"};
  ASSERT_EQ(TreeTexts(*w->TreeListProject()), tree);
  const std::vector<std::string> bill = {"010101001001 平整场地", "010101002001 挖一般土方",
                                         "010501001001 垫层"};
  ASSERT_EQ(BillRows(SpecialtyFile(*w)), bill);
  const std::string bid = BidFile(FullSingleDocument());
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"图片.LHGX", PictureBytes(),
       "文件导入失败！\n“图片.LHGX”不是造价枢纽投标文件（文件格式不符）。\n工程没有改动。"},
      {"断开.LHGX", bid.substr(0, bid.size() / 2),
       "文件导入失败！\n“断开.LHGX”已损坏（文件不完整或数据有误），无法解压。\n工程没有改动。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = env.root + c.name;
    WriteBytes(file, c.bytes);
    Focus(*w, Root(*w));  // leaving a node stores it: done before the files are compared
    const auto before = FilesBelow(WorkFolders(*w));
    io.shown.clear();
    io.answers = {Answer::Ok};  // 是否自动创建工程树: 确定, should it be asked
    io.inputs = {file};
    ChooseFromTreeMenu(*w, Root(*w), "N8");
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, c.message);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    for (const auto& m : io.shown)
      EXPECT_NE(m.kind, "okcancel") << "asked before the file was read";
    EXPECT_EQ(TreeTexts(*w->TreeListProject()), tree);
    ASSERT_EQ(w->Session().Tree.UnitCount(), 1u);
    EXPECT_EQ(w->Session().Tree.Unit(0)->unit->UnitName, "教学楼");
    EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);
    EXPECT_TRUE(FilesBelow(WorkFolders(*w)) == before) << "the working files changed";
    EXPECT_TRUE(fs::is_empty(w->Session().WorkDir() + "lhTemp"));
  }

  // Saved, closed and opened again: the project still has its unit, specialty and bill.
  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
  io.answers = {Answer::No};
  ASSERT_TRUE(w->close());
  w.reset();
  auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(ShowWithKeyboard(*again));
  EXPECT_EQ(TreeTexts(*again->TreeListProject()), tree);
  ASSERT_EQ(again->Session().Tree.UnitCount(), 1u);
  EXPECT_EQ(again->Session().Tree.Unit(0)->children.at(0)->specialty->SpecialtyType, 1);
  EXPECT_EQ(BillRows(SpecialtyFile(*again)), bill);
  io.answers = {Answer::No};
  again->close();
}

// A bid file that reads well but fails in the import (one GUID twice in its bill), after the
// user let the tree be rebuilt from its index: the old unit comes back with its specialty and
// bill, the working files are as they were, and the one message says why.
TEST_F(FailedImport, AFailedImportAfterTheRebuildPutsTheOldTreeBack) {
  auto w = FilledProject();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> tree = {"教学楼工程", "教学楼", "建筑"};
  const std::vector<std::string> bill = {"010101001001 平整场地", "010101002001 挖一般土方",
                                         "010501001001 垫层"};
  XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
  doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                 Bill(G(2), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
  const std::string file = env.root + "重复.LHGX";
  WriteBytes(file, BidFile(doc));
  Focus(*w, Root(*w));
  const auto before = FilesBelow(WorkFolders(*w));
  const std::string unitId = w->Session().Tree.Unit(0)->unit->UnitId;
  io.shown.clear();
  io.answers = {Answer::Ok};  // 是否自动创建工程树: 确定
  io.inputs = {file};
  ChooseFromTreeMenu(*w, Root(*w), "N8");
  bool asked = false;
  for (const auto& m : io.shown) asked = asked || m.kind == "okcancel";
  EXPECT_TRUE(asked);
  const auto informed = Informed();
  ASSERT_EQ(informed.size(), 1u);
  EXPECT_EQ(informed[0].text,
            "文件导入失败！\n数据中GUID[" + G(2) + "]有重复，请在预算软件中修正。\n工程没有改动。");
  EXPECT_EQ(informed[0].icon, MsgKind::Warning);
  EXPECT_EQ(TreeTexts(*w->TreeListProject()), tree);
  ASSERT_EQ(w->Session().Tree.UnitCount(), 1u);
  EXPECT_EQ(w->Session().Tree.Unit(0)->unit->UnitId, unitId);
  EXPECT_TRUE(w->Session().DeletedNodeFiles.empty());
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);
  EXPECT_TRUE(FilesBelow(WorkFolders(*w)) == before) << "the working files changed";
  // The summary of unit projects still lists the unit.
  bool listed = false;
  const TreeList& summary = *w->Session().Grid("TreeList_WorkPrjInfo");
  for (const TreeListNode* n : summary.PreOrder())
    for (size_t c = 0; c < summary.ColumnCount(); ++c) listed = listed || n->Text(c) == unitId;
  EXPECT_TRUE(listed);

  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
  io.answers = {Answer::No};
  ASSERT_TRUE(w->close());
  w.reset();
  auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(ShowWithKeyboard(*again));
  EXPECT_EQ(TreeTexts(*again->TreeListProject()), tree);
  EXPECT_EQ(BillRows(SpecialtyFile(*again)), bill);
  io.answers = {Answer::No};
  again->close();
}

// Every import road of the project window, given a file that is good up to the point where it
// is cut off (a quarter, half, all but its last bytes): refused, and the working files of the
// project are byte for byte what they were.
TEST_F(FailedImport, EveryImportRoadCutOffLeavesTheWorkingFilesAsTheyWere) {
  auto w = FilledProject();
  ASSERT_NE(w, nullptr);
  QTreeWidgetItem* specItem = Root(*w)->child(0)->child(0);

  // A standard-interface file of this very project, and this project packed.
  const std::string xmlOut = env.root + "接口.XML";
  io.inputs = {xmlOut};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  ASSERT_TRUE(fs::is_regular_file(xmlOut));
  const std::string xml = Bytes(xmlOut);
  const std::string packed = Bytes(projectFile);

  struct Road {
    const char* name;
    std::string whole;  // the file before it is cut
    const char* ext;
    std::function<void(const std::string& file)> run;
  };
  const Road roads[] = {
      {"导入造价枢纽接口数据", BidFile(FullSingleDocument()), ".LHGX",
       [&](const std::string& file) {
         io.answers = {Answer::Ok};
         io.inputs = {file};
         ChooseFromTreeMenu(*w, Root(*w), "N8");
       }},
      {"导入造价枢纽 (专业工程)", BudgetDocument(FullSingleDocument()), ".lhx",
       [&](const std::string& file) {
         Focus(*w, specItem);
         io.inputs = {file};
         Trigger(*w, "N9");
       }},
      {"导入造价枢纽 (整个工程)", BudgetDocument(XNode("SingleProject")), ".lhx",
       [&](const std::string& file) {
         Focus(*w, Root(*w));
         io.inputs = {file};
         Trigger(*w, "N9");
       }},
      {"导入标准接口数据", xml, ".XML",
       [&](const std::string& file) {
         io.inputs = {file};
         ChooseFromTreeMenu(*w, specItem, "XML2");
       }},
      {"合并已有工程", packed, ".LH",
       [&](const std::string& file) { w->ImportPackedProject(file); }},
  };
  for (const Road& road : roads) {
    for (size_t cut : {road.whole.size() / 4, road.whole.size() / 2, road.whole.size() - 10}) {
      SCOPED_TRACE(std::string(road.name) + " cut at " + std::to_string(cut) + " of " +
                   std::to_string(road.whole.size()));
      const std::string file = env.root + "cut" + road.ext;
      WriteBytes(file, road.whole.substr(0, cut));
      Focus(*w, Root(*w));
      // As saved: the import's way back is then the saved state, byte for byte.
      ASSERT_TRUE(
          SaveProject(w->Session(), w->SaveServices, false, false, projectFile, false, ".LH"));
      const auto before = FilesBelow(WorkFolders(*w));
      ASSERT_FALSE(before.empty());
      io.shown.clear();
      road.run(file);
      const auto informed = Informed();
      ASSERT_FALSE(informed.empty()) << "nothing said";
      for (const auto& m : informed) {
        EXPECT_NE(m.icon, MsgKind::Info) << m.text;
        EXPECT_EQ(m.text.find("Error"), std::string::npos) << m.text;
      }
      const auto after = FilesBelow(WorkFolders(*w));
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [path, bytes] : before) {
        auto it = after.find(path);
        EXPECT_TRUE(it != after.end() && it->second == bytes) << path << " changed";
      }
    }
  }
  io.answers = {Answer::No};
  w->close();
}

// The earlier project merged into the open one, when the open one's bill holds a row of an import
// (flag 10) that the earlier project lacks: asked first, naming that row; 取消 leaves the working
// files byte for byte; 确定 merges and the row goes.
TEST_F(FailedImport, AMergeThatDeletesARowAsksFirst) {
  auto w = FilledProject();  // saved, and so packed, with its three rows
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  s.CommitCurrentNode();
  {
    TfoSingleFile f;
    f.SetFileName(SpecialtyFile(*w));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    auto& b = f.Section.GetItem(f.Section.Append())->Rec;
    b.UniqueCode = NewGUID();
    b.iType = 8;
    b.Code = "010401001001";
    b.Name = "砖基础";
    b.FlagLock = 10;
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }
  s.ReloadCurrentNode();
  const std::vector<std::string> bill = {"010101001001 平整场地", "010101002001 挖一般土方",
                                         "010501001001 垫层", "010401001001 砖基础"};
  ASSERT_EQ(BillRows(SpecialtyFile(*w)), bill);
  // Saved with the row: the way back of the merge is then the saved state, byte for byte. The
  // earlier project merged is the one saved by FilledProject, without the row.
  const std::string earlier = env.root + "已有工程.LH";
  fs::copy_file(projectFile, earlier);
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
  const auto before = FilesBelow(WorkFolders(*w));

  io.shown.clear();
  io.answers = {Answer::Cancel};
  EXPECT_FALSE(w->ImportPackedProject(earlier));
  std::vector<ScriptedUserIO::Shown> said;
  for (const auto& m : io.shown)
    if (m.kind == "okcancel" || m.kind == "inform") said.push_back(m);
  ASSERT_EQ(said.size(), 2u);
  // The earlier project brings its three rows back.
  EXPECT_EQ(said[0].text,
            "将导入清单3行，并删除现有的清单1行（专业工程“建筑”：清单1行），是否继续？");
  EXPECT_EQ(said[1].text, "已取消导入，工程没有改动。");
  EXPECT_TRUE(FilesBelow(WorkFolders(*w)) == before) << "the working files changed";
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);

  io.shown.clear();
  io.answers = {Answer::Ok};
  EXPECT_TRUE(w->ImportPackedProject(earlier));
  ASSERT_EQ(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[1].text, "已有工程文件“已有工程.LH”已合并到当前工程。");
  EXPECT_EQ(BillRows(SpecialtyFile(*w)),
            (std::vector<std::string>{"010101001001 平整场地", "010101002001 挖一般土方",
                                      "010501001001 垫层"}));
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
