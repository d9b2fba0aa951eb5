// 导入 of the 说明文件 on the explanation page (1编制说明 on the tender side, 1.1投标说明 on the
// bid side) in the package edition, over an explanation imported before: a chosen file that is
// empty, a text file named .pdf or a PDF cut off part way is refused before it replaces anything.
// The refusal names the file the user chose, why and the way out, with the warning icon; the
// earlier explanation stays byte for byte and shown, and 保存 then 打开 brings it back.
#include <QPushButton>

#include "generation_road.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"

namespace tl::test {
namespace {

class ExplanationImport : public GenerationRoad {};

TEST_F(ExplanationImport, AFileThatIsNoReadablePdfIsRefusedAndTheEarlierOneStays) {
  ASSERT_NO_FATAL_FAILURE(MakeProjects());
  SetConfig("Other", "FileToZBS", "1");
  const std::string pdf = OnePagePdf("Another explanation");
  struct Bad {
    const char* name;
    const char* file;
    std::string bytes;
    const char* why;
  };
  const Bad bads[] = {
      {"an empty file", "空.pdf", "", "为空"},
      {"a text file named .pdf", "文字.pdf", "编制说明：本工程为实验楼。\n",
       "不是可以打开的PDF文件"},
      {"a PDF cut off half way", "半个.pdf", pdf.substr(0, pdf.size() / 2),
       "不是可以打开的PDF文件"},
  };
  for (const bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "tender, ZBSM" : "bid, TBSM");
    const char* name = tender ? "ZBSM" : "TBSM";
    const std::string stored = home_ + "我的工程/" + name + ".pdf";
    UseEdition(tender);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = OpenFor(w, tender);
    ASSERT_NE(child, nullptr);
    ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, tender));
    const std::string earlier = ReadFile(stored);
    ASSERT_EQ(earlier, OnePagePdf("Tenderloom explanation"));
    auto* button = child->findChild<QPushButton*>(tender ? "Btn_ImportZBSMPDF" : "Btn_ImportTBSM");

    for (const Bad& b : bads) {
      SCOPED_TRACE(b.name);
      const std::string chosen = root_ + b.file;
      WriteFile(chosen, b.bytes);
      const size_t from = io_.shown.size();
      io_.inputs = {chosen};
      QTest::mouseClick(button, Qt::LeftButton);
      ASSERT_EQ(io_.shown.size(), from + 2);  // the file chooser, then the one message
      const auto& said = io_.shown.back();
      EXPECT_EQ(said.kind, "inform");
      EXPECT_EQ(said.text, "文件【" + chosen + "】" + b.why +
                               "，不能导入。原有的说明文件保持不变。"
                               "请选择一个可以打开的PDF文件后再导入。");
      EXPECT_EQ(said.caption, "提示");
      EXPECT_EQ(said.icon, MsgKind::Warning);
      EXPECT_EQ(ReadFile(stored), earlier);
      EXPECT_TRUE(child->PdfDescriptions().IsShown(name));
      TPdfView* view = child->PdfContainers().Viewer(name);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->PageCount(), 1);
      EXPECT_TRUE(button->isEnabled());
    }

    // 保存, then 打开 of the saved project: the earlier explanation is in it.
    const size_t from = io_.shown.size();
    ClickButton(w, "btn_save");
    ASSERT_GT(io_.shown.size(), from);
    EXPECT_EQ(io_.shown.back().text.rfind("保存成功！", 0), 0u) << io_.shown.back().text;
    CloseProject(w);
    ASSERT_FALSE(fs::exists(stored));
    const std::string saved = tender ? root_ + "实验楼.LH" : bidProject_;
    child = Open(w, saved);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ReadFile(stored), earlier);
    CloseProject(w);
    w.close();
  }
}

}  // namespace
}  // namespace tl::test
