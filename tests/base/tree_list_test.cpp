/*
 * Exercises TreeList, rows held as a tree with columns of cells, through its public calls.
 * BuildFromLevels turns flat (level, name) lists into trees, and Walk reads them back as one
 * pre-order string, so each test compares a line of text. Recorder logs every observer callback as
 * text, which lets the tests check the order of notifications, their silence inside nested
 * updates, and that rows of another TreeList are refused.
 */
#include "tenderloom/base/tree_list.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Rows built the way a section loader does: each level L row becomes the last child of the
// latest row of level L-1. Column 0 holds the row's name.
void BuildFromLevels(TreeList& t, const std::vector<std::pair<int, std::string>>& rows) {
  // lastAt[L] holds the latest row added at level L, so a row's level may exceed the one before it
  // by at most one.
  std::vector<TreeListNode*> lastAt;
  for (const auto& [level, text] : rows) {
    TreeListNode* n = level == 0 ? t.AddTop() : t.AddChild(lastAt[static_cast<size_t>(level - 1)]);
    n->SetText(0, text);
    // Resizing drops deeper entries: after A, a1, x, a2, a following level-2 row joins a2, not a1.
    lastAt.resize(static_cast<size_t>(level) + 1);
    lastAt[static_cast<size_t>(level)] = n;
  }
}

std::string Walk(const TreeList& t) {
  std::string s;
  // Each row gives its column-0 text and its depth, e.g. "x2 " for x, so one string pins both
  // order and nesting.
  for (TreeListNode* n : t.PreOrder()) s += n->Text(0) + std::to_string(n->Level()) + " ";
  return s;
}

// Row notifications keep the parent's name and first index, and only about-insert also keeps the
// last index; a null parent, the top level, shows as "-".
struct Recorder : TreeListObserver {
  std::vector<std::string> log;
  void ModelAboutToReset() override { log.push_back("about-reset"); }
  void ModelReset() override { log.push_back("reset"); }
  void RowsAboutToBeInserted(TreeListNode* p, size_t f, size_t l) override {
    log.push_back("about-insert " + Name(p) + " " + std::to_string(f) + "-" + std::to_string(l));
  }
  void RowsInserted(TreeListNode* p, size_t f, size_t) override {
    log.push_back("insert " + Name(p) + " " + std::to_string(f));
  }
  void RowsAboutToBeRemoved(TreeListNode* p, size_t f, size_t) override {
    log.push_back("about-remove " + Name(p) + " " + std::to_string(f));
  }
  void RowsRemoved(TreeListNode* p, size_t f, size_t) override {
    log.push_back("remove " + Name(p) + " " + std::to_string(f));
  }
  void CellChanged(TreeListNode* n, size_t c) override {
    log.push_back("cell " + Name(n) + " " + std::to_string(c));
  }
  void ColumnsChanged() override { log.push_back("columns"); }
  void FocusChanged(TreeListNode* n, int) override { log.push_back("focus " + Name(n)); }
  void AppearanceChanged() override { log.push_back("appearance"); }
  static std::string Name(TreeListNode* n) { return n ? n->Text(0) : "-"; }
};

TEST(TreeList, RowsFromLevelsWalkInPreOrder) {
  TreeList t("TreeList_Section");
  t.AddColumn(TreeListColumn::Named("C0", "名称", "项目名称"));
  BuildFromLevels(t, {{0, "A"}, {1, "a1"}, {2, "x"}, {1, "a2"}, {0, "B"}, {1, "b1"}});
  EXPECT_EQ(Walk(t), "A0 a11 x2 a21 B0 b11 ");
  EXPECT_EQ(t.Count(), 6u);
  EXPECT_EQ(t.TopCount(), 2u);
  EXPECT_EQ(t.Last()->Text(0), "b1");
  TreeListNode* x = t.AbsoluteNode(2);
  EXPECT_EQ(x->Text(0), "x");
  EXPECT_EQ(x->GetNext()->Text(0), "a2");  // up to the next sibling of an ancestor
  EXPECT_EQ(t.AbsoluteNode(3)->GetPrev(), x);
  // B's predecessor in pre-order is the end of A's subtree, here a2, since a2 has no children.
  EXPECT_EQ(t.Top(1)->GetPrev(), t.Top(0)->LastChild());
  EXPECT_EQ(t.First()->GetPrev(), nullptr);
  EXPECT_EQ(t.Last()->GetNext(), nullptr);
  // Absolute indices count rows in pre-order from 0, so with six rows index 6 gives nullptr.
  EXPECT_EQ(t.AbsoluteIndex(x), 2);
  EXPECT_EQ(t.AbsoluteNode(6), nullptr);
  EXPECT_TRUE(t.First()->IsAncestorOf(x));
  EXPECT_FALSE(x->IsAncestorOf(t.First()));
  EXPECT_EQ(t.First()->Child(1)->Index(), 1u);
  EXPECT_EQ(t.First()->Child(1)->PrevSibling()->Text(0), "a1");
  EXPECT_EQ(t.First()->Child(1)->NextSibling(), nullptr);
  t.FullExpand();
  EXPECT_TRUE(x->expanded);
  TreeList other;
  EXPECT_EQ(other.AbsoluteIndex(x), -1);
}

TEST(TreeList, InsertBeforeAfterAndDeleteWithChildren) {
  TreeList t;
  t.AddColumn(TreeListColumn::Named("C0"));
  BuildFromLevels(t, {{0, "A"}, {1, "a1"}, {0, "B"}});
  // Before and after add siblings at the given row's level, and InsertChild with 0 makes the new
  // row the first child.
  t.InsertBefore(t.Top(1))->SetText(0, "nb");
  t.InsertAfter(t.First()->Child(0))->SetText(0, "na");
  t.InsertChild(t.First(), 0)->SetText(0, "n0");
  EXPECT_EQ(Walk(t), "A0 n01 a11 na1 nb0 B0 ");
  t.SetFocused(t.First()->Child(1));
  // Deleting A removes its three children with it, and B's index drops from 2 to 1.
  t.Delete(t.First());
  EXPECT_EQ(Walk(t), "nb0 B0 ");
  EXPECT_EQ(t.Count(), 2u);
  EXPECT_EQ(t.Focused(), nullptr);  // the focused row went with its parent
  EXPECT_EQ(t.Top(1)->Index(), 1u);
  t.Clear();
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(t.First(), nullptr);
  EXPECT_EQ(t.ColumnCount(), 1u);  // Clear keeps the columns
}

TEST(TreeList, CellsAsValuesAndText) {
  TreeList t;
  for (int i = 0; i < 3; ++i) t.AddColumn(TreeListColumn::Named("C" + std::to_string(i)));
  TreeListNode* n = t.AddTop();
  EXPECT_TRUE(n->Get(2).IsEmpty());
  EXPECT_TRUE(n->Get(99).IsEmpty());  // beyond the columns: empty, no failure
  n->Set(1, Value(2.5));
  EXPECT_EQ(n->Text(1), "2.5");
  n->SetText(2, "工程");
  EXPECT_EQ(n->Get(2), Value("工程"));
}

TEST(TreeList, ColumnsCarrySettingsAndKeepCellsWhenMoved) {
  TreeList t;
  TreeListColumn seq = TreeListColumn::Named("ColA", "序号", "序号");
  seq.typeTag = 3;
  seq.width = 40;
  t.AddColumn(seq);
  t.AddColumn(TreeListColumn::Named("ColB", "FlagLock", "FlagLock"));
  t.AddColumn(TreeListColumn::Named("ColC", "项目名称", "项目名称"));
  // Save-key and name lookups ignore ASCII case; caption lookup does only when its second argument
  // is true.
  EXPECT_EQ(t.FindColumnBySaveKey("flaglock"), 1);
  EXPECT_EQ(t.FindColumnByName("COLC"), 2);
  EXPECT_EQ(t.FindColumnByCaption("FLAGLOCK"), -1);
  EXPECT_EQ(t.FindColumnByCaption("FLAGLOCK", true), 1);
  EXPECT_EQ(t.FindColumnByType(3), 0);
  EXPECT_EQ(t.FindColumnBySaveKey(""), -1);
  TreeListNode* n = t.AddTop();
  n->SetText(0, "1");
  n->SetText(1, "6");
  n->SetText(2, "土方");
  t.SetFocusedColumn(2);
  // Cells travel with their column, so row n turns from 1, 6, 土方 into 土方, 1, 6, and the focused
  // column follows from 2 to 0.
  t.MoveColumn(2, 0);
  EXPECT_EQ(t.Column(0).name, "ColC");
  EXPECT_EQ(n->Text(0), "土方");
  EXPECT_EQ(n->Text(1), "1");
  EXPECT_EQ(t.FocusedColumn(), 0);
  t.MoveColumn(0, 2);
  EXPECT_EQ(n->Text(2), "土方");
  EXPECT_EQ(t.FocusedColumn(), 2);
  // Deleting column 1 drops its cell in each row and shifts the focused column, 2, down to 1.
  t.DeleteColumn(1);
  EXPECT_EQ(t.ColumnCount(), 2u);
  EXPECT_EQ(n->Text(1), "土方");
  EXPECT_EQ(t.FocusedColumn(), 1);
  EXPECT_THROW(t.Column(5), std::out_of_range);
  t.ClearColumns();
  EXPECT_TRUE(n->Get(0).IsEmpty());
  EXPECT_EQ(t.FocusedColumn(), -1);
}

TEST(TreeList, FindNodeByTextIgnoresCase) {
  TreeList t;
  t.AddColumn(TreeListColumn::Named("V"));
  BuildFromLevels(t, {{0, "Unit_Total"}, {1, "unit_sum_total"}});
  EXPECT_EQ(t.FindNodeByText(0, "UNIT_SUM_TOTAL"), t.First()->Child(0));
  EXPECT_EQ(t.FindNodeByText(0, "x"), nullptr);
}

TEST(TreeList, ObserversFollowChangesAndUpdatesBatchThem) {
  TreeList t;
  t.AddColumn(TreeListColumn::Named("C0"));
  Recorder rec;
  t.AddObserver(&rec);
  TreeListNode* a = t.AddTop();
  a->SetText(0, "A");
  a->SetText(0, "A");  // same value: no notification
  t.AddChild(a);
  t.SetFocused(a);
  t.Delete(a->Child(0));
  // Outside an update each change sends its own notices: about-insert and insert per new row, one
  // cell line for the changed text, one focus line, and about-remove and remove for the deleted
  // child.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"about-insert - 0-0", "insert - 0", "cell A 0",
                                               "about-insert A 0-0", "insert A 0", "focus A",
                                               "about-remove A 0", "remove A 0"}));
  rec.log.clear();
  // Updates nest: changes inside send nothing of their own, and only the outer EndUpdate adds
  // reset.
  t.BeginUpdate();
  t.BeginUpdate();
  t.AddTop()->SetText(0, "B");
  t.AddColumn(TreeListColumn::Named("C1"));
  t.EndUpdate();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"about-reset"}));
  t.EndUpdate();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"about-reset", "reset"}));
  EXPECT_FALSE(t.Updating());
  t.EndUpdate();  // unbalanced: ignored
  rec.log.clear();
  // A column edited in place sends nothing by itself; the log holds only ColumnsUpdated's line.
  t.Column(0).caption = "x";
  t.ColumnsUpdated();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"columns"}));
  t.appearance.rowHeight = 22;
  t.AppearanceUpdated();
  EXPECT_EQ(rec.log.back(), "appearance");
  t.RemoveObserver(&rec);
  rec.log.clear();
  t.AddTop();
  EXPECT_TRUE(rec.log.empty());
}

TEST(TreeList, DeepTreesAreWalkedAndFreedWithoutRecursion) {
  auto t = std::make_unique<TreeList>();
  TreeListNode* n = t->AddTop();
  // A chain 100001 rows deep, each the only child of the one before, so a recursive walk or
  // destructor would go that deep.
  for (int i = 0; i < 100000; ++i) n = t->AddChild(n);
  EXPECT_EQ(t->Count(), 100001u);
  EXPECT_EQ(t->Last(), n);
  EXPECT_EQ(t->PreOrder().size(), 100001u);
  t.reset();  // must not overflow the stack
}

TEST(TreeList, RowsOfAnotherGridAreRefused) {
  TreeList a, b;
  TreeListNode* n = a.AddTop();
  // Each call throws invalid_argument for a row of another TreeList and leaves a's rows as they
  // were.
  EXPECT_THROW(b.AddChild(n), std::invalid_argument);
  EXPECT_THROW(b.Delete(n), std::invalid_argument);
  EXPECT_THROW(b.SetFocused(n), std::invalid_argument);
  EXPECT_EQ(a.Count(), 1u);
}

}  // namespace
}  // namespace tl
