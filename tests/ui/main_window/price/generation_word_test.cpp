// 生成招标文件 and 生成投标文件 never end without a word: in every edition that changes the road
// (plain, a regional one, the package edition FileToZBS=1; tender and bid side), with everything
// there, with a report form that cannot run, and without the imported 说明文件 (the 总说明
// report prints it), the file is written and the user hears so, or nothing is written and the
// user hears which file was not generated and why. The status bar shows the project's state
// afterwards, not the button's hint it showed while the button was pointed at.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <cstdio>
#include <fstream>

#include "bid_road.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/bus_conf.h"

namespace tl::test {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-page PDF that says `text` (ASCII, Helvetica), its cross-reference table worked out from
// the bytes before each object: what a user imports as the project's explanation.
std::string OnePagePdf(const std::string& text) {
  const std::string content = "BT /F1 18 Tf 20 100 Td (" + text + ") Tj ET";
  const std::vector<std::string> objects = {
      "<</Type/Catalog/Pages 2 0 R>>",
      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 400 200]/Resources<</Font<</F1 4 0 R>>>>"
      "/Contents 5 0 R>>",
      "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
      "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) +
         "/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class GenerationWord : public HeadlinePriceRoad {
 protected:
  // The tender project 实验楼 (垫层 and 矩形柱 priced 3.50 and 520, computed and corrected) saved
  // as base/实验楼.LH; its tender file; and the bid project the bidder priced from it (the same
  // prices), saved in 投标文件/ and kept as base/投标.LH. The tender file's data is in the
  // program's Version.ini when the bid project is saved, as after opening a tender package, so
  // the bid package edition opens the bid project.
  void MakeProjects() {
    fs::create_directories(root_ + "base");
    {
      UseEdition(true);
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TfrmMain& w = *r.mainWindow;
      ASSERT_NE(NewTenderProject(w, "3.50", "520"), nullptr);
      io_.inputs = {tenderProject_};
      Save(w);
      CloseProject(w);
      w.close();
    }
    {
      IniFile version(home_ + "Version.ini");
      version.WriteString("ZBFileInfo", "Version", "1");
      version.WriteString("ZBFileInfo", "ProjectName", "实验楼");
      ASSERT_TRUE(version.UpdateFile());
    }
    StartResult r;
    ASSERT_NE(OpenPricedBid(r), nullptr);
    TfrmMain& w = *r.mainWindow;
    Save(w);
    ASSERT_TRUE(fs::is_regular_file(bidProject_));
    fs::copy_file(bidProject_, root_ + "base/投标.LH");
    CloseProject(w);
    w.close();
  }

  // The project the case starts from, as saved: the tender project at its own place, the bid
  // project in 投标文件/ (a generation saves it; each case starts again from the saved one).
  TFrmChild* OpenFor(TfrmMain& w, bool tender) {
    const std::string file = tender ? root_ + "实验楼.LH" : bidProject_;
    fs::copy_file(tender ? tenderProject_ : root_ + "base/投标.LH", file,
                  fs::copy_options::overwrite_existing);
    return Open(w, file);
  }

  // 导入 on the project's explanation page: 1编制说明 on the tender side, 1.1投标说明 on the
  // bid side.
  void ImportExplanation(TFrmChild& child, bool tender) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    child.PageControl("pgc_Main")
        ->setCurrentWidget(child.findChild<QWidget*>(tender ? "ts_baseinfo" : "ts_baseinfo2"));
    QApplication::processEvents();
    auto* button =
        child.findChild<QPushButton*>(tender ? "Btn_ImportZBSMPDF" : "Btn_ImportTBSM");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const std::string pdf = root_ + "说明.pdf";
    WriteFile(pdf, OnePagePdf("Tenderloom explanation"));
    io_.inputs = {pdf};
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(fs::is_regular_file(home_ + "我的工程/" + (tender ? "ZBSM.pdf" : "TBSM.pdf")));
  }

  void SetUp() override {
    HeadlinePriceRoad::SetUp();
    tenderProject_ = root_ + "base/实验楼.LH";
    bidProject_ = home_ + "投标文件/实验楼.LH";
    // The package edition's batch merges through the Pdfkiln.dll beside the running program, as
    // an installed program has it: placed there from the build's binary folder, whatever other
    // test program was built or run before this one.
    const std::string built = TL_BINARY_DIR "/Pdfkiln.dll";
    const std::string beside = LibraryPathInBinaryDir("Pdfkiln.dll");
    ASSERT_TRUE(fs::is_regular_file(built)) << built;
    if (ReadFile(beside) != ReadFile(built)) ASSERT_TRUE(CopyFileAtomic(built, beside)) << beside;
  }

  std::string tenderProject_, bidProject_;
};

TEST_F(GenerationWord, EveryEditionWritesItsFileAndSaysSoOrSaysWhyNot) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  struct Edition {
    const char* name;
    bool tender;
    const char* region;  // a regional edition's area
    bool package;
    const char* ext;       // of the file written
    const char* document;  // what the generation writes
  };
  const Edition editions[] = {
      {"tender, plain", true, "", false, ".LHZ", "招标文件"},
      {"tender, regional", true, "路桥", false, ".招标文件", "招标文件"},
      {"tender, package", true, "", true, ".zbs", "招标文件"},
      {"bid, plain", false, "", false, ".LHT", "投标文件"},
      {"bid, regional", false, "路桥", false, ".投标文件", "投标文件"},
      {"bid, package", false, "", true, ".tbs", "投标文件"},
  };
  enum class Situation { Everything, AReportFails, NoExplanation };
  const std::pair<Situation, const char*> situations[] = {
      {Situation::Everything, "everything there"},
      {Situation::AReportFails, "a report form without its settings file"},
      {Situation::NoExplanation, "说明文件 not imported"}};

  for (const Edition& e : editions) {
    for (const auto& [situation, situationName] : situations) {
      SCOPED_TRACE(std::string(e.name) + ", " + situationName);
      UseEdition(e.tender);
      SetConfig("Other", "FileToZBS", e.package ? "1" : "0");
      const std::string reports = home_ + (e.tender ? "招标报表/" : "投标报表/");
      fs::remove(reports + "坏表.fr3");
      if (situation == Situation::AReportFails)
        fs::copy_file(reports + "封面.fr3", reports + "坏表.fr3");
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TfrmMain& w = *r.mainWindow;
      r.ctx->setInfo.Region = e.region;
      TFrmChild* child = OpenFor(w, e.tender);
      ASSERT_NE(child, nullptr);
      if (situation != Situation::NoExplanation)
        ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, e.tender));

      const std::string out = root_ + "out/" + std::to_string(&e - editions) + "/" +
                              std::to_string(int(situation)) + "/";
      fs::create_directories(out);
      const std::string file = out + "实验楼" + e.ext;
      const size_t from = io_.shown.size();
      io_.inputs = {file};
      // The button pointed at shows its hint, as the user's mouse does before the click.
      QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
      QTest::mouseMove(bar->widgetForAction(w.Action("Btn_CalMark")));
      QTest::mouseMove(bar->widgetForAction(w.Action("Btn_ToFile")));
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.statusBar()->currentMessage() == "生成文件"; }));
      ClickButton(w, "Btn_ToFile");

      // What the user was told, the normative rules' warnings (not this test's subject) aside.
      std::vector<std::string> told;
      for (const std::string& t : Told(from))
        if (t.rfind("规范性检查发现", 0) != 0) told.push_back(t);
      const std::string notWritten = std::string("\n") + e.document + "未生成。";
      std::vector<std::string> want;
      const bool fails = e.package && situation != Situation::Everything;
      if (!e.package && e.tender)
        want = {"保存成功！"};
      else if (!e.package)
        want = {"保存成功！\n投标工程已同时保存到“" + bidProject_ + "”。"};
      else if (situation == Situation::Everything)
        want = {"生成文件成功！"};
      else if (situation == Situation::AReportFails)
        want = {"打开报表出错，没有找到报表[坏表]的配置文件！",
                "以下1个报表未能输出：坏表" + notWritten};
      else
        want = {"【说明文件】未导入", "以下1个报表未能输出：总说明" + notWritten};
      EXPECT_EQ(told, want);
      EXPECT_EQ(fs::exists(file), !fails);
      const int state = r.ctx->setInfo.FileState;
      EXPECT_EQ(state, e.tender ? (fails ? 0 : 1) : (fails ? 254 : 255));
      EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), "");
      EXPECT_TRUE(w.StatusPanel(2)->isVisible());
      EXPECT_TRUE(w.StatusPanel(2)->text().startsWith(QString::fromUtf8(
          e.tender ? (fails ? "当前状态：招标工程" : "当前状态：招标文件")
                   : (fails ? "当前状态：投标工程" : "当前状态：投标文件"))))
          << w.StatusPanel(2)->text().toStdString();

      // The package holds the project file, the manifest naming it and the report PDF, which
      // carries the imported explanation.
      if (e.package && !fails) {
        const std::string unpacked = out + "unpacked/";
        ASSERT_TRUE(UnzipFile(r.ctx->zipSignatures, file, unpacked, "kq5837"));
        TBusConf conf;
        ASSERT_TRUE(conf.Load(unpacked + "BusConf.xml"));
        const std::string project = BusConfProjectFileName(conf);
        const std::string pdf = BusConfPdfFileName(conf);
        EXPECT_EQ(fs::path(pdf).stem().string(), "实验楼");
        ASSERT_TRUE(fs::is_regular_file(unpacked + project)) << project;
        ASSERT_TRUE(fs::is_regular_file(unpacked + pdf)) << pdf;
        EXPECT_EQ(ReadFile(unpacked + project), ReadFile(child->Session().ProjectFileName));
        const std::string text = RunShell("pdftotext -q '" + unpacked + pdf + "' -");
        EXPECT_NE(text.find("Tenderloom explanation"), std::string::npos) << text;
      }
      fs::remove(reports + "坏表.fr3");
      CloseProject(w);
      w.close();
    }
  }
}

}  // namespace
}  // namespace tl::test
