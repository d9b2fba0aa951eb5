// A bid file whose specialty document holds the bill alone, imported into a new tender project
// made from the shipped templates: the tables the file does not carry stay, 零星项目 with its 合计
// row among them, and 计算 (the shipped calculation rules) then runs to the end, the project's
// total equal to its unit's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "costhub_fixture.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/import/costhub_preflight.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/built_project_env.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::XNode;

// The whole project's summary row of `mark` (its variable), or of the unit `guid`.
double SummaryAmount(TfoProjectFile& p, const std::string& mark, const std::string& guid = "") {
  for (int i = 0; i < p.WorkPrjInfo.Count(); ++i) {
    const FetchFeeRecord& r = p.WorkPrjInfo.GetItem(i)->Rec;
    if ((!mark.empty() && r.MarkCode == mark) || (!guid.empty() && r.GUID == guid))
      return r.SumPrice;
  }
  ADD_FAILURE() << "no summary row " << mark << guid;
  return -1;
}

TEST(BillOnlyBidFile, TheCalculationRunsToTheEndAfterTheImport) {
  test::BuiltProjectEnv env("tl_bill_only_", /*tenderSide=*/true);
  ASSERT_TRUE(env.seeded);
  TPrjAttri attri;
  attri.ProjectName = "实验学校";
  attri.PasswordDigest = PasswordDigestOf("1");
  auto s = OpenProjectWindow(*env.ctx, env.io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  TProjectNode* spec = s->NewSpecialtyNode(1);
  ASSERT_NE(spec, nullptr);
  s->SectionModified = true;
  ASSERT_TRUE(s->SaveGridsToTemp());
  s->CommitCurrentNode();
  ASSERT_TRUE(s->SaveSingleNode(spec)) << s->LastError();
  ASSERT_TRUE(s->SaveMonomialNode(unit)) << s->LastError();

  // The bid file as its index and documents lie unpacked: one unit, one 建筑 specialty whose
  // document holds one priced bill item, 2 × 25 = 50.
  const std::string folder = env.root + "bid/";
  fs::create_directories(folder);
  XNode idx("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
  idx.Add(XNode("BudgetGroup", {{"Name", "教学楼"}, {"BudgetData", ""}},
                {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
  test::WriteXml(folder + "index.xml", idx);
  XNode doc("SingleProject", {{"zy", "1"}});
  doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                {test::Bill(test::G(1), 3, "010101001001", "平整场地",
                            {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
  test::WriteXml(folder + "s1.xml", doc);

  TCostHubEnv hub;
  hub.ProgramFolder = env.app;
  hub.WorkDir = s->WorkDir();
  hub.LibraryPath = std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll";
  const TImportTree tree = ImportTreeFrom(s->Tree);
  std::string error;
  const std::optional<TBudgetIndex> index = ReadBudgetIndex(folder, hub, &error);
  ASSERT_TRUE(index) << error;
  ASSERT_EQ(BudgetProjectProblem(*index, &tree), "");

  TBudgetProjectImport im;
  im.Folder = folder;
  im.ProjectName = attri.ProjectName;
  im.ProjectFolder = s->ProjectName;
  im.Tree = tree;
  im.Folders = {s->TempDir(), s->WorkDir(), s->AppPath()};
  im.Env.ProgramFolder = env.app;
  im.Env.Settings.TenderSide = true;
  im.Env.Imported = std::make_shared<TRowCounts>();
  im.CostHub = hub;
  ASSERT_TRUE(im.Execute());
  EXPECT_EQ(im.Env.Imported->Total(), 1);

  TfoSingleFile single;
  single.SetFileName(s->TempDir() + spec->specialty->FileId);
  ASSERT_TRUE(single.ReadHeader() && single.LoadTables()) << single.LastError();
  ASSERT_EQ(single.Section.Count(), 1);
  EXPECT_EQ(single.Section.GetItem(0)->Rec.Name, "平整场地");
  bool total = false;
  for (int i = 0; i < single.UnitOdd.Count(); ++i)
    total = total || single.UnitOdd.GetItem(i)->Rec.MarkCode == "Odd_Total";
  EXPECT_TRUE(total) << "零星项目 lost its 合计 row";

  TSessionCheckWindow window(*s);
  const TCheckRunRequest req = MakeCheckRunRequest(*s, 0, &window);
  const TCheckRunResult r = RunCheck(req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  TfoProjectFile whole;
  whole.SetFileName(req.CheckFolder + "Temp.ids");
  ASSERT_TRUE(whole.ReadHeader() && whole.LoadTables()) << whole.LastError();
  // The specialty's bill, 50, with 9% tax (the only fee the template charges on a bill without
  // labour or machinery): 54.50, the unit's total and the project's.
  EXPECT_NEAR(SummaryAmount(whole, "", unit->unit->UnitId), 54.5, 1e-9);
  EXPECT_NEAR(SummaryAmount(whole, "Prj_Sum_Total"), 54.5, 1e-9);
}

}  // namespace
}  // namespace tl
