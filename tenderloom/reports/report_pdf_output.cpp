/*
 * Builds the file layout of one PDF batch and pushes each filled report through it.
 * MakeBatchFolders makes a held run folder with a PDF subfolder and a prepared-pages subfolder.
 * The numbered path helpers name file n in each, and PrintToNumberedPDF saves report n's pages and
 * hands them to the render pool while recording the expected PDF in the batch. AllPDFsReady then
 * checks the pool against that list.
 */
#include "tenderloom/reports/report_pdf_output.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/reports/engine/prepared_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/render_pool.h"

namespace tl::reports {

namespace fs = std::filesystem;

BatchFolders MakeBatchFolders(const std::string& cacheRoot) {
  std::string error;
  std::shared_ptr<TRunFolder> hold = TRunFolder::Make(cacheRoot + "我的工程/", &error);
  if (!hold) throw EReport2PDFException(error);
  BatchFolders f;
  // Root is read before Hold takes the pointer, since hold is empty after the move.
  f.Root = hold->Path();
  f.PdfDir = f.Root + "PDF/";
  f.PreparedDir = f.Root + "报表/";
  f.Hold = std::move(hold);
  std::error_code ec;
  fs::create_directories(fs::u8path(f.PdfDir), ec);
  // The prepared-pages folder is only tried when the PDF folder succeeded; either failure throws
  // with the run root in the message.
  if (!ec) fs::create_directories(fs::u8path(f.PreparedDir), ec);
  if (ec) throw EReport2PDFException("无法创建文件夹：" + f.Root);
  return f;
}

void RemoveBatchFolders(const BatchFolders& f) {
  // An empty Root means no folders were made, so nothing is removed.
  if (f.Root.empty()) return;
  RemoveOwnFolder(f.Root);
}

std::string NumberedPdfPath(const BatchFolders& f, int n) {
  return f.PdfDir + std::to_string(n) + ".pdf";
}

std::string PreparedPagesPath(const BatchFolders& f, int n) {
  return f.PreparedDir + std::to_string(n) + ".fp3";
}

std::string DatedPdfPath(const std::string& workFolder, int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return workFolder + buf + ".pdf";
}

bool IsThreadReport(const std::vector<std::string>& names, const std::string& fileName) {
  // Empty entries are skipped because find of an empty string matches at position 0 and would mark
  // every template.
  for (const auto& n : names)
    if (!n.empty() && fileName.find(n) != std::string::npos) return true;
  return false;
}

std::string PrintToNumberedPDF(ReportEngine& engine, const std::string& templateFile,
                               PdfBatch& batch, TPrinterHelper* pool) {
  const int n = batch.BatchCounter;
  const std::string pdfFile = NumberedPdfPath(batch.Folders, n);
  batch.ExpectedPdfList.push_back(pdfFile);
  if (!pool) throw EReport2PDFException("没有可用的PDF打印通道，无法生成：" + pdfFile);
  const std::string prepared = PreparedPagesPath(batch.Folders, n);
  try {
    SavePrepared(engine.Prepare(), prepared);
  } catch (const EReportError& e) {
    throw EReport2PDFException(e.what());
  }
  pool->PrintFile(pdfFile, prepared, !IsThreadReport(batch.ThreadReportNames, templateFile));
  return pdfFile;
}

bool AllPDFsReady(const TPrinterHelper& pool, const std::vector<std::string>& expected) {
  for (const auto& f : expected)
    if (!pool.IsReady(f)) return false;
  return true;
}

}  // namespace tl::reports
