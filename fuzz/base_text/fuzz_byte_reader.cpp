// Record readers are driven by lengths found in the data: none may read outside it.
#include <cstdint>
#include <string_view>

#include "tenderloom/base/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tl::ByteReader r(data, size);
  // Seek can move backwards, so bound the number of steps.
  for (int steps = 0; steps < 10000 && r.ok() && r.remaining() > 0; ++steps) {
    switch (r.U8() % 7) {
      case 0: (void)r.LenPrefixed32(); break;
      case 1: (void)r.ShortString(r.U8()); break;
      case 2: (void)r.FixedChars(r.U8()); break;
      case 3: (void)r.F64(); break;
      case 4: r.Skip(r.U16()); break;
      case 5: r.Seek(r.U32()); break;
      default: (void)r.I64(); break;
    }
  }
  return 0;
}
