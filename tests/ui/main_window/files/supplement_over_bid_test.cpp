// A supplement opened in the bid edition over a saved bid project of the same name, through the
// main window's own buttons: the recommended answer applies the supplement to the saved bid work
// (the changed quantity with the bidder's price), the other answer opens the saved project and
// says the supplement was not applied, and the saved project is replaced only by a save.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <optional>

#include "files_test_support.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl::test {
namespace {

class SupplementOverBid : public ProgramFolder {
 protected:
  // Opens `file` with 打开 and the project password; `answer` is given to a question.
  TFrmChild* OpenFile(TfrmMain& w, const std::string& file, std::optional<Answer> answer) {
    packDialogSeen_ = false;
    // "选择已有工程文件" must not come when the bid project is known: it is refused here so a
    // regression fails instead of waiting for a user.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TPackDialog*>(top); d && d->isVisible()) {
          packDialogSeen_ = true;
          d->reject();
        }
    });
    guard.start(20);
    return OpenWith(w, file, "135", answer);
  }
  // The number in the bill's first row under `caption`, as the bill page shows it (NaN when
  // there is no row or no number).
  static double BillNumber(TFrmChild& child, const char* caption) {
    const std::string t = FirstBillCell(child, caption);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end != t.c_str() ? v : std::nan("");
  }

  std::string tenderFile_, supplement_;
  bool packDialogSeen_ = false;
};

TEST_F(SupplementOverBid, RecommendedAnswerAppliesTheSupplementToTheSavedBidWork) {
  tenderFile_ = root_ + "out/办公楼.LHZ";
  supplement_ = root_ + "out/办公楼.LHB";
  const std::string bidProject = home_ + "投标文件/办公楼.LH";
  ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplement(tenderFile_, supplement_));
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  // No project open: the status bar says so, nothing of a file.
  EXPECT_EQ(w.StatusPanel(2)->text(), QString::fromUtf8("当前状态：未打开工程"));

  // The bidder opens the tender file, types 25.5 as the unit price and saves the bid project.
  TFrmChild* child = OpenFile(w, tenderFile_, std::nullopt);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(BillNumber(*child, "工程量"), 856.4);
  // (followed by the note that the tender file is not signed)
  EXPECT_TRUE(
      w.StatusPanel(2)->text().startsWith(QString::fromUtf8("当前状态：投标工程  非国标  ")))
      << w.StatusPanel(2)->text().toStdString();
  ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "25.5"));
  ASSERT_EQ(BillNumber(*child, "综合单价(元)"), 25.5);
  FillRequiredInfo(child->Session(), "投标");
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved());
  const std::string saved = ReadBytes(bidProject);
  CloseProject(w);
  EXPECT_EQ(w.StatusPanel(2)->text(), QString::fromUtf8("当前状态：未打开工程"));

  const std::string question =
      "投标文件夹中已有投标工程“办公楼.LH”，其中保存着此工程已做的投标工作（如录入的报价）。\n\n"
      "选“是”：把补充文件“办公楼.LHB”的改动应用到投标工程“办公楼.LH”上，已做的投标工作保留，"
      "保存后写入“办公楼.LH”（推荐）；\n"
      "选“否”：打开已保存的投标工程“办公楼.LH”，它保持不变，补充文件的改动不应用；\n"
      "选“取消”：不打开。";

  // 否: the saved bid project opens as it was, and the window says the supplement was not
  // applied.
  child = OpenFile(w, supplement_, Answer::No);
  EXPECT_EQ(Questions(), std::vector<std::string>{question});
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(
      Shown("补充文件“办公楼.LHB”的改动没有应用：已打开已保存的投标工程“办公楼.LH”，"
            "它保持不变。"));
  EXPECT_EQ(child->Session().ProjectFileName, bidProject);
  EXPECT_EQ(BillNumber(*child, "工程量"), 856.4);
  EXPECT_EQ(BillNumber(*child, "综合单价(元)"), 25.5);
  CloseProject(w);
  EXPECT_EQ(ReadBytes(bidProject), saved);

  // 取消: nothing opens, nothing changes.
  EXPECT_EQ(OpenFile(w, supplement_, Answer::Cancel), nullptr);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(ReadBytes(bidProject), saved);

  // 是 (recommended): the supplement's quantity with the bidder's price, without asking which
  // project holds the bid work. The saved project is replaced only by the save.
  child = OpenFile(w, supplement_, Answer::Yes);
  EXPECT_EQ(Questions(), std::vector<std::string>{question});
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(packDialogSeen_);
  EXPECT_FALSE(
      Shown("补充文件“办公楼.LHB”的改动没有应用：已打开已保存的投标工程“办公楼.LH”，"
            "它保持不变。"));
  EXPECT_EQ(child->Session().ProjectFileName, bidProject);
  EXPECT_EQ(BillNumber(*child, "工程量"), 900);
  EXPECT_EQ(BillNumber(*child, "综合单价(元)"), 25.5);
  EXPECT_EQ(ReadBytes(bidProject), saved);
  // The merged project is not saved yet: closing asks.
  io_.shown.clear();
  io_.answers = {Answer::Cancel};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(w.ProjectWindow(), child);
  EXPECT_EQ(Questions(), std::vector<std::string>{"是否保存 [办公楼] 工程？"});
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved());
  EXPECT_NE(ReadBytes(bidProject), saved);
  CloseProject(w);

  // The saved bid project opened again: the supplement's quantity, the bidder's price.
  child = OpenFile(w, bidProject, std::nullopt);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(BillNumber(*child, "工程量"), 900);
  EXPECT_EQ(BillNumber(*child, "综合单价(元)"), 25.5);
  CloseProject(w);

  // A saved bid project the merge can bring nothing in from (damaged): the bare supplement is
  // not shown in its place, and the damaged file is left as it is.
  WriteBytes(bidProject, "不是工程文件");
  EXPECT_EQ(OpenFile(w, supplement_, Answer::Yes), nullptr);
  EXPECT_EQ(Questions(), std::vector<std::string>{question});
  EXPECT_TRUE(Shown("不能打开投标工程“办公楼.LH”！\n“办公楼.LH”不是工程文件（文件格式不符）。"));
  EXPECT_EQ(ReadBytes(bidProject), "不是工程文件");
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
