// The item model and delegate over a bound grid, and the shared dialogs, offscreen.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/data_source_select.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/dialogs/modify_section_dialog.h"
#include "tenderloom/ui/widgets/tab_buttons.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// Each test calls this first, so that a QApplication exists before any widget or dialog is built.
QApplication& App() { return test::SharedApp("binder_ui_tests"); }

// Gives a test its own temp folder holding app/Config.ini with two style colours, and an
// AppContext made over app/ and cache/ in it; the destructor removes the whole folder.
struct Env {
  std::string root;
  std::unique_ptr<AppContext> ctx;
  Env() {
    root = test::MakeFreshTempFolder("tl_binder_ui_");
    std::filesystem::create_directories(root + "app");
    std::ofstream(root + "app/Config.ini")
        << "[Style]\nLockColor=$0000FF\nFlagLockColor_6=$00FF00\n";
    // The config file is written before the AppContext is made over the same app/ folder.
    ctx = std::make_unique<AppContext>(root + "app/", root + "cache/");
  }
  ~Env() { test::RemoveTempFolder(root); }
};

// Column 0 is the flag column, column 1 the integer column and column 2 the locked column. The
// three top rows carry flags "6", "0" and "-1", and texts "行6", "行0" and "行-1" in column 2. The
// first row gets one child, "子行".
std::unique_ptr<TreeList> Grid() {
  auto g = std::make_unique<TreeList>("TreeList_Other");
  g->AddColumn(TreeListColumn::Named("F", "FLAGLOCK"));
  auto i = TreeListColumn::Named("I", "整数");
  i.typeTag = 1;
  g->AddColumn(i);
  auto l = TreeListColumn::Named("L", "锁定");
  l.locked = true;
  g->AddColumn(l);
  for (const char* f : {"6", "0", "-1"}) {
    TreeListNode* n = g->AddTop();
    n->SetText(0, f);
    n->SetText(2, std::string("行") + f);
  }
  g->AddChild(g->Top(0))->SetText(2, "子行");
  return g;
}

TEST(BinderUi, ModelFollowsGridAndDelegateAsksBinder) {
  App();
  Env env;
  TTreeListRW rw(*env.ctx, nullptr);
  rw.SetTenderSide(false);
  auto g = Grid();
  rw.SetTreeList(g.get());
  TTreeListModel model(*g, &rw);
  // With Fatal reporting, the tester checks the model's signals and indexes on every later change,
  // including the insert and delete below, and stops the test on the first inconsistency.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.rowCount(model.IndexOf(g->Top(0))), 1);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("整数"));
  // Row-flag colours: flag 6 unlocked column, locked column.
  EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
  // On the same flag-6 row, the locked column gets LockColor (red), not the flag colour.
  EXPECT_EQ(model.data(model.index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
  // Adding a fourth top row and then deleting it must reach the model through the grid alone,
  // leaving three rows.
  g->AddTop();
  g->Delete(g->Top(3));
  EXPECT_EQ(model.rowCount(), 3);

  QTreeView view;
  view.setModel(&model);
  // The delegate is given the binder, so each createEditor call asks it whether the cell's row
  // flag and column allow input.
  TTreeListDelegate delegate(rw);
  view.setItemDelegate(&delegate);
  QStyleOptionViewItem opt;
  // Flag 0: nothing editable; flag 6 on the bid side: the locked column is refused.
  EXPECT_EQ(delegate.createEditor(&view, opt, model.index(1, 1)), nullptr);
  EXPECT_EQ(delegate.createEditor(&view, opt, model.index(0, 2)), nullptr);
  QWidget* ed = delegate.createEditor(&view, opt, model.index(0, 1));
  ASSERT_NE(ed, nullptr);
  auto* edit = qobject_cast<QLineEdit*>(ed);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "1a2.3");  // integer column: letters and "." dropped
  EXPECT_EQ(edit->text(), QString("123"));
  delegate.setModelData(edit, &model, model.index(0, 1));
  EXPECT_EQ(g->Top(0)->Text(1), "123");
  // setText goes around the key filter, so only setModelData's own check keeps this value out.
  edit->setText("99999999999");  // does not fit an integer: the stored value stays
  delegate.setModelData(edit, &model, model.index(0, 1));
  EXPECT_EQ(g->Top(0)->Text(1), "123");
  delete ed;
  // kColorNone maps to an invalid QColor. Other values read as 0x00BBGGRR, so 0x00332211 gives red
  // 0x11, green 0x22 and blue 0x33.
  EXPECT_EQ(ColorFromValue(kColorNone).isValid(), false);
  EXPECT_EQ(ColorFromValue(0x00332211), QColor(0x11, 0x22, 0x33));
}

TEST(BinderUi, InputDialogs) {
  App();
  ScriptedUserIO io;
  TFm_InputName dlg(io);
  dlg.SetupPassword("请输入工程密码");
  EXPECT_EQ(dlg.windowTitle(), QString("请输入工程密码"));
  EXPECT_EQ(dlg.Label1->text(), QString("请输入密码:"));
  EXPECT_TRUE(dlg.cbb1->isHidden());
  // With the password field empty, OK keeps the dialog open, leaving it Rejected, and shows
  // exactly one prompt through the scripted io.
  dlg.BtnOkClick();
  EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "请输入密码");
  EXPECT_EQ(io.shown[0].caption, "提示");
  dlg.Edit1->setText("secret");
  dlg.BtnOkClick();
  EXPECT_EQ(dlg.result(), int(QDialog::Accepted));

  TFm_InputName kind(io);
  // The specialty list has seven entries with the first one selected, and "市政土建工程" sits at index
  // 3.
  kind.SetupSpecialtyKind("请选择专业");
  ASSERT_EQ(kind.cbb1->count(), 7);
  EXPECT_EQ(kind.cbb1->currentIndex(), 0);
  EXPECT_EQ(kind.cbb1->findText("市政土建工程"), 3);
  EXPECT_EQ(kind.Label1->text(), QString("新建专业工程名称："));
}

// The pages are built so that each case of the tree appears once. Page A holds a tree view
// directly, page B nests a tab widget with one tree page and one empty page, and page C is empty.
TEST(BinderUi, DataSourceTreeFromPageControl) {
  App();
  QTabWidget pages;
  auto* a = new QWidget;
  a->setObjectName("TabA");
  (new QTreeView(a))->setObjectName("TreeList_A");
  pages.addTab(a, "甲");
  auto* b = new QWidget;
  b->setObjectName("TabB");
  auto* inner = new QTabWidget(b);
  auto* b1 = new QWidget;
  (new QTreeView(b1))->setObjectName("TreeList_B1");
  inner->addTab(b1, "子一");
  inner->addTab(new QWidget, "子二");
  pages.addTab(b, "乙");
  auto* c = new QWidget;
  c->setObjectName("TabC");
  pages.addTab(c, "丙");
  TfrmDataSourceSelect dlg;
  dlg.Fill(pages);
  EXPECT_EQ(dlg.windowTitle(), QString("数据源选择"));
  QTreeWidgetItem* root = dlg.Tree->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), QString("PageControl"));
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->text(0), QString("TreeList_A"));
  // A page holding nested tabs shows its own object name, and each inner page becomes a child
  // node. The empty inner page has no object name, so its node text is empty.
  EXPECT_EQ(root->child(1)->text(0), QString("TabB"));
  ASSERT_EQ(root->child(1)->childCount(), 2);
  EXPECT_EQ(root->child(1)->child(0)->text(0), QString("TreeList_B1"));
  EXPECT_EQ(root->child(1)->child(1)->text(0), QString(""));
  EXPECT_EQ(root->child(2)->text(0), QString("TabC"));
}

TEST(BinderUi, LockedItemEditorChecksAndFiltersKeys) {
  App();
  ScriptedUserIO io;
  Tfm_ModifySection dlg(io);
  dlg.SetTexts({"", "名称", "特征", "m3", "1"});
  dlg.BtnOkClick();
  EXPECT_EQ(io.shown.back().text, "清单编码不能为空！");
  EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
  dlg.edtsectioncode->setText("010101001001");
  dlg.edtsectionamount->clear();
  // In the typed "1.2.-3x", the second ".", the "-" after the first character and the letter are
  // all dropped, leaving "1.23".
  QTest::keyClicks(dlg.edtsectionamount, "1.2.-3x");
  EXPECT_EQ(dlg.edtsectionamount->text(), QString("1.23"));
  // Text set directly skips the key filter, so OK must reject "abc" itself. A leading minus, as in
  // "-2.5", is accepted there.
  dlg.edtsectionamount->setText("abc");
  dlg.BtnOkClick();
  EXPECT_EQ(io.shown.back().text, "请输入正确的值！");
  dlg.edtsectionamount->setText("-2.5");
  dlg.BtnOkClick();
  EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
  EXPECT_EQ(dlg.Texts().quantity, "-2.5");
}

TEST(BinderUi, FindDialogs) {
  App();
  Env env;
  ScriptedUserIO io;
  TFindDialogs finds(io);
  // With no control given, no dialog is returned.
  EXPECT_EQ(finds.ShowTreeListFindDialog(nullptr), nullptr);
  auto g = Grid();
  TTreeListModel model(*g);
  QTreeView view;
  view.setModel(&model);
  g->SetFocused(g->Top(0));
  TQDCustomfindDialog* d = finds.ShowTreeListFindDialog(&view);
  ASSERT_EQ(d, finds.TreeListDialog());
  d->SetFindText("行-1");
  // The search begins after the focused first row, so it lands on the third row ("行-1").
  d->Find();
  EXPECT_EQ(g->Focused(), g->Top(2));
  // The match is on the focused row itself, so the next search finds nothing after it.
  d->Find();  // only in the focused row now
  EXPECT_EQ(io.shown.back().text, "没有找到 行-1");
  view.setProperty("loadAllRecords", true);
  // A view with the loadAllRecords property set is served by the in-memory grid dialog instead of
  // the tree-list dialog.
  TQDCustomfindDialog* m = finds.ShowTreeListFindDialog(&view);
  ASSERT_EQ(m, finds.MemoryGridDialog());
  m->SetFindText("子");
  m->Find();  // after the last row: starts over at the first
  EXPECT_EQ(g->Focused(), g->Top(0)->Child(0));
  EXPECT_EQ(g->FocusedColumn(), 2);
  // A dialog without a control says so instead of failing.
  finds.DataSetDialog()->Find();
  EXPECT_EQ(io.shown.back().text, "请指定要搜索的对象!");
  // Over a dataset: the focused field and field 1; not found returns to the bookmark.
  MemTable data;
  data.AddField("Code", FieldType::String);
  data.AddField("Name", FieldType::String);
  // The rows hold "钢筋", "水泥" and "钢管" in field 1. The cursor starts at row 0, and the search
  // begins after it, so row 0 is skipped even though it matches.
  for (const char* n : {"钢筋", "水泥", "钢管"}) data.Set(data.Append(), 1, Value(n));
  int cursor = 0;
  std::vector<int> moves;
  finds.DataSetDialog()->SetDataSet({&data, [&] { return cursor; },
                                     [&](int r) {
                                       moves.push_back(r);
                                       cursor = r;
                                     },
                                     0});
  finds.DataSetDialog()->SetFindText("钢");
  finds.DataSetDialog()->Find();
  EXPECT_EQ(cursor, 2);
  // Nothing after row 2 matches, so the cursor is moved back to where the search started (row 2)
  // and "没有找到 钢" is shown.
  finds.DataSetDialog()->Find();
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(io.shown.back().text, "没有找到 钢");
  QTextEdit edit;
  edit.setPlainText("Steel and STEEL");
  auto* r = finds.ShowTreeListFindDialog(&edit);
  ASSERT_EQ(r, finds.RichEditDialog());
  r->SetFindText("steel");
  // Matching ignores case. The second hit "STEEL" starts after "Steel and ", which is 10
  // characters, so its selection starts at 10.
  r->Find();
  EXPECT_EQ(edit.textCursor().selectionStart(), 0);
  r->Find();
  EXPECT_EQ(edit.textCursor().selectionStart(), 10);
}

TEST(BinderUi, TabButtonsFollowSettings) {
  App();
  QWidget tab;
  auto* import = new QToolButton(&tab);
  import->setProperty("tag", 100);
  auto* panel = new QWidget(&tab);
  auto* add = new QPushButton("增加", panel);
  auto* del = new QPushButton("删除", panel);
  auto* other = new QPushButton("计算", panel);
  other->setEnabled(false);
  TTabButtonSettings s;
  s.excel = 1;
  s.del = false;
  // Judging by the checks, the third argument is the tender side and the fourth marks a final
  // file. On the bid side the import button is hidden and its tag becomes 200. Settings touch only
  // the buttons named 增加 and 删除: s.del = false disables 删除, and 计算 keeps its own state.
  ApplyTabButtons(&tab, s, false, false);
  EXPECT_TRUE(import->isHidden());  // tender side only
  EXPECT_EQ(import->property("tag").toInt(), 200);
  EXPECT_TRUE(add->isEnabled());
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(other->isEnabled());  // left alone
  s.mh = true;
  // On the tender side the import button shows again with tag 100. A final file disables it, and
  // 增加 as well.
  ApplyTabButtons(&tab, s, true, true);
  EXPECT_FALSE(import->isHidden());
  EXPECT_FALSE(import->isEnabled());  // final file
  EXPECT_EQ(import->property("tag").toInt(), 100);
  EXPECT_FALSE(add->isEnabled());
}

}  // namespace
}  // namespace tl
