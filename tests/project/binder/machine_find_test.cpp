// Machine fingerprint and the rules of the shared dialogs (finds, inputs, locked items).
#include <gtest/gtest.h>

#include <algorithm>

#include "binder_fixture.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/project/find_rules.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl {
namespace {

// Counts non-overlapping occurrences of d in s, resuming each search after the previous match.
size_t CountOf(const std::string& s, const std::string& d) {
  size_t n = 0;
  for (size_t p = s.find(d); p != std::string::npos; p = s.find(d, p + d.size())) ++n;
  return n;
}

// The fingerprint joins the trimmed disk, processor, board and adapter parts with the configured
// delimiter. It keeps all three separators even when parts are empty.
TEST(Fingerprint, AlwaysThreeSeparators) {
  test::BinderFolder f;
  THardwareInfoDelimiter none(f.app());
  FakeMachineInfo empty;  // nothing readable
  // No Config.ini exists yet, so the delimiter falls back to a space, and four empty parts give
  // three spaces.
  EXPECT_EQ(GetMachineFingerprint(empty, none), "   ");
  FakeMachineInfo m;
  m.disk = "  WD-1  ";
  m.cpu = "BFEBFBFF000306A9  ";
  m.board = "";
  m.mac = "";
  f.WriteIni("Config.ini", "[Other]\nHardWareInfoDelimiter=|\n");
  EXPECT_EQ(GetMachineFingerprint(m, none), "WD-1|BFEBFBFF000306A9||");  // re-read every time
  f.WriteIni("Config.ini", "[Other]\nHardWareInfoDelimiter=\n");
  THardwareInfoDelimiter d(f.app());
  // An empty HardWareInfoDelimiter value also falls back to a space.
  EXPECT_EQ(d.Get(false), " ");
  // The real readers of this machine: whatever can be read, three separators.
  f.WriteIni("Config.ini", "[Other]\nHardWareInfoDelimiter=|\n");
  LinuxMachineInfo real;
  // Whatever the real machine lets it read, the count of "|" stays three.
  EXPECT_EQ(CountOf(GetMachineFingerprint(real, d), "|"), 3u);
  EXPECT_FALSE(real.GetPhysicalDriveSerial().empty());  // " " when unreadable
  // The two 32-bit words print as eight upper-case hex digits each, high word first, with leading
  // zeros kept, so 0x000306A9 becomes "000306A9".
  EXPECT_EQ(FormatProcessorId(0xBFEBFBFF, 0x000306A9), "BFEBFBFF000306A9");
  // A fake /sys without a board serial gives an empty part.
  LinuxMachineInfo fake(f.app() + "nosys", f.app() + "noudev");
  EXPECT_EQ(fake.GetBaseBoardSerial(), "");
  EXPECT_EQ(fake.GetPhysicalDriveSerial(), " ");
}

// Four rows where column B holds "Gamma" in row 1 and "gamma" in row 2, to tell case rules and
// direction apart.
std::unique_ptr<TreeList> FindGrid() {
  auto g = std::make_unique<TreeList>("TreeList_Section");
  g->AddColumn(TreeListColumn::Named("A", "A"));
  g->AddColumn(TreeListColumn::Named("B", "B"));
  const char* rows[][2] = {{"alpha", "x"}, {"beta", "Gamma"}, {"delta", "gamma"}, {"eps", "z"}};
  for (auto& r : rows) {
    TreeListNode* n = g->AddTop();
    n->SetText(0, r[0]);
    n->SetText(1, r[1]);
  }
  return g;
}

// FindInTreeList matches substrings case-sensitively. It searches from the row after or before the
// focused one and never matches in the focused row itself.
TEST(FindRules, TreeListCaseAndDirection) {
  auto g = FindGrid();
  EXPECT_EQ(FindInTreeList(*g, "gamma", true), nullptr);  // no focused row: nothing
  g->SetFocused(g->Top(0));
  EXPECT_EQ(FindInTreeList(*g, "gamma", true), g->Top(2));  // case counts
  EXPECT_EQ(FindInTreeList(*g, "Gamma", true), g->Top(1));
  g->SetFocused(g->Top(3));
  EXPECT_EQ(FindInTreeList(*g, "amma", false), g->Top(2));  // upwards: nearest first
  EXPECT_EQ(FindInTreeList(*g, "eps", true), nullptr);      // only in the focused row
  EXPECT_EQ(NotFoundMessage("eps"), "没有找到 eps");
}

// FindInMemoryGrid ignores case, reports the column of the hit and searches only visible columns.
TEST(FindRules, MemoryGridUpperCaseVisibleColumnsAndStart) {
  auto g = FindGrid();
  g->SetFocused(g->Top(0));
  TFindHit h = FindInMemoryGrid(*g, "GAMMA", true);
  EXPECT_EQ(h.node, g->Top(1));
  EXPECT_EQ(h.column, 1);
  g->Column(1).visible = false;
  // With column B hidden, neither gamma row can match.
  EXPECT_EQ(FindInMemoryGrid(*g, "gamma", true).node, nullptr);
  g->Column(1).visible = true;
  g->SetFocused(g->Top(3));  // last row: downwards starts over at the first
  EXPECT_EQ(FindInMemoryGrid(*g, "ALPHA", true).node, g->Top(0));
  g->SetFocused(g->Top(0));  // first row: upwards starts at the last
  EXPECT_EQ(FindInMemoryGrid(*g, "Z", false).node, g->Top(3));
  g->SetFocused(g->Top(1));
  EXPECT_EQ(FindInMemoryGrid(*g, "alpha", false).node, g->Top(0));
}

// FindInDataSet takes the table, a start row, the fields to search, the text and the direction,
// and returns a row or -1. The start row is skipped, so from row 1 its own "steel" is not found;
// searching upward from row 3, the case-sensitive "Steel" passes row 1's "steel" and is found in
// row 0.
TEST(FindRules, DataSetAndRichText) {
  MemTable t;
  t.AddField("Code", FieldType::String);
  t.AddField("Name", FieldType::String);
  t.AddField("Other", FieldType::String);
  for (const char* n : {"Steel", "steel", "wood", "STEEL"}) {
    size_t r = t.Append();
    t.Set(r, 1, Value(n));
    t.Set(r, 2, Value("steel"));
  }
  EXPECT_EQ(FindInDataSet(t, 0, {1, 0}, "steel", true), 1);
  EXPECT_EQ(FindInDataSet(t, 1, {1, 0}, "steel", true), -1);  // case counts, field 2 not searched
  EXPECT_EQ(FindInDataSet(t, 3, {1}, "Steel", false), 0);
  // FindInRichText takes the text, a selection start and length, and the pattern, ignores case and
  // returns the match position. With a selection it searches past its end, so 0+3 finds "ABC" at
  // 4, while 8+3 leaves nothing after 11.
  EXPECT_EQ(FindInRichText(u"abc ABC abc", 0, 0, u"abc"), 0);
  EXPECT_EQ(FindInRichText(u"abc ABC abc", 0, 3, u"abc"), 4);  // after the selection
  EXPECT_EQ(FindInRichText(u"abc ABC abc", 9, 0, u"ABC"), 0);  // no selection: from the start
  EXPECT_EQ(FindInRichText(u"abc ABC abc", 8, 3, u"abc"), -1);
}

// SpecialtyKinds lists seven kinds, and an unknown name gives -1.
TEST(DialogRules, InputsAndDataSourceTree) {
  EXPECT_EQ(SpecialtyKinds().size(), 7u);
  EXPECT_EQ(SpecialtyKindIndex("市政土建工程"), 3);
  EXPECT_EQ(SpecialtyKindIndex("其他"), -1);
  std::vector<TDataSourcePage> pages(3);
  pages[0] = {"Tab_A", "甲", {{false, "TreeList_A", {}}, {false, "TreeList_A2", {}}}};
  pages[1] = {"Tab_B",
              "乙",
              {{true, "", {{"子一", "TreeList_B1"}, {"子二", ""}}}, {false, "TreeList_B", {}}}};
  pages[2] = {"Tab_C", "丙", {}};
  // Row 0 is the fixed PageControl root. Each page then gives one row: its first plain tree list
  // (so TreeList_A2 is skipped), or its tab name when it has none. A nested page control's
  // subpages follow as rows of their own, with an empty name where a subpage has no tree list.
  auto rows = BuildDataSourceRows(pages);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].name, "PageControl");
  EXPECT_EQ(rows[0].caption, "工程项目");
  EXPECT_EQ(rows[1].name, "TreeList_A");
  EXPECT_EQ(rows[2].name, "TreeList_B");  // the scan went on past the page control
  EXPECT_EQ(rows[3].caption, "子一");
  EXPECT_EQ(rows[3].name, "TreeList_B1");
  EXPECT_EQ(rows[4].name, "");
  EXPECT_EQ(rows[5].name, "Tab_C");  // a page without a tree list keeps its own name
}

// LockedQuantityKey returns the key to accept it or 0 to drop it: digits and backspace pass, while
// letters and a second '.' are dropped. ValidateLockedItem returns 1 for an empty code, 2 for a
// quantity that is not a number, and 0 when both are valid.
TEST(DialogRules, LockedItemEditor) {
  EXPECT_EQ(LockedQuantityKey('5', ""), U'5');
  EXPECT_EQ(LockedQuantityKey('.', "1"), U'.');
  EXPECT_EQ(LockedQuantityKey('.', "1.5"), 0u);
  EXPECT_EQ(LockedQuantityKey('-', "12"), 0u);
  EXPECT_EQ(LockedQuantityKey('-', " -12"), U'-');
  EXPECT_EQ(LockedQuantityKey('a', ""), 0u);
  EXPECT_EQ(LockedQuantityKey(8, ""), 8u);
  EXPECT_EQ(ValidateLockedItem("", "1"), 1);
  EXPECT_EQ(ValidateLockedItem("010101001001", "x"), 2);
  EXPECT_EQ(ValidateLockedItem("010101001001", "1.5"), 0);

  test::BinderFolder f;
  f.WriteIni("Config.ini", "");
  auto ctx = f.Context();
  GridColumnSlots slots;
  TreeList g("TreeList_Section");
  // Columns named as LockedItemColumns expects. Once bound, it finds them for TreeList_Section but
  // not for another grid name.
  for (const char* c : {"FlagLock", "项目编码", "项目名称", "特殊项目", "单位", "数量"})
    g.AddColumn(TreeListColumn::Named(c, c, c));
  slots.BindTreeColumns(g);
  TLockedItemColumns cols = LockedItemColumns(slots, "TreeList_Section");
  ASSERT_TRUE(cols.valid());
  EXPECT_FALSE(LockedItemColumns(slots, "TreeList_Unit_C").valid());
  TreeListNode* n = g.AddTop();
  n->SetText(1, "010101001001");
  n->SetText(5, "3");
  // The writer goes through a TTreeListRW bound to the same grid and slots.
  TTreeListRW rw(*ctx, &slots);
  rw.SetTreeList(&g);
  TLockedItemTexts t = ReadLockedItem(*n, cols);
  EXPECT_EQ(t.code, "010101001001");
  t.quantity = "4.5";
  t.name = "挖土方";
  // Writing sets the quantity and name columns and also FlagLock in column 0, which then reads
  // "7".
  WriteLockedItem(*n, cols, t, rw);
  EXPECT_EQ(n->Text(5), "4.5");
  EXPECT_EQ(n->Text(2), "挖土方");
  EXPECT_EQ(n->Text(0), "7");
}

}  // namespace
}  // namespace tl
