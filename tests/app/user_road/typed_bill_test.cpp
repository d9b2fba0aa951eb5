// A cost engineer's first bill: rows added with 增加 and the keyboard, typed cell by cell, then
// 计算 and 修正 fill in the totals; the bill typed without the mouse survives a save and a
// reopen; Ctrl+F finds a row by its code and by its name.
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidgetItemIterator>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

// The check window: waits for its run to end, then hands it to `act`.
void WhenCheckWindowDone(std::function<void(QDialog*)> act) {
  WhenModal([act](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), "frmCheckResult");
    auto* state = dialog->findChild<QLabel*>("StatePane");
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [state] { return state->text() == U("完成") || state->styleSheet().contains("red"); },
        30000))
        << "the check run never ended";
    ASSERT_EQ(state->text(), U("完成"));
    act(dialog);
  });
}

// The texts of the findings (rows without a 项目名称) of the check window's list.
QStringList Findings(QDialog* dialog, int column) {
  QStringList out;
  auto* list = dialog->findChild<QTreeWidget*>("CheckList");
  for (QTreeWidgetItemIterator it(list); *it; ++it)
    if ((*it)->text(0).isEmpty()) out << (*it)->text(column);
  return out;
}

using TypedBillTest = RoadTest;

TEST_F(TypedBillTest, AddTypeCalculateAndCorrectFillsTheTotal) {
  TFrmChild& w = BillPage();
  QTreeView* view = BillView(w);
  ASSERT_NE(view, nullptr);
  QTest::mouseClick(w.findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  TreeList& bill = Bill(w);
  ASSERT_EQ(bill.TopCount(), 1u);
  // The new row is a bill item (shown as 清单 in 类别) and its code cell is open for typing.
  TreeListNode* row = bill.Top(0);
  const int kind = Col(w, "类别");
  ASSERT_GE(kind, 0);
  EXPECT_EQ(row->Text(size_t(kind)), "8");
  EXPECT_EQ(view->model()->index(0, kind).data().toString(), U("清单"));
  ASSERT_NE(view->indexWidget(view->currentIndex()), nullptr);
  EXPECT_EQ(view->currentIndex().column(), Col(w, "项目编码"));
  TypeBillRow({"010101001001", U("1.土壤类别:三类土"), U("平整场地"), "m2", "120", "3.5"});
  EXPECT_EQ(row->Text(size_t(Col(w, "项目编码"))), "010101001001");
  EXPECT_EQ(row->Text(size_t(Col(w, "项目名称"))), "平整场地");
  EXPECT_EQ(row->Text(size_t(Col(w, "工程量"))), "120");
  EXPECT_EQ(row->Text(size_t(Col(w, "综合单价(元)"))), "3.5");
  const int total = Col(w, "合价(元)");
  EXPECT_EQ(row->Text(size_t(total)), "");

  // 计算 finds the total that differs from 工程量 × 综合单价 (120 × 3.5 = 420) and 修正 writes it.
  QStringList values;
  WhenCheckWindowDone([&](QDialog* d) {
    values = Findings(d, 6);  // 计算值
    auto* update = d->findChild<QPushButton*>("BtnUpDate");
    ASSERT_TRUE(update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
  });
  io_.shown.clear();
  ClickButton("Btn_CalMark");
  EXPECT_TRUE(values.contains("420")) << values.join(' ').toStdString();
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "修正完成");
  TreeListNode* after = Bill(w).Top(0);
  EXPECT_DOUBLE_EQ(std::stod(after->Text(size_t(total))), 420.0);
  EXPECT_EQ(view->model()->index(0, total).data().toString(), "420.00");
}

TEST_F(TypedBillTest, ARowWithoutAKindIsNamedInTheCheck) {
  TFrmChild& w = BillPage();
  QTest::mouseClick(w.findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  TypeBillRow({"010101002001", U("1.挖土深度:2m"), U("挖一般土方"), "m3", "50", "12"});
  // The kind taken out (as an imported row may come): the check names the row.
  Bill(w).Top(0)->SetText(size_t(Col(w, "类别")), "");
  QStringList names, kinds;
  WhenCheckWindowDone([&](QDialog* d) {
    names = Findings(d, 4);  // 名称
    kinds = Findings(d, 1);  // 类型
    QTest::mouseClick(d->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  ClickButton("Btn_CheckMark");
  EXPECT_TRUE(names.contains(U("挖一般土方"))) << names.join(' ').toStdString() << "\n" << kinds.join(' ').toStdString();
  // The finding's type leads with the page it is on.
  EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(),
                          [](const QString& k) { return k.startsWith(U("分部分项")); }))
      << kinds.join(' ').toStdString();
}

TEST_F(TypedBillTest, TheWholeBillTypedWithTheKeyboardIsSavedAndReopened) {
  TFrmChild& w = BillPage();
  QTreeView* view = BillView(w);
  view->setFocus();
  // Insert on the empty grid adds the first row with its code cell open.
  Press(Qt::Key_Insert);
  TypeBillRow({"010101001001", U("土壤类别:三类土"), U("平整场地"), "m2", "120", "3.5"});
  // Down on the last row adds the next one.
  Press(Qt::Key_Escape);
  Press(Qt::Key_Down);
  ASSERT_EQ(Bill(w).TopCount(), 2u);
  TypeBillRow({"010101003001", U("沟槽深度:1.5m"), U("挖沟槽土方"), "m3", "80", "18"});
  // Up to the first row; Insert adds a row below it.
  Press(Qt::Key_Escape);
  Press(Qt::Key_Up);
  Press(Qt::Key_Insert);
  ASSERT_EQ(Bill(w).TopCount(), 3u);
  TypeBillRow({"010101002001", U("挖土深度:2m"), U("挖一般土方"), "m3", "50", "12"});
  // Down on a row nothing was typed into adds nothing more.
  Press(Qt::Key_Escape);
  Press(Qt::Key_End, Qt::ControlModifier);
  Press(Qt::Key_Down);
  ASSERT_EQ(Bill(w).TopCount(), 4u);
  Press(Qt::Key_Escape);
  Press(Qt::Key_Down);
  EXPECT_EQ(Bill(w).TopCount(), 4u);
  // Ctrl+Delete deletes the empty last row after the usual question.
  io_.answers = {Answer::Yes};
  io_.shown.clear();
  Press(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "确定删除当前行吗？");
  ASSERT_EQ(Bill(w).TopCount(), 3u);
  const int code = Col(w, "项目编码"), name = Col(w, "项目名称"), kind = Col(w, "类别");
  const std::vector<std::string> codes = {"010101001001", "010101002001", "010101003001"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Bill(w).Top(i)->Text(size_t(code)), codes[i]) << i;
    EXPECT_EQ(Bill(w).Top(i)->Text(size_t(kind)), "8") << i;
  }

  // Saved (Ctrl+S) into a project file, closed, opened again: the same bill.
  TreeList& info = *w.Session().Grid("TreeList_ProjectInfo");
  for (TreeListNode* n : info.PreOrder())
    if (n->Text(4) == "招标" && n->Text(1).empty()) n->SetText(1, "1");
  const std::string file = root_ + "办公楼.LH";
  io_.inputs = {file};
  io_.shown.clear();
  QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(io_.shown.back().text, "保存成功！");
  io_.answers = {Answer::No};
  Main().N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(Main().ProjectWindow(), nullptr);
  io_.inputs = {file, "135"};
  QTest::keyClick(&Main(), Qt::Key_O, Qt::ControlModifier);
  TFrmChild* again = Main().ProjectWindow();
  ASSERT_NE(again, nullptr);
  QTreeWidget* tree = again->TreeListProject();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
  ShowPage(*again, "ts_SubSection");
  TreeList& back = Bill(*again);
  ASSERT_EQ(back.TopCount(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Top(i)->Text(size_t(code)), codes[i]) << i;
    EXPECT_EQ(back.Top(i)->Text(size_t(kind)), "8") << i;
  }
  EXPECT_EQ(back.Top(2)->Text(size_t(name)), "挖沟槽土方");
  EXPECT_EQ(back.Top(1)->Text(size_t(Col(*again, "工程量"))), "50");
}

TEST_F(TypedBillTest, CtrlFFindsABillRowByCodeAndByName) {
  TFrmChild& w = BillPage();
  QTreeView* view = BillView(w);
  view->setFocus();
  Press(Qt::Key_Insert);
  TypeBillRow({"010101001001", U("三类土"), U("平整场地"), "m2", "120", "3.5"});
  Press(Qt::Key_Escape);
  Press(Qt::Key_Down);
  TypeBillRow({"010401001001", U("M10水泥砂浆"), U("砖基础"), "m3", "30", "420"});
  Press(Qt::Key_Escape);
  Press(Qt::Key_Down);
  TypeBillRow({"010501003001", U("C30"), U("独立基础"), "m3", "45", "560"});
  Press(Qt::Key_Escape);
  // From the first row: Ctrl+F, the code of the third row, Enter.
  view->setCurrentIndex(view->model()->index(0, 2));
  Press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow()) != nullptr; }))
      << "Ctrl+F opened no find dialog";
  auto* find = qobject_cast<TQDCustomfindDialog*>(QApplication::activeWindow());
  TypeText("010501003001");
  Press(Qt::Key_Return);
  EXPECT_EQ(view->currentIndex().row(), 2);
  // Then by name, from there upwards.
  find->RbUp->click();
  find->EdtFind->setFocus();
  find->EdtFind->selectAll();
  TypeText(U("平整场地"));
  Press(Qt::Key_Return);
  EXPECT_EQ(view->currentIndex().row(), 0);
  // A text no row holds says so.
  io_.shown.clear();
  find->EdtFind->selectAll();
  TypeText(U("钢筋"));
  Press(Qt::Key_Return);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "没有找到 钢筋");
  find->close();
}

}  // namespace
}  // namespace tl::road
