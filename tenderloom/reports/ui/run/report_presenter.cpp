/*
 * Carries a filled report to the screen or to the printer. A preview and a print both go through a
 * PDF: ExportPdf writes the pages into a fresh RunFolder under cacheRoot_, PdfWritten fires, then
 * the file goes to the reader window or to PrintPdfPages. The folder lives on the stack of
 * ShowPreview or Print, so the PDF exists only while the modal reader runs or the pages print.
 * Printing renders each page with Poppler onto a QPrinter, except that a PDF-file printer gets the
 * file itself. The hooks SelectPrinter, BeforeShow, OnPdfPage and PdfWritten let callers swap the
 * printer and watch progress.
 */
#include "tenderloom/reports/ui/run/report_presenter.h"

#include <poppler-qt6.h>
#include <stdlib.h>

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <filesystem>
#include <memory>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/run_folder.h"
#include "tenderloom/reports/ui/pdf_containers.h"
#include "tenderloom/reports/ui/pdf_print.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/run/report_designer.h"
#include "tenderloom/base/qt_text.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

using ::tl::Q;

// A folder of its own for one preview, under the cache folder; removed with the object (and,
// should the program be killed, by the next preview's sweep).
class RunFolder {
 public:
  // When TRunFolder cannot make the folder, this throws EReportError with its message, so no PDF
  // is written. Once constructed, hold_ is never null for Path().
  explicit RunFolder(const std::string& cacheRoot) {
    std::string error;
    hold_ = TRunFolder::Make(cacheRoot + "报表预览/", &error);
    if (!hold_) throw EReportError(error);
  }
  const std::string& Path() const { return hold_->Path(); }

 private:
  std::unique_ptr<TRunFolder> hold_;
};

// The report's name as a file name: separators and control characters become '_'.
std::string FileNameOf(const std::string& reportName) {
  // An empty name becomes 报表. For example, "A/B\tC" turns into "A_B_C", since '\t' is below 0x20.
  // Bytes of multi-byte UTF-8 text are 0x80 and up, so they are kept.
  std::string s = reportName.empty() ? "报表" : reportName;
  for (char& c : s)
    if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
  // A name of "." or ".." would refer to the folder itself or its parent, so it is replaced.
  if (s == "." || s == "..") s = "报表";
  return s;
}

}  // namespace

TQtReportPresenter::TQtReportPresenter(std::string cacheRoot, IUserIO& io, QWidget* parent)
    : cacheRoot_(std::move(cacheRoot)), io_(io), parent_(parent) {}

void TQtReportPresenter::ShowDesigner(ReportEngine& engine, const std::string& templateFile) {
  // The designer gets the engine, so its canvas and its 预览 show this run's data. Its 预览 reuses
  // ShowPreview with printing allowed.
  TReportDesigner designer(&engine, templateFile, io_, parent_);
  designer.Preview = [this](PreparedReport pages, const std::string& name) {
    ShowPreview(std::move(pages), name, true);
  };
  designer.exec();
}

void TQtReportPresenter::ShowUnreadableTemplate(const std::string& templateFile,
                                               const std::string&) {
  // The designer reads the file itself and says why it cannot be designed.
  TReportDesigner designer(nullptr, templateFile, io_, parent_);
  designer.exec();
}

void TQtReportPresenter::ShowInReader(const std::string& pdfFile, bool allowPrint) {
  TPDFReaderForm form(&io_, parent_);
  form.SetFile(Q(pdfFile));
  form.SetMode(1);  // no 打开: the window shows this report
  // Hides and disables every action named APrint in the reader, so it can be reached neither from
  // the window nor by its shortcut.
  if (!allowPrint)
    for (QAction* a : form.findChildren<QAction*>("APrint")) {
      a->setVisible(false);
      a->setEnabled(false);
    }
  // BeforeShow runs after the file and mode are set, so it sees the form as the user will.
  if (BeforeShow) BeforeShow(form);
  form.exec();
}

void TQtReportPresenter::ShowPreview(PreparedReport pages, const std::string& reportName,
                                     bool allowPrint) {
  // The folder is removed when this function returns, which happens only after the modal reader
  // has closed. If ExportPdf throws, stack unwinding removes the folder too.
  RunFolder folder(cacheRoot_);
  const std::string pdf = folder.Path() + FileNameOf(reportName) + ".pdf";
  ExportPdf(pages, pdf, reportName, OnPdfPage);
  if (PdfWritten) PdfWritten();
  ShowInReader(pdf, allowPrint);
}

// An explanation report is a finished PDF: the "浏览PDF" window shows it as it is.
void TQtReportPresenter::ShowPdf(const std::string& pdfFile, const std::string&, bool) {
  TShowPDF form(parent_);
  form.SetFile(Q(pdfFile), 1);
  if (BeforeShow) BeforeShow(form);
  form.exec();
}

// When SelectPrinter is set, its answer alone decides. Otherwise the system's default printer is
// taken and must be valid. Either failure tells kNoPrinterText once and returns false.
bool TQtReportPresenter::PreparePrinter(QPrinter& printer, const std::string& reportName) {
  printer.setDocName(Q(reportName));
  if (SelectPrinter) {
    if (SelectPrinter(printer)) return true;
  } else {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
      printer.setPrinterName(info.printerName());
      if (printer.isValid()) return true;
    }
  }
  io_.Inform(kNoPrinterText, "提示", MsgKind::Warning);
  return false;
}

// Each page drawn at the printer's resolution, scaled into its printable area.
bool TQtReportPresenter::HasPrinter() {
  // A throwaway high-resolution printer is handed to SelectPrinter only to learn whether one is
  // available; nothing is printed on it.
  if (SelectPrinter) {
    QPrinter probe(QPrinter::HighResolution);
    return SelectPrinter(probe);
  }
  return !QPrinterInfo::defaultPrinter().isNull();
}

void TQtReportPresenter::PrintPdfPages(const std::string& pdfFile, const std::string& reportName) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(Q(pdfFile));
  // A PDF that cannot be loaded, is locked or has no pages is refused before any printer is
  // prepared.
  if (!doc || doc->isLocked() || doc->numPages() == 0)
    throw EReportError("报表[" + reportName + "]无法打印：文件无法读取");
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  QPrinter printer(QPrinter::HighResolution);
  if (!PreparePrinter(printer, reportName)) return;
  // A printer that writes a PDF file gets the report's own PDF, text and fonts included.
  if (PrintsToPdfFile(printer)) {
    QString error;
    if (!WritePdfToFilePrinter(Q(pdfFile), printer, 0, &error))
      throw EReportError("报表[" + reportName + "]打印失败：" + error.toStdString());
    return;
  }
  QPainter painter;
  if (!painter.begin(&printer))
    throw EReportError("报表[" + reportName + "]无法打印：打印机无法开始打印");
  // Renders at the printer's resolution, capped at 300 dpi. A 1200 dpi printer gets 300 dpi page
  // images, and a 150 dpi printer gets 150.
  const int dpi = std::min(printer.resolution(), 300);
  for (int i = 0; i < doc->numPages(); ++i) {
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    // A page Poppler cannot give is skipped.
    if (!page) continue;
    // newPage is called only between pages; calling it before the first page would add a blank
    // sheet.
    if (i > 0) printer.newPage();
    const QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) throw EReportError("报表[" + reportName + "]无法打印：页面无法绘制");
    const QRect area = painter.viewport();
    QSize size = image.size();
    // Fits the image into the viewport, keeping its aspect ratio and anchoring it at the top left.
    // For example, a 2480x3508 image in a 4800x6000 viewport is drawn at about 4241x6000.
    size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.topLeft(), size), image);
  }
  // end() reports whether the job finished; a false result throws after all pages were drawn.
  if (!painter.end()) throw EReportError("报表[" + reportName + "]打印失败");
}

void TQtReportPresenter::Print(PreparedReport pages, const std::string& reportName) {
  // Uses the same PDF path as ShowPreview. The folder and its PDF are removed when Print returns,
  // after PrintPdfPages has finished.
  RunFolder folder(cacheRoot_);
  const std::string pdf = folder.Path() + FileNameOf(reportName) + ".pdf";
  ExportPdf(pages, pdf, reportName, OnPdfPage);
  if (PdfWritten) PdfWritten();
  PrintPdfPages(pdf, reportName);
}

void TQtReportPresenter::PrintPdf(const std::string& pdfFile, const std::string& reportName) {
  // An existing PDF is printed directly, with no run folder, and the file is left where it is.
  PrintPdfPages(pdfFile, reportName);
}

}  // namespace tl::reports
