// Binding grid columns to the column slots of the shared slot containers.
#include "tenderloom/projectfiles/grid_binding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/section_grid.h"
#include "test_util.h"

namespace tl {
namespace {

// 42 grid names, 14 rows of three, each of which must be recognised as a section grid and map to a
// slot container of its own.
const char* const kAllGrids[] = {
    "TreeList_ProjectInfo",     "TreeList_WorkPrjInfo",      "TreeList_AllMeasure_Tec",
    "Grid_Security",            "Grid_Civilization",         "Grid_Environment",
    "Grid_Temporary",           "TreeList_All_Measure_Org",  "TreeList_AllOther",
    "TreeList_AllOdd",          "TreeList_AllRCJ",           "TreeList_AllMaterial",
    "TreeList_AllJX",           "TreeList_Machine",          "TreeList_AllJG",
    "TreeList_ZTStdFee",        "TreeList_Section",          "TreeList_Unit_Measure_Tec",
    "TreeList_Unit_Measure_Org", "TreeList_Unit_Other",      "TreeList_Unit_Odd",
    "TreeList_SLimited",        "TreeList_SCLLimited",       "TreeList_SUnitLimited",
    "TreeList_SRGLimited",      "TreeList_SServerFee",       "TreeList_Unit_WorkerPrice",
    "TreeList_Unit_C",          "TreeList_Unit_J",           "TreeList_Unit_JG",
    "TreeList_QF",              "TreeList_XStdFee",          "TreeList_Tax",
    "TreeList_XFeeCal",         "TreeList_MOther",           "TreeList_MLimited",
    "TreeList_MCLLimited",      "TreeList_MRGLimited",       "TreeList_MUnitLimited",
    "TreeList_MServerFee",      "TreeList_MStdFee",          "TreeList_MFee",
};

TEST(GridBinding, FortyTwoGridsEachWithASectionOfItsOwn) {
  GridColumnSlots slots;
  std::set<TLHFile*> sections;
  for (const char* g : kAllGrids) {
    // Every listed grid is a section grid, and SectionOfGrid returns a slot container for it,
    // never null.
    EXPECT_TRUE(GridColumnSlots::IsSectionGrid(g)) << g;
    TLHFile* s = slots.SectionOfGrid(g);
    ASSERT_NE(s, nullptr) << g;
    sections.insert(s);
  }
  // 42 distinct pointers: no two grids share a column-slot container.
  EXPECT_EQ(sections.size(), 42u);
  // The slots are spread over three groups, SingleFileColumns, ProjectFileColumns and
  // MonomialFileColumns, and each grid maps into exactly one member of one group.
  EXPECT_EQ(slots.SectionOfGrid("TreeList_Section"), &slots.SingleFileColumns().Section);
  EXPECT_EQ(slots.SectionOfGrid("Grid_Temporary"), &slots.ProjectFileColumns().Temporary);
  EXPECT_EQ(slots.SectionOfGrid("TreeList_MFee"), &slots.MonomialFileColumns().MFee);
  // Grid names match exactly: another case, a trailing space, an empty name or an unlisted grid
  // are not section grids.
  for (const char* other : {"TreeList_FBFX", "treelist_section", "", "TreeList_Section "})
    EXPECT_FALSE(GridColumnSlots::IsSectionGrid(other)) << other;
}

// One key in one grid, and the slot it must reach (read back through a small accessor).
struct BindCase {
  const char* grid;
  const char* key;
  // Reads one slot back after binding; a null pointer means the key must be refused in this grid.
  int32_t (*slot)(GridColumnSlots&);  // nullptr: the key must not bind in this grid
};

// Each accessor reads one named slot from one of the three slot groups, so a case can check that
// the key landed exactly there.
int32_t QFProvisional(GridColumnSlots& s) { return s.SingleFileColumns().QF.ProvisionalPriceColumn; }
int32_t BillProvisional(GridColumnSlots& s) {
  return s.SingleFileColumns().Section.ProvisionalPriceColumn;
}
int32_t TecBidMax(GridColumnSlots& s) { return s.ProjectFileColumns().AllMeasureTec.BidPriceMaxColumn; }
int32_t SecurityName(GridColumnSlots& s) { return s.ProjectFileColumns().Security.NameColumn; }
int32_t OrgName(GridColumnSlots& s) { return s.ProjectFileColumns().AllMeasureOrg.NameColumn; }
int32_t OrgVariable(GridColumnSlots& s) { return s.ProjectFileColumns().AllMeasureOrg.VariableColumn; }
int32_t UnitOrgName(GridColumnSlots& s) { return s.SingleFileColumns().UnitMeasureOrg.NameColumn; }
int32_t UnitOrgControl(GridColumnSlots& s) {
  return s.SingleFileColumns().UnitMeasureOrg.ControlAmountColumn;
}
int32_t ZTRemark(GridColumnSlots& s) { return s.ProjectFileColumns().ZTStdFee.RemarkColumn; }
int32_t InfoNumber(GridColumnSlots& s) { return s.ProjectFileColumns().ProjectInfo.NumberColumn; }
int32_t InfoFormula(GridColumnSlots& s) { return s.ProjectFileColumns().ProjectInfo.FormulaColumn; }
int32_t WorkTest(GridColumnSlots& s) { return s.ProjectFileColumns().WorkPrjInfo.TestFeeColumn; }
int32_t MFeeTest(GridColumnSlots& s) { return s.MonomialFileColumns().MFee.TestFeeColumn; }
int32_t MOtherWork(GridColumnSlots& s) { return s.MonomialFileColumns().MOther.WorkContentColumn; }
int32_t FeeCalTender(GridColumnSlots& s) { return s.SingleFileColumns().XFeeCal.TenderRateColumn; }
int32_t UnitCGuid(GridColumnSlots& s) { return s.SingleFileColumns().UnitC.UniqueCodeColumn; }
int32_t MachineProvisional(GridColumnSlots& s) {
  return s.ProjectFileColumns().Machine.ProvisionalPriceColumn;
}

class GridBindingCases : public ::testing::TestWithParam<BindCase> {};

TEST_P(GridBindingCases, KeyReachesItsSlotInThatGridOnly) {
  const BindCase& c = GetParam();
  GridColumnSlots slots;
  // Column 7 is an arbitrary index; on fresh slots a 7 can only come from this bind.
  bool bound = slots.BindGridColumn(c.grid, c.key, 7);
  if (c.slot) {
    EXPECT_TRUE(bound);
    EXPECT_EQ(c.slot(slots), 7);
  } else {
    // A refused key is checked only by the false return; the slots are not inspected.
    EXPECT_FALSE(bound);
  }
}

// Binding depends on the grid as well as the key: TreeList_FBFX is not a section grid, so even
// 项目编码 binds nothing there, and 检验试验费 is a key in TreeList_MFee but not in TreeList_WorkPrjInfo.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridBindingCases,
    ::testing::Values(
        // The same key means different fields in different tables.
        BindCase{"TreeList_QF", "暂估价", QFProvisional},
        BindCase{"TreeList_Section", "暂估价", BillProvisional},
        // The specialty project's technical measures have no bid-limit columns.
        BindCase{"TreeList_AllMeasure_Tec", "投标单价上限价", TecBidMax},
        BindCase{"TreeList_Unit_Measure_Tec", "投标单价上限价", nullptr},
        BindCase{"TreeList_Unit_Measure_Tec", "投标单价下限价", nullptr},
        // The three measure key tables.
        BindCase{"Grid_Security", "措施项目名称", SecurityName},
        BindCase{"TreeList_All_Measure_Org", "措施项目名称", nullptr},
        BindCase{"TreeList_All_Measure_Org", "名称", OrgName},
        BindCase{"TreeList_All_Measure_Org", "变量列", OrgVariable},
        BindCase{"TreeList_All_Measure_Org", "变量", nullptr},
        BindCase{"TreeList_Unit_Measure_Org", "项目名称", UnitOrgName},
        BindCase{"TreeList_Unit_Measure_Org", "控制价金额", UnitOrgControl},
        BindCase{"Grid_Security", "控制价金额", nullptr},
        // Fee tables: 说明 and 备注 both bind the remark; project information keys.
        BindCase{"TreeList_ZTStdFee", "说明", ZTRemark},
        BindCase{"TreeList_ZTStdFee", "备注", ZTRemark},
        BindCase{"TreeList_ProjectInfo", "名称", InfoNumber},
        BindCase{"TreeList_ProjectInfo", "必填项", InfoFormula},
        BindCase{"TreeList_WorkPrjInfo", "工程质量检验试验费", WorkTest},
        BindCase{"TreeList_WorkPrjInfo", "检验试验费", nullptr},
        BindCase{"TreeList_MFee", "检验试验费", MFeeTest},
        BindCase{"TreeList_MOther", "工作内容", MOtherWork},
        BindCase{"TreeList_XFeeCal", "招标费率", FeeCalTender},
        BindCase{"TreeList_Unit_C", "唯一编码", UnitCGuid},
        BindCase{"TreeList_Machine", "暂估单价", MachineProvisional},
        // Keys are exact: other case, spaces or unknown keys bind nothing.
        BindCase{"TreeList_Section", "flaglock", nullptr},
        BindCase{"TreeList_Section", "项目编码 ", nullptr},
        BindCase{"TreeList_Section", "", nullptr},
        BindCase{"TreeList_FBFX", "项目编码", nullptr}));

TEST(GridBinding, OwnerSuppliedSpecBindsToTheLaterOfTheTwoSpecColumns) {
  GridColumnSlots slots;
  for (const char* grid : {"TreeList_AllJG", "TreeList_Unit_JG"}) {
    TreeList tree(grid);
    // Columns get indexes 0..4 in the order given, so 规格 is 2 and 备选规格 is 4.
    testing::AddKeyColumns(tree, std::vector<std::string>{"编码", "名称", "规格", "单位", "备选规格"});
    slots.BindTreeColumns(tree);
  }
  const TLHRCJ& all = slots.ProjectFileColumns().AllJG;
  // In TreeList_AllJG both spec keys bind SpecColumn and the later one, 4, wins, leaving
  // AltSpecColumn unbound.
  EXPECT_EQ(all.SpecColumn, 4);
  EXPECT_EQ(all.AltSpecColumn, kUnboundColumn);
  const TLHRCJ& unit = slots.SingleFileColumns().UnitJG;
  EXPECT_EQ(unit.SpecColumn, 2);
  // In TreeList_Unit_JG each key has its own slot; binding the first grid did not touch this
  // container.
  EXPECT_EQ(unit.AltSpecColumn, 4);
}

TEST(GridBinding, BindingsAreOverwrittenNeverReset) {
  GridColumnSlots slots;
  TLHFBFXFile& bill = slots.SingleFileColumns().Section;
  TreeList first("TreeList_Section");
  testing::AddKeyColumns(first, std::vector<std::string>{"唯一编码", "项目编码", "项目名称", "项目编码"});
  slots.BindTreeColumns(first);
  EXPECT_EQ(bill.UniqueCodeColumn, 0);
  // Keys are bound in column order, so a key that appears twice ends at its last column.
  EXPECT_EQ(bill.ItemCodeColumn, 3);  // the later of two columns with one key
  EXPECT_EQ(bill.ItemNameColumn, 2);

  // A new layout without 唯一编码: the old index stays.
  TreeList second("TreeList_Section");
  testing::AddKeyColumns(second, std::vector<std::string>{"项目名称", "项目编码"});
  slots.BindTreeColumns(second);
  // Binding only writes the slots of keys present; nothing resets the rest, so the index 0 from
  // the first layout survives even though column 0 now holds 项目名称.
  EXPECT_EQ(bill.UniqueCodeColumn, 0);
  EXPECT_EQ(bill.ItemCodeColumn, 1);
  EXPECT_EQ(bill.ItemNameColumn, 0);
  // A key that no bound layout had stays at kUnboundColumn.
  EXPECT_EQ(bill.QuantityColumn, kUnboundColumn);
  // Other grids of the same table are untouched.
  EXPECT_EQ(slots.SingleFileColumns().UnitMeasureTec.ItemNameColumn, kUnboundColumn);
}

// The whole road: bind a grid, copy the slots into a working container, save and reload.
TEST(GridBinding, WorkingContainerSavesAndLoadsThroughTheSharedSlots) {
  testing::ScratchDir dir;
  GridColumnSlots slots;
  // Set on the slots, DealMinusOne travels into the working container through AssignColumns.
  slots.SetDealMinusOne(true);
  TreeList tree("TreeList_Section");
  testing::AddKeyColumns(
      tree, std::vector<std::string>{"唯一编码", "项目编码", "项目名称", "暂估价", "投标单价上限价"});
  slots.BindTreeColumns(tree);
  TreeListNode* n = tree.AddTop();
  // The top row gets a GUID, an item code, a name, a -1 text and a number; its child carries only
  // a name, so the save must keep the tree shape.
  n->SetText(0, "{00000000-0000-4000-8000-000000000001}");
  n->SetText(1, "010101001001");
  n->SetText(2, "平整场地");
  n->SetText(3, "-1");
  n->Set(4, Value(88.5));
  tree.AddChild(n)->SetText(2, "人工平整场地");

  const std::string file = dir.File("Unit1.ids");
  {
    TLHSingleFile work;
    work.AssignColumns(slots.SingleFileColumns());
    ASSERT_TRUE(work.CreateNew(file)) << work.LastError();
    // CreateNew, then SaveSection for the bill section, then WriteDirectory; the reader finds the
    // section through that directory.
    ASSERT_TRUE(work.SaveSection(work.Section, tree)) << work.LastError();
    ASSERT_TRUE(work.WriteDirectory()) << work.LastError();
  }
  TLHSingleFile reader;
  reader.AssignColumns(slots.SingleFileColumns());
  reader.SetFileName(file);
  ASSERT_TRUE(reader.ReadDirectory()) << reader.LastError();
  // The section is saved in bill layout version 11.
  EXPECT_EQ(reader.Section.Version, 11);
  TreeList loaded("TreeList_Section");
  testing::AddKeyColumns(
      loaded, std::vector<std::string>{"唯一编码", "项目编码", "项目名称", "暂估价", "投标单价上限价"});
  // The loaded grid has the same keys but is not bound again; loading uses the slots assigned to
  // the reader.
  ASSERT_TRUE(reader.Section.LoadToTreeList(loaded)) << reader.Section.LastError();
  // Two rows: the top row and its child.
  ASSERT_EQ(loaded.Count(), 2u);
  EXPECT_EQ(loaded.First()->Text(0), "{00000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(loaded.First()->Text(1), "010101001001");
  EXPECT_EQ(loaded.First()->Text(3), "-1");  // DealMinusOne came with the slots
  // A number set with Set comes back as the double 88.5, not as text.
  EXPECT_EQ(loaded.First()->Get(4).AsDouble(), 88.5);
  EXPECT_EQ(loaded.First()->Child(0)->Text(2), "人工平整场地");

  // The technical-measure grid of the same layout never stores the bid limits.
  TreeList tec("TreeList_Unit_Measure_Tec");
  testing::AddKeyColumns(tec, std::vector<std::string>{"项目编码", "投标单价上限价"});
  // Binding the technical-measure grid with 投标单价上限价 leaves its BidPriceMaxColumn unbound, unlike
  // the bill grid of the same layout.
  slots.BindTreeColumns(tec);
  EXPECT_EQ(slots.SingleFileColumns().UnitMeasureTec.BidPriceMaxColumn, kUnboundColumn);
}

}  // namespace
}  // namespace tl
