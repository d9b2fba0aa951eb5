// "选择已有工程文件" over a supplement taken in on the bid side (导入标书): 确定 with no file named
// says so and keeps the dialog, whatever blanks the field holds; a file named there is merged
// (the bidder's price comes into the supplement), and 取消 opens the supplement alone.
#include <QPushButton>

#include "files_test_support.h"
#include "tenderloom/ui/dialogs/frm_pack.h"

namespace tl::test {
namespace {

class PackDialog : public ProgramFolder {
 protected:
  // The tender 办公楼 (password 135) and its supplement; on the bid side the tender file opened,
  // its item priced 25.5 and saved as the bid project 投标文件/办公楼.LH.
  void MakeFiles() {
    ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplement(tender_, supplement_));
    ASSERT_NO_FATAL_FAILURE(SaveBidProject(tender_, bidProject_));
  }
  void SetUp() override {
    ProgramFolder::SetUp();
    tender_ = root_ + "out/办公楼.LHZ";
    supplement_ = root_ + "out/办公楼补充.LHB";  // no saved bid project of its name
    bidProject_ = home_ + "投标文件/办公楼.LH";
  }
  std::string tender_, supplement_, bidProject_;
};

TEST_F(PackDialog, OkWithoutAnExistingProjectFileSaysSoAndKeepsTheDialog) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  const std::string said = "请选择【已有工程文件】，或点【取消】只打开补丁文件。";
  // What the field holds when 确定 is clicked: nothing, or blanks only.
  const QString empties[] = {QString(), QString::fromUtf8("   ")};
  struct Road {
    const char* name;
    const char* last;          // the button that ends the dialog: 确定 (BitBtn1) or 取消 (BitBtn2)
    const char* priceAfter;    // the bill's 综合单价 once the supplement is open
  };
  const Road roads[] = {
      {"the saved bid project named, then 确定", "BitBtn1", "25.5"},
      {"取消", "BitBtn2", ""},
  };
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    io_.shown.clear();
    io_.answers.clear();
    io_.inputs = {supplement_, "135"};
    std::vector<std::string> refusals;  // the messages each empty 确定 brought
    std::vector<bool> stayed;
    ModalSteps steps({On<TPackDialog>([&](TPackDialog* d) {
      for (const QString& text : empties) {
        d->LHFileName()->setText(text);
        const size_t before = io_.shown.size();
        QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        refusals.push_back(io_.shown.size() > before ? io_.shown.back().text : "(nothing said)");
        stayed.push_back(d->isVisible());
      }
      if (std::string(road.last) == "BitBtn1")
        d->LHFileName()->setText(QString::fromStdString(bidProject_));
      QTest::mouseClick(d->findChild<QPushButton*>(road.last), Qt::LeftButton);
      return true;
    })});
    w.Action("N_1")->trigger();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(refusals, std::vector<std::string>(std::size(empties), said));
    EXPECT_EQ(stayed, std::vector<bool>(std::size(empties), true));
    ASSERT_NE(w.ProjectWindow(), nullptr);
    EXPECT_EQ(FirstBillCell(*w.ProjectWindow(), "综合单价(元)"), road.priceAfter);
    CloseProject(w);
  }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
