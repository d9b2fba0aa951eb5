/*
 * Prints a PDF through Qt's printer. A real printer gets each page drawn by Poppler as an image. A
 * print-to-file printer instead gets the file's own pages copied by reports::WritePdfPages, with
 * an optional page range. ChoosePrinterDialog can rewire Qt's print dialog so that its
 * print-to-file field, its browse button and its OK button go through the program's IUserIO. That
 * covers the proposed path, the save dialog, the overwrite question and the warnings. PrintPdfFile
 * is the entry point for a file on disk: it picks the copy path or the Poppler path from the
 * printer's output format.
 */
#include "tenderloom/reports/ui/pdf_print.h"

#include <poppler-qt6.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/print_all.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// The file a print to a file goes to, as the user named it: ".pdf" added to a name without
// an extension.
std::string PdfFileNamed(const QString& text) {
  // The text is trimmed first. "报表" becomes "报表.pdf" and "a.txt" stays as it is. An empty or
  // all-blank text gives an empty path, which the OK handler refuses.
  std::string path = text.trimmed().toStdString();
  if (!path.empty() && std::filesystem::u8path(path).extension().empty()) path += ".pdf";
  return path;
}

// Qt's print dialog takes its 打印到文件 from the program: the proposed file, the "..." button
// and the question over a file that is there. The dialog's own widgets are found by the names
// Qt gives them; where one is missing the dialog stays as Qt made it.
void UseProgramFileChoice(QPrintDialog& dialog, QPrinter& printer, IUserIO& io) {
  // These lookups use the names Qt gives its dialog's own children. If any one of the three is
  // missing, the whole change is skipped, so the dialog never ends up half rewired.
  auto* name = dialog.findChild<QLineEdit*>("filename");
  auto* browse = dialog.findChild<QToolButton*>("fileBrowser");
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  if (!name || !browse || !buttons) return;
  // With no document name, "报表" is used. Only the file name part is proposed, placed where IUserIO
  // puts new files.
  const std::string document =
      PdfFileNamed(printer.docName().isEmpty() ? "报表" : printer.docName());
  name->setText(QString::fromStdString(
      io.ProposedSavePath(std::filesystem::u8path(document).filename().string())));
  // Drops Qt's own connection, so "..." opens only the program's save dialog.
  QObject::disconnect(browse, nullptr, nullptr, nullptr);
  QObject::connect(browse, &QToolButton::clicked, &dialog, [name, &io] {
    std::string path = PdfFileNamed(name->text());
    // The current field text, with ".pdf" added, is the dialog's starting name. On cancel the
    // field is left unchanged.
    if (!io.ChooseSaveFile("打印到文件", "PDF文件(*.pdf)|*.pdf", path)) return;
    name->setText(QString::fromStdString(PdfFileNamed(QString::fromStdString(path))));
  });
  // 确定: a file is judged by the program; a printer by Qt's own checks.
  QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name, &io] {
    // The file name field is disabled while a real printer is chosen, so that case is passed back
    // to Qt's own check.
    if (!name->isEnabled()) {
      QMetaObject::invokeMethod(&dialog, "_q_checkFields");
      return;
    }
    const std::string path = PdfFileNamed(name->text());
    // The error_code form of is_directory, so a path that can't be examined doesn't throw.
    std::error_code ec;
    if (path.empty()) {
      io.Inform("请填写要打印到的文件。", "提示", MsgKind::Warning);
      return;
    }
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
      io.Inform(FileNotWrittenText(path, EISDIR, "打印"), "提示", MsgKind::Warning);
      return;
    }
    if (!ReplaceConfirmed(io, path)) return;
    // Writes the name with ".pdf" added back into the field before accepting.
    name->setText(QString::fromStdString(path));
    dialog.accept();
  });
}

}  // namespace

// Without `io` this is Qt's print dialog unchanged.
bool ChoosePrinterDialog(QPrinter& printer, QWidget* parent, IUserIO* io) {
  QPrintDialog dialog(&printer, parent);
  if (io) UseProgramFileChoice(dialog, printer, *io);
  return dialog.exec() == QDialog::Accepted;
}

bool PrintPdfDocument(Poppler::Document& doc, QPrinter& printer, QString* error) {
  // A document with no pages fails before the printer is started, so no empty job is sent.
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
  // The printer's resolution is capped at 300 dpi. A 1200 dpi printer gets 300 dpi images, and a
  // 150 dpi one gets 150.
  const double dpi = std::min(300, printer.resolution());
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<Poppler::Page> page(doc.page(i));
    const QImage image = page ? page->renderToImage(dpi, dpi) : QImage();
    // A missing page or a null image ends the painter and reports the page counted from 1, so page
    // index 4 gives "第5页无法打印". Pages already drawn have gone to the printer.
    if (image.isNull()) {
      painter.end();
      if (error) *error = QString("第%1页无法打印").arg(i + 1);
      return false;
    }
    // A new page is started before every page except the first, so no blank page is left at the
    // end.
    if (i > 0) printer.newPage();
    const QRect target = painter.viewport();
    QSize size = image.size();
    // Scales to fit inside the viewport, keeping proportions, and anchors at the top left. A
    // 1000×2000 image on a 4000×4000 viewport is drawn at 2000×4000.
    size.scale(target.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(target.topLeft(), size), image);
  }
  painter.end();
  return true;
}

// A PDF output format with no file name does not count as printing to a file.
bool PrintsToPdfFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

bool WritePdfToFilePrinter(const QString& pdfFile, const QPrinter& printer, int currentPage,
                           QString* error, const std::string& pdfkilnPath) {
  std::string ranges;
  // The range is "from-to", with `to` raised to `from` when it is smaller: 2 to 5 gives "2-5", and
  // 3 to 1 gives "3-3". A current-page print gives "7" for page 7. Any other case leaves the range
  // empty, which means every page.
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
  // A nonzero `notWritten` is a system error code for the target and gets the program's wording.
  // Any other failure shows WritePdfPages' own reason.
  if (error)
    *error = notWritten ? QString::fromStdString(FileNotWrittenText(target, notWritten, "打印"))
                        : "文件无法保存：" + QString::fromStdString(why);
  return false;
}

bool PrintPdfFile(const QString& file, QPrinter& printer, QString* error) {
  // Checks that the file exists before anything else, so the error names the missing path.
  if (!QFileInfo(file).isFile()) {
    if (error) *error = "文件【" + file + "】不存在";
    return false;
  }
  // A print-to-file printer copies the pages without opening the file in Poppler. The current page
  // is passed as 0, so a current-page range copies the whole file.
  if (PrintsToPdfFile(printer)) return WritePdfToFilePrinter(file, printer, 0, error);
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
  // A password-locked document is reported the same way as a damaged one, because this path asks
  // for no password.
  if (!doc || doc->isLocked()) {
    if (error)
      *error = "文件【" + QFileInfo(file).fileName() + "】无法打开，文件已损坏或不是PDF文件";
    return false;
  }
  return PrintPdfDocument(*doc, printer, error);
}

}  // namespace tl
