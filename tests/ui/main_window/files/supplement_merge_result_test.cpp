// The tender's supplement brought into a priced bid project, in the bid edition, through the
// main window's own commands (导入标书 with "选择已有工程文件", and 打开 of the supplement over the
// saved bid project): the bidder is told over the merged project which of the bid's priced items
// the supplement deleted (with their 合价, since those prices are gone) and which items the
// supplement added that carry no price yet; the merged bid is computed before that result, so
// the rows' 合价, the units, the summary and both 投标总价 are its own at once and after 保存 +
// 打开, the 工程总价 and 2.工程信息's 投标总价 following them unless the bidder typed the total.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "files_test_support.h"
#include "tests/common/project_window_driver.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl::test {
namespace {

class SupplementMergeResult : public ProgramFolder {
 protected:
  // The tender 学校: 教学楼 and 食堂, each with a 建筑 specialty; 教学楼 holds 挖一般土方 856.4,
  // 食堂 挖基坑土方 500. Then two supplements: the first changes only the quantity (900), the
  // second also adds 砌块墙 380 to 教学楼 and removes 食堂's item. The tender file's bytes are put
  // back afterwards, as the bidder received them.
  void MakeTenderAndSupplements() {
    {
      StartResult first = Start();  // seeds the program folder
      first.mainWindow->close();
    }
    SetConfig("Other", "NeedMend", "1");  // supplements offered
    fs::create_directories(root_ + "out");
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewProject(w);
    ASSERT_NE(child, nullptr);
    child->ChooseDiscipline = [](int& i) {
      i = 0;  // 建筑
      return true;
    };
    for (const char* unit : {"教学楼", "食堂"}) {
      Focus(*child, child->TreeListProject()->topLevelItem(0));
      child->ActNewProgramExecute();
      QTreeWidgetItem* item = child->TreeListProject()->currentItem();
      ASSERT_NE(item, nullptr);
      item->setText(0, QString::fromUtf8(unit));  // typed over the name in the tree
      child->ActNewUnitAExecute();
    }
    ASSERT_EQ(UnitName(*child, 0), "教学楼");
    ASSERT_EQ(UnitName(*child, 1), "食堂");
    ASSERT_NO_FATAL_FAILURE(AddItem(*child, 0, "010101002001", "挖一般土方", "856.4"));
    ASSERT_NO_FATAL_FAILURE(AddItem(*child, 1, "010101004001", "挖基坑土方", "500"));
    FillRequiredInfo(child->Session(), "招标");
    io_.inputs = {tenderFile_};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tenderFile_)) << Said();
    const std::string tenderBytes = ReadBytes(tenderFile_);

    // The first supplement: the quantity only.
    TreeList& bill = Bill(*child, 0);
    ASSERT_EQ(bill.TopCount(), 1u);
    bill.Top(0)->SetText(size_t(bill.FindColumnByCaption("工程量")), "900");
    child->Session().SectionModified = true;
    io_.inputs = {quantityOnly_};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(quantityOnly_));

    // The second: 砌块墙 added, 食堂's item deleted.
    ASSERT_NO_FATAL_FAILURE(AddItem(*child, 0, "010402001001", "砌块墙", "380"));
    TreeList& canteen = Bill(*child, 1);
    ASSERT_EQ(canteen.TopCount(), 1u);
    canteen.SetFocused(canteen.Top(0));
    io_.answers = {Answer::Yes};  // 确定删除当前行吗？
    ASSERT_TRUE(child->Session().DeleteRow(canteen));
    Focus(*child, SpecialtyItem(*child, 0));
    io_.inputs = {changed_};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(changed_));
    WriteBytes(tenderFile_, tenderBytes);
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }

  // The bidder opens the tender file, prices both items (10.80 and 40) and saves the bid
  // project 投标文件/学校.LH.
  void PriceAndSaveBid(TfrmMain& w) {
    TFrmChild* child = OpenWith(w, tenderFile_, "135", std::nullopt);
    ASSERT_NE(child, nullptr);
    Focus(*child, SpecialtyItem(*child, 0));
    ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "10.8"));
    Focus(*child, SpecialtyItem(*child, 1));
    ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "40"));
    // 计算 leaves the item's 合价 in the bill: 500 × 40.
    TreeList& bill = *child->Session().Grid("TreeList_Section");
    const int sum = bill.FindColumnByCaption("合价(元)");
    ASSERT_GE(sum, 0);
    bill.Top(0)->SetText(size_t(sum), "20000");
    FillRequiredInfo(child->Session(), "投标");
    io_.shown.clear();
    ClickButton(w, "btn_save");
    ASSERT_TRUE(ShownSaved());
    ASSERT_TRUE(fs::is_regular_file(bidProject_));
    CloseProject(w);
  }

  // 导入标书 of `supplement`, the project password, and in "选择已有工程文件" the saved bid
  // project given and 确定. What was shown is left in io_.shown.
  TFrmChild* ImportSupplement(TfrmMain& w, const std::string& supplement) {
    io_.shown.clear();
    io_.answers.clear();
    io_.inputs = {supplement, "135"};
    bool dialogSeen = false;
    // The path is put into the field whole: key clicks cannot type characters beyond ASCII.
    ModalSteps steps({On<TPackDialog>([this, &dialogSeen](TPackDialog* d) {
      dialogSeen = true;
      d->LHFileName()->setText(QString::fromStdString(bidProject_));
      QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
      return true;
    })});
    w.Action("N_1")->trigger();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(steps.done());
    return w.ProjectWindow();
  }

  // Everything shown, for a failure's message.
  std::string Said() const {
    std::string out;
    for (const auto& m : io_.shown) out += "[" + m.kind + "] " + m.text + "\n";
    return out;
  }

  TFrmChild* NewProject(TfrmMain& w) {
    ModalSteps steps({On<TfrmPrjName>([](TfrmPrjName* form) {
      form->Field("edtPrjName")->setText(QString::fromUtf8("学校"));
      form->Field("edtFirstCompany")->setText(QString::fromUtf8("市教育局"));
      for (const char* field : {"edtGcpw1", "edtGcpw2", "edtSectionpw1", "edtSectionpw2"})
        QTest::keyClicks(form->Field(field), "135");
      QTest::mouseClick(form->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
      return true;
    })});
    ClickButton(w, "Btn_NewPrj");
    EXPECT_TRUE(steps.done());
    return w.ProjectWindow();
  }
  static void Focus(TFrmChild& child, QTreeWidgetItem* item) {
    child.TreeListProject()->setCurrentItem(item);
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_SubSection"));
  }
  static QTreeWidgetItem* SpecialtyItem(TFrmChild& child, int unit) {
    return child.TreeListProject()->topLevelItem(0)->child(unit)->child(0);
  }
  static std::string UnitName(TFrmChild& child, int unit) {
    return child.TreeListProject()->topLevelItem(0)->child(unit)->text(0).toStdString();
  }
  // The bill of unit `unit`'s specialty, shown.
  static TreeList& Bill(TFrmChild& child, int unit) {
    Focus(child, SpecialtyItem(child, unit));
    return *child.Session().Grid("TreeList_Section");
  }
  static void AddItem(TFrmChild& child, int unit, const char* code, const char* name,
                      const char* quantity) {
    TreeList& bill = Bill(child, unit);
    TreeListNode* row = child.Session().AppendRow(bill);
    ASSERT_NE(row, nullptr);
    for (auto [caption, text] : {std::pair{"项目编码", code}, std::pair{"项目名称", name},
                                 std::pair{"计量单位", "m3"}, std::pair{"工程量", quantity}}) {
      const int column = bill.FindColumnByCaption(caption);
      ASSERT_GE(column, 0) << caption;
      row->SetText(size_t(column), text);
    }
    child.Session().SectionModified = true;
  }
  // The bill of unit `unit`'s specialty as "code name quantity unitprice" per row.
  static std::vector<std::string> BillRows(TFrmChild& child, int unit) {
    TreeList& bill = Bill(child, unit);
    std::vector<std::string> out;
    for (size_t i = 0; i < bill.TopCount(); ++i) {
      std::string row;
      for (const char* caption : {"项目编码", "项目名称", "工程量", "综合单价(元)"})
        row +=
            (row.empty() ? "" : " ") + bill.Top(i)->Text(size_t(bill.FindColumnByCaption(caption)));
      out.push_back(row);
    }
    return out;
  }

  // 计算 on the toolbar, and 修正 once the run is over.
  static void Calculate(TfrmMain& w) {
    ModalSteps steps({On<TfrmCheckResult>([](TfrmCheckResult* form) {
      if (!form->RunDone()) return false;
      QTest::mouseClick(form->findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
      return true;
    })});
    ClickButton(w, "Btn_CalMark");
    EXPECT_TRUE(steps.done());
  }
  // A number as money is shown, to the cent ("(…)" around a text that is no number).
  static std::string Money(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str()) return "(" + text + ")";
    char out[64];
    std::snprintf(out, sizeof out, "%.2f", v);
    return out;
  }
  static std::string Cell(const TreeList& grid, const TreeListNode* row, const char* caption) {
    const int column = grid.FindColumnByCaption(caption);
    return row && column >= 0 ? row->Text(size_t(column)) : "(no cell)";
  }
  static TreeListNode* RowWith(const TreeList& grid, const char* caption, const std::string& text) {
    const int column = grid.FindColumnByCaption(caption);
    for (TreeListNode* n : grid.PreOrder())
      if (column >= 0 && n->Text(size_t(column)) == text) return n;
    return nullptr;
  }
  // Money as shown, to the cent; "空" for an empty amount.
  static std::string Amount(const std::string& text) { return text.empty() ? "空" : Money(text); }
  // The figures as the user sees them on screen, to the cent, the project node clicked: on
  // 3.工程项目汇总 each unit's row as 单栋报价×相同栋数=合计报价, then 单位工程费用合计 and
  // 工程总价; 2.工程信息's 投标总价; then, clicking each unit, its own total (单位工程费用 of its
  // fee table) and the 投标总价 box of its page; then, clicking each unit's specialty, its bill
  // rows as 工程量×综合单价=合价.
  static std::string Figures(TFrmChild& child) {
    TProjectSession& s = child.Session();
    QTreeWidget* tree = child.TreeListProject();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setCurrentItem(root);
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_gcxmhz"));
    TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
    const char* grid = "TreeList_WorkPrjInfo";
    std::string out = "汇总";
    for (const auto& unit : s.Tree.Root()->children) {
      const TreeListNode* row = RowWith(summary, "GUID", unit->unit->UnitId);
      out += " " + Amount(ShownCell(child, grid, row, "单栋报价(元)")) + "×" +
             ShownCell(child, grid, row, "相同栋数") + "=" +
             Amount(ShownCell(child, grid, row, "合计报价(元)"));
    }
    out += " | 单位工程费用合计 " +
           Amount(ShownCell(child, grid, RowWith(summary, "变量", "Prj_Mon_Total"), "合计报价(元)"));
    out += " | 工程总价 " +
           Amount(ShownCell(child, grid, RowWith(summary, "变量", "Prj_Sum_Total"), "合计报价(元)"));
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    out += " | 投标总价 " + Amount(ShownCell(child, "TreeList_ProjectInfo",
                                            RowWith(info, "变量", "Prj_BidderPrice"), "内容"));
    for (int u = 0; u < root->childCount(); ++u) {
      tree->setCurrentItem(root->child(u));
      TreeList& fees = *s.Grid("TreeList_MFee");
      out += " | " + root->child(u)->text(0).toStdString() + " " +
             Amount(ShownCell(child, "TreeList_MFee", RowWith(fees, "变量", "Single_Total"),
                             "金额(元)")) +
             " 投标总价 " +
             Amount(child.findChild<QLineEdit*>("edtWorkPrjSum")->text().toStdString());
    }
    for (int u = 0; u < root->childCount(); ++u) {
      TreeList& bill = Bill(child, u);
      out += " | " + root->child(u)->text(0).toStdString() + "清单";
      for (size_t i = 0; i < bill.TopCount(); ++i)
        out += " " + ShownCell(child, "TreeList_Section", bill.Top(i), "工程量") + "×" +
               Amount(ShownCell(child, "TreeList_Section", bill.Top(i), "综合单价(元)")) + "=" +
               Amount(ShownCell(child, "TreeList_Section", bill.Top(i), "合价(元)"));
    }
    tree->setCurrentItem(root);
    return out;
  }
  // `text` typed over the 工程总价 (合计报价 of the summary's row 工程总价) in its cell's editor.
  static void TypeProjectTotal(TFrmChild& child, const char* text) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_gcxmhz"));
    TreeList& summary = *child.Session().Grid("TreeList_WorkPrjInfo");
    TreeListNode* row = RowWith(summary, "变量", "Prj_Sum_Total");
    ASSERT_NE(row, nullptr);
    QTreeView* view = child.GridView("TreeList_WorkPrjInfo");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const QModelIndex cell = model->IndexOf(row, summary.FindColumnByCaption("合计报价(元)"));
    view->setFocus();
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_NE(editor, nullptr) << "the 工程总价 cannot be typed";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(Cell(summary, row, "合计报价(元)"), text);
  }

  std::string tenderFile_, quantityOnly_, changed_, bidProject_;
};

TEST_F(SupplementMergeResult,
       TheMergeNamesTheRemovedPricedItemAndTheNewItemAndNothingWhenAllCarried) {
  tenderFile_ = root_ + "out/学校.LHZ";
  quantityOnly_ = root_ + "out/学校补充一.LHB";
  changed_ = root_ + "out/学校补充二.LHB";
  bidProject_ = home_ + "投标文件/学校.LH";
  ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplements());
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NO_FATAL_FAILURE(PriceAndSaveBid(w));
  const std::string saved = ReadBytes(bidProject_);

  // Every priced item carried over and nothing new: the merge says only that it merged (its
  // amounts are computed before it says so).
  TFrmChild* child = ImportSupplement(w, quantityOnly_);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Informed(), std::vector<std::string>{"已有工程文件“学校.LH”已合并到当前工程。"});
  EXPECT_EQ(BillRows(*child, 0), std::vector<std::string>{"010101002001 挖一般土方 900 10.8"});
  CloseProject(w);

  // 食堂's item (priced 40, 合价 20,000.00) is gone with the supplement, 砌块墙 has no price:
  // both named in one result, each specialty with its unit (both are called 建筑).
  child = ImportSupplement(w, changed_);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Informed(), std::vector<std::string>{
                            "已有工程文件“学校.LH”已合并到当前工程，但：\n"
                            "以下1条清单已按补充文件删除，其报价（合价共20,000.00）不再计入：\n"
                            "“食堂/建筑”：010101004001 挖基坑土方（合价20,000.00）\n"
                            "以下1条清单为新增清单，尚无报价：\n"
                            "“教学楼/建筑”：010402001001 砌块墙"});
  EXPECT_EQ(BillRows(*child, 0), (std::vector<std::string>{"010101002001 挖一般土方 900 10.8",
                                                           "010402001001 砌块墙 380 "}));
  EXPECT_TRUE(BillRows(*child, 1).empty());
  // The merged project is saved under the supplement's name; the bid project stays as it was.
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved());
  const std::string merged = home_ + "投标文件/学校补充二.LH";
  CloseProject(w);
  EXPECT_EQ(ReadBytes(bidProject_), saved);

  // Opened again: as merged.
  child = OpenWith(w, merged, "135", std::nullopt);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(BillRows(*child, 0), (std::vector<std::string>{"010101002001 挖一般土方 900 10.8",
                                                           "010402001001 砌块墙 380 "}));
  EXPECT_TRUE(BillRows(*child, 1).empty());
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// The priced, calculated and saved bid project merged into the supplement that deleted 食堂's
// item, by both roads, once with the 工程总价 the calculation made and once with one the bidder
// typed: the merge computes the merged bid before it says its result, which comes over the
// merged project; the bill rows, the units, the summary and both 投标总价 are the merged bid's at
// once and after 保存 + 打开. By hand (the shipped 建筑 fee table adds 9% tax and nothing else on
// these prices):
//   the bid:    教学楼 856.4 × 10.80 = 9,249.12, tax 832.4208 → 832.42, total 10,081.54;
//               食堂 500 × 40 = 20,000.00, tax 1,800.00, total 21,800.00; together 31,881.54,
//               the 投标总价 修正 took.
//   merged:     教学楼 900 × 10.80 = 9,720.00, tax 874.80, total 10,594.80; 砌块墙 has no price;
//               食堂 0.00 (its item is gone): 31,881.54 − 21,800.00 + (900 − 856.4) × 10.80 ×
//               1.09 = 10,594.80, the 工程总价 and the 投标总价 that was it — or the typed
//               31,000.00 for both, kept.
//   then 11.00 typed for 挖一般土方 and 计算 + 修正 with 3.工程项目汇总 shown: 900 × 11 =
//               9,900.00, tax 891.00, total 10,791.00, the 投标总价 修正 takes.
TEST_F(SupplementMergeResult, TheMergedSummaryAgreesWithItsUnitsOnBothRoads) {
  tenderFile_ = root_ + "out/学校.LHZ";
  quantityOnly_ = root_ + "out/学校补充一.LHB";
  changed_ = root_ + "out/学校补充二.LHB";
  bidProject_ = home_ + "投标文件/学校.LH";
  ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplements());
  // 打开 offers the supplement to the saved bid project of its own name.
  const std::string supplementOfTheBid = root_ + "out2/学校.LHB";
  WriteBytes(supplementOfTheBid, ReadBytes(changed_));
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // The bid: priced, calculated and saved; then once more with a typed 工程总价.
  TFrmChild* child = OpenWith(w, tenderFile_, "135", std::nullopt);
  ASSERT_NE(child, nullptr);
  Focus(*child, SpecialtyItem(*child, 0));
  ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "10.8"));
  Focus(*child, SpecialtyItem(*child, 1));
  ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "40"));
  FillRequiredInfo(child->Session(), "投标");
  Calculate(w);
  ASSERT_EQ(Figures(*child),
            "汇总 10081.54×1=10081.54 21800.00×1=21800.00 | 单位工程费用合计 31881.54 | "
            "工程总价 31881.54 | 投标总价 31881.54 | 教学楼 10081.54 投标总价 10081.54 | "
            "食堂 21800.00 投标总价 21800.00 | 教学楼清单 856.40×10.80=9249.12 | "
            "食堂清单 500.00×40.00=20000.00");
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved()) << Said();
  const std::string calculated = ReadBytes(bidProject_);
  ASSERT_NO_FATAL_FAILURE(TypeProjectTotal(*child, "31000"));
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(ShownSaved()) << Said();
  const std::string typed = ReadBytes(bidProject_);
  CloseProject(w);

  const std::string followed =
      "汇总 10594.80×1=10594.80 0.00×1=0.00 | 单位工程费用合计 10594.80 | "
      "工程总价 10594.80 | 投标总价 10594.80 | 教学楼 10594.80 投标总价 10594.80 | "
      "食堂 0.00 投标总价 0.00 | 教学楼清单 900.00×10.80=9720.00 380.00×空=空 | 食堂清单";
  const std::string kept =
      "汇总 10594.80×1=10594.80 0.00×1=0.00 | 单位工程费用合计 10594.80 | "
      "工程总价 31000.00 | 投标总价 31000.00 | 教学楼 10594.80 投标总价 10594.80 | "
      "食堂 0.00 投标总价 0.00 | 教学楼清单 900.00×10.80=9720.00 380.00×空=空 | 食堂清单";
  const std::string result =
      "已有工程文件“学校.LH”已合并到当前工程，但：\n"
      "以下1条清单已按补充文件删除，其报价（合价共20,000.00）不再计入：\n"
      "“食堂/建筑”：010101004001 挖基坑土方（合价20,000.00）\n"
      "以下1条清单为新增清单，尚无报价：\n"
      "“教学楼/建筑”：010402001001 砌块墙";
  struct Road {
    const char* name;
    std::function<TFrmChild*()> merge;
    std::string saved;  // where 保存 writes the merged project
  };
  const Road roads[] = {
      {"导入标书，选择已有工程文件", [&] { return ImportSupplement(w, changed_); },
       home_ + "投标文件/学校补充二.LH"},
      {"打开补充文件，应用到已保存的投标工程",
       [&] { return OpenWith(w, supplementOfTheBid, "135", Answer::Yes); }, bidProject_},
  };
  struct Bid {
    const char* what;
    const std::string& bytes;
    const std::string& figures;
  };
  const Bid bids[] = {{"工程总价 as calculated", calculated, followed},
                      {"工程总价 typed", typed, kept}};
  for (const Road& road : roads) {
    for (const Bid& bid : bids) {
      SCOPED_TRACE(std::string(road.name) + "，" + bid.what);
      WriteBytes(bidProject_, bid.bytes);
      std::error_code ec;
      fs::remove(home_ + "投标文件/学校补充二.LH", ec);
      // The result is said over the merged project, its window shown.
      bool overTheProject = false;
      io_.onInform = [&](const std::string& text) {
        if (text.rfind("已有工程文件", 0) != 0) return;
        TFrmChild* shown = w.ProjectWindow();
        overTheProject = shown && shown->isVisible();
      };
      child = road.merge();
      io_.onInform = nullptr;
      ASSERT_NE(child, nullptr) << Said();
      EXPECT_EQ(Informed(), std::vector<std::string>{result});
      EXPECT_TRUE(overTheProject);
      EXPECT_EQ(Figures(*child), bid.figures);
      io_.shown.clear();
      ClickButton(w, "btn_save");
      ASSERT_TRUE(ShownSaved()) << Said();
      CloseProject(w);
      child = OpenWith(w, road.saved, "135", std::nullopt);
      ASSERT_NE(child, nullptr) << Said();
      EXPECT_EQ(Figures(*child), bid.figures) << "after 保存 + 打开";
      if (&bid == &bids[0]) {
        // A new 综合单价, then 计算 + 修正 with 3.工程项目汇总 shown: every figure at once.
        Focus(*child, SpecialtyItem(*child, 0));
        ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "11"));
        child->TreeListProject()->setCurrentItem(child->TreeListProject()->topLevelItem(0));
        child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_gcxmhz"));
        Calculate(w);
        EXPECT_EQ(
            Figures(*child),
            "汇总 10791.00×1=10791.00 0.00×1=0.00 | 单位工程费用合计 10791.00 | "
            "工程总价 10791.00 | 投标总价 10791.00 | 教学楼 10791.00 投标总价 10791.00 | "
            "食堂 0.00 投标总价 0.00 | 教学楼清单 900.00×11.00=9900.00 380.00×空=空 | 食堂清单");
      }
      CloseProject(w);
    }
  }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
