// Helpers for the Pdfkiln tests: PDFs made with cairo, the real peers (qpdf, pdftotext,
// pdfinfo) run on them, and the library loaded from its file.
#pragma once

#include "pdfkiln/pdfkiln.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

struct PageDef {
  double width = 595;
  double height = 842;
  std::string text;  // drawn near the top left
};

struct OutlineDef {
  std::string title;
  int parent = 0;  // index + 1 of an earlier outline, 0 for top level
  int page = 1;
};

// Writes a PDF with the given pages (and outlines) using cairo and pango.
void MakePdf(const std::string& path, const std::vector<PageDef>& pages,
             const std::vector<OutlineDef>& outlines = {});
// N A4 pages reading "<prefix> page <k>".
void MakeSimplePdf(const std::string& path, int pages, const std::string& prefix);

// Runs a shell command; returns its exit status and fills `out` with stdout.
int Shell(const std::string& command, std::string* out = nullptr);
std::string Quote(const std::string& s);

// pdftotext of one page (from 1), or of the whole file with page 0.
std::string PageText(const std::string& pdf, int page = 0);
// The "Pages:" line of pdfinfo, -1 when pdfinfo fails.
int InfoPages(const std::string& pdf);
// qpdf --check succeeds without warnings.
bool QpdfCheckClean(const std::string& pdf, std::string* report = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);

// A fresh folder under /tmp, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return dir_; }
  std::string operator/(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The exports of the real Pdfkiln.dll, resolved with dlopen/dlsym.
struct Pdfkiln {
  Pdfkiln();
  ~Pdfkiln();
  bool loaded() const { return handle != nullptr; }
  void* Symbol(const char* name) const;
  std::string LastError() const { return PDFLastError_(); }

  void* handle = nullptr;
  std::string error;
  SplitPDFFn SplitPDF_ = nullptr;
  MergePDFFn MergePDF_ = nullptr;
  AddWatermarkPDFFn AddWatermarkPDF_ = nullptr;
  AddPageNumberPDFFn AddPageNumberPDF_ = nullptr;
  GetPDFPageCountFn GetPDFPageCount_ = nullptr;
  BeginBookMarkFn BeginBookMark_ = nullptr;
  ClearBookMarkFn ClearBookMark_ = nullptr;
  AddBookMarkFn AddBookMark_ = nullptr;
  SaveBookMarkFn SaveBookMark_ = nullptr;
  InitBookMarkFn InitBookMark_ = nullptr;
  GetBookCountFn GetBookCount_ = nullptr;
  GetBookMarkFn GetBookMark_ = nullptr;
  FinBookMarkFn FinBookMark_ = nullptr;
  InitPrinterFn InitPrinter_ = nullptr;
  CallBackPrinterDoneFn CallBackPrinterDone_ = nullptr;
  CheckPrinterBusyFn CheckPrinterBusy_ = nullptr;
  AddPrinterTaskFn AddPrinterTask_ = nullptr;
  PDFPrintNameFn PDFPrintName_ = nullptr;
  PDFLastErrorFn PDFLastError_ = nullptr;
};

std::string LibraryPath();

}  // namespace pdftest
