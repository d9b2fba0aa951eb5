// The package manifest BusConf.xml and the platform document's summary come from outside: both
// readers take any bytes; a member name handed out is always a bare file name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/shell/base_zb_file.h"
#include "tenderloom/shell/bus_conf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tl::fuzz::ScratchPath("BusConf.xml");
  if (!tl::fuzz::WriteScratchFile("BusConf.xml",
                                  std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;
  tl::TBusConf conf;
  if (conf.Load(path)) {
    for (const std::string& name : {tl::BusConfProjectFileName(conf), tl::BusConfPdfFileName(conf)})
      if (!name.empty() && !tl::IsPlainMemberName(name)) std::abort();
    conf.SetRootAttr("prjname", "x");
    conf.SetFile(0, "a.LH", ".LH");
  }
  tl::ReadSummaryProjectName(path);
  return 0;
}
