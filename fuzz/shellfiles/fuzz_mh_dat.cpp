// MH.dat (name groups, GBK, one group a line, words separated by ",") as the searches read it:
// the group of a name. Input: byte 0 the name's length, then the name (UTF-8), the rest the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/shell/mh_dat.h"

namespace {

std::string ScratchFolder() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  const std::string dir = (base / ("tl_fuzz_mh_" + std::to_string(::getpid()))).string() + "/";
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = ScratchFolder();
  if (size < 1) return 0;
  const size_t nameLen = std::min<size_t>(data[0], size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, nameLen);
  const std::string_view file(reinterpret_cast<const char*>(data) + 1 + nameLen,
                              size - 1 - nameLen);
  if (!tl::WriteFileAtomic(dir + "MH.dat", file)) return 0;
  tl::MHDat mh(dir);
  const int group = mh.GroupOf(name);
  if (group < -1) std::abort();
  if (mh.GroupOf(name) != group) std::abort();  // read once and kept: the same answer
  return 0;
}
