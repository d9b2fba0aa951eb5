// Every command that changes a quantity, a price, a rate or the bill, on a computed and saved
// project of each side, in the program started over the shipped program folder: the figures each
// page shows right after it and after 保存 + 打开, and the line above the pages that says the
// amounts wait for 计算. A command that brings a bill, prices or rates from a file (导入Excel,
// 导入标准接口数据, 导入模板) ends with the amounts computed; a number typed or a row deleted
// leaves them as they were, and every page says they wait until 计算 and 修正 have run.
//
// Built twice: into the tests folder, where 导入标准接口数据 runs the standard-interface importer,
// and into the binary folder beside XchgIO.Dll, where it runs the interchange library.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/excel_import_driver.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/xchgio_build.h"
#include "tests/ui/main_window/price/bid_road.h"

namespace tl::test {
namespace {

class FiguresRoads : public HeadlinePriceRoad {
 protected:
  void SetUp() override {
    HeadlinePriceRoad::SetUp();
    ASSERT_TRUE(LibraryAsBuilt());
    file_ = root_ + "试算.LH";
  }

  static std::string Money(const std::string& text) { return ShownMoney(text); }
  static void ShowPage(TFrmChild& c, const char* sheet) {
    c.PageControl("pgc_Main")->setCurrentWidget(c.findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }
  static void Focus(TFrmChild& c, QTreeWidgetItem* item) {
    c.TreeListProject()->setCurrentItem(item);
    QApplication::processEvents();
  }
  static QTreeWidgetItem* Specialty(TFrmChild& c) { return Root(c)->child(0)->child(0); }

  // " 待计算" when the line above the pages is there to read on the page shown, else "".
  static std::string Word(TFrmChild& c) {
    auto* line = c.findChild<QLabel*>("AmountsWaitLine");
    if (!line || !line->isVisible()) return "";
    EXPECT_EQ(line->text().toStdString(),
              "本工程有改动后尚未重新计算的金额：合价、取费表和汇总的数字还不是最新的。"
              "请点【计算】，再在检查结果窗口中点【修正】。");
    return " 待计算";
  }
  // The cell under `caption` of the row of `grid` whose 变量 is `variable`, as money.
  static std::string Fee(TFrmChild& c, const char* grid, const char* variable,
                         const char* caption = "金额(元)") {
    return Money(ShownCell(c, grid, RowOfVariable(*c.Session().Grid(grid), variable), caption));
  }
  // What the user reads, page by page, to the cent: the bill (名称 工程量×综合单价=合价 per
  // row), 专业工程信息's fee table (分部分项工程费, 税金 with its rate, 专业工程造价), the unit's
  // M取费表 (the specialty's row, 单位工程费用) and 单位工程信息's 投标总价, 3.工程项目汇总 (the
  // unit's row, 工程总价) and 2.工程信息's 投标总价; each page followed by the word when it says
  // the amounts wait.
  static std::string Figures(TFrmChild& c) {
    TProjectSession& s = c.Session();
    Focus(c, Specialty(c));
    ShowPage(c, "ts_SubSection");
    const TreeList& bill = *s.Grid("TreeList_Section");
    std::string out = "清单";
    for (size_t i = 0; i < bill.TopCount(); ++i) {
      const TreeListNode* row = bill.Top(i);
      out += " " + ShownCell(c, "TreeList_Section", row, "项目名称") + " " +
             Money(ShownCell(c, "TreeList_Section", row, "工程量")) + "×" +
             Money(ShownCell(c, "TreeList_Section", row, "综合单价(元)")) + "=" +
             Money(ShownCell(c, "TreeList_Section", row, "合价(元)"));
    }
    out += Word(c);
    ShowPage(c, "ts_Qf");
    out += " | 取费 " + Fee(c, "TreeList_QF", "Unit_Section_Total") + " 税金" +
           Fee(c, "TreeList_QF", "Unit_Tax", "费率(%)") + "%=" + Fee(c, "TreeList_QF", "Unit_Tax") +
           " 造价 " + Fee(c, "TreeList_QF", "Unit_Total") + Word(c);
    Focus(c, Root(c)->child(0));
    ShowPage(c, "TabSheet_MFee");
    const TreeList& fees = *s.Grid("TreeList_MFee");
    const int guid = fees.FindColumnByCaption("GUID");
    out += " | 单位";
    for (const TreeListNode* n : fees.PreOrder())
      if (guid >= 0 && !n->Text(size_t(guid)).empty())
        out += " " + Money(ShownCell(c, "TreeList_MFee", n, "金额(元)"));
    out += " " + Fee(c, "TreeList_MFee", "Single_Total") + Word(c);
    ShowPage(c, "ts_SingleProgramPrice");
    out += " " + Money(c.findChild<QLineEdit*>("edtWorkPrjSum")->text().toStdString()) + Word(c);
    Focus(c, Root(c));
    ShowPage(c, "ts_gcxmhz");
    const TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const int unitCol = summary.FindColumnByCaption("GUID");
    out += " | 汇总";
    for (const TreeListNode* n : summary.PreOrder())
      if (unitCol >= 0 && n->Text(size_t(unitCol)) == s.Tree.Root()->children[0]->unit->UnitId)
        out += " " + Money(ShownCell(c, "TreeList_WorkPrjInfo", n, "合计报价(元)"));
    out += " " + Fee(c, "TreeList_WorkPrjInfo", "Prj_Sum_Total", "合计报价(元)") + Word(c);
    ShowPage(c, "ts_PrjInfo");
    const std::string price =
        ShownCell(c, "TreeList_ProjectInfo", InfoRow(s, "Prj_BidderPrice"), "内容");
    out += " | 投标总价 " + (price.empty() ? std::string("空") : Money(price)) + Word(c);
    return out;
  }

  // `text` typed into the cell under `caption` of the bill row `row` (0: 垫层, 1: 矩形柱).
  void TypeIntoBill(TFrmChild& c, size_t row, const char* caption, const char* text) {
    Focus(c, Specialty(c));
    ShowPage(c, "ts_SubSection");
    TreeList& bill = *c.Session().Grid("TreeList_Section");
    ASSERT_LT(row, bill.TopCount());
    QTreeView* view = c.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TypeIntoCell(*view, model->IndexOf(bill.Top(row), bill.FindColumnByCaption(caption)), text);
  }
  // 税金's 费率 on 专业工程信息 typed over.
  void TypeTaxRate(TFrmChild& c, const char* rate) {
    Focus(c, Specialty(c));
    ShowPage(c, "ts_Qf");
    TreeList& qf = *c.Session().Grid("TreeList_QF");
    QTreeView* view = c.GridView("TreeList_QF");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TypeIntoCell(*view,
                 model->IndexOf(RowOfVariable(qf, "Unit_Tax"), qf.FindColumnByCaption("费率(%)")),
                 rate);
  }
  // The focused grid row deleted with the bill page's 删除 (确定 to the question).
  void DeleteBillRow(TFrmChild& c, size_t row) {
    Focus(c, Specialty(c));
    ShowPage(c, "ts_SubSection");
    TreeList& bill = *c.Session().Grid("TreeList_Section");
    QTreeView* view = c.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const QModelIndex cell = model->IndexOf(bill.Top(row), bill.FindColumnByCaption("项目名称"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    io_.answers = {Answer::Yes};
    QAction* del = c.findChild<QAction*>("actTreeListDelete");
    ASSERT_NE(del, nullptr);
    del->trigger();
    io_.answers.clear();
  }
  // Free editing on or off, with the controls that exist only in it (the access code's road is
  // tested with the window).
  static void FreeEditing(TFrmChild& c, bool on) {
    c.Session().GridBinder->SetFreeEdit(on);
    c.Session().SetupGrids();
    c.SetupGrids();
    c.RefreshViews();
    QApplication::processEvents();
  }

  // The bill page's 导出到Excel into `workbook`.
  void ExportBill(TFrmChild& c, const std::string& workbook) {
    Focus(c, Specialty(c));
    ShowPage(c, "ts_SubSection");
    io_.inputs = {workbook};
    auto* button = c.findChild<QPushButton*>("ts_SubSection_ExportExcel");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(fs::is_regular_file(workbook));
  }
  // The bill page's 导入Excel of `workbook`: 自动设置 and 确定 in the import form, 确定 in the
  // progress dialog and once the import ran; the questions answered 确定.
  void ImportBill(TFrmChild& c, const std::string& workbook) {
    Focus(c, Specialty(c));
    ShowPage(c, "ts_SubSection");
    auto* button = c.findChild<QToolButton*>("ts_SubSection_ImportExcel");
    ASSERT_NE(button, nullptr);
    io_.inputs = {workbook};
    io_.answers = {Answer::Ok, Answer::Ok};
    // The bid side matches the sheet's rows to the tender's bill by 项目编码.
    ASSERT_NO_FATAL_FAILURE(
        ImportThroughForm(button, c.Session().TenderSide() ? nullptr : "项目编码"));
    io_.answers.clear();
  }
  // 导出标准接口数据 / 导入标准接口数据 from the project node's menu (the import's question
  // answered 确定).
  void ExportXml(TFrmChild& c, const std::string& xml) {
    io_.inputs = {xml};
    ChooseFromTreeMenu(c, Root(c), "N2");
    ASSERT_TRUE(fs::is_regular_file(xml));
  }
  void ImportXml(TFrmChild& c, const std::string& xml) {
    io_.inputs = {xml};
    io_.answers = {Answer::Ok};
    ChooseFromTreeMenu(c, Root(c), "XML2");
    io_.answers.clear();
  }
  // 专业工程信息's 导出取费表 / 导入取费表 (free editing shows them).
  void FeeTemplate(TFrmChild& c, const char* button, const std::string& file) {
    FreeEditing(c, true);
    Focus(c, Specialty(c));
    ShowPage(c, "ts_Qf");
    auto* b = c.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isVisible()) << button;
    io_.inputs = {file};
    io_.answers = {Answer::Yes};
    QTest::mouseClick(b, Qt::LeftButton);
    io_.answers.clear();
    FreeEditing(c, false);
  }

  // The project as saved opened again, what was done to it since left unsaved.
  TFrmChild* Again(TfrmMain& w) {
    CloseProject(w);
    return OpenProject(w, file_, "468");
  }

  std::string file_;
};

// The tender project 实验楼 (垫层 1200 m3 at 3.50, 矩形柱 8 m3 at 520) and the bid project made
// from its tender file (the same prices typed, the price filled by 修正), each computed and saved.
// By hand: the bill 4,200.00 + 4,160.00 = 8,360.00; the shipped 建筑 fee table adds 税金 9 % of it
// (its rule fees go on labour and machinery, which the rows have none of): 752.40, 专业工程造价
// 9,112.40, which is the unit's and the project's total. Every case starts from the saved
// project; its figures are read right after the command and again after 保存 + 打开.
TEST_F(FiguresRoads, EveryCommandShowsTheComputedFiguresOrSaysTheyWait) {
  const std::string workbook = root_ + "清单.xlsx", xml = root_ + "实验楼.XML",
                    feeTemplate = root_ + "税金三.QF";
  struct Case {
    const char* name;
    bool bid;
    std::function<TFrmChild*(TfrmMain&, TFrmChild&)> run;  // the window afterwards
    const char* figures;
  };
  // 垫层 1300 × 3.50 = 4,550.00: 8,710.00, 税金 783.90, 9,493.90.
  const char* quantity1300 =
      "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 税金9.00%=783.90 "
      "造价 9493.90 | 单位 9493.90 9493.90 9493.90 | 汇总 9493.90 9493.90 | 投标总价 空";
  // 垫层 1200 × 3.30 = 3,960.00: 8,120.00, 税金 730.80, 8,850.80, and the price with it.
  const char* bid330 =
      "清单 垫层 1200.00×3.30=3960.00 矩形柱 8.00×520.00=4160.00 | 取费 8120.00 税金9.00%=730.80 "
      "造价 8850.80 | 单位 8850.80 8850.80 8850.80 | 汇总 8850.80 8850.80 | 投标总价 8850.80";
  const Case cases[] = {
      {"工程量 typed", false,
       [&](TfrmMain&, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         return &c;
       },
       "清单 垫层 1300.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金9.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 空 待计算"},
      {"工程量 typed in free editing", false,
       [&](TfrmMain&, TFrmChild& c) {
         FreeEditing(c, true);
         TypeIntoBill(c, 0, "工程量", "1300");
         FreeEditing(c, false);
         return &c;
       },
       "清单 垫层 1300.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金9.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 空 待计算"},
      {"综合单价 typed", false,
       [&](TfrmMain&, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.20");
         return &c;
       },
       "清单 垫层 1200.00×3.20=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金9.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 空 待计算"},
      {"税金 费率 typed", false,
       [&](TfrmMain&, TFrmChild& c) {
         TypeTaxRate(c, "3");
         return &c;
       },
       "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金3.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 空 待计算"},
      {"删除 矩形柱", false,
       [&](TfrmMain&, TFrmChild& c) {
         DeleteBillRow(c, 1);
         return &c;
       },
       "清单 垫层 1200.00×3.50=4200.00 待计算 | 取费 8360.00 税金9.00%=752.40 造价 9112.40 待计算 "
       "| "
       "单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 9112.40 9112.40 待计算 | 投标总价 空 "
       "待计算"},
      {"工程量 typed, 计算 and 修正", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         EXPECT_TRUE(CalculateAndCorrect(w).correctable);
         return &c;
       },
       quantity1300},
      // A workbook of the bill with 垫层 1300 whose 合价 was never computed (4,200.00).
      {"导入Excel", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         ExportBill(c, workbook);
         TFrmChild* again = Again(w);
         ImportBill(*again, workbook);
         return again;
       },
       quantity1300},
      // The project's export with 垫层 1300 whose 合价 was never computed (4,200.00; the tender
      // side's export through the interchange library leaves prices and amounts out).
      {"导入标准接口数据", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         ExportXml(c, xml);
         TFrmChild* again = Again(w);
         ImportXml(*again, xml);
         return again;
       },
       quantity1300},
      // A fee table whose 税金 is 3 %, its amounts from before: 250.80, 8,610.80.
      {"导入取费表", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeTaxRate(c, "3");
         FeeTemplate(c, "SB_QFALL_Export", feeTemplate);
         TFrmChild* again = Again(w);
         FeeTemplate(*again, "SB_QFALL_Import", feeTemplate);
         return again;
       },
       "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金3.00%=250.80 "
       "造价 8610.80 | 单位 8610.80 8610.80 8610.80 | 汇总 8610.80 8610.80 | 投标总价 空"},
      // A file that is no template: nothing comes, the fee table stays as it was.
      {"导入取费表 of a file that is no template", false,
       [&](TfrmMain&, TFrmChild& c) {
         std::ofstream(feeTemplate, std::ios::binary) << std::string(64, '\xff');
         FeeTemplate(c, "SB_QFALL_Import", feeTemplate);
         EXPECT_EQ(io_.shown.empty() ? "" : io_.shown.back().text, "模板导入失败！");
         return &c;
       },
       "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
       "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 空"},
      {"综合单价 typed on the bid side", true,
       [&](TfrmMain&, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         return &c;
       },
       "清单 垫层 1200.00×3.30=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金9.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 9112.40 待计算"},
      {"综合单价 typed on the bid side, 计算 and 修正", true,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         EXPECT_TRUE(CalculateAndCorrect(w).correctable);
         return &c;
       },
       bid330},
      {"导入Excel of prices on the bid side", true,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         ExportBill(c, workbook);
         TFrmChild* again = Again(w);
         ImportBill(*again, workbook);
         return again;
       },
       bid330},
      {"导入标准接口数据 on the bid side", true,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         ExportXml(c, xml);
         TFrmChild* again = Again(w);
         ImportXml(*again, xml);
         return again;
       },
       bid330},
  };

  // The two saved projects.
  const std::string tenderProject = root_ + "实验楼（招标）.LH",
                    bidProject = root_ + "实验楼（投标）.LH";
  {
    StartResult r;
    TFrmChild* child = OpenPricedBid(r);
    ASSERT_NE(child, nullptr);
    ASSERT_NO_FATAL_FAILURE(Save(*r.mainWindow));
    fs::copy_file(child->Session().ProjectFileName, bidProject);
    ASSERT_NO_FATAL_FAILURE(CloseProject(*r.mainWindow));
    EXPECT_TRUE(r.mainWindow->close());
  }
  for (const bool bid : {false, true}) {
    UseEdition(!bid);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    if (!bid) {
      TFrmChild* child = NewTenderProject(w, "3.50", "520");
      ASSERT_NE(child, nullptr);
      io_.inputs = {tenderProject};
      ASSERT_NO_FATAL_FAILURE(Save(w));
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
    for (const Case& c : cases) {
      if (c.bid != bid) continue;
      SCOPED_TRACE(c.name);
      fs::copy_file(bid ? bidProject : tenderProject, file_, fs::copy_options::overwrite_existing);
      fs::remove(workbook);
      fs::remove(xml);
      fs::remove(feeTemplate);
      TFrmChild* child = OpenProject(w, file_, "468");
      ASSERT_NE(child, nullptr);
      io_.shown.clear();
      child = c.run(w, *child);
      ASSERT_NE(child, nullptr);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      std::string said;
      for (const auto& m : io_.shown) said += "[" + m.kind + "] " + m.text + "\n";
      EXPECT_EQ(Figures(*child), c.figures) << said;
      io_.inputs = {file_};
      ASSERT_NO_FATAL_FAILURE(Save(w));
      const std::string saved = child->Session().ProjectFileName;  // the bid side's 投标文件/
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
      child = OpenProject(w, saved, "468");
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(Figures(*child), c.figures) << "after 保存 + 打开";
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
    EXPECT_TRUE(w.close());
  }
}

}  // namespace
}  // namespace tl::test
