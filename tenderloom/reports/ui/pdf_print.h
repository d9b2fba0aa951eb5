#pragma once
// Printing a PDF: each page drawn by Poppler at the printer's resolution (at most 300 dpi) and
// scaled onto the printer's page, keeping its proportions.
#include <QString>

class QPrinter;
class QWidget;

namespace Poppler {
class Document;
}

namespace tl {

// The print dialog over `printer`; false when cancelled.
bool ChoosePrinterDialog(QPrinter& printer, QWidget* parent);

// Prints every page of `doc`. False with the reason when a page cannot be drawn or the printer
// cannot be started.
bool PrintPdfDocument(Poppler::Document& doc, QPrinter& printer, QString* error = nullptr);

// Opens `file` and prints it; a missing, damaged or locked file gives false with the reason.
bool PrintPdfFile(const QString& file, QPrinter& printer, QString* error = nullptr);

}  // namespace tl
