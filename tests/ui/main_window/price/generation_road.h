#pragma once
// The projects a generation starts from, shared by the generation tests of this folder: the
// tender project 实验楼 and the bid project priced from it, each saved, opened again as the
// user opens it, and its explanation (说明文件) imported as the user imports it.
#include <QPushButton>
#include <cstdio>
#include <fstream>

#include "bid_road.h"
#include "tests/common/project_container.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-page PDF that says `text` (ASCII, Helvetica), its cross-reference table worked out from
// the bytes before each object: what a user imports as the project's explanation.
inline std::string OnePagePdf(const std::string& text) {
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

class GenerationRoad : public HeadlinePriceRoad {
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
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/Pdfkiln.dll",
                              BinaryDir() + "Pdfkiln.dll");
  }

  std::string tenderProject_, bidProject_;
};

}  // namespace tl::test
