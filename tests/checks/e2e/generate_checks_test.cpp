// The checks before a tender file is generated, with the shipped settings, through the main
// window: bill items typed into the bill grid, 计算 and 修正, 生成招标文件. A price changed without
// 计算 again stops the next generation with the calculation check's message and leaves the file
// generated before as it was; once computed, the file is generated. A check that cannot run (its
// rule folder gone, a damaged rule file) stops the generation with its reason.
#include <QMenu>
#include <QTabWidget>
#include <fstream>
#include <sstream>

#include "check_window_support.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/set_info.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What a generation stopped by the calculation check says fixes it.
const std::string kStaleAdvice =
    "改过单价或工程量而未重新计算的金额，点【计算】后在检查结果窗口中点【修正】即可改正，然后重新生成。";

class GenerateChecks : public ProgramRun {
 protected:
  // The shipped settings (supplements stay on offer after the tender file, so that the button
  // stays for later tries), a new project 实验楼 with one 建筑 specialty and two bill items typed
  // into the bill grid, not yet computed.
  StartResult StartWithBills() {
    {
      StartResult first = Start();
      first.mainWindow->close();
    }
    {
      IniFile config(home_ + "Config.ini");
      EXPECT_TRUE(config.ReadBool("Other", "MustRepair", false));
      EXPECT_EQ(config.ReadInteger("Rule", "Zhao", 0), 2);
      EXPECT_EQ(config.ReadInteger("RuleSpecial", "Zhao", 0), 1);
      config.WriteString("Other", "NeedMend", "1");
      EXPECT_TRUE(config.UpdateFile());
    }
    StartResult r = Start();
    if (!r.mainWindow) return r;
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewProjectWithSpecialty(w, "实验楼", "468");  // 建筑
    if (!child) return r;
    for (const BillItem& b : {BillItem{"010501001001", "垫层", "m3", "1200", "3.50"},
                              BillItem{"010502001001", "矩形柱", "m3", "8", "520"}})
      if (!TypeBillItem(*child, b)) return r;
    FillRequiredInfo(child->Session(), "招标");
    return r;
  }
  // What the generate command told the user, after `from` messages.
  std::vector<std::string> Told(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < io_.shown.size(); ++i) out.push_back(io_.shown[i].text);
    return out;
  }
  static bool Has(const std::vector<std::string>& told, const std::string& prefix,
                  const std::string& suffix = "") {
    for (const auto& t : told)
      if (t.rfind(prefix, 0) == 0 && t.size() >= suffix.size() &&
          t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return false;
  }
};

TEST_F(GenerateChecks, StaleAmountsAndChecksThatCannotRunStopTheTenderFile) {
  StartResult r = StartWithBills();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  QTreeView* view = child->GridView("TreeList_Section");
  ASSERT_NE(view, nullptr);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeList& bill = *s.Grid("TreeList_Section");
  auto col = [&](const char* caption) { return bill.FindColumnByCaption(caption); };
  const std::string tenderFile = root_ + "实验楼.LHZ";
  const std::string supplement = root_ + "实验楼补充.LHB";
  uint8_t& state = r.ctx->setInfo.FileState;

  // Computed: the tender file is generated.
  ASSERT_TRUE(CalculateAndCorrect(w).correctable);
  io_.inputs = {tenderFile};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tenderFile)) << (io_.shown.empty() ? "" : io_.shown.back().text);
  ASSERT_EQ(state, 1);  // the tender file generated or opened
  const std::string generated = FileBytes(tenderFile);

  // 3.50 becomes 3.60 without 计算: 合价 still says 4200 where 4320 is right. Refused with the
  // calculation check's message; no file is asked for; the tender file stays as it was.
  TypeIntoCell(*view, model->IndexOf(bill.Top(0), col("综合单价(元)")), "3.60");
  io_.inputs = {supplement};
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  std::vector<std::string> told = Told(from);
  EXPECT_TRUE(Has(told, "算术性检查发现", "个错误，请确认！\n补充文件未生成。\n" + kStaleAdvice +
                                                "\n是否在检查结果窗口中查看？"))
      << ::testing::PrintToString(told);
  EXPECT_EQ(state, 1);  // the tender file generated or opened
  EXPECT_EQ(io_.inputs.size(), 1u) << "the save dialog was asked for";
  EXPECT_FALSE(fs::exists(supplement));
  EXPECT_EQ(FileBytes(tenderFile), generated);

  // A check that cannot run is no pass: the rule folder gone, then a damaged rule file.
  const std::string rules = home_ + "Rule/招标/";
  ASSERT_TRUE(fs::is_directory(rules));
  fs::rename(rules, home_ + "Rule/招标.moved");
  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  told = Told(from);
  EXPECT_TRUE(Has(told, "检查未能完成，不能生成文件：缺少[", "Rule/招标/]文件夹"))
      << ::testing::PrintToString(told);
  EXPECT_EQ(state, 1);  // the tender file generated or opened
  EXPECT_FALSE(fs::exists(supplement));
  fs::rename(home_ + "Rule/招标.moved", rules);
  const std::string ruleFile = rules + "建筑.rol";
  const std::string ruleBytes = FileBytes(ruleFile);
  ASSERT_FALSE(ruleBytes.empty());
  std::ofstream(ruleFile, std::ios::binary | std::ios::trunc) << ruleBytes.substr(0, 40);
  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  told = Told(from);
  EXPECT_TRUE(Has(told, "检查未能完成，不能生成文件：")) << ::testing::PrintToString(told);
  EXPECT_EQ(state, 1);  // the tender file generated or opened
  EXPECT_FALSE(fs::exists(supplement));
  std::ofstream(ruleFile, std::ios::binary | std::ios::trunc) << ruleBytes;

  // Computed again: the file is generated (a supplement now, which also replaces the tender file).
  ASSERT_TRUE(CalculateAndCorrect(w).correctable);
  const double amount = Number(bill.Top(0), col("合价(元)"));
  EXPECT_NEAR(amount, 4320, 1e-9);
  from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(supplement)) << ::testing::PrintToString(Told(from));
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(Has(Told(from), "算术性检查发现"));

  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// 生成招标文件 with an amount left stale: nothing is asked for and no file is written; the user
// is told so, how many findings the calculation check has, that 计算 and 修正 fix them, and is
// offered the check-result window. Taking the offer opens the calculation check's results, 修正
// there mends the amount, and the next try writes the tender file.
TEST_F(GenerateChecks, AStaleAmountStopsTheTenderFileAndSaysWhatFixesIt) {
  StartResult r = StartWithBills();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  QTreeView* view = child->GridView("TreeList_Section");
  ASSERT_NE(view, nullptr);
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  TreeList& bill = *s.Grid("TreeList_Section");
  auto col = [&](const char* caption) { return bill.FindColumnByCaption(caption); };
  const std::string tenderFile = root_ + "实验楼.LHZ";
  uint8_t& state = r.ctx->setInfo.FileState;
  ASSERT_TRUE(CalculateAndCorrect(w).correctable);
  // 3.50 becomes 3.60 without 计算: 合价 still says 1200 × 3.50 = 4200 where 4320 is right.
  TypeIntoCell(*view, model->IndexOf(bill.Top(0), col("综合单价(元)")), "3.60");
  ASSERT_NEAR(Number(bill.Top(0), col("合价(元)")), 4200, 1e-9);

  // Declined: no window, no file, no save dialog.
  io_.inputs = {tenderFile};
  io_.answers = {Answer::No};
  size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  std::vector<std::string> questions;
  for (size_t i = from; i < io_.shown.size(); ++i)
    if (io_.shown[i].kind == "yesno") questions.push_back(io_.shown[i].text);
  ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(Told(from));
  EXPECT_TRUE(Has(questions, "算术性检查发现", "个错误，请确认！\n招标文件未生成。\n" + kStaleAdvice +
                                                   "\n是否在检查结果窗口中查看？"))
      << questions[0];
  EXPECT_FALSE(fs::exists(tenderFile));
  EXPECT_EQ(io_.inputs.size(), 1u) << "the save dialog was asked for";
  EXPECT_EQ(state, 0);  // a tender project being prepared

  // Taken: the calculation check's results, with findings; 修正 mends the amount.
  io_.answers = {Answer::Yes};
  int mode = -1, findings = 0;
  WhenCheckResult([&](TfrmCheckResult& form) {
    mode = form.Mode();
    findings = form.FindingCount();
    QTest::mouseClick(form.findChild<QPushButton*>("BtnUpDate"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_ToFile");
  EXPECT_EQ(mode, 0);
  EXPECT_GT(findings, 0);
  EXPECT_FALSE(fs::exists(tenderFile));
  EXPECT_NEAR(Number(bill.Top(0), col("合价(元)")), 4320, 1e-9);

  // Mended: the tender file is written.
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(fs::is_regular_file(tenderFile)) << ::testing::PrintToString(Told(from));
  EXPECT_EQ(state, 1);  // the tender file generated or opened

  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
