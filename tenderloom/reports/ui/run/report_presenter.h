#pragma once
// The windows a report run hands its filled report to:
// - preview: the prepared pages written to a PDF in a folder of this run under the cache folder,
//   shown in the PDF reader window (without 打印 for a bid project), the folder removed when
//   the window closes;
// - print: the pages drawn on the default printer without a dialog; no printer is told to the
//   user and nothing is printed;
// - an explanation report's PDF: the "浏览PDF" window;
// - designer: the report designer over the template file with the filled engine's data (its 预览
//   goes to the reader window like a preview); over a template that cannot be read it opens
//   saying why.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/print_report.h"

class QPrinter;

namespace tl::reports {

class TQtReportPresenter : public IReportPresenter {
 public:
  // `cacheRoot` (ending with '/') holds the run folders; `io` tells failures.
  TQtReportPresenter(std::string cacheRoot, IUserIO& io, QWidget* parent);

  void ShowDesigner(ReportEngine& engine, const std::string& templateFile) override;
  void ShowUnreadableTemplate(const std::string& templateFile, const std::string& error) override;
  void ShowPreview(PreparedReport pages, const std::string& reportName, bool allowPrint) override;
  void Print(PreparedReport pages, const std::string& reportName) override;
  void ShowPdf(const std::string& pdfFile, const std::string& reportName, bool allowPrint) override;
  void PrintPdf(const std::string& pdfFile, const std::string& reportName) override;
  // The printer SelectPrinter gives, else the system's default printer.
  bool HasPrinter() override;

  // The printer a print goes to: empty means the system's default printer. False: no printer
  // (told to the user, nothing printed). Tests give a PDF-file printer.
  std::function<bool(QPrinter&)> SelectPrinter;
  // Called with the reader (or 浏览PDF) window before it is shown modally (tests look into it
  // and close it).
  std::function<void(QWidget& reader)> BeforeShow;
  // Told after each page of a preview's or a print's PDF is drawn (pages drawn, page count), and
  // once the PDF is written, before the reader opens or the printer starts (a progress form
  // closes then).
  std::function<void(int pagesDone, int pagesTotal)> OnPdfPage;
  std::function<void()> PdfWritten;

 private:
  bool PreparePrinter(QPrinter& printer, const std::string& reportName);
  void PrintPdfPages(const std::string& pdfFile, const std::string& reportName);
  void ShowInReader(const std::string& pdfFile, bool allowPrint);

  std::string cacheRoot_;
  IUserIO& io_;
  QPointer<QWidget> parent_;
};

// The message when no printer is available.
inline constexpr const char* kNoPrinterText = "没有可用的打印机，报表未打印";

}  // namespace tl::reports
