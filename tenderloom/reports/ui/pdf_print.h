#pragma once
// Printing a PDF: each page drawn by Poppler at the printer's resolution (at most 300 dpi) and
// scaled onto the printer's page, keeping its proportions.
#include <QString>
#include <string>

class QPrinter;
class QWidget;

namespace Poppler {
class Document;
}

namespace tl {

class IUserIO;

// The print dialog over `printer`; false when cancelled. With `io` its 打印到文件 is the
// program's as every other save: the file is proposed where the program's file dialogs start
// (IUserIO::ProposedSavePath of the document's name with ".pdf"), its "..." button opens the
// program's save dialog, and a file that is already there is replaced only after the program's
// own question (ReplaceConfirmed: "文件已存在，是否覆盖 [...] 文件？"); a folder there is refused
// in the program's words and the dialog stays open. Printing to a printer is Qt's as it is.
bool ChoosePrinterDialog(QPrinter& printer, QWidget* parent, IUserIO* io = nullptr);

// Prints every page of `doc`. False with the reason when a page cannot be drawn or the printer
// cannot be started.
bool PrintPdfDocument(Poppler::Document& doc, QPrinter& printer, QString* error = nullptr);

// Opens `file` and prints it; a missing, damaged or locked file gives false with the reason.
// A printer that writes a PDF file gets the file itself (WritePdfToFilePrinter).
bool PrintPdfFile(const QString& file, QPrinter& printer, QString* error = nullptr);

// True when `printer` writes a PDF file rather than printing (the print dialog's "打印到文件").
bool PrintsToPdfFile(const QPrinter& printer);
// For such a printer: the pages of `pdfFile` its print range names — all of them, a page range,
// or `currentPage` (from 1; 0: not known, all pages) — written to its output file as they are,
// with their text and fonts, where drawing them would leave a picture of each page.
// A page range goes through Pdfkiln (`pdfkilnPath`; empty: the binary folder's "Pdfkiln.dll").
bool WritePdfToFilePrinter(const QString& pdfFile, const QPrinter& printer, int currentPage,
                           QString* error = nullptr, const std::string& pdfkilnPath = "");

}  // namespace tl
