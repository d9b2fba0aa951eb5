// A generation leaves the user's project file as their work. Whether 生成招标文件 / 生成投标文件
// writes its file or says "…未生成", the project file the user keeps (the tender project at its
// own place, the bid project in 投标文件/) is the editable tender project (file state 0) or bid
// project (254); only what is handed out — the plain edition's .LHZ / .LHT, the package
// edition's .zbs / .tbs with its project file — carries the generated state (1 tender file, 255
// bid file). Every road back to the saved project gives the editable one: 打开 of it, 导入标书
// with 是 to opening the saved bid project, and 打开 of the package with 是. A generation
// that wrote nothing leaves 关闭 without a question. The package edition and the plain edition
// side by side, each side, on the filled projects of generation_road.h: with everything there,
// with the disk of the target full (an earlier file there stays as it was), and without the
// imported 说明文件 (the package's 总说明 report cannot print). After a bid file was written, every
// save that writes the project file while the window holds the bid file (导出标书, 保存 in free
// editing, the plain edition's next generation) keeps it the bid project, with its prices.
#include <fcntl.h>
#include <unistd.h>

#include <QLabel>
#include <QStatusBar>
#include <iostream>
#include <map>
#include <optional>

#include "kept_project_road.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/bus_conf.h"
#include "tests/common/root_proof.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

class KeptProject : public KeptProjectRoad {};

TEST_F(KeptProject, TheSavedProjectStaysEditableByEveryRoadBackAndOnlyTheOutputIsGenerated) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  enum class Situation { Everything, TargetDiskFull, NoExplanation };
  struct Case {
    const char* name;
    bool tender;
    bool package;
    Situation situation;
    const char* ext;
    std::vector<std::string> told;
    // 关闭 asks to save the 说明文件 imported before the plain edition's 生成招标文件, which
    // saves no project file. The package edition's generation saved the project file as the
    // work, which a save after it would write again: nothing to ask. A bid file is final.
    bool closeAsks;
  };
  const std::string full = "（磁盘空间不足），请腾出磁盘空间后再生成。";
  const std::string bidSaved = "保存成功！\n投标工程已同时保存到“" + bidProject_ + "”。";
  const Case cases[] = {
      {"tender, plain", true, false, Situation::Everything, ".LHZ", {"保存成功！"}, true},
      {"tender, plain, target disk full", true, false, Situation::TargetDiskFull, ".LHZ",
       {"压缩文件失败：不能写入文件“实验楼.LHZ”" + full + "\n招标文件未生成。"}, true},
      {"tender, package", true, true, Situation::Everything, ".zbs", {"生成文件成功！"}, false},
      {"tender, package, target disk full", true, true, Situation::TargetDiskFull, ".zbs",
       {"压缩失败！不能写入文件“实验楼.zbs”" + full + "\n招标文件未生成。"}, false},
      {"tender, package, no 说明文件", true, true, Situation::NoExplanation, ".zbs",
       {"【说明文件】未导入", "以下1个报表未能输出：总说明\n招标文件未生成。"}, false},
      {"bid, plain", false, false, Situation::Everything, ".LHT", {bidSaved}, false},
      {"bid, plain, target disk full", false, false, Situation::TargetDiskFull, ".LHT",
       {"压缩文件失败：不能写入文件“实验楼.LHT”" + full + "\n投标文件未生成。"}, false},
      {"bid, package", false, true, Situation::Everything, ".tbs", {"生成文件成功！"}, false},
      {"bid, package, target disk full", false, true, Situation::TargetDiskFull, ".tbs",
       {"压缩失败！不能写入文件“实验楼.tbs”" + full + "\n投标文件未生成。"}, false},
      {"bid, package, no 说明文件", false, true, Situation::NoExplanation, ".tbs",
       {"【说明文件】未导入", "以下1个报表未能输出：总说明\n投标文件未生成。"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool made = c.situation == Situation::Everything;
    const int work = c.tender ? 0 : 254;       // the tender project, the bid project
    const int generated = c.tender ? 1 : 255;  // the tender file, the bid file
    UseEdition(c.tender);
    SetConfig("Other", "FileToZBS", c.package ? "1" : "0");
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = OpenFor(w, c.tender);
    ASSERT_NE(child, nullptr);
    if (c.situation != Situation::NoExplanation)
      ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, c.tender));

    // The target: its own folder, or an earlier file of its name on a disk with no room left.
    std::optional<SmallDisk> disk;
    std::string folder = root_ + "out/" + std::to_string(&c - cases) + "/";
    const std::string earlier = "上次生成、已交出的文件";
    if (c.situation == Situation::TargetDiskFull) {
      folder = root_ + "盘/";
      fs::create_directories(folder);
      disk.emplace(folder, "size=4m");
      if (!disk->ok()) {
        std::cout << "[ passed over ] " << c.name << ": no small disk can be mounted here\n";
        disk.reset();
        Close(w);
        w.close();
        continue;
      }
      WriteFile(folder + "实验楼" + c.ext, earlier);
      FillDisk(folder + "填满");
    }
    fs::create_directories(folder);
    const std::string target = folder + "实验楼" + c.ext;
    const size_t from = io_.shown.size();
    io_.inputs = {target};
    io_.answers = {Answer::Ok};  // to replacing the earlier file
    ClickButton(w, "Btn_ToFile");
    io_.answers.clear();
    EXPECT_EQ(Informed(from), c.told);

    // What is handed out carries the generated state, and the work the project file holds.
    const std::string saved = SavedProject(c.tender);
    if (made && c.package) {
      const std::string unpacked = folder + "unpacked/";
      ASSERT_TRUE(UnzipFile(r.ctx->zipSignatures, target, unpacked, "kq5837"));
      TBusConf conf;
      ASSERT_TRUE(conf.Load(unpacked + "BusConf.xml"));
      const std::string member = unpacked + BusConfProjectFileName(conf);
      EXPECT_EQ(BusConfProjectFileName(conf), "实验楼.LH");
      EXPECT_EQ(StoredState(member), generated);
      EXPECT_EQ(ButTheIndex(member), ButTheIndex(saved)) << "the package holds other work";
    } else if (made) {
      EXPECT_EQ(StoredState(target), generated);
    } else if (c.situation == Situation::TargetDiskFull) {
      EXPECT_EQ(ReadFile(target), earlier);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    // The project file the user keeps is their editable work, whatever came of the generation.
    EXPECT_EQ(StoredState(saved), work);
    EXPECT_EQ(int(r.ctx->setInfo.FileState), made ? generated : work);

    // 关闭: a generation that wrote nothing changed nothing.
    EXPECT_EQ(Close(w), c.closeAsks ? std::vector<std::string>{"是否保存 [实验楼] 工程？"}
                                    : std::vector<std::string>{});
    disk.reset();
    EXPECT_EQ(StoredState(saved), work);

    // Every road back to the saved project.
    OpenAnswering(w, saved, Answer::Cancel);
    ExpectEditable(w, *r.ctx, c.tender, "打开");
    EXPECT_EQ(Close(w), std::vector<std::string>{}) << "打开";
    if (!c.tender) {
      EXPECT_TRUE(ImportTenderWithYes(w));
      ExpectEditable(w, *r.ctx, c.tender, "导入标书 → 是");
      EXPECT_EQ(Close(w), std::vector<std::string>{}) << "导入标书 → 是";
    }
    // The package's project file differs from the saved one (its state): both sides ask.
    if (made && c.package) {
      EXPECT_TRUE(OpenAnswering(w, target, Answer::Yes));
      ExpectEditable(w, *r.ctx, c.tender, "打开 the package → 是");
      EXPECT_EQ(Close(w), std::vector<std::string>{}) << "打开 the package → 是";
    }
    w.close();
  }
}

// After 生成投标文件 the window holds the final bid file (255); the project file the bidder keeps
// stays the bid project (254) whichever save writes it next: 导出标书 (which also hands out that
// same project file), 保存 in free editing, and the plain edition's next 生成投标文件 (the bid
// file is written again, the project file left as it is). Read back by 打开 and 导入标书 → 是
// (the exported file by 打开 and 导入标书 of it), each is the editable bid project with the
// bidder's prices. Plain and package edition.
TEST_F(KeptProject, EverySaveAfterTheBidFileKeepsTheProjectFileTheBidProject) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  enum class Road { Export, SaveInFreeEditing, GenerateAgain };
  struct Case {
    const char* name;
    bool package;
    Road road;
    const char* ext;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"plain, 导出标书", false, Road::Export, ".LHT", {"导出成功"}},
      {"plain, 保存 in free editing", false, Road::SaveInFreeEditing, ".LHT", {"保存成功！"}},
      {"package, 导出标书", true, Road::Export, ".tbs", {"导出成功"}},
      {"package, 保存 in free editing", true, Road::SaveInFreeEditing, ".tbs", {"保存成功！"}},
      {"plain, 生成投标文件 again", false, Road::GenerateAgain, ".LHT", {"保存成功！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseEdition(false);
    SetConfig("Other", "FileToZBS", c.package ? "1" : "0");
    SetConfig("Other", "AccessCode", "k3#m9q-x7");
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = OpenFor(w, false);
    ASSERT_NE(child, nullptr);
    ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, false));
    const std::string folder = root_ + "after/" + std::to_string(&c - cases) + "/";
    fs::create_directories(folder);
    io_.inputs = {folder + "实验楼" + c.ext};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(folder + "实验楼" + c.ext));
    ASSERT_EQ(int(r.ctx->setInfo.FileState), 255);
    ASSERT_EQ(StoredState(bidProject_), 254);

    const std::string exported = folder + "导出/实验楼.LH";
    fs::create_directories(folder + "导出");
    const size_t from = io_.shown.size();
    switch (c.road) {
      case Road::Export:
        io_.inputs = {exported};
        w.Action("ExportDZBS")->trigger();
        break;
      case Road::SaveInFreeEditing:
        ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
        ClickButton(w, "btn_save");
        break;
      case Road::GenerateAgain:
        io_.inputs = {folder + "又一次.LHT"};
        ClickButton(w, "Btn_ToFile");
        EXPECT_TRUE(fs::is_regular_file(folder + "又一次.LHT"));
        break;
    }
    EXPECT_EQ(Informed(from), c.told);
    // The window still holds the bid file; the project file is the bid project.
    EXPECT_EQ(int(r.ctx->setInfo.FileState), 255);
    EXPECT_EQ(StoredState(bidProject_), 254);
    if (c.road == Road::Export) {
      EXPECT_EQ(StoredState(exported), 254);
      EXPECT_EQ(ReadFile(exported), ReadFile(bidProject_)) << "the export is the project file";
    }
    EXPECT_EQ(Close(w), std::vector<std::string>{});  // the bid file is final

    // The roads back: each the editable bid project with the bidder's prices.
    OpenAnswering(w, bidProject_, Answer::Cancel);
    ExpectEditable(w, *r.ctx, false, "打开");
    ExpectPricesKept(w, "打开");
    EXPECT_EQ(Close(w), std::vector<std::string>{}) << "打开";
    EXPECT_TRUE(ImportTenderWithYes(w));
    ExpectEditable(w, *r.ctx, false, "导入标书 → 是");
    ExpectPricesKept(w, "导入标书 → 是");
    EXPECT_EQ(Close(w), std::vector<std::string>{}) << "导入标书 → 是";
    if (c.road == Road::Export) {
      // The exported file holds the saved bid project's bytes: neither road asks about it.
      EXPECT_FALSE(OpenAnswering(w, exported, Answer::Cancel));
      ExpectEditable(w, *r.ctx, false, "打开 of the exported file");
      ExpectPricesKept(w, "打开 of the exported file");
      EXPECT_EQ(Close(w), std::vector<std::string>{}) << "打开 of the exported file";
      EXPECT_FALSE(ImportAnswering(w, exported, Answer::Cancel));
      ExpectEditable(w, *r.ctx, false, "导入标书 of the exported file");
      ExpectPricesKept(w, "导入标书 of the exported file");
      EXPECT_EQ(Close(w), std::vector<std::string>{}) << "导入标书 of the exported file";
    }
    EXPECT_EQ(StoredState(bidProject_), 254) << "a road back changed the file";
    w.close();
  }
}

// A bid project file that holds the final bid — saved so by an earlier version of the program,
// or put in place by 否 when the bid package was opened over the saved bid project — opens by
// every road back of the package edition as the bid project the bidder prices again: 打开 of it,
// 导入标书 with 是, and 打开 of another package (one holding the tender's project file 实验楼.LH)
// with 是 to opening the saved bid project.
TEST_F(KeptProject, AProjectFileInTheFinalStateIsTheBidProjectByEveryRoadOfThePackageEdition) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  UseEdition(false);
  SetConfig("Other", "FileToZBS", "1");
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = OpenFor(w, false);
  ASSERT_NE(child, nullptr);
  ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, false));
  const std::string package = root_ + "out/实验楼.tbs";
  fs::create_directories(root_ + "out");
  io_.inputs = {package};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(package));
  Close(w);

  // 否: the bid project rebuilt from the package, its project file the package's, final.
  EXPECT_TRUE(OpenAnswering(w, package, Answer::No));
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(int(r.ctx->setInfo.FileState), 255);
  Close(w);
  ASSERT_EQ(StoredState(bidProject_), 255);

  // Another package, made by hand: the manifest (GB2312), the tender's project file and a PDF.
  const std::string pack = root_ + "pack/";
  fs::create_directories(pack);
  fs::copy_file(tenderProject_, pack + "实验楼.LH");
  WriteFile(pack + "实验楼.pdf", OnePagePdf("another package"));
  WriteFile(pack + "BusConf.xml",
            Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GB2312\"?><BusConf prjname=\"\"><files>"
                      "<file name=\"实验楼.LH\" location=\"\" type=\".LH\" description=\"\"/>"
                      "<file name=\"实验楼.pdf\" location=\"\" type=\".pdf\" description=\"\"/>"
                      "</files></BusConf>"));
  const std::string another = root_ + "另一个.tbs";
  ASSERT_TRUE(PackFiles(pack, {"BusConf.xml", "实验楼.LH", "实验楼.pdf"}, another));

  OpenAnswering(w, bidProject_, Answer::Cancel);
  ExpectEditable(w, *r.ctx, false, "打开");
  Close(w);
  EXPECT_TRUE(ImportTenderWithYes(w));
  ExpectEditable(w, *r.ctx, false, "导入标书 → 是");
  Close(w);
  EXPECT_TRUE(OpenAnswering(w, another, Answer::Yes));
  ExpectEditable(w, *r.ctx, false, "打开 another package → 是");
  Close(w);
  EXPECT_EQ(StoredState(bidProject_), 255) << "a road back changed the file";
  w.close();
}

}  // namespace
}  // namespace tl::test
