// A figure the user types into a box or a fee table that the roll-up also fills is kept: it stays
// through the idle roll-up, the next node change, 保存 and 打开, and every table that shows it or
// adds it up follows at once by the one rule (a unit's 单位工程造价 and the summary's
// 单位工程费用合计 follow their parts unless typed over; the 工程总价 follows its parts when it
// was their sum). Where the bid side takes nothing (the count boxes), the box is drawn locked.
// Two tables that print one figure print the same: the 规费、税金 form and the unit's total after a
// typed rate, read from the PDF of the forms. Through the real boxes and grids of the program, on
// both editions, free editing off and on (switched with its hot key and code).
#include "typed_figures_road.h"

namespace tl::test {
namespace {

// Worked by hand from the two bills: 平整场地 10 × 100 = 1,000.00 and 2 × 100 = 200.00; the
// shipped 建筑 fee table adds 9% tax and nothing else (no labour, no machines), so the
// specialties come to 1,090.00 and 218.00. Each unit's M取费表 row is its specialty's total times
// its 相同工程数, its 单位工程造价 their sum unless typed over; the unit page's 投标总价 is that
// 单位工程造价; the summary's row is it times 相同栋数, 单位工程费用合计 the rows' sum unless typed
// over, the 工程总价 that plus the (empty) 整体措施项目费 and 其他费用 while it was their sum. The
// bid side's 投标总价 on 2.工程信息 is what 修正 gave it (1,308.00; a price the bidder states,
// which no roll-up moves); the tender side has none. The bills stay as they are.
TEST_F(TypedFigures, ATypedFigureStaysAndEveryTableFollowsIt) {
  SetConfig("Other", "AccessCode", "k3#m9q-x7");
  const auto [tenderProject, bidProject] = TenderAndBidProjects();
  ASSERT_FALSE(tenderProject.empty() || bidProject.empty());

  struct Case {
    const char* name;
    bool tender;
    bool freeEditing;
    std::function<void(TFrmChild&)> type;
    const char* figures;  // right after the typing, and after 保存 + 打开
  };
  const Case cases[] = {
      // The box shows 单位工程's 单位工程造价; 12,000.00 typed is that figure from now on.
      {"投标：单位工程信息的投标总价 12000", false, false,
       [&](TFrmChild& c) { TypeUnitQuote(c, 0, "12000"); },
       "投标总价 1308.00 | 汇总 12000.00×1=12000.00 218.00×1=218.00 12218.00 12218.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 12000.00 页 12000.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // Typed, left, then emptied and left: the figure is the sum of the specialties again.
      {"投标：单位工程信息的投标总价 12000，再清空", false, false,
       [&](TFrmChild& c) {
         TypeUnitQuote(c, 0, "12000");
         TypeIntoBox(c, "edtWorkPrjSum", "");
       },
       "投标总价 1308.00 | 汇总 1090.00×1=1090.00 218.00×1=218.00 1308.00 1308.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 1090.00 页 1090.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // 单位工程2's 单栋报价 on the summary is 单位工程2's 单位工程造价.
      {"投标，二次开发：工程项目汇总的单栋报价 300", false, true,
       [&](TFrmChild& c) { TypeSummaryCell(c, "GUID", UnitItemId(c, 1), "单栋报价(元)", "300"); },
       "投标总价 1308.00 | 汇总 1090.00×1=1090.00 300.00×1=300.00 1390.00 1390.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 1090.00 页 1090.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 300.00 页 300.00 专业 218.00 合价 200.00"},
      // The specialty's 专业工程造价 typed over (the road: the idle roll-up from the fee
      // page): the unit, the summary and the 工程总价 follow.
      {"投标，二次开发：专业工程信息的专业工程造价 1500", false, true,
       [&](TFrmChild& c) { TypeSpecialtyTotal(c, "1500"); },
       "投标总价 1308.00 | 汇总 1500.00×1=1500.00 218.00×1=218.00 1718.00 1718.00 | "
       "单位工程 取费 1500.00×1=1500.00 造价 1500.00 页 1500.00 专业 1500.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // The specialty's row on its unit's fee table is the specialty's figure.
      {"投标，二次开发：M取费表的专业工程金额 2180", false, true,
       [&](TFrmChild& c) { TypeUnitFeeCell(c, "GUID", SpecialtyId(c, 0), "金额(元)", "2180"); },
       "投标总价 1308.00 | 汇总 2180.00×1=2180.00 218.00×1=218.00 2398.00 2398.00 | "
       "单位工程 取费 2180.00×1=2180.00 造价 2180.00 页 2180.00 专业 2180.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // The unit's 单位工程造价 typed over on its fee table stays beside its specialty's row.
      {"投标，二次开发：M取费表的单位工程造价 5000", false, true,
       [&](TFrmChild& c) {
         TypeUnitFeeCell(c, "变量", "Single_Total", "金额(元)", "5000");
         Idle(c);
       },
       "投标总价 1308.00 | 汇总 5000.00×1=5000.00 218.00×1=218.00 5218.00 5218.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 5000.00 页 5000.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // The specialty counted twice on its unit's fee table: 2 × 1,090.00.
      {"招标，二次开发：M取费表的相同工程数 2", true, true,
       [&](TFrmChild& c) { TypeUnitFeeCell(c, "GUID", SpecialtyId(c, 0), "相同工程数", "2"); },
       "投标总价 空 | 汇总 2180.00×1=2180.00 218.00×1=218.00 2398.00 2398.00 | "
       "单位工程 取费 1090.00×2=2180.00 造价 2180.00 页 2180.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // 单位工程费用合计 typed over: the 工程总价, which was its sum, follows it.
      {"招标，二次开发：工程项目汇总的单位工程费用合计 2000", true, true,
       [&](TFrmChild& c) { TypeSummaryCell(c, "变量", "Prj_Mon_Total", "合计报价(元)", "2000"); },
       "投标总价 空 | 汇总 1090.00×1=1090.00 218.00×1=218.00 2000.00 2000.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 1090.00 页 1090.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 218.00 页 218.00 专业 218.00 合价 200.00"},
      // The tender side types the unit's total in free editing only.
      {"招标，二次开发：单位工程信息的投标总价 1500", true, true,
       [&](TFrmChild& c) { TypeUnitQuote(c, 1, "1500"); },
       "投标总价 空 | 汇总 1090.00×1=1090.00 1500.00×1=1500.00 2590.00 2590.00 | "
       "单位工程 取费 1090.00×1=1090.00 造价 1090.00 页 1090.00 专业 1090.00 合价 1000.00 | "
       "单位工程2 取费 218.00×1=218.00 造价 1500.00 页 1500.00 专业 218.00 合价 200.00"},
  };
  TypeEachCase(
      cases, {tenderProject, bidProject},
      [&](TfrmMain&, TFrmChild& child, const Case& c) {
        EXPECT_EQ(Figures(child), c.figures) << "right after";
      },
      [&](TfrmMain& w, TFrmChild& typed, const Case& c) {
        io_.inputs = {root_ + "改数.LH"};
        ASSERT_NO_FATAL_FAILURE(Save(w));
        const std::string saved = typed.Session().ProjectFileName;  // the bid side's 投标文件/
        ASSERT_NO_FATAL_FAILURE(CloseProject(w));
        TFrmChild* child = Open(w, saved);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(Figures(*child), c.figures) << "after 保存 + 打开";
        ASSERT_NO_FATAL_FAILURE(CloseProject(w));
      });
}

// The counts are the tender's: on the bid side the specialty's 相同工程数 (专业工程信息) and the
// unit's 相同栋数 (M取费表, 单位工程信息) are drawn locked (disabled, as the count columns beside
// them are) and a key typed there changes nothing; the tender side types them (M取费表 shows no
// count box there).
TEST_F(TypedFigures, TheBidSideDrawsTheCountBoxesLocked) {
  const auto [tenderProject, bidProject] = TenderAndBidProjects();
  ASSERT_FALSE(tenderProject.empty() || bidProject.empty());
  struct Case {
    bool tender;
    const char* page;
    const char* box;
    bool specialty;  // the box is the specialty's (else the unit's)
    int countAfter;  // the node's count after 3 was typed there
  };
  const Case cases[] = {
      {false, "ts_Qf", "SEUnitQty", true, 1},
      {false, "TabSheet_MFee", "EdtMSameCount", false, 1},
      {false, "ts_SingleProgramPrice", "dxEdit1", false, 1},
      {true, "ts_Qf", "SEUnitQty", true, 3},
      {true, "ts_SingleProgramPrice", "dxEdit1", false, 3},
  };
  OnEachSide([&](TfrmMain& w, bool tender) {
    for (const Case& c : cases) {
      if (c.tender != tender) continue;
      SCOPED_TRACE(std::string(tender ? "招标 " : "投标 ") + c.box);
      TFrmChild* child = Open(w, tender ? tenderProject : bidProject);
      ASSERT_NE(child, nullptr);
      Focus(*child, c.specialty ? UnitItem(*child, 0)->child(0) : UnitItem(*child, 0));
      ShowPage(*child, c.page);
      auto* box = child->findChild<QWidget*>(c.box);
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isVisible());
      EXPECT_EQ(box->isEnabled(), tender);
      QTest::mouseClick(box, Qt::LeftButton);
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(box, Qt::Key_3);
      QTest::keyClick(box, Qt::Key_Return);
      child->TreeListProject()->setFocus();
      QApplication::processEvents();
      const TProjectNode* unit = child->Session().Tree.Root()->children[0].get();
      EXPECT_EQ(c.specialty ? unit->children[0]->specialty->SameCount : unit->unit->SameCount,
                c.countAfter);
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
  });
}

// The 规费、税金 form prints the 规费 and the 税金 the specialty's 取费 table adds into its total.
// On the tender side (垫层 given 人工费 1.00 a m3 in free editing, so that 规费 has a base) the
// 取费 table's 税金 rate is typed 3 and its 规费 rate 20. 生成招标文件 stops, and the check window
// it offers names both differences from the 规费、税金 table (which takes the 取费 table's 税金
// rate and its 规费); 计算 and 修正 put the tables in step, and the PDF the batch makes of the
// tender forms prints the same figures on both; 检查 names the 规费 whose two parts (at their own
// rates) no longer add up to it. By hand: bill 1200 × 3.50 + 8 × 520 = 8,360.00, 人工费 1200 × 1.00
// = 1,200.00 (the base); 安全文明施工费 1,200.00 × 6.82% = 81.84 (措施项目费, on both tables); 规费
// 1,200.00 × 20% = 240.00, its parts 社会保险费 × 21.24% = 254.88 and 住房公积金 × 4.54% = 54.48;
// 税金 (8,360.00 + 81.84 + 240.00) × 3% = 260.4552, printed 260.46; 专业工程造价 8,360.00 + 81.84 +
// 240.00 + 260.46 = 8,942.30, the unit's total; the form's 合计 240.00 + 260.46 = 500.46.
TEST_F(TypedFigures, TheFeesAndTaxesFormPrintsTheFeeTablesFigures) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  SetConfig("Other", "AccessCode", "k3#m9q-x7");
  SetConfig("Other", "NeedMend", "1");  // supplements offered: the button stays for the next try
  StartResult r;
  TFrmChild* child = OpenPricedTender(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
  ShowBill(*child);
  {
    TreeList& bill = *child->Session().Grid("TreeList_Section");
    QTreeView* view = child->GridView("TreeList_Section");
    TypeIntoCell(*view,
                 qobject_cast<TTreeListModel*>(view->model())
                     ->IndexOf(bill.Top(0), bill.FindColumnByCaption("单价:人工费")),
                 "1");
  }
  ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
  Focus(*child, UnitItem(*child, 0)->child(0));
  ShowPage(*child, "ts_Qf");
  ASSERT_NO_FATAL_FAILURE(
      TypeIntoFeeCell(*child, "TreeList_QF", "变量", "Unit_Tax", "费率(%)", "3"));
  ASSERT_NO_FATAL_FAILURE(
      TypeIntoFeeCell(*child, "TreeList_QF", "变量", "Unit_RuleFee", "费率(%)", "20"));

  using Rows = std::vector<std::vector<std::string>>;
  const Rows taxRate = {{"Tax_Zzs", "税金", "9", "3"}};
  const Rows ruleFee = {{"Tax_Gf", "规费", "0", "240"}};
  // Not generated: the window it offers lists the two differences among the stale amounts.
  const std::string tenderFile = root_ + "实验楼.LHZ";
  Rows tax, rule;
  WhenCheckResult([&](TfrmCheckResult& form) {
    tax = FindingsOfRule(form, "规费税金-税金费率=取费表税金费率");
    rule = FindingsOfRule(form, "规费税金-规费");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  io_.inputs = {tenderFile};
  io_.answers = {Answer::Yes};  // 是否在检查结果窗口中查看？
  const size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  bool stopped = false;
  for (size_t i = from; i < io_.shown.size(); ++i)
    stopped = stopped || io_.shown[i].text.find("\n招标文件未生成。\n") != std::string::npos;
  EXPECT_TRUE(stopped) << ::testing::PrintToString(Told(from));
  EXPECT_FALSE(fs::exists(tenderFile));
  EXPECT_EQ(tax, taxRate);
  EXPECT_EQ(rule, ruleFee);

  // 计算 names them too; 修正 puts the tables in step.
  tax.clear();
  rule.clear();
  WhenCheckResult([&](TfrmCheckResult& form) {
    tax = FindingsOfRule(form, "规费税金-税金费率=取费表税金费率");
    rule = FindingsOfRule(form, "规费税金-规费");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_CalMark");
  EXPECT_EQ(tax, taxRate);
  EXPECT_EQ(rule, ruleFee);

  const std::string pdfText = BatchPdfText(w, root_ + "招标报表.pdf");
  ASSERT_FALSE(pdfText.empty());
  using Lines = std::vector<std::string>;
  // The unit's total (单位工程招标控制价汇总表), which holds 税金 260.46, and its 规费.
  const std::string unit = "单位工程招标控制价汇总表";
  EXPECT_EQ(LinesOf(pdfText, unit, "单位工程造价"), (Lines{"1 单位工程造价 8,942.30"}));
  EXPECT_EQ(LinesOf(pdfText, unit, "其中:规费"), (Lines{"1.2 其中:规费 240.00"}));
  // The 规费、税金 form: the same 规费 and 税金, and its 合计 is theirs (规费's two parts are in
  // it).
  const std::string form = "规费、税金项目清单与计价表";
  EXPECT_EQ(LinesOf(pdfText, form, " 规费 "), (Lines{"1 规费 1.1+1.2 240.00"}));
  EXPECT_EQ(LinesOf(pdfText, form, "社会保险费"),
            (Lines{"1.1 社会保险费 分部分项和技术措施项目人工费+机械费 21.24 254.88"}));
  EXPECT_EQ(LinesOf(pdfText, form, "住房公积金"),
            (Lines{"1.2 住房公积金 分部分项和技术措施项目人工费+机械费 4.54 54.48"}));
  EXPECT_EQ(LinesOf(pdfText, form, " 税金 "), (Lines{"2 税金 3.00 260.46"}));
  EXPECT_EQ(LinesOf(pdfText, form, "合计"), (Lines{"合计 500.46"}));
  // The organisation measures' 安全文明施工费 is the unit's 其中:安全文明施工基本费.
  EXPECT_EQ(LinesOf(pdfText, unit, "安全文明施工基本费"),
            (Lines{"1.1 其中:安全文明施工基本费 81.84"}));
  EXPECT_EQ(LinesOf(pdfText, "措施项目清单与计价表（一）", "安全文明施工费"),
            (Lines{"安全文明施工费(基本费) 6.82 81.84"}));

  // 检查 names the 规费 its two parts do not add up to.
  Rows parts;
  WhenCheckResult([&](TfrmCheckResult& form) {
    parts = FindingsOfRule(form, "规费税金-社会保险费与住房公积金之和不等于规费");
    QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_CheckMark");
  EXPECT_EQ(parts, (Rows{{"Tax_Gf", "规费", "240", ""}}));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
