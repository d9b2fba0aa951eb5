// After 生成投标文件 the window holds the final bid file, which closes without a question: the bid
// project's file must then hold the same work. The road of a bidder: the saved bid project (垫层
// 3.50, 工程总价 9112.4) gets 4.00, 计算 and 修正 (which takes the new total 9766.4 into the
// price), 生成投标文件; the window is closed (关闭, or the program ended with 退出) and nothing is
// asked. The project file, opened again in a new run, is the editable bid project with 4.00 and
// 9766.4, as the bid file is.
#include "bid_road.h"

namespace tl::test {
namespace {

TEST_F(HeadlinePriceRoad, AfterTheBidFileTheProjectFileHoldsTheSameWork) {
  const struct {
    const char* how;
    bool exitProgram;
  } cases[] = {{"关闭", false}, {"退出", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    StartResult r;
    TFrmChild* child = OpenPricedBid(r);
    ASSERT_NE(child, nullptr);
    TfrmMain& w = *r.mainWindow;
    Save(w);
    const std::string project = home_ + "投标文件/实验楼.LH";
    ASSERT_EQ(child->Session().ProjectFileName, project);
    ASSERT_TRUE(fs::is_regular_file(project));

    TypeBillPrice(*child, 0, "4.00");
    EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    ASSERT_EQ(Info(child->Session(), "Prj_BidderPrice"), "9766.4");
    const std::string bidFile = root_ + "建设公司.LHT";
    io_.inputs = {bidFile};
    const size_t generating = io_.shown.size();
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(bidFile));
    ASSERT_EQ(r.ctx->setInfo.FileState, 255);  // the bid file generated: final
    // The result says that the bid project was saved too, and where.
    ASSERT_FALSE(Told(generating).empty());
    EXPECT_EQ(Told(generating).back(), "保存成功！\n投标工程已同时保存到“" + project + "”。");
    EXPECT_EQ(child->Session().ProjectFileName, project) << "the bid file is no project file";

    io_.answers.clear();
    const size_t from = io_.shown.size();
    if (c.exitProgram) {
      ClickButton(w, "Btn_Exit");
    } else {
      w.N_ClosePrjClick();
      QApplication::processEvents();
      EXPECT_EQ(w.ProjectWindow(), nullptr);
      EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(Told(from).empty()) << ::testing::PrintToString(Told(from));
    r.mainWindow.reset();
    r.guard.reset();

    StartResult again = Start();
    ASSERT_TRUE(again.mainWindow);
    child = Open(*again.mainWindow, project);
    ASSERT_NE(child, nullptr);
    TProjectSession& s = child->Session();
    EXPECT_EQ(again.ctx->setInfo.FileState, 254);  // a bid project being prepared
    ShowBill(*child);
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(bill.TopCount(), 2u);
    EXPECT_DOUBLE_EQ(Number(bill.Top(0), bill.FindColumnByCaption("综合单价(元)")), 4.0);
    EXPECT_DOUBLE_EQ(Number(bill.Top(0), bill.FindColumnByCaption("合价(元)")), 4800.0);
    EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9766.4");
    EXPECT_EQ(SummaryTotal(s), "9766.4");
    CloseProject(*again.mainWindow);
    EXPECT_TRUE(again.mainWindow->close());
    again.mainWindow.reset();
    again.guard.reset();
    for (const std::string& f : {bidFile, root_ + "实验楼.LHZ", project}) fs::remove(f);
  }
}

}  // namespace
}  // namespace tl::test
