// Fuzzes the document container's directory reader over a whole file held in memory, and checks
// that every stream it accepts lies inside the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/edf/edf_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tl::edf::EdfDirectory dir;
  std::string error;
  if (!tl::edf::ParseEdfDirectory(bytes, size, &dir, &error)) return 0;
  for (const auto& s : dir.streams) {
    if (s.offset > size || s.length > size - s.offset) __builtin_trap();
    (void)tl::edf::EdfCrc32(bytes.substr(s.offset, s.length));
  }
  for (const auto& p : dir.params) (void)dir.FindParam(p.first);
  return 0;
}
