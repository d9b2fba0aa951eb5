#pragma once
// Reports turned into numbered PDF files for a batch: the batch's folders, the numbered names,
// handing a prepared report to the render pool, and the dated copy of an explanation PDF.
//
// The batch folders live under the cache folder, one per run ("<cache>/我的工程/<run>/PDF/" and
// ".../报表/"), so two batches (or two program instances) never share files, and removing a
// run's folder removes only that run.
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/reports/engine/report_expression.h"
#include "tenderloom/reports/run_folder.h"

namespace tl::reports {

class ReportEngine;
class TPrinterHelper;

// A report that could not be turned into a PDF (no pool, pages that cannot be saved).
class EReport2PDFException : public EReportError {
 public:
  using EReportError::EReportError;
};

struct BatchFolders {
  std::string Root;         // ends with '/'
  std::string PdfDir;       // Root + "PDF/"
  std::string PreparedDir;  // Root + "报表/"
  // The batch's hold on Root (run_folder.h) while it runs; null for folders named by hand.
  std::shared_ptr<TRunFolder> Hold;
};
// Creates a fresh run folder under `cacheRoot` (ending with '/'), held until the last copy of
// the result is gone; the run folders that killed batches left there are removed first.
// Throws EReport2PDFException when it cannot.
BatchFolders MakeBatchFolders(const std::string& cacheRoot);
// Deletes the run's folder and everything in it.
void RemoveBatchFolders(const BatchFolders& f);

std::string NumberedPdfPath(const BatchFolders& f, int n);    // PdfDir + n + ".pdf"
std::string PreparedPagesPath(const BatchFolders& f, int n);  // PreparedDir + n + ".fp3"
// workFolder + "yyyymmdd.pdf".
std::string DatedPdfPath(const std::string& workFolder, int year, int month, int day);

// True when a non-empty entry occurs in `fileName` (the template's full path), in list order.
bool IsThreadReport(const std::vector<std::string>& threadReportNames, const std::string& fileName);

// State of one batch: its folders, the number of the report being printed, the PDFs it expects.
struct PdfBatch {
  BatchFolders Folders;
  int BatchCounter = 0;
  std::vector<std::string> ExpectedPdfList;
  std::vector<std::string> ThreadReportNames;
};

// Prepares the filled report, saves its pages as <n>.fp3 and hands them to the pool for <n>.pdf
// (on a slot thread when the template is a thread report). Returns the PDF's path, which has
// been added to ExpectedPdfList. No pool, or pages that cannot be saved: EReport2PDFException.
std::string PrintToNumberedPDF(ReportEngine& engine, const std::string& templateFile,
                               PdfBatch& batch, TPrinterHelper* pool);

// True when every expected PDF has been finished by the pool (its rename completed).
bool AllPDFsReady(const TPrinterHelper& pool, const std::vector<std::string>& expected);

}  // namespace tl::reports
