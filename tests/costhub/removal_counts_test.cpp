// What an import asks before it is kept, in the user's words, met as a user meets it on a saved
// project closed and opened again with typed, unsaved edits in place: the tender side's tree
// rebuild (导入造价枢纽接口数据, 确定 at "是否自动创建工程树…") counts the rows of the unit it
// replaces and names the unit; the counts of a standard-interface file name the bill's rows; a
// budget document of another specialty kind says so.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>

#include "tenderloom/project/tree_list_rw.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> TreeTexts(QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
  return out;
}

// The captions of the tabs the page control shows.
std::vector<std::string> VisibleTabs(TFrmChild& w) {
  std::vector<std::string> out;
  QTabWidget* pgc = w.PageControl("pgc_Main");
  for (int i = 0; i < pgc->count(); ++i)
    if (pgc->isTabVisible(i)) out.push_back(pgc->tabText(i).toStdString());
  return out;
}

// The bill of 建筑 with TypeAndLeaveUnsaved's names, once saved.
const std::vector<std::string> kTypedBill = {"010101001001 平整场地（改）", "010401001001 砖基础",
                                             "010515001001 现浇构件钢筋（改）"};

class RemovalCounts : public ImportWindow {
 protected:
  // SavedProject, closed and opened again, with TypeAndLeaveUnsaved's edits in place.
  std::unique_ptr<TFrmChild> ReopenedWithTypedEdits() {
    {
      auto w = SavedProject();
      EXPECT_NE(w, nullptr);
      if (!w) return nullptr;
      io.answers = {Answer::No};
      EXPECT_TRUE(w->close());
    }
    auto w = ReopenProject(*env.ctx, io, projectFile, "2468");
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(ShowWithKeyboard(*w));
    TypeAndLeaveUnsaved(*w);
    return w;
  }

  std::unique_ptr<TFrmChild> SaveCloseReopen(std::unique_ptr<TFrmChild> w) {
    EXPECT_TRUE(
        SaveProject(w->Session(), w->SaveServices, false, false, projectFile, false, ".LH"));
    io.answers = {Answer::No};
    EXPECT_TRUE(w->close());
    w.reset();
    auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
    EXPECT_NE(again, nullptr);
    if (again) {
      EXPECT_TRUE(ShowWithKeyboard(*again));
    }
    return again;
  }
};

// The unit 教学楼 holds 建筑's three bill rows (two of them typed anew and not saved) and 装饰's
// one: four rows of the bill, counted by hand. The bid file brings one unit whose specialty's
// bill has two rows (平整场地, 挖一般土方) and nothing else.
TEST_F(RemovalCounts, TheTreeRebuildAsksForTheRowsOfTheUnitItReplaces) {
  const std::string bid = env.root + "bid.LHGX";
  BidFile(Document(false));
  auto w = ReopenedWithTypedEdits();
  ASSERT_NE(w, nullptr);
  const std::string question =
      "将导入清单2行，并删除现有的单位工程“单位工程”，清单4行（单位工程“单位工程”：清单4行），"
      "是否继续？";

  // 取消 at the removal question: the old tree and what was typed stay.
  io.shown.clear();
  io.answers = {Answer::Ok,
                Answer::Cancel};  // 是否自动创建工程树: 确定; the removal question: 取消
  io.inputs = {bid};
  Trigger(*w, "N8");
  EXPECT_EQ(Said(), (std::vector<std::string>{question, "已取消导入，工程没有改动。"}));
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"教学楼工程", "单位工程", "建筑", "装饰"}));
  NameCell(*w, 0);  // the bill page shown again
  EXPECT_EQ(NameInGrid(*w, 0), "平整场地（改）");
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  w = SaveCloseReopen(std::move(w));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(BillRows(FileOf(*w, 0)), kTypedBill);
  EXPECT_EQ(BillRows(FileOf(*w, 1)), std::vector<std::string>{"011101001001 水泥砂浆楼地面（改）"});

  // 确定: the unit is replaced by the file's.
  io.shown.clear();
  io.answers = {Answer::Ok, Answer::Ok};
  io.inputs = {bid};
  Trigger(*w, "N8");
  EXPECT_EQ(Said(), (std::vector<std::string>{question, "文件导入成功！\n共导入清单2行。"}));
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"教学楼工程", "一号楼", "土建"}));
  w = SaveCloseReopen(std::move(w));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"教学楼工程", "一号楼", "土建"}));
  EXPECT_EQ(BillRows(FileOf(*w, 0)),
            (std::vector<std::string>{"010101001001 平整场地", "010101002001 挖一般土方"}));
  io.answers = {Answer::No};
  w->close();
}

// A rebuild over a unit whose specialty holds no row asks nothing besides the rebuild.
TEST_F(RemovalCounts, ARebuildOverEmptyUnitsAsksNothingMore) {
  const std::string bid = env.root + "bid.LHGX";
  BidFile(Document(false));
  auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ShowWithKeyboard(*w));
  AlwaysChoose(*w, 0);  // 建筑
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, projectFile, false, ".LH"));
  io.shown.clear();
  io.answers = {Answer::Ok};  // 是否自动创建工程树: 确定
  io.inputs = {bid};
  Trigger(*w, "N8");
  EXPECT_EQ(Said(), (std::vector<std::string>{"文件导入成功！\n共导入清单2行。"}));
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"教学楼工程", "一号楼", "土建"}));
  io.answers = {Answer::No};
  w->close();
}

// 导入造价枢纽 of a budget document of kind 2 (装饰) into the specialty 建筑 (kind 1): the question
// says so before the import is kept; 取消 leaves the bill as typed. The document brings two bill
// rows.
TEST_F(RemovalCounts, ADocumentOfAnotherSpecialtyKindSaysSo) {
  XNode doc("SingleProject", {{"name", "装饰工程"}, {"zy", "2"}});
  doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                 Bill(G(704), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
  const std::string file = env.root + "装饰.xml";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << ToXml(doc);
  auto w = ReopenedWithTypedEdits();
  ASSERT_NE(w, nullptr);
  io.shown.clear();
  io.answers = {Answer::Cancel};
  io.inputs = {file};
  Trigger(*w, "N9");  // 建筑 is focused
  const std::vector<std::string> said = Said();
  ASSERT_EQ(said.size(), 2u);
  // The kind first, on a line of its own, then the removal question (its counts are the
  // removal tests' concern).
  const std::string head = "文件的专业为装饰，将导入到“建筑”。\n将导入清单2行，并删除现有的清单";
  EXPECT_EQ(said[0].rfind(head, 0), 0u) << said[0];
  EXPECT_EQ(said[1], "已取消导入，工程没有改动。");
  EXPECT_EQ(NameInGrid(*w, 0), "平整场地（改）");
  EXPECT_EQ(NameInGrid(*w, 1), "砖基础");
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  w = SaveCloseReopen(std::move(w));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(BillRows(FileOf(*w, 0)), kTypedBill);
  io.answers = {Answer::No};
  w->close();
}

// Where the import starts: a node of the tree (child indices from the root), the page the window
// shows there, and the bill's rows behind the question (none named: the bill is not examined).
struct TStartNode {
  const char* name;
  std::vector<int> path;
  const char* page;
  std::vector<std::string> bill;
  int columns;  // the column layout the grids are bound with there: 0 above a specialty, else
                // the specialty's kind (建筑 1)
};

// The names of the bill grid's rows.
std::vector<std::string> BillShown(TFrmChild& w) {
  const TreeList& bill = *w.Session().Grid("TreeList_Section");
  const size_t name = size_t(bill.FindColumnBySaveKey("项目名称"));
  std::vector<std::string> out;
  for (size_t i = 0; const TreeListNode* n = bill.AbsoluteNode(i); ++i)
    out.push_back(n->Text(name));
  return out;
}

std::string PageShown(TFrmChild& w) {
  QWidget* page = w.PageControl("pgc_Main")->currentWidget();
  return page ? page->objectName().toStdString() : std::string();
}

// While the removal question is up, the tree, the tabs, the page and the grids are those of the
// project before the import (the rebuild's new unit and its specialty's pages appear only once
// the import is kept); after 取消 the window is back on the page the user was on, showing what
// was typed and not saved. Each case starts from where the one before it put the window back.
TEST_F(RemovalCounts, WhileTheQuestionIsUpTheWindowShowsTheProjectAsItWas) {
  const std::vector<std::string> typed = {"平整场地（改）", "砖基础", "现浇构件钢筋（改）"};
  const TStartNode cases[] = {
      // 建筑's bill page as TypeAndLeaveUnsaved leaves it, its third name still in the editor.
      {"建筑, its bill", {0, 0}, "ts_SubSection", typed, 1},
      {"the root", {}, "ts_PrjInfo", {}, 0},
  };
  const std::string bid = env.root + "bid.LHGX";
  BidFile(Document(false));
  auto w = ReopenedWithTypedEdits();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> tree = {"教学楼工程", "单位工程", "建筑", "装饰"};
  for (const TStartNode& c : cases) {
    SCOPED_TRACE(c.name);
    QTreeWidgetItem* item = Root(*w);
    for (int i : c.path) item = item->child(i);
    if (w->TreeListProject()->currentItem() != item) Focus(*w, item);
    ASSERT_EQ(TreeTexts(*w->TreeListProject()), tree);
    ASSERT_EQ(PageShown(*w), c.page);
    const std::vector<std::string> tabs = VisibleTabs(*w);
    ASSERT_FALSE(tabs.empty());
    std::vector<std::string> treeAsked, tabsAsked, billAsked;
    std::string pageAsked;
    io.onAsk = [&](const std::string& question) {
      if (question.rfind("将导入", 0) != 0) return;
      treeAsked = TreeTexts(*w->TreeListProject());
      tabsAsked = VisibleTabs(*w);
      pageAsked = PageShown(*w);
      billAsked = BillShown(*w);
    };
    io.shown.clear();
    io.answers = {Answer::Ok, Answer::Cancel};
    io.inputs = {bid};
    Trigger(*w, "N8");
    io.onAsk = nullptr;
    EXPECT_EQ(treeAsked, tree);
    EXPECT_EQ(tabsAsked, tabs);
    EXPECT_EQ(pageAsked, c.page);
    if (!c.bill.empty()) EXPECT_EQ(billAsked, c.bill);
    ASSERT_FALSE(Said().empty());
    EXPECT_EQ(Said().back(), "已取消导入，工程没有改动。");
    EXPECT_EQ(TreeTexts(*w->TreeListProject()), tree);
    EXPECT_EQ(VisibleTabs(*w), tabs);
    EXPECT_EQ(PageShown(*w), c.page);
    if (!c.bill.empty()) EXPECT_EQ(BillShown(*w), c.bill);
    EXPECT_EQ(w->Session().GridBinder->ColumnsFileNo, c.columns);
  }
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
