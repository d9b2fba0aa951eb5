// The entity-table cursor over trees built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "costhub/budget_doc.h"
#include "costhub/qn_entity_table.h"

namespace tl {
namespace {

// A table holding rows A (with A1, A2) and B; rows are QFBItem tables named by `name`.
struct Tree {
  // Root of the tree; every row is built with a pointer to this table, and rows A and B are added
  // straight under it.
  TQFB table;
  // Raw pointers into rows the tree owns; the filters in the tests compare entity addresses
  // against them.
  TQFBItem *a, *a1, *a2, *b;
  Tree() {
    a = Add(&table, "A");
    a1 = Add(a, "A1");
    a2 = Add(a, "A2");
    b = Add(&table, "B");
  }
  TQFBItem* Add(TQnComplexEntity* parent, const std::string& name) {
    auto row = std::make_unique<TQFBItem>(&table);
    row->name = name;
    // The raw pointer is taken before ownership moves into the parent, so it stays usable while
    // the parent keeps the row.
    TQFBItem* raw = row.get();
    parent->AddEntity(std::move(row));
    return raw;
  }
  std::string Name() {
    IPtr<IQnEntity> cur;
    table.GetCurrent(cur);
    if (!cur) return "nil";
    Value v;
    cur->GetValue("name", v);
    // The cursor stands on the table itself when the current entity is the table's own IQnEntity;
    // that case gives "table", not its name value.
    return cur.get() == static_cast<IQnEntity*>(static_cast<TQnEntity*>(&table)) ? "table"
                                                                                 : v.AsText();
  }
  std::vector<std::string> Walk() {
    std::vector<std::string> seen;
    // A full walk leaves the cursor past the end, so a later Name() gives "nil".
    for (table.First(); !table.Eof(); table.Next()) seen.push_back(Name());
    return seen;
  }
};

TEST(EntityTableCursor, EmptyTable) {
  TQFB t;
  EXPECT_TRUE(t.Bof());
  // Before any move an empty table is at Bof but not Eof; First then sets Eof, and Last sets Bof.
  EXPECT_FALSE(t.Eof());
  t.First();
  EXPECT_TRUE(t.Eof());
  IPtr<IQnEntity> cur;
  t.GetCurrent(cur);
  EXPECT_FALSE(cur);
  EXPECT_EQ(t.GetRecordCount(), 0);
  t.Last();
  EXPECT_TRUE(t.Bof());
}

TEST(EntityTableCursor, BeforeAnyMoveStandsOnTheTable) {
  Tree t;
  EXPECT_TRUE(t.table.Bof());
  // A fresh tree is at both Bof and Eof while the cursor still stands on the table.
  EXPECT_TRUE(t.table.Eof());
  EXPECT_EQ(t.Name(), "table");
}

TEST(EntityTableCursor, PreOrderWalkAndCount) {
  Tree t;
  EXPECT_EQ(t.Walk(), (std::vector<std::string>{"A", "A1", "A2", "B"}));
  EXPECT_EQ(t.Name(), "nil");
  EXPECT_EQ(t.table.GetRecordCount(), 4);
}

TEST(EntityTableCursor, FilterJudgesEachEntityNotSubtrees) {
  Tree t;
  // Rejecting A does not skip its children: A1 and A2 are still visited.
  t.table.SetFilter([&](const TQnEntity& e) { return &e != t.a; });
  t.table.First();
  EXPECT_EQ(t.Name(), "A1");
  EXPECT_EQ(t.Walk(), (std::vector<std::string>{"A1", "A2", "B"}));
  EXPECT_EQ(t.table.GetRecordCount(), 4);  // the filter plays no part in the count
}

TEST(EntityTableCursor, RejectAll) {
  Tree t;
  t.table.SetFilter([](const TQnEntity&) { return false; });
  t.table.First();
  EXPECT_TRUE(t.table.Eof());
  t.table.Last();
  EXPECT_TRUE(t.table.Bof());
}

TEST(EntityTableCursor, PriorRunsBackToTheTableAndStays) {
  Tree t;
  t.table.Last();
  EXPECT_EQ(t.Name(), "B");
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    // From B, Prior goes A2, A1, A, then the table, and further Prior calls stay on the table.
    t.table.Prior();
    seen.push_back(t.Name());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A2", "A1", "A", "table", "table"}));
  EXPECT_TRUE(t.table.Bof());
}

TEST(EntityTableCursor, LastSkipsRejectedRowsBackwards) {
  Tree t;
  t.table.SetFilter([&](const TQnEntity& e) { return &e != t.b && &e != t.a2; });
  t.table.Last();
  // Going backwards from the end, Last skips the rejected B and A2 and stops at A1.
  EXPECT_EQ(t.Name(), "A1");
}

TEST(EntityTableCursor, InterfaceAnswersItsIdentities) {
  Tree t;
  IPtr<IQFBTable> q(static_cast<IQFBTable*>(&t.table));
  EXPECT_TRUE(q.Query<IQnEntityTable>());
  EXPECT_TRUE(q.Query<IQnComplexEntity>());
  EXPECT_TRUE(q.Query<IQnEntity>());
  EXPECT_FALSE(q.Query<IQDTable>());
  IPtr<IQnEntityTable> cursor = q.Query<IQnEntityTable>();
  cursor->First();
  EXPECT_EQ(t.Name(), "A");  // one cursor, whichever interface moves it
  // GetCount gives 2, counting only A and B, while GetRecordCount counts all four rows.
  EXPECT_EQ(cursor->GetCount(), 2);
}

}  // namespace
}  // namespace tl
