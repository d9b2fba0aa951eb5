// 查找 of the review windows: the unit-price check and the detailed-review choice open the
// program's find dialog over the tree of their visible tab; it finds a row and says when no
// row holds the text.
#include <QRadioButton>
#include <QTabWidget>

#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

class ReviewFindTest : public RoadTest {
 protected:
  // Three rows priced without any labour, material or machinery rows. This edition's bill
  // standard (非国标) prices quota rows: each row's 类别 is set to 定额 from its list, with the
  // keyboard (F2 opens the list, End picks its last entry).
  TFrmChild& PricedBill() {
    TFrmChild& w = BillPage();
    TypeBill(w, {{"010101001001", U("三类土"), U("平整场地"), "m2", "120", "3.5"},
                 {"010401001001", U("M10水泥砂浆"), U("砖基础"), "m3", "30", "420"},
                 {"010501003001", U("C30"), U("独立基础"), "m3", "45", "560"}});
    QTreeView* view = BillView(w);
    const int kind = Col(w, "类别");
    for (int row = 0; row < 3; ++row) {
      view->setCurrentIndex(view->model()->index(row, kind));
      Press(Qt::Key_F2);
      Press(Qt::Key_End);
      Press(Qt::Key_Return);
      EXPECT_EQ(Bill(w).Top(size_t(row))->Text(size_t(kind)), "10") << row;
    }
    return w;
  }

  // In the review window `dialog`: 查找, then the text searched downwards from the focused row.
  // Returns the text of the tree's current row in `column` afterwards.
  static QString FindFromReview(QDialog* dialog, const char* tree, int startRow,
                                const QString& text, int column) {
    auto* t = dialog->findChild<QTreeWidget*>(tree);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    t->setCurrentItem(t->topLevelItem(0));
    for (int i = 0; i < startRow; ++i)
      t->setCurrentItem(t->itemBelow(t->currentItem()));
    auto* find = dialog->findChild<QPushButton*>("btn_Find");
    EXPECT_TRUE(find && find->isEnabled());
    if (!find) return {};
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow()); }));
    auto* box = qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow());
    if (!box) return {};
    box->EdtFind->selectAll();
    TypeText(text);
    Press(Qt::Key_Return);
    return t->currentItem() ? t->currentItem()->text(column) : QString();
  }
};

TEST_F(ReviewFindTest, UnitPriceCheckFindsARowByCodeAndSaysWhenNoneHoldsIt) {
  // The bidder's tool: the priced bill opened in the bid edition.
  const std::string file = root_ + "办公楼.LH";
  SaveAndClose(PricedBill(), file);
  ASSERT_NE(OpenInTheBidEdition(file, "135"), nullptr);
  QString found, missing;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), "frm_ComparePrice");
    // Each typed price differs from its (missing) labour, material and machinery rows.
    found = FindFromReview(dialog, "dx_Compare_FBFX", 0, "010501003001", 1);
    io_.shown.clear();
    auto* box = qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow());
    ASSERT_NE(box, nullptr);
    box->EdtFind->selectAll();
    TypeText(U("钢筋"));
    Press(Qt::Key_Return);
    if (!io_.shown.empty()) missing = QString::fromStdString(io_.shown.back().text);
    box->close();
    dialog->activateWindow();
    QTest::mouseClick(dialog->findChild<QPushButton*>("Btn_Close"), Qt::LeftButton);
  });
  ClickButton("btn_analyse");
  EXPECT_EQ(found, "010501003001");
  EXPECT_EQ(missing, U("没有找到 钢筋"));
}

TEST_F(ReviewFindTest, DetailedReviewFindsARowByName) {
  PricedBill();
  // The choice of items for detailed review belongs to one region's edition.
  run_.ctx->setInfo.Region = "仙  居  县";
  QString found;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    found = FindFromReview(dialog, "dx_DetailPs", 0, U("砖基础"), 2);
    if (auto* box = qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow())) box->close();
    dialog->activateWindow();
    QTest::mouseClick(dialog->findChild<QPushButton*>("Btn_Close"), Qt::LeftButton);
  });
  Main().btn_DetailPsClick();
  EXPECT_EQ(found, U("砖基础"));
}

}  // namespace
}  // namespace tl::road
