// Index-file reading: any bytes give a whole tree or a clean refusal; an accepted file written
// back and read again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tenderloom/project/index_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tl::TIndexFileData d;
  std::string err;
  if (!tl::DecodeIndexFile(bytes, d, &err)) {
    if (err.empty()) std::abort();
    return 0;
  }
  for (auto* n : d.tree.PreOrder()) {
    if (n->level == 1 && !tl::IsSafeFileId(n->unit->UnitId)) std::abort();
    if (n->level == 2 && !tl::IsSafeFileId(n->specialty->FileId)) std::abort();
  }
  std::string again = tl::EncodeIndexFile(d.tree, d.header);
  tl::TIndexFileData d2;
  if (!tl::DecodeIndexFile(again, d2)) std::abort();
  if (tl::EncodeIndexFile(d2.tree, d2.header) != again) std::abort();
  return 0;
}
