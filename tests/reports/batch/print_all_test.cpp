// Batch printing without a window: every ticked report of a synthetic project to a numbered PDF,
// the wait on the render pool, the merge through the real Pdfkiln.dll and the watermark; the
// failures (a render that fails, a report that throws, a time-out, a missing library) are told
// and never give a merged file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

#include "tenderloom/reports/render_pool.h"
#include "tests/reports/batch/batch_test_util.h"
#include "tests/common/scripted_user_io.h"

namespace tl::reports {
namespace {

using namespace batchtest;

struct BatchFixture : ::testing::Test {
  void SetUp() override {
    root =
        testing::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    app = root + "app/";
    cache = root + "cache/";
    work = app + "我的工程/";
    fs::create_directories(fs::u8path(work));
    fs::create_directories(fs::u8path(cache));
    runner.folderOf = [this](int level) { return BatchReportFolder(Choice(), level); };
    env.io = &io;
    env.runReport = runner.Fn();
    env.cacheRoot = cache;
    env.threadReportIni = app + "threadreport.ini";
    env.watermark.libraryPath = BuiltPdfkiln();
    env.pdfkilnPath = BuiltPdfkiln();
    env.watermarkText = "测试工程[非正式投标文件]";
    env.timeOut = 10000;
  }
  void TearDown() override { fs::remove_all(fs::u8path(root)); }

  BatchFolderChoice Choice() const {
    BatchFolderChoice c;
    c.appPath = app;
    c.tenderMode = true;
    c.reportMode = reportMode;
    return c;
  }

  std::string root, app, cache, work;
  int reportMode = 0;
  TProjectTree tree = SyntheticTree();
  ScriptedUserIO io;
  TemplateRunner runner;
  BatchEnvironment env;
};

TEST_F(BatchFixture, TickedReportsMergeIntoOneWatermarkedPdfInListOrder) {
  const std::string f = app + "招标报表/";
  WriteReport(f, "01封面", 1);
  WriteReport(f, "02分部分项清单", 2);
  WriteReport(f, "03汇总表", 1);
  WriteReport(f, "04中标后打印说明", 1);  // listed unticked
  TPrintAllSet set(tree, Choice(), 0);
  ASSERT_EQ(set.Reports.size(), 4u);
  EXPECT_FALSE(set.Reports[3].ticked);

  const std::string target = PackagePdfPath(work, "/somewhere/工程包.tbs");
  EXPECT_EQ(target, work + "工程包.PDF");
  ASSERT_TRUE(set.PrintAll(env, target)) << (io.shown.empty() ? "" : io.shown[0].text);
  EXPECT_TRUE(io.shown.empty()) << io.shown[0].text;

  // Three reports, mode 3, the ticked specialties of the project, the root's level.
  ASSERT_EQ(runner.calls.size(), 3u);
  for (const auto& c : runner.calls) {
    EXPECT_EQ(c.mode, 3);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.list, (std::vector<std::string>{"S11", "S12", "S21"}));
  }
  EXPECT_EQ(set.Done(), 3);

  ASSERT_EQ(PdfPages(target), 4);
  const char* expected[] = {"01封面 第1页", "02分部分项清单 第1页", "02分部分项清单 第2页",
                            "03汇总表 第1页"};
  for (int p = 1; p <= 4; ++p) {
    const std::string text = PageText(target, p);
    EXPECT_NE(text.find(expected[p - 1]), std::string::npos) << "page " << p << ": " << text;
    EXPECT_NE(RawPageText(target, p).find("测试工程[非正式投标文件]"), std::string::npos)
        << "page " << p;
  }
  EXPECT_EQ(RunCommand("qpdf --check '" + target + "' >/dev/null 2>&1").status, 0);
  EXPECT_TRUE(RunFolders(cache).empty());  // the run's numbered files are gone
}

TEST_F(BatchFixture, OneTickedReportStillGivesTheWatermarkedFile) {
  const std::string f = app + "招标报表/";
  WriteReport(f, "封面", 2);
  WriteReport(f, "说明", 1);
  TPrintAllSet set(tree, Choice(), 0);
  set.Reports[1].ticked = false;
  const std::string target = work + "one.PDF";
  ASSERT_TRUE(set.PrintAll(env, target));
  ASSERT_EQ(PdfPages(target), 2);
  EXPECT_NE(PageText(target, 2).find("封面 第2页"), std::string::npos);
  EXPECT_NE(RawPageText(target, 1).find("测试工程[非正式投标文件]"), std::string::npos);
}

TEST_F(BatchFixture, ThreadReportsRenderOnSlotThreadsAndKeepTheirOrder) {
  const std::string f = app + "招标报表/";
  for (int i = 1; i <= 6; ++i) WriteReport(f, "线程报表" + std::to_string(i), 1 + i % 2);
  IniFile ini(app + "threadreport.ini");
  ini.WriteString("report", "reportname", "线程;");
  ini.UpdateFile();
  TPrintAllSet set(tree, Choice(), 0);
  const std::string target = work + "threads.PDF";
  ASSERT_TRUE(set.PrintAll(env, target));
  ASSERT_EQ(PdfPages(target), 1 + 2 + 1 + 2 + 1 + 2);
  int page = 1;
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NE(PageText(target, page).find("线程报表" + std::to_string(i) + " 第1页"),
              std::string::npos);
    page += 1 + i % 2;
  }
}

TEST_F(BatchFixture, MissingReportFilesInReportModeZeroDoNotHoldTheBatch) {
  const std::string f = app + "招标报表/";
  WriteReport(f, "甲", 1);
  WriteReport(f, "乙", 1);
  TPrintAllSet set(tree, Choice(), 0);
  fs::remove(fs::u8path(f + "甲.fr3"));  // gone after the list was filled
  env.timeOut = 10000;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(set.PrintAll(env, work + "m.PDF"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_EQ(PdfPages(work + "m.PDF"), 1);
  EXPECT_NE(PageText(work + "m.PDF", 1).find("乙 第1页"), std::string::npos);
}

// A report whose render fails on its slot thread ends the wait at once, is told, and nothing is
// merged; the time-out setting (hours by default) is not waited out.
TEST_F(BatchFixture, RenderFailureOnAThreadEndsTheWaitAndIsReported) {
  const std::string f = app + "招标报表/";
  WriteReport(f, "好", 1);
  WriteReport(f, "坏", 1);
  env.runReport = [&](const std::string& name, int, const std::vector<std::string>*, int,
                      const ReportServices& s) {
    const std::string pdf = NumberedPdfPath(s.batch->Folders, s.batch->BatchCounter);
    s.batch->ExpectedPdfList.push_back(pdf);
    s.pool->RenderReport(
        pdf,
        [name, f]() -> PreparedReport {
          if (name == "坏") throw EReportError("坏.fr3: 数据集 Bill 没有字段 金额");
          return ReportEngine(LoadTemplateFile(f + name + ".fr3")).Prepare();
        },
        false);
    return true;
  };
  TPrintAllSet set(tree, Choice(), 0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(set.PrintAll(env, work + "bad.PDF"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "生成PDF失败:坏.fr3: 数据集 Bill 没有字段 金额");
  EXPECT_EQ(io.shown[0].caption, "错误");
  EXPECT_FALSE(fs::exists(fs::u8path(work + "bad.PDF")));
  EXPECT_TRUE(RunFolders(cache).empty());
}

TEST_F(BatchFixture, ReportThatCannotBecomeAPdfStopsTheBatch) {
  WriteReport(app + "招标报表/", "甲", 1);
  WriteReport(app + "招标报表/", "乙", 1);
  int runs = 0;
  env.runReport = [&](const std::string&, int, const std::vector<std::string>*, int,
                      const ReportServices&) -> bool {
    ++runs;
    throw EReport2PDFException("没有可用的PDF打印通道");
  };
  TPrintAllSet set(tree, Choice(), 0);
  EXPECT_FALSE(set.PrintAll(env, work + "x.PDF"));
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "生成PDF失败:没有可用的PDF打印通道");
  EXPECT_FALSE(fs::exists(fs::u8path(work + "x.PDF")));
}

TEST_F(BatchFixture, APdfThatNeverComesTimesOutAndIsNamed) {
  WriteReport(app + "招标报表/", "甲", 1);
  env.runReport = [&](const std::string&, int, const std::vector<std::string>*, int,
                      const ReportServices& s) {
    s.batch->ExpectedPdfList.push_back(NumberedPdfPath(s.batch->Folders, s.batch->BatchCounter));
    return true;  // handed to nobody
  };
  env.timeOut = 1;
  TPrintAllSet set(tree, Choice(), 0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(set.PrintAll(env, work + "t.PDF"));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(10));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "生成PDF失败:等待超时，未完成：1.pdf");
}

// A render still running at the time-out does not hold the window: the batch answers at the
// time-out and the pool finishes (and is freed) on its own.
TEST_F(BatchFixture, AStuckRenderDoesNotHoldTheWindowPastTheTimeOut) {
  WriteReport(app + "招标报表/", "慢", 1);
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  env.runReport = [&](const std::string& name, int, const std::vector<std::string>*, int,
                      const ReportServices& s) {
    const std::string pdf = NumberedPdfPath(s.batch->Folders, s.batch->BatchCounter);
    s.batch->ExpectedPdfList.push_back(pdf);
    const std::string file = app + "招标报表/" + name + ".fr3";
    s.pool->RenderReport(
        pdf,
        [opened, file] {
          opened.wait();
          return ReportEngine(LoadTemplateFile(file)).Prepare();
        },
        false);
    return true;
  };
  env.timeOut = 1;
  TPrintAllSet set(tree, Choice(), 0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(set.PrintAll(env, work + "slow.PDF"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "生成PDF失败:等待超时，未完成：1.pdf");
  gate->set_value();  // the render ends later, into a folder that is gone
  EXPECT_FALSE(fs::exists(fs::u8path(work + "slow.PDF")));
}

TEST_F(BatchFixture, MergeWithoutTheLibraryIsReportedAndKeepsTheNumberedPdfs) {
  WriteReport(app + "招标报表/", "甲", 1);
  WriteReport(app + "招标报表/", "乙", 1);
  env.pdfkilnPath = root + "lib/Pdfkiln.dll";
  TPrintAllSet set(tree, Choice(), 0);
  EXPECT_FALSE(set.PrintAll(env, work + "n.PDF"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text.rfind("合并PDF失败：缺少Pdfkiln.dll（在“" + root + "lib/”中没有找到）", 0), 0u)
      << io.shown[0].text;
  ASSERT_FALSE(set.KeptFolder().empty());
  EXPECT_NE(io.shown[0].text.find(set.KeptFolder()), std::string::npos);
  EXPECT_EQ(PdfPages(set.KeptFolder() + "1.pdf"), 1);
  EXPECT_EQ(PdfPages(set.KeptFolder() + "2.pdf"), 1);
  EXPECT_FALSE(fs::exists(fs::u8path(work + "n.PDF")));
}

// A merged PDF the disk refuses to take at the target (here its folder is missing) is said once,
// with the disk's reason: as a warning by the batch, or handed back whole (with the reports left
// out) to a caller that says it in its own words, the batch then telling nothing itself.
TEST_F(BatchFixture, APdfTheDiskRefusesIsSaidOnceWithTheDisksReason) {
  WriteReport(app + "招标报表/", "甲", 1);
  WriteReport(app + "招标报表/", "乙", 1);
  const RunReportFn real = env.runReport;
  env.runReport = [&](const std::string& name, int mode, const std::vector<std::string>* list,
                      int level, const ReportServices& services) {
    return name != "乙" && real(name, mode, list, level, services);
  };
  const std::string target = work + "没有的文件夹/p.PDF";
  const std::string refused =
      "不能写入文件“p.PDF”（文件夹不存在），请换一个存在的文件夹后再输出。";
  for (const bool handedBack : {false, true}) {
    SCOPED_TRACE(handedBack ? "handed back" : "told by the batch");
    io.shown.clear();
    TPrintAllSet set(tree, Choice(), 0);
    BatchShortfall shortfall;
    EXPECT_FALSE(set.PrintAll(env, target, handedBack ? &shortfall : nullptr));
    if (handedBack) {
      EXPECT_TRUE(io.shown.empty()) << io.shown[0].text;
      EXPECT_EQ(shortfall.failure, refused);
      EXPECT_EQ(shortfall.leftOut, std::vector<std::string>{"乙"});
    } else {
      ASSERT_EQ(io.shown.size(), 1u);
      EXPECT_EQ(io.shown[0].text, refused);
      EXPECT_EQ(io.shown[0].icon, MsgKind::Warning);
    }
    EXPECT_FALSE(fs::exists(fs::u8path(target)));
    EXPECT_TRUE(RunFolders(cache).empty());
  }
}

// Another program's batch in a child process: it makes its run folder, fills it as a batch
// does and reports the folder's name on `pipe`; then it waits to be killed.
pid_t BatchInAnotherProcess(const std::string& cache, int pipe[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(pipe[0]);
  BatchFolders f = MakeBatchFolders(cache);
  WriteFileAtomic(NumberedPdfPath(f, 1), "%PDF-1.4 a numbered pdf");
  WriteFileAtomic(PreparedPagesPath(f, 2), "<prepared/>");
  WriteFileAtomic(f.PdfDir + "2.pdf.part", "half a pdf");
  const std::string name = fs::u8path(f.Root).parent_path().filename().string() + "\n";
  if (::write(pipe[1], name.data(), name.size()) != ssize_t(name.size())) ::_exit(1);
  for (;;) ::pause();
}

std::string ReadLine(int fd) {
  std::string s;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') s += c;
  return s;
}

TEST_F(BatchFixture, ABatchSweepsTheRunFoldersOfKilledBatchesOnly) {
  WriteReport(app + "招标报表/", "甲", 1);
  WriteReport(app + "招标报表/", "乙", 1);
  // A batch whose merge failed keeps its numbered PDFs for the user, on purpose.
  env.pdfkilnPath = root + "lib/Pdfkiln.dll";
  {
    TPrintAllSet set(tree, Choice(), 0);
    EXPECT_FALSE(set.PrintAll(env, work + "n.PDF"));
    ASSERT_FALSE(set.KeptFolder().empty());
  }
  env.pdfkilnPath = BuiltPdfkiln();
  const std::vector<std::string> kept = RunFolders(cache);
  ASSERT_EQ(kept.size(), 1u);

  // Two batches of other programs: one killed half-way, one still running.
  int killedPipe[2], runningPipe[2];
  ASSERT_EQ(::pipe(killedPipe), 0);
  ASSERT_EQ(::pipe(runningPipe), 0);
  const pid_t killed = BatchInAnotherProcess(cache, killedPipe);
  const pid_t running = BatchInAnotherProcess(cache, runningPipe);
  ASSERT_GT(killed, 0);
  ASSERT_GT(running, 0);
  ::close(killedPipe[1]);
  ::close(runningPipe[1]);
  const std::string killedFolder = ReadLine(killedPipe[0]);
  const std::string runningFolder = ReadLine(runningPipe[0]);
  ASSERT_FALSE(killedFolder.empty());
  ASSERT_FALSE(runningFolder.empty());
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  ASSERT_EQ(RunFolders(cache).size(), 3u);

  TPrintAllSet set(tree, Choice(), 0);
  ASSERT_TRUE(set.PrintAll(env, work + "sweep.PDF")) << io.shown.back().text;
  std::vector<std::string> left = RunFolders(cache);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{kept[0], runningFolder};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected) << "the killed batch's folder " << killedFolder << " must be gone";

  ::kill(running, SIGKILL);
  ASSERT_EQ(::waitpid(running, nullptr, 0), running);
  ::close(killedPipe[0]);
  ::close(runningPipe[0]);
}

TEST_F(BatchFixture, NothingTickedGivesNoFileAndSaysSo) {
  WriteReport(app + "招标报表/", "甲", 1);
  TPrintAllSet set(tree, Choice(), 0);
  set.TickReports(TickOp::None);
  EXPECT_FALSE(set.PrintAll(env, work + "e.PDF"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "合并PDF失败：没有可合并的报表PDF");
}

// ReportMode 1: each ticked node prints the reports ticked for it from its level folder, with
// its own identifier as the list; ticks are kept per node across focus changes.
TEST_F(BatchFixture, ReportModeOnePrintsEachNodesOwnReports) {
  reportMode = 1;
  WriteReport(app + "招标报表/整体工程报表/", "总封面", 1);
  WriteReport(app + "招标报表/单位工程报表/", "单位汇总", 1);
  WriteReport(app + "招标报表/单位工程报表/", "单位说明", 1);
  WriteReport(app + "招标报表/专业工程报表/", "专业清单", 2);
  WriteReport(app + "招标报表/专业工程报表/", "专业措施", 1);
  TPrintAllSet set(tree, Choice(), 0);
  ASSERT_EQ(set.Nodes.size(), 6u);    // root, 一号楼, 建筑, 安装, 二号楼, 建筑
  EXPECT_EQ(set.Reports.size(), 1u);  // the root's folder
  set.ChangeNode(1);                  // 一号楼
  ASSERT_EQ(set.Reports.size(), 2u);
  set.Reports[1].ticked = false;  // 单位说明 (sorted after 单位汇总)
  set.ChangeNode(2);              // 建筑 of 一号楼
  ASSERT_EQ(set.Reports.size(), 2u);
  set.Reports[0].ticked = false;  // 专业措施
  set.ChangeNode(1);
  EXPECT_EQ(set.TickedReports(), std::vector<std::string>{"单位汇总"});  // restored
  EXPECT_EQ(set.Nodes[2].reports, "选中报表列表;专业清单;");
  for (int i : {0, 3, 4, 5}) set.Nodes[static_cast<size_t>(i)].ticked = false;

  const std::string target = work + "levels.PDF";
  ASSERT_TRUE(set.PrintAll(env, target)) << (io.shown.empty() ? "" : io.shown[0].text);
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].name, "单位汇总");
  EXPECT_EQ(runner.calls[0].level, 1);
  EXPECT_EQ(runner.calls[0].list, std::vector<std::string>{"U1"});
  EXPECT_EQ(runner.calls[1].name, "专业清单");
  EXPECT_EQ(runner.calls[1].level, 2);
  EXPECT_EQ(runner.calls[1].list, std::vector<std::string>{"S11"});
  ASSERT_EQ(PdfPages(target), 3);
  EXPECT_NE(PageText(target, 1).find("单位汇总 第1页"), std::string::npos);
  EXPECT_NE(PageText(target, 3).find("专业清单 第2页"), std::string::npos);
}

// A form for one kind of specialty ([工程类型] 类型 2: installation, 1: all other kinds) is ticked
// only where the part of the project it would print has a specialty of that kind: 一号楼 has 建筑
// and 安装, 二号楼 建筑 only. ReportMode 1 prints each node's own part, ReportMode 0 the whole
// project; a form for all kinds (类型 0) is always ticked.
TEST_F(BatchFixture, FormsForOneKindOfSpecialtyAreTickedOnlyWhereTheProjectHasOne) {
  for (const char* level : {"", "整体工程报表/", "单位工程报表/", "专业工程报表/"}) {
    const std::string folder = app + "招标报表/" + level;
    for (const auto& [name, type] : {std::pair<const char*, const char*>{"安装单价表", "2"},
                                     {"非安装单价表", "1"},
                                     {"封面", "0"}}) {
      WriteReport(folder, name, 1);
      IniFile ini(folder + name + ".rpm");
      ini.WriteString("工程类型", "类型", type);
      ASSERT_TRUE(ini.UpdateFile());
    }
  }
  auto ticks = [](const TPrintAllSet& set) {
    std::map<std::string, bool> out;
    for (const auto& r : set.Reports) out[r.name] = r.ticked;
    return out;
  };
  using Ticks = std::map<std::string, bool>;
  const Ticks both = {{"封面", true}, {"安装单价表", true}, {"非安装单价表", true}};
  {
    TPrintAllSet set(tree, Choice(), 0);
    EXPECT_EQ(ticks(set), both) << "ReportMode 0: the whole project";
  }
  reportMode = 1;
  TPrintAllSet set(tree, Choice(), 0);
  const struct {
    int node;
    const char* what;
    Ticks expected;
  } cases[] = {
      {0, "the root", both},
      {1, "一号楼", both},
      {2, "建筑 of 一号楼", {{"封面", true}, {"安装单价表", false}, {"非安装单价表", true}}},
      {3, "安装 of 一号楼", {{"封面", true}, {"安装单价表", true}, {"非安装单价表", false}}},
      {4, "二号楼", {{"封面", true}, {"安装单价表", false}, {"非安装单价表", true}}},
      {5, "建筑 of 二号楼", {{"封面", true}, {"安装单价表", false}, {"非安装单价表", true}}},
  };
  for (const auto& c : cases) {
    set.ChangeNode(c.node);
    EXPECT_EQ(ticks(set), c.expected) << c.what;
  }
}

// A report that cannot run (the entry point answers false after saying why) is left out and the
// batch goes on with the rest, in each of its outputs; the ones left out are named at the end.
TEST_F(BatchFixture, EachOutputGoesOnPastAReportThatDoesNotRunAndNamesIt) {
  WriteReport(app + "招标报表/", "总封面", 1);
  WriteReport(app + "招标报表/", "总说明", 2);
  WriteReport(app + "招标报表/", "目录", 1);
  // The entry point answers false for 总封面 and 目录 (their files went missing after the list
  // was read).
  const RunReportFn real = env.runReport;
  env.runReport = [&](const std::string& name, int mode, const std::vector<std::string>* list,
                      int level, const ReportServices& services) {
    if (name != "总说明") {
      runner.calls.push_back({name, mode, {}, level});
      return false;
    }
    return real(name, mode, list, level, services);
  };
  struct Case {
    const char* what;
    int reportMode;
    std::string left;  // the closing message
  } cases[] = {
      {"preview", 0, "以下2个报表未能预览：目录、总封面"},
      {"print", 0, "以下2个报表未能打印：目录、总封面"},
      {"PDF", 0, "以下2个报表未能输出：目录、总封面"},
      {"PDF per node", 1, "以下2个报表未能输出：测试工程 - 目录、测试工程 - 总封面"},
  };
  for (const Case& c : cases) {
    reportMode = c.reportMode;
    if (c.reportMode == 1) {
      for (const char* name : {"总封面", "总说明", "目录"})
        WriteReport(app + "招标报表/整体工程报表/", name, name == std::string("总说明") ? 2 : 1);
    }
    TPrintAllSet set(tree, Choice(), 0);
    if (c.reportMode == 1)
      for (size_t i = 1; i < set.Nodes.size(); ++i) set.Nodes[i].ticked = false;
    runner.calls.clear();
    io.shown.clear();
    const std::string target = work + "left.PDF";
    fs::remove(fs::u8path(target));
    if (std::string(c.what) == "preview") {
      set.Preview(env, -1);
    } else if (std::string(c.what) == "print") {
      EXPECT_FALSE(set.PrintChecked(env, 2)) << c.what;
    } else {
      EXPECT_TRUE(set.PrintAll(env, target)) << c.what;
      EXPECT_EQ(PdfPages(target), 2) << c.what;  // 总说明's two pages
    }
    // 目录 (mu) sorts before 总封面 and 总说明 (zong).
    std::vector<std::string> ran;
    for (const auto& call : runner.calls) ran.push_back(call.name);
    EXPECT_EQ(ran, (std::vector<std::string>{"目录", "总封面", "总说明"})) << c.what;
    ASSERT_FALSE(io.shown.empty()) << c.what;
    EXPECT_EQ(io.shown.back().text, c.left) << c.what;
    EXPECT_TRUE(RunFolders(cache).empty()) << c.what;
  }
}

TEST_F(BatchFixture, PreviewShowsOneReportOrItsWatermarkedPdf) {
  WriteReport(app + "招标报表/", "甲", 2);
  TPrintAllSet set(tree, Choice(), 0);
  set.TickReports(TickOp::None);
  set.Preview(env, -1);  // nothing highlighted, nothing ticked
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "请选择需要预览的报表");
  EXPECT_TRUE(runner.calls.empty());

  set.Preview(env, 0);  // ShowReportPDF off: the report's own preview
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].mode, 1);

  env.showReportPDF = true;
  int shownPages = -1;
  std::string shownText;
  env.showPdf = [&](const std::string& pdf) {
    shownPages = PdfPages(pdf);
    shownText = RawPageText(pdf, 1);
  };
  set.Preview(env, 0);
  EXPECT_EQ(runner.calls.back().mode, 3);
  EXPECT_EQ(shownPages, 2);
  EXPECT_NE(shownText.find("测试工程[非正式投标文件]"), std::string::npos);
  EXPECT_TRUE(RunFolders(cache).empty());

  env.freeEdit = true;  // free editing: the report's own run (the designer)
  set.Preview(env, 0);
  EXPECT_EQ(runner.calls.back().mode, 1);
}

// With nothing highlighted the ticked reports are previewed as one document in one reader: each
// printed to its numbered PDF, merged in list order and stamped, shown once; the run's files are
// gone afterwards. 取消 of the form (env.stopped) between two reports ends it and shows nothing;
// in free editing, where each report would open in the designer, one must be pointed at.
TEST_F(BatchFixture, PreviewWithNothingHighlightedShowsTheTickedReportsInListOrder) {
  for (const char* name : {"甲", "乙", "丙"}) WriteReport(app + "招标报表/", name, 1);
  TPrintAllSet set(tree, Choice(), 0);
  ASSERT_EQ(set.Reports.size(), 3u);
  std::vector<std::string> expected;
  for (auto& r : set.Reports) {
    r.ticked = r.name != "乙";
    if (r.ticked) expected.push_back(r.name);
  }
  std::vector<std::vector<std::string>> readers;  // each reader opened: the text of its pages
  env.showPdf = [&](const std::string& pdf) {
    std::vector<std::string> pages;
    for (int p = 1; p <= PdfPages(pdf); ++p) {
      pages.push_back(PageText(pdf, p));
      EXPECT_NE(RawPageText(pdf, p).find("测试工程[非正式投标文件]"), std::string::npos) << p;
    }
    readers.push_back(pages);
  };
  set.Preview(env, -1);
  EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
  std::vector<std::string> ran;
  for (const auto& c : runner.calls) {
    ran.push_back(c.name);
    EXPECT_EQ(c.mode, 3);
  }
  EXPECT_EQ(ran, expected);
  ASSERT_EQ(readers.size(), 1u);
  ASSERT_EQ(readers[0].size(), 2u);
  for (size_t p = 0; p < 2; ++p)
    EXPECT_NE(readers[0][p].find(expected[p] + " 第1页"), std::string::npos) << readers[0][p];
  EXPECT_TRUE(RunFolders(cache).empty());

  // Stopped after the first report: the second does not run, no reader opens.
  runner.calls.clear();
  readers.clear();
  env.stopped = [&] { return !runner.calls.empty(); };
  set.Preview(env, -1);
  EXPECT_EQ(runner.calls.size(), 1u);
  EXPECT_TRUE(readers.empty());
  EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
  EXPECT_TRUE(RunFolders(cache).empty());

  env.stopped = nullptr;
  env.freeEdit = true;
  runner.calls.clear();
  set.Preview(env, -1);
  EXPECT_TRUE(runner.calls.empty());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "请选择需要预览的报表");
}

TEST_F(BatchFixture, PrintCheckedRunsEveryTickedReportInModeTwo) {
  WriteReport(app + "招标报表/", "甲", 1);
  WriteReport(app + "招标报表/", "乙", 1);
  TPrintAllSet set(tree, Choice(), 0);
  set.Nodes[2].ticked = false;  // 建筑 of 一号楼
  EXPECT_TRUE(set.PrintChecked(env, 2));
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].mode, 2);
  EXPECT_EQ(runner.calls[1].list, (std::vector<std::string>{"S12", "S21"}));
}

// ---- small rules ----

TEST(BatchRules, ReportListOfAFolder) {
  const std::string dir = testing::ScratchDir("list") + "/";
  WriteReport(dir, "B报表", 1);
  WriteFileAtomic(dir + "A报表.FR3", "x");  // capitals count
  WriteFileAtomic(dir + "符合性检查报表.fr3", "x");
  WriteFileAtomic(dir + "C中标后打印.fr3", "x");
  WriteFileAtomic(dir + "notes.txt", "x");
  fs::create_directories(fs::u8path(dir + "目录.fr3"));  // a folder is no report
  auto names = [](const std::vector<ReportListEntry>& l) {
    std::vector<std::string> out;
    for (const auto& e : l) out.push_back(e.name + (e.ticked ? "+" : "-"));
    return out;
  };
  EXPECT_EQ(names(ListFolderReports(dir, 0)),
            (std::vector<std::string>{"A报表+", "B报表+", "C中标后打印-", "符合性检查报表+"}));
  EXPECT_EQ(names(ListFolderReports(dir, 1)),
            (std::vector<std::string>{"A报表+", "B报表+", "C中标后打印-"}));
  EXPECT_TRUE(ListFolderReports(dir + "none/", 0).empty());
  fs::remove_all(fs::u8path(dir));
}

TEST(BatchRules, FoldersTicksAndLimits) {
  struct Case {
    bool tender, controlPrice;
    int reportMode, level;
    const char* folder;
  } cases[] = {
      {true, false, 0, 2, "/p/招标报表/"},
      {false, false, 0, 1, "/p/投标报表/"},
      {false, true, 0, 1, "/p/控制价报表/"},
      {true, false, 1, 0, "/p/招标报表/整体工程报表/"},
      {false, true, 1, 1, "/p/控制价报表/单位工程报表/"},
      {false, false, 1, 2, "/p/投标报表/专业工程报表/"},
      {false, false, 1, -1, "/p/投标报表/"},
  };
  for (const auto& c : cases) {
    BatchFolderChoice ch{"/p/", c.tender, c.controlPrice, c.reportMode};
    EXPECT_EQ(BatchReportFolder(ch, c.level), c.folder);
  }
  std::vector<ReportListEntry> r = {{"甲", true}, {"乙", false}, {"丙", true}};
  EXPECT_EQ(TickedReportsText(r), "选中报表列表;甲;丙;");
  CheckReports(r, "选中报表列表;乙;");
  EXPECT_FALSE(r[0].ticked);
  EXPECT_TRUE(r[1].ticked);
  EXPECT_FALSE(r[2].ticked);

  EXPECT_EQ(PackagePdfPath("/w/", "/a/b/工程.tbs"), "/w/工程.PDF");
  EXPECT_EQ(PackagePdfPath("/w/", "/a/b/noext"), "/w/noext.PDF");
  EXPECT_EQ(BatchWaitLimitMs(0), 1000);
  EXPECT_EQ(BatchWaitLimitMs(30), 30000);
  EXPECT_EQ(BatchWaitLimitMs(10000), kMaxBatchWaitMs);  // the default would be hours
}

TEST(BatchRules, ThreadReportNames) {
  const std::string dir = testing::ScratchDir("thr") + "/";
  std::vector<std::string> names{"kept"};
  LoadThreadReportNames(dir + "threadreport.ini", names);  // no file: unchanged
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  IniFile ini(dir + "threadreport.ini");
  ini.WriteString("report", "reportname", "清单;综合单价;");
  ini.UpdateFile();
  LoadThreadReportNames(dir + "threadreport.ini", names);
  EXPECT_EQ(names, (std::vector<std::string>{"清单", "综合单价", ""}));
  fs::remove_all(fs::u8path(dir));
}

}  // namespace
}  // namespace tl::reports
