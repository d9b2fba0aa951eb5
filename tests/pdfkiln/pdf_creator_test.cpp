// The printer-job state machine over a test clock and backend, and the exported printer calls.
#include "pdf_test_util.h"

#include "pdfkiln/lh_pdf_creator.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tl::pdfkiln;
using namespace pdftest;

namespace {

// Stands in for the tick source: TickCount returns whatever `now` holds, so a test can move time
// forward, backward, or up to the 32-bit limit between calls.
struct FakeClock : IPrinterClock {
  uint32_t now = 1000;
  uint32_t TickCount() override { return now; }
};

// Records what the creator does to the printer and lets the test raise events.
struct FakePrinter : IPrinterBackend {
  // Points at the fixture's vector and does not own it. Each backend call appends one entry, so a
  // test can compare the exact sequence and order of calls.
  std::vector<std::string>* log;
  // Set by Connect and cleared by Disconnect. A test raises printer events through it with Invoke,
  // so the creator has to be connected first.
  IPrinterEventSink* sink = nullptr;
  explicit FakePrinter(std::vector<std::string>* l) : log(l) {}
  void Connect(IPrinterEventSink* s) override {
    sink = s;
    log->push_back("connect");
  }
  void Disconnect() override {
    sink = nullptr;
    log->push_back("disconnect");
  }
  std::string Name() override { return "Test Printer"; }
  void SetOption(const std::string& name, const PrinterOptionValue& v) override {
    // A bool is logged as true or false and a string as it is. Any other alternative in the
    // variant would make std::get throw std::bad_variant_access.
    std::string text = std::holds_alternative<bool>(v) ? (std::get<bool>(v) ? "true" : "false") : std::get<std::string>(v);
    log->push_back(name + "=" + text);
  }
  void ApplyOptions() override { log->push_back("apply"); }
  void ResetDefaults() override { log->push_back("reset"); }
};

class PrinterJobs : public ::testing::Test {
 protected:
  // The factory records the raw pointer of the backend it hands over, so tests can reach its sink.
  // clock, log and printer are declared before creator, so they are already built and initialised
  // whenever the creator uses them or calls the factory.
  PrinterJobs()
      : creator(clock, [this] {
          auto p = std::make_unique<FakePrinter>(&log);
          printer = p.get();
          return p;
        }) {}

  FakeClock clock;
  std::vector<std::string> log;
  FakePrinter* printer = nullptr;
  TLHPDFCreator creator;
  TempDir dir;
};

}  // namespace

// The commit happens at tick 1000. At 601000 the job is still busy, at 601001 it is not, and going
// back to 601000 leaves it not busy. So the window includes exactly 600000 ms, and once cleared
// the busy state does not come back when the clock goes backwards.
TEST_F(PrinterJobs, BusyLapsesOnlyAfterSixHundredThousandMilliseconds) {
  creator.InitSaverObj();
  EXPECT_EQ(creator.PrinterName(), "Test Printer");
  EXPECT_FALSE(creator.PrinterBusy());
  creator.CommitPrinter2PDF(dir / "job.pdf");
  clock.now += 600000;
  EXPECT_TRUE(creator.PrinterBusy());
  clock.now += 1;
  EXPECT_FALSE(creator.PrinterBusy());
  clock.now -= 1;  // once cleared it stays cleared
  EXPECT_FALSE(creator.PrinterBusy());
}

// The commit happens at 4294967195. Setting the clock to 599899 gives an unsigned 32-bit
// difference of 101 + 599899 = 600000, so the job is still busy; one tick later the difference is
// 600001. The elapsed time must be computed with wrapping unsigned subtraction for this to hold.
TEST_F(PrinterJobs, ElapsedTimeSurvivesTheTickCounterWrap) {
  creator.InitSaverObj();
  clock.now = 0xFFFFFFFFu - 100;
  creator.CommitPrinter2PDF(dir / "job.pdf");
  clock.now = 600000 - 101;  // exactly 600000 ms later, across the wrap
  EXPECT_TRUE(creator.PrinterBusy());
  clock.now += 1;
  EXPECT_FALSE(creator.PrinterBusy());
}

TEST_F(PrinterJobs, CommitSetsTheSixOptionsAndDeletesAStaleFile) {
  creator.InitSaverObj();
  WriteFile(dir / "job.pdf", "stale");
  // Drops the "connect" entry from InitSaverObj so that only the commit's calls are compared.
  log.clear();
  creator.CommitPrinter2PDF(dir / "job.pdf");
  EXPECT_FALSE(Exists(dir / "job.pdf"));
  // The six options, in this order, followed by a single apply. The stale target has already been
  // deleted by then.
  std::vector<std::string> expected = {"Save.RunApp=false",       "Save.File=" + (dir / "job.pdf"),
                                       "Save.SaveType=Save",      "Save.ShowSaveDialog=No",
                                       "Save.WhenExists=Overwrite", "Saver.ShowProgress=false",
                                       "apply"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(creator.OptionsPending());
  EXPECT_TRUE(creator.PrinterBusy());
}

// A commit while busy throws std::logic_error carrying this exact assertion text. The first job's
// file and its commit tick stay as they were: LastTime does not move to the tick 50 ms later.
TEST_F(PrinterJobs, SecondCommitWhileBusyFailsAndKeepsTheFirstJob) {
  creator.InitSaverObj();
  creator.CommitPrinter2PDF(dir / "first.pdf");
  uint32_t committed = clock.now;
  clock.now += 50;
  try {
    creator.CommitPrinter2PDF(dir / "second.pdf");
    FAIL() << "no assertion failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Assertion failure (PDFCreator, line 301)");
  }
  EXPECT_EQ(creator.PDFFile(), dir / "first.pdf");
  EXPECT_EQ(creator.LastTime(), committed);
}

TEST_F(PrinterJobs, EventsResetTheOptionsOnceAndDocumentSavedEndsTheJob) {
  creator.InitSaverObj();
  std::vector<std::string> done;
  creator.SetDoneProc([&](const std::string& f) { done.push_back(f); });
  creator.CommitPrinter2PDF(dir / "job.pdf");
  log.clear();
  // The four document-progress events leave the job busy. Across all the events only one "reset"
  // is logged, so the defaults are restored once per job, not once per event.
  for (int id : {kStartDoc, kStartPage, kEndPage, kEndDoc}) printer->sink->Invoke(id);
  EXPECT_TRUE(creator.PrinterBusy());
  // DocumentSaved passes the job's file to the done-procedure and ends the job. The later
  // DocumentSent and the unknown id 99 add nothing to the log.
  printer->sink->Invoke(kDocumentSaved);
  printer->sink->Invoke(kDocumentSent);
  printer->sink->Invoke(99);  // ignored
  EXPECT_EQ(log, std::vector<std::string>{"reset"});
  EXPECT_EQ(done, std::vector<std::string>{dir / "job.pdf"});
  EXPECT_FALSE(creator.PrinterBusy());
  creator.SetDoneProc(nullptr);  // without a done-procedure the job still ends
  creator.CommitPrinter2PDF(dir / "next.pdf");
  printer->sink->Invoke(kDocumentSaved);
  EXPECT_FALSE(creator.PrinterBusy());
}

// Before InitSaverObj a commit throws std::runtime_error and leaves the creator idle. A factory
// that throws makes InitSaverObj rethrow, and the creator stays unconnected.
TEST_F(PrinterJobs, RefusesJobsBeforeItIsConnected) {
  EXPECT_THROW(creator.CommitPrinter2PDF(dir / "job.pdf"), std::runtime_error);
  EXPECT_FALSE(creator.PrinterBusy());
  TLHPDFCreator broken(clock, []() -> std::unique_ptr<IPrinterBackend> { throw std::runtime_error("no printer"); });
  EXPECT_THROW(broken.InitSaverObj(), std::runtime_error);
  EXPECT_FALSE(broken.Connected());
}

TEST(DirectPdfPrinter, WritesTheDocumentWhereTheJobSaysAndRaisesItsEvents) {
  TempDir dir;
  FakeClock clock;
  TDirectPDFPrinter* direct = nullptr;
  // The real direct backend is used here. Its Print writes the bytes to the file named by the
  // current job and raises the save event that ends the job.
  TLHPDFCreator creator(clock, [&] {
    auto p = std::make_unique<TDirectPDFPrinter>();
    direct = p.get();
    return p;
  });
  creator.InitSaverObj();
  EXPECT_EQ(creator.PrinterName(), TDirectPDFPrinter::kPrinterName);
  MakeSimplePdf(dir / "doc.pdf", 2, "Printed");
  std::string doc = ReadFile(dir / "doc.pdf");
  std::vector<std::string> saved;
  creator.SetDoneProc([&](const std::string& f) { saved.push_back(f); });
  creator.CommitPrinter2PDF(dir / "out.pdf");
  direct->Print(doc, 2);
  EXPECT_EQ(ReadFile(dir / "out.pdf"), doc);
  EXPECT_EQ(saved, std::vector<std::string>{dir / "out.pdf"});
  EXPECT_FALSE(creator.PrinterBusy());
  // The options went back to the defaults: a document printed without a new job goes nowhere.
  EXPECT_THROW(direct->Print(doc, 2), std::runtime_error);
}

// Uses the C exports of the loaded library. Before InitPrinter the name is an empty string, the
// busy flag is 0, and a task is refused with an error naming InitPrinter.
TEST(PrinterExports, InitNameBusyAndRefusedSecondTask) {
  Pdfkiln lib;
  ASSERT_TRUE(lib.loaded()) << lib.error;
  TempDir dir;
  EXPECT_STREQ(lib.PDFPrintName_(), "");
  EXPECT_EQ(lib.CheckPrinterBusy_(), 0);
  lib.AddPrinterTask_((dir / "early.pdf").c_str());  // refused: no printer yet
  EXPECT_NE(lib.LastError().find("InitPrinter"), std::string::npos) << lib.LastError();
  EXPECT_EQ(lib.CheckPrinterBusy_(), 0);

  lib.InitPrinter_();
  EXPECT_EQ(lib.LastError(), "");
  EXPECT_STREQ(lib.PDFPrintName_(), "Pdfkiln PDF Printer");
  // Passes a null done-callback. The task that follows still runs without an error.
  lib.CallBackPrinterDone_(nullptr);
  WriteFile(dir / "job.pdf", "stale");
  lib.AddPrinterTask_((dir / "job.pdf").c_str());
  EXPECT_EQ(lib.LastError(), "");
  EXPECT_FALSE(Exists(dir / "job.pdf"));
  EXPECT_EQ(lib.CheckPrinterBusy_(), 1);
  // A second task while busy reports the same assertion text as the C++ call and keeps the busy
  // flag at 1.
  lib.AddPrinterTask_((dir / "other.pdf").c_str());
  EXPECT_NE(lib.LastError().find("Assertion failure (PDFCreator, line 301)"), std::string::npos) << lib.LastError();
  EXPECT_EQ(lib.CheckPrinterBusy_(), 1);
}

TEST_F(PrinterJobs, TheHostsBuildNeverResetsAndOnlyClearsTheFlag) {
  std::vector<std::string> hostLog;
  FakePrinter* hostPrinter = nullptr;
  // The host's build comes back already connected, with no InitSaverObj call.
  std::unique_ptr<TLHPDFCreator> host = TLHPDFCreator::CreateForHost(clock, [&] {
    auto p = std::make_unique<FakePrinter>(&hostLog);
    hostPrinter = p.get();
    return p;
  });
  ASSERT_TRUE(host->Connected());
  bool called = false;
  host->SetDoneProc([&](const std::string&) { called = true; });
  hostLog.clear();
  host->CommitPrinter2PDF(dir / "job.pdf");
  EXPECT_EQ(hostLog.size(), 6u);  // the six options, no apply step
  EXPECT_FALSE(host->OptionsPending());
  try {
    host->CommitPrinter2PDF(dir / "second.pdf");
    FAIL() << "no assertion failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Assertion failure (PDFCreator, line 240)");
  }
  // Raises every event id from kStartDoc through kDocumentSent. No reset is logged and the
  // done-procedure is never called, yet the busy flag is cleared.
  for (int id = kStartDoc; id <= kDocumentSent; ++id) hostPrinter->sink->Invoke(id);
  EXPECT_EQ(hostLog.size(), 6u);  // no reset
  EXPECT_FALSE(called);
  EXPECT_FALSE(host->PrinterBusy());
}

TEST(DirectPdfPrinter, TheHostsBuildPrintsWithTheOptionsAsSet) {
  TempDir dir;
  FakeClock clock;
  TDirectPDFPrinter* direct = nullptr;
  auto host = TLHPDFCreator::CreateForHost(clock, [&] {
    auto p = std::make_unique<TDirectPDFPrinter>();
    direct = p.get();
    return p;
  });
  // Printing right after the commit writes the given bytes to the committed file, using the
  // options as the commit set them, and ends the job.
  host->CommitPrinter2PDF(dir / "out.pdf");
  direct->Print("%PDF-1.4 stand-in", 1);
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "%PDF-1.4 stand-in");
  EXPECT_FALSE(host->PrinterBusy());
}
