// Both workbook readers (chosen by the input's first bytes, as for a file) on arbitrary bytes,
// in this process: a workbook or an error, and every cell of a workbook readable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tenderloom/excel/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto wb = tl::excel::ReadWorkbookBytes(
      std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!wb) {
    if (error.empty()) __builtin_trap();  // every refusal names its cause
    return 0;
  }
  size_t total = 0;
  for (size_t s = 0; s < wb->SheetCount(); ++s) {
    total += wb->SheetName(s).size();
    uint32_t rows = std::min<uint32_t>(wb->RowCount(s), 300);
    uint32_t cols = std::min<uint32_t>(wb->ColCount(s), 40);
    for (uint32_t r = 0; r <= rows; ++r)
      for (uint32_t c = 0; c <= cols; ++c) total += wb->Text(s, r, c).size();
  }
  return total == SIZE_MAX ? 1 : 0;
}
