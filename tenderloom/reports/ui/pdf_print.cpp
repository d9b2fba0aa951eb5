#include "tenderloom/reports/ui/pdf_print.h"

#include <poppler-qt6.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <memory>
#include <string>

#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/print_all.h"

namespace tl {

bool ChoosePrinterDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool PrintPdfDocument(Poppler::Document& doc, QPrinter& printer, QString* error) {
  const int pages = doc.numPages();
  if (pages <= 0) {
    if (error) *error = "文件没有可打印的页面";
    return false;
  }
  doc.setRenderHint(Poppler::Document::Antialiasing, true);
  doc.setRenderHint(Poppler::Document::TextAntialiasing, true);
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error) *error = "无法启动打印";
    return false;
  }
  const double dpi = std::min(300, printer.resolution());
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<Poppler::Page> page(doc.page(i));
    const QImage image = page ? page->renderToImage(dpi, dpi) : QImage();
    if (image.isNull()) {
      painter.end();
      if (error) *error = QString("第%1页无法打印").arg(i + 1);
      return false;
    }
    if (i > 0) printer.newPage();
    const QRect target = painter.viewport();
    QSize size = image.size();
    size.scale(target.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(target.topLeft(), size), image);
  }
  painter.end();
  return true;
}

bool PrintsToPdfFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

bool WritePdfToFilePrinter(const QString& pdfFile, const QPrinter& printer, int currentPage,
                           QString* error, const std::string& pdfkilnPath) {
  std::string ranges;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
    ranges = std::to_string(printer.fromPage()) + "-" +
             std::to_string(std::max(printer.fromPage(), printer.toPage()));
  else if (printer.printRange() == QPrinter::CurrentPage && currentPage > 0)
    ranges = std::to_string(currentPage);
  std::string why;
  int notWritten = 0;
  const std::string target = printer.outputFileName().toStdString();
  if (reports::WritePdfPages(pdfFile.toStdString(), ranges, target, pdfkilnPath, why, &notWritten))
    return true;
  if (error)
    *error = notWritten ? QString::fromStdString(FileNotWrittenText(target, notWritten, "打印"))
                        : "文件无法保存：" + QString::fromStdString(why);
  return false;
}

bool PrintPdfFile(const QString& file, QPrinter& printer, QString* error) {
  if (!QFileInfo(file).isFile()) {
    if (error) *error = "文件【" + file + "】不存在";
    return false;
  }
  if (PrintsToPdfFile(printer)) return WritePdfToFilePrinter(file, printer, 0, error);
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
  if (!doc || doc->isLocked()) {
    if (error)
      *error = "文件【" + QFileInfo(file).fileName() + "】无法打开，文件已损坏或不是PDF文件";
    return false;
  }
  return PrintPdfDocument(*doc, printer, error);
}

}  // namespace tl
