// TLHPDFOperate: the stateless PDF document operations behind SplitPDF, MergePDF,
// AddWatermarkPDF, AddPageNumberPDF and GetPDFPageCount. Each export makes one, uses it once and
// drops it.
//
// A result of false with no exception is a plain refusal (missing file, empty text, no font);
// Message() then says why. Damaged, password-protected or unreadable PDFs and failed saves throw
// std::exception with a message; the export layer turns both into its failure value and a
// last-error text.
#pragma once

#include <string>
#include <vector>

namespace tl::pdfkiln {

class TLHPDFOperate {
 public:
  TLHPDFOperate() = default;

  // Adds a file to the list that Merge joins, in order.
  void AddFile(const std::string& FileName);

  // Joins the listed files that exist into AOutFileName, pages in list order. An existing
  // AOutFileName is deleted first (unless it is one of the inputs, which is then replaced only
  // by a finished result). One existing file is copied as it is; none gives false. The list is
  // cleared afterwards. Result: AOutFileName exists.
  bool Merge(const std::string& AOutFileName);

  // Writes the pages of PDFFile named by Splitstr (page_range.h) to OutPDFFile, in document
  // order. An existing OutPDFFile is deleted first (unless it is PDFFile itself). Result:
  // OutPDFFile exists.
  bool Split(const std::string& PDFFile, const std::string& Splitstr, const std::string& OutPDFFile);

  // Stamps WatermarkText over every page: red outline letters of FontSize points, Transparency
  // percent transparent, on nine lines rising at 45 degrees from the left edge. Saves in place.
  bool AddWatermark(const std::string& PDFFile, const std::string& WatermarkText, int FontSize,
                    int Transparency);

  // Numbers the pages 15 points above the bottom edge, starting at the middle of the width, in
  // 8-point text. Without IncludeFirstPage the first page is skipped and the second shows 1.
  // Saves in place.
  bool AddPageNumber(const std::string& PDFFile, bool IncludeFirstPage);

  // The page count, 0 for a missing file.
  int GetPageCount(const std::string& PDFFile);

  // Why the last call answered false without throwing (empty otherwise).
  const std::string& Message() const { return FMessage; }

 private:
  bool Refuse(std::string why);

  std::vector<std::string> FFileList;
  std::string FMessage;
};

}  // namespace tl::pdfkiln
