#pragma once
// The road of the typed-figures tests (typed_figures_test.cpp and the tests beside it): two units
// priced on both sides, the boxes and fee cells typed through the real widgets, free editing
// switched with its hot key, what every page shows of the roll-up, and the forms' PDF read by
// sheet and line.
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <sstream>
#include <utility>

#include "bid_road.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/reports/ui/fm_print_all_set.h"
#include "tenderloom/shell/utils.h"
#include "tests/common/project_window_driver.h"

namespace tl::test {

class TypedFigures : public HeadlinePriceRoad {
 protected:
  static void Focus(TFrmChild& child, QTreeWidgetItem* item) {
    child.TreeListProject()->setCurrentItem(item);
    QApplication::processEvents();
  }
  static QTreeWidgetItem* UnitItem(TFrmChild& child, int unit) {
    return child.TreeListProject()->topLevelItem(0)->child(unit);
  }
  static std::string UnitItemId(TFrmChild& child, int unit) {
    return child.Session().Tree.Root()->children[size_t(unit)]->unit->UnitId;
  }
  static std::string SpecialtyId(TFrmChild& child, int unit) {
    return child.Session().Tree.Root()->children[size_t(unit)]->children[0]->specialty->FileId;
  }
  static void ShowPage(TFrmChild& child, const char* sheet) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }
  // The grid view `grid` of the page shown, its cell of the row whose `key` column holds `value`
  // under `caption`: clicked and typed into (typing starts the editor), then Enter.
  void TypeIntoFeeCell(TFrmChild& child, const char* grid, const char* key,
                       const std::string& value, const char* caption, const char* text) {
    TreeList& g = *child.Session().Grid(grid);
    TreeListNode* row = FindNodeByText(g, size_t(g.FindColumnByCaption(key)), value);
    ASSERT_NE(row, nullptr) << grid << " " << value;
    QTreeView* view = child.GridView(grid);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TypeIntoCell(*view, model->IndexOf(row, g.FindColumnByCaption(caption)), text);
  }
  // `text` typed over the box `name` of the page shown; the keyboard then goes to the tree, as
  // when the user clicks it (the box is left).
  static void TypeIntoBox(TFrmChild& child, const char* name, const char* text) {
    auto* box = child.findChild<QLineEdit*>(name);
    ASSERT_NE(box, nullptr) << name;
    ASSERT_TRUE(box->isVisible() && box->isEnabled()) << name;
    // The keyboard is the window's, as after a click on it (a prompt may just have had it).
    if (QApplication::activeWindow() != child.window())
      QApplication::setActiveWindow(child.window());
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); })) << name;
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (*text)
      QTest::keyClicks(box, text);
    else
      QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_Return);
    child.TreeListProject()->setFocus();
    QApplication::processEvents();
  }
  // The idle moment of the window: its roll-up timer fired (it runs every 250 ms).
  static void Idle(TFrmChild& child) {
    auto* timer = child.findChild<QTimer*>("FeeIdleTimer");
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    QMetaObject::invokeMethod(timer, "timeout");
    QApplication::processEvents();
  }
  static std::string Money(const std::string& text) { return ShownMoney(text); }
  // What the user reads on every page that shows a figure of the fee roll-up, to the cent:
  // 2.工程信息's 投标总价 ("空" when empty); 3.工程项目汇总's unit rows
  // (单栋报价×相同栋数=合计报价), 单位工程费用合计 and 工程总价; then, clicking each unit, its
  // M取费表 (each specialty row 单价×相同工程数=金额, then 单位工程造价) and 单位工程信息's
  // 投标总价; then, clicking its specialty, 专业工程信息's 专业工程造价 and the bill row's 合价.
  static std::string Figures(TFrmChild& child) {
    TProjectSession& s = child.Session();
    QTreeWidgetItem* root = child.TreeListProject()->topLevelItem(0);
    Focus(child, root);
    const TreeList& info = *s.Grid("TreeList_ProjectInfo");
    const std::string price =
        ShownCell(child, "TreeList_ProjectInfo", RowOfVariable(info, "Prj_BidderPrice"), "内容");
    std::string out = "投标总价 " + (price.empty() ? std::string("空") : Money(price)) + " | 汇总";
    const char* sum = "TreeList_WorkPrjInfo";
    const TreeList& summary = *s.Grid(sum);
    out += ChildRowsShown(child, sum, "单栋报价(元)", "相同栋数", "合计报价(元)");
    for (const char* v : {"Prj_Mon_Total", "Prj_Sum_Total"})
      out += " " + Money(ShownCell(child, sum, RowOfVariable(summary, v), "合计报价(元)"));
    for (int u = 0; u < root->childCount(); ++u) {
      Focus(child, root->child(u));
      out += " | " + root->child(u)->text(0).toStdString() + " 取费";
      const TreeList& fees = *s.Grid("TreeList_MFee");
      out += ChildRowsShown(child, "TreeList_MFee", "单价(元)", "相同工程数", "金额(元)");
      out += " 造价 " +
             Money(ShownCell(child, "TreeList_MFee", RowOfVariable(fees, "Single_Total"),
                             "金额(元)")) +
             " 页 " + Money(child.findChild<QLineEdit*>("edtWorkPrjSum")->text().toStdString());
      Focus(child, root->child(u)->child(0));
      const TreeList& qf = *s.Grid("TreeList_QF");
      out += " 专业 " +
             Money(ShownCell(child, "TreeList_QF", RowOfVariable(qf, "Unit_Total"), "金额(元)"));
      ShowBillPage(child);
      QApplication::processEvents();
      const TreeList& bill = *s.Grid("TreeList_Section");
      out += " 合价 " + (bill.TopCount()
                             ? Money(ShownCell(child, "TreeList_Section", bill.Top(0), "合价(元)"))
                             : std::string("无"));
    }
    Focus(child, root);
    return out;
  }

  // 宿舍区 (password 468): 单位工程 and 单位工程2, a 建筑 specialty each, whose bills hold
  // 平整场地 10 m2 and 2 m2 at `price` (empty: not priced), computed and corrected.
  TFrmChild* TwoUnits(TfrmMain& w, const char* price) {
    TFrmChild* child = NewProjectWithSpecialty(w, "宿舍区", "468");
    if (!child) return nullptr;
    if (!TypeBillItem(*child, {"010101001001", "平整场地", "m2", "10", price})) return nullptr;
    Focus(*child, child->TreeListProject()->topLevelItem(0));
    AddUnitWithSpecialty(*child);
    if (!TypeBillItem(*child, {"010101001001", "平整场地", "m2", "2", price})) return nullptr;
    FillRequired(child->Session(), "招标");
    EXPECT_TRUE(CalculateAndCorrect(w).finished);
    return child;
  }
  // The same project priced by the tender side (control prices 100) and saved as `project`; and
  // as a tender file without prices, opened by the bid side, priced 100, computed, corrected
  // (which gives the blank 投标总价 the total) and saved as the bid project, whose path is
  // returned.
  void TenderProject(const std::string& project) {
    UseEdition(true);
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_NE(TwoUnits(w, "100"), nullptr);
    io_.inputs = {project};
    Save(w);
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }
  std::string BidProject() {
    UseEdition(true);
    const std::string tenderFile = root_ + "宿舍区.LHZ";
    {
      StartResult r = Start();
      EXPECT_TRUE(r.mainWindow);
      if (!r.mainWindow) return {};
      TfrmMain& w = *r.mainWindow;
      if (!TwoUnits(w, "")) return {};
      io_.inputs = {tenderFile};
      ClickButton(w, "Btn_ToFile");
      EXPECT_TRUE(fs::is_regular_file(tenderFile));
      CloseProject(w);
      EXPECT_TRUE(w.close());
    }
    UseEdition(false);
    StartResult r = Start();
    EXPECT_TRUE(r.mainWindow);
    if (!r.mainWindow) return {};
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = Open(w, tenderFile);
    EXPECT_NE(child, nullptr);
    if (!child) return {};
    FillRequired(child->Session(), "投标", "Prj_BidderPrice");
    for (int unit = 0; unit < 2; ++unit) {
      Focus(*child, UnitItem(*child, unit)->child(0));
      TypeFirstBillPrice(*child, "100");
    }
    EXPECT_TRUE(CalculateAndCorrect(w).finished);
    Save(w);
    const std::string project = child->Session().ProjectFileName;
    CloseProject(w);
    EXPECT_TRUE(w.close());
    return project;
  }
  // The 综合单价 of the first bill row of the specialty the tree has focused, typed.
  static void TypeFirstBillPrice(TFrmChild& child, const char* price) {
    ShowBillPage(child);
    QApplication::processEvents();
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    QTreeView* view = child.GridView("TreeList_Section");
    TypeIntoCell(*view,
                 qobject_cast<TTreeListModel*>(view->model())
                     ->IndexOf(bill.Top(0), bill.FindColumnByCaption("综合单价(元)")),
                 price);
  }
  // Both: the tender project 宿舍区.LH and the bid project; an empty path for one not made.
  std::pair<std::string, std::string> TenderAndBidProjects() {
    const std::string tender = root_ + "宿舍区.LH";
    TenderProject(tender);
    const std::string bid = BidProject();
    return {fs::is_regular_file(tender) ? tender : "", fs::is_regular_file(bid) ? bid : ""};
  }
  // `source` copied over `copy`, which is opened.
  TFrmChild* OpenCopy(TfrmMain& w, const std::string& source, const std::string& copy) {
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    return Open(w, copy);
  }
  // The figures the cases type, each on the page that shows it: 单位工程信息's 投标总价 box of unit
  // `unit`;
  static void TypeUnitQuote(TFrmChild& c, int unit, const char* text) {
    Focus(c, UnitItem(c, unit));
    ShowPage(c, "ts_SingleProgramPrice");
    TypeIntoBox(c, "edtWorkPrjSum", text);
  }
  // 专业工程信息's 专业工程造价 of 单位工程's specialty, then the idle roll-up;
  void TypeSpecialtyTotal(TFrmChild& c, const char* text) {
    Focus(c, UnitItem(c, 0)->child(0));
    ShowPage(c, "ts_Qf");
    TypeIntoFeeCell(c, "TreeList_QF", "变量", "Unit_Total", "金额(元)", text);
    Idle(c);
  }
  // a cell of 单位工程's M取费表 (its row whose `key` column holds `value`);
  void TypeUnitFeeCell(TFrmChild& c, const char* key, const std::string& value, const char* caption,
                       const char* text) {
    Focus(c, UnitItem(c, 0));
    ShowPage(c, "TabSheet_MFee");
    TypeIntoFeeCell(c, "TreeList_MFee", key, value, caption, text);
  }
  // a cell of 工程项目汇总.
  void TypeSummaryCell(TFrmChild& c, const char* key, const std::string& value, const char* caption,
                       const char* text) {
    ShowPage(c, "ts_gcxmhz");
    TypeIntoFeeCell(c, "TreeList_WorkPrjInfo", key, value, caption, text);
  }
  // Each case of `cases` on its side (`tender`), in that side's edition: a copy (改数.LH) of the
  // side's project of `projects` (tender, bid) opened, the messages so far forgotten, the case's
  // figure typed (`type`) with free editing switched on around it where the case asks
  // (`freeEditing`) and `whileTyped` run before it is switched off, then `then`, which closes the
  // project. Both are called with (main window, project window, case).
  template <class Case, size_t N, class WhileTyped, class Then>
  void TypeEachCase(const Case (&cases)[N], const std::pair<std::string, std::string>& projects,
                    const WhileTyped& whileTyped, const Then& then) {
    OnEachSide([&](TfrmMain& w, bool tender) {
      for (const Case& c : cases) {
        if (c.tender != tender) continue;
        SCOPED_TRACE(c.name);
        TFrmChild* child =
            OpenCopy(w, tender ? projects.first : projects.second, root_ + "改数.LH");
        ASSERT_NE(child, nullptr);
        if (c.freeEditing) {
          ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
        }
        io_.shown.clear();
        c.type(*child);
        whileTyped(w, *child, c);
        if (c.freeEditing) {
          ASSERT_NO_FATAL_FAILURE(SwitchFreeEditing(*child));
        }
        ASSERT_NO_FATAL_FAILURE(then(w, *child, c));
      }
    });
  }
  // `run` (main window, tender) on the bid side, then the tender side, each in a program started
  // in its edition and closed after; a fatal failure ends it where it happened.
  template <class Run>
  void OnEachSide(const Run& run) {
    for (const bool tender : {false, true}) {
      UseEdition(tender);
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      ASSERT_NO_FATAL_FAILURE(run(*r.mainWindow, tender));
      EXPECT_TRUE(r.mainWindow->close());
    }
  }
  // The PDF the batch (打印全部) makes of the side's forms into `pdf`, read with pdftotext
  // -layout; "" when it made none.
  std::string BatchPdfText(TfrmMain& w, const std::string& pdf) {
    std::string text;
    WhenModal([](QWidget* m) { return qobject_cast<reports::TFm_PrintAllSet*>(m) != nullptr; },
              [&](QWidget* m) {
                auto* form = qobject_cast<reports::TFm_PrintAllSet*>(m);
                if (form->Model().PrintAll(form->Environment(), pdf))
                  text = RunShell("pdftotext -q -layout '" + pdf + "' -");
                QTest::mouseClick(form->btnBtn_Cancel, Qt::LeftButton);
              });
    ClickButton(w, "btnPrintAll");
    return text;
  }
};

// The rows of the result window's list of the rule `rule` (its 类型): 编码, 名称, 填报值, 计算值.
inline std::vector<std::vector<std::string>> FindingsOfRule(TfrmCheckResult& form,
                                                            const char* rule) {
  std::vector<std::vector<std::string>> out;
  auto* list = form.findChild<QTreeWidget*>("CheckList");
  if (!list) return out;
  for (QTreeWidgetItemIterator it(list); *it; ++it)
    if ((*it)->text(1) == QString::fromUtf8(rule))
      out.push_back({(*it)->text(3).toStdString(), (*it)->text(4).toStdString(),
                     (*it)->text(5).toStdString(), (*it)->text(6).toStdString()});
  return out;
}

// The lines of the sheet of `text` (pdftotext -layout: sheets split by form feeds) that carries
// `title`, holding `word`; each with its runs of blanks folded to one.
inline std::vector<std::string> LinesOf(const std::string& text, const std::string& title,
                                        const std::string& word) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t end = std::min(text.find('\f', from), text.size());
    const std::string sheet = text.substr(from, end - from);
    if (sheet.find(title) != std::string::npos) {
      std::istringstream lines(sheet);
      for (std::string line; std::getline(lines, line);) {
        if (line.find(word) == std::string::npos) continue;
        std::string folded;
        for (char ch : line)
          if (ch != ' ' || (!folded.empty() && folded.back() != ' ')) folded += ch;
        while (!folded.empty() && folded.back() == ' ') folded.pop_back();
        out.push_back(folded);
      }
    }
    from = end + 1;
  }
  return out;
}

}  // namespace tl::test
