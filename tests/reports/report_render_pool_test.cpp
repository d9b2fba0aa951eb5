// The render pool: ten slots, the lowest free one taken, PDFs under their final names only when
// complete, failures reported with no file left; numbered PDFs of a batch.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "tenderloom/base/files.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/reports/engine/prepared_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/render_pool.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

// The row calls FloatToRMB, which the jobs make available through RegisterReportFunctions before
// preparing.
constexpr const char* kTemplate = R"(<report name="小计">
  <page>
    <band type="report-title" height="10">
      <text name="Title" left="0" top="0" width="180" height="8">[标题]</text>
    </band>
    <band type="master-data" name="MasterData1" dataset="Bill" height="7">
      <text name="Row" left="0" top="0" width="180" height="6">[Bill."名称"] [FloatToRMB(Bill."金额")]</text>
    </band>
  </page>
</report>)";

// A one-row bill; its amount goes through FloatToRMB, e.g. 12.3 comes out as 壹拾贰元叁角整 in the checks
// below.
MemTable Bill(const std::string& name, double amount) {
  MemTable t;
  t.AddField("名称", FieldType::String, 50);
  t.AddField("金额", FieldType::Float);
  size_t r = t.Append();
  t.Set(r, "名称", Value(name));
  t.Set(r, "金额", Value(amount));
  return t;
}

// A job that fills the template on the slot's thread from data it owns.
TPrinterHelper::PrepareFn Job(std::string title, std::string name, double amount) {
  // Captures by value, so the job still owns its data when it runs later on a slot thread, after
  // the caller's locals are gone.
  return [title, name, amount] {
    MemTable bill = Bill(name, amount);
    ReportEngine e(LoadTemplateText(kTemplate, "小计.fr3"));
    RegisterReportFunctions(e);
    e.SetDataset("Bill", &bill);
    e.SetVariable("标题", Value(title));
    return e.Prepare();
  };
}

std::string PdfText(const std::string& pdf) {
  return RunCommand("pdftotext -q '" + pdf + "' -").out;
}

// Holds jobs on their slots until released.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  std::set<int> open;
  // Counts jobs that have entered Hold; it is raised before locking, so WaitHeld can see a job
  // that is about to block.
  std::atomic<int> waiting{0};
  // Wraps a job so it blocks on its slot until Release(id); ids are the test's own labels, matched
  // to slots only by the order of requests.
  TPrinterHelper::PrepareFn Hold(int id, TPrinterHelper::PrepareFn inner) {
    return [this, id, inner] {
      ++waiting;
      std::unique_lock<std::mutex> lock(mu);
      // The predicate is checked under the lock, so a Release made before the wait is not lost.
      cv.wait(lock, [&] { return open.count(id) != 0; });
      // Unlocks before the real job, so held jobs do not run one at a time behind the gate's
      // mutex.
      lock.unlock();
      return inner();
    };
  }
  void Release(int id) {
    {
      std::lock_guard<std::mutex> lock(mu);
      open.insert(id);
    }
    // notify_all because jobs with different ids all wait on the one condition variable.
    cv.notify_all();
  }
  // Polls until n jobs have entered Hold and so occupy their slots.
  void WaitHeld(int n) {
    while (waiting.load() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST(ReportRenderPool, TenConcurrentRendersOnTenSlots) {
  const std::string dir = testing::ScratchDir("pool10") + "/";
  std::mutex mu;
  std::vector<RenderDone> seen;
  // The callback may run on slot threads, so seen is guarded by mu.
  TPrinterHelper pool([&](const RenderDone& d) {
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(d);
  });
  ASSERT_EQ(pool.SlotCount(), 10);
  Gate gate;
  for (int i = 0; i < 10; ++i) {
    const std::string pdf = dir + std::to_string(i + 1) + ".pdf";
    int slot = pool.RenderReport(
        pdf, gate.Hold(i, Job("报表" + std::to_string(i + 1), "项目", 12.3)), false);
    EXPECT_EQ(slot, i);  // each busy slot pushes the next request one further
  }
  // Once all ten jobs are inside Hold, every slot must read busy.
  gate.WaitHeld(10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(pool.Busy(i));
  for (int i = 0; i < 10; ++i) gate.Release(i);
  // The done list and the callbacks are checked only after WaitIdle returns.
  pool.WaitIdle();

  auto done = pool.TakeDone();
  ASSERT_EQ(done.size(), 10u);
  EXPECT_EQ(seen.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const std::string pdf = dir + std::to_string(i + 1) + ".pdf";
    EXPECT_TRUE(pool.IsReady(pdf));
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1").status, 0);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("报表" + std::to_string(i + 1)), std::string::npos) << text;
    // 12.3 in words, produced by FloatToRMB in each PDF.
    EXPECT_NE(text.find("壹拾贰元叁角整"), std::string::npos) << text;
  }
  for (const auto& e : fs::directory_iterator(dir))  // no temporary file left behind
    EXPECT_EQ(e.path().extension(), ".pdf") << e.path();
}

// True while thread `tid` of this process sleeps (state S in its stat line), as one blocked on
// a condition does.
bool Asleep(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');  // the name before it may hold anything
  // The state letter sits two characters after the last ')', past one space; a missing or short
  // stat file gives false.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

TEST(ReportRenderPool, LowestFreeSlotIsTakenAndAFullPoolWaits) {
  const std::string dir = testing::ScratchDir("lowest") + "/";
  TPrinterHelper pool;
  Gate gate;
  // Fills all ten slots with held jobs whose ids match slots 0 to 9.
  for (int i = 0; i < 10; ++i)
    pool.RenderReport(dir + std::to_string(i) + ".pdf", gate.Hold(i, Job("t", "n", 1)), false);
  gate.WaitHeld(10);

  // An eleventh request waits while every slot is busy: it gets the slot freed after it was
  // made, and nothing before that.
  std::atomic<int> eleventh{-1};
  std::atomic<pid_t> waiterTid{0};
  // Records its kernel thread id first, so the main thread can watch its state in /proc while
  // RenderReport blocks.
  std::thread waiter([&] {
    waiterTid = pid_t(::syscall(SYS_gettid));
    eleventh = pool.RenderReport(dir + "x.pdf", Job("x", "n", 1), false);
  });
  // Until the request sleeps in the pool (or, wrongly, comes back).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops when the waiter sleeps, when RenderReport returned, or after 10 s, so a broken pool
  // fails the test instead of hanging it.
  while ((waiterTid.load() == 0 || !Asleep(waiterTid.load())) && eleventh.load() == -1 &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
  EXPECT_TRUE(Asleep(waiterTid.load()));
  EXPECT_EQ(eleventh.load(), -1);

  // Freeing slot 7 alone lets the waiting request in, and it must land on 7, the only free slot.
  gate.Release(7);
  waiter.join();
  EXPECT_EQ(eleventh.load(), 7);

  gate.Release(3);
  gate.Release(5);
  while (pool.Busy(3) || pool.Busy(5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Slot 7 may be free again by now, but 3 and then 5 are the lowest free slots.
  EXPECT_EQ(pool.RenderReport(dir + "y.pdf", gate.Hold(100, Job("y", "n", 1)), false), 3);
  EXPECT_EQ(pool.RenderReport(dir + "z.pdf", gate.Hold(101, Job("z", "n", 1)), false), 5);
  for (int id : {0, 1, 2, 4, 6, 8, 9, 100, 101}) gate.Release(id);
  pool.WaitIdle();
  // 10 held jobs plus x, y and z make 13 finished renders.
  EXPECT_EQ(pool.TakeDone().size(), 13u);
}

TEST(ReportRenderPool, FailingRenderReportsItsErrorAndLeavesNoFile) {
  const std::string dir = testing::ScratchDir("fail") + "/";
  std::vector<RenderDone> seen;
  std::mutex mu;
  TPrinterHelper pool([&](const RenderDone& d) {
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(d);
  });
  const std::string pdf = dir + "1.pdf";
  ASSERT_TRUE(WriteFileAtomic(pdf, "old"));  // an old file of that name is deleted first
  // A template whose data band names a dataset the job never gives.
  pool.RenderReport(
      pdf,
      [] {
        ReportEngine e(LoadTemplateText(kTemplate, "小计.fr3"));
        return e.Prepare();
      },
      false);
  // The job ran on a slot, so the error arrives through the callback; RenderReport itself returned
  // normally.
  pool.WaitIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].ok);
  // The message names the dataset the template needs and the job never set.
  EXPECT_NE(seen[0].error.find("Bill"), std::string::npos) << seen[0].error;
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(pool.IsReady(pdf));
  // Neither the old file nor any partial output remains in the folder.
  EXPECT_TRUE(fs::is_empty(dir));

  // The same fault on the calling thread reaches the caller too, and the slot is free again.
  EXPECT_THROW(pool.PrintFile(pdf, dir + "missing.fp3", true), EReportError);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(pool.Busy(0));
  // Both failures, the slot one and the calling-thread one, are recorded as done.
  EXPECT_EQ(pool.TakeDone().size(), 2u);
}

TEST(ReportNumberedPdf, BatchNumbersPreparedPagesAndThreadReports) {
  const std::string cache = testing::ScratchDir("batch") + "/";
  PdfBatch batch;
  batch.Folders = MakeBatchFolders(cache);
  // A second call under the same cache gives another root, which must survive removing the first.
  BatchFolders other = MakeBatchFolders(cache);
  EXPECT_NE(batch.Folders.Root, other.Root);  // one folder per run
  EXPECT_EQ(batch.Folders.Root.rfind(cache + "我的工程/", 0), 0u);
  // Only the second template path contains 清单, so only it is a thread report; the empty name
  // matches nothing.
  batch.ThreadReportNames = {"", "清单"};
  TPrinterHelper pool;

  MemTable bill = Bill("土方", 1001);
  const std::vector<std::string> templates = {"/报表/封面.fr3", "/报表/分部分项清单.fr3"};
  std::vector<std::string> pdfs;
  for (const auto& tf : templates) {
    ReportEngine e(LoadTemplateText(kTemplate, tf));
    RegisterReportFunctions(e);
    e.SetDataset("Bill", &bill);
    // The counter is raised before printing, so the n-th template becomes n.pdf and n.fp3.
    e.SetVariable("标题", Value("批量" + std::to_string(batch.BatchCounter + 1)));
    ++batch.BatchCounter;
    // Each call returns the numbered PDF path and records it in ExpectedPdfList.
    pdfs.push_back(PrintToNumberedPDF(e, tf, batch, &pool));
  }
  EXPECT_EQ(pdfs[0], batch.Folders.PdfDir + "1.pdf");
  EXPECT_EQ(pdfs[1], batch.Folders.PdfDir + "2.pdf");
  EXPECT_EQ(batch.ExpectedPdfList, pdfs);
  EXPECT_TRUE(fs::exists(batch.Folders.PreparedDir + "1.fp3"));
  EXPECT_TRUE(fs::exists(batch.Folders.PreparedDir + "2.fp3"));
  pool.WaitIdle();
  EXPECT_TRUE(AllPDFsReady(pool, batch.ExpectedPdfList));
  // 1001 in words, from the second report's PDF.
  EXPECT_NE(PdfText(pdfs[1]).find("壹仟零壹元整"), std::string::npos);

  // 3.pdf was never rendered, so a list holding it is not ready.
  EXPECT_FALSE(AllPDFsReady(pool, {batch.Folders.PdfDir + "3.pdf"}));
  ReportEngine e(LoadTemplateText(kTemplate, "x.fr3"));
  ++batch.BatchCounter;
  // This engine has no Bill dataset, so printing the third report fails and reaches the caller as
  // EReport2PDFException.
  EXPECT_THROW(PrintToNumberedPDF(e, "x.fr3", batch, nullptr), EReport2PDFException);

  // Removes only this run's root; the other run's folder stays.
  RemoveBatchFolders(batch.Folders);
  EXPECT_FALSE(fs::exists(batch.Folders.Root));
  EXPECT_TRUE(fs::exists(other.Root));
}

TEST(ReportNumberedPdf, NamesAndThreadReportMatching) {
  BatchFolders f{"/c/我的工程/r/", "/c/我的工程/r/PDF/", "/c/我的工程/r/报表/"};
  // Paths are the folder string followed by the number and extension, with no separator added.
  EXPECT_EQ(NumberedPdfPath(f, 12), "/c/我的工程/r/PDF/12.pdf");
  EXPECT_EQ(PreparedPagesPath(f, 3), "/c/我的工程/r/报表/3.fp3");
  EXPECT_EQ(DatedPdfPath("/work/", 2026, 3, 7), "/work/20260307.pdf");
  struct Case {
    std::vector<std::string> names;
    const char* file;
    bool thread;
  } cases[] = {
      {{}, "/p/投标报表/分部分项.fr3", false},
      {{""}, "/p/投标报表/分部分项.fr3", false},
      {{"分部"}, "/p/投标报表/分部分项.fr3", true},
      {{"投标报表"}, "/p/投标报表/封面.fr3", true},  // the whole path is searched
      {{"汇总", "分项"}, "/p/投标报表/分部分项.fr3", true},
      {{"汇总"}, "/p/投标报表/分部分项.fr3", false},
  };
  // An empty list, or one of empty names only, never matches; any non-empty name found anywhere in
  // the path does, and one match among several names is enough.
  for (const auto& c : cases) EXPECT_EQ(IsThreadReport(c.names, c.file), c.thread) << c.file;
}

}  // namespace
}  // namespace tl::reports
