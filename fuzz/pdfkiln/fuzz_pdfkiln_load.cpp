// Feeds arbitrary bytes, as a PDF file, to what the page-count and bookmark-reading exports do:
// they must answer (or refuse) without crashing, hanging or reading out of bounds.
//
// The input goes through a file in a scratch folder of this process's own (mkdtemp), removed
// when the run ends, so runs leave nothing behind and never meet another process's file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "pdfkiln/lh_pdf_operate.h"
#include "pdfkiln/pdf_book_mark.h"

namespace {

std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

void RemoveScratch() {
  const std::string& folder = ScratchFolder();
  if (folder.empty()) return;
  ::unlink((folder + "/input.pdf").c_str());
  ::rmdir(folder.c_str());
}

const std::string& InputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_pdfkiln_XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    ScratchFolder() = tmpl;
    std::atexit(RemoveScratch);
    return tmpl + "/input.pdf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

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
