// The tender's supplement brought into a priced bid project through 导入标书 and
// "选择已有工程文件", in the bid edition, through the main window's own commands: the bidder is
// told which of the bid's priced items the supplement removed (with their 合价, since those
// prices are gone) and which items the supplement added that carry no price yet; a supplement
// that keeps every priced item and adds none says nothing.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "files_test_support.h"
#include "tenderloom/ui/dialogs/frm_pack.h"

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
    ASSERT_TRUE(Shown("保存成功！"));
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
  // What the program told the user (not the questions it asked).
  std::vector<std::string> Informed() const {
    std::vector<std::string> out;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") out.push_back(m.text);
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

  // Every priced item carried over and nothing new: the merge says nothing.
  TFrmChild* child = ImportSupplement(w, quantityOnly_);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Informed().empty()) << Informed().front();
  EXPECT_EQ(BillRows(*child, 0), std::vector<std::string>{"010101002001 挖一般土方 900 10.8"});
  CloseProject(w);

  // 食堂's item (priced 40, 合价 20,000.00) is gone with the supplement, 砌块墙 has no price:
  // both named in one result, each specialty with its unit (both are called 建筑).
  child = ImportSupplement(w, changed_);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Informed(), std::vector<std::string>{
                            "已有工程文件“学校.LH”已合并到当前工程，但：\n"
                            "以下1条清单在本工程中找不到，其报价（合价共20,000.00）未导入：\n"
                            "“食堂/建筑”：010101004001 挖基坑土方（合价20,000.00）\n"
                            "以下1条清单为新增清单，尚无报价：\n"
                            "“教学楼/建筑”：010402001001 砌块墙"});
  EXPECT_EQ(BillRows(*child, 0), (std::vector<std::string>{"010101002001 挖一般土方 900 10.8",
                                                           "010402001001 砌块墙 380 "}));
  EXPECT_TRUE(BillRows(*child, 1).empty());
  // The merged project is saved under the supplement's name; the bid project stays as it was.
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(Shown("保存成功！"));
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

}  // namespace
}  // namespace tl::test
