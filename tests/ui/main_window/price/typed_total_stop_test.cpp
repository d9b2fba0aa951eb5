// A total typed by hand where the fee roll-up fills it is kept (typed_figures_test.cpp), and the
// calculation finds it different from the sum it computes: 生成投标文件 / 生成招标文件 stop on it
// as on every amount that waits for 计算, and the words name it as what it is: which total was
// typed, the typed and the computed figure, what adds it in, and that 修正 puts the computed figure
// in its place. Through the real boxes, grids and buttons of the program, on both editions.
#include "typed_figures_road.h"

namespace tl::test {
namespace {

// The projects of typed_figures_road.h, figures by hand: 单位工程's bill 10 × 100 = 1,000.00 and
// 单位工程2's 2 × 100 = 200.00, each 建筑 specialty (named 建筑) with 9% tax: 1,090.00 and 218.00;
// the summary's 单位工程费用合计 and 工程总价 1,308.00, the bid side's 投标总价 too. Each case
// types one figure, then 生成 stops with the calculation check's question (answered 否): nothing is
// written.
TEST_F(TypedFigures, AGenerationStoppedByATypedTotalNamesItAsTyped) {
  SetConfig("Other", "AccessCode", "k3#m9q-x7");
  const auto [tenderProject, bidProject] = TenderAndBidProjects();
  ASSERT_FALSE(tenderProject.empty() || bidProject.empty());

  const std::string advice =
      "\n点【计算】后在检查结果窗口中点【修正】，手工填写的金额即换为计算值，然后重新生成。"
      "\n是否在检查结果窗口中查看？";
  struct Case {
    const char* name;
    bool tender;
    bool freeEditing;
    std::function<void(TFrmChild&)> type;
    std::string question;  // what 生成 asks
  };
  const Case cases[] = {
      // The unit page's box is 单位工程's 单位工程造价; the summary's 单位工程费用合计 and 工程总价
      // add it in (12,000.00 + 218.00 = 12,218.00 against 1,308.00).
      {"投标：单位工程信息的投标总价 12000", false, false,
       [&](TFrmChild& c) { TypeUnitQuote(c, 0, "12000"); },
       "算术性检查发现3个错误，请确认！\n投标文件未生成。\n其中1个是手工填写的金额："
       "单位工程“单位工程”的单位工程造价填写为12,000.00，计算值为1,090.00；另有2个是由此汇总的"
       "金额。" +
           advice},
      // The specialty's own total: its unit's 单位工程造价 and the summary's two add it in.
      {"投标，二次开发：专业工程信息的专业工程造价 1500", false, true,
       [&](TFrmChild& c) { TypeSpecialtyTotal(c, "1500"); },
       "算术性检查发现4个错误，请确认！\n投标文件未生成。\n其中1个是手工填写的金额："
       "单位工程“单位工程”中专业工程“建筑”的专业工程造价填写为1,500.00，计算值为1,090.00；"
       "另有3个是由此汇总的金额。" +
           advice},
      // Two totals typed, one adding the other in: the specialty's 1,500.00 and over it its
      // unit's 单位工程造价 5,000.00 (M取费表). Each is named as typed; the summary's two rows add
      // them in.
      {"投标，二次开发：专业工程造价 1500，其单位工程造价 5000", false, true,
       [&](TFrmChild& c) {
         Focus(c, UnitItem(c, 0)->child(0));
         ShowPage(c, "ts_Qf");
         TypeIntoFeeCell(c, "TreeList_QF", "变量", "Unit_Total", "金额(元)", "1500");
         Idle(c);
         Focus(c, UnitItem(c, 0));
         ShowPage(c, "TabSheet_MFee");
         TypeIntoFeeCell(c, "TreeList_MFee", "变量", "Single_Total", "金额(元)", "5000");
         Idle(c);
       },
       "算术性检查发现4个错误，请确认！\n投标文件未生成。\n其中2个是手工填写的金额："
       "单位工程“单位工程”中专业工程“建筑”的专业工程造价填写为1,500.00，计算值为1,090.00；"
       "单位工程“单位工程”的单位工程造价填写为5,000.00，计算值为1,090.00；"
       "另有2个是由此汇总的金额。" +
           advice},
      // 单位工程's total typed and 单位工程2's price changed without 计算: the typed total is
      // named;
      // the summary's two rows add it in; six amounts of 单位工程2 wait for 计算 (平整场地 2 × 120
      // = 240.00 for 200.00, its 分部分项工程费, 税金 21.60 on both tables, 专业工程造价 and
      // 单位工程造价 261.60 for 218.00); and the 投标总价 1,308.00 is not the new 工程总价 1,090.00
      // +
      // 261.60 = 1,351.60: 10 rows in the window.
      {"投标：单位工程信息的投标总价 12000，另一单位工程改综合单价", false, false,
       [&](TFrmChild& c) {
         TypeUnitQuote(c, 0, "12000");
         Focus(c, UnitItem(c, 1)->child(0));
         TypeFirstBillPrice(c, "120");
       },
       "算术性检查发现10个错误，请确认！\n投标文件未生成。\n其中1个是手工填写的金额："
       "单位工程“单位工程”的单位工程造价填写为12,000.00，计算值为1,090.00；另有2个是由此汇总的"
       "金额；另有6个是改过单价或工程量而未重新计算的金额；另有投标总价(元)为1,308.00，工程总价为"
       "1,351.60，两者不一致。\n点【计算】后在检查结果窗口中点【修正】即可改正，手工填写的金额换为"
       "计算值，然后重新生成。\n是否在检查结果窗口中查看？"},
      // The summary's 单位工程费用合计 (the 工程总价 follows it: 2,000.00 against 1,308.00).
      {"招标，二次开发：工程项目汇总的单位工程费用合计 2000", true, true,
       [&](TFrmChild& c) { TypeSummaryCell(c, "变量", "Prj_Mon_Total", "合计报价(元)", "2000"); },
       "算术性检查发现2个错误，请确认！\n招标文件未生成。\n其中1个是手工填写的金额："
       "工程项目汇总的单位工程费用合计填写为2,000.00，计算值为1,308.00；另有1个是由此汇总的金额。" +
           advice},
      // Two figures typed on the summary: 单位工程2's 单栋报价 300 (its 单位工程造价; 218.00
      // computed) and over everything the 工程总价 999 (1,308.00 computed). Both are named as
      // typed; only 单位工程费用合计 (1,090.00 + 300.00 = 1,390.00) adds one of them in.
      {"招标，二次开发：单栋报价 300，工程总价 999", true, true,
       [&](TFrmChild& c) {
         TypeSummaryCell(c, "GUID", UnitItemId(c, 1), "单栋报价(元)", "300");
         TypeSummaryCell(c, "变量", "Prj_Sum_Total", "合计报价(元)", "999");
       },
       "算术性检查发现3个错误，请确认！\n招标文件未生成。\n其中2个是手工填写的金额："
       "单位工程“单位工程2”的单位工程造价填写为300.00，计算值为218.00；"
       "工程项目汇总的工程总价填写为999.00，计算值为1,308.00；"
       "另有1个是由此汇总的金额。" +
           advice},
      // The 工程总价 alone typed over its rows' 1,308.00: no quantity or price changed.
      {"招标，二次开发：工程总价 999", true, true,
       [&](TFrmChild& c) { TypeSummaryCell(c, "变量", "Prj_Sum_Total", "合计报价(元)", "999"); },
       "算术性检查发现1个错误，请确认！\n招标文件未生成。\n其中1个是手工填写的金额："
       "工程项目汇总的工程总价填写为999.00，计算值为1,308.00。" +
           advice},
  };
  TypeEachCase(
      cases, {tenderProject, bidProject}, [](TfrmMain&, TFrmChild&, const Case&) {},
      [&](TfrmMain& w, TFrmChild&, const Case& c) {
        const std::string file = root_ + (c.tender ? "改数.LHZ" : "改数.LHT");
        io_.inputs = {file};
        io_.answers = {Answer::No};
        const size_t from = io_.shown.size();
        ClickButton(w, "Btn_ToFile");
        EXPECT_EQ(Questions(from), std::vector<std::string>{c.question})
            << ::testing::PrintToString(Told(from));
        EXPECT_FALSE(fs::exists(file));
        ASSERT_NO_FATAL_FAILURE(CloseProject(w));
      });
}

// What the words promise: 是 opens the check window, whose 修正 puts the computed 1,090.00 in place
// of the typed 12,000.00 (the unit page and the summary show it), and the next 生成投标文件 writes
// the file without a question.
TEST_F(TypedFigures, TheStopsCorrectionPutsTheComputedTotalInPlaceOfTheTypedOne) {
  const auto [tenderProject, bidProject] = TenderAndBidProjects();
  ASSERT_FALSE(tenderProject.empty() || bidProject.empty());
  UseEdition(false);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = Open(w, bidProject);
  ASSERT_NE(child, nullptr);
  TypeUnitQuote(*child, 0, "12000");

  const std::string file = root_ + "宿舍区.LHT";
  io_.inputs = {file};
  io_.answers = {Answer::Yes};  // 是否在检查结果窗口中查看？
  std::vector<std::vector<std::string>> typed;
  WhenCheckResult([&](TfrmCheckResult& form) {
    typed = FindingsOfRule(form, "单位取费-单位工程造价");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
  });
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  ASSERT_EQ(Questions(from).size(), 1u) << ::testing::PrintToString(Told(from));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(
      typed,
      (std::vector<std::vector<std::string>>{{"Single_Total", "单位工程造价", "12000", "1090"}}));
  EXPECT_EQ(Figures(*child),
            "投标总价 1308.00 | 汇总 1090.00×1=1090.00 218.00×1=218.00 1308.00 1308.00 | "
            "单位工程 取费 1090.00×1=1090.00 造价 1090.00 页 1090.00 专业 1090.00 合价 1000.00 | "
            "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00");

  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(Questions(from).empty()) << ::testing::PrintToString(Told(from));
  EXPECT_TRUE(fs::is_regular_file(file));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
