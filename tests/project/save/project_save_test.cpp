// Saving a project: end to end through the session, node files by id, file states, failures
// that say so. (Saves killed at random moments: kill_during_writes_test.cpp.)
#include "tenderloom/project/project_save.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/project/save/project_builder.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace tl::test;

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPrjAttri attri;
    attri.ProjectName = "综合楼";
    attri.PasswordDigest = PasswordDigestOf("1");
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    Wire();
    marksSeen.clear();
    services.ProgressMarks = [this](int n) { marksSeen.push_back(n); };
    services.machine = &machine;
    services.disk = &disk;
  }
  void Wire() {
    cache = std::make_unique<TFeeCache>(*s);
    cache->Install();
    services.fees = cache.get();
  }
  // Closes the window the way the window does and opens the saved container again.
  void Reopen(const std::string& file) {
    s->ClearWorkingFiles();
    s.reset();
    cache.reset();
    // The main window unpacks the container into the work folder before the window opens.
    std::string error;
    ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, env.ctx->WorkDir(), "", &error)) << error;
    TSessionHooks hooks;
    s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, "1", hooks);
    std::string said;
    for (auto& m : io.shown) said += m.kind + ":" + m.text + "\n";
    ASSERT_NE(s, nullptr) << said;
    Wire();
    for (TProjectNode* n : s->Tree.PreOrder()) cache->CollectNodeFees(n);
  }
  TProjectNode* FindNode(const std::string& text) {
    for (TProjectNode* n : s->Tree.PreOrder())
      if (n->text == text) return n;
    return nullptr;
  }

  SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> cache;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  std::vector<int> marksSeen;
};

TEST_F(SaveTest, EndToEndTotalsSurviveSaveAndReopen) {
  BuiltProject b = BuildSmallProject(*s);
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  AddFeeRow(info, "Prj_ProjectName", "")->SetText(1, "综合楼");
  TreeListNode* price = info.AddTop();
  price->SetText(2, "Prj_BidderPrice");
  TreeListNode* org = s->AppendRow(*s->Grid("TreeList_Unit_Measure_Org"));
  org->SetText(1, "安全文明施工");
  // Typed bid price goes into the summary's total row.
  EXPECT_TRUE(EnterProjectInfoValue(*s, price, " 7000 ").accepted);

  ASSERT_TRUE(CommitCurrentNode(*s, services));
  TreeList& sum = *s->Grid("TreeList_WorkPrjInfo");
  EXPECT_EQ(Num(RowOf(sum, "GUID", b.u1->unit->UnitId), sum, "合计报价"), 7000);
  EXPECT_EQ(Num(RowOf(sum, "变量", "Prj_Sum_Total"), sum, "合计报价"), 7000);
  const auto expectSummary = GridCells(sum);
  const auto expectInfo = GridCells(info);
  const std::string projectId = s->Tree.Root()->project->ProjectId;

  const std::string file = env.root + "out/综合楼.LH";
  ASSERT_TRUE(SaveProject(*s, services, true, false, file, true, ".LH"));
  EXPECT_EQ(io.shown.back().text, "保存成功！");
  EXPECT_EQ(marksSeen, (std::vector<int>{1, 10, 15, 16, 20, 0}));
  // The first save names the files by the project id.
  EXPECT_EQ(s->ProjectName, projectId);
  const std::string work = env.ctx->WorkDir();
  EXPECT_TRUE(fs::exists(work + projectId + ".idx"));
  EXPECT_TRUE(fs::exists(work + projectId + ".ids"));
  EXPECT_TRUE(fs::exists(work + projectId + ".XMFZR"));
  EXPECT_EQ(fs::file_size(work + projectId + ".XMFZR"), 12103u);
  EXPECT_TRUE(fs::exists(work + projectId + "/" + b.s1->specialty->FileId));
  EXPECT_TRUE(fs::exists(env.app + "招标文件/综合楼.LH"));  // the program folder's copy

  // The container unpacks with every file.
  const std::string unpacked = env.root + "unz/";
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, unpacked, "", &error)) << error;
  EXPECT_TRUE(fs::exists(unpacked + projectId + ".idx"));
  EXPECT_TRUE(fs::exists(unpacked + projectId + "/" + b.u1->unit->UnitId));
  EXPECT_TRUE(fs::exists(unpacked + projectId + "/" + b.s2->specialty->FileId));

  Reopen(file);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_WorkPrjInfo")), expectSummary);
  EXPECT_EQ(GridCells(*s->Grid("TreeList_ProjectInfo")), expectInfo);
  TProjectNode* u1 = s->Tree.Unit(0);
  ASSERT_NE(u1, nullptr);
  ASSERT_EQ(u1->children.size(), 2u);
  TProjectNode* s1 = u1->children[0].get();
  EXPECT_EQ(s1->specialty->SameCount, 3);
  EXPECT_EQ(cache->GetFeeValue(s1, "Unit_Total"), 1000);
  EXPECT_EQ(cache->GetFeeValue(u1, "Single_Total"), 3500);
  ASSERT_TRUE(s->SwitchNode(s->Tree.focused, s1));
  s->LoadSectionList(s1);
  TreeList& bill = *s->Grid("TreeList_Section");
  ASSERT_EQ(bill.Count(), 3u);
  EXPECT_EQ(bill.Top(2)->Text(3), "挖土方2");
  TreeList& mfee = *s->Grid("TreeList_MFee");
  EXPECT_EQ(Num(RowOf(mfee, "变量", "Single_Total"), mfee, "报价合计"), 3500);
  // The organisation measure was typed on the second specialty.
  ASSERT_TRUE(s->SwitchNode(s1, u1->children[1].get()));
  TreeList& org2 = *s->Grid("TreeList_Unit_Measure_Org");
  ASSERT_EQ(org2.TopCount(), 1u);
  EXPECT_EQ(org2.Top(0)->Text(1), "安全文明施工");
  // The roll-up after reopening gives the same totals.
  ASSERT_TRUE(cache->RefreshAllFees()) << cache->LastError();
  EXPECT_EQ(Num(RowOf(*s->Grid("TreeList_WorkPrjInfo"), "变量", "Prj_Sum_Total"),
                *s->Grid("TreeList_WorkPrjInfo"), "合计报价"),
            7000);
}

TEST_F(SaveTest, DeletedUnitLosesItsFilesAndSaveWithoutNameAsks) {
  BuiltProject b = BuildSmallProject(*s);
  const std::string file = env.root + "p.LH";
  ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
  const std::string folder = env.ctx->WorkDir() + s->ProjectName + "/";
  const std::string unitId = b.u1->unit->UnitId, fileId = b.s1->specialty->FileId;
  ASSERT_TRUE(fs::exists(folder + fileId));
  ASSERT_TRUE(s->SwitchNode(s->Tree.focused, s->Tree.Root()));
  io.answers.push_back(Answer::Yes);
  ASSERT_TRUE(s->AskDeleteNode(b.u1));
  ASSERT_TRUE(SaveProject(*s, services, false, false, "", false, ".LH"));
  EXPECT_FALSE(fs::exists(folder + unitId));
  EXPECT_FALSE(fs::exists(folder + fileId));
  // Saving as another extension asks for a file; a cancelled dialog returns false silently.
  const size_t shown = io.shown.size();
  EXPECT_FALSE(SaveProject(*s, services, false, false, "", false, ".ZBF"));
  ASSERT_EQ(io.shown.size(), shown + 1);
  EXPECT_EQ(io.shown.back().kind, "save");
  // Choosing an existing file asks before overwriting; Cancel keeps everything as it was.
  std::ofstream(env.root + "taken.ZBF") << "someone else's file";
  io.inputs.push_back(env.root + "taken.ZBF");
  io.answers.push_back(Answer::Cancel);
  const std::string stemBefore = s->ProjectName, fileBefore = s->ProjectFileName;
  EXPECT_FALSE(SaveProject(*s, services, false, false, "", false, ".ZBF"));
  EXPECT_EQ(io.shown.back().kind, "okcancel");
  EXPECT_EQ(io.shown.back().text, "文件已存在，是否覆盖 [" + env.root + "taken.ZBF] 工程？");
  EXPECT_EQ(s->ProjectFileName, fileBefore);
  EXPECT_EQ(s->ProjectName, stemBefore);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(env.root + "taken.ZBF", kept));
  EXPECT_EQ(kept, "someone else's file");
  // A deleted id that is not a plain file name never reaches the file system.
  s->DeletedNodeFiles.push_back("../../outside");
  std::ofstream(env.root + "outside") << "x";
  ASSERT_TRUE(SaveProject(*s, services, false, false, "", false, ".LH"));
  EXPECT_TRUE(fs::exists(env.root + "outside"));
}

TEST_F(SaveTest, FailedSaveSaysSoAndKeepsNames) {
  BuildSmallProject(*s);
  const std::string good = env.root + "good.LH";
  ASSERT_TRUE(SaveProject(*s, services, false, false, good, false, ".LH")) << (io.shown.empty() ? "" : io.shown.back().kind + ":" + io.shown.back().text + ":" + s->LastError());
  const std::string before = s->ProjectFileName;
  std::ofstream(env.root + "afile") << "x";  // a file where the folder should be
  EXPECT_FALSE(SaveProject(*s, services, true, false, env.root + "afile/x.LH", false, ".LH"));
  // The container could not be written there: the reason, and what to do.
  EXPECT_EQ(io.shown.back().text,
            "压缩文件失败：不能写入文件“x.LH”（路径中有同名的文件），请移走挡住该文件夹的同名文件后再保存。");
  EXPECT_EQ(s->ProjectFileName, before);
  EXPECT_EQ(marksSeen.back(), 0);
  // Missing required information stops before anything is written.
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* req = info.AddTop();
  req->SetText(0, "招标人");
  req->SetText(4, "招标");
  EXPECT_FALSE(SaveProject(*s, services, true, false, "", true, ".LH"));
  EXPECT_EQ(io.shown.back().text, "必须填写[招标人]！");
}

TEST_F(SaveTest, FileStates) {
  TUnavailablePreOutputCheck none;
  uint8_t& state = env.ctx->setInfo.FileState;
  ASSERT_TRUE(PrepareTenderFile(*s, none));
  EXPECT_EQ(state, 1);
  ASSERT_TRUE(PrepareSupplementFile(*s, none));
  EXPECT_EQ(state, 2);
  ASSERT_TRUE(PrepareSupplementFile(*s, none));
  EXPECT_EQ(state, 3);
  state = 253;
  EXPECT_FALSE(PrepareSupplementFile(*s, none));
  EXPECT_EQ(state, 253);
  ASSERT_TRUE(SetBidProject(*s));
  EXPECT_EQ(state, 254);
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* date = info.AddTop();
  date->SetText(2, "Prj_BidderDate");
  ASSERT_TRUE(PrepareBidFile(*s, none));
  const std::string first = s->Tree.Root()->project->WatermarkCode;
  ASSERT_TRUE(PrepareBidFile(*s, none));
  const std::string second = s->Tree.Root()->project->WatermarkCode;
  EXPECT_EQ(first.size(), 38u);
  EXPECT_NE(first, second);
  EXPECT_EQ(state, 255);
  int y, m, d;
  EXPECT_TRUE(ParseBidderDate(date->Text(1), y, m, d)) << date->Text(1);
  ASSERT_TRUE(ResetToTenderProject(*s));
  EXPECT_EQ(state, 0);

  // With MustRepair on and a required check, a missing check engine stops the generation.
  IniFile ini(env.app + "Config.ini");
  ini.WriteBool("Other", "MustRepair", true);
  ini.WriteInteger("RuleSpecial", "Zhao", 2);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(PrepareTenderFile(*s, none));
  EXPECT_EQ(state, 0);
  ini.WriteInteger("RuleSpecial", "Zhao", 0);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_TRUE(PrepareTenderFile(*s, none));
}

TEST_F(SaveTest, CloseQuestionSavesThroughTheHooks) {
  BuildSmallProject(*s);
  // The close question's Yes saves as the project window has it do.
  s->hooks.SaveProjectForClose = [this] {
    return SaveProject(*s, services, true, false, "", true, ".LH");
  };
  // A bill whose levels skip one keeps the node unsaved: the close stays open.
  TreeList& bill = *s->Grid("TreeList_Section");
  s->Tree.focused = s->Tree.Unit(0)->children[0].get();
  ASSERT_TRUE(
      s->SwitchNode(s->Tree.Unit(0)->children[1].get(), s->Tree.Unit(0)->children[0].get()));
  s->LoadSectionList(s->Tree.focused);
  ASSERT_GE(bill.TopCount(), 2u);
  bill.Top(0)->SetText(1, "1");
  bill.Top(1)->SetText(1, "3");
  s->SectionModified = true;
  io.answers.push_back(Answer::Yes);
  io.inputs.push_back(env.root + "closed.LH");
  EXPECT_EQ(s->AskClose(), TCloseAnswer::KeepOpen);
  EXPECT_EQ(io.shown.back().text, "分部层级错误");
  EXPECT_EQ(s->ActivePages["pgc_Main"], "ts_SubSection");
  bill.Top(1)->SetText(1, "2");
  io.answers.push_back(Answer::Yes);
  io.inputs.push_back(env.root + "closed.LH");
  EXPECT_EQ(s->AskClose(), TCloseAnswer::CloseSaved);
  EXPECT_TRUE(fs::exists(env.root + "closed.LH"));
}

// A check engine that reports a fixed number of findings per kind.
class CountingCheck : public IPreOutputCheck {
 public:
  int normative = 0, arithmetic = 0, runs = 0;
  int RunSilentCheck(TProjectSession&, int kind) override {
    ++runs;
    return kind == 1 ? normative : arithmetic;
  }
};

TEST_F(SaveTest, PreOutputChecksFollowTheRuleSettings) {
  CountingCheck check;
  IniFile ini(env.app + "Config.ini");
  ini.WriteInteger("RuleSpecial", "Zhao", 1);
  ini.WriteInteger("Rule", "Zhao", 2);
  ASSERT_TRUE(ini.UpdateFile());
  // MustRepair off: nothing runs whatever the rule keys say.
  EXPECT_TRUE(RunPreOutputChecks(*s, check));
  EXPECT_EQ(check.runs, 0);
  ini.WriteBool("Other", "MustRepair", true);
  ASSERT_TRUE(ini.UpdateFile());
  // 1 with findings: the message, then the calculation rules; 2 without findings passes.
  check.normative = 3;
  EXPECT_TRUE(RunPreOutputChecks(*s, check));
  EXPECT_EQ(check.runs, 2);
  bool told = false;
  for (auto& m : io.shown) {
    if (m.text != "规范性检查发现3个错误，请确认！") continue;
    told = true;
    EXPECT_EQ(m.caption, "提示") << "a box without a caption shows the program's file name";
  }
  EXPECT_TRUE(told);
  // 2 with findings stops, saying that the file was not written and what mends stale amounts.
  check.arithmetic = 1;
  const std::string stopped =
      "算术性检查发现1个错误，请确认！\n招标文件未生成。\n"
      "改过单价或工程量而未重新计算的金额，点【计算】后在检查结果窗口中点【修正】即可改正，然后重新生成。";
  EXPECT_FALSE(RunPreOutputChecks(*s, check, "招标文件"));
  EXPECT_EQ(io.shown.back().kind, "inform");
  EXPECT_EQ(io.shown.back().text, stopped);
  // With a check-result window to show: offered; No leaves it, Yes opens the stopping check's.
  std::vector<int> opened;
  check.ShowFindings = [&](int kind) { opened.push_back(kind); };
  io.answers = {Answer::No, Answer::Yes};
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(RunPreOutputChecks(*s, check, "招标文件"));
    EXPECT_EQ(io.shown.back().kind, "yesno");
    EXPECT_EQ(io.shown.back().text, stopped + "\n是否在检查结果窗口中查看？");
  }
  EXPECT_EQ(opened, std::vector<int>{0});
  // The normative rules set to stop give their own advice.
  ini.WriteInteger("RuleSpecial", "Zhao", 2);
  ASSERT_TRUE(ini.UpdateFile());
  io.answers = {Answer::Yes};
  EXPECT_FALSE(RunPreOutputChecks(*s, check, "投标文件"));
  EXPECT_EQ(io.shown.back().text,
            "规范性检查发现3个错误，请确认！\n投标文件未生成。\n请点【检查】查看这些错误，改正后重新生成。"
            "\n是否在检查结果窗口中查看？");
  EXPECT_EQ(opened, (std::vector<int>{0, 1}));
}

// A project that grows with every save (a fee row more each time), its saves killed at random
// points: the previous container is never missing or damaged. KilledProjectSaves
// (kill_during_writes_test.cpp) compares contents after each kill; this one adds what it does
// not: a container whose members grow from one save to the next.
TEST_F(SaveTest, KilledSaveOfAGrowingProjectNeverHarmsThePreviousContainer) {
  BuiltProject b = BuildSmallProject(*s);
  const std::string file = env.root + "crash.LH";
  ASSERT_TRUE(SaveProject(*s, services, false, false, file, false, ".LH"));
  std::mt19937 rng(12345);
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        AddFeeRow(*s->Grid("TreeList_QF"), "Extra" + std::to_string(i), std::to_string(i));
        SaveProject(*s, services, false, false, "", false, ".LH");
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 120));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(file)) << "round " << round;
    const std::string dest = env.root + "check" + std::to_string(round) + "/";
    std::string error;
    ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, file, dest, "", &error))
        << "round " << round << ": " << error;
    EXPECT_TRUE(fs::exists(dest + s->ProjectName + ".idx"));
    EXPECT_TRUE(fs::exists(dest + s->ProjectName + "/" + b.s1->specialty->FileId));
  }
}

}  // namespace
}  // namespace tl
