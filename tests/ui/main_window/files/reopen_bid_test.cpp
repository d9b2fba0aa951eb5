// Reopening a tender file in the bid edition over a saved bid project, through the main window's
// own buttons: the bid project keeps the bidder's typed prices unless the user chooses to replace
// it, and the question names the user's files.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <optional>

#include "files_test_support.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl::test {
namespace {

class ReopenBid : public ProgramFolder {
 protected:
  // Generates 办公楼.LHZ in the tender edition.
  void MakeTenderFile() {
    fs::create_directories(root_ + "out");
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_NE(NewTenderProject(w, "办公楼", "135"), nullptr);
    io_.inputs = {tenderFile_};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tenderFile_));
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }
  // Opens the tender file with 打开; `answer` is given to a question when one comes.
  TFrmChild* OpenTenderFile(TfrmMain& w, std::optional<Answer> answer) {
    return OpenWith(w, tenderFile_, "135", answer);
  }
  // The bill's first row, its 综合单价 cell as shown.
  static std::string ShownPrice(TFrmChild& child) { return FirstBillCell(child, "综合单价(元)"); }

  std::string tenderFile_;
  std::string bidProject_;
};

TEST_F(ReopenBid, ReopeningTheTenderFileAsksAndTheDefaultKeepsTheSavedBid) {
  tenderFile_ = root_ + "out/办公楼.LHZ";
  bidProject_ = home_ + "投标文件/办公楼.LH";
  MakeTenderFile();
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // First open: no saved bid project yet, so nothing to ask.
  TFrmChild* child = OpenTenderFile(w, std::nullopt);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(child->Session().ProjectFileName, bidProject_);
  // The bidder types a price into the bill and saves.
  ASSERT_EQ(ShownPrice(*child), "");
  ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "1250.5"));
  ASSERT_EQ(ShownPrice(*child), "1250.5");
  FillRequiredInfo(child->Session(), "投标");
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved());
  const std::string saved = ReadBytes(bidProject_);
  CloseProject(w);

  const std::string question =
      "投标文件夹中已有投标工程“办公楼.LH”，其中保存着此工程已做的投标工作（如录入的报价）。\n\n"
      "选“是”：打开已保存的投标工程“办公楼.LH”，它保持不变（推荐）；\n"
      "选“否”：用“办公楼.LHZ”重新建立投标工程，已保存的投标工程“办公楼.LH”将被替换，其中的投标"
      "工作会丢失；\n"
      "选“取消”：不打开。";

  // Reopen, keep (the default answer): the saved bid project opens with its price, unchanged.
  child = OpenTenderFile(w, Answer::Yes);
  EXPECT_EQ(Questions(), std::vector<std::string>{question});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Session().ProjectFileName, bidProject_);
  EXPECT_EQ(ShownPrice(*child), "1250.5");
  EXPECT_EQ(ReadBytes(bidProject_), saved);
  EXPECT_FALSE(fs::exists(home_ + "TempDir"));
  CloseProject(w);
  EXPECT_EQ(ReadBytes(bidProject_), saved);

  // Cancel: nothing opens, nothing changes.
  EXPECT_EQ(OpenTenderFile(w, Answer::Cancel), nullptr);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(ReadBytes(bidProject_), saved);
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(r.ctx->WorkDir(), ec));

  // Replace, chosen explicitly: the bid project starts again from the tender file.
  child = OpenTenderFile(w, Answer::No);
  EXPECT_EQ(Questions().size(), 1u);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ShownPrice(*child), "");
  EXPECT_NE(ReadBytes(bidProject_), saved);
  CloseProject(w);

  // Now the saved bid project is the tender file's copy: reopening asks nothing.
  child = OpenTenderFile(w, std::nullopt);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Questions().empty());
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
