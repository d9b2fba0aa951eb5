// The project window's checks and totals as a user meets them: values typed into the real grid
// editors and edit boxes, buttons clicked, the window painted. Bill edits survive a save and a
// reopen; wrong values are put back; totals follow at the next idle moment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <tuple>

#include "childwin_env.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

// Layouts with the columns the window's rules read. The places of 合计报价 in the project
// summary (its sixth column) and of the amount in the specialty fee table (its fifth) are those
// of the delivered layouts: the rules watch those columns by name.
std::vector<ColumnSpec> ValidationColumnsOf(const std::string& grid) {
  if (grid == "TreeList_ProjectInfo")
    return {{"项目", "名称"}, {"内容", "内容"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_WorkPrjInfo")
    return {{"序号", "序号", 3},
            {"单位工程名称", "内容"},
            {"变量", "变量"},
            {"单栋报价(元)", "单栋报价", 2},
            {"相同栋数", "相同栋数", 1},
            {"合计报价(元)", "合计报价", 2},
            {"GUID", "GUID"},
            {"内部计算公式", "内部计算公式"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_QF" || grid == "TreeList_MFee")
    return {{"序号", "编号"},
            {"费用名称", "内容"},
            {"单价", "单价", 2},
            {"变量", "变量"},
            {"金额(元)", "报价合计", 2},
            {"相同工程数", "相同工程数", 1},
            {"GUID", "GUID"},
            {"内部计算公式", "内部计算公式"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Section")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},         {"项目编码", "项目编码"},
            {"项目名称", "项目名称"},    {"计量单位", "单位"},        {"工程量", "数量", 2},
            {"综合单价(元)", "单价", 2}, {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  return ColumnsOf(grid);
}

class ValidationEnv : public ProgramFolderEnv {
 public:
  explicit ValidationEnv(bool tenderSide = true)
      : ProgramFolderEnv({&ValidationColumnsOf, "tl_cellcheck_", /*hideRowFlag=*/true,
                          /*memoryBacked=*/true},
                         tenderSide) {}
};

int Col(const TreeList& g, const char* caption) {
  return g.FindColumnByCaption(caption);
}
std::string Cell(const TreeListNode* n, const TreeList& g, const char* caption) {
  return n->Text(size_t(Col(g, caption)));
}
void SetCell(TreeListNode* n, const TreeList& g, const char* caption, const std::string& v) {
  n->SetText(size_t(Col(g, caption)), v);
}
TreeListNode* RowOf(const TreeList& g, const char* caption, const std::string& v) {
  for (TreeListNode* n : g.PreOrder())
    if (Cell(n, g, caption) == v) return n;
  return nullptr;
}
double Number(const std::string& text) {
  double v = -1e300;
  TryStrToFloat(text, v);
  return v;
}

class CellValidationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  std::unique_ptr<TFrmChild> Open() {
    auto w = OpenNewProject(*env.ctx, io, "滨江花园", "2468", "滨江置业");
    if (w) Show(*w);
    return w;
  }
  void Show(TFrmChild& w) {
    AlwaysChoose(w, 0);  // 建筑
    ASSERT_TRUE(ShowWithKeyboard(w));
  }
  // A unit with one specialty; the specialty is focused.
  TProjectNode* AddUnitAndSpecialty(TFrmChild& w) {
    w.ActNewProgramExecute();
    w.ActNewUnitAExecute();
    return w.Session().Tree.focused;
  }
  void ShowPage(TFrmChild& w, const char* sheet) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }
  // A new project with a unit and one specialty, the specialty's bill page shown; null when no
  // window came up or no specialty was made.
  std::unique_ptr<TFrmChild> OpenOnBill() {
    auto w = Open();
    if (!w) return w;
    if (!AddUnitAndSpecialty(*w)) {
      ADD_FAILURE() << "no specialty was made";
      return nullptr;
    }
    ShowPage(*w, "ts_SubSection");
    return w;
  }

  // The editor the user opens with a double click on the cell.
  static QLineEdit* OpenEditor(QAbstractItemView* view, const QModelIndex& index) {
    return OpenCellEditor(view, index);
  }
  // Types `text` over the cell's value and presses Enter. A long-text column opens its memo
  // instead: the text is typed there and confirmed with Ctrl+Enter. False when nothing opened.
  static bool TypeInto(QAbstractItemView* view, const QModelIndex& index, const QString& text) {
    QLineEdit* editor = OpenEditor(view, index);
    if (!editor) {
      for (QDialog* memo : view->window()->findChildren<QDialog*>()) {
        auto* box = memo->isVisible() ? memo->findChild<QPlainTextEdit*>() : nullptr;
        if (!box) continue;
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        TypeText(box, text);
        QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        return !memo->isVisible();
      }
      return false;
    }
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);  // the old value is replaced
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
  }
  QModelIndex IndexOf(TFrmChild& w, const char* grid, TreeListNode* row, int column) {
    auto* model = qobject_cast<TTreeListModel*>(w.GridView(grid)->model());
    return model->IndexOf(row, column);
  }
  // Types `text` into a box and leaves it with Tab.
  static void TypeAndLeave(QLineEdit* box, const QString& text) {
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
      QTest::keyClick(box, Qt::Key_Delete);
    else
      TypeText(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
  }

  ValidationEnv env;
  ScriptedUserIO io;
};

// ---------------------------------------------------------------------------------------------
// The bill grid
// ---------------------------------------------------------------------------------------------

TEST_F(CellValidationWindowTest, BillEditsTypedIntoTheGridSurviveSaveAndReopen) {
  const std::string file = env.root + "滨江花园.LH";
  {
    auto w = OpenOnBill();
    ASSERT_NE(w, nullptr);
    TProjectSession& s = w->Session();
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(s.GridBinder->GetTreeList(), &bill);
    TreeListNode* row = s.AppendRow(bill);
    ASSERT_NE(row, nullptr);
    SetCell(row, bill, "项目编码", "010101001001");
    SetCell(row, bill, "项目名称", "平整场地");
    SetCell(row, bill, "计量单位", "m2");
    SetCell(row, bill, "工程量", "100");
    SetCell(row, bill, "综合单价(元)", "3.52");
    // Saved once: the row is in the project and nothing is marked changed any more.
    ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, file, false, ".LH"));
    ASSERT_FALSE(s.SectionModified);

    QTreeView* view = w->GridView("TreeList_Section");
    ASSERT_TRUE(TypeInto(view, IndexOf(*w, "TreeList_Section", row, Col(bill, "工程量")), "125.5"));
    EXPECT_EQ(Cell(row, bill, "工程量"), "125.5");
    EXPECT_TRUE(s.SectionModified);
    ASSERT_TRUE(
        TypeInto(view, IndexOf(*w, "TreeList_Section", row, Col(bill, "综合单价(元)")), "4.2"));
    ASSERT_TRUE(TypeInto(view, IndexOf(*w, "TreeList_Section", row, Col(bill, "项目名称")),
                         Q("平整场地（含清表）")));
    EXPECT_EQ(Cell(row, bill, "项目名称"), "平整场地（含清表）");
    ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, file, false, ".LH"));
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
  }
  // Opening the project file: unpacked into the work folder, then the window.
  auto w = ReopenProject(*env.ctx, io, file, "2468");
  ASSERT_NE(w, nullptr);
  Show(*w);
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0)->child(0));
  ASSERT_EQ(w->Session().Tree.focused->level, 2);
  ShowPage(*w, "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  TreeListNode* row = RowOf(bill, "项目编码", "010101001001");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Cell(row, bill, "工程量"), "125.5");
  EXPECT_EQ(Cell(row, bill, "综合单价(元)"), "4.2");
  EXPECT_EQ(Cell(row, bill, "项目名称"), "平整场地（含清表）");
  io.answers = {Answer::No};
  w->close();
}

TEST_F(CellValidationWindowTest, LettersTypedIntoAQuantityLeaveTheStoredValue) {
  auto w = OpenOnBill();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  TreeList& bill = *s.Grid("TreeList_Section");
  TreeListNode* row = s.AppendRow(bill);
  SetCell(row, bill, "工程量", "100");
  QTreeView* view = w->GridView("TreeList_Section");
  const QModelIndex qty = IndexOf(*w, "TreeList_Section", row, Col(bill, "工程量"));
  ASSERT_TRUE(TypeInto(view, qty, "abc"));
  EXPECT_EQ(Cell(row, bill, "工程量"), "100");
  ASSERT_TRUE(TypeInto(view, qty, "1x2"));
  EXPECT_EQ(Cell(row, bill, "工程量"), "12");  // only the digits reach the cell
  // Pasting passes the key filter: a pasted text that is no number leaves the quantity as it was.
  for (const char* pasted : {"1.2.3", "十二", "12 m3"}) {
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    QLineEdit* editor = OpenEditor(view, qty);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(editor->text(), QString::fromUtf8(pasted));
    io.shown.clear();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Cell(row, bill, "工程量"), "12") << pasted;
    // The refusal is said once the edit has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); })) << pasted;
    EXPECT_EQ(io.shown[0].text, "工程量必须是数字，未修改。") << pasted;
    EXPECT_EQ(io.shown[0].caption, "提示");
  }
  io.answers = {Answer::No};
  w->close();
}

// Ctrl+V onto a selected cell (no editor open) writes the clipboard's text as typing it would;
// onto a selection of cells, into each; a block copied from a sheet, cell by cell from the
// first one. A text into a number cell is refused with the message typing it gives, once.
TEST_F(CellValidationWindowTest, CtrlVOntoSelectedCellsWritesTheClipboardAsTyping) {
  auto w = OpenOnBill();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  TreeList& bill = *s.Grid("TreeList_Section");
  TreeListNode* first = s.AppendRow(bill);
  TreeListNode* second = s.AppendRow(bill);
  ASSERT_NE(second, nullptr);
  SetCell(first, bill, "工程量", "100");
  SetCell(second, bill, "工程量", "200");
  s.SectionModified = false;
  QTreeView* view = w->GridView("TreeList_Section");
  const int qty = Col(bill, "工程量");
  auto click = [&](TreeListNode* row, int column, Qt::KeyboardModifiers mods = {}) {
    const QModelIndex cell = IndexOf(*w, "TreeList_Section", row, column);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(cell).center());
  };
  // Pastes `clip` with Ctrl+V on the grid; the messages said once the paste has ended.
  auto paste = [&](const char* clip) {
    QApplication::clipboard()->setText(QString::fromUtf8(clip));
    io.shown.clear();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr) << "an editor stayed open";
    QApplication::processEvents();
    std::vector<std::string> told;
    for (const auto& m : io.shown) told.push_back(m.text);
    return told;
  };

  // One cell: a sheet's copied cell (with its line break) becomes the quantity.
  click(first, qty);
  EXPECT_TRUE(paste("12.5\r\n").empty());
  EXPECT_EQ(Cell(first, bill, "工程量"), "12.5");
  EXPECT_EQ(Cell(second, bill, "工程量"), "200");
  EXPECT_TRUE(s.SectionModified) << "the pasted value goes into the next save";
  // A text that is no number: the quantity stays and the user hears what typing it says.
  EXPECT_EQ(paste("十二"), std::vector<std::string>{"工程量必须是数字，未修改。"});
  EXPECT_EQ(Cell(first, bill, "工程量"), "12.5");

  // A selection of two cells: each takes the text; a refusal is said once for both.
  click(first, qty);
  click(second, qty, Qt::ShiftModifier);
  ASSERT_EQ(view->selectionModel()->selectedIndexes().size(), 2);
  EXPECT_TRUE(paste("7").empty());
  EXPECT_EQ(Cell(first, bill, "工程量"), "7");
  EXPECT_EQ(Cell(second, bill, "工程量"), "7");
  EXPECT_EQ(paste("abc"), std::vector<std::string>{"工程量必须是数字，未修改。"});
  EXPECT_EQ(Cell(first, bill, "工程量"), "7");
  EXPECT_EQ(Cell(second, bill, "工程量"), "7");

  // A block from a sheet (quantity and price of two rows) fills from the first selected cell;
  // a third row has no row to go to and is said.
  click(first, qty);
  EXPECT_TRUE(paste("8\t2.5\r\n9\t3.5\r\n").empty());
  EXPECT_EQ(Cell(first, bill, "工程量"), "8");
  EXPECT_EQ(Cell(first, bill, "综合单价(元)"), "2.5");
  EXPECT_EQ(Cell(second, bill, "工程量"), "9");
  EXPECT_EQ(Cell(second, bill, "综合单价(元)"), "3.5");
  click(first, qty);
  EXPECT_EQ(paste("1\n2\n3"),
            std::vector<std::string>{"剪贴板中有1个单元格超出表格的范围，没有粘贴。"});
  EXPECT_EQ(Cell(first, bill, "工程量"), "1");
  EXPECT_EQ(Cell(second, bill, "工程量"), "2");

  // A cell typing cannot reach (the automatic 序号) takes nothing.
  const std::string number = Cell(first, bill, "序号");
  click(first, Col(bill, "序号"));
  EXPECT_TRUE(paste("99").empty());
  EXPECT_EQ(Cell(first, bill, "序号"), number);
  io.answers = {Answer::No};
  w->close();
}

// A text longer than the field behind its column (项目编码 holds 20 bytes, 项目名称 2048):
// typing it stops at the field, and a paste keeps the same start, on the cell or in its open
// editor (Ctrl+V or its right-click menu), and says what was cut, once per paste, also for a
// block over several rows.
TEST_F(CellValidationWindowTest, AnOverlongPasteKeepsWhatTypingKeepsAndSaysSo) {
  auto w = OpenOnBill();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  TreeList& bill = *s.Grid("TreeList_Section");
  TreeListNode* first = s.AppendRow(bill);
  TreeListNode* second = s.AppendRow(bill);
  ASSERT_NE(second, nullptr);
  SetCell(first, bill, "项目编码", "010101001001");
  SetCell(first, bill, "项目名称", "平整场地");
  SetCell(second, bill, "项目编码", "010101002001");
  SetCell(second, bill, "项目名称", "挖一般土方");
  QTreeView* view = w->GridView("TreeList_Section");
  const int code = Col(bill, "项目编码"), name = Col(bill, "项目名称");
  std::string digits;
  for (int i = 0; i < 150; ++i) digits += char('0' + (i * 7 + 3) % 10);
  const std::string heading = "粘贴的文字超过单元格的长度，只保留了前面能容纳的部分：";
  auto told = [&] {
    std::vector<std::string> texts;
    for (const auto& m : io.shown) texts.push_back(m.text);
    return texts;
  };

  // Typed: the editor stops at the 20th digit.
  ASSERT_TRUE(TypeInto(view, IndexOf(*w, "TreeList_Section", first, code), Q(digits.c_str())));
  EXPECT_EQ(Cell(first, bill, "项目编码"), digits.substr(0, 20));
  SetCell(first, bill, "项目编码", "010101001001");

  // Ctrl+V on the selected cell: the same 20 digits, and the cut is said.
  const QModelIndex codeCell = IndexOf(*w, "TreeList_Section", first, code);
  view->scrollTo(codeCell);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(codeCell).center());
  QApplication::clipboard()->setText(Q((digits + "\r\n").c_str()));
  io.shown.clear();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); }));
  QApplication::processEvents();
  EXPECT_EQ(Cell(first, bill, "项目编码"), digits.substr(0, 20));
  EXPECT_EQ(told(), std::vector<std::string>{heading + "\n项目编码：150字节，超过20字节"});
  EXPECT_EQ(io.shown[0].caption, "提示");

  // Ctrl+V in the open editor of 项目名称: 1100 characters of two bytes each, 1024 kept.
  QString longName;
  for (int i = 0; i < 1100; ++i) longName += Q(i % 2 ? "方" : "土");
  QApplication::clipboard()->setText(longName);
  QLineEdit* editor = OpenEditor(view, IndexOf(*w, "TreeList_Section", second, name));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  io.shown.clear();
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), longName.left(1024));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); }));
  EXPECT_EQ(Cell(second, bill, "项目名称"), longName.left(1024).toStdString());
  EXPECT_EQ(told(), std::vector<std::string>{heading + "\n项目名称：2200字节，超过2048字节"});

  // 粘贴 from the open editor's right-click menu goes the same road.
  auto menuPaste = [&](QLineEdit* open) {
    const QPoint pos = open->rect().center();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, open->mapToGlobal(pos));
    QApplication::sendEvent(open, &ev);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    QAction* paste = menu->findChild<QAction*>("edit-paste");
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
  };
  // After the code's 12 characters (the cursor at the end) only 8 of the 150 digits fit.
  SetCell(first, bill, "项目编码", "010101001001");
  QApplication::clipboard()->setText(Q((digits + "\r\n").c_str()));
  editor = OpenEditor(view, codeCell);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_End);
  io.shown.clear();
  menuPaste(editor);
  EXPECT_EQ(editor->text(), Q(("010101001001" + digits.substr(0, 8)).c_str()));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); }));
  EXPECT_EQ(Cell(first, bill, "项目编码"), "010101001001" + digits.substr(0, 8));
  EXPECT_EQ(told(), std::vector<std::string>{heading + "\n项目编码：162字节，超过20字节"});
  // A text that fits is the editor's own paste, and nothing is said.
  QApplication::clipboard()->setText(Q("010101003001"));
  editor = OpenEditor(view, codeCell);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  io.shown.clear();
  menuPaste(editor);
  EXPECT_EQ(editor->text(), Q("010101003001"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Cell(first, bill, "项目编码"), "010101003001");
  EXPECT_TRUE(told().empty());

  // A block of two rows (code and name each) from the first code cell: both codes are cut,
  // the names fit; one message for the paste.
  SetCell(first, bill, "项目编码", "010101001001");
  SetCell(second, bill, "项目编码", "010101002001");
  view->scrollTo(codeCell);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(codeCell).center());
  const std::string block =
      digits.substr(0, 30) + "\t场地平整\r\n" + digits.substr(0, 25) + "\t土方开挖\r\n";
  QApplication::clipboard()->setText(Q(block.c_str()));
  io.shown.clear();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); }));
  QApplication::processEvents();
  EXPECT_EQ(Cell(first, bill, "项目编码"), digits.substr(0, 20));
  EXPECT_EQ(Cell(second, bill, "项目编码"), digits.substr(0, 20));
  EXPECT_EQ(Cell(first, bill, "项目名称"), "场地平整");
  EXPECT_EQ(Cell(second, bill, "项目名称"), "土方开挖");
  EXPECT_EQ(told(), std::vector<std::string>{heading + "\n项目编码：30字节，超过20字节"
                                                       "\n项目编码：25字节，超过20字节"});
  io.answers = {Answer::No};
  w->close();
}

// A long text pasted over a saved price: the user is told, the price stays, the bill is not
// marked changed, and the saved project opens with the price it had.
TEST_F(CellValidationWindowTest, APastedTextOverAPriceIsRefusedAloud) {
  const std::string file = env.root + "滨江花园.LH";
  {
    auto w = OpenOnBill();
    ASSERT_NE(w, nullptr);
    TProjectSession& s = w->Session();
    TreeList& bill = *s.Grid("TreeList_Section");
    for (auto [code, name, price] : {std::tuple{"010101001001", "平整场地", "450"},
                                     std::tuple{"010101002001", "挖一般土方", "38.5"}}) {
      TreeListNode* r = s.AppendRow(bill);
      ASSERT_NE(r, nullptr);
      SetCell(r, bill, "项目编码", code);
      SetCell(r, bill, "项目名称", name);
      SetCell(r, bill, "工程量", "10");
      SetCell(r, bill, "综合单价(元)", price);
    }
    ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, file, false, ".LH"));
    ASSERT_FALSE(s.SectionModified);
    TreeListNode* row = RowOf(bill, "项目编码", "010101001001");
    QTreeView* view = w->GridView("TreeList_Section");
    const QModelIndex price = IndexOf(*w, "TreeList_Section", row, Col(bill, "综合单价(元)"));
    // 930 characters of a copied page: words, figures and signs.
    QString page;
    while (page.size() < 930) page += Q("第一章 土方工程 单价450元/m3，含运距5km; ");
    page.truncate(930);
    QApplication::clipboard()->setText(page);
    QLineEdit* editor = OpenEditor(view, price);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(editor->text(), page);
    io.shown.clear();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !io.shown.empty(); }));
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].kind, "inform");
    EXPECT_EQ(io.shown[0].text, "综合单价必须是数字，未修改。");
    EXPECT_EQ(io.shown[0].caption, "提示");
    EXPECT_EQ(Cell(row, bill, "综合单价(元)"), "450");
    EXPECT_EQ(view->model()->data(price, Qt::DisplayRole).toString(), Q("450.00"));
    EXPECT_FALSE(s.SectionModified) << "nothing was stored";
    // A number typed after it is taken as before.
    ASSERT_TRUE(TypeInto(view,
                         IndexOf(*w, "TreeList_Section", RowOf(bill, "项目编码", "010101002001"),
                                 Col(bill, "综合单价(元)")),
                         "39.25"));
    ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, file, false, ".LH"));
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
  }
  auto w = ReopenProject(*env.ctx, io, file, "2468");
  ASSERT_NE(w, nullptr);
  Show(*w);
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0)->child(0));
  ShowPage(*w, "ts_SubSection");
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  ASSERT_NE(RowOf(bill, "项目编码", "010101001001"), nullptr);
  EXPECT_EQ(Cell(RowOf(bill, "项目编码", "010101001001"), bill, "综合单价(元)"), "450");
  EXPECT_EQ(Cell(RowOf(bill, "项目编码", "010101002001"), bill, "综合单价(元)"), "39.25");
  io.answers = {Answer::No};
  w->close();
}

// ---------------------------------------------------------------------------------------------
// Project information and project summary
// ---------------------------------------------------------------------------------------------

class ProjectInfoWindowTest : public CellValidationWindowTest {
 protected:
  void Fill(TFrmChild& w) {
    TProjectSession& s = w.Session();
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    info.Clear();
    for (auto [title, var, value] : {std::tuple{"工程名称", "Prj_ProjectName", "滨江花园"},
                                     std::tuple{"招标编号", "Prj_TendereeNo", "ZB-2026-01"},
                                     std::tuple{"投标总价(元)", "Prj_BidderPrice", ""}}) {
      TreeListNode* r = info.AddTop();
      SetCell(r, info, "项目", title);
      SetCell(r, info, "变量", var);
      SetCell(r, info, "内容", value);
    }
    TreeList& sum = *s.Grid("TreeList_WorkPrjInfo");
    TreeListNode* total = sum.AddTop();
    SetCell(total, sum, "变量", "Prj_Sum_Total");
    SetCell(total, sum, "单位工程名称", "合计");
  }
  TreeList& Info(TFrmChild& w) { return *w.Session().Grid("TreeList_ProjectInfo"); }
  TreeList& Sum(TFrmChild& w) { return *w.Session().Grid("TreeList_WorkPrjInfo"); }
  bool TypeInfo(TFrmChild& w, const char* var, const QString& text) {
    TreeListNode* r = RowOf(Info(w), "变量", var);
    return r && TypeInto(w.GridView("TreeList_ProjectInfo"),
                         IndexOf(w, "TreeList_ProjectInfo", r, Col(Info(w), "内容")), text);
  }
};

TEST_F(ProjectInfoWindowTest, BidPriceIsRoundedAndBecomesTheSummaryTotal) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  env.ctx->settings.Totaltoint = true;  // opening reads the settings
  Fill(*w);
  ShowPage(*w, "ts_PrjInfo");
  ASSERT_TRUE(TypeInfo(*w, "Prj_BidderPrice", "1234.5"));
  EXPECT_EQ(Cell(RowOf(Info(*w), "变量", "Prj_BidderPrice"), Info(*w), "内容"), "1234");
  EXPECT_EQ(Cell(RowOf(Sum(*w), "变量", "Prj_Sum_Total"), Sum(*w), "合计报价(元)"), "1234");

  // And back: the summary's total, typed on its own page, becomes the bid price.
  ShowPage(*w, "ts_gcxmhz");
  TreeListNode* total = RowOf(Sum(*w), "变量", "Prj_Sum_Total");
  ASSERT_TRUE(TypeInto(w->GridView("TreeList_WorkPrjInfo"),
                       IndexOf(*w, "TreeList_WorkPrjInfo", total, Col(Sum(*w), "合计报价(元)")),
                       "99.5"));
  EXPECT_EQ(Cell(RowOf(Info(*w), "变量", "Prj_BidderPrice"), Info(*w), "内容"), "100");
  io.answers = {Answer::No};
  w->close();
}

TEST_F(ProjectInfoWindowTest, TenderNumberWithASlashIsRefusedAndTheNameRenamesTheProject) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  Fill(*w);
  ShowPage(*w, "ts_PrjInfo");
  io.shown.clear();
  ASSERT_TRUE(TypeInfo(*w, "Prj_TendereeNo", "CD/2026"));
  EXPECT_EQ(Cell(RowOf(Info(*w), "变量", "Prj_TendereeNo"), Info(*w), "内容"), "ZB-2026-01");
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "名称不能输入 / \\ : * ? \" < > | 等字符!");
  EXPECT_EQ(io.shown[0].caption, "提示");

  ASSERT_TRUE(TypeInfo(*w, "Prj_ProjectName", Q("滨江花园二期")));
  EXPECT_EQ(w->TreeListProject()->topLevelItem(0)->text(0), Q("滨江花园二期"));
  EXPECT_EQ(w->windowTitle(), Q("滨江花园二期"));
  EXPECT_EQ(w->Session().Tree.Root()->project->ProjectName, "滨江花园二期");
  io.answers = {Answer::No};
  w->close();
}

TEST_F(ProjectInfoWindowTest, UnitRowPriceGivesTheTotalAndTheUnitFee) {
  env.ctx->setInfo.TenderSide = false;  // the bidder prices the units
  auto w = Open();
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  TProjectNode* unit = w->Session().Tree.Unit(0);
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0));
  ShowPage(*w, "ts_gcxmhz");
  TreeList& sum = Sum(*w);
  TreeListNode* r = RowOf(sum, "GUID", unit->unit->UnitId);
  ASSERT_NE(r, nullptr);
  SetCell(r, sum, "相同栋数", "2");
  w->Session().FeeModified = false;
  ASSERT_TRUE(TypeInto(w->GridView("TreeList_WorkPrjInfo"),
                       IndexOf(*w, "TreeList_WorkPrjInfo", r, Col(sum, "单栋报价(元)")), "50"));
  EXPECT_EQ(Cell(r, sum, "合计报价(元)"), "100");
  EXPECT_EQ(unit->unit->UnitFee, "50");
  EXPECT_TRUE(w->Session().FeeModified);
  io.answers = {Answer::No};
  w->close();
}

// ---------------------------------------------------------------------------------------------
// Fee tables, name boxes, price mode
// ---------------------------------------------------------------------------------------------

TEST_F(CellValidationWindowTest, SpecialtyTotalRollsUpIntoUnitAndProjectWhenIdle) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectNode* spec = AddUnitAndSpecialty(*w);
  ASSERT_NE(spec, nullptr);
  TProjectSession& s = w->Session();
  TreeList& mfee = *s.Grid("TreeList_MFee");
  TreeList& qf = *s.Grid("TreeList_QF");
  TreeList& sum = *s.Grid("TreeList_WorkPrjInfo");
  // The unit's total sums its specialties, the project's total its units.
  TreeListNode* single = mfee.AddTop();
  SetCell(single, mfee, "变量", "Single_Total");
  SetCell(single, mfee, "内部计算公式", "Unit_Total");
  TreeListNode* projectTotal = sum.AddTop();
  SetCell(projectTotal, sum, "变量", "Prj_Sum_Total");
  SetCell(projectTotal, sum, "内部计算公式", "Single_Total");
  TreeListNode* unitTotal = qf.AddTop();
  SetCell(unitTotal, qf, "变量", "Unit_Total");
  SetCell(unitTotal, qf, "费用名称", "合计");
  ShowPage(*w, "ts_Qf");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.FeeModified; }));

  ASSERT_TRUE(TypeInto(w->GridView("TreeList_QF"),
                       IndexOf(*w, "TreeList_QF", unitTotal, Col(qf, "金额(元)")), "500"));
  // At once: the unit fee table's row of this specialty takes the amount as its price.
  TreeListNode* specRow = RowOf(mfee, "GUID", spec->specialty->FileId);
  ASSERT_NE(specRow, nullptr);
  EXPECT_EQ(Cell(specRow, mfee, "单价"), "500");
  EXPECT_TRUE(s.FeeModified);
  // At the next idle moment: the unit's and the project's totals.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.FeeModified; }, 2000));
  TProjectNode* unit = spec->parent;
  EXPECT_EQ(Number(unit->unit->UnitFee), 500);
  EXPECT_EQ(Number(Cell(single, mfee, "金额(元)")), 500);
  EXPECT_EQ(Number(Cell(RowOf(sum, "GUID", unit->unit->UnitId), sum, "单栋报价(元)")), 500);
  EXPECT_EQ(Number(Cell(projectTotal, sum, "合计报价(元)")), 500);

  // An edit of the unit fee table asks for the roll-up too.
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0));
  ShowPage(*w, "TabSheet_MFee");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.FeeModified; }));
  single = RowOf(mfee, "变量", "Single_Total");  // the unit's table, loaded again
  ASSERT_NE(single, nullptr);
  ASSERT_TRUE(TypeInto(w->GridView("TreeList_MFee"),
                       IndexOf(*w, "TreeList_MFee", single, Col(mfee, "费用名称")), Q("合计")));
  EXPECT_TRUE(s.FeeModified);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.FeeModified; }, 2000));
  io.answers = {Answer::No};
  w->close();
}

TEST_F(CellValidationWindowTest, NameBoxesRenameTheNodeAndRefuseAnEmptyName) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectNode* spec = AddUnitAndSpecialty(*w);
  TProjectNode* unit = spec->parent;
  QTreeWidgetItem* unitItem = w->TreeListProject()->topLevelItem(0)->child(0);
  struct Case {
    const char* box;
    const char* page;
    bool specialty;
    const char* name;
  } cases[] = {{"edtWorkPrjName", "ts_SingleProgramPrice", false, "一号楼"},
               {"EdtMName", "TabSheet_MFee", false, "二号楼"},
               {"edtUnitName", "ts_Qf", true, "土建"}};
  for (const Case& c : cases) {
    TProjectNode* node = c.specialty ? spec : unit;
    w->FocusNode(node);
    ShowPage(*w, c.page);
    auto* box = w->findChild<QLineEdit*>(c.box);
    ASSERT_TRUE(box->isVisible()) << c.box;
    TypeAndLeave(box, Q(c.name));
    QTreeWidgetItem* item = c.specialty ? unitItem->child(0) : unitItem;
    EXPECT_EQ(item->text(0), Q(c.name)) << c.box;
    EXPECT_EQ(node->text, c.name) << c.box;
    if (c.specialty) {
      EXPECT_EQ(spec->specialty->SpecialtyName, c.name);
    } else {
      EXPECT_EQ(unit->unit->UnitName, c.name);
      EXPECT_EQ(w->findChild<QLineEdit*>("edtWorkPrjName")->text(), Q(c.name));
      EXPECT_EQ(w->findChild<QLineEdit*>("EdtMName")->text(), Q(c.name));
    }

    // Left empty: the message, the focus back in the box, the name unchanged.
    io.shown.clear();
    TypeAndLeave(box, "");
    ASSERT_FALSE(io.shown.empty()) << c.box;
    EXPECT_EQ(io.shown.back().text, "请输入【名称】！");
    EXPECT_EQ(io.shown.back().caption, "提示");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    EXPECT_EQ(node->text, c.name);
    // A name with a slash is refused with the name message.
    io.shown.clear();
    TypeAndLeave(box, "A/B");
    ASSERT_FALSE(io.shown.empty()) << c.box;
    EXPECT_EQ(io.shown.back().text, "名称不能输入 / \\ : * ? \" < > | 等字符!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    EXPECT_EQ(node->text, c.name);
    TypeAndLeave(box, Q(c.name));
  }
  io.answers = {Answer::No};
  w->close();
}

// The box's price times the unit's count is the summary row's 合计报价, written to the cent as
// every form shows money: the written decimal rounded half away from zero (四舍五入), worked by
// hand below. The grid shows what is stored.
TEST_F(CellValidationWindowTest, UnitFeeBoxFillsTheSummaryRow) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  w->ActNewProgramExecute();
  // The bid side enters the unit's price; free editing opens the box on this side too.
  w->Session().GridBinder->SetFreeEdit(true);
  w->RefreshViews();
  TProjectNode* unit = w->Session().Tree.focused;
  ASSERT_EQ(unit->level, 1);
  TreeList& sum = *w->Session().Grid("TreeList_WorkPrjInfo");
  TreeListNode* r = RowOf(sum, "GUID", unit->unit->UnitId);
  ASSERT_NE(r, nullptr);
  ShowPage(*w, "ts_SingleProgramPrice");
  auto* box = w->findChild<QLineEdit*>("edtWorkPrjSum");
  ASSERT_TRUE(box->isEnabled());
  const struct {
    const char* price;
    const char* count;
    const char* total;  // 120.5 × 3 = 361.5; 0.335 × 3 = 1.005
  } cases[] = {{"120.5", "3", "361.50"},
               {"1.005", "1", "1.01"},
               {"0.005", "1", "0.01"},
               {"2.675", "1", "2.68"},
               {"1000000000.005", "1", "1000000000.01"},
               {"1.0049", "1", "1.00"},
               {"0.335", "3", "1.01"},
               {"524401.02", "1", "524401.02"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    SetCell(r, sum, "相同栋数", c.count);
    TypeAndLeave(box, Q(c.price));
    EXPECT_EQ(unit->unit->UnitFee, c.price);
    EXPECT_EQ(Cell(r, sum, "单栋报价(元)"), c.price);
    EXPECT_EQ(Cell(r, sum, "合计报价(元)"), c.total);
    const QModelIndex shown = IndexOf(*w, "TreeList_WorkPrjInfo", r, Col(sum, "合计报价(元)"));
    EXPECT_EQ(shown.data(Qt::DisplayRole).toString(), Q(c.total));
  }
  io.answers = {Answer::No};
  w->close();
}

TEST_F(CellValidationWindowTest, PriceModeButtons) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TProjectNode* spec = AddUnitAndSpecialty(*w);
  ShowPage(*w, "ts_Qf");
  auto* unitPrice = w->findChild<QRadioButton*>("rbUnitPrice");
  auto* sumPrice = w->findChild<QRadioButton*>("rbSumprice");
  EXPECT_EQ(unitPrice->text(), Q("暂估单价"));
  EXPECT_EQ(sumPrice->text(), Q("暂估合价"));
  QTest::mouseClick(sumPrice, Qt::LeftButton);
  EXPECT_EQ(spec->specialty->PriceMode, 1);
  QTest::mouseClick(unitPrice, Qt::LeftButton);
  EXPECT_EQ(spec->specialty->PriceMode, 0);
  io.answers = {Answer::No};
  w->close();
}

// ---------------------------------------------------------------------------------------------
// Detail grid, colours
// ---------------------------------------------------------------------------------------------

TEST_F(CellValidationWindowTest, DetailRowsAreTrimmedAndRefusedInTheFinalState) {
  auto w = OpenOnBill();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  TreeList& bill = *s.Grid("TreeList_Section");
  TreeListNode* quota = s.AppendRow(bill);
  SetCell(quota, bill, "类别", "10");
  QTreeView* billView = w->GridView("TreeList_Section");
  billView->setCurrentIndex(IndexOf(*w, "TreeList_Section", quota, 0));
  w->findChild<QPushButton*>("dxDBGridSectionRCJ_RCJAppend")->click();
  ASSERT_EQ(s.cd_RCJ.RowCount(), 1u);

  auto* detail = w->findChild<QTableView*>("dxDBGridSectionRCJ");
  const int name = s.cd_RCJ.FieldIndex("Name");
  EXPECT_EQ(detail->model()->headerData(name, Qt::Horizontal).toString(), Q("名称"));
  EXPECT_EQ(detail->model()->headerData(s.cd_RCJ.FieldIndex("aCode"), Qt::Horizontal).toString(),
            Q("编码"));
  s.SectionModified = false;
  ASSERT_TRUE(TypeInto(detail, detail->model()->index(0, name), Q("  水泥 ")));
  EXPECT_EQ(s.cd_RCJ.Get(0, name).AsText(), "水泥");
  EXPECT_TRUE(s.SectionModified);

  env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
  EXPECT_EQ(OpenEditor(detail, detail->model()->index(0, name)), nullptr);
  EXPECT_EQ(s.cd_RCJ.Get(0, name).AsText(), "水泥");
  env.ctx->setInfo.FileState = 0;
  io.answers = {Answer::No};
  w->close();
}

TEST_F(CellValidationWindowTest, ProjectInfoRowsColouredByTheSideFlag) {
  for (bool tender : {true, false}) {
    env.ctx->setInfo.TenderSide = tender;
    auto w = Open();
    ASSERT_NE(w, nullptr);
    TTreeListRW& b = *w->Session().GridBinder;
    b.SideColor = 0x0000FF;      // red
    b.SelectedColor = 0x00FF00;  // green
    TreeList& info = *w->Session().Grid("TreeList_ProjectInfo");
    info.Clear();
    TreeListNode* rows[3];
    for (const char* flag : {"1", "2", ""}) {
      TreeListNode* r = info.AddTop();
      SetCell(r, info, "内容", "甲");
      SetCell(r, info, "FLAGLOCK", flag);
      rows[r->Index()] = r;
    }
    ShowPage(*w, "ts_PrjInfo");
    QTreeView* view = w->GridView("TreeList_ProjectInfo");
    view->setCurrentIndex(IndexOf(*w, "TreeList_ProjectInfo", rows[2], 1));
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    auto colourOf = [&](TreeListNode* r) {
      const QRect cell = view->visualRect(IndexOf(*w, "TreeList_ProjectInfo", r, 1));
      return shot.pixelColor(cell.right() - 3, cell.center().y());
    };
    // Tender side: the rows the bidder fills in (flag 2) stand out; bid side: flag 1.
    TreeListNode* marked = tender ? rows[1] : rows[0];
    TreeListNode* plain = tender ? rows[0] : rows[1];
    EXPECT_EQ(colourOf(marked), QColor(255, 0, 0)) << tender;
    EXPECT_NE(colourOf(plain), QColor(255, 0, 0)) << tender;
    EXPECT_EQ(colourOf(rows[2]), QColor(0, 255, 0)) << tender;  // the selected row
    io.answers = {Answer::No};
    w->close();
  }
}

}  // namespace
}  // namespace tl::test
