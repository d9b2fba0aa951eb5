// The project window as a cost engineer meets it on the real program: the boxes of a new node,
// the rows Down adds inside a division, the close question after a save, the tab strip and the
// columns after a resize, every tab of a node reached whole by keys, wheel and arrow, the
// free-editing status, and the divisions folded by key. The
// screenshot of the bill page (docs/bill-page.png) is taken here.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

class ProjectWindowRoadTest : public RoadTest {
 protected:
  // The bill's column of `caption`.
  static int Column(TFrmChild& w, const char* caption) {
    const int c = Bill(w).FindColumnByCaption(caption);
    EXPECT_GE(c, 0) << caption;
    return c;
  }
  // A bill row put into the grid as an import leaves it: kind, code and name (under `parent`,
  // or at the top level).
  static TreeListNode* AddRow(TFrmChild& w, TreeListNode* parent, const char* kind,
                              const char* code, const char* name) {
    TreeList& g = Bill(w);
    TreeListNode* row = parent ? g.AddChild(parent) : g.AddTop();
    row->SetText(size_t(Column(w, "类别")), kind);
    row->SetText(size_t(Column(w, "项目编码")), code);
    row->SetText(size_t(Column(w, "项目名称")), U(name).toStdString());
    TTreeListRW::RenumberSequence(row);  // 序号, as a typed row gets it
    return row;
  }
  // 土石方工程 (一级分部) holding 基础土方 (二级分部) with two items, and one top-level item.
  struct Division {
    TreeListNode* first = nullptr;
    TreeListNode* second = nullptr;
    TreeListNode* lastInside = nullptr;
    TreeListNode* top = nullptr;
  };
  static Division AddDivisions(TFrmChild& w) {
    Division d;
    d.first = AddRow(w, nullptr, "1", "0101", "土石方工程");
    d.second = AddRow(w, d.first, "2", "010101", "基础土方");
    AddRow(w, d.second, "8", "010101001001", "平整场地");
    d.lastInside = AddRow(w, d.second, "8", "010101002001", "挖一般土方");
    d.top = AddRow(w, nullptr, "8", "010103001001", "回填方");
    BillView(w)->expandAll();
    return d;
  }
  // Puts the bill's cursor on `row` (the name cell) with the keyboard focus on the grid.
  static void CursorOn(TFrmChild& w, TreeListNode* row) {
    auto* model = qobject_cast<TTreeListModel*>(BillView(w)->model());
    ASSERT_NE(model, nullptr);
    BillView(w)->setFocus();
    BillView(w)->setCurrentIndex(model->IndexOf(row, Column(w, "项目名称")));
    ASSERT_EQ(Bill(w).Focused(), row);
  }
  static TreeListNode* CursorRow(TFrmChild& w) {
    auto* model = qobject_cast<TTreeListModel*>(BillView(w)->model());
    return model ? model->NodeOf(BillView(w)->currentIndex()) : nullptr;
  }
  // The main window resized, once the project window has taken the new size.
  void ResizeMain(const QSize& size) {
    Main().resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().size() == size; }));
    QApplication::processEvents();
  }
};

// The unit's 投标总价 box shows the unit's own total: a new unit has none, whatever the unit
// shown before had.
TEST_F(ProjectWindowRoadTest, ANewUnitShowsItsOwnEmptyTotal) {
  TFrmChild& w = BillPage();
  QTreeWidget* tree = w.TreeListProject();
  QTreeWidgetItem* unit = tree->topLevelItem(0)->child(0);
  ASSERT_NE(unit, nullptr);
  // The specialty computed to 204,218,410.6: 计算 leaves the total in its fee table's total
  // row, and the unit adds it up when the specialty is left.
  TreeList& qf = *w.Session().Grid("TreeList_QF");
  TreeListNode* specialtyTotal =
      qf.FindNodeByText(size_t(qf.FindColumnByCaption("变量")), "Unit_Total");
  ASSERT_NE(specialtyTotal, nullptr);
  specialtyTotal->SetText(size_t(qf.FindColumnByCaption("金额(元)")), "204218410.6");
  tree->setCurrentItem(unit);
  auto* total = w.findChild<QLineEdit*>("edtWorkPrjSum");
  ASSERT_NE(total, nullptr);
  ASSERT_EQ(total->text(), "204218410.6");  // the computed unit shows its total

  TreeMenu(w, unit, "MenNewProgram");
  ASSERT_EQ(w.Session().Tree.UnitCount(), 2u);
  // A second new unit is offered a name of its own.
  EXPECT_EQ(tree->currentItem()->text(0), U("单位工程2"));
  EXPECT_EQ(total->text(), "");
  EXPECT_EQ(w.findChild<QLineEdit*>("edtWorkPrjName")->text(), U("单位工程2"));
  EXPECT_EQ(w.findChild<QLineEdit*>("dxEdit1")->text(), "1");
  // The unit computed before still shows its own.
  tree->setCurrentItem(unit);
  EXPECT_EQ(total->text(), "204218410.6");
}

// Down on the last row of the bill adds the next row at that row's level: inside the division
// that holds it, or at the top level.
TEST_F(ProjectWindowRoadTest, DownOnTheLastRowAddsItsNextSiblingInItsDivision) {
  struct Case {
    const char* what;
    bool inside;  // the last row is the division's last item (else a top-level item)
  } cases[] = {{"last item of 基础土方", true}, {"top-level item 回填方", false}};
  TFrmChild& w = BillPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bill(w).Clear();
    const Division d = AddDivisions(w);
    if (c.inside) Bill(w).Delete(d.top);  // the division's item is the bill's last row
    TreeListNode* last = c.inside ? d.lastInside : d.top;
    CursorOn(w, last);
    const size_t rows = Bill(w).Count();
    Press(Qt::Key_Down);
    ASSERT_EQ(Bill(w).Count(), rows + 1);
    TreeListNode* added = CursorRow(w);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, last);
    EXPECT_EQ(added->Parent(), c.inside ? d.second : nullptr);
    EXPECT_EQ(added->PrevSibling(), last);
    EXPECT_EQ(added->Text(size_t(Column(w, "类别"))), "8");  // a bill item, as Insert adds it
    Press(Qt::Key_Escape);
  }
}

// 关闭 right after 保存 asks nothing; a change after the save is asked about.
TEST_F(ProjectWindowRoadTest, ClosingRightAfterTheSaveAsksNothing) {
  struct Case {
    const char* what;
    bool changeAfterSave;
    bool editorLeftOpen;  // the typed name still in its cell editor when 关闭 is clicked
  } cases[] = {{"nothing changed", false, false},
               {"a name typed after the save", true, false},
               {"a name being typed after the save", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrmChild& w = BillPage();
    TypeBill(w, {{"010101001001", U("1.土壤类别:三类土"), U("平整场地"), "m2", "1200", "3.5"}});
    TreeList& info = *w.Session().Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : info.PreOrder())
      if (n->Text(4) == "招标" && n->Text(1).empty()) n->SetText(1, "1");
    const std::string file = root_ + "办公楼.LH";
    io_.inputs = {file};
    QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(fs::is_regular_file(file));
    ASSERT_FALSE(io_.shown.empty());
    EXPECT_EQ(io_.shown.back().text, "保存成功！");
    if (c.changeAfterSave) {
      CursorOn(w, Bill(w).First());
      TypeText(U("场地平整"));
      if (!c.editorLeftOpen) Press(Qt::Key_Return);
      // Stored at once, or still in the open editor only.
      EXPECT_EQ(Bill(w).First()->Text(size_t(Column(w, "项目名称"))),
                U(c.editorLeftOpen ? "平整场地" : "场地平整").toStdString());
      EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr, c.editorLeftOpen);
    }
    io_.shown.clear();
    io_.answers = {Answer::Cancel};  // a question, if asked, keeps the window
    Main().N_ClosePrjClick();
    QApplication::processEvents();
    if (c.changeAfterSave) {
      ASSERT_EQ(io_.shown.size(), 1u);
      EXPECT_EQ(io_.shown[0].kind, "yesnocancel");
      EXPECT_EQ(io_.shown[0].text, U("是否保存 [办公楼] 工程？").toStdString());
      ASSERT_NE(Main().ProjectWindow(), nullptr);
      EXPECT_EQ(Bill(w).First()->Text(size_t(Column(w, "项目名称"))), U("场地平整").toStdString());
    } else {
      EXPECT_TRUE(io_.shown.empty()) << io_.shown[0].text;
      EXPECT_EQ(Main().ProjectWindow(), nullptr);
    }
    Stop();
    fs::remove(file);
  }
}

// After the window is widened the tab strip starts at its left edge: every page's tab is in
// reach without a node change.
TEST_F(ProjectWindowRoadTest, TheTabStripStartsAtItsLeftEdgeAfterAResize) {
  TFrmChild& w = BillPage();
  QTabWidget* pages = w.PageControl("pgc_Main");
  QTabBar* bar = pages->tabBar();
  for (const QSize size : {QSize(760, 600), QSize(1400, 860), QSize(1024, 700)}) {
    SCOPED_TRACE(size.width());
    ResizeMain(size);
    int first = -1;
    for (int i = 0; i < pages->count() && first < 0; ++i)
      if (pages->isTabVisible(i)) first = i;
    ASSERT_GE(first, 0);
    EXPECT_EQ(bar->tabRect(first).left(), 0);
    EXPECT_EQ(pages->currentWidget()->objectName(), "ts_SubSection");
  }
}

// On each node the page tabs that belong to it, in order, are reached one by one with the keys and
// with the wheel, each shown whole beside the scroll arrows, and the keys stop at the last (and
// the first) one: none of the hidden pages comes up. The right scroll arrow brings the last tab
// whole into view. At the start size the strips of the project and of the specialty need the
// arrows.
TEST_F(ProjectWindowRoadTest, EveryTabOfANodeIsReachedWholeByKeysWheelAndArrow) {
  TFrmChild& w = BillPage();
  QTabWidget* pages = w.PageControl("pgc_Main");
  QTabBar* bar = pages->tabBar();
  QTreeWidget* tree = w.TreeListProject();
  QTreeWidgetItem* root = tree->topLevelItem(0);
  struct Level {
    const char* name;
    QTreeWidgetItem* item;
    std::vector<std::string> tabs;  // the shipped settings' pages of the level, on the tender side
  };
  const Level levels[] = {
      {"project",
       root,
       {"1编制说明", "2工程信息", "3工程项目汇总", "4.整体技术措施", "5.整体措施项目",
        "6.整体其他项目", "7.主要人材机价格表", "项目负责人简历表", "技术负责人简历表",
        "主要施工机械设备表", "其他人员简历表"}},
      {"unit",
       root->child(0),
       {"单位工程信息", "单位工程费用汇总表", "其他项目", "暂列金额", "材料暂估价",
        "专业工程暂估价", "计日工", "总承包服务费"}},
      {"specialty",
       root->child(0)->child(0),
       {"X最低费率", "专业工程信息", "分部分项工程量清单", "技术措施项目清单", "组织措施项目清单",
        "其他项目清单", "零星项目", "专业工程人材机表", "暂列金额", "材料暂估价", "专业工程暂估价",
        "计日工", "总承包服务费", "规费、税金"}},
  };
  // Where the tabs may stand: left of the scroll arrows when they are shown.
  auto freeRight = [bar] {
    int right = bar->width();
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (b->isVisible()) right = std::min(right, b->x());
    return right;
  };
  // The tab of `index` whole: inside the bar's free part, wide enough for its title.
  auto whole = [&](int index) {
    const QRect r = bar->tabRect(index);
    return r.left() >= 0 && r.right() < freeRight() &&
           r.width() >= bar->fontMetrics().horizontalAdvance(pages->tabText(index));
  };
  auto current = [pages] { return pages->tabText(pages->currentIndex()).toStdString(); };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(level.item).center());
    QApplication::processEvents();
    ASSERT_EQ(tree->currentItem(), level.item);
    // The first tab clicked; the keyboard on the strip (Tab brings it there).
    int firstTab = -1;
    for (int i = 0; i < pages->count() && firstTab < 0; ++i)
      if (pages->isTabVisible(i)) firstTab = i;
    ASSERT_GE(firstTab, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(firstTab).center());
    ASSERT_EQ(current(), level.tabs.front());
    bar->setFocus();
    struct Way {
      const char* name;
      std::function<void(bool back)> step;
    };
    const Way ways[] = {
        {"keys", [bar](bool back) { QTest::keyClick(bar, back ? Qt::Key_Left : Qt::Key_Right); }},
        {"wheel",
         [bar](bool back) {
           const QPointF at = bar->rect().center();
           QWheelEvent notch(at, bar->mapToGlobal(at), QPoint(), QPoint(0, back ? 120 : -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(bar, &notch);
         }},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      for (const bool back : {false, true}) {
        std::vector<std::string> visited = {current()};
        for (size_t n = 0; n < level.tabs.size() + 2; ++n) {
          way.step(back);
          QApplication::processEvents();
          if (current() != visited.back()) visited.push_back(current());
          EXPECT_TRUE(pages->isTabVisible(pages->currentIndex())) << current();
          EXPECT_TRUE(whole(pages->currentIndex())) << current();
        }
        std::vector<std::string> want = level.tabs;
        if (back) std::reverse(want.begin(), want.end());
        EXPECT_EQ(visited, want);
      }
    }
    // Back on the first tab: the right arrow, clicked while it takes the strip on, brings the
    // last tab whole into view.
    ASSERT_EQ(current(), level.tabs.front());
    QToolButton* arrow = nullptr;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (b->arrowType() == Qt::RightArrow && b->isVisible()) arrow = b;
    if (std::string(level.name) != "unit") EXPECT_NE(arrow, nullptr) << "the strip fits";
    for (int n = 0; arrow && arrow->isEnabled() && n < 60; ++n) {
      QTest::mouseClick(arrow, Qt::LeftButton);
      QApplication::processEvents();
    }
    int lastTab = -1;
    for (int i = 0; i < pages->count(); ++i)
      if (pages->isTabVisible(i)) lastTab = i;
    EXPECT_EQ(pages->tabText(lastTab).toStdString(), level.tabs.back());
    EXPECT_TRUE(whole(lastTab));
  }
}

// At the start size the columns of codes, kinds and ordinals show their texts whole, nested
// rows included; a resized grid shows its first columns again.
TEST_F(ProjectWindowRoadTest, CodesKindsAndOrdinalsShowWholeAtTheStartSize) {
  TFrmChild& w = BillPage();
  EXPECT_EQ(Main().size(), QSize(1024, 700));
  const Division d = AddDivisions(w);
  QTreeView* view = BillView(w);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  ASSERT_NE(model, nullptr);
  QApplication::processEvents();
  const QFontMetrics metrics(view->font());
  for (const char* caption : {"序号", "类别", "项目编码"}) {
    const int c = Column(w, caption);
    ASSERT_FALSE(view->isColumnHidden(c)) << caption;
    for (TreeListNode* row : Bill(w).PreOrder()) {
      const QModelIndex cell = model->IndexOf(row, c);
      const QString shown = cell.data(Qt::DisplayRole).toString();
      // The cell's own room (the tree's indentation left of a nested row excluded).
      EXPECT_GE(view->visualRect(cell).width(), metrics.horizontalAdvance(shown) + 4)
          << caption << " \"" << shown.toStdString() << "\" at level " << row->Level();
    }
  }
  // The kinds a division row may take show whole too, before any row has them.
  const int kind = Column(w, "类别");
  for (const char* word : {"一级分部", "五级分部", "清单", "定额"})
    EXPECT_GE(view->columnWidth(kind), metrics.horizontalAdvance(U(word)) + 4) << word;
  ASSERT_EQ(d.first->Text(size_t(kind)), "1");

  // Scrolled to the last columns, then the window is resized: 序号 is in sight again.
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  ResizeMain(QSize(1200, 760));
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  ResizeMain(QSize(1024, 700));

  // The screenshot of the notes, at the start size with the rows' beginnings in sight.
  CursorOn(w, d.lastInside);
  view->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const QImage shot = Main().grab().toImage();
  EXPECT_EQ(shot.size(), QSize(1024, 700));
  EXPECT_TRUE(shot.save(QString::fromStdString(root_ + "bill-page.png")));
  if (qEnvironmentVariableIntValue("TL_UPDATE_DOC_SCREENSHOTS") == 1)
    EXPECT_TRUE(shot.save(QString(TL_SOURCE_DIR) + "/docs/bill-page.png"));
}

// Free editing unlocks locked cells: the status bar says so while it is on, and nothing of it
// once it is off again or the project is closed.
TEST_F(ProjectWindowRoadTest, TheStatusBarSaysWhenFreeEditingIsOn) {
  TFrmChild& w = BillPage();
  IniFile config(w.Session().AppPath() + "Config.ini");
  config.WriteString("Other", "AccessCode", "k3#m9q-x7");
  ASSERT_TRUE(config.UpdateFile());
  QLabel* panel = Main().StatusPanel(1);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text(), "");
  // Alt+Up twice, the code typed into the prompt.
  auto accessKey = [&] {
    WhenModal([](QWidget* dialog) {
      ASSERT_EQ(dialog->objectName(), "Fm_InputName");
      TypeText("k3#m9q-x7");
      Press(Qt::Key_Return);
    });
    for (int i = 0; i < 2; ++i) {
      w.TreeListProject()->setFocus();
      QTest::keyClick(w.TreeListProject(), Qt::Key_Up, Qt::AltModifier);
    }
    QApplication::processEvents();
  };
  accessKey();
  ASSERT_TRUE(w.Session().GridBinder->FreeEdit);
  EXPECT_EQ(panel->text(), U("自由编辑"));
  BackToMain();
  accessKey();
  ASSERT_FALSE(w.Session().GridBinder->FreeEdit);
  EXPECT_EQ(panel->text(), "");
  BackToMain();
  accessKey();
  ASSERT_TRUE(w.Session().GridBinder->FreeEdit);
  io_.answers = {Answer::No};
  Main().N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(Main().ProjectWindow(), nullptr);
  EXPECT_EQ(panel->text(), "");
}

// Ctrl+Left folds a division and Ctrl+Right opens it again, without opening an editor.
TEST_F(ProjectWindowRoadTest, DivisionsFoldAndOpenByKey) {
  TFrmChild& w = BillPage();
  const Division d = AddDivisions(w);
  QTreeView* view = BillView(w);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  auto open = [&](TreeListNode* n) { return view->isExpanded(model->IndexOf(n, 0)); };
  struct Step {
    Qt::Key key;
    TreeListNode* cursorAfter;
    bool firstOpen, secondOpen;
  } steps[] = {
      // From an item: its division folds and the cursor moves up onto it.
      {Qt::Key_Left, d.second, true, false},
      {Qt::Key_Right, d.second, true, true},
      // On an open division: it folds itself.
      {Qt::Key_Left, d.second, true, false},
      {Qt::Key_Left, d.first, false, false},
      {Qt::Key_Right, d.first, true, false},
  };
  CursorOn(w, d.lastInside);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    Press(s.key, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), view);  // no editor took the keys
    EXPECT_EQ(CursorRow(w), s.cursorAfter);
    EXPECT_EQ(open(d.first), s.firstOpen);
    EXPECT_EQ(open(d.second), s.secondOpen);
  }
  // Nothing was typed into a cell.
  EXPECT_EQ(d.first->Text(size_t(Column(w, "项目名称"))), U("土石方工程").toStdString());
}

}  // namespace
}  // namespace tl::road
