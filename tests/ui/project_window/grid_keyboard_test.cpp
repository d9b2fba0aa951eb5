// The project window's grids typed into as a user does: 增加 opens the new row's first cell
// for input, Enter and Tab store and move on, Shift+Tab goes back, Esc keeps the stored value,
// Up and Down store too, on the first and the last row as well; the bill item's detail rows
// take the same keys. Offscreen, through the real widgets.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "childwin_env.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/grid_view.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

// Each key goes where the keyboard focus is: the open editor, else the grid.
void Type(QAbstractItemView& view, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    QWidget* editor = view.indexWidget(view.currentIndex());
    QTest::keyClick(editor ? editor : &view, *k);
  }
}
void Key(QAbstractItemView& view, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QWidget* editor = view.indexWidget(view.currentIndex());
  QTest::keyClick(editor ? editor : &view, key, mods);
}

class GridKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    attri.BuildCompany = "某建设单位";
    attri.PasswordDigest = PasswordDigestOf("1");
    w = TFrmChild::Open(*env.ctx, io, &attri, "", "");
    ASSERT_NE(w, nullptr);
    w->ChooseDiscipline = [](int& index) {
      index = 0;
      return true;
    };
    w->resize(1100, 700);
    w->ActNewProgramExecute();
    w->ActNewUnitAExecute();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTabWidget* pgc = w->PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    bill = w->Session().Grid("TreeList_Section");
    ASSERT_EQ(w->Session().GridBinder->GetTreeList(), bill);
    view = w->GridView("TreeList_Section");
    model = qobject_cast<TTreeListModel*>(view->model());
  }
  void TearDown() override {
    if (w) {
      io.answers = {Answer::No};
      w->close();
    }
  }
  int Col(const char* caption) const { return bill->FindColumnByCaption(caption); }
  QModelIndex At(TreeListNode* n, const char* caption) const {
    return model->IndexOf(n, Col(caption));
  }
  TreeListNode* Added() const { return model->NodeOf(view->currentIndex()); }

  SessionEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TFrmChild> w;
  TreeList* bill = nullptr;
  QTreeView* view = nullptr;
  TTreeListModel* model = nullptr;
};

TEST_F(GridKeyboardTest, AddThenTypeFillsTheNewRowCellByCell) {
  QTest::mouseClick(w->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  TreeListNode* row = Added();
  ASSERT_NE(row, nullptr);
  // A new bill row is a bill item (类别 shows 清单); the editor is open on the first cell that
  // takes text (序号 numbers itself, 类别 is filled in).
  EXPECT_EQ(row->Text(size_t(Col("类别"))), "8");
  EXPECT_EQ(model->data(At(row, "类别"), Qt::DisplayRole).toString(), QString::fromUtf8("清单"));
  EXPECT_EQ(view->currentIndex(), At(row, "项目编码"));
  ASSERT_NE(qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())), nullptr);
  Type(*view, "0101");
  Key(*view, Qt::Key_Tab);
  EXPECT_EQ(row->Text(size_t(Col("项目编码"))), "0101");
  Type(*view, "Earthwork");
  Key(*view, Qt::Key_Return);
  EXPECT_EQ(row->Text(size_t(Col("项目名称"))), "Earthwork");
  EXPECT_EQ(view->currentIndex(), At(row, "综合单价(元)"));
  Type(*view, "28.6");
  Key(*view, Qt::Key_Tab);
  EXPECT_EQ(row->Text(size_t(Col("综合单价(元)"))), "28.6");
  // Money shows with its two places; the stored text is what was typed.
  EXPECT_EQ(model->data(At(row, "综合单价(元)"), Qt::DisplayRole).toString(), QString("28.60"));
  // Shift+Tab back to the price; Esc drops what was typed over it.
  Key(*view, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(view->currentIndex(), At(row, "综合单价(元)"));
  Type(*view, "99");
  Key(*view, Qt::Key_Escape);
  EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
  EXPECT_EQ(row->Text(size_t(Col("综合单价(元)"))), "28.6");
  EXPECT_TRUE(w->Session().SectionModified);

  // 插入 opens the inserted row the same way.
  QTest::mouseClick(w->findChild<QPushButton*>("btn_Insert_Section"), Qt::LeftButton);
  TreeListNode* inserted = Added();
  ASSERT_NE(inserted, nullptr);
  EXPECT_NE(inserted, row);
  EXPECT_EQ(view->currentIndex(), At(inserted, "项目编码"));
  EXPECT_NE(view->indexWidget(view->currentIndex()), nullptr);
  Key(*view, Qt::Key_Escape);
}

TEST_F(GridKeyboardTest, DetailRowsTakeTheSameKeys) {
  QTest::mouseClick(w->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  TreeListNode* row = Added();
  ASSERT_NE(row, nullptr);
  // A bill item (the kind a new row takes): it may carry labour, material and machinery rows.
  ASSERT_EQ(row->Text(size_t(Col("类别"))), "8");
  Key(*view, Qt::Key_Escape);
  QTest::mouseClick(w->findChild<QPushButton*>("dxDBGridSectionRCJ_RCJAppend"), Qt::LeftButton);
  TProjectSession& s = w->Session();
  ASSERT_GE(s.cd_RCJ.RowCount(), 1u);
  auto* detail = w->findChild<TGridTableView*>("dxDBGridSectionRCJ");
  ASSERT_NE(detail, nullptr);
  const int name = s.cd_RCJ.FieldIndex("Name"), acode = s.cd_RCJ.FieldIndex("aCode");
  detail->setFocus();
  detail->setCurrentIndex(detail->model()->index(0, name));
  Type(*detail, "Labour");
  Key(*detail, Qt::Key_Tab);
  EXPECT_EQ(s.cd_RCJ.Text(0, name), "Labour");
  EXPECT_EQ(detail->currentIndex(), detail->model()->index(0, acode));
  Type(*detail, "R1");
  Key(*detail, Qt::Key_Escape);
  EXPECT_EQ(s.cd_RCJ.Text(0, acode), "");
  // A number field keeps its number when what is typed is none, and says so.
  const int amount = s.cd_RCJ.FieldIndex("Amount");
  ASSERT_GE(amount, 0);
  detail->setCurrentIndex(detail->model()->index(0, amount));
  Type(*detail, "2.5");
  Key(*detail, Qt::Key_Return);
  ASSERT_EQ(s.cd_RCJ.Text(0, amount), "2.5");
  io.shown.clear();
  detail->setCurrentIndex(detail->model()->index(0, amount));
  Type(*detail, "2.5t");
  Key(*detail, Qt::Key_Return);
  EXPECT_EQ(s.cd_RCJ.Text(0, amount), "2.5");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); })) << "the refusal was never said";
  EXPECT_EQ(io.shown[0].text, "数量必须是数字，未修改。");
  EXPECT_EQ(io.shown[0].caption, "提示");
}

// A price typed into the first or last row of a filled bill is stored by every key that leaves
// the cell, on both sides; Down on the last row then adds the next row as it does without an
// editor (the page offers 增加), Up on the first row stays there.
TEST(LastRowKeys, EveryKeyThatLeavesThePriceStoresIt) {
  App();
  struct Case {
    bool tender;
    int row;  // 0 the first row, 1 the last
    Qt::Key key;
    const char* typed;
  } cases[] = {{true, 1, Qt::Key_Down, "440"}, {false, 1, Qt::Key_Down, "440"},
               {true, 0, Qt::Key_Up, "430"},   {false, 0, Qt::Key_Up, "430"},
               {true, 1, Qt::Key_Tab, "420"},  {false, 1, Qt::Key_Return, "410"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tender ? "tender " : "bid ") + (c.row ? "last " : "first ") +
                 c.typed);
    SessionEnv env(c.tender);
    ScriptedUserIO io;
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "1", "某建设单位");
    ASSERT_NE(w, nullptr);
    AlwaysChoose(*w, 0);
    w->resize(1100, 700);
    w->ActNewProgramExecute();
    w->ActNewUnitAExecute();
    ASSERT_TRUE(ShowWithKeyboard(*w));
    QTabWidget* pgc = w->PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    TProjectSession& s = w->Session();
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(s.GridBinder->GetTreeList(), &bill);
    const int code = bill.FindColumnByCaption("项目编码"),
              name = bill.FindColumnByCaption("项目名称"),
              price = bill.FindColumnByCaption("综合单价(元)");
    // Two bill items priced before: the bill as the tender hands it over.
    const char* rows[][3] = {{"010101001001", "平整场地", "450"},
                             {"010101002001", "挖一般土方", "460"}};
    for (const auto& r : rows) {
      TreeListNode* n = s.AppendRow(bill);
      ASSERT_NE(n, nullptr);
      n->SetText(size_t(bill.FindColumnByCaption("类别")), "8");
      n->SetText(size_t(code), r[0]);
      n->SetText(size_t(name), r[1]);
      n->SetText(size_t(price), r[2]);
    }
    QTreeView* view = w->GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    ASSERT_EQ(bill.TopCount(), 2u);
    TreeListNode* row = bill.Top(size_t(c.row));
    const QModelIndex cell = model->IndexOf(row, price);
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(view->currentIndex(), cell);
    Type(*view, c.typed);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_NE(editor, nullptr) << "typing opens the price's editor";
    ASSERT_EQ(editor->text(), QString(c.typed));
    QTest::keyClick(editor, c.key);
    EXPECT_EQ(row->Text(size_t(price)), c.typed);
    EXPECT_EQ(view->indexWidget(cell), nullptr) << "the price's editor is closed";
    if (c.key == Qt::Key_Down) {
      // Then the row key: this bill page offers 增加 on either side, so the next row comes and
      // typing goes on in it.
      ASSERT_TRUE(w->findChild<QPushButton*>("BtnSectionAdd")->isVisibleTo(w.get()));
      EXPECT_EQ(bill.TopCount(), 3u);
      EXPECT_EQ(model->NodeOf(view->currentIndex()), bill.Top(2));
      EXPECT_NE(view->indexWidget(view->currentIndex()), nullptr);
    }
    if (c.key == Qt::Key_Up) EXPECT_EQ(view->currentIndex(), cell) << "nothing above the first row";
    EXPECT_TRUE(s.SectionModified);
    io.answers = {Answer::No};
    w->close();
  }
}

}  // namespace
}  // namespace tl::test
