// The price on the bid letter is the price the bill computes, or the user was told: roads of a
// new user through the main window's own buttons (the road and its figures: bid_road.h).
#include "bid_road.h"
#include "tenderloom/base/files.h"

namespace tl::test {
namespace {

// The road of the issue, with the shipped settings: the bill priced, 计算 lists the blank price
// against the total and 修正 fills it in, saved; a price changed, 计算 lists the price against the
// new total, and 修正 takes the total into the price as it does the amounts; saved; 生成投标文件
// asks nothing. The
// written file, opened again, says the total in its information, its bid letter and its bid-total
// form.
TEST_F(HeadlinePriceRoad, CalculationsCorrectionTakesTheTotalIntoTheBidLetter) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  // Emptied again, the price is offered the total by the save's required-information message:
  // no saves nothing and says so, with the ways on (the project file keeps its bytes), yes fills
  // it in and saves.
  ClearInfo(*child, "Prj_BidderPrice");
  ASSERT_EQ(Info(s, "Prj_BidderPrice"), "");
  const std::string offer =
      "必须填写[投标总价(元)]！\n工程总价为9,112.40，是否将9,112.40填入投标总价(元)？";
  io_.answers = {Answer::No};
  size_t from = io_.shown.size();
  std::string savedBytes, bytesAfter;
  ASSERT_TRUE(ReadWholeFile(s.ProjectFileName, savedBytes));
  ClickButton(w, "btn_save");
  EXPECT_EQ(Questions(from), std::vector<std::string>{offer});
  ASSERT_EQ(io_.shown.size(), from + 2);  // the question, then what came of it: no "保存成功！"
  EXPECT_EQ(io_.shown.back().text,
            "工程没有保存：必须填写[投标总价(元)]。\n"
            "请在工程信息中填写[投标总价(元)]后再保存，或在保存时的提问中选【是】，填入工程总价。");
  EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
  ASSERT_TRUE(ReadWholeFile(s.ProjectFileName, bytesAfter));
  EXPECT_EQ(bytesAfter, savedBytes);
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "");
  io_.answers = {Answer::Yes};
  from = io_.shown.size();
  Save(w);
  EXPECT_EQ(Questions(from), std::vector<std::string>{offer});
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9112.4");

  TypeBillPrice(*child, 0, "4.00");
  std::vector<std::vector<std::string>> listed;
  WhenCheckResult([&](TfrmCheckResult& form) {
    listed = FindingsNamed(form, "投标总价(元)");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_CalMark");
  const std::vector<std::vector<std::string>> expected = {
      {"投标总价(元)与工程总价不一致", "Prj_BidderPrice", "9112.4", "9766.4"}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(SummaryTotal(s), "9766.4");
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9766.4");
  Save(w);

  const std::string bidFile = root_ + "建设公司.LHT";
  io_.inputs = {bidFile};
  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(Questions(from).empty()) << ::testing::PrintToString(Questions(from));
  ASSERT_TRUE(fs::is_regular_file(bidFile));
  EXPECT_EQ(r.ctx->setInfo.FileState, 255);  // the bid file generated: final
  CloseProject(w);

  child = Open(w, bidFile);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Info(child->Session(), "Prj_BidderPrice"), "9766.4");
  EXPECT_EQ(SummaryTotal(child->Session()), "9766.4");
  const std::string letter = ReportText(w, "投标函");
  EXPECT_NE(letter.find("¥9,766.40元"), std::string::npos) << letter;
  EXPECT_EQ(letter.find("9,112.40"), std::string::npos) << letter;
  const std::string cover = ReportText(w, "投标总价");
  EXPECT_NE(cover.find("¥9,766.40元"), std::string::npos) << cover;
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// While a changed price leaves the amounts waiting for 计算, the save's required-information
// message offers no 工程总价 (the summary's is from before the change): it says the total is not
// current and what to do, under the warning icon, asks nothing, and saves nothing; after 计算 and
// 修正 the price is the new total (1,200 × 4.00 + 8 × 520 = 8,960.00, + 9 % = 9,766.40).
TEST_F(HeadlinePriceRoad, TheSaveOffersNoTotalWhileTheAmountsWait) {
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  TypeBillPrice(*child, 0, "4.00");
  ASSERT_TRUE(s.AmountsWait);
  ClearInfo(*child, "Prj_BidderPrice");
  const size_t from = io_.shown.size();
  ClickButton(w, "btn_save");
  EXPECT_TRUE(Questions(from).empty()) << ::testing::PrintToString(Questions(from));
  const std::vector<std::string> told = {
      "必须填写[投标总价(元)]！\n工程总价还不是最新的：本工程有改动后尚未重新计算的金额。"
      "请点【计算】，再在检查结果窗口中点【修正】，然后填写投标总价(元)。"};
  EXPECT_EQ(Told(from), told);
  EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "");
  EXPECT_TRUE(CalculateAndCorrect(w).correctable);
  EXPECT_EQ(SummaryTotal(s), "9766.4");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// With the shipped settings (the calculation check stops a generation), a price typed after the
// last 修正 (9000, which the summary's 工程总价 takes along) reaches 生成投标文件's question, not
// the calculation check's stop: the summary's total is stale only because the price was typed.
// The question names both figures — the total the calculation makes, not the typed one the
// summary now shows — and offers the total (with Totaltoint as a whole number: 9112.4 rounds to
// 9112). No writes nothing and changes nothing; yes takes it and writes the file, whose letter
// says it when opened again.
TEST_F(HeadlinePriceRoad, GenerationNamesBothFiguresAndWritesOnlyWithTheUsersWord) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  const struct {
    bool totaltoint;
    const char* typedPrice;  // as the price cell stores the typed 9000.4
    const char* offer;       // shown
    const char* taken;       // stored
    const char* letter;
  } cases[] = {{false, "9000.4", "9,112.40", "9112.4", "¥9,112.40元"},
               {true, "9000", "9,112.00", "9112", "¥9,112.00元"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.totaltoint ? "Totaltoint" : "cents");
    {
      const IniFile shipped(home_ + "Config.ini");
      ASSERT_TRUE(shipped.ReadBool("Other", "MustRepair", false));
      ASSERT_EQ(shipped.ReadInteger("Rule", "Tou", 0), 2);
    }
    SetConfig("Other", "Totaltoint", c.totaltoint ? "1" : "0");
    StartResult r;
    TFrmChild* child = OpenPricedBid(r, c.taken);
    ASSERT_NE(child, nullptr);
    TfrmMain& w = *r.mainWindow;
    TProjectSession& s = child->Session();
    TypeInfo(*child, "Prj_BidderPrice", "9000.4");
    ASSERT_EQ(Info(s, "Prj_BidderPrice"), c.typedPrice);
    ASSERT_EQ(SummaryTotal(s), c.typedPrice);  // typing the price writes the summary's total
    Save(w);

    const std::string question = std::string("投标总价(元)为") +
                                 (c.totaltoint ? "9,000.00" : "9,000.40") +
                                 "，工程总价为9,112.40，两者不一致。\n是否将投标总价(元)改为" +
                                 c.offer + "，然后生成投标文件？\n选【否】则不生成投标文件。";
    const std::string bidFile = root_ + "建设公司.LHT";
    io_.inputs = {bidFile};
    io_.answers = {Answer::No};
    size_t from = io_.shown.size();
    ClickButton(w, "Btn_ToFile");
    EXPECT_EQ(Questions(from), std::vector<std::string>{question});
    // The shipped normative check only warns; the calculation's check says nothing of a price.
    for (const std::string& told : Told(from))
      EXPECT_EQ(told.find("算术性检查"), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(bidFile));
    EXPECT_EQ(io_.inputs.size(), 1u) << "the save dialog was asked for";
    EXPECT_EQ(r.ctx->setInfo.FileState, 254);  // a bid project being prepared
    EXPECT_EQ(Info(s, "Prj_BidderPrice"), c.typedPrice);

    io_.answers = {Answer::Yes};
    from = io_.shown.size();
    ClickButton(w, "Btn_ToFile");
    EXPECT_EQ(Questions(from), std::vector<std::string>{question});
    for (const std::string& told : Told(from))
      EXPECT_EQ(told.find("算术性检查"), std::string::npos) << told;
    EXPECT_EQ(Told(from).back(),
              "保存成功！\n投标工程已同时保存到“" + home_ + "投标文件/实验楼.LH”。");
    ASSERT_TRUE(fs::is_regular_file(bidFile));
    EXPECT_EQ(Info(s, "Prj_BidderPrice"), c.taken);
    EXPECT_EQ(SummaryTotal(s), "9112.4");  // the summary keeps what the calculation makes
    // Nothing in the file just written is what the calculation would change (a 工程总价 rounded
    // along with the price would be).
    TEnginePreOutputCheck calculation;
    EXPECT_EQ(calculation.RunSilentCheck(s, 0), 0) << calculation.LastFailure();
    CloseProject(w);

    child = Open(w, bidFile);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Info(child->Session(), "Prj_BidderPrice"), c.taken);
    const std::string letter = ReportText(w, "投标函");
    EXPECT_NE(letter.find(c.letter), std::string::npos) << letter;
    CloseProject(w);
    EXPECT_TRUE(w.close());
    r.mainWindow.reset();
    r.guard.reset();
    fs::remove(bidFile);
    fs::remove(root_ + "实验楼.LHZ");
    fs::remove(home_ + "投标文件/实验楼.LH");
  }
}

// With the shipped settings, a bill price changed without 计算 (3.50 → 4.00: the total the
// calculation makes is 9766.4) and a price typed (9000): 生成投标文件 stops with the calculation
// check's message. It counts what its window lists and names both kinds found: the stale amounts
// and the price against the computed total. 是 opens the window, with as many rows as the message
// said, the price's among them; 修正 there mends both, and the next 生成投标文件 writes the file
// without a question.
TEST_F(HeadlinePriceRoad, AStoppedGenerationCountsWhatItsWindowListsAndSaysWhatItFound) {
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  TypeBillPrice(*child, 0, "4.00");
  TypeInfo(*child, "Prj_BidderPrice", "9000");
  ASSERT_EQ(Info(s, "Prj_BidderPrice"), "9000");

  const std::string bidFile = root_ + "建设公司.LHT";
  io_.inputs = {bidFile};
  io_.answers = {Answer::Yes};
  int listed = -1;
  std::vector<std::vector<std::string>> priceRows;
  WhenCheckResult([&](TfrmCheckResult& form) {
    listed = form.FindingCount();
    priceRows = FindingsNamed(form, "投标总价(元)");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
  });
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  const std::vector<std::string> questions = Questions(from);
  ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(Told(from));
  const std::string head = "算术性检查发现";
  ASSERT_EQ(questions[0].rfind(head, 0), 0u) << questions[0];
  const int counted = std::atoi(questions[0].c_str() + head.size());
  EXPECT_EQ(counted, listed);
  ASSERT_GE(listed, 2);
  EXPECT_EQ(
      questions[0],
      head + std::to_string(listed) + "个错误，请确认！\n投标文件未生成。\n其中" +
          std::to_string(listed - 1) +
          "个是改过单价或工程量而未重新计算的金额；另有投标总价(元)为9,000.00，工程总价为"
          "9,766.40，两者不一致。\n点【计算】后在检查结果窗口中点【修正】即可改正，然后重新生成"
          "。\n是否在检查结果窗口中查看？");
  const std::vector<std::vector<std::string>> priceRow = {
      {"投标总价(元)与工程总价不一致", "Prj_BidderPrice", "9000", "9766.4"}};
  EXPECT_EQ(priceRows, priceRow);
  EXPECT_FALSE(fs::exists(bidFile));
  EXPECT_EQ(r.ctx->setInfo.FileState, 254);  // a bid project being prepared
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9766.4");
  EXPECT_EQ(SummaryTotal(s), "9766.4");

  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(Questions(from).empty()) << ::testing::PrintToString(Told(from));
  EXPECT_TRUE(fs::is_regular_file(bidFile));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// 检查 lists a typed price that differs from the total the calculation makes, and its 修正 (on
// offer for that finding alone) takes the total; saved, closed and opened again, the price stays.
// A check that finds the two agreeing lists nothing of it and offers no 修正.
TEST_F(HeadlinePriceRoad, CheckListsTheDifferenceAndItsCorrectionTakesTheTotal) {
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TypeInfo(*child, "Prj_BidderPrice", "9000");
  std::vector<std::vector<std::string>> listed;
  bool offered = false;
  WhenCheckResult([&](TfrmCheckResult& form) {
    listed = FindingsNamed(form, "投标总价(元)");
    QPushButton* fix = form.findChild<QPushButton*>("BtnUpDate");
    offered = fix->isEnabled();
    if (offered)
      QTest::mouseClick(fix, Qt::LeftButton);
    else
      QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_CheckMark");
  const std::vector<std::vector<std::string>> expected = {
      {"投标总价(元)与工程总价不一致", "Prj_BidderPrice", "9000", "9112.4"}};
  EXPECT_EQ(listed, expected);
  ASSERT_TRUE(offered);
  EXPECT_EQ(io_.shown.back().text, "修正完成");
  EXPECT_GT(io_.shown.size(), from);
  EXPECT_EQ(Info(child->Session(), "Prj_BidderPrice"), "9112.4");
  EXPECT_EQ(SummaryTotal(child->Session()), "9112.4");
  Save(w);
  const std::string saved = child->Session().ProjectFileName;
  CloseProject(w);

  child = Open(w, saved);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Info(child->Session(), "Prj_BidderPrice"), "9112.4");
  listed.clear();
  offered = true;
  WhenCheckResult([&](TfrmCheckResult& form) {
    listed = FindingsNamed(form, "投标总价(元)");
    offered = form.findChild<QPushButton*>("BtnUpDate")->isEnabled();
    QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_CheckMark");
  EXPECT_TRUE(listed.empty()) << ::testing::PrintToString(listed);
  EXPECT_FALSE(offered);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// The tender side's 招标控制价(元) the same way: typed 9000 against a computed 9112.4, 生成招标文件
// asks; no writes nothing, yes takes it and writes the tender file, which says it when opened
// again.
TEST_F(HeadlinePriceRoad, ControlPriceIsHeldToTheTotalWhenTheTenderFileIsWritten) {
  StartResult r;
  TFrmChild* child = OpenPricedTender(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  ASSERT_EQ(SummaryTotal(s), "9112.4");
  TypeInfo(*child, "Prj_Qdbj", "9000");
  ASSERT_EQ(Info(s, "Prj_Qdbj"), "9000");
  const std::string question =
      "招标控制价(元)为9,000.00，工程总价为9,112.40，两者不一致。\n是否将招标控制价(元)改为"
      "9,112.40，然后生成招标文件？\n选【否】则不生成招标文件。";
  const std::string tenderFile = root_ + "实验楼.LHZ";
  io_.inputs = {tenderFile};
  io_.answers = {Answer::No};
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  EXPECT_EQ(Questions(from), std::vector<std::string>{question});
  EXPECT_FALSE(fs::exists(tenderFile));
  EXPECT_EQ(r.ctx->setInfo.FileState, 0);  // a tender project being prepared
  EXPECT_EQ(Info(s, "Prj_Qdbj"), "9000");

  io_.answers = {Answer::Yes};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tenderFile));
  EXPECT_EQ(Info(s, "Prj_Qdbj"), "9112.4");
  CloseProject(w);
  child = Open(w, tenderFile);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Info(child->Session(), "Prj_Qdbj"), "9112.4");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
