// Opening projects: password, load, failures, and a project that survives close and reopen.
#include <gtest/gtest.h>

#include <fstream>

#include "session_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The error_code overload of fs::is_empty does not throw: a work folder that cannot be read, or
// does not exist, gives false here, so only a folder that is really there and empty passes.
bool WorkDirEmpty(const AppContext& ctx) {
  std::error_code ec;
  return fs::is_empty(ctx.WorkDir(), ec);
}

// What a save leaves in the work folder, written by the test: the whole-project and node
// working copies gathered under the project's id, the index file beside them. (Packing into a
// project file is left out: the unpacked folder is what an opening starts from.)
std::string StoreProject(TProjectSession& s) {
  // Runs before SaveGridsToTemp, so the TempDir copies gathered below are written after the
  // current node is committed.
  s.CommitCurrentNode();
  EXPECT_TRUE(s.SaveGridsToTemp());
  const AppContext& ctx = s.Context();
  // The project id names everything this store writes: the folder of node copies, the .ids file
  // and the .idx file, all beside each other in WorkDir.
  const std::string stem = s.Tree.Root()->project->ProjectId;
  fs::create_directories(ctx.WorkDir() + stem);
  // Pre-order over the whole tree: a unit contributes its UnitId, a specialty its FileId, and a
  // node with neither gets "" and is skipped. A node whose TempDir copy was never written is
  // skipped as well.
  for (TProjectNode* n : s.Tree.PreOrder()) {
    std::string id = n->unit ? n->unit->UnitId : n->specialty ? n->specialty->FileId : "";
    if (id.empty() || !fs::exists(ctx.TempDir() + id)) continue;
    // overwrite_existing matters because CreateProject runs once per case in one test, and
    // copy_file would otherwise throw on the second store.
    fs::copy_file(ctx.TempDir() + id, ctx.WorkDir() + stem + "/" + id,
                  fs::copy_options::overwrite_existing);
  }
  fs::copy_file(ctx.TempDir() + "Temp.ids", ctx.WorkDir() + stem + ".ids",
                fs::copy_options::overwrite_existing);
  TIndexHeader h;
  // The same states a new project starts in (see NewProject below): 0 on the tender side, 254
  // otherwise.
  h.fileState = ctx.setInfo.TenderSide ? 0 : 254;
  EXPECT_TRUE(WriteFileAtomic(ctx.WorkDir() + stem + ".idx", EncodeIndexFile(s.Tree, h)));
  return stem;
}

// Everything but the working copies of a closed window: TempDir emptied.
void CloseKeepingWorkDir(const AppContext& ctx) {
  // Removes every entry of TempDir but leaves WorkDir alone, so the next open finds only the
  // unpacked project that StoreProject wrote.
  for (auto& e : fs::directory_iterator(ctx.TempDir())) fs::remove_all(e.path());
}

// One string per node in pre-order, so equal vectors mean the same nesting, names and ids. A
// specialty at level 2 named X with FileId F and type 1 gives "2:X|F|1"; a unit appends its UnitId
// and SameCount instead.
std::vector<std::string> TreeShape(const TProjectTree& t) {
  std::vector<std::string> out;
  for (TProjectNode* n : t.PreOrder()) {
    std::string s = std::to_string(n->level) + ":" + n->text;
    if (n->unit) s += "|" + n->unit->UnitId + "|" + std::to_string(n->unit->SameCount);
    if (n->specialty)
      s += "|" + n->specialty->FileId + "|" + std::to_string(n->specialty->SpecialtyType);
    out.push_back(s);
  }
  return out;
}

// Each CreateProject overwrites every member below, so a test that calls it more than once
// compares against the latest project only.
class OpenTest : public ::testing::Test {
 protected:
  // A new project with two units; the first has a 建筑 and an 安装 specialty with bill rows.
  std::string CreateProject(const std::string& password) {
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    attri.BuildCompany = "某建设单位";
    // Only the digest is stored; the open calls below pass the clear password and are expected to
    // match it against this digest.
    attri.PasswordDigest = PasswordDigestOf(password);
    // A non-null attri with an empty file name opens a window for a new project rather than
    // reading the work folder.
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    EXPECT_NE(s, nullptr);
    TreeList* info = s->Grid("TreeList_ProjectInfo");
    // Three info rows, each with the variable name in columns 0 and 2; the third row is the only
    // one that also gets column 1, set just below.
    for (const char* var : {"Prj_ProjectName", "Prj_BuildCompany", "Prj_Other"}) {
      TreeListNode* r = info->AddTop();
      r->SetText(0, var);
      r->SetText(2, var);
    }
    info->Top(2)->SetText(1, "附加信息");
    u1 = s->NewUnitNode();
    s->ValidateNodeName(u1, "一号楼");
    s1 = s->NewSpecialtyNode(1);
    TreeList* bill = s->Grid("TreeList_Section");
    // Three bill rows: the first has type "1" and the other two "10", with codes ending 0, 1 and
    // 2.
    for (int i = 0; i < 3; ++i) {
      TreeListNode* r = s->AppendRow(*bill);
      r->SetText(1, i == 0 ? "1" : "10");
      r->SetText(2, "0101010010" + std::to_string(i));
      r->SetText(3, "挖土方" + std::to_string(i));
      r->SetText(4, "12.5");
    }
    // A child under the first row, so the bill holds 3 top rows plus 1 child, which is why 4 rows
    // are expected below.
    bill->AddChild(bill->Top(0))->SetText(3, "子目");
    // StoreSameCount acts on the focused node, so s1 is focused first; the reopen test expects
    // this 3 back as specialtySameCount.
    s->Tree.focused = s1;
    s->StoreSameCount("3", true);
    s2 = s->NewSpecialtyNode(3);
    s->AppendRow(*s->Grid("TreeList_Section"))->SetText(3, "安装项");
    s->Tree.focused = s->Tree.Root();
    // Leaving s2 for the root, and u2 just below, so every node has been switched away from before
    // the expected shapes are taken.
    s->SwitchNode(s2, s->Tree.Root());
    u2 = s->NewUnitNode();
    s->SwitchNode(u2, s->Tree.Root());
    expectTree = TreeShape(s->Tree);
    expectInfo = GridCells(*info);
    expectSummary = GridCells(*s->Grid("TreeList_WorkPrjInfo"));
    // The first specialty's grids as they were typed.
    s->SwitchNode(s->Tree.Root(), s1);
    s->LoadSectionList(s1);
    expectBill = GridCells(*s->Grid("TreeList_Section"));
    expectFee = GridCells(*s->Grid("TreeList_MFee"));
    EXPECT_EQ(expectBill.size(), 4u);
    EXPECT_EQ(expectFee.size(), 2u);
    stemCreated = StoreProject(*s);
    // Destroys the session; u1, u2, s1 and s2 point into its tree and must not be used after this.
    s.reset();
    CloseKeepingWorkDir(*env.ctx);
    return stemCreated;
  }

  SessionEnv env;
  ScriptedUserIO io;
  // Only valid while the session built in CreateProject lives.
  TProjectNode *u1 = nullptr, *u2 = nullptr, *s1 = nullptr, *s2 = nullptr;
  std::vector<std::string> expectTree;
  std::vector<std::vector<std::string>> expectInfo, expectSummary, expectBill, expectFee;
  std::string stemCreated;
};

TEST_F(OpenTest, CreateCloseReopenGivesTheSameTreeAndGrids) {
  CreateProject("123456");
  io.shown.clear();
  // A null attri with a file name opens an existing project. x.LH is never written: the open works
  // from what StoreProject left in WorkDir.
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "123456");
  ASSERT_NE(s, nullptr);
  // The streamed front() is evaluated only when the expectation fails, that is when shown is not
  // empty.
  EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;  // the given password: no prompt
  // ProjectName is the stem the files were stored under, while Caption is the project name that
  // was typed.
  EXPECT_EQ(s->ProjectName, stemCreated);
  EXPECT_EQ(s->Caption, "综合楼工程");
  EXPECT_EQ(TreeShape(s->Tree), expectTree);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_ProjectInfo")), expectInfo);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_WorkPrjInfo")), expectSummary);
  // Selecting the first specialty loads its grids from the project folder.
  TProjectNode* spec = s->Tree.Unit(0)->children[0].get();
  ASSERT_TRUE(s->SwitchNode(s->Tree.Root(), spec));
  ASSERT_TRUE(s->LoadSectionList(spec));
  EXPECT_EQ(GridCells(*s->Grid("TreeList_Section")), expectBill);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_MFee")), expectFee);
  EXPECT_EQ(s->NodeEdits.specialtySameCount, 3);
  // After an open, a node file resolves to the unpacked project folder, WorkDir/stem/FileId.
  EXPECT_EQ(s->GetNodeFileName(spec),
            env.ctx->WorkDir() + stemCreated + "/" + spec->specialty->FileId);
  EXPECT_TRUE(io.shown.empty());
  // Closing empties the work folder.
  s->ClearWorkingFiles();
  EXPECT_TRUE(WorkDirEmpty(*env.ctx));
}

TEST_F(OpenTest, PasswordAskedWhenNoneIsGivenAndTrimmed) {
  CreateProject("2468");
  // Leading and trailing spaces around the typed password must not stop the match.
  io.inputs = {"  2468 "};
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "input");
  EXPECT_EQ(io.shown[0].caption, "请输入工程密码");
}

TEST_F(OpenTest, ThreeWrongPasswordsGiveOneMessageAndAnEmptyWorkFolder) {
  CreateProject("123456");
  io.shown.clear();
  // Three attempts in all: the given "999" and then the two scripted inputs, all wrong. The
  // expected messages are one inform first, then two input prompts.
  io.inputs = {"1", "2"};
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "999");
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(io.shown.size(), 3u);
  EXPECT_EQ(io.shown[0].kind, "inform");
  EXPECT_EQ(io.shown[0].text, "读文件出错,请确认文件、密码都正确!");
  EXPECT_EQ(io.shown[1].kind, "input");
  EXPECT_EQ(io.shown[2].kind, "input");
  EXPECT_TRUE(WorkDirEmpty(*env.ctx));
}

TEST_F(OpenTest, CancelledPasswordDialogEmptiesTheWorkFolder) {
  CreateProject("123456");
  io.shown.clear();
  // No password is given and no input is scripted, so the one question the open asks goes
  // unanswered and the open fails.
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "");
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "input");
  EXPECT_TRUE(WorkDirEmpty(*env.ctx));
}

// A password the user gave earlier in the same command, for another file of the project (the
// supplement whose merge failed before its saved bid project opens): its digest opens a project
// stored with it without a question; any other digest changes nothing.
TEST_F(OpenTest, APasswordProvenInTheSameCommandIsNotAskedAgain) {
  // proven is the digest passed to the open; typed feeds the scripted prompts; questions counts
  // input prompts only.
  struct Case {
    const char* name;
    std::string proven;  // digest of the password given earlier ("" none)
    std::vector<std::string> typed;
    bool opens;
    size_t questions;
  };
  const Case cases[] = {
      {"the project's own password given before", PasswordDigestOf("135"), {}, true, 0},
      {"another password given before", PasswordDigestOf("246"), {"135"}, true, 1},
      {"another given before, the question cancelled", PasswordDigestOf("246"), {}, false, 1},
      {"none given before", "", {"135"}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the project and work folder from scratch; the ClearWorkingFiles below
    // empties it again before the next case.
    CreateProject("135");
    io.shown.clear();
    io.inputs.assign(c.typed.begin(), c.typed.end());
    // The {} leaves the hooks empty; the last argument is the digest proven earlier.
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "", {},
                               c.proven);
    EXPECT_EQ(s != nullptr, c.opens);
    size_t questions = 0;
    // Informs are not counted, only input prompts.
    for (const auto& m : io.shown) questions += m.kind == "input";
    EXPECT_EQ(questions, c.questions);
    if (s) s->ClearWorkingFiles();
  }
}

TEST_F(OpenTest, MissingOrDamagedIndexClosesCleanly) {
  // No index file at all.
  fs::create_directories(env.ctx->WorkDir() + "sub");
  std::ofstream(env.ctx->WorkDir() + "a.ids") << "x";
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "1");
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(WorkDirEmpty(*env.ctx));
  // An index file whose digest reads but whose tree is cut short.
  CreateProject("1");
  std::string bytes;
  const std::string idx = env.ctx->WorkDir() + stemCreated + ".idx";
  ASSERT_TRUE(ReadWholeFile(idx, bytes));
  // Dropping the last 7 bytes keeps the header and digest readable but cuts the tree short, so the
  // failure happens after the password check.
  ASSERT_TRUE(WriteFileAtomic(idx, bytes.substr(0, bytes.size() - 7)));
  io.shown.clear();
  s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "1");
  EXPECT_EQ(s, nullptr);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().kind, "inform");
  EXPECT_TRUE(WorkDirEmpty(*env.ctx));
}

TEST_F(OpenTest, NoColumnLayoutNoWindow) {
  // Without the column layout file no window is built, even for a new project.
  fs::remove(env.app + "GridColumns.ini");
  TPrjAttri attri;
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "系统配置文件不存在!");
}

TEST_F(OpenTest, AnOpenedProjectSaysWhenANodeFileIsMissing) {
  CreateProject("1");
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "1");
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->Tree.Root()->children.empty());
  TProjectNode* unit = s->Tree.Root()->children[0].get();
  ASSERT_FALSE(unit->children.empty());
  TProjectNode* sp = unit->children[0].get();
  io.shown.clear();
  // With both node files present, loading the specialty and the unit shows nothing.
  EXPECT_TRUE(s->LoadSingleNode(sp, false));
  s->LoadMonomialNode(unit);
  EXPECT_TRUE(io.shown.empty());

  // Gone from the temporary folder and from the unpacked project: the user is told.
  for (std::string p; !(p = s->GetNodeFileName(sp)).empty();) ASSERT_TRUE(fs::remove(p));
  for (std::string p; !(p = s->GetMonomialFileName(unit)).empty();) ASSERT_TRUE(fs::remove(p));
  EXPECT_FALSE(s->LoadSingleNode(sp, false));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "文件信息不存在！");
  io.shown.clear();
  s->LoadMonomialNode(unit);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "文件信息不存在！");

  // An id that is no plain file name is never looked up.
  sp->specialty->FileId = "../" + sp->specialty->FileId;
  io.shown.clear();
  EXPECT_FALSE(s->LoadSingleNode(sp, false));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "文件信息不存在！");
}

TEST_F(OpenTest, ResumeFilesFillTheirRecordsUpToTheRecordSize) {
  CreateProject("1");
  const std::string base = env.ctx->WorkDir() + stemCreated;
  // 100 bytes, shorter than the record, and 20000 bytes for another kind, longer than its record.
  ASSERT_TRUE(WriteFileAtomic(base + ".XMFZR", std::string(100, 'A')));
  ASSERT_TRUE(WriteFileAtomic(base + ".SGY", std::string(20000, 'B')));
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "x.LH", "1");
  ASSERT_NE(s, nullptr);
  const std::string& pm = s->ResumeRecords[size_t(TResumeKind::ProjectLeader)];
  // The short file fills the start of a 12103-byte record and the rest is NUL. The 20000-byte file
  // is cut to 11847 bytes, and the kind with no file gets 11847 NULs.
  ASSERT_EQ(pm.size(), 12103u);
  EXPECT_EQ(pm.substr(0, 100), std::string(100, 'A'));
  EXPECT_EQ(pm[100], '\0');
  EXPECT_EQ(s->ResumeRecords[size_t(TResumeKind::Builder)], std::string(11847, 'B'));
  EXPECT_EQ(s->ResumeRecords[size_t(TResumeKind::Safety)], std::string(11847, '\0'));
}

TEST_F(OpenTest, FirstIndexFileOfTheSortedListingIsUsed) {
  CreateProject("1");
  // A second index file that sorts after the real one, with another password.
  TProjectTree t;
  auto rec = std::make_unique<TPrjAttri>();
  rec->PasswordDigest = PasswordDigestOf("2");
  t.SetRoot("other", std::move(rec));
  // Encoded with an empty header; it holds only a root whose digest is that of "2".
  ASSERT_TRUE(WriteFileAtomic(env.ctx->WorkDir() + "~zz.idx", EncodeIndexFile(t, {})));
  std::string stem;
  // "1" matches only the created project, so success with its stem shows the earlier file in the
  // sorted listing was read.
  EXPECT_TRUE(CheckProjectPassword(*env.ctx, io, stem, "1"));
  EXPECT_EQ(stem, stemCreated);
}

TEST_F(OpenTest, NewProjectNodesLoadNothingFromDisk) {
  TPrjAttri attri;
  attri.ProjectName = "P";
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  TProjectNode* u = s->NewUnitNode();
  TProjectNode* sp = s->NewSpecialtyNode(2);
  // The node files exist only after a node change saved them; before that nothing is read.
  EXPECT_EQ(s->GetNodeFileName(sp), "");
  // Having nothing to read is not a failure, and no message is shown.
  EXPECT_TRUE(s->LoadSingleNode(sp, false));
  s->LoadMonomialNode(u);
  EXPECT_TRUE(io.shown.empty());
  // After the node change the working copy exists in TempDir.
  ASSERT_TRUE(s->SwitchNode(sp, u));
  EXPECT_EQ(s->GetNodeFileName(sp), env.ctx->TempDir() + sp->specialty->FileId);
  EXPECT_EQ(s->GetMonomialFileName(u), env.ctx->TempDir() + u->unit->UnitId);
}

TEST_F(OpenTest, SectionListLoadsTheFirstQuotaRowsDetail) {
  TPrjAttri attri;
  attri.ProjectName = "P";
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  TProjectNode* u = s->NewUnitNode();
  TProjectNode* sp = s->NewSpecialtyNode(1);
  TreeList& bill = *s->Grid("TreeList_Section");
  // Binds the bill grid, so the detail below is stored against the focused row r.
  s->GridBinder->SetTreeList(&bill);
  TreeListNode* r = s->AppendRow(bill);
  r->SetText(1, "10");
  bill.SetFocused(r);
  s->cd_RCJ.Clear();
  // Two detail rows, holding 1 and 2 in column 0; after the post, column 7 of r holds something.
  for (int i = 1; i <= 2; ++i) s->cd_RCJ.Set(s->cd_RCJ.Append(), 0, Value(i));
  s->cd_RCJAfterPost();
  ASSERT_FALSE(r->Text(7).empty());
  // Switching away saves the node; the detail is cleared, so the two rows after LoadSectionList
  // can only come from the saved copy.
  ASSERT_TRUE(s->SwitchNode(sp, u));
  s->cd_RCJ.Clear();
  ASSERT_TRUE(s->LoadSectionList(sp));
  EXPECT_EQ(s->cd_RCJ.RowCount(), 2u);
  EXPECT_FALSE(s->SectionModified);
  // A first row below type 10 leaves the detail empty.
  bill.First()->SetText(1, "9");
  // Marked modified and refocused, so this switch saves the changed type before the reload.
  s->SectionModified = true;
  s->Tree.focused = sp;
  ASSERT_TRUE(s->SwitchNode(sp, u));
  ASSERT_TRUE(s->LoadSectionList(sp));
  EXPECT_EQ(s->cd_RCJ.RowCount(), 0u);
}

TEST_F(OpenTest, AFailedLevelCheckKeepsTheFocusOnTheSpecialty) {
  TPrjAttri attri;
  attri.ProjectName = "P";
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  TProjectNode* u = s->NewUnitNode();
  TProjectNode* sp = s->NewSpecialtyNode(1);
  // Division levels 1 then 3 skip a level.
  TreeList& bill = *s->Grid("TreeList_Section");
  bill.AddTop()->SetText(1, "1");
  // Levels 1 then 3 with no level 2 between them, with SectionModified set so the switch has to
  // check them.
  bill.AddTop()->SetText(1, "3");
  s->SectionModified = true;
  // The check fails: focus stays on sp, the page shows the sections, a message tells why, and no
  // working copy is written.
  EXPECT_FALSE(s->SwitchNode(sp, u));
  EXPECT_EQ(s->Tree.focused, sp);
  EXPECT_EQ(s->ActivePages["pgc_Main"], "ts_SubSection");
  EXPECT_EQ(io.shown.back().text, "分部层级错误");
  EXPECT_EQ(s->GetNodeFileName(sp), "");
}

TEST_F(OpenTest, ReloadProjectGridsReadsTheWorkingCopy) {
  TPrjAttri attri;
  attri.ProjectName = "P";
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeList& std = *s->Grid("TreeList_ZTStdFee");
  info.AddTop()->SetText(1, "甲");
  std.AddTop()->SetText(1, "费率");
  // Called before SaveGridsToTemp, so the rows typed in memory stay untouched.
  s->ReloadProjectGrids();  // no working copy yet: nothing changes
  EXPECT_EQ(info.TopCount(), 1u);
  ASSERT_TRUE(s->SaveGridsToTemp());
  info.Clear();
  std.Clear();
  s->ReloadProjectGrids();
  ASSERT_EQ(info.TopCount(), 1u);
  EXPECT_EQ(info.Top(0)->Text(1), "甲");
  // Saved and then cleared like the info grid, yet still empty after the reload.
  EXPECT_EQ(std.TopCount(), 0u);  // the minimum rates are not reloaded
}

TEST(OpenBidSide, SupplementOpensAloneWhileTheMergeIsNotAvailable) {
  // false builds the bid-side environment.
  SessionEnv env(false);
  ScriptedUserIO io;
  TProjectTree t;
  auto rec = std::make_unique<TPrjAttri>();
  rec->PasswordDigest = PasswordDigestOf("1");
  rec->ProjectName = "补充";
  t.SetRoot("补充", std::move(rec));
  TIndexHeader h;
  // State 3 in the header marks a supplement here, opened from a .LHB name.
  h.fileState = 3;
  ASSERT_TRUE(WriteFileAtomic(env.ctx->WorkDir() + "p.idx", EncodeIndexFile(t, h)));
  bool asked = false;
  TSessionHooks hooks;
  // Sets a flag if called; without ImportPackedProject the open must not call it and shows the
  // not-available message instead.
  hooks.SelectExistingProjectFile = [&](const std::string&, std::string&) {
    asked = true;
    return true;
  };
  auto s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "p.LHB", "1", hooks);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(asked);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "合并已有工程的功能尚未提供，本次只打开补充文件。");
  // The opened supplement leaves the bid-side preparation state 254, not the header's 3.
  EXPECT_EQ(env.ctx->setInfo.FileState, 254);  // a bid project being prepared
  // With the import present the existing project is asked for and merged.
  std::string merged;
  hooks.ImportPackedProject = [&](const std::string& f) {
    merged = f;
    return true;
  };
  // With ImportPackedProject also set, the open asks for the existing project and passes the
  // chosen file on to the import.
  hooks.SelectExistingProjectFile = [&](const std::string& supplement, std::string& existing) {
    EXPECT_EQ(supplement, env.app + "p.LHB");
    existing = "/x/old.LH";
    return true;
  };
  s.reset();
  ASSERT_TRUE(WriteFileAtomic(env.ctx->WorkDir() + "p.idx", EncodeIndexFile(t, h)));
  s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, env.app + "p.LHB", "1", hooks);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(merged, "/x/old.LH");
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

TEST(NewProject, StartsInTheDocumentStateOfItsEditionsSide) {
  for (const bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "tender edition" : "bid edition");
    SessionEnv env(tender);
    ScriptedUserIO io;
    // Preset to 255, so the result shows the open sets FileState itself rather than keeping the
    // old one.
    env.ctx->setInfo.FileState = 255;  // whatever the previous project left
    TPrjAttri attri;
    attri.ProjectName = "新工程";
    auto s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    // Tender edition 0, bid edition 254, the same states StoreProject writes into the index
    // header.
    EXPECT_EQ(env.ctx->setInfo.FileState, tender ? 0 : 254);
  }
}

}  // namespace
}  // namespace tl::test
