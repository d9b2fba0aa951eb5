// MH.dat (name groups, GBK, one group a line, words separated by ",") as the searches read it:
// the group of a name. Input: byte 0 the name's length, then the name (UTF-8), the rest the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/shell/mh_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = tl::fuzz::ScratchFolder();
  if (size < 1) return 0;
  const size_t nameLen = std::min<size_t>(data[0], size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, nameLen);
  const std::string_view file(reinterpret_cast<const char*>(data) + 1 + nameLen,
                              size - 1 - nameLen);
  if (!tl::fuzz::WriteScratchFile("MH.dat", file)) return 0;
  tl::MHDat mh(dir);
  const int group = mh.GroupOf(name);
  if (group < -1) std::abort();
  if (mh.GroupOf(name) != group) std::abort();  // read once and kept: the same answer
  return 0;
}
