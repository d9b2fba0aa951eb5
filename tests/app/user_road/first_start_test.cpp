// The first start at the start size (1024 × 700): a new project's window lays out its tree so
// that every node's name shows whole, without dragging the pane. The screenshot of the notes
// (docs/first-start.png) is taken here.
#include <QFontMetrics>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

using FirstStartTest = RoadTest;

// Whether `item`'s name is drawn whole: icon, text and the item's margins fit the viewport.
bool ShownWhole(QTreeWidget& tree, QTreeWidgetItem* item) {
  const QRect cell = tree.visualItemRect(item);
  const int icon = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
  const int text = QFontMetrics(tree.font()).horizontalAdvance(item->text(0));
  return cell.left() + icon + text + 8 <= tree.viewport()->width();
}

TEST_F(FirstStartTest, TheTreeShowsItsNodesNamesWholeAtTheStartSize) {
  TfrmMain& main = Start();
  EXPECT_EQ(main.size(), QSize(1024, 700));
  TFrmChild* w = NewProject(U("城东新区第一中学综合楼"), "135");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w, 3);  // 市政土建工程: the longest specialty name
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ShowPage(*w, "ts_SubSection");
  TypeBill(*w, {{"010101001001", U("1.土壤类别:三类土"), U("平整场地"), "m2", "1200", "3.5"},
                {"010101002001", U("1.挖土深度:2m"), U("挖一般土方"), "m3", "850", "12"}});
  // Back to the row's start, where a user reads it.
  QTreeView* bill = BillView(*w);
  bill->setCurrentIndex(bill->model()->index(0, Col(*w, "项目编码")));
  bill->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  QTreeWidget& tree = *w->TreeListProject();
  int items = 0;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++items)
    EXPECT_TRUE(ShownWhole(tree, *it)) << (*it)->text(0).toStdString();
  EXPECT_EQ(items, 3);
  // The grids keep most of the window.
  EXPECT_LT(tree.width(), main.width() / 3 + 1);

  // Written to docs/ only when asked (TL_UPDATE_DOC_SCREENSHOTS=1): a test run leaves the tree
  // alone.
  const QImage shot = main.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(1024, 700));
  EXPECT_TRUE(shot.save(QString::fromStdString(root_ + "first-start.png")));
  if (qEnvironmentVariableIntValue("TL_UPDATE_DOC_SCREENSHOTS") == 1)
    EXPECT_TRUE(shot.save(QString(TL_SOURCE_DIR) + "/docs/first-start.png"));
}

}  // namespace
}  // namespace tl::road
