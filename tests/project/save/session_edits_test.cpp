// The project window's edit handlers on a session: summary totals, unit fee and name boxes,
// project name, fee-table total, row colours.
#include <gtest/gtest.h>

#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/project/save/save_env.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

using namespace tl::test;

// A fresh project window with one new unit node, focused, so the handlers that act on the focused
// node reach that unit; a fatal failure here skips the test body.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPrjAttri attri;
    attri.ProjectName = "编辑测试";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    unit = s->NewUnitNode();
    ASSERT_NE(unit, nullptr);
    s->Tree.focused = unit;
  }
  TreeList& Sum() { return *s->Grid("TreeList_WorkPrjInfo"); }
  // The unit's summary row is the one whose GUID column holds the unit's UnitId.
  TreeListNode* UnitRow() { return RowOf(Sum(), "GUID", unit->unit->UnitId); }
  // Cells are addressed by column caption, turned into an index by Col.
  void SetCell(TreeListNode* r, const char* caption, const std::string& v) {
    r->SetText(size_t(Col(Sum(), caption)), v);
  }
  std::string Text(TreeListNode* r, const char* caption) {
    return r->Text(size_t(Col(Sum(), caption)));
  }

  SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  TProjectNode* unit = nullptr;
};

// Traced: 2 buildings at 50 each give a total of 100 and store 50 as the unit fee; with the count
// set to 0, a typed total of 300 leaves the per-building quote empty and marks the fees modified.
TEST_F(EditTest, SummaryRowTotalsAndUnitFee) {
  TreeListNode* r = UnitRow();
  ASSERT_NE(r, nullptr);
  SetCell(r, "相同栋数", "2");
  SetCell(r, "单栋报价", "50");
  UpdateSummaryRowAfterEdit(*s, r, false);
  EXPECT_EQ(Text(r, "合计报价"), "100");
  EXPECT_EQ(unit->unit->UnitFee, "50");
  SetCell(r, "相同栋数", "0");
  SetCell(r, "合计报价", "300");
  UpdateSummaryRowAfterEdit(*s, r, true);
  EXPECT_EQ(Text(r, "单栋报价"), "");
  EXPECT_TRUE(s->FeeModified);

  // StoreUnitQuote multiplies by the count with two decimals: 3 × 50 gives "150.00".
  SetCell(r, "相同栋数", "3");
  StoreUnitQuote(*s, "50");
  EXPECT_EQ(Text(r, "合计报价"), "150.00");
  SetCell(r, "相同栋数", "abc");
  StoreUnitQuote(*s, "70");
  EXPECT_EQ(Text(r, "单栋报价"), "70");
  EXPECT_EQ(Text(r, "合计报价"), "150.00");  // a count that is no number leaves the total
}

// A blank name is refused with a prompt and a name with ':' is refused; an accepted name reaches
// the tree text, the unit's name and the summary row.
TEST_F(EditTest, NameBoxesAndProjectName) {
  EXPECT_FALSE(RenameFocusedNode(*s, "  ", false));
  EXPECT_EQ(io.shown.back().text, "请输入【名称】！");
  EXPECT_FALSE(RenameFocusedNode(*s, "a:b", false));
  ASSERT_TRUE(RenameFocusedNode(*s, "一号楼", false));
  EXPECT_EQ(unit->text, "一号楼");
  EXPECT_EQ(unit->unit->UnitName, "一号楼");
  EXPECT_EQ(Text(UnitRow(), "内容"), "一号楼");

  // An empty project-name row is filled from the root's text; a typed name goes the other way,
  // into the root, the project record and the caption.
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* name = AddFeeRow(info, "Prj_ProjectName", "");
  name->SetText(size_t(Col(info, "内容")), "");
  SyncProjectName(*s);
  EXPECT_EQ(name->Text(size_t(Col(info, "内容"))), s->Tree.Root()->text);
  name->SetText(size_t(Col(info, "内容")), "新工程名");
  SyncProjectName(*s);
  EXPECT_EQ(s->Tree.Root()->text, "新工程名");
  EXPECT_EQ(s->Tree.Root()->project->ProjectName, "新工程名");
  EXPECT_EQ(s->Caption, "新工程名");
}

// With Totaltoint set, " 1234.5 " is trimmed and stored as 1234 in both grids; 99.5 entered in the
// summary becomes "100" and is written back to the information row, while "x" keeps 100 and
// reports failure.
TEST_F(EditTest, BidPriceReachesTheSummaryAndSpecialtyTotalTheUnitTable) {
  env.ctx->settings.Totaltoint = true;
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* price = AddFeeRow(info, "Prj_BidderPrice", "");
  TreeListNode* total = AddFeeRow(Sum(), "Prj_Sum_Total", "");
  auto r = EnterProjectInfoValue(*s, price, " 1234.5 ");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(price->Text(size_t(Col(info, "内容"))), "1234");
  EXPECT_EQ(Text(total, "合计报价"), "1234");
  // Back from the summary into the project information.
  bool ok = false;
  EXPECT_EQ(EnterSummaryTotal(*s, total, "99.5", &ok), "100");
  EXPECT_TRUE(ok);
  EXPECT_EQ(price->Text(size_t(Col(info, "内容"))), "100");
  EXPECT_EQ(EnterSummaryTotal(*s, total, "x", &ok), "100");
  EXPECT_FALSE(ok);

  // A specialty total of 88 reaches the 单价 cell of the unit fee row whose GUID is the specialty's
  // FileId.
  TProjectNode* sp = s->NewSpecialtyNode(1);
  ASSERT_NE(sp, nullptr);
  s->Tree.focused = sp;
  TreeList& qf = *s->Grid("TreeList_QF");
  TreeListNode* ut = AddFeeRow(qf, "Unit_Total", "");
  EXPECT_EQ(EnterSpecialtyTotal(*s, ut, " 88 ", &ok), "88");
  TreeList& mfee = *s->Grid("TreeList_MFee");
  EXPECT_EQ(RowOf(mfee, "GUID", sp->specialty->FileId)->Text(size_t(Col(mfee, "单价"))), "88");
  SetPriceMode(*s, false);
  EXPECT_EQ(sp->specialty->PriceMode, 1);
}

// Each colour is distinct, so the value returned shows which case chose it: the tender side's
// FLAGLOCK "2" row, a selected cell, the bid side's default, or a locked column.
TEST_F(EditTest, RowColoursBySideFlag) {
  TTreeListRW& b = *s->GridBinder;
  b.SideColor = 0x1111;
  b.SelectedColor = 0x2222;
  b.LockColor = 0x3333;
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* row = info.AddTop();
  row->SetText(size_t(Col(info, "FLAGLOCK")), "2");
  b.TenderSide = true;
  EXPECT_EQ(ProjectInfoCellColour(b, info, row, 0, false, 0x9999), 0x1111u);
  EXPECT_EQ(ProjectInfoCellColour(b, info, row, 0, true, 0x9999), 0x2222u);
  b.TenderSide = false;
  EXPECT_EQ(ProjectInfoCellColour(b, info, row, 0, false, 0x9999), 0x9999u);
  info.Column(1).locked = true;
  EXPECT_EQ(ProjectInfoCellColour(b, info, row, 1, false, 0x9999), 0x3333u);
}

}  // namespace
}  // namespace tl
