// The bid batch (报表输出) ticks only the forms that apply to the project: the unit-price table of
// the installation specialties (安装工程量清单综合单价计算表, a form for 类型 2) is listed but not
// ticked for a project whose one specialty is 建筑, and the PDF the batch makes of the ticked
// forms (as the package edition's generate makes it) has no page of it, while the unit-price table
// of the other specialties is there. A project with an 安装 specialty gets the form ticked.
#include <QListWidget>
#include <QPushButton>

#include "bid_road.h"
#include "tenderloom/reports/ui/fm_print_all_set.h"

namespace tl::test {
namespace {

TEST_F(HeadlinePriceRoad, TheBidBatchTicksOnlyTheFormsOfTheProjectsSpecialties) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  const struct {
    const char* specialty;
    int discipline;  // the entry of the discipline dialog
    bool installationTicked;
  } cases[] = {{"建筑", 0, false}, {"安装", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.specialty);
    const std::string tenderFile = MakeTenderFile(c.discipline);
    ASSERT_TRUE(fs::is_regular_file(tenderFile));
    UseEdition(false);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = Open(w, tenderFile);
    ASSERT_NE(child, nullptr);

    std::map<std::string, bool> ticked;
    std::string pdfText;
    const std::string pdf = root_ + "投标报表.pdf";
    const bool printIt = !c.installationTicked;
    WhenModal([](QWidget* m) { return qobject_cast<reports::TFm_PrintAllSet*>(m) != nullptr; },
              [&](QWidget* m) {
                auto* form = qobject_cast<reports::TFm_PrintAllSet*>(m);
                QListWidget* list = form->chklstCListBoxReport;
                for (int i = 0; i < list->count(); ++i)
                  ticked[list->item(i)->text().toStdString()] =
                      list->item(i)->checkState() == Qt::Checked;
                // The ticked forms into one PDF, as the package edition's generate prints them.
                if (printIt && form->Model().PrintAll(form->Environment(), pdf))
                  pdfText = RunShell("pdftotext -q '" + pdf + "' -");
                QTest::mouseClick(form->btnBtn_Cancel, Qt::LeftButton);
              });
    ClickButton(w, "btnPrintAll");
    ASSERT_EQ(ticked.count("安装工程量清单综合单价计算表"), 1u);
    EXPECT_EQ(ticked["安装工程量清单综合单价计算表"], c.installationTicked);
    ASSERT_EQ(ticked.count("工程量清单综合单价计算表"), 1u);
    EXPECT_TRUE(ticked["工程量清单综合单价计算表"]);
    if (printIt) {
      ASSERT_TRUE(fs::is_regular_file(pdf));
      EXPECT_NE(pdfText.find("工程量清单综合单价计算表"), std::string::npos) << pdfText;
      EXPECT_EQ(pdfText.find("安装工程量清单综合单价计算表"), std::string::npos) << pdfText;
    }
    CloseProject(w);
    EXPECT_TRUE(w.close());
    r.mainWindow.reset();
    r.guard.reset();
    for (const std::string& f : {tenderFile, home_ + "投标文件/实验楼.LH", pdf}) fs::remove(f);
  }
}

}  // namespace
}  // namespace tl::test
