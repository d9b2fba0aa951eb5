// Batch printing through the real report entry point over a new project and the shipped
// templates of the tender folder, plus two plain reports of our own that open and close the
// list: the ticked reports that run become one merged, watermarked PDF in list order; reports
// that cannot run (a template reading datasets its builder does not give, an explanation PDF not
// imported) are told to the user, skipped, and named in the test's output.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/reports/batch/batch_test_util.h"
#include "tests/reports/run/report_run_support.h"

namespace tl::reports {
namespace {

using namespace batchtest;

class BatchThroughTheEntryPoint : public testing::ReportRunTest {};

TEST_F(BatchThroughTheEntryPoint, ShippedReportsMergeIntoOneWatermarkedPdf) {
  const std::string folder = env.app + "招标报表/";
  WriteReport(folder, "00批量首页", 1);
  WriteReport(folder, "座批量尾页", 2);
  const std::string cache = scratch + "/cache/";
  fs::create_directories(fs::u8path(cache));

  std::vector<std::string> printed, skipped;
  BatchEnvironment benv;
  benv.io = &io;
  benv.presenter = presenter.get();
  benv.cacheRoot = cache;
  benv.threadReportIni = env.app + "threadreport.ini";
  benv.watermark.libraryPath = BuiltPdfkiln();
  benv.pdfkilnPath = BuiltPdfkiln();
  WatermarkSource src;
  src.tenderMode = true;
  src.projectName = s->Tree.Root()->text;
  benv.watermarkText = PdfWatermarkText(src);
  benv.runReport = [&](const std::string& name, int mode, const std::vector<std::string>* list,
                       int level, const ReportServices& services) {
    const size_t before = io.shown.size();
    const bool ok = PrintReportByName(*s, io, services, name, mode, list, level, false);
    if (ok) {
      printed.push_back(name);
    } else {
      EXPECT_GT(io.shown.size(), before) << name << " was skipped without a word";
      skipped.push_back(name + " (" + (io.shown.size() > before ? io.shown.back().text : "") + ")");
    }
    return ok;
  };

  BatchFolderChoice choice{env.app, true, false, 0};
  TPrintAllSet set(s->Tree, choice, 0);
  ASSERT_GE(set.Reports.size(), 3u);
  EXPECT_EQ(set.Reports.front().name, "00批量首页");
  EXPECT_EQ(set.Reports.back().name, "座批量尾页");
  const std::string target = scratch + "/滨江.PDF";
  ASSERT_TRUE(set.PrintAll(benv, target)) << Messages();

  for (const auto& n : skipped) std::cout << "[ skipped  ] " << n << "\n";
  for (const auto& n : printed) std::cout << "[ printed  ] " << n << "\n";
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.front(), "00批量首页");
  EXPECT_EQ(printed.back(), "座批量尾页");
  const int pages = PdfPages(target);
  EXPECT_GE(pages, static_cast<int>(printed.size()) + 1);
  EXPECT_NE(PageText(target, 1).find("00批量首页 第1页"), std::string::npos);
  EXPECT_NE(PageText(target, pages - 1).find("座批量尾页 第1页"), std::string::npos);
  EXPECT_NE(PageText(target, pages).find("座批量尾页 第2页"), std::string::npos);
  for (int p : {1, pages})
    EXPECT_NE(RawPageText(target, p).find(benv.watermarkText), std::string::npos) << p;
  EXPECT_TRUE(RunFolders(cache).empty());
}

}  // namespace
}  // namespace tl::reports
