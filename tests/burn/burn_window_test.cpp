// The burn window driven through its buttons, offscreen, over libburn's image-file drive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "burn_test_util.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/burn/burn_rules.h"
#include "tenderloom/burn/disc_burner.h"
#include "tenderloom/burn/ui/frm_rwdvd.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"
#include "tests/common/zero_bomb.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Steps run one after the other on the burn window once it is up; a step returns false to be
// asked again on the next tick (waiting for the write to end). Gives up after 60 s.
class WindowScript {
 public:
  using Step = std::function<bool(Tfrm_RWDVD*)>;
  explicit WindowScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (++ticks_ > 6000) {
        ADD_FAILURE() << "the script did not finish";
        if (auto* w = qobject_cast<Tfrm_RWDVD*>(QApplication::activeModalWidget())) w->done(0);
        timer_.stop();
        return;
      }
      auto* w = qobject_cast<Tfrm_RWDVD*>(QApplication::activeModalWidget());
      if (!w || steps_.empty()) return;
      if (steps_.front()(w)) steps_.pop_front();
    });
    timer_.start(10);
  }
  bool done() const { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
  QTimer timer_;
  int ticks_ = 0;
};

QPushButton* Button(QWidget* w, const char* name) {
  return w->findChild<QPushButton*>(name);
}
WindowScript::Step Click(const char* name) {
  return [name](Tfrm_RWDVD* w) {
    QPushButton* b = Button(w, name);
    EXPECT_NE(b, nullptr) << name;
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    return true;
  };
}
WindowScript::Step WaitCaption(const char* name, const char* caption) {
  return [name, caption](Tfrm_RWDVD* w) {
    QPushButton* b = Button(w, name);
    return b && b->isEnabled() && b->text() == QString::fromUtf8(caption);
  };
}

class BurnWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SharedApp("burn_tests");
    app_ = dir_.path() + "home/";
    fs::create_directories(app_ + "招标文件");
    request_.appPath = app_;
    request_.stagingFolder = BurnStagingFolder(dir_.path() + "cache/");
    request_.sigs = &sigs_;
    request_.isOriginal = &isOriginal_;
    image_ = dir_.path() + "disc.iso";
    burner_ = MakeLibBurnBurner({image_}, false);
  }

  test::TempFolder dir_{"tl_burn_window_"};
  std::string app_, image_;
  ZipSignatures sigs_;
  bool isOriginal_ = false;
  TBurnRequest request_;
  std::unique_ptr<IDiscBurner> burner_;
  ScriptedUserIO io_;
};

TEST_F(BurnWindowTest, TenderSideBurnsTwoDiscsWithCountedIds) {
  const std::string file = dir_.path() + "投标.LHT";
  test::WriteBytes(file, std::string(4000, 't'));
  io_.inputs = {file};
  io_.answers = {Answer::Yes, Answer::Yes, Answer::Yes};  // start, next disc, start again
  std::vector<QString> ids;
  WindowScript script({[&](Tfrm_RWDVD* w) {
                         auto* copies = w->findChild<QLineEdit*>("edtCopies");
                         copies->selectAll();
                         QTest::keyClicks(copies, "2");
                         ids.push_back(w->findChild<QLineEdit*>("edtDiscId")->text());
                         return true;
                       },
                       Click("btnWrite"), WaitCaption("btnExit", "完成！"),
                       [&](Tfrm_RWDVD* w) {
                         ids.push_back(w->findChild<QLineEdit*>("edtDiscId")->text());
                         return true;
                       },
                       Click("btnExit")});
  EXPECT_TRUE(ShowBurnDialog(nullptr, io_, *burner_, request_, "办公楼", "投标", "", false));
  EXPECT_TRUE(script.done());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], QString::fromUtf8("投标-01"));
  EXPECT_EQ(ids[1], QString::fromUtf8("投标-03"));  // two discs written
  EXPECT_TRUE(isOriginal_);
  std::vector<std::string> questions;
  for (const auto& m : io_.shown)
    if (m.kind == "yesno") questions.push_back(m.text);
  EXPECT_EQ(questions, (std::vector<std::string>{"确定开始刻录数据？", "是否继续刻录新光盘？",
                                                 "确定开始刻录数据？"}));
  const std::string listing = test::RunCommand("xorriso -indev '" + image_ + "' -ls /");
  EXPECT_NE(listing.find("投标.LHT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Volume id    : '办公楼'"), std::string::npos) << listing;
  // The staging folder is emptied when the window is gone.
  EXPECT_TRUE(fs::is_empty(request_.stagingFolder));
}

TEST_F(BurnWindowTest, ABadDiscIdIsRefusedBeforeAnyDiscTest) {
  const std::string file = dir_.path() + "标书.LHZ";
  test::WriteBytes(file, "x");
  io_.inputs = {file};
  WindowScript script({[](Tfrm_RWDVD* w) {
                         auto* id = w->findChild<QLineEdit*>("edtDiscId");
                         id->setText(QString::fromUtf8("标书[1]"));
                         return true;
                       },
                       Click("btnWrite"),
                       [](Tfrm_RWDVD* w) { return Button(w, "btnWrite")->isEnabled(); },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "标书", "", false));
  EXPECT_TRUE(script.done());
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "光盘标识码不能包含如下特殊字符,\r\n\\/\":?<>*|[]");
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnWindowTest, ANameTheDiscWouldCutIsNamedBeforeAnythingIsWritten) {
  const std::string name = std::string(110, 'n') + ".LHZ";
  const std::string file = dir_.path() + name;
  test::WriteBytes(file, "x");
  io_.inputs = {file};
  io_.answers = {Answer::Yes, Answer::No};  // start; not with the name cut
  WindowScript script({Click("btnWrite"),
                       [](Tfrm_RWDVD* w) { return Button(w, "btnWrite")->isEnabled(); },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "n", "", false));
  EXPECT_TRUE(script.done());
  ASSERT_EQ(io_.shown.size(), 3u);  // the file chooser, the start, the names
  EXPECT_EQ(io_.shown[2].text,
            "以下文件名超过103个字符，在Windows下读取光盘时将被截断，显示为另一个名称：\r\n" + name +
                "\r\n建议缩短文件名后再刻录。仍然刻录吗？");
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnWindowTest, BidSideConfirmsTheWatermarkCodeAndLocalBurnFillsTheStagingFolder) {
  request_.tenderSide = false;
  const std::string file = dir_.path() + "投标文件.LHT";
  ASSERT_TRUE(test::MakeContainer(sigs_, dir_.path() + "work/", file, "{5A1B-WM}"));
  io_.inputs = {file};
  io_.answers = {Answer::Yes};
  bool copiesHidden = false, idHidden = false;
  WindowScript script({[&](Tfrm_RWDVD* w) {
                         copiesHidden = !w->findChild<QLineEdit*>("edtCopies")->isVisible();
                         idHidden = !w->findChild<QLineEdit*>("edtDiscId")->isVisible();
                         return true;
                       },
                       Click("BtnLocal"),
                       [&](Tfrm_RWDVD* w) {
                         EXPECT_TRUE(fs::is_regular_file(request_.stagingFolder + "投标文件.LHT"));
                         EXPECT_FALSE(fs::exists(request_.stagingFolder + "TempWriteDir"));
                         (void)w;
                         return true;
                       },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "投标文件", "", false));
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(copiesHidden);
  EXPECT_TRUE(idHidden);
  ASSERT_GE(io_.shown.size(), 3u);
  EXPECT_EQ(io_.shown[1].text,
            " 您刻录的投标文件水印码为｛{5A1B-WM}｝，请检查是否与打印的投标文件水印码一致，"
            "如果不一致，可能会造成评标时废标！确定刻录吗？");
  EXPECT_EQ(io_.shown[2].text, "本地数据写入成功！");
}

// Regular files below `folder` (none when it is missing).
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().lexically_relative(folder).string());
  return out;
}

// The bid file chosen for its watermark code may come from another party: its unpacking is
// bounded like every other. A 2.7 MB file whose one member declares a gigabyte (padded with
// incompressible bytes, so the whole file keeps the archive's ratio) is refused at once with the
// bound's sentence, before any question, and the staging folder holds nothing of it. What a good
// file unpacked for its code is gone as soon as the code is read, whatever the user answers.
TEST_F(BurnWindowTest, TheChosenFileIsUnpackedWithinTheBoundsAndNothingUnpackedStays) {
  request_.tenderSide = false;
  request_.maxUnpackedSize = uint64_t(2048) << 20;  // [Other] PackageMaxSize's default
  const std::string bomb = dir_.path() + "膨胀.LHT";
  test::WriteForgedContainer(bomb, {{"P.idx", 0, test::IndexWithWatermark("{WM}"), {}},
                                    {"P/pad.bin", 0, std::string(1700000, '\0'), {}},
                                    {"P/bomb.ids", uint64_t(1) << 30, {}, {}}});
  // The padding stored (not deflated) keeps the whole file below 600:1.
  ASSERT_LT((uint64_t(1) << 30) / fs::file_size(bomb), 600u);
  io_.inputs = {bomb};
  QElapsedTimer clock;
  std::vector<std::string> staged{"not looked at"};
  WindowScript script({[&](Tfrm_RWDVD*) {
                         clock.start();
                         return true;
                       },
                       Click("BtnLocal"),
                       [&](Tfrm_RWDVD*) {
                         staged = FilesBelow(request_.stagingFolder);
                         return true;
                       },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "投标文件", "", false));
  EXPECT_TRUE(script.done());
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(staged, std::vector<std::string>{});
  ASSERT_EQ(io_.shown.size(), 2u);  // the file choice, then the refusal: no question
  EXPECT_EQ(io_.shown[1].text,
            "文件“膨胀.LHT”中的“P/bomb.ids”解压后有 1024 MB，是其压缩后大小的 600 倍以上，不是本程"
            "序保存的文件，不能打开！");
  EXPECT_EQ(io_.shown[1].kind, "inform");

  // A good bid file, and the user says No to its code: nothing of it stays unpacked.
  const std::string good = dir_.path() + "投标文件.LHT";
  ASSERT_TRUE(test::MakeContainer(sigs_, dir_.path() + "work/", good, "{5A1B-WM}"));
  io_.shown.clear();
  io_.inputs = {good};
  io_.answers = {Answer::No};
  staged = {"not looked at"};
  WindowScript again({Click("BtnLocal"),
                      [&](Tfrm_RWDVD*) {
                        staged = FilesBelow(request_.stagingFolder);
                        return true;
                      },
                      Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "投标文件", "", false));
  EXPECT_TRUE(again.done());
  ASSERT_EQ(io_.shown.size(), 2u);
  EXPECT_NE(io_.shown[1].text.find("{5A1B-WM}"), std::string::npos);
  EXPECT_EQ(staged, std::vector<std::string>{});
}

// The window's own bounds, with no cap in its request (the fixture names none): a bid file of
// 4,097 members, one more than any project holds, is refused at once with the count's sentence,
// before the watermark question, and nothing of it is staged.
TEST_F(BurnWindowTest, AFileOfMoreMembersThanAProjectHoldsIsRefusedByTheRequestsOwnBounds) {
  request_.tenderSide = false;
  const std::string many = dir_.path() + "多.LHT";
  test::WriteManyMemberContainer(many, 4097, "P/U", {"P.idx"});
  io_.inputs = {many};
  std::vector<std::string> staged{"not looked at"};
  WindowScript script({Click("BtnLocal"),
                       [&](Tfrm_RWDVD*) {
                         staged = FilesBelow(request_.stagingFolder);
                         return true;
                       },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "投标文件", "", false));
  EXPECT_TRUE(script.done());
  EXPECT_EQ(staged, std::vector<std::string>{});
  ASSERT_EQ(io_.shown.size(), 2u);  // the file choice, then the refusal: no question
  EXPECT_EQ(io_.shown[1].text,
            "文件“多.LHT”中有 4097 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！");
}

// A component that reports the end of a failed write without its error text.
class SilentFailingBurner : public IDiscBurner {
 public:
  bool Initialize() override { return true; }
  std::vector<std::string> Devices() override { return {"fake"}; }
  bool SelectDevice(int index) override { return index == 0; }
  bool DiscReady(int) override { return true; }
  bool BuildImage(const std::string&, int* files, int* folders, std::string*) override {
    *files = 1;
    *folders = 0;
    return true;
  }
  bool StartWrite(const TBurnSettings&, std::function<void(const std::string&)>,
                  std::function<void(bool, const std::string&)> done) override {
    done(false, "");
    return true;
  }
  void Eject() override {}
};

TEST_F(BurnWindowTest, AFailedWriteIsNeverReportedAsDone) {
  const std::string file = dir_.path() + "标书.LHZ";
  test::WriteBytes(file, "x");
  io_.inputs = {file};
  io_.answers = {Answer::Yes};
  SilentFailingBurner failing;
  QString caption;
  WindowScript script({Click("btnWrite"),
                       [&](Tfrm_RWDVD* w) {
                         QPushButton* exit = Button(w, "btnExit");
                         if (!exit->isEnabled()) return false;
                         caption = exit->text();
                         return true;
                       },
                       Click("btnExit")});
  EXPECT_FALSE(ShowBurnDialog(nullptr, io_, failing, request_, "p", "标书", "", false));
  EXPECT_TRUE(script.done());
  EXPECT_EQ(caption, QString::fromUtf8("关闭！"));
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "无法写入文件！");
}

TEST_F(BurnWindowTest, CopiesBoxTakesDigitsOnly) {
  const std::string file = dir_.path() + "标书.LHZ";
  test::WriteBytes(file, "x");
  io_.inputs = {file};
  std::vector<QString> seen;
  WindowScript script({[&](Tfrm_RWDVD* w) {
                         auto* copies = w->findChild<QLineEdit*>("edtCopies");
                         copies->setFocus();
                         QTest::keyClicks(copies, "a");  // dropped
                         seen.push_back(copies->text());
                         copies->selectAll();
                         QTest::keyClicks(copies, "0");  // 0 becomes 1
                         seen.push_back(copies->text());
                         copies->setText("05");
                         QTest::keyClick(copies, Qt::Key_End);
                         seen.push_back(copies->text());
                         return true;
                       },
                       Click("btnShowProgress"),
                       [&](Tfrm_RWDVD* w) {
                         seen.push_back(Button(w, "btnShowProgress")->text());
                         return true;
                       },
                       Click("btnExit")});
  ShowBurnDialog(nullptr, io_, *burner_, request_, "p", "标书", "", true);
  EXPECT_TRUE(script.done());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "1");
  EXPECT_EQ(seen[1], "1");
  EXPECT_EQ(seen[2], "5");
  EXPECT_EQ(seen[3], QString::fromUtf8("显示刻录进度"));
}

}  // namespace
}  // namespace tl
