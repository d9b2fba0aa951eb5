// Merges killed at random moments: a child process merges the report PDFs of a batch into the
// output that an earlier merge wrote and is killed with SIGKILL somewhere along the way, again
// and again. After each kill the output must be a whole PDF: the earlier merge or the new one,
// never nothing and never a part of one.
#include "pdf_test_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "pdfkiln/pdf_file_io.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace pdftest;

namespace {

// Pages of the whole PDF at `path`, or -1 when it is missing, damaged or only part of a file.
int WholePages(const std::string& path) {
  try {
    auto doc = tl::pdfkiln::OpenPdf(path);
    const int n = int(QPDFPageDocumentHelper(*doc).getAllPages().size());
    tl::pdfkiln::ThrowOnWarnings(*doc, path);
    return n;
  } catch (const std::exception&) {
    return -1;
  }
}

TEST(PdfMergeKilled, AKilledMergeLeavesTheEarlierOutputOrTheNewOneWhole) {
  Pdfkiln lib;
  ASSERT_TRUE(lib.loaded()) << lib.error;
  TempDir dir;
  // Two batches of different sizes, so that the output shows which merge wrote it.
  MakeSimplePdf(dir / "a1.pdf", 30, "Alpha");
  MakeSimplePdf(dir / "a2.pdf", 30, "Bravo");
  MakeSimplePdf(dir / "b1.pdf", 25, "Charlie");
  MakeSimplePdf(dir / "b2.pdf", 26, "Delta");
  MakeSimplePdf(dir / "b3.pdf", 20, "Echo");
  const std::string out = dir / "合并.pdf";
  const std::vector<std::string> batches[2] = {{dir / "a1.pdf", dir / "a2.pdf"},
                                               {dir / "b1.pdf", dir / "b2.pdf", dir / "b3.pdf"}};
  const int pagesOf[2] = {60, 71};
  auto merge = [&](int which) {
    std::vector<const char*> files;
    for (const std::string& f : batches[which]) files.push_back(f.c_str());
    return lib.MergePDF_(files.data(), int32_t(files.size()) - 1, out.c_str());
  };

  // How long one merge takes here decides where the kills land.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(merge(0), 1) << lib.LastError();
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(
      (std::chrono::steady_clock::now() - t0) * 3 / 2);
  ASSERT_EQ(WholePages(out), pagesOf[0]);

  std::mt19937 rng(4217);
  int onDisk = 0;  // the batch the output held before the last attempt
  int killedMidMerge = 0;
  for (int attempt = 1; killedMidMerge < 60 && attempt <= 400; ++attempt) {
    const int which = attempt % 2;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(merge(which) == 1 ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (spread.count() + 1)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status);
    if (!killed) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << attempt;
    killedMidMerge += killed ? 1 : 0;
    const int pages = WholePages(out);
    ASSERT_NE(pages, -1) << "attempt " << attempt << ": the output is missing or damaged";
    if (!killed) {
      ASSERT_EQ(pages, pagesOf[which]) << "attempt " << attempt << " finished but is not there";
    } else {
      ASSERT_TRUE(pages == pagesOf[onDisk] || pages == pagesOf[which]) << "attempt " << attempt;
    }
    onDisk = pages == pagesOf[0] ? 0 : 1;
  }
  EXPECT_GE(killedMidMerge, 60);

  // A merge after all that leaves none of the killed merges' temporary files behind.
  ASSERT_EQ(merge(1), 1) << lib.LastError();
  std::vector<std::string> names = ListDir(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a1.pdf", "a2.pdf", "b1.pdf", "b2.pdf", "b3.pdf",
                                             "合并.pdf"}));
}

}  // namespace
