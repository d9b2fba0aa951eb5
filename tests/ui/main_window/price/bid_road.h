#pragma once
// The bidder's road through the main window's own buttons, shared by the tests of this folder.
// The tender edition writes a tender file with two bill items, 垫层 1200 m3 and 矩形柱 8 m3; the
// bid edition opens it and types 综合单价 into the bill. The shipped 建筑 fee table adds 9% tax
// (no labour or machinery rows, so no fees on them): 3.50 and 520 give 4200 + 4160 = 8360, a
// 工程总价 of 8360 × 1.09 = 9112.4; 4.00 instead of 3.50 gives 8960 × 1.09 = 9766.4.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/engine_pre_output_check.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/set_info.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/tools.h"

namespace tl::test {

namespace fs = std::filesystem;

inline std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The shipped layout of the project information: 名称, 内容, 变量.
inline constexpr int kInfoValue = 1;
inline constexpr int kInfoVariable = 2;

class HeadlinePriceRoad : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    StartResult first = Start();  // seeds the program folder
    ASSERT_TRUE(first.mainWindow);
    first.mainWindow->close();
    tenderSetInfo_ = root_ + "setinfo.tender";
    fs::copy_file(home_ + "setinfo", tenderSetInfo_);
  }
  void UseEdition(bool tender) {
    fs::copy_file(tender ? tenderSetInfo_ : home_ + "setinfo.bid", home_ + "setinfo",
                  fs::copy_options::overwrite_existing);
  }
  void SetConfig(const char* section, const char* key, const std::string& value) {
    IniFile ini(home_ + "Config.ini");
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }

  static void ShowInfoPage(TFrmChild& child) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_PrjInfo"));
    QApplication::processEvents();
  }
  // Types the 综合单价 of bill row `row`.
  void TypeBillPrice(TFrmChild& child, size_t row, const char* price) {
    ShowBill(child);
    QTreeView* view = child.GridView("TreeList_Section");
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    ASSERT_LT(row, bill.TopCount());
    TypeIntoCell(*view, model->IndexOf(bill.Top(row), bill.FindColumnByCaption("综合单价(元)")),
                 price);
  }
  static TreeListNode* InfoRow(TProjectSession& s, const char* variable) {
    for (TreeListNode* n : s.Grid("TreeList_ProjectInfo")->PreOrder())
      if (n->Text(kInfoVariable) == variable) return n;
    return nullptr;
  }
  static std::string Info(TProjectSession& s, const char* variable) {
    TreeListNode* row = InfoRow(s, variable);
    return row ? row->Text(kInfoValue) : "<no row>";
  }
  // The information page shown, its grid, and the 内容 cell of the row `variable` (invalid when
  // the grid or the row is missing, each said as a failure).
  static std::pair<QTreeView*, QModelIndex> InfoCell(TFrmChild& child, const char* variable) {
    ShowInfoPage(child);
    QTreeView* view = child.GridView("TreeList_ProjectInfo");
    EXPECT_NE(view, nullptr);
    TreeListNode* row = InfoRow(child.Session(), variable);
    EXPECT_NE(row, nullptr) << variable;
    if (!view || !row) return {view, QModelIndex()};
    return {view, qobject_cast<TTreeListModel*>(view->model())->IndexOf(row, kInfoValue)};
  }
  void TypeInfo(TFrmChild& child, const char* variable, const char* value) {
    const auto [view, cell] = InfoCell(child, variable);
    ASSERT_TRUE(cell.isValid()) << variable;
    TypeIntoCell(*view, cell, QString::fromUtf8(value));
  }
  // Empties a value of the project information as the user does: typing opens the editor,
  // Backspace takes the text away, Enter commits.
  void ClearInfo(TFrmChild& child, const char* variable) {
    const auto [view, cell] = InfoCell(child, variable);
    ASSERT_TRUE(cell.isValid()) << variable;
    view->scrollTo(cell);
    QApplication::processEvents();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(view->currentIndex(), cell);
    QTest::keyClick(view, Qt::Key_1);
    QWidget* editor = view->indexWidget(cell);
    ASSERT_NE(editor, nullptr) << "typing did not open an editor";
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    while (!line->text().isEmpty()) QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
  }
  // The summary's 工程总价 (合计报价 of its "Prj_Sum_Total" row).
  static std::string SummaryTotal(TProjectSession& s) {
    TreeList& sum = *s.Grid("TreeList_WorkPrjInfo");
    TreeListNode* row = RowOfVariable(sum, "Prj_Sum_Total");
    return row ? row->Text(size_t(sum.FindColumnByCaption("合计报价(元)"))) : "<no row>";
  }
  static void FillRequired(TProjectSession& s, const char* side, const char* except = "") {
    for (TreeListNode* n : s.Grid("TreeList_ProjectInfo")->PreOrder())
      if (n->Text(4) == side && n->Text(kInfoValue).empty() && n->Text(kInfoVariable) != except)
        n->SetText(kInfoValue, "1");
  }
  // Every message and question shown since `from` (file choosers and the password left out).
  std::vector<std::string> Told(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i)
      if (io_.shown[i].kind != "open" && io_.shown[i].kind != "save" &&
          io_.shown[i].kind != "folder" && io_.shown[i].kind != "input")
        out.push_back(io_.shown[i].text);
    return out;
  }
  std::vector<std::string> Questions(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i)
      if (io_.shown[i].kind == "yesno") out.push_back(io_.shown[i].text);
    return out;
  }
  // A new tender project 实验楼 (password 468) with one specialty (the discipline dialog's entry
  // `discipline`: 0 建筑, 2 安装), 垫层 1200 m3 and 矩形柱 8 m3, priced when prices are given,
  // its required information filled, computed and corrected.
  TFrmChild* NewTenderProject(TfrmMain& w, const char* price0, const char* price1,
                              int discipline = 0) {
    TFrmChild* child = NewProjectWithSpecialty(w, "实验楼", "468", discipline);
    if (!child) return nullptr;
    ShowBill(*child);
    for (const BillItem& b : {BillItem{"010501001001", "垫层", "m3", "1200", price0},
                              BillItem{"010502001001", "矩形柱", "m3", "8", price1}})
      if (!TypeBillItem(*child, b)) return nullptr;
    FillRequired(child->Session(), "招标");
    EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    return child;
  }
  // The tender file 实验楼.LHZ, without prices.
  std::string MakeTenderFile(int discipline = 0) {
    UseEdition(true);
    const std::string file = root_ + "实验楼.LHZ";
    StartResult r = Start();
    EXPECT_TRUE(r.mainWindow);
    if (!r.mainWindow) return file;
    TfrmMain& w = *r.mainWindow;
    if (!NewTenderProject(w, "", "", discipline)) return file;
    io_.inputs = {file};
    ClickButton(w, "Btn_ToFile");
    EXPECT_TRUE(fs::is_regular_file(file));
    CloseProject(w);
    w.close();
    return file;
  }
  // The tender edition started with a new tender project priced 3.50 and 520 (NewTenderProject):
  // 9112.4 in all.
  TFrmChild* OpenPricedTender(StartResult& r) {
    UseEdition(true);
    r = Start();
    EXPECT_TRUE(r.mainWindow);
    return r.mainWindow ? NewTenderProject(*r.mainWindow, "3.50", "520") : nullptr;
  }
  // The bid edition started over the tender file, its bill priced 3.50 and 520, computed and
  // corrected; the bid side's required information filled but for the price, which the
  // calculation's 修正 fills with the total (`taken`: 9112.4, or 9112 with Totaltoint; the
  // summary's 工程总价 stays 9112.4). `tender`: a tender file of 实验楼 made before (none: one
  // is made).
  TFrmChild* OpenPricedBid(StartResult& r, const char* taken = "9112.4",
                           const std::string& tender = "") {
    const std::string tenderFile = tender.empty() ? MakeTenderFile() : tender;
    EXPECT_TRUE(fs::is_regular_file(tenderFile));
    UseEdition(false);
    r = Start();
    EXPECT_TRUE(r.mainWindow);
    if (!r.mainWindow) return nullptr;
    TfrmMain& w = *r.mainWindow;
    EXPECT_FALSE(r.ctx->setInfo.TenderSide);
    TFrmChild* child = Open(w, tenderFile);
    EXPECT_NE(child, nullptr);
    if (!child) return nullptr;
    FillRequired(child->Session(), "投标", "Prj_BidderPrice");
    TypeBillPrice(*child, 0, "3.50");
    TypeBillPrice(*child, 1, "520");
    std::vector<std::vector<std::string>> listed;
    WhenCheckResult([&](TfrmCheckResult& form) {
      listed = FindingsNamed(form, "投标总价(元)");
      QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
    });
    ClickButton(w, "Btn_CalMark");
    const std::vector<std::vector<std::string>> blank = {
        {"投标总价(元)与工程总价不一致", "Prj_BidderPrice", "", taken}};
    EXPECT_EQ(listed, blank);
    EXPECT_EQ(Info(child->Session(), "Prj_BidderPrice"), taken);
    EXPECT_EQ(SummaryTotal(child->Session()), "9112.4");
    return child;
  }
  // The rows of the result window's list whose 名称 is `name`: 类型, 编码, 填报值, 计算值.
  static std::vector<std::vector<std::string>> FindingsNamed(TfrmCheckResult& form,
                                                             const char* name) {
    std::vector<std::vector<std::string>> out;
    auto* list = form.findChild<QTreeWidget*>("CheckList");
    if (!list) return out;
    for (QTreeWidgetItemIterator it(list); *it; ++it)
      if ((*it)->text(4) == QString::fromUtf8(name))
        out.push_back({(*it)->text(1).toStdString(), (*it)->text(3).toStdString(),
                       (*it)->text(5).toStdString(), (*it)->text(6).toStdString()});
    return out;
  }
  // Opens `file` in the running program.
  TFrmChild* Open(TfrmMain& w, const std::string& file) { return OpenProject(w, file, "468"); }
  // The text of the report `caption` of the report menu over the open project (pdftotext; with
  // `layout` its lines kept, pdftotext -layout).
  std::string ReportText(TfrmMain& w, const char* caption, bool layout = false) {
    QAction* item = nullptr;
    if (QMenu* menu = w.Menu("mmReport"))
      for (QAction* a : menu->actions())
        if (a->text().remove('&').startsWith(QString::fromUtf8(caption))) item = a;
    EXPECT_NE(item, nullptr) << caption;
    if (!item) return {};
    std::string text;
    WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
              [&](QWidget* m) {
                auto* reader = qobject_cast<TPDFReaderForm*>(m);
                text = RunShell(std::string("pdftotext -q ") + (layout ? "-layout " : "") +
                                "'" + reader->File().toStdString() + "' -");
                reader->reject();
              });
    item->trigger();
    return text;
  }

  // Free editing switched with its hot key (Alt+Up, twice) and the access code typed into the
  // prompt (the code a test sets: [Other] AccessCode=k3#m9q-x7).
  void SwitchFreeEditing(TFrmChild& child) {
    const bool was = child.Session().GridBinder->FreeEdit;
    for (int press = 0; press < 2 && child.Session().GridBinder->FreeEdit == was; ++press) {
      QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "Fm_InputName") return;
        QTest::keyClicks(d->findChild<QLineEdit*>("Edit1"), "k3#m9q-x7");
        QTest::mouseClick(d->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
      });
      // The keys go to the window, as after a click on it.
      if (QApplication::activeWindow() != child.window())
        QApplication::setActiveWindow(child.window());
      child.TreeListProject()->setFocus();
      QTest::keyClick(child.TreeListProject(), Qt::Key_Up, Qt::AltModifier);
      QApplication::processEvents();
    }
    ASSERT_NE(child.Session().GridBinder->FreeEdit, was);
  }

  std::string tenderSetInfo_;
};

}  // namespace tl::test
