// The grids' keyboard and painting through the real widgets: keys typed into the view and into
// its editors, offscreen.
#include "tenderloom/ui/widgets/grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

QApplication& App() {
  return test::SharedApp("binder_ui_tests");
}

// Types like a user: each key goes to the open editor when there is one (it has the focus),
// else to the view.
void Type(QAbstractItemView& view, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    QWidget* target = view.indexWidget(view.currentIndex());
    QTest::keyClick(target ? target : &view, *k);
  }
}
void Key(QAbstractItemView& view, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QWidget* target = view.indexWidget(view.currentIndex());
  QTest::keyClick(target ? target : &view, key, mods);
}

// A bound grid on the tender side. Columns: 0 sequence (no editor), 1 code, 2 locked,
// 3 price (floating), 4 FLAGLOCK (hidden). Rows in view order: r0 (flag 1), its child c0
// (flag 1), r1 (flag 0: nothing can be typed), r2 (flag 1). Flag 1 on the tender side: every
// unlocked column takes input.
struct GridFixture {
  std::string root = test::MakeFreshTempFolder("tl_grid_view_");
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TTreeListRW> rw;
  TreeList grid{"TreeList_Other"};
  std::unique_ptr<TTreeListModel> model;
  std::unique_ptr<TTreeListDelegate> delegate;
  TGridView view;
  TreeListNode *r0, *c0, *r1, *r2;

  explicit GridFixture(const char* style = "") {
    std::filesystem::create_directories(root + "app");
    std::ofstream(root + "app/Config.ini") << "[Style]\n" << style;
    ctx = std::make_unique<AppContext>(root + "app/", root + "cache/");
    ctx->setInfo.TenderSide = true;
    rw = std::make_unique<TTreeListRW>(*ctx, nullptr);
    rw->SetTenderSide(true);
    auto seq = TreeListColumn::Named("C0", "序号");
    seq.typeTag = 3;
    seq.readOnly = true;
    grid.AddColumn(seq);
    grid.AddColumn(TreeListColumn::Named("C1", "编码"));
    auto locked = TreeListColumn::Named("C2", "锁定");
    locked.locked = true;
    grid.AddColumn(locked);
    auto price = TreeListColumn::Named("C3", "单价");
    price.typeTag = 2;
    grid.AddColumn(price);
    auto flag = TreeListColumn::Named("C4", "FLAGLOCK");
    flag.visible = false;
    grid.AddColumn(flag);
    r0 = grid.AddTop();
    c0 = grid.AddChild(r0);
    r1 = grid.AddTop();
    r2 = grid.AddTop();
    int i = 0;
    for (TreeListNode* n : {r0, c0, r1, r2}) {
      n->SetText(1, "x" + std::to_string(i++));
      n->SetText(2, "L");
      n->SetText(4, n == r1 ? "0" : "1");
    }
    rw->HookGrid(grid);
    rw->SetTreeList(&grid);
    model = std::make_unique<TTreeListModel>(grid, rw.get());
    delegate = std::make_unique<TTreeListDelegate>(*rw);
    view.setModel(model.get());
    view.setItemDelegate(delegate.get());
    SyncTreeView(view, *model);
    view.resize(600, 300);
    view.show();
    view.expandAll();
    view.setFocus();
    QApplication::processEvents();
  }
  ~GridFixture() {
    view.setModel(nullptr);
    test::RemoveTempFolder(root);
  }
  QModelIndex At(TreeListNode* n, int col) const { return model->IndexOf(n, col); }
  QLineEdit* Editor() const {
    return qobject_cast<QLineEdit*>(view.indexWidget(view.currentIndex()));
  }
};

TEST(GridView, TypingEnterTabAndEscapeLikeASpreadsheet) {
  App();
  GridFixture f;
  f.view.setCurrentIndex(f.At(f.r0, 1));
  // A printable key on a selected cell opens the editor with that key, replacing the text.
  Type(f.view, "A");
  ASSERT_NE(f.Editor(), nullptr);
  Type(f.view, "B");
  EXPECT_EQ(f.Editor()->text(), QString("AB"));
  // Enter stores and moves on past the locked column to the next cell that takes input.
  Key(f.view, Qt::Key_Return);
  EXPECT_EQ(f.r0->Text(1), "AB");
  EXPECT_EQ(f.Editor(), nullptr);
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r0, 3));
  // Keys the floating column refuses are dropped in the editor.
  Type(f.view, "28a.6.");
  EXPECT_EQ(f.Editor()->text(), QString("28.6"));
  // Tab at the row's end wraps to the next row shown (the child row), first cell with input.
  Key(f.view, Qt::Key_Tab);
  EXPECT_EQ(f.r0->Text(3), "28.6");
  EXPECT_EQ(f.view.currentIndex(), f.At(f.c0, 1));
  // Shift+Tab goes back, without an editor as well.
  Key(f.view, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r0, 3));
  Key(f.view, Qt::Key_Backtab);
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r0, 1));
  // Esc throws the typed text away: the stored value stays.
  Type(f.view, "ZZ");
  ASSERT_NE(f.Editor(), nullptr);
  Key(f.view, Qt::Key_Escape);
  EXPECT_EQ(f.Editor(), nullptr);
  EXPECT_EQ(f.r0->Text(1), "AB");
  // Enter without an editor opens it on the current cell; Enter then moves on.
  Key(f.view, Qt::Key_Return);
  ASSERT_NE(f.Editor(), nullptr);
  EXPECT_EQ(f.Editor()->text(), QString("AB"));
  Key(f.view, Qt::Key_Return);
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r0, 3));
  // From the child row Tab skips the row whose flag refuses every cell.
  f.view.setCurrentIndex(f.At(f.c0, 3));
  Key(f.view, Qt::Key_Tab);
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r2, 1));
  // The last cell that takes input: Enter stores and stays.
  f.view.setCurrentIndex(f.At(f.r2, 3));
  Type(f.view, "5");
  Key(f.view, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(f.r2->Text(3), "5");
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r2, 3));
}

TEST(GridView, CellsTheBinderRefusesOpenNoEditor) {
  App();
  GridFixture f;
  struct Case {
    TreeListNode* GridFixture::*row;
    int column;
  } refused[] = {{&GridFixture::r0, 2},   // locked column, flag 1 on the tender side
                 {&GridFixture::r1, 1},   // flag 0
                 {&GridFixture::r0, 0}};  // automatic sequence: no editor
  for (const Case& c : refused) {
    TreeListNode* n = f.*c.row;
    const std::string before = n->Text(size_t(c.column));
    f.view.setCurrentIndex(f.At(n, c.column));
    Type(f.view, "7");
    EXPECT_EQ(f.Editor(), nullptr) << c.column;
    f.view.edit(f.At(n, c.column));  // a double click or F2 alike
    EXPECT_EQ(f.Editor(), nullptr) << c.column;
    EXPECT_EQ(n->Text(size_t(c.column)), before);
  }
}

TEST(GridView, EditFirstEditableOpensTheRowsFirstCellWithInput) {
  App();
  GridFixture f;
  EXPECT_TRUE(EditFirstEditable(&f.view, f.At(f.r2, 3)));
  EXPECT_EQ(f.view.currentIndex(), f.At(f.r2, 1));
  ASSERT_NE(f.Editor(), nullptr);
  Type(f.view, "N1");
  Key(f.view, Qt::Key_Return);
  EXPECT_EQ(f.r2->Text(1), "N1");
  // A row that takes no input: it becomes current, no editor opens.
  EXPECT_FALSE(EditFirstEditable(&f.view, f.At(f.r1, 0)));
  EXPECT_EQ(f.view.currentIndex().row(), f.At(f.r1, 0).row());
  EXPECT_EQ(f.Editor(), nullptr);
}

TEST(GridView, FloatingColumnsShowTwoPlacesAndKeepTheStoredText) {
  App();
  GridFixture f;
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"28.6", "28.60"},  {"3", "3.00"}, {"-1", "-1.00"},  {"1250.", "1250.00"},
               {"0.125", "0.125"}, {"", ""},      {"按实", "按实"}, {"1E-6", "1E-6"},
               {"12.50", "12.50"}, {"-", "-"}};
  for (const auto& c : cases) {
    f.r0->SetText(3, c.stored);
    EXPECT_EQ(f.model->data(f.At(f.r0, 3), Qt::DisplayRole).toString(), QString(c.shown))
        << c.stored;
    EXPECT_EQ(f.model->data(f.At(f.r0, 3), Qt::EditRole).toString(), QString(c.stored));
  }
  // Text columns show what is stored.
  f.r0->SetText(1, "28.6");
  EXPECT_EQ(f.model->data(f.At(f.r0, 1), Qt::DisplayRole).toString(), QString("28.6"));
  // The editor starts from the stored text, and an unchanged cell stays as stored.
  f.r0->SetText(3, "28.6");
  f.view.setCurrentIndex(f.At(f.r0, 3));
  Key(f.view, Qt::Key_Return);
  ASSERT_NE(f.Editor(), nullptr);
  EXPECT_EQ(f.Editor()->text(), QString("28.6"));
  Key(f.view, Qt::Key_Return);
  EXPECT_EQ(f.r0->Text(3), "28.6");
}

// The style settings the binder gives the grid reach the screen: row height, highlight colour
// of the selected cell, grid lines.
TEST(GridView, StyleSettingsArePainted) {
  App();
  GridFixture f("SelectedColor=$00F0D8B0\nTreeLineColor=$000000FF\n");
  f.grid.appearance.rowHeight = 40;
  f.grid.AppearanceUpdated();
  SyncTreeView(f.view, *f.model);
  f.view.doItemsLayout();
  f.view.setCurrentIndex(f.At(f.r2, 1));
  QApplication::processEvents();
  const QRect cell = f.view.visualRect(f.At(f.r2, 1));
  EXPECT_EQ(cell.height(), 40);
  const QImage shot = f.view.viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(cell.right() - 10, cell.center().y())), QColor(0xB0, 0xD8, 0xF0));
  EXPECT_EQ(QColor(shot.pixel(cell.right() - 3, cell.bottom())), QColor(0xFF, 0, 0));
}

// The detail grid's keyboard over its table model.
TEST(GridView, DetailTableTakesTheSameKeys) {
  App();
  MemTable table;
  table.AddField("Code", FieldType::Integer);
  table.AddField("Name", FieldType::String, 255);
  table.AddField("Amount", FieldType::Float);
  for (int i = 0; i < 2; ++i) table.Set(table.Append(), 0, Value(int32_t(i + 1)));
  TMemTableModel model(table, nullptr);
  int posted = 0;
  model.onEdited_ = [&](size_t) { ++posted; };
  TGridTableView view;
  view.setModel(&model);
  view.resize(500, 200);
  view.show();
  view.setFocus();
  view.setCurrentIndex(model.index(0, 1));
  Type(view, "AB");
  Key(view, Qt::Key_Tab);
  EXPECT_EQ(table.Text(0, 1), "AB");
  EXPECT_EQ(view.currentIndex(), model.index(0, 2));
  Type(view, "2.5");
  Key(view, Qt::Key_Return);  // the row's end: on to the next row's first column
  EXPECT_EQ(table.Float(0, 2), 2.5);
  EXPECT_EQ(view.currentIndex(), model.index(1, 0));
  Key(view, Qt::Key_Backtab);
  EXPECT_EQ(view.currentIndex(), model.index(0, 2));
  Type(view, "9");
  Key(view, Qt::Key_Escape);
  EXPECT_EQ(table.Float(0, 2), 2.5);
  EXPECT_EQ(posted, 2);
}

}  // namespace
}  // namespace tl
