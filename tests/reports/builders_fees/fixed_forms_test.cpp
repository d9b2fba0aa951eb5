// The check report (from the saved check-result tree) and the fixed forms: résumés, management
// staffing and the bid letter, whose data are report variables.
#include <gtest/gtest.h>

#include "tenderloom/reports/check_result_tree.h"
#include "tenderloom/project/resume_record.h"
#include "tests/reports/builders_fees/fees_fixture.h"

namespace tl::test::fees {
namespace {

using Table = std::vector<std::vector<std::string>>;

// The tree the check-result window saves: level nodes carry their record's name, id and level.
void WriteCheckTree(const std::string& path) {
  // Three levels are written: the project (level 0, id {P-1}), unit U1 (level 1) and specialty S1
  // (level 2), each with a category and its findings beneath.
  TreeList t("CheckList");
  reports::SetupCheckResultTree(t);
  auto level = [&](TreeListNode* parent, const std::string& caption, const std::string& name,
                   const std::string& id, const std::string& lv) {
    // A null parent makes a top node; otherwise the node is added as a child.
    TreeListNode* n = parent ? t.AddChild(parent) : t.AddTop();
    n->SetText(reports::kCrXM, caption);
    n->SetText(reports::kCrRecordName, name);
    n->SetText(reports::kCrRecordId, id);
    n->SetText(reports::kCrRecordLevel, lv);
    return n;
  };
  auto category = [&](TreeListNode* parent, const std::string& caption) {
    TreeListNode* n = t.AddChild(parent);
    n->SetText(reports::kCrXM, caption);
    return n;
  };
  auto finding = [&](TreeListNode* parent, std::vector<std::string> cells) {
    TreeListNode* n = t.AddChild(parent);
    // cells[i] goes to column i + 1.
    for (size_t i = 0; i < cells.size(); ++i) n->SetText(i + 1, cells[i]);
  };
  TreeListNode* whole = level(nullptr, "工程项目", "城南中学改扩建工程", "{P-1}", "0");
  // A project-level finding with empty row number and code; the report keeps them as empty texts.
  finding(category(whole, "取费项目"), {"规范", "", "", "安全文明施工费合计", "100", "120"});
  TreeListNode* u1 = level(whole, "教学楼", "教学楼", "U1", "1");
  TreeListNode* fee = category(u1, "取费项目");
  finding(fee, {"算术", "2", "1.1", "其中:安全文明施工基本费", "8000", "8200", "1"});
  finding(fee, {"算术", "3", "1.2", "其中:规费", "5500", "5510", "2"});
  TreeListNode* s1 = level(u1, "土建工程", "土建工程", "S1", "2");
  // A name with a tab and double quotes, and an empty computed value, must come back from the file
  // unchanged.
  finding(category(s1, "分部分项"),
          {"规范", "12", "010101001001", "平整场地\t(含\"运输\")", "m2", "", "11"});
  std::string err;
  ASSERT_TRUE(reports::SaveCheckResultTree(path, t, &err)) << err;
}

class FixedFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { p = env.Build(); }
  FeesEnv env;
  FeeProject p;
  MemTable data;
};

TEST_F(FixedFormsTest, CheckReportRowsComeFromTheSavedTree) {
  WriteCheckTree(env.session->WorkDir() + reports::kCheckResultTreeFile);
  // The shipped 检查报表 report is built in mode 1 into data by calling FillCheckReport directly, not
  // through Run.
  auto f = env.Form("检查报表", "符合性检查报表", data);
  f->FillCheckReport();
  // One row per finding in tree order: 项目名称 and GUID come from the enclosing level's record, 项目表格
  // from the category caption; the seventh finding cell is not among these fields.
  EXPECT_EQ(Rows(data, {"项目名称", "项目类型", "行号", "编码", "名称", "填报值", "计算值", "GUID",
                        "项目表格"}),
            (Table{{"城南中学改扩建工程", "规范", "", "", "安全文明施工费合计", "100", "120",
                    "{P-1}", "取费项目"},
                   {"教学楼", "算术", "2", "1.1", "其中:安全文明施工基本费", "8000", "8200", "U1",
                    "取费项目"},
                   {"教学楼", "算术", "3", "1.2", "其中:规费", "5500", "5510", "U1", "取费项目"},
                   {"土建工程", "规范", "12", "010101001001", "平整场地\t(含\"运输\")", "m2", "",
                    "S1", "分部分项"}}));
  // FillCheckReport itself hands one preview to the presenter.
  EXPECT_EQ(env.presenter->names.size(), 1u);
}

TEST_F(FixedFormsTest, CheckReportWithoutItsFileTellsAndRunsNothing) {
  // The missing file still counts as a successful run: the user gets a 提示 message and no preview
  // is shown.
  EXPECT_TRUE(env.Run("符合性检查报表", true));
  ASSERT_FALSE(env.io.shown.empty());
  EXPECT_EQ(env.io.shown.back().text, "报表数据不存在");
  EXPECT_EQ(env.io.shown.back().caption, "提示");
  EXPECT_TRUE(env.presenter->names.empty());
}

TEST_F(FixedFormsTest, DamagedCheckTreeFileStopsWithItsReason) {
  const std::vector<std::string> bad = {
      "",                                                    // empty
      "TLCHECKTREE 1 10\r\n",                                // another header
      "TLCHECKTREE 1 11\r\n0\ta\tb\r\n",                     // too few cells
      "TLCHECKTREE 1 11\r\n1\t\t\t\t\t\t\t\t\t\t\t\r\n",     // depth skips a level
      "TLCHECKTREE 1 11\r\n0\t\\q\t\t\t\t\t\t\t\t\t\t\r\n",  // bad escape
  };
  for (const std::string& bytes : bad) {
    SCOPED_TRACE(bytes);
    const std::string path = env.session->WorkDir() + reports::kCheckResultTreeFile;
    // Each round overwrites the same path, so every case is read on its own.
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
    MemTable d;
    auto f = env.Form("检查报表", "符合性检查报表", d);
    // Each damaged file makes FillCheckReport throw EReportBuildError rather than return.
    EXPECT_THROW(f->FillCheckReport(), reports::EReportBuildError);
  }
  EXPECT_TRUE(env.presenter->names.empty());
}

TEST(CheckResultTreeFile, RoundTripKeepsTreeAndTexts) {
  const std::string dir = reports::testing::ScratchDir("check_tree");
  const std::string path = dir + "/符合性检查.dat";
  TreeList a("CheckList");
  reports::SetupCheckResultTree(a);
  TreeListNode* top = a.AddTop();
  top->SetText(0, "工程项目");
  TreeListNode* c = a.AddChild(top);
  c->SetText(0, "取费项目");
  TreeListNode* r = a.AddChild(c);
  // A backslash, a CRLF and a tab in one cell exercise the text escaping on save and on load.
  r->SetText(4, "名称\\含\r\n两行\t和制表");
  r->SetText(10, "2");
  a.AddTop()->SetText(0, "第二棵");
  std::string err;
  ASSERT_TRUE(reports::SaveCheckResultTree(path, a, &err)) << err;
  TreeList b;
  ASSERT_TRUE(reports::LoadCheckResultTree(path, b, &err)) << err;
  // Top, category, finding and second top; AbsoluteNode indexes them in that order, as the level
  // checks show.
  ASSERT_EQ(b.Count(), 4u);
  EXPECT_EQ(b.ColumnCount(), reports::kCheckResultTreeColumns);
  EXPECT_EQ(b.AbsoluteNode(2)->Level(), 2);
  EXPECT_EQ(b.AbsoluteNode(2)->Text(4), "名称\\含\r\n两行\t和制表");
  EXPECT_EQ(b.AbsoluteNode(3)->Level(), 0);
  // GBK on disk.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_NE(bytes.find("\xB9\xA4\xB3\xCC"), std::string::npos);  // 工程
  std::filesystem::remove_all(dir);
}

// Résumé variables are the record's texts as they are: quotes stay single, memo lines keep
// their line breaks.
TEST_F(FixedFormsTest, ResumeVariablesAreTheRecordTexts) {
  TResumeFields leader;
  leader.Name = "王'大'明";
  leader.Sex = "男";
  leader.Age = "45";
  leader.Grade = "一级建造师";
  leader.School = "高级工程师";
  leader.LicenseNo = "浙133050800123";
  leader.Info = "1998年毕业于\"同济大学\"\r\n2005年起任'项目经理'";
  env.session->ResumeRecords[0] = ResumeRecordFromFields(TResumeKind::ProjectLeader, leader);
  auto f = env.Form("投标报表", "项目负责人简历", data);
  f->RunResumeReport(0);
  EXPECT_EQ(env.variables["姓名"], "王'大'明");
  EXPECT_EQ(env.variables["资质等级"], "一级建造师");
  EXPECT_EQ(env.variables["职称"], "高级工程师");
  // The CRLF in Info arrives as a single LF in 简历, while both kinds of quotes stay.
  EXPECT_EQ(env.variables["简历"], "1998年毕业于\"同济大学\"\n2005年起任'项目经理'");
  EXPECT_EQ(env.variables["Prj_ProjectName"], "城南中学改扩建工程");
  // After the run the form's variables are cleared; env.variables holds the copy taken during
  // engine setup.
  EXPECT_TRUE(f->VariablesCleared());
}

TEST_F(FixedFormsTest, StaffingTakesEverySheet) {
  const char roles[] = {'P', 'T', 'B', 'Q', 'S'};
  for (size_t k = 0; k < kResumeCount; ++k) {
    TResumeFields x;
    x.Name = std::string("人") + roles[k];
    x.IDCard = std::string("ID-") + roles[k];
    x.ReMark = std::string("备注") + roles[k];
    x.Info = std::string("简历") + roles[k];
    env.session->ResumeRecords[k] = ResumeRecordFromFields(TResumeKind(k), x);
  }
  auto f = env.Form("投标报表", "管理机构配备", data);
  f->RunResumeReport(2);
  EXPECT_EQ(env.variables["项目_姓名"], "人P");
  EXPECT_EQ(env.variables["项目_备注"], "备注P");
  EXPECT_EQ(env.variables["技术_备注"], "备注T");
  EXPECT_EQ(env.variables["施工员_简历"], "简历B");
  EXPECT_EQ(env.variables["质量员_姓名"], "人Q");
  EXPECT_EQ(env.variables["安全员_身份证"], "ID-S");
  // Both the 安全员_ and the 施安全员_ names carry the safety record's ID card.
  EXPECT_EQ(env.variables["施安全员_身份证"], "ID-S");
}

TEST_F(FixedFormsTest, BidLetterSetsItsPictureNumberAndClearsTheFlag) {
  env.SetConfig("Other", "SetReportTbh", "2");
  auto f = env.Form("投标报表", "投标函", data);
  bool runningDuringRun = false;
  auto snapshot = f->EngineSetup;
  reports::TfrmPrintReport* raw = f.get();
  // Wraps the fixture's EngineSetup to read BidLetterRunning while the engine is being set up,
  // then still takes the snapshot.
  f->EngineSetup = [&, snapshot, raw](reports::ReportEngine& e) {
    runningDuringRun = raw->BidLetterRunning;
    snapshot(e);
  };
  f->RunBidLetter();
  EXPECT_TRUE(runningDuringRun);
  EXPECT_FALSE(f->BidLetterRunning);
  // ReSetReport carries the [Other] SetReportTbh value written above.
  EXPECT_EQ(env.variables["ReSetReport"], "2");
  EXPECT_EQ(env.variables["Prj_ProjectName"], "城南中学改扩建工程");
}

}  // namespace
}  // namespace tl::test::fees
