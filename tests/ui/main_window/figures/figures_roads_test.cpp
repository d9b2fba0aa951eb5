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

#include "platform/edf/edf_container.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/project/import_run.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/bus_conf.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tests/common/excel_import_driver.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/write_watch.h"
#include "tests/common/xchgio_build.h"
#include "tests/costhub/costhub_fixture.h"
#include "tests/ui/main_window/price/generation_road.h"

namespace tl::test {
namespace {

class FiguresRoads : public GenerationRoad {
 protected:
  void SetUp() override {
    GenerationRoad::SetUp();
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
  // 保存 (its file dialog answered `as`), 关闭 and 打开 of the file it saved (`savedAt` when
  // given): every page shows `figures` again. The project is closed at the end.
  void ExpectFiguresAfterSaveAndReopen(TfrmMain& w, TFrmChild& child, const std::string& as,
                                       const std::string& figures,
                                       const std::string& savedAt = "") {
    io_.inputs = {as};
    ASSERT_NO_FATAL_FAILURE(Save(w));
    const std::string saved = child.Session().ProjectFileName;
    if (!savedAt.empty()) ASSERT_EQ(saved, savedAt);
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    TFrmChild* again = OpenProject(w, saved, "468");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Figures(*again), figures) << "after 保存 + 打开";
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }
  // `project` copied afresh to the file the cases work on, the files an earlier case exported
  // (`exported`) removed, and opened.
  TFrmChild* OpenAfresh(TfrmMain& w, const std::string& project,
                        std::initializer_list<std::string> exported) {
    fs::copy_file(project, file_, fs::copy_options::overwrite_existing);
    for (const std::string& f : exported) fs::remove(f);
    return OpenProject(w, file_, "468");
  }
  // The priced bid project saved as 实验楼（投标）.LH; then, in each side's edition, the tender
  // project of SaveNewTender saved as 实验楼（招标）.LH and every case of the side (`bid`) run on
  // its side's project opened afresh (OpenAfresh): `run(w, child, c)`. A fatal failure in a case
  // ends the whole run, as an assertion in the loop ends the test.
  template <class Case, size_t N, class Run>
  void OnEachSide(const Case (&cases)[N], std::initializer_list<std::string> exported, Run run) {
    const std::string tenderProject = root_ + "实验楼（招标）.LH",
                      bidProject = root_ + "实验楼（投标）.LH";
    ASSERT_NO_FATAL_FAILURE(SavePricedBid(bidProject));
    for (const bool bid : {false, true}) {
      UseEdition(!bid);
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TfrmMain& w = *r.mainWindow;
      if (!bid) ASSERT_NO_FATAL_FAILURE(SaveNewTender(w, tenderProject));
      for (const Case& c : cases) {
        if (c.bid != bid) continue;
        SCOPED_TRACE(c.name);
        TFrmChild* child = OpenAfresh(w, bid ? bidProject : tenderProject, exported);
        ASSERT_NE(child, nullptr);
        run(w, child, c);
        if (::testing::Test::HasFatalFailure()) return;
      }
      EXPECT_TRUE(w.close());
    }
  }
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
  static void FreeEditing(TFrmChild& c, bool on) { SetFreeEditing(c, on); }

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
    ClickInFreeEditing(
        c, io_,
        [&] {
          Focus(c, Specialty(c));
          ShowPage(c, "ts_Qf");
        },
        button, file);
  }

  // 3.工程项目汇总's 导出模版 / 导入模版 (free editing shows them).
  void SummaryTemplate(TFrmChild& c, const char* button, const std::string& file) {
    ClickInFreeEditing(
        c, io_,
        [&] {
          Focus(c, Root(c));
          ShowPage(c, "ts_gcxmhz");
        },
        button, file);
  }

  // A figure typed where the roll-up fills it, in free editing on the tender side (the bid side
  // types the unit's total without it): the unit page's 投标总价, 3.工程项目汇总's 单栋报价 of the
  // unit, or its 工程总价; or, in free editing on both sides, the specialty's 专业工程造价 on
  // 专业工程信息 or its 金额 on the unit's M取费表 ("M取费表金额"). The box is left, the cell's
  // editor closed with Enter.
  void TypeFigure(TFrmChild& c, const char* where, const char* text) {
    const bool tender = c.Session().TenderSide();
    const std::string what = where;
    if (tender || what != "投标总价") FreeEditing(c, true);
    if (what == "专业工程造价" || what == "M取费表金额") {
      const bool own = what == "专业工程造价";
      Focus(c, own ? Specialty(c) : Root(c)->child(0));
      ShowPage(c, own ? "ts_Qf" : "TabSheet_MFee");
      const char* name = own ? "TreeList_QF" : "TreeList_MFee";
      TreeList& fees = *c.Session().Grid(name);
      TreeListNode* row =
          own ? RowOfVariable(fees, "Unit_Total")
              : FindNodeByText(
                    fees, size_t(fees.FindColumnByCaption("GUID")),
                    c.Session().Tree.Root()->children[0]->children[0]->specialty->FileId);
      ASSERT_NE(row, nullptr) << where;
      QTreeView* view = c.GridView(name);
      auto* model = qobject_cast<TTreeListModel*>(view->model());
      TypeIntoCell(*view, model->IndexOf(row, fees.FindColumnByCaption("金额(元)")), text);
    } else if (what == "投标总价") {
      Focus(c, Root(c)->child(0));
      ShowPage(c, "ts_SingleProgramPrice");
      auto* box = c.findChild<QLineEdit*>("edtWorkPrjSum");
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isVisible() && box->isEnabled());
      if (QApplication::activeWindow() != c.window()) QApplication::setActiveWindow(c.window());
      box->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, text);
      QTest::keyClick(box, Qt::Key_Return);
      c.TreeListProject()->setFocus();
      QApplication::processEvents();
    } else {
      Focus(c, Root(c));
      ShowPage(c, "ts_gcxmhz");
      TreeList& summary = *c.Session().Grid("TreeList_WorkPrjInfo");
      TreeListNode* row =
          what == "工程总价"
              ? RowOfVariable(summary, "Prj_Sum_Total")
              : FindNodeByText(summary, size_t(summary.FindColumnByCaption("GUID")),
                               c.Session().Tree.Root()->children[0]->unit->UnitId);
      ASSERT_NE(row, nullptr) << where;
      QTreeView* view = c.GridView("TreeList_WorkPrjInfo");
      auto* model = qobject_cast<TTreeListModel*>(view->model());
      TypeIntoCell(*view,
                   model->IndexOf(row, summary.FindColumnByCaption(
                                           what == "工程总价" ? "合计报价(元)" : "单栋报价(元)")),
                   text);
    }
    if (tender || what != "投标总价") FreeEditing(c, false);
  }
  // Saved and opened again: the typed figure is the project's.
  // The priced bid project (OpenPricedBid) saved and kept as `to`.
  void SavePricedBid(const std::string& to) {
    StartResult r;
    TFrmChild* child = OpenPricedBid(r);
    ASSERT_NE(child, nullptr);
    ASSERT_NO_FATAL_FAILURE(Save(*r.mainWindow));
    fs::copy_file(child->Session().ProjectFileName, to);
    ASSERT_NO_FATAL_FAILURE(CloseProject(*r.mainWindow));
    EXPECT_TRUE(r.mainWindow->close());
  }
  // A new tender project with 垫层 at 3.50 and 矩形柱 at 520, saved as `to` and closed.
  void SaveNewTender(TfrmMain& w, const std::string& to) {
    TFrmChild* child = NewTenderProject(w, "3.50", "520");
    ASSERT_NE(child, nullptr);
    io_.inputs = {to};
    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }
  // The tender project 实验楼 of SaveNewTender without prices: its tender file `tender` issued;
  // then 垫层's 工程量 1300 (or `change`), 计算 + 修正, and its supplement `supplement` issued
  // (supplements offered).
  void IssueTenderAndSupplement(const std::string& tender, const std::string& supplement,
                                const std::function<void(TFrmChild&)>& change = {}) {
    UseEdition(true);
    ASSERT_NO_FATAL_FAILURE(SetConfig("Other", "NeedMend", "1"));
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewTenderProject(w, "", "");
    ASSERT_NE(child, nullptr);
    io_.inputs = {tender};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tender));
    // The issued tender file, as the bidder received it: the supplement's issue writes over it.
    const std::string received = root_ + "received.LHZ";
    fs::copy_file(tender, received, fs::copy_options::overwrite_existing);
    if (change) {
      ASSERT_NO_FATAL_FAILURE(change(*child));
      CalculateAndCorrect(w);
    } else {
      ASSERT_NO_FATAL_FAILURE(TypeIntoBill(*child, 0, "工程量", "1300"));
      EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    }
    io_.inputs = {supplement};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(supplement));
    fs::copy_file(received, tender, fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    EXPECT_TRUE(w.close());
  }
  // The package edition's supplement as the bidder receives it: the supplement `supplement`
  // (IssueTenderAndSupplement's, kept as the tender project 包/实验楼.LH) opened in the tender
  // package edition, its explanation imported and its next supplement generated as the package
  // 实验楼补充.zbs; that package's project file handed out by the tender platform as the document
  // `document` (.补充文件).
  void IssuePackageSupplement(const std::string& supplement, const std::string& document) {
    UseEdition(true);
    ASSERT_NO_FATAL_FAILURE(SetConfig("Other", "NeedMend", "1"));
    ASSERT_NO_FATAL_FAILURE(SetConfig("Other", "FileToZBS", "1"));
    {
      fs::create_directories(root_ + "包");
      fs::copy_file(supplement, root_ + "包/实验楼.LH", fs::copy_options::overwrite_existing);
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TfrmMain& w = *r.mainWindow;
      TFrmChild* child = Open(w, root_ + "包/实验楼.LH");
      ASSERT_NE(child, nullptr);
      ASSERT_NO_FATAL_FAILURE(ImportExplanation(*child, true));
      const std::string package = root_ + "包/实验楼补充.zbs";
      io_.inputs = {package};
      ClickButton(w, "Btn_ToFile");
      ASSERT_TRUE(fs::is_regular_file(package)) << Told();
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
      EXPECT_TRUE(w.close());
      const std::string unpacked = root_ + "包/补充/";
      ASSERT_TRUE(UnzipFile(r.ctx->zipSignatures, package, unpacked, "kq5837"));
      TBusConf conf;
      ASSERT_TRUE(conf.Load(unpacked + "BusConf.xml"));
      std::ifstream in(unpacked + BusConfProjectFileName(conf), std::ios::binary);
      const std::string project((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
      ASSERT_FALSE(project.empty());
      edf::EdfWriter doc;
      ASSERT_TRUE(doc.AddParam("DocumentIdentifier", "ZB-2026-001"));
      ASSERT_TRUE(doc.AddParam("DocumentAdditionalVersion", "2"));
      ASSERT_TRUE(
          doc.AddStream("summary",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Summary>"
                        "<Item MarkCode=\"Prj_ProjectName\" Content=\"实验楼\"/></Summary>"));
      ASSERT_TRUE(doc.AddStream("BUSINESS_LH", project));
      fs::create_directories(fs::path(document).parent_path());
      std::string error;
      ASSERT_TRUE(doc.Save(document, &error)) << error;
    }
    ASSERT_NO_FATAL_FAILURE(SetConfig("Other", "FileToZBS", "0"));
  }
  // 导入标书 of `supplement` (its password 468), and in "选择已有工程文件" the saved bid project
  // `bidProject` given and 确定.
  TFrmChild* ImportSupplement(TfrmMain& w, const std::string& supplement,
                              const std::string& bidProject) {
    io_.inputs = {supplement, "468"};
    WhenModal([](QWidget* m) { return qobject_cast<TPackDialog*>(m) != nullptr; },
              [bidProject](QWidget* modal) {
                auto* dialog = qobject_cast<TPackDialog*>(modal);
                // The path is put into the field whole: key clicks type no characters beyond
                // ASCII.
                dialog->LHFileName()->setText(QString::fromStdString(bidProject));
                QTest::mouseClick(dialog->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
              });
    w.Action("N_1")->trigger();
    return w.ProjectWindow();
  }
  TFrmChild* SavedAndOpened(TfrmMain& w, TFrmChild& c) {
    io_.inputs = {file_};
    Save(w);
    const std::string saved = c.Session().ProjectFileName;
    CloseProject(w);
    return OpenProject(w, saved, "468");
  }
  // The bid project priced from `tenderFile` (OpenPricedBid), the figure `where` typed `text`
  // (TypeFigure; nothing when `where` is empty), saved into 投标文件/ and kept aside as `to`.
  void KeepPricedBid(const std::string& tenderFile, const char* where, const char* text,
                     const std::string& to) {
    StartResult r;
    TFrmChild* child = OpenPricedBid(r, "9112.4", tenderFile);
    ASSERT_NE(child, nullptr);
    if (*where) ASSERT_NO_FATAL_FAILURE(TypeFigure(*child, where, text));
    ASSERT_NO_FATAL_FAILURE(Save(*r.mainWindow));
    ASSERT_EQ(child->Session().ProjectFileName, home_ + "投标文件/实验楼.LH");
    fs::copy_file(home_ + "投标文件/实验楼.LH", to, fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(CloseProject(*r.mainWindow));
    EXPECT_TRUE(r.mainWindow->close());
  }
  // A road that merges the tender's supplement into the saved bid project: the window it leaves,
  // and where 保存 then writes the merged bid.
  struct MergeRoad {
    const char* name;
    std::function<TFrmChild*(TfrmMain&)> merge;
    std::string saved;
    bool package = false;  // the package edition
  };
  // The two roads of the plain edition: 打开 of the supplement `ofTheBid` kept beside the bid,
  // 是 to apply it to the saved bid project of its name; 导入标书 of `supplement` with the bid
  // project chosen in "选择已有工程文件".
  std::vector<MergeRoad> MergeRoads(const std::string& ofTheBid, const std::string& supplement) {
    const std::string bidProject = home_ + "投标文件/实验楼.LH";
    return {{"打开补充文件，应用到已保存的投标工程",
             [this, ofTheBid](TfrmMain& w) {
               io_.answers = {Answer::Yes};
               return OpenProject(w, ofTheBid, "468");
             },
             bidProject},
            {"导入标书，选择已有工程文件",
             [this, supplement, bidProject](TfrmMain& w) {
               return ImportSupplement(w, supplement, bidProject);
             },
             home_ + "投标文件/实验楼补充.LH"}};
  }
  // The bid kept aside as `bid` put back as the saved bid project, then merged by `road`: the
  // result says `told`, and every page shows `figures` at once and after 保存 + 打开.
  void ExpectMerged(TfrmMain& w, const std::string& bid, const MergeRoad& road, const char* told,
                    const std::string& figures) {
    fs::copy_file(bid, home_ + "投标文件/实验楼.LH", fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::remove(home_ + "投标文件/实验楼补充.LH", ec);
    io_.shown.clear();
    TFrmChild* child = road.merge(w);
    io_.answers.clear();
    ASSERT_NE(child, nullptr) << Told();
    EXPECT_EQ(Told(), told);
    EXPECT_EQ(Figures(*child), figures) << Told();
    ASSERT_NO_FATAL_FAILURE(
        ExpectFiguresAfterSaveAndReopen(w, *child, road.saved, figures, road.saved));
  }

  // What the program told the user (not the questions it asked), one line each, in order.
  std::string Told() const {
    std::string out;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") out += (out.empty() ? "" : " / ") + m.text;
    for (char& ch : out)
      if (ch == '\n') ch = ' ';
    return out;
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
  // As saved: what 计算 and 修正 make of the project again.
  const char* computed =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 空";
  const char* bidComputed =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 9112.40";
  // The rows' commands: `text` typed into 垫层's cell under `caption` (its 工程量 or 综合单价),
  // then, as each says, nothing more, 计算 and 修正, or an export imported again.
  auto typed = [this](const char* caption, const char* text) {
    return [this, caption, text](TfrmMain&, TFrmChild& c) {
      TypeIntoBill(c, 0, caption, text);
      return &c;
    };
  };
  auto typedAndCorrected = [this](const char* caption, const char* text) {
    return [this, caption, text](TfrmMain& w, TFrmChild& c) {
      TypeIntoBill(c, 0, caption, text);
      EXPECT_TRUE(CalculateAndCorrect(w).correctable);
      return &c;
    };
  };
  // Typed, then the bill exported by 导出到Excel (or the project by 导出标准接口数据), the project
  // opened again as saved and the export imported into it by 导入Excel (导入标准接口数据).
  enum class Road { Excel, Xml };
  auto typedThenImported = [&](const char* caption, const char* text, Road road) {
    return [this, caption, text, road, &workbook, &xml](TfrmMain& w, TFrmChild& c) {
      TypeIntoBill(c, 0, caption, text);
      if (road == Road::Excel)
        ExportBill(c, workbook);
      else
        ExportXml(c, xml);
      TFrmChild* again = Again(w);
      if (road == Road::Excel)
        ImportBill(*again, workbook);
      else
        ImportXml(*again, xml);
      return again;
    };
  };
  auto unitRowDeletedAndCorrected = [this](TfrmMain& w, TFrmChild& c) {
    SummaryRowButton(c, io_, 0, "ts_gcxmhz_Delete");
    EXPECT_EQ(Word(c), " 待计算");
    CalculateAndCorrect(w);
    return &c;
  };
  // 3.工程项目汇总 exported as a template, then typed, 计算 and 修正, the summary emptied with
  // 全部删除 and the template imported.
  auto olderSummaryTemplate = [&](const char* caption, const char* text) {
    return [this, caption, text, &feeTemplate](TfrmMain& w, TFrmChild& c) {
      SummaryTemplate(c, "ts_gcxmhz_ExportTemplate", feeTemplate);
      TypeIntoBill(c, 0, caption, text);
      EXPECT_TRUE(CalculateAndCorrect(w).correctable);
      SummaryRowButton(c, io_, -1, "ts_gcxmhz_DeleteAll");
      SummaryTemplate(c, "ts_gcxmhz_ImportTemplate", feeTemplate);
      EXPECT_EQ(io_.shown.back().text, "模板导入成功！");
      return &c;
    };
  };
  const Case cases[] = {
      {"工程量 typed", false, typed("工程量", "1300"),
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
      {"综合单价 typed", false, typed("综合单价(元)", "3.20"),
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
      {"工程量 typed, 计算 and 修正", false, typedAndCorrected("工程量", "1300"), quantity1300},
      // A workbook of the bill with 垫层 1300 whose 合价 was never computed (4,200.00).
      {"导入Excel", false, typedThenImported("工程量", "1300", Road::Excel), quantity1300},
      // The project's export with 垫层 1300 whose 合价 was never computed (4,200.00; the tender
      // side's export through the interchange library leaves prices and amounts out).
      {"导入标准接口数据", false, typedThenImported("工程量", "1300", Road::Xml), quantity1300},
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
      {"综合单价 typed on the bid side", true, typed("综合单价(元)", "3.30"),
       "清单 垫层 1200.00×3.30=4200.00 矩形柱 8.00×520.00=4160.00 待计算 | 取费 8360.00 "
       "税金9.00%=752.40 造价 9112.40 待计算 | 单位 9112.40 9112.40 待计算 9112.40 待计算 | 汇总 "
       "9112.40 9112.40 待计算 | 投标总价 9112.40 待计算"},
      {"综合单价 typed on the bid side, 计算 and 修正", true,
       typedAndCorrected("综合单价(元)", "3.30"), bid330},
      {"导入Excel of prices on the bid side", true,
       typedThenImported("综合单价(元)", "3.30", Road::Excel), bid330},
      {"导入标准接口数据 on the bid side", true,
       typedThenImported("综合单价(元)", "3.30", Road::Xml), bid330},
      // The unit's row deleted from 3.工程项目汇总 (free editing; the unit stays in the tree):
      // the amounts wait; 计算 and 修正 bring the unit's row back, and the 工程总价 adds it up.
      {"删除 of the unit's row on 3.工程项目汇总, 计算 and 修正", false, unitRowDeletedAndCorrected,
       computed},
      {"删除 of the unit's row on 3.工程项目汇总, 计算 and 修正, on the bid side", true,
       unitRowDeletedAndCorrected, bidComputed},
      // 3.工程项目汇总 as a template (9,112.40), then 垫层 1300 computed and corrected, the
      // summary emptied with 全部删除 and the template imported: the unit's row and the 工程总价
      // are the computed 9,493.90, not the template's figure (an emptied summary held no typed
      // total).
      {"全部删除 on 3.工程项目汇总, then 导入模版 of an older one", false,
       olderSummaryTemplate("工程量", "1300"), quantity1300},
      // The same on the bid side with 垫层 at 3.30 (8,850.80); 2.工程信息's 投标总价 is the
      // computed 工程总价 修正 gave it.
      {"全部删除 on 3.工程项目汇总, then 导入模版 of an older one, on the bid side", true,
       olderSummaryTemplate("综合单价(元)", "3.30"), bid330},
  };

  ASSERT_NO_FATAL_FAILURE(OnEachSide(
      cases, {workbook, xml, feeTemplate}, [&](TfrmMain& w, TFrmChild* child, const Case& c) {
        io_.shown.clear();
        child = c.run(w, *child);
        ASSERT_NE(child, nullptr);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        std::string said;
        for (const auto& m : io_.shown) said += "[" + m.kind + "] " + m.text + "\n";
        EXPECT_EQ(Figures(*child), c.figures) << said;
        // Reopened from where it was saved (the bid side's 投标文件/).
        ASSERT_NO_FATAL_FAILURE(ExpectFiguresAfterSaveAndReopen(w, *child, file_, c.figures));
      }));
}

// A figure typed where the roll-up fills it (the unit page's 投标总价, 3.工程项目汇总's 单栋报价 of
// the unit, its 工程总价), saved, then each import that computes the amounts, on both sides: the
// typed figure stays where it was typed and every table above it follows it; the figures under
// the import's result are those after the command; the result says what came in. Only 修正, which
// the user chooses, puts the computed figures back: then the 投标总价 filled from a typed
// 工程总价 follows the computed one. By hand, from the projects above (8,360.00 + 9 % = 9,112.40;
// the bid's 投标总价 9,112.40 as 修正 gave it): the unit's 单位工程造价 typed 10,000.00 is its row
// on the summary and, being their sum, the 工程总价; a 工程总价 typed 11,000.00 fills 2.工程信息's
// 投标总价 as well. A fee table whose 税金 is 3 %: 250.80, 专业工程造价 8,610.80, which the unit
// adds up unless its total was typed.
TEST_F(FiguresRoads, EveryImportKeepsTheFiguresTypedWhereTheRollUpFillsThem) {
  const std::string workbook = root_ + "清单.xlsx", xml = root_ + "实验楼.XML",
                    feeTemplate = root_ + "税金三.QF";
  struct Typed {
    const char* where;  // TypeFigure's
    const char* text;
  };
  const Typed unitTotal{"投标总价", "10000"}, unitRow{"单栋报价", "10000"},
      projectTotal{"工程总价", "11000"}, specialtyTotal{"专业工程造价", "10000"},
      specialtyRow{"M取费表金额", "10000"};
  struct Case {
    const char* name;
    bool bid;
    Typed typed;
    std::function<TFrmChild*(TfrmMain&, TFrmChild&)> run;  // the window afterwards
    const char* figures;
    const char* told;      // the messages, " / " between them
    const char* underBox;  // the fee figures while the last message was up ("" : not read)
  };
  auto excel = [&](TfrmMain&, TFrmChild& c) {
    ExportBill(c, workbook);
    io_.shown.clear();
    ImportBill(c, workbook);
    return &c;
  };
  auto xmlRoad = [&](TfrmMain&, TFrmChild& c) {
    ExportXml(c, xml);
    io_.shown.clear();
    ImportXml(c, xml);
    return &c;
  };
  auto feeRoad = [&](TfrmMain& w, TFrmChild& c) {
    const std::string saved = c.Session().ProjectFileName;
    TypeTaxRate(c, "3");
    FeeTemplate(c, "SB_QFALL_Export", feeTemplate);
    CloseProject(w);
    TFrmChild* again = OpenProject(w, saved, "468");
    if (!again) return again;
    io_.shown.clear();
    FeeTemplate(*again, "SB_QFALL_Import", feeTemplate);
    return again;
  };
  // The bid side takes the tender's rates: the specialty's fee table comes back as exported.
  auto feesAsExported = [&](TfrmMain&, TFrmChild& c) {
    FeeTemplate(c, "SB_QFALL_Export", feeTemplate);
    io_.shown.clear();
    FeeTemplate(c, "SB_QFALL_Import", feeTemplate);
    return &c;
  };
  auto correct = [&](TfrmMain& w, TFrmChild& c) {
    EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    return &c;
  };
  // 垫层 1300 typed (the amounts wait), then 计算 and 修正: 4,550.00 + 4,160.00 = 8,710.00,
  // 税金 783.90, 9,493.90 everywhere, the typed total replaced too.
  auto quantityCorrected = [&](TfrmMain& w, TFrmChild& c) {
    TypeIntoBill(c, 0, "工程量", "1300");
    EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    return &c;
  };
  const char* quantity1300 =
      "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 税金9.00%=783.90 "
      "造价 9493.90 | 单位 9493.90 9493.90 9493.90 | 汇总 9493.90 9493.90 | 投标总价 空";
  const char* tenderUnit =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 空";
  const char* tenderUnitFees =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金3.00%=250.80 "
      "造价 8610.80 | 单位 8610.80 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 空";
  const char* tenderTotal =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 11000.00 | 投标总价 11000.00";
  const char* tenderTotalFees =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金3.00%=250.80 "
      "造价 8610.80 | 单位 8610.80 8610.80 8610.80 | 汇总 8610.80 11000.00 | 投标总价 11000.00";
  const char* bidUnit =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 9112.40";
  const char* bidTotal =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 11000.00 | 投标总价 11000.00";
  // The specialty's 专业工程造价 typed 10,000.00 (on 专业工程信息, or as its 金额 on M取费表):
  // the import's calculation makes 分部分项工程费 and 税金 again, the typed total stays, and the
  // unit (its row and 单位工程费用), the unit page, the summary's row and its 工程总价 (which was
  // their sum) follow it. The bid's 投标总价 stays the bid's 9,112.40: it was no longer the
  // 工程总价 once the figure was typed.
  const char* tenderSpecialty =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 10000.00 | 单位 10000.00 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 空";
  const char* tenderSpecialtyFees =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金3.00%=250.80 "
      "造价 10000.00 | 单位 10000.00 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 空";
  const char* bidSpecialty =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 10000.00 | 单位 10000.00 10000.00 10000.00 | 汇总 10000.00 10000.00 | "
      "投标总价 9112.40";
  // 修正 makes every total its parts' sum again, the fields filled from them with it.
  const char* computed =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 ";
  const std::string tenderComputed = std::string(computed) + "空",
                    totalComputed = std::string(computed) + "9112.40";
  // The workbook's result is said in the import's own progress form, no message box.
  const char* excelTold = "";
  const char* xmlTold = "文件导入成功！ 共导入清单2行，其他表";
  const char* feesTold = "模板导入成功！";
  const Case cases[] = {
      {"导入Excel，单位工程信息的投标总价", false, unitTotal, excel, tenderUnit, excelTold, ""},
      {"导入Excel，单栋报价", false, unitRow, excel, tenderUnit, excelTold, ""},
      {"导入Excel，工程总价", false, projectTotal, excel, tenderTotal, excelTold, ""},
      {"导入标准接口数据，单位工程信息的投标总价", false, unitTotal, xmlRoad, tenderUnit, xmlTold,
       ""},
      {"导入标准接口数据，单栋报价", false, unitRow, xmlRoad, tenderUnit, xmlTold, ""},
      {"导入标准接口数据，工程总价", false, projectTotal, xmlRoad, tenderTotal, xmlTold, ""},
      {"导入取费表，单位工程信息的投标总价", false, unitTotal, feeRoad, tenderUnitFees, feesTold,
       "造价 8610.80 单位 10000.00"},
      {"导入取费表，单栋报价", false, unitRow, feeRoad, tenderUnitFees, feesTold,
       "造价 8610.80 单位 10000.00"},
      {"导入取费表，工程总价", false, projectTotal, feeRoad, tenderTotalFees, feesTold,
       "造价 8610.80 单位 8610.80"},
      {"导入Excel，专业工程造价", false, specialtyTotal, excel, tenderSpecialty, excelTold, ""},
      {"导入Excel，M取费表的金额", false, specialtyRow, excel, tenderSpecialty, excelTold, ""},
      {"导入标准接口数据，专业工程造价", false, specialtyTotal, xmlRoad, tenderSpecialty, xmlTold,
       ""},
      {"导入取费表，专业工程造价", false, specialtyTotal, feeRoad, tenderSpecialtyFees, feesTold,
       "造价 10000.00 单位 10000.00"},
      {"导入取费表，M取费表的金额", false, specialtyRow, feeRoad, tenderSpecialtyFees, feesTold,
       "造价 10000.00 单位 10000.00"},
      {"计算，修正，专业工程造价", false, specialtyTotal, correct, tenderComputed.c_str(),
       "修正完成", "单位 9112.40"},
      {"计算，修正，单位工程信息的投标总价", false, unitTotal, correct, tenderComputed.c_str(),
       "修正完成", "单位 9112.40"},
      {"计算，修正，工程总价", false, projectTotal, correct, totalComputed.c_str(), "修正完成",
       "单位 9112.40"},
      {"工程量，计算，修正，单位工程信息的投标总价", false, unitTotal, quantityCorrected,
       quantity1300, "修正完成", "造价 9493.90 单位 9493.90"},
      {"投标：导入Excel，单位工程信息的投标总价", true, unitTotal, excel, bidUnit, excelTold, ""},
      {"投标：导入Excel，单栋报价", true, unitRow, excel, bidUnit, excelTold, ""},
      {"投标：导入Excel，工程总价", true, projectTotal, excel, bidTotal, excelTold, ""},
      {"投标：导入标准接口数据，单位工程信息的投标总价", true, unitTotal, xmlRoad, bidUnit, xmlTold,
       ""},
      {"投标：导入标准接口数据，单栋报价", true, unitRow, xmlRoad, bidUnit, xmlTold, ""},
      {"投标：导入标准接口数据，工程总价", true, projectTotal, xmlRoad, bidTotal, xmlTold, ""},
      {"投标：导入Excel，专业工程造价", true, specialtyTotal, excel, bidSpecialty, excelTold, ""},
      {"投标：导入标准接口数据，专业工程造价", true, specialtyTotal, xmlRoad, bidSpecialty, xmlTold,
       ""},
      {"投标：导入标准接口数据，M取费表的金额", true, specialtyRow, xmlRoad, bidSpecialty, xmlTold,
       ""},
      {"投标：导入取费表，专业工程造价", true, specialtyTotal, feesAsExported, bidSpecialty,
       feesTold, "造价 10000.00 单位 10000.00"},
      {"投标：计算，修正，单位工程信息的投标总价", true, unitTotal, correct, totalComputed.c_str(),
       "修正完成", "单位 9112.40"},
      {"投标：计算，修正，工程总价", true, projectTotal, correct, totalComputed.c_str(), "修正完成",
       "单位 9112.40"},
  };

  ASSERT_NO_FATAL_FAILURE(OnEachSide(
      cases, {workbook, xml, feeTemplate}, [&](TfrmMain& w, TFrmChild* child, const Case& c) {
        ASSERT_NO_FATAL_FAILURE(TypeFigure(*child, c.typed.where, c.typed.text));
        child = SavedAndOpened(w, *child);
        ASSERT_NE(child, nullptr);
        io_.shown.clear();
        // The fee figures the window holds while each message is up: the specialty's 专业工程造价
        // and the unit's row on the summary.
        std::string underBox;
        io_.whileInformed = [&](const ScriptedUserIO::Shown&) {
          TFrmChild* shown = w.ProjectWindow();
          if (!shown) return;
          TProjectSession& s = shown->Session();
          const TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
          const TreeListNode* unitRow =
              FindNodeByText(summary, size_t(summary.FindColumnByCaption("GUID")),
                             s.Tree.Root()->children[0]->unit->UnitId);
          underBox = RowOfVariable(*s.Grid("TreeList_QF"), "Unit_Total")
                         ? "造价 " + Fee(*shown, "TreeList_QF", "Unit_Total") + " "
                         : std::string();
          underBox +=
              "单位 " + Money(ShownCell(*shown, "TreeList_WorkPrjInfo", unitRow, "单栋报价(元)"));
          if (auto* line = shown->findChild<QLabel*>("AmountsWaitLine");
              line && line->isVisibleTo(shown))
            underBox += " 待计算";
        };
        child = c.run(w, *child);
        io_.whileInformed = nullptr;
        ASSERT_NE(child, nullptr);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // The words in full; the standard-interface import's count of the other tables' rows (the
        // shipped templates') is not read.
        if (c.told == xmlTold)
          EXPECT_EQ(Told().rfind(c.told, 0), 0u) << Told();
        else
          EXPECT_EQ(Told(), c.told);
        if (*c.underBox) EXPECT_EQ(underBox, c.underBox);
        EXPECT_EQ(Figures(*child), c.figures) << Told();
        ASSERT_NO_FATAL_FAILURE(ExpectFiguresAfterSaveAndReopen(w, *child, file_, c.figures));
      }));
}

// The bid project priced from the tender file, a figure typed where the roll-up fills it and
// saved, then the tender's supplement (垫层 1200 → 1300 m3) merged into it by both roads: 打开 of
// the supplement, 是 to apply it to the saved bid project of its name; 导入标书 of it with the bid
// project chosen in "选择已有工程文件". The merged bid is computed; a figure the bidder typed stays
// where it was typed and every table above it follows, on every page, at once and after 保存 +
// 打开; the result says only that the bid was merged. By hand: 1300 × 3.50 = 4,550.00 and 8 × 520
// = 4,160.00, 8,710.00, 税金 9 % 783.90, 专业工程造价 9,493.90. The specialty's 专业工程造价 typed
// 12,000.00 (free editing) stays over the 分部分项工程费 and 税金 computed anew, and its unit, the
// summary and the 工程总价 follow it; the 投标总价 stays the bid's 9,112.40. The unit's total typed
// 12,000.00 (its page's 投标总价, or its 单栋报价 on 3.工程项目汇总) is its row on the summary and,
// their sum, the 工程总价; 2.工程信息's 投标总价 stays the bid's 9,112.40 (it was not the 工程总价
// the bidder had, 12,000.00). A 工程总价 typed 11,000.00 stays, with the 投标总价 it filled; the
// unit follows its specialty. Nothing typed: 9,493.90 everywhere, the 投标总价 following the total.
TEST_F(FiguresRoads, BothMergesKeepTheFiguresTheBidderTyped) {
  const std::string tenderFile = root_ + "实验楼.LHZ", supplement = root_ + "实验楼补充.LHB",
                    ofTheBid = root_ + "补充/实验楼.LHB", document = root_ + "平台/实验楼.补充文件";
  ASSERT_NO_FATAL_FAILURE(IssueTenderAndSupplement(tenderFile, supplement));
  fs::create_directories(root_ + "补充");
  fs::copy_file(supplement, ofTheBid);
  ASSERT_NO_FATAL_FAILURE(IssuePackageSupplement(supplement, document));

  struct Typed {
    const char* where;  // TypeFigure's; "" : nothing typed
    const char* text;
    const char* figures;
  };
  const Typed typed[] = {
      {"", "",
       "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 "
       "税金9.00%=783.90 造价 9493.90 | 单位 9493.90 9493.90 9493.90 | 汇总 9493.90 9493.90 | "
       "投标总价 9493.90"},
      {"投标总价", "12000",
       "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 "
       "税金9.00%=783.90 造价 9493.90 | 单位 9493.90 12000.00 12000.00 | "
       "汇总 12000.00 12000.00 | 投标总价 9112.40"},
      {"单栋报价", "12000",
       "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 "
       "税金9.00%=783.90 造价 9493.90 | 单位 9493.90 12000.00 12000.00 | "
       "汇总 12000.00 12000.00 | 投标总价 9112.40"},
      {"工程总价", "11000",
       "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 "
       "税金9.00%=783.90 造价 9493.90 | 单位 9493.90 9493.90 9493.90 | "
       "汇总 9493.90 11000.00 | 投标总价 11000.00"},
      {"专业工程造价", "12000",
       "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 "
       "税金9.00%=783.90 造价 12000.00 | 单位 12000.00 12000.00 12000.00 | "
       "汇总 12000.00 12000.00 | 投标总价 9112.40"},
  };
  std::vector<MergeRoad> roads = MergeRoads(ofTheBid, supplement);
  // The package edition's supplement package, handed out by the tender platform.
  roads.push_back({"文件包版：打开补充文件，应用到已保存的投标工程",
                   [&](TfrmMain& w) {
                     io_.answers = {Answer::Yes};
                     return OpenProject(w, document, "468");
                   },
                   home_ + "投标文件/实验楼.LH", true});

  // The priced bid once for each typed figure, kept aside as saved.
  std::vector<std::string> bids;
  for (const Typed& t : typed) {
    SCOPED_TRACE(std::string("typed ") + t.where);
    bids.push_back(root_ + "bid" + std::to_string(bids.size()) + ".LH");
    ASSERT_NO_FATAL_FAILURE(KeepPricedBid(tenderFile, t.where, t.text, bids.back()));
  }

  UseEdition(false);
  options_.window.edfLibraryPath = TL_BINARY_DIR "/Edfkiln.dll";
  for (const MergeRoad& road : roads) {
    ASSERT_NO_FATAL_FAILURE(SetConfig("Other", "FileToZBS", road.package ? "1" : "0"));
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    for (size_t i = 0; i < std::size(typed); ++i) {
      SCOPED_TRACE(std::string(road.name) + "，typed " + typed[i].where);
      ASSERT_NO_FATAL_FAILURE(ExpectMerged(
          w, bids[i], road, "已有工程文件“实验楼.LH”已合并到当前工程。", typed[i].figures));
    }
    EXPECT_TRUE(w.close());
  }
}

// The bid project priced from the tender file with its unit's 投标总价 typed 12,000.00 and saved,
// then a supplement that deleted bill items of that unit merged into it by both roads (打开 of the
// supplement → 是; 导入标书 → 否 → 选择已有工程文件). A typed figure stays where it was typed while
// its basis does: with every item of the unit deleted its basis is gone, the total is the
// calculation's again, and the result says so after the deleted items; with 矩形柱 alone deleted
// the unit keeps 垫层, the total stays typed, and the result says it still holds 矩形柱's price.
// The figures at once and after 保存 + 打开. By hand: the items' 合价 4,200.00 (垫层 1200 × 3.50)
// and 4,160.00 (矩形柱 8 × 520), 8,360.00 together; with none left the fee table and the unit are
// 0.00; 2.工程信息's 投标总价 stays the bid's 9,112.40, for the checks before output to name.
TEST_F(FiguresRoads, BothMergesGiveUpATypedUnitTotalWhoseItemsTheSupplementDeleted) {
  struct Case {
    const char* name;
    std::vector<size_t> deleted;  // the bill rows the supplement deletes, in this order
    const char* told;
    const char* figures;
  };
  const Case cases[] = {
      {"every item deleted",
       {1, 0},
       "已有工程文件“实验楼.LH”已合并到当前工程，但： "
       "以下2条清单已按补充文件删除，其报价（合价共8,360.00）不再计入： "
       "“建筑”：010501001001 垫层（合价4,200.00） "
       "“建筑”：010502001001 矩形柱（合价4,160.00） "
       "单位工程“单位工程”的投标总价12,000.00是填报的，补充文件删除了它的全部2条清单（合价共"
       "8,360.00），已改为计算值。",
       "清单 | 取费 0.00 税金9.00%=0.00 造价 0.00 | 单位 0.00 0.00 0.00 | 汇总 0.00 0.00 | "
       "投标总价 9112.40"},
      {"矩形柱 deleted",
       {1},
       "已有工程文件“实验楼.LH”已合并到当前工程，但： "
       "以下1条清单已按补充文件删除，其报价（合价共4,160.00）不再计入： "
       "“建筑”：010502001001 矩形柱（合价4,160.00） "
       "单位工程“单位工程”的投标总价12,000.00是填报的，已保留；它含补充文件删除的1条清单（合价共"
       "4,160.00）的报价，请核对后修改。",
       "清单 垫层 1200.00×3.50=4200.00 | 取费 4200.00 税金9.00%=378.00 造价 4578.00 | "
       "单位 4578.00 12000.00 12000.00 | 汇总 12000.00 12000.00 | 投标总价 9112.40"},
  };
  const std::string bidProject = home_ + "投标文件/实验楼.LH";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tenderFile = root_ + "实验楼.LHZ", supplement = root_ + "实验楼补充.LHB",
                      ofTheBid = root_ + "补充/实验楼.LHB";
    std::error_code ec;
    for (const std::string& f :
         {tenderFile, supplement, ofTheBid, bidProject, home_ + "投标文件/实验楼补充.LH"})
      fs::remove(f, ec);
    ASSERT_NO_FATAL_FAILURE(IssueTenderAndSupplement(tenderFile, supplement, [&](TFrmChild& t) {
      for (size_t row : c.deleted) DeleteBillRow(t, row);
    }));
    fs::create_directories(root_ + "补充");
    fs::copy_file(supplement, ofTheBid);
    // The priced bid with its unit's 投标总价 typed, kept aside as saved.
    const std::string bid = root_ + "bid.LH";
    ASSERT_NO_FATAL_FAILURE(KeepPricedBid(tenderFile, "投标总价", "12000", bid));
    UseEdition(false);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    for (const MergeRoad& road : MergeRoads(ofTheBid, supplement)) {
      SCOPED_TRACE(road.name);
      ASSERT_NO_FATAL_FAILURE(ExpectMerged(w, bid, road, c.told, c.figures));
    }
    EXPECT_TRUE(w.close());
  }
}

// The specialty's 专业工程造价 typed 10,000.00 on the tender side, then 导入取费表 of a fee table
// that has no 专业工程造价 row (deleted in free editing before it was exported): the typed figure
// cannot go back, and the result says so, as a warning, after "模板导入成功！" and the
// calculation's word that it could not run; its mark goes, so the next import does not look for
// it again.
TEST_F(FiguresRoads, ATypedSpecialtyTotalAnImportCannotKeepIsNamed) {
  const std::string project = root_ + "实验楼（招标）.LH", feeTemplate = root_ + "无造价.QF";
  UseEdition(true);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SaveNewTender(w, project));
  TFrmChild* child = OpenAfresh(w, project, {feeTemplate});
  ASSERT_NE(child, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeFigure(*child, "专业工程造价", "10000"));
  child = SavedAndOpened(w, *child);
  ASSERT_NE(child, nullptr);
  const std::string marks = child->Session().WorkDir() + "PrjInfo.ini";
  ASSERT_EQ(IniFile(marks).ReadSection("TenderTypedTotals").size(), 1u);
  const std::string saved = child->Session().ProjectFileName;
  // The fee table without its 专业工程造价 exported, the project left as saved.
  FreeEditing(*child, true);
  Focus(*child, Specialty(*child));
  ShowPage(*child, "ts_Qf");
  TreeList& qf = *child->Session().Grid("TreeList_QF");
  QTreeView* view = child->GridView("TreeList_QF");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  const QModelIndex cell =
      model->IndexOf(RowOfVariable(qf, "Unit_Total"), qf.FindColumnByCaption("费用名称"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
  io_.answers = {Answer::Yes};
  QTest::mouseClick(child->findChild<QPushButton*>("ts_Qf_Delete"), Qt::LeftButton);
  io_.answers.clear();
  ASSERT_EQ(RowOfVariable(qf, "Unit_Total"), nullptr);
  FreeEditing(*child, false);
  FeeTemplate(*child, "SB_QFALL_Export", feeTemplate);
  CloseProject(w);
  child = OpenProject(w, saved, "468");
  ASSERT_NE(child, nullptr);
  io_.shown.clear();
  FeeTemplate(*child, "SB_QFALL_Import", feeTemplate);
  // The calculation cannot make the fee table without its total either, and says so first (its
  // rule's words are not read here).
  const std::string told = Told(),
                    notKept =
                        "单位工程“单位工程”中专业工程“建筑”填写的专业工程造价10,000.00未能保留，"
                        "请核对后重新填写。";
  EXPECT_EQ(
      told.rfind("模板导入成功！ 金额未能自动计算：专业工程信息中找不到变量为“Unit_Total”的行", 0),
      0u)
      << told;
  ASSERT_GE(told.size(), notKept.size());
  EXPECT_EQ(told.substr(told.size() - notKept.size()), notKept) << told;
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
  EXPECT_TRUE(IniFile(marks).ReadSection("TenderTypedTotals").empty());
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  EXPECT_TRUE(w.close());
}

// Every import that computes, on the computed and saved project of each side: the command
// writes each file of the working folders (the working copies and the project's folder) at most
// once, and a file that holds after it what it held before not at all; its figures are those the
// tables above worked by hand. The import's own write, the calculation's commit and copy-back,
// the roll-up, the regional totals and the typed total put back after it are one command: a file
// they all change (the whole project's working file, a node file, a node a rebuilt tree makes)
// is written once, what is left as it was is not written, and a project opened as saved gets no
// working copy of its whole-project file that holds what the saved one does.
TEST_F(FiguresRoads, EveryImportWritesEachFileOnceAndOnlyWhenItChanged) {
  const std::string workbook = root_ + "清单.xlsx", xml = root_ + "实验楼.XML",
                    feeTemplate = root_ + "税金三.QF", bidFile = root_ + "实验楼.LHGX";
  PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                            BinaryDir() + "CostHubPlugIn.dll");
  struct Case {
    const char* name;
    bool bid;
    // What is done before the command (the window afterwards), then the command itself.
    std::function<TFrmChild*(TfrmMain&, TFrmChild&)> prepare;
    std::function<void(TFrmChild&)> import;
    const char* figures;
  };
  auto excel = [&](TFrmChild& c) { ImportBill(c, workbook); };
  auto xmlRoad = [&](TFrmChild& c) { ImportXml(c, xml); };
  auto fees = [&](TFrmChild& c) { FeeTemplate(c, "SB_QFALL_Import", feeTemplate); };
  // The cost product's bid file of the project's bill: one unit 实验楼 with one 建筑 specialty
  // whose document holds 垫层 at `quantity` m3 and `price`, and 矩形柱 8 m3 at 520 (the
  // project's own items, by their GUIDs).
  auto costHubFile = [&](TFrmChild& c, const char* quantity, const char* price) {
    TfoSingleFile f;
    f.SetFileName(c.Session().GetNodeFileName(c.Session().Tree.Unit(0)->children.at(0).get()));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    std::vector<std::string> guids;
    for (int32_t i = 0; i < f.Section.Count(); ++i)
      guids.push_back(GUIDToString(f.Section.GetItem(i)->Rec.UniqueCode));
    ASSERT_EQ(guids.size(), 2u);
    XNode doc("SingleProject", {{"name", "建筑"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(guids[0], 3, "010501001001", "垫层",
                        {{"dw", "m3"}, {"gcl", quantity}, {"dj", price}}),
                   Bill(guids[1], 3, "010502001001", "矩形柱",
                        {{"dw", "m3"}, {"gcl", "8"}, {"dj", "520"}})}));
    XNode index("BudgetProject", {{"Name", "实验楼"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "实验楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    ZipSignatures sigs;
    WriteBidFile(sigs, bidFile, index,
                 {{"u1.xml", ToXml(XNode("SingleProject"))}, {"s1.xml", ToXml(doc)}});
  };
  // 导入造价枢纽接口数据 from the project node's menu; on the tender side `rebuild` answers
  // "是否自动创建工程树…"; the import's question answered 确定.
  auto costHub = [&](bool rebuild) {
    return [&, rebuild](TFrmChild& c) {
      io_.inputs = {bidFile};
      if (c.Session().TenderSide())
        io_.answers = {rebuild ? Answer::Ok : Answer::Cancel, Answer::Ok};
      else
        io_.answers = {Answer::Ok};
      ChooseFromTreeMenu(c, Root(c), "N8");
      io_.answers.clear();
    };
  };
  const char* quantity1300 =
      "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 税金9.00%=783.90 "
      "造价 9493.90 | 单位 9493.90 9493.90 9493.90 | 汇总 9493.90 9493.90 | 投标总价 空";
  const char* bid330 =
      "清单 垫层 1200.00×3.30=3960.00 矩形柱 8.00×520.00=4160.00 | 取费 8120.00 税金9.00%=730.80 "
      "造价 8850.80 | 单位 8850.80 8850.80 8850.80 | 汇总 8850.80 8850.80 | 投标总价 8850.80";
  const char* asSaved =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 空";
  const char* bidAsSaved =
      "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金9.00%=752.40 "
      "造价 9112.40 | 单位 9112.40 9112.40 9112.40 | 汇总 9112.40 9112.40 | 投标总价 9112.40";
  // The unit's 单位工程造价 typed 10,000.00 stays through the calculation: its row on the
  // summary and the 工程总价 follow it.
  const char* typedUnit =
      "清单 垫层 1300.00×3.50=4550.00 矩形柱 8.00×520.00=4160.00 | 取费 8710.00 税金9.00%=783.90 "
      "造价 9493.90 | 单位 9493.90 10000.00 10000.00 | 汇总 10000.00 10000.00 | 投标总价 空";
  const Case cases[] = {
      {"导入Excel", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         ExportBill(c, workbook);
         return Again(w);
       },
       excel, quantity1300},
      {"导入Excel of the project's own bill", false,
       [&](TfrmMain&, TFrmChild& c) {
         ExportBill(c, workbook);
         return &c;
       },
       excel, asSaved},
      {"导入标准接口数据", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         ExportXml(c, xml);
         return Again(w);
       },
       xmlRoad, quantity1300},
      {"导入标准接口数据 over a typed 单位工程造价", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "工程量", "1300");
         ExportXml(c, xml);
         TFrmChild* again = Again(w);
         if (again) TypeFigure(*again, "投标总价", "10000");
         return again ? SavedAndOpened(w, *again) : again;
       },
       xmlRoad, typedUnit},
      // The project's own file imported once, then again: the second import and its
      // calculation bring nothing the files do not hold, and write none of them (the unit's fee
      // table, which the window does not show while the project node is focused, included).
      {"导入标准接口数据 a second time", false,
       [&](TfrmMain&, TFrmChild& c) {
         ExportXml(c, xml);
         ImportXml(c, xml);
         return &c;
       },
       xmlRoad, asSaved},
      {"导入取费表", false,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeTaxRate(c, "3");
         FeeTemplate(c, "SB_QFALL_Export", feeTemplate);
         return Again(w);
       },
       fees,
       "清单 垫层 1200.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00 | 取费 8360.00 税金3.00%=250.80 "
       "造价 8610.80 | 单位 8610.80 8610.80 8610.80 | 汇总 8610.80 8610.80 | 投标总价 空"},
      {"导入取费表 of the project's own fee table", false,
       [&](TfrmMain&, TFrmChild& c) {
         FeeTemplate(c, "SB_QFALL_Export", feeTemplate);
         return &c;
       },
       fees, asSaved},
      // The cost product's bid file with 垫层 at 1300 m3: into the tree as it is, and into a tree
      // rebuilt from the file (its unit and specialty made anew from the shipped templates).
      {"导入造价枢纽接口数据（按工程树）", false,
       [&](TfrmMain&, TFrmChild& c) {
         costHubFile(c, "1300", "3.50");
         return &c;
       },
       costHub(false), quantity1300},
      {"导入造价枢纽接口数据（重建工程树）", false,
       [&](TfrmMain&, TFrmChild& c) {
         costHubFile(c, "1300", "3.50");
         return &c;
       },
       costHub(true), quantity1300},
      {"导入Excel of prices on the bid side", true,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         ExportBill(c, workbook);
         return Again(w);
       },
       excel, bid330},
      {"导入标准接口数据 on the bid side", true,
       [&](TfrmMain& w, TFrmChild& c) {
         TypeIntoBill(c, 0, "综合单价(元)", "3.30");
         ExportXml(c, xml);
         return Again(w);
       },
       xmlRoad, bid330},
      {"导入标准接口数据 of the project's own bid", true,
       [&](TfrmMain&, TFrmChild& c) {
         ExportXml(c, xml);
         return &c;
       },
       xmlRoad, bidAsSaved},
      {"导入造价枢纽接口数据 of prices on the bid side", true,
       [&](TfrmMain&, TFrmChild& c) {
         costHubFile(c, "1200", "3.30");
         return &c;
       },
       costHub(false), bid330},
  };
  const std::string tenderProject = root_ + "实验楼（招标）.LH",
                    bidProject = root_ + "实验楼（投标）.LH";
  ASSERT_NO_FATAL_FAILURE(SavePricedBid(bidProject));
  // The tender side once more in a regional edition, whose roll-up also totals each unit's four
  // fees (安装文明施工费, 规费, 暂估价, 检验试验费) into the unit's file.
  for (const auto [bid, region] :
       {std::pair{false, ""}, std::pair{true, ""}, std::pair{false, "临海"}}) {
    UseEdition(!bid);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    r.ctx->setInfo.Region = region;
    TfrmMain& w = *r.mainWindow;
    if (!bid && !*region) ASSERT_NO_FATAL_FAILURE(SaveNewTender(w, tenderProject));
    for (const Case& c : cases) {
      if (c.bid != bid) continue;
      SCOPED_TRACE(std::string(c.name) + (*region ? " in the regional edition" : ""));
      TFrmChild* child =
          OpenAfresh(w, bid ? bidProject : tenderProject, {workbook, xml, feeTemplate});
      ASSERT_NE(child, nullptr);
      child = c.prepare(w, *child);
      ASSERT_NE(child, nullptr);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      const std::vector<std::string> folders = TImportRun::HeldFolders(child->Session());
      const std::map<std::string, std::string> before = FolderContents(folders);
      WriteWatch watch;
      for (const std::string& folder : folders)
        if (!folder.empty()) ASSERT_TRUE(watch.Add(folder)) << folder;
      io_.shown.clear();
      c.import(*child);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      bool overflow = false;
      const std::map<std::string, int> writes = watch.Writes(overflow);
      ASSERT_FALSE(overflow);
      const std::map<std::string, std::string> after = FolderContents(folders);
      // Every file, the whole project's working file (Temp.ids) and the files of a rebuilt
      // tree's new nodes included: at most once, and not with the bytes it held.
      ExpectEachWrittenOnceWhenChanged(writes, before, after);
      // A project opened as saved has no working copy of its whole project: the saved file
      // (我的工程/<name>.ids) is read. A command that leaves the whole project as saved makes none.
      const std::string tempIds = child->Session().TempDir() + "Temp.ids";
      if (!before.count(tempIds) && after.count(tempIds)) {
        std::ifstream in(child->Session().WorkDir() + child->Session().ProjectName + ".ids",
                         std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(after.at(tempIds), saved) << "Temp.ids made with the saved project's bytes";
      }
      std::string said;
      for (const auto& m : io_.shown) said += "[" + m.kind + "] " + m.text + "\n";
      EXPECT_EQ(Figures(*child), c.figures) << said;
      ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    }
    EXPECT_TRUE(w.close());
  }
}

// The saved tender project opened, its 工程总价 typed 11,000.00 on 3.工程项目汇总 (in free
// editing; not saved), then 导入标准接口数据 of a file cut short, which fails once the way back is
// taken: the whole project is put back as the user had it, the typed 工程总价 on the page, in the
// working file the put-back leaves and, after 保存 + 打开, in the project.
TEST_F(FiguresRoads, AFailedImportLeavesTheWholeProjectAsTyped) {
  const std::string project = root_ + "实验楼（招标）.LH", xml = root_ + "实验楼.XML";
  UseEdition(true);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(SaveNewTender(w, project));
  TFrmChild* child = OpenAfresh(w, project, {xml});
  ASSERT_NE(child, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExportXml(*child, xml));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(xml, bytes));
  std::ofstream(xml, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  ASSERT_NO_FATAL_FAILURE(TypeFigure(*child, "工程总价", "11000"));
  auto total = [](TFrmChild& c) {
    Focus(c, Root(c));
    ShowPage(c, "ts_gcxmhz");
    return Fee(c, "TreeList_WorkPrjInfo", "Prj_Sum_Total", "合计报价(元)");
  };
  ASSERT_EQ(total(*child), "11000.00");
  io_.shown.clear();
  ImportXml(*child, xml);
  const std::string told = Told();
  EXPECT_NE(told.find("工程没有改动。"), std::string::npos) << told;
  EXPECT_EQ(total(*child), "11000.00") << told;
  // Every page as before the import, the typed 工程总价 among them, after 保存 + 打开.
  ASSERT_NO_FATAL_FAILURE(ExpectFiguresAfterSaveAndReopen(w, *child, file_, Figures(*child)));
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
