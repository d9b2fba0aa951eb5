// The C interface of Pdfkiln.dll. Each export catches everything: a failure answers the
// export's failure value and leaves its message for PDFLastError.
#include "pdfkiln/pdfkiln.h"

#include "pdfkiln/lh_pdf_creator.h"
#include "pdfkiln/lh_pdf_operate.h"
#include "pdfkiln/pdf_book_mark.h"
#include "pdfkiln/pdf_overlay.h"

#include <exception>
#include <memory>
#include <string>

namespace {

using namespace tl::pdfkiln;

// Everything the library keeps between calls: the bookmark job, the printer and the last error.
// It lives from library load to unload; calls are expected from one thread at a time.
struct PdfkilnContext {
  // Cleared when each guarded call begins, so a successful call leaves it empty.
  std::string lastError;
  // PDFLastError's pointer points into this copy, so later calls that clear lastError do not
  // change text the caller still holds.
  std::string lastErrorOut;  // the copy handed out by PDFLastError
  // The bookmark job used by both the writing and the reading sequence; at most one exists.
  std::unique_ptr<TPDFBookMark> job;
  // Declared before creator, so it is destroyed after it.
  TSystemTickClock clock;
  std::unique_ptr<TLHPDFCreator> creator;
  PdfkilnPrinterDoneProc doneProc = nullptr;
  // Keeps the UTF-16 path alive while the callback runs and after it, until the next completion.
  std::u16string doneFile;
  // Holds the text whose pointer PDFPrintName hands out.
  std::string printName;

  PdfkilnContext() {
    // The lambda captures this; the context is a function-local static that lives until unload, so
    // the capture stays valid for the creator's whole life.
    creator = std::make_unique<TLHPDFCreator>(clock, [] { return std::make_unique<TDirectPDFPrinter>(); });
    creator->SetDoneProc([this](const std::string& file) {
      // With no callback registered, completions are dropped.
      if (!doneProc) return;
      doneFile = Utf8ToUtf16(file);
      doneProc(doneFile.c_str());
    });
  }
};

PdfkilnContext& Ctx() {
  // Built on the first call into the library and destroyed at unload.
  static PdfkilnContext context;
  return context;
}

// A null argument becomes an empty string.
std::string Arg(const char* s) { return s ? std::string(s) : std::string(); }

// Runs `body`, recording `prefix` + the message of whatever it throws.
template <class R, class F>
R Guarded(const char* prefix, R failure, F body) {
  PdfkilnContext& c = Ctx();
  c.lastError.clear();
  try {
    // A body may set lastError itself, through Result, and still return normally; the exception
    // path overwrites that text.
    return body(c);
  } catch (const std::exception& e) {
    c.lastError = std::string(prefix) + e.what();
  } catch (...) {
    c.lastError = std::string(prefix) + "unknown error";
  }
  return failure;
}

PdfkilnBool Bool(bool b) { return b ? 1 : 0; }

// A plain refusal (no exception) still says why.
PdfkilnBool Result(PdfkilnContext& c, const char* prefix, bool ok, const std::string& why) {
  // A refusal with an empty reason returns 0 while lastError stays empty.
  if (!ok && !why.empty()) c.lastError = std::string(prefix) + why;
  return Bool(ok);
}

constexpr const char* kSplit = "拆分PDF异常：";
constexpr const char* kMerge = "合并PDF异常：";
constexpr const char* kWatermark = "增加水印异常：";
constexpr const char* kPageNumber = "增加页码异常：";
constexpr const char* kPageCount = "取页数异常：";
constexpr const char* kBookMark = "书签异常：";
constexpr const char* kPrinter = "打印机异常：";

}  // namespace

PDFKILN_API PdfkilnBool SplitPDF(const char* PDFFile, const char* RangeList, const char* OutPDFFile) {
  return Guarded(kSplit, PdfkilnBool(0), [&](PdfkilnContext& c) {
    TLHPDFOperate op;
    bool ok = op.Split(Arg(PDFFile), Arg(RangeList), Arg(OutPDFFile));
    return Result(c, kSplit, ok, op.Message());
  });
}

PDFKILN_API PdfkilnBool MergePDF(const char* const* Files, int32_t High, const char* OutFile) {
  return Guarded(kMerge, PdfkilnBool(0), [&](PdfkilnContext& c) {
    TLHPDFOperate op;
    // High = -1 means no files, and Files may then be null. Example: High = 2 reads Files[0],
    // Files[1] and Files[2].
    if (High >= 0 && !Files) throw std::runtime_error("no file list given");
    for (int32_t i = 0; i <= High; ++i) op.AddFile(Arg(Files[i]));
    bool ok = op.Merge(Arg(OutFile));
    return Result(c, kMerge, ok, op.Message());
  });
}

PDFKILN_API PdfkilnBool AddWatermarkPDF(const char* PDFFile, const char* Text, int32_t FontSize,
                                        int32_t Transparency) {
  return Guarded(kWatermark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    TLHPDFOperate op;
    bool ok = op.AddWatermark(Arg(PDFFile), Arg(Text), FontSize, Transparency);
    return Result(c, kWatermark, ok, op.Message());
  });
}

PDFKILN_API PdfkilnBool AddPageNumberPDF(const char* PDFFile, int32_t IncludeFirstPage) {
  return Guarded(kPageNumber, PdfkilnBool(0), [&](PdfkilnContext& c) {
    TLHPDFOperate op;
    // Example: 0x100 counts as 0, so the first page stays unnumbered.
    bool ok = op.AddPageNumber(Arg(PDFFile), (IncludeFirstPage & 0xFF) != 0);
    return Result(c, kPageNumber, ok, op.Message());
  });
}

PDFKILN_API int32_t GetPDFPageCount(const char* PDFFile) {
  return Guarded(kPageCount, int32_t(0), [&](PdfkilnContext& c) {
    TLHPDFOperate op;
    int32_t n = op.GetPageCount(Arg(PDFFile));
    // A count of 0 records an error only when the operation gave a message.
    if (n == 0 && !op.Message().empty()) c.lastError = std::string(kPageCount) + op.Message();
    return n;
  });
}

PDFKILN_API PdfkilnBool BeginBookMark(const char* PDFFile) {
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    // The old job is dropped before the new one is built, so if building throws, no job remains.
    c.job.reset();  // an open job is dropped without saving
    auto job = std::make_unique<TPDFBookMark>();
    job->SetFileName(Arg(PDFFile));
    c.job = std::move(job);
    return Bool(true);
  });
}

PDFKILN_API PdfkilnBool ClearBookMark(void) {
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    if (!c.job) return Result(c, kBookMark, false, "no bookmark job is open");
    bool ok = c.job->ClearBookMark();
    return Result(c, kBookMark, ok, c.job->Message());
  });
}

PDFKILN_API int32_t AddBookMark(const char* Title, int32_t ParentId, int32_t PageNum) {
  return Guarded(kBookMark, int32_t(0), [&](PdfkilnContext& c) {
    if (!c.job) {
      c.lastError = std::string(kBookMark) + "no bookmark job is open";
      // An exception gives 0 instead, through Guarded's failure value.
      return int32_t(-1);
    }
    int32_t id = c.job->AddBookMark(Arg(Title), ParentId, PageNum);
    if (id == 0) c.lastError = std::string(kBookMark) + c.job->Message();
    return id;
  });
}

PDFKILN_API PdfkilnBool SaveBookMark(const char* OutFile) {
  PdfkilnContext& c = Ctx();
  // The job ends whatever the save does.
  std::unique_ptr<TPDFBookMark> job = std::move(c.job);
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& cc) {
    if (!job) return Result(cc, kBookMark, false, "no bookmark job is open");
    bool ok = job->SaveBookMark(Arg(OutFile));
    return Result(cc, kBookMark, ok, job->Message());
  });
}

PDFKILN_API PdfkilnBool InitBookMark(const char* PDFFile) {
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    c.job.reset();
    c.job = std::make_unique<TPDFBookMark>();
    bool ok = c.job->Init(Arg(PDFFile));  // an unreadable file leaves a job with no entries
    return Result(c, kBookMark, ok, c.job->Message());
  });
}

PDFKILN_API int32_t GetBookCount(void) {
  // The failure value -1 matches the no-job answer.
  return Guarded(kBookMark, int32_t(-1), [&](PdfkilnContext& c) {
    if (!c.job) {
      c.lastError = std::string(kBookMark) + "no bookmark job is open";
      return int32_t(-1);
    }
    return c.job->GetBookCount();
  });
}

PDFKILN_API PdfkilnBool GetBookMark(int32_t Index, int32_t* ParentId, int32_t* PageNo, const char16_t** Title) {
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    if (!c.job) return Result(c, kBookMark, false, "no bookmark job is open");
    int32_t parent = 0, page = 0;
    const char16_t* title = nullptr;
    bool ok = c.job->GetBookMark(Index, parent, page, title);
    // Each out pointer may be null, and those given are written even when ok is false; Title
    // points into the job, so it is valid only until the job is reset.
    if (ParentId) *ParentId = parent;
    if (PageNo) *PageNo = page;
    if (Title) *Title = title;
    // A false answer sets no message here.
    return Bool(ok);
  });
}

PDFKILN_API PdfkilnBool FinBookMark(void) {
  return Guarded(kBookMark, PdfkilnBool(0), [&](PdfkilnContext& c) {
    if (!c.job) return Result(c, kBookMark, false, "no bookmark job is open");
    c.job->Close();
    c.job.reset();
    return Bool(true);
  });
}

PDFKILN_API void InitPrinter(void) {
  // The int failure value only satisfies Guarded's template; the void export drops it.
  Guarded(kPrinter, 0, [&](PdfkilnContext& c) {
    c.creator->InitSaverObj();
    return 0;
  });
}

PDFKILN_API void CallBackPrinterDone(PdfkilnPrinterDoneProc Proc) {
  Guarded(kPrinter, 0, [&](PdfkilnContext& c) {
    // Passing null silences later completions.
    c.doneProc = Proc;
    return 0;
  });
}

PDFKILN_API PdfkilnBool CheckPrinterBusy(void) {
  // An exception answers 0, the same as not busy.
  return Guarded(kPrinter, PdfkilnBool(0), [&](PdfkilnContext& c) { return Bool(c.creator->PrinterBusy()); });
}

PDFKILN_API void AddPrinterTask(const char* PDFFile) {
  Guarded(kPrinter, 0, [&](PdfkilnContext& c) {
    c.creator->CommitPrinter2PDF(Arg(PDFFile));
    return 0;
  });
}

// Not guarded: a failure gives an empty name and leaves no message, and lastError is still
// cleared.
PDFKILN_API const char* PDFPrintName(void) {
  PdfkilnContext& c = Ctx();
  c.lastError.clear();
  try {
    c.printName = c.creator->PrinterName();
  } catch (...) {
    c.printName.clear();
  }
  return c.printName.c_str();
}

PDFKILN_API const char* PDFLastError(void) {
  PdfkilnContext& c = Ctx();
  // lastError is left as it is, so repeated calls give the same message until another call clears
  // it.
  c.lastErrorOut = c.lastError;
  return c.lastErrorOut.c_str();
}
