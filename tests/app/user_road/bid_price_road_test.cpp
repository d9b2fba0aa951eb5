// A bidder prices the tender's bill in the bid edition with the keyboard, as the user
// did: the price typed into the last row is stored by Down (it used to stay in its editor and
// Esc dropped it), and a page of text pasted over a price is refused aloud, the price kept.
#include <QClipboard>

#include "tenderloom/base/tree_list.h"
#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

using BidPriceRoadTest = RoadTest;

TEST_F(BidPriceRoadTest, DownOnTheLastRowStoresThePriceAndAPastedTextIsRefused) {
  TFrmChild& tender = BillPage();
  TypeBill(tender, {{"010101001001", U("土壤类别:三类土"), U("平整场地"), "m2", "120", "450"},
                    {"010101003001", U("沟槽深度:1.5m"), U("挖沟槽土方"), "m3", "80", "460"}});
  const std::string file = root_ + "办公楼.LH";
  SaveAndClose(tender, file);

  TFrmChild* w = OpenInTheBidEdition(file, "135");
  ASSERT_NE(w, nullptr);
  TreeList& bill = Bill(*w);
  ASSERT_EQ(bill.TopCount(), 2u);
  QTreeView* view = BillView(*w);
  const int price = Col(*w, "综合单价(元)");
  ASSERT_GE(price, 0);
  auto clickPrice = [&](int row) {
    const QModelIndex cell = view->model()->index(row, price);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(view->currentIndex(), cell);
  };

  // The last row's price: typed, then Down.
  ASSERT_NO_FATAL_FAILURE(clickPrice(1));
  TypeText("440");
  const QModelIndex last = view->model()->index(1, price);
  ASSERT_NE(view->indexWidget(last), nullptr) << "typing opens the price's editor";
  Press(Qt::Key_Down);
  EXPECT_EQ(bill.Top(1)->Text(size_t(price)), "440");
  EXPECT_EQ(view->indexWidget(last), nullptr) << "the editor closed with the price stored";
  EXPECT_EQ(view->model()->index(1, price).data().toString(), "440.00");
  if (view->indexWidget(view->currentIndex())) Press(Qt::Key_Escape);

  // A page of text pasted over the first row's price.
  QString page;
  while (page.size() < 930) page += U("第一章 土方工程 单价450元/m3，含运距5km; ");
  page.truncate(930);
  QApplication::clipboard()->setText(page);
  ASSERT_NO_FATAL_FAILURE(clickPrice(0));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                     view->visualRect(view->currentIndex()).center());
  auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
  ASSERT_NE(editor, nullptr);
  Press(Qt::Key_A, Qt::ControlModifier);
  Press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(editor->text(), page);
  io_.shown.clear();
  Press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !io_.shown.empty(); }))
      << "the refusal was never said";
  EXPECT_EQ(io_.shown[0].text, "综合单价必须是数字，未修改。");
  EXPECT_EQ(io_.shown[0].caption, "提示");
  EXPECT_EQ(bill.Top(0)->Text(size_t(price)), "450");
  EXPECT_EQ(view->model()->index(0, price).data().toString(), "450.00");

  // Saved, closed and opened again: the prices are those the keys stored.
  TreeList& info = *w->Session().Grid("TreeList_ProjectInfo");
  for (TreeListNode* n : info.PreOrder())
    if (n->Text(4) == "投标" && n->Text(1).empty()) n->SetText(1, "1");
  // The bid edition keeps its own project in its bid folder.
  const std::string saved = w->Session().ProjectFileName;
  ASSERT_NE(saved, file);
  io_.shown.clear();
  QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(fs::is_regular_file(fs::u8path(saved)));
  ASSERT_FALSE(io_.shown.empty());
  // Not the file opened: the save says where it went.
  ASSERT_EQ(io_.shown.back().text, "保存成功！\n工程已保存到“" + saved + "”。");
  io_.answers = {Answer::No};
  Main().N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(Main().ProjectWindow(), nullptr);
  io_.inputs = {saved, "135"};
  ClickButton("Btn_OpenPrj");
  TFrmChild* again = Main().ProjectWindow();
  ASSERT_NE(again, nullptr);
  QTreeWidget* tree = again->TreeListProject();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
  ShowPage(*again, "ts_SubSection");
  TreeList& back = Bill(*again);
  ASSERT_EQ(back.TopCount(), 2u);
  EXPECT_EQ(back.Top(0)->Text(size_t(price)), "450");
  EXPECT_EQ(back.Top(1)->Text(size_t(price)), "440");
}

}  // namespace
}  // namespace tl::road
