// Every road that writes the user's project file writes it as the user's work, whatever a
// generation did before: 保存, 关闭 → 是 and 导出标书, in the plain and the package edition, on
// the tender and the bid side, after a generation that wrote its file and after one the
// calculation check refused. The file state byte of the project file is the tender project (0)
// or the bid project (254), never the tender file (1) or the bid file (255) a generation hands
// out; the work typed after the generation (or before the refused one) is in it; and each road
// back (打开, 导入标书 → 是, 打开 of the package → 是) opens it with 保存, 计算 and the generate
// button at hand. A refused generation asks for no file name.
//
// 打开 of a tender package over a saved project of its name asks before anything replaces it
// (取消 and 否 leave the saved file byte for byte), and the package's project is then saved into
// the program's 招标文件/, which lasts, saying where. A file bound onto the saved project's place
// is no saved project: 打开 refuses to read or write through it, on either side. A bid project
// opened from a folder of the user's is saved into 投标文件/, and the save says so.
#include <iostream>

#include "kept_project_road.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/bus_conf.h"
#include "tests/common/root_proof.h"

namespace tl::test {
namespace {

class WorkStateRoads : public KeptProjectRoad {
 protected:
  // Every message and question since `from`, with the file dialogs ("save: " + the dialog's
  // title) that came up; the normative check's warning (not this test's subject) left out.
  std::vector<std::string> Said(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i) {
      const auto& m = io_.shown[i];
      if (m.kind == "open" || m.kind == "input" || m.text.rfind("规范性检查发现", 0) == 0) continue;
      out.push_back(m.kind == "save" ? "save: " + m.caption : m.text);
    }
    return out;
  }
  // The 综合单价 of the bill's first row.
  double FirstPrice(TFrmChild& child) {
    ShowBill(child);
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    if (bill.TopCount() == 0) return -1;
    return Number(bill.Top(0), bill.FindColumnByCaption("综合单价(元)"));
  }
};

TEST_F(WorkStateRoads, EveryRoadThatWritesTheProjectFileWritesTheWork) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  enum class Road { Save, CloseYes, Export };
  const std::pair<Road, const char*> roads[] = {
      {Road::Save, "保存"}, {Road::CloseYes, "关闭 → 是"}, {Road::Export, "导出标书"}};
  for (const bool package : {false, true}) {
    for (const bool tender : {true, false}) {
      for (const bool refused : {false, true}) {
        for (const auto& [road, roadName] : roads) {
          // 导出标书 is the bid side's; a bid file generated is final: 关闭 asks nothing.
          if ((road == Road::Export && tender) || (road == Road::CloseYes && !tender && !refused))
            continue;
          const std::string name = std::string(package ? "package" : "plain") +
                                   (tender ? ", tender" : ", bid") +
                                   (refused ? ", refused" : ", generated") + ", " + roadName;
          SCOPED_TRACE(name);
          const char* ext = tender ? (package ? ".zbs" : ".LHZ") : (package ? ".tbs" : ".LHT");
          UseEdition(tender);
          SetConfig("Other", "FileToZBS", package ? "1" : "0");
          SetConfig("Other", "AccessCode", "k3#m9q-x7");
          StartResult r = Start();
          ASSERT_TRUE(r.mainWindow);
          TfrmMain& w = *r.mainWindow;
          TFrmChild* child = OpenFor(w, tender);
          ASSERT_NE(child, nullptr);
          ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, tender));
          const std::string saved = SavedProject(tender);
          const std::string folder = root_ + "roads/" + name + "/";
          fs::create_directories(folder);
          const std::string target = folder + "实验楼" + ext;

          // The generation: refused by the calculation check over a price typed without 计算
          // (the user's later work), or written, the price typed afterwards.
          size_t from = io_.shown.size();
          if (refused) {
            TypeBillPrice(*child, 0, "4.00");
            io_.answers = {Answer::No};  // to looking at the findings
          }
          io_.inputs = {target};
          ClickButton(w, "Btn_ToFile");
          io_.answers.clear();
          io_.inputs.clear();
          const std::vector<std::string> told = Said(from);
          if (refused) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told[0].rfind("算术性检查发现", 0), 0u) << told[0];
            EXPECT_NE(told[0].find(tender ? "\n招标文件未生成。\n" : "\n投标文件未生成。\n"),
                      std::string::npos)
                << told[0];
            EXPECT_EQ(told.size(), 1u) << "a refused generation asked for a file name";
            EXPECT_FALSE(fs::exists(target));
          } else {
            const std::string button = tender ? "save: 生成招标文件" : "save: 生成投标文件";
            const std::string result =
                package  ? "生成文件成功！"
                : tender ? "保存成功！"
                         : "保存成功！\n投标工程已同时保存到“" + bidProject_ + "”。";
            EXPECT_EQ(told, (std::vector<std::string>{button, result}));
            ASSERT_TRUE(fs::is_regular_file(target));
            if (!package) EXPECT_EQ(StoredState(target), tender ? 1 : 255);
            // The bid file is final: later work goes in by free editing.
            if (!tender) ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
            TypeBillPrice(*child, 0, "4.00");
          }
          ASSERT_DOUBLE_EQ(FirstPrice(*child), 4.0);

          // The road that writes the project file.
          const std::string exported = folder + "导出.LH";
          from = io_.shown.size();
          std::vector<std::string> want;
          switch (road) {
            case Road::Save:
              ClickButton(w, "btn_save");
              want = {"保存成功！"};
              break;
            case Road::CloseYes:
              io_.answers = {Answer::Yes};
              w.N_ClosePrjClick();
              QApplication::processEvents();
              io_.answers.clear();
              ASSERT_EQ(w.ProjectWindow(), nullptr);
              // The package edition's refused generation has saved the project file already.
              if (!(package && refused)) want = {"是否保存 [实验楼] 工程？", "保存成功！"};
              break;
            case Road::Export:
              io_.inputs = {exported};
              w.Action("ExportDZBS")->trigger();
              io_.inputs.clear();
              want = {"save: ", "导出成功"};
              break;
          }
          EXPECT_EQ(Said(from), want);
          // 0 the tender project, 254 the bid project: the work, never what was handed out.
          const int work = tender ? 0 : 254;
          EXPECT_EQ(StoredState(saved), work);
          if (road == Road::Export) EXPECT_EQ(StoredState(exported), work);
          if (w.ProjectWindow()) EXPECT_EQ(Close(w), std::vector<std::string>{});

          // Every road back: the editable project with the later work.
          auto back = [&](const char* how) {
            SCOPED_TRACE(how);
            ASSERT_NE(w.ProjectWindow(), nullptr) << ::testing::PrintToString(Said(from));
            ExpectEditable(w, *r.ctx, tender, how);
            ASSERT_NE(w.ProjectWindow(), nullptr);
            EXPECT_DOUBLE_EQ(FirstPrice(*w.ProjectWindow()), 4.0);
            EXPECT_EQ(Close(w), std::vector<std::string>{});
          };
          from = io_.shown.size();
          OpenAnswering(w, saved, Answer::Cancel);
          back("打开");
          if (!tender) {
            from = io_.shown.size();
            EXPECT_TRUE(ImportTenderWithYes(w));
            back("导入标书 → 是");
          }
          if (package && !refused) {
            from = io_.shown.size();
            EXPECT_TRUE(OpenAnswering(w, target, Answer::Yes));
            back("打开 of the package → 是");
          }
          if (road == Road::Export) {
            fs::remove(home_ + "投标文件/导出.LH");  // an earlier case's bid project of its name
            from = io_.shown.size();
            OpenAnswering(w, exported, Answer::Cancel);
            back("打开 of the exported file");
          }
          EXPECT_EQ(StoredState(saved), work) << "a road back changed the file";
          w.close();
        }
      }
    }
  }
}

// The tender package 实验楼.zbs was generated from the project kept in 招标文件/, and the work
// went on (垫层 at 4.00) and was saved. 打开 of the package asks before its project file takes
// that place: 取消 opens nothing, 否 opens the package's project (the issued tender, 垫层 at
// 3.50) without taking the place — its first save asks for a name — and 是 opens the saved work;
// none changes the saved file. With no saved project there, the package's project file is put
// there and is what the window saves into, and the save says where.
TEST_F(WorkStateRoads, OpeningATenderPackageOverTheSavedProjectAsksAndKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  UseEdition(true);
  SetConfig("Other", "FileToZBS", "1");
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string kept = home_ + "招标文件/实验楼.LH";
  fs::create_directories(home_ + "招标文件");
  fs::copy_file(tenderProject_, kept, fs::copy_options::overwrite_existing);
  TFrmChild* child = Open(w, kept);
  ASSERT_NE(child, nullptr);
  ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, true));
  const std::string package = root_ + "发出/实验楼.zbs";
  fs::create_directories(root_ + "发出");
  io_.inputs = {package};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(package));
  TypeBillPrice(*child, 0, "4.00");
  size_t from = io_.shown.size();
  ClickButton(w, "btn_save");
  EXPECT_EQ(Said(from), std::vector<std::string>{"保存成功！"});
  EXPECT_EQ(Close(w), std::vector<std::string>{});
  const std::string before = ReadFile(kept);
  ASSERT_EQ(StoredState(kept), 0);

  const std::string question =
      "招标文件夹中已有工程“实验楼.LH”，它与文件包“实验楼.zbs”中的工程不同，其中可能保存着此工程"
      "后来所做的工作。\n\n选“是”：打开已保存的工程“实验楼.LH”，它保持不变（推荐）；\n选“否”：打开"
      "文件包中的工程，已保存的工程“实验楼.LH”也保持不变，保存时另选文件名；\n选“取消”：不打开。";
  // 取消.
  from = io_.shown.size();
  EXPECT_TRUE(OpenAnswering(w, package, Answer::Cancel));
  EXPECT_EQ(Said(from), std::vector<std::string>{question});
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_EQ(ReadFile(kept), before) << "取消";

  // 否: the package's project, the saved file left alone; 保存 asks where to put it.
  EXPECT_TRUE(OpenAnswering(w, package, Answer::No));
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(int(r.ctx->setInfo.FileState), 1);
  EXPECT_DOUBLE_EQ(FirstPrice(*w.ProjectWindow()), 3.5);
  EXPECT_EQ(ReadFile(kept), before) << "否";
  const std::string elsewhere = root_ + "另存/包中.LH";
  fs::create_directories(root_ + "另存");
  from = io_.shown.size();
  io_.inputs = {elsewhere};
  ClickButton(w, "btn_save");
  EXPECT_EQ(Said(from), (std::vector<std::string>{
                            "save: ", "保存成功！\n工程已保存到“" + elsewhere + "”。"}));
  EXPECT_EQ(StoredState(elsewhere), 1);  // the tender file the package holds, as opened
  EXPECT_EQ(Close(w), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(kept), before) << "否, then 保存";

  // 是: the saved work, editable.
  EXPECT_TRUE(OpenAnswering(w, package, Answer::Yes));
  ExpectEditable(w, *r.ctx, true, "打开 of the package → 是");
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_DOUBLE_EQ(FirstPrice(*w.ProjectWindow()), 4.0);
  EXPECT_EQ(Close(w), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(kept), before) << "是";

  // Nothing saved there: the package's project file is put in 招标文件/ and saved there.
  fs::remove(kept);
  from = io_.shown.size();
  EXPECT_FALSE(OpenAnswering(w, package, Answer::Cancel));
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(w.ProjectWindow()->Session().ProjectFileName, kept);
  TypeBillPrice(*w.ProjectWindow(), 0, "5.00");
  from = io_.shown.size();
  ClickButton(w, "btn_save");
  EXPECT_EQ(Said(from), std::vector<std::string>{"保存成功！\n工程已保存到“" + kept + "”。"});
  EXPECT_EQ(Close(w), std::vector<std::string>{});
  ASSERT_NE(Open(w, kept), nullptr);
  EXPECT_DOUBLE_EQ(FirstPrice(*w.ProjectWindow()), 5.0);
  Close(w);
  w.close();
}

// A file bound onto the saved project's place (from a folder of the user's) is not the saved
// project: 打开 of the tender package (tender side) and of the tender file (bid side) say so and
// neither read it as the project nor write through it; the bound file stays byte for byte.
TEST_F(WorkStateRoads, AFileMountedAtTheSavedProjectsPlaceIsRefused) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  struct Case {
    const char* name;
    bool tender;
    bool package;
  };
  for (const Case& c : {Case{"tender, package", true, true}, Case{"bid, plain", false, false}}) {
    SCOPED_TRACE(c.name);
    UseEdition(c.tender);
    SetConfig("Other", "FileToZBS", c.package ? "1" : "0");
    std::string chosen;
    if (c.tender) {
      // The package made from the tender project.
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TFrmChild* child = OpenFor(*r.mainWindow, true);
      ASSERT_NE(child, nullptr);
      ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, true));
      chosen = root_ + "发出/实验楼.zbs";
      fs::create_directories(root_ + "发出");
      io_.inputs = {chosen};
      ClickButton(*r.mainWindow, "Btn_ToFile");
      ASSERT_TRUE(fs::is_regular_file(chosen));
      Close(*r.mainWindow);
      r.mainWindow->close();
    } else {
      chosen = root_ + "实验楼.LHZ";  // the tender file MakeProjects wrote
      ASSERT_TRUE(fs::is_regular_file(chosen));
    }
    const std::string place = home_ + (c.tender ? "招标文件/实验楼.LH" : "投标文件/实验楼.LH");
    const std::string mine = root_ + "我的/实验楼.LH";
    fs::create_directories(root_ + "我的");
    fs::copy_file(c.tender ? tenderProject_ : root_ + "base/投标.LH", mine,
                  fs::copy_options::overwrite_existing);
    fs::copy_file(mine, place, fs::copy_options::overwrite_existing);
    BoundFolder bound(mine, place);  // a file binds as a folder does
    if (!bound.ok()) {
      std::cout << "[ passed over ] " << c.name << ": no file can be bound here\n";
      continue;
    }
    const std::string before = ReadFile(mine);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    const size_t from = io_.shown.size();
    OpenAnswering(w, chosen, Answer::No);
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    EXPECT_EQ(Said(from), std::vector<std::string>{
                              "不能使用文件“" + place +
                              "”：另一个文件挂载在它上面，不是本程序的文件。本程序不会通过它写入、"
                              "替换或删除文件。请移走它，或把环境变量 TENDERLOOM_HOME "
                              "指向另一个文件夹，然后再打开。"});
    EXPECT_EQ(ReadFile(mine), before);
    w.close();
  }
}

// A bid project opened from a folder of the user's is kept in 投标文件/: 保存 writes it there
// and says so; the file opened stays as it was.
TEST_F(WorkStateRoads, ASaveIntoAnotherFileThanTheOneOpenedSaysWhere) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  UseEdition(false);
  SetConfig("Other", "FileToZBS", "0");
  const std::string mine = root_ + "我的/实验楼.LH";
  fs::create_directories(root_ + "我的");
  fs::copy_file(root_ + "base/投标.LH", mine);
  fs::remove(bidProject_);
  const std::string before = ReadFile(mine);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(Open(w, mine), nullptr);
  TypeBillPrice(*w.ProjectWindow(), 0, "4.00");
  const size_t from = io_.shown.size();
  ClickButton(w, "btn_save");
  EXPECT_EQ(Said(from), std::vector<std::string>{"保存成功！\n工程已保存到“" + bidProject_ + "”。"});
  EXPECT_EQ(Close(w), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(mine), before);
  ASSERT_NE(Open(w, bidProject_), nullptr);
  EXPECT_DOUBLE_EQ(FirstPrice(*w.ProjectWindow()), 4.0);
  Close(w);
  w.close();
}

}  // namespace
}  // namespace tl::test
