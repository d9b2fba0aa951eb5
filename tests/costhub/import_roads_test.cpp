// Every import road of the project window after the user has typed values that are not saved —
// one confirmed in the bill grid, one still open in its cell editor, one in another specialty's
// bill — once with a file that fails after the way back was taken and once with a file whose
// removal question is answered 取消: the grid shows what was typed, 关闭 asks, and 保存 then
// 打开 hold it. Then the two ways the way back itself can fail: it cannot be taken (nothing is
// imported), or it cannot be put back (saving refuses, the saved project file stays whole).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "tenderloom/project/work_files_snapshot.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The bill of 建筑 with what TypeAndLeaveUnsaved typed: its first and third rows named anew.
const std::vector<std::string> kTypedBill = {"010101001001 平整场地（改）", "010401001001 砖基础",
                                             "010515001001 现浇构件钢筋（改）"};

class ImportRoads : public ImportWindow {
 protected:
  // The budget document of one specialty (Document) as a file the open dialog hands over.
  std::string DocumentFile() {
    const std::string doc = env.root + "土建.xml";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << ToXml(Document(false));
    return doc;
  }
  // 导入造价枢纽 with `doc`; the removal question, should it come, answered `answer`.
  void ImportDocument(TFrmChild& w, const std::string& doc, Answer answer) {
    io.shown.clear();
    io.answers = {answer};
    io.inputs = {doc};
    Trigger(w, "N9");
  }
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
        // The rows the file brings are counted in the question where the road counts them.
        EXPECT_NE(said[0].find("删除现有的"), std::string::npos) << said[0];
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
      auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(BillRows(FileOf(*again, 0)), kTypedBill);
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
  const std::string doc = DocumentFile();
  const std::string before = Bytes(FileOf(*w, 0));
  ImportDocument(*w, doc, Answer::Ok);
  EXPECT_EQ(Said(),
            std::vector<std::string>{"导入前不能保存工程的当前状态：不能建立文件夹“" + blockerFile +
                                     "”（该处已有同名的文件），未导入。"
                                     "请移走挡住该文件夹的同名文件后再导入。"});
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().icon, MsgKind::Warning);
  // Nothing came in: the rows the file would have removed or priced are as they were, and the
  // typed values are in the grid.
  EXPECT_EQ(BillRows(FileOf(*w, 0)), kTypedBill);
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  fs::remove(blockerFile);
  io.answers = {Answer::No};
  w->close();
}

// The grids cannot be written into their working files before the import (a folder with a file
// in it stands where the whole project's working copy goes): nothing is imported, the user is
// told which file and why, and what was typed is still in the grid, to be saved once the way is
// clear.
TEST_F(ImportRoads, ACommitThatFailsImportsNothing) {
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeAndLeaveUnsaved(*w));
  TProjectSession& s = w->Session();
  const std::string project = s.TempDir() + "Temp.ids";
  const std::string kept = env.root + "Temp.ids.kept";
  fs::rename(project, kept);
  fs::create_directories(project);
  std::ofstream(project + "/占位") << "a folder no file can be renamed over";
  ImportDocument(*w, DocumentFile(), Answer::Ok);
  // A folder where the program's own file goes is not the program's: it is named, and the way
  // out is to move it.
  EXPECT_EQ(Said(), std::vector<std::string>{
                        "导入前不能保存工程的当前状态：工程的数据不能写入工作文件，未导入。"
                        "不能使用文件“" +
                        project +
                        "”：它不是普通文件，不是本程序的文件。"
                        "本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
                        "TENDERLOOM_HOME 指向另一个文件夹，然后再导入。"});
  // The specialty's own copy took the typed rows; nothing of the file came in.
  EXPECT_EQ(BillRows(FileOf(*w, 0)), kTypedBill);
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  fs::remove_all(project);
  fs::rename(kept, project);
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
  const std::string doc = DocumentFile();
  io.onAsk = [&](const std::string& question) {
    if (question.find("删除现有的") == std::string::npos) return;
    fs::remove(target);
    fs::create_directories(target);
    std::ofstream(target + "/占位") << "a folder no file can be renamed over";
  };
  ImportDocument(*w, doc, Answer::Cancel);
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
  auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BillRows(FileOf(*again, 0)),
            (std::vector<std::string>{"010101001001 平整场地", "010401001001 砖基础",
                                      "010515001001 现浇构件钢筋"}));
  io.answers = {Answer::No};
  again->close();
}

// A budget document into one of two specialties called 建筑 names the one it empties with its
// unit: the question says which 建筑 loses its rows.
TEST_F(ImportRoads, ARepeatedSpecialtyIsNamedWithItsUnitInTheQuestion) {
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  AlwaysChoose(*w, 0);  // 建筑 again, under a second unit
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(1), "MenNewUnitA");
  ASSERT_EQ(w->Session().Tree.UnitCount(), 2u);
  ASSERT_NO_FATAL_FAILURE(Focus(*w, Root(*w)->child(0)->child(0)));
  const std::vector<std::string> before = BillRows(FileOf(*w, 0));
  ImportDocument(*w, DocumentFile(), Answer::Cancel);
  const std::vector<std::string> said = Said();
  ASSERT_FALSE(said.empty());
  // 建筑's three rows (平整场地, 砖基础, 现浇构件钢筋): the file claims one and brings two.
  EXPECT_EQ(said[0],
            "将导入清单2行，并删除现有的清单2行（专业工程“单位工程/建筑”：清单2行），是否继续？");
  EXPECT_EQ(BillRows(FileOf(*w, 0)), before);
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
