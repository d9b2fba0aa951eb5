// Feeds arbitrary bytes, as a PDF file, to what the page-count and bookmark-reading exports do:
// they must answer (or refuse) without crashing, hanging or reading out of bounds.
//
// The input goes through a file in the process's scratch folder (fuzz/common/fuzz_scratch.h).
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "pdfkiln/lh_pdf_operate.h"
#include "pdfkiln/pdf_book_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tl::fuzz::ScratchPath("input.pdf");
  if (!tl::fuzz::WriteScratchFile("input.pdf",
                                  std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;

  try {
    tl::pdfkiln::TLHPDFOperate op;
    (void)op.GetPageCount(path);
  } catch (const std::exception&) {
  }

  tl::pdfkiln::TPDFBookMark job;
  if (job.Init(path)) {
    for (int32_t i = 0; i < job.GetBookCount(); ++i) {
      int32_t parent = 0, page = 0;
      const char16_t* title = nullptr;
      job.GetBookMark(i, parent, page, title);
      while (title && *title) ++title;  // the title is a terminated string
    }
  }
  job.Close();
  return 0;
}
