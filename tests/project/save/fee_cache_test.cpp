// The fee cache: keys, roll-up from specialty to unit to project, node files not on display.
#include "tenderloom/project/fee_cache.h"

#include <gtest/gtest.h>

#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/shell/utils.h"
#include "tests/project/save/project_builder.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

using namespace tl::test;

class FeeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPrjAttri attri;
    attri.ProjectName = "费用测试";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    cache = std::make_unique<TFeeCache>(*s);
    cache->Install();
  }
  SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> cache;
};

TEST_F(FeeCacheTest, CodesAreCaseSensitive) {
  TProjectNode* root = s->Tree.Root();
  cache->SetFeeValue(root, "Unit_Total", "12.5");
  double v = -1;
  EXPECT_TRUE(cache->TryGetFeeValue(root, "Unit_Total", v));
  EXPECT_EQ(v, 12.5);
  EXPECT_FALSE(cache->TryGetFeeValue(root, "unit_total", v));
  EXPECT_EQ(cache->GetFeeValue(root, "UNIT_TOTAL"), 0);
  EXPECT_FALSE(cache->TryGetFeeValue(root, "", v));
  cache->SetFeeValue(root, "X", "abc");  // not a number: 0
  EXPECT_TRUE(cache->TryGetFeeValue(root, "X", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(TryGetFeeValue(nullptr, root, "X", v));
}

TEST_F(FeeCacheTest, ThreeTimesOneHundredShowsThreeHundred) {
  TProjectNode* u = s->NewUnitNode();
  ASSERT_NE(u, nullptr);
  u->unit->SameCount = 3;
  cache->SetFeeValue(u, "Single_Total", "100");
  ASSERT_TRUE(cache->RecomputeNodeSummary(s->Tree.Root()));
  TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
  TreeListNode* row = RowOf(sum, "GUID", u->unit->UnitId);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Num(row, sum, "单栋报价"), 100);
  EXPECT_EQ(Num(row, sum, "相同栋数"), 3);
  EXPECT_EQ(Num(row, sum, "合计报价"), 300);
}

TEST_F(FeeCacheTest, RollUpMatchesHandComputationAndWritesUnitFilesNotOnDisplay) {
  BuiltProject b = BuildSmallProject(*s);
  s->CommitCurrentNode();  // runs the roll-up of every specialty first
  TreeList& mfee = *s->Grid("TreeList_MFee");
  TreeListNode* r1 = RowOf(mfee, "GUID", b.s1->specialty->FileId);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(Num(r1, mfee, "单价"), 1000);
  EXPECT_EQ(Num(r1, mfee, "相同工程数"), 3);
  EXPECT_EQ(Num(r1, mfee, "报价合计"), 3000);
  EXPECT_EQ(Num(r1, mfee, "规费"), 150);
  EXPECT_EQ(Num(RowOf(mfee, "变量", "Single_Total"), mfee, "报价合计"), 3500);
  EXPECT_EQ(cache->GetFeeValue(b.u1, "Single_Total"), 3500);
  EXPECT_EQ(b.u1->unit->UnitFee, "3500");
  TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
  TreeListNode* ur = RowOf(sum, "GUID", b.u1->unit->UnitId);
  EXPECT_EQ(Num(ur, sum, "单栋报价"), 3500);
  EXPECT_EQ(Num(ur, sum, "合计报价"), 7000);
  EXPECT_EQ(Num(RowOf(sum, "变量", "Prj_Sum_Total"), sum, "合计报价"), 7000);

  // With the root on display the unit's fee table lives in its node file: a change of a
  // specialty's count reaches that file.
  ASSERT_TRUE(s->SwitchNode(b.s2, s->Tree.Root()));
  b.s2->specialty->SameCount = 2;
  ASSERT_TRUE(cache->RefreshNodeFees(b.s2)) << cache->LastError();
  TLHMonomialFile f;
  f.AssignColumns(s->Slots().MonomialFileColumns());
  f.SetFileName(s->GetMonomialFileName(b.u1));
  ASSERT_TRUE(f.ReadDirectory());
  auto scratch = CopyTreeListColumns(mfee, 3);
  ASSERT_TRUE(f.MFee.LoadToTreeList(*scratch));
  EXPECT_EQ(Num(RowOf(*scratch, "GUID", b.s2->specialty->FileId), *scratch, "报价合计"), 1000);
  EXPECT_EQ(Num(RowOf(*scratch, "变量", "Single_Total"), *scratch, "报价合计"), 4000);
  EXPECT_EQ(Num(RowOf(sum, "变量", "Prj_Sum_Total"), sum, "合计报价"), 8000);
}

TEST_F(FeeCacheTest, IdleRefreshRunsOnlyWhenModified) {
  BuiltProject b = BuildSmallProject(*s);
  s->CommitCurrentNode();
  s->FeeModified = false;
  TreeList& qf = *s->Grid("TreeList_QF");
  RowOf(qf, "变量", "Unit_Total")->SetText(size_t(Col(qf, "报价合计")), "700");
  cache->RefreshIfFeesModified();
  EXPECT_EQ(cache->GetFeeValue(b.s2, "Unit_Total"), 500);
  s->FeeModified = true;
  cache->RefreshIfFeesModified();
  EXPECT_FALSE(s->FeeModified);
  EXPECT_EQ(cache->GetFeeValue(b.s2, "Unit_Total"), 700);
  EXPECT_EQ(cache->GetFeeValue(b.u1, "Single_Total"), 3700);
}

// A deleted specialty: the summary's 工程总价 follows the sum when it held that sum to the cent as
// the forms show money (a half cent goes up), and a typed price that differs by a cent stays.
// The unit holds 建筑 (1000) and 安装 (32.745): 单位工程费用合计 1000 + 32.745 = 1032.745, shown
// as 1032.75; 安装 is deleted, the sum becomes 1000.
TEST_F(FeeCacheTest, ADeletedSpecialtyTakesTheTotalAlongWhenItAgreedToTheCent) {
  const struct {
    const char* typed;  // the 工程总价 before the deletion
    double after;       // and after it
  } cases[] = {
      {"1032.745", 1000},   // the sum itself
      {"1032.75", 1000},    // the sum as every form shows it
      {"1032.74", 1032.74}, // a cent below: a price of its own
      {"1032.76", 1032.76}, // a cent above
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    cache.reset();  // a new project for each case
    s.reset();
    SetUp();
    TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
    AddFeeRow(sum, "Prj_Mon_Total", "", "Single_Total");
    TreeListNode* total = AddFeeRow(sum, "Prj_Sum_Total", "");
    TProjectNode* unit = s->NewUnitNode();
    ASSERT_NE(unit, nullptr);
    s->Tree.focused = unit;
    AddFeeRow(*s->Grid("TreeList_MFee"), "Single_Total", "", "Unit_Total");
    TProjectNode* building = s->NewSpecialtyNode(1);
    ASSERT_NE(building, nullptr);
    s->Tree.focused = building;
    AddFeeRow(*s->Grid("TreeList_QF"), "Unit_Total", "1000");
    TProjectNode* install = s->NewSpecialtyNode(3);
    ASSERT_NE(install, nullptr);
    s->Tree.focused = install;
    AddFeeRow(*s->Grid("TreeList_QF"), "Unit_Total", "32.745");
    s->CommitCurrentNode();  // the roll-up
    ASSERT_EQ(Num(RowOf(sum, "变量", "Prj_Mon_Total"), sum, "合计报价"), 1000 + 32.745);
    total->SetText(size_t(Col(sum, "合计报价")), c.typed);

    io.answers = {Answer::Yes};
    ASSERT_TRUE(s->AskDeleteNode(install));
    EXPECT_EQ(Num(RowOf(sum, "变量", "Prj_Mon_Total"), sum, "合计报价"), 1000);
    EXPECT_EQ(Num(total, sum, "合计报价"), c.after);
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

using namespace tl::test;

TEST_F(FeeCacheTest, RegionalFourFeeTotalsReachUnitFilesSummaryAndTempIds) {
  BuiltProject b = BuildSmallProject(*s);
  AddFeeRow(*s->Grid("TreeList_WorkPrjInfo"), "Prj_Mon_Total", "");
  cache->SetFeeValue(b.s1, "Unit_Org_Environment", "10");
  s->CommitCurrentNode();  // roll-up: the s1 row gets 3 x 10 and 3 x 50 (Unit_RuleFee)
  ASSERT_TRUE(s->SaveGridsToTemp());
  ASSERT_TRUE(cache->SumRegionalUnitFees(b.s1)) << cache->LastError();

  TfoMonFile unit;
  unit.SetFileName(s->GetMonomialFileName(b.u1));
  ASSERT_TRUE(unit.ReadHeader());
  ASSERT_TRUE(unit.LoadTables());
  auto totals = unit.MFee.FindByVariable("Single_Total");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0]->Rec.SEFee, 30);
  EXPECT_EQ(totals[0]->Rec.GF, 150);
  EXPECT_EQ(totals[0]->Rec.CheckSYF, 0);  // -1 (no value) counts 0

  TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
  TreeListNode* ur = RowOf(sum, "GUID", b.u1->unit->UnitId);
  EXPECT_EQ(Num(ur, sum, "安装文明施工费"), 60);  // two identical units
  EXPECT_EQ(Num(ur, sum, "规费"), 300);
  TreeListNode* mon = RowOf(sum, "变量", "Prj_Mon_Total");
  EXPECT_EQ(Num(mon, sum, "安装文明施工费"), 60);
  EXPECT_EQ(Num(mon, sum, "规费"), 300);

  TfoProjectFile p;
  p.SetFileName(s->TempDir() + "Temp.ids");
  ASSERT_TRUE(p.ReadHeader());
  ASSERT_TRUE(p.LoadTables());
  auto monRecs = p.WorkPrjInfo.FindByVariable("Prj_Mon_Total");
  ASSERT_EQ(monRecs.size(), 1u);
  EXPECT_EQ(monRecs[0]->Rec.SEFee, 60);
  EXPECT_EQ(monRecs[0]->Rec.CheckSYF, 0);
}

}  // namespace
}  // namespace tl
