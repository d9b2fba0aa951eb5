#pragma once
// What the tests of the project file the user keeps share (kept_project_test.cpp,
// work_state_roads_test.cpp): the saved project the case starts from, the roads back to it
// (打开, 导入标书 → 是, 打开 of a package → 是) each with the question it may ask, the project as
// the user finds it there (editable: its state, 保存, 计算 and the generate button), 关闭 with 否,
// and the words the program said.
#include <QLabel>
#include <QStatusBar>

#include "generation_road.h"

namespace tl::test {

class KeptProjectRoad : public GenerationRoad {
 protected:
  // The saved project file the user keeps: the tender project where it was opened from, the bid
  // project in 投标文件/.
  std::string SavedProject(bool tender) const { return tender ? root_ + "实验楼.LH" : bidProject_; }

  // The project open after a road back: the editable project, its state said in the status bar,
  // and 保存, 计算 and the generate button offered as for a project never generated.
  void ExpectEditable(TfrmMain& w, const AppContext& ctx, bool tender, const char* road) {
    SCOPED_TRACE(road);
    ASSERT_NE(w.ProjectWindow(), nullptr);
    EXPECT_EQ(int(ctx.setInfo.FileState), tender ? 0 : 254);
    EXPECT_TRUE(w.StatusPanel(2)->text().startsWith(
        QString::fromUtf8(tender ? "当前状态：招标工程" : "当前状态：投标工程")))
        << w.StatusPanel(2)->text().toStdString();
    for (const char* name : {"btn_save", "Btn_CalMark", "Btn_ToFile"}) {
      QAction* a = w.Action(name);
      ASSERT_NE(a, nullptr) << name;
      EXPECT_TRUE(a->isEnabled()) << name;
    }
    EXPECT_EQ(w.Action("Btn_ToFile")->text().toStdString(),
              tender ? "生成招标文件" : "生成投标文件");
  }

  // 关闭 as the user closes: the questions it asked (answered 否).
  std::vector<std::string> Close(TfrmMain& w) {
    const size_t from = io_.shown.size();
    io_.answers = {Answer::No};
    w.N_ClosePrjClick();
    QApplication::processEvents();
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    io_.answers.clear();
    return Questions(from);
  }
  std::vector<std::string> Questions(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i)
      if (io_.shown[i].kind == "yesno" || io_.shown[i].kind == "yesnocancel")
        out.push_back(io_.shown[i].text);
    return out;
  }
  std::vector<std::string> Informed(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i)
      if (io_.shown[i].kind == "inform" && io_.shown[i].text.rfind("规范性检查发现", 0) != 0)
        out.push_back(io_.shown[i].text);
    return out;
  }

  // The bid project's prices as the bidder typed them (bid_road.h): 垫层 1200 m3 at 3.50 is
  // 4200, 矩形柱 8 m3 at 520 is 4160; the 投标总价 (8360 + 9% tax) 9112.4.
  void ExpectPricesKept(TfrmMain& w, const char* road) {
    SCOPED_TRACE(road);
    TFrmChild* child = w.ProjectWindow();
    ASSERT_NE(child, nullptr);
    TProjectSession& s = child->Session();
    ShowBill(*child);
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(bill.TopCount(), 2u);
    const int price = bill.FindColumnByCaption("综合单价(元)");
    const int amount = bill.FindColumnByCaption("合价(元)");
    EXPECT_DOUBLE_EQ(Number(bill.Top(0), price), 3.5);
    EXPECT_DOUBLE_EQ(Number(bill.Top(0), amount), 4200.0);
    EXPECT_DOUBLE_EQ(Number(bill.Top(1), price), 520.0);
    EXPECT_DOUBLE_EQ(Number(bill.Top(1), amount), 4160.0);
    EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9112.4");
  }

  // 导入标书 of the tender project, 是 to opening the saved bid project instead: true when that
  // question was asked.
  bool ImportTenderWithYes(TfrmMain& w) { return ImportAnswering(w, tenderProject_, Answer::Yes); }
  // 导入标书 of `file`, `answer` to the question about the saved bid project when one comes: true
  // when it came.
  bool ImportAnswering(TfrmMain& w, const std::string& file, Answer answer) {
    const size_t from = io_.shown.size();
    io_.answers = {answer};
    io_.inputs = {file, "468"};
    w.Action("N_1")->trigger();
    io_.answers.clear();
    return AskedAboutSavedBidProject(from);
  }
  // 打开 of `file`, `answer` to the question about the saved bid project when one comes: true
  // when it came.
  bool OpenAnswering(TfrmMain& w, const std::string& file, Answer answer) {
    const size_t from = io_.shown.size();
    io_.answers = {answer};
    io_.inputs = {file, "468"};
    ClickButton(w, "Btn_OpenPrj");
    io_.answers.clear();
    return AskedAboutSavedBidProject(from);
  }
  // The question about the saved project of the package's or tender file's name: the bid
  // side's over its bid project, the tender side's over a package's project.
  bool AskedAboutSavedBidProject(size_t from) const {
    const std::vector<std::string> asked = Questions(from);
    return asked.size() == 1 && (asked[0].rfind("投标文件夹中已有投标工程“实验楼.LH”", 0) == 0 ||
                                 asked[0].rfind("招标文件夹中已有工程“实验楼.LH”", 0) == 0);
  }
};

}  // namespace tl::test
