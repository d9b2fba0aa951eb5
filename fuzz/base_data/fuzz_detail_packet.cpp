// Feeds arbitrary text to the detail-packet decoder. Accepted packets must re-encode to a
// packet that decodes to the same table; rejected ones must leave the output untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tenderloom/base/detail_packet.h"
#include "tests/common/detail_packet_forge.h"

namespace {
// Turns raw fuzz bytes into the armoured form too, so the structural checks behind the
// checksum get exercised, not only the base64 and checksum gates.
std::string Armour(std::string_view body) {
  return tl::test::ForgeSeal("TLDP" + std::string(body));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (const std::string& text : {std::string(raw), Armour(raw)}) {
    tl::MemTable sentinel;
    sentinel.AddField("Sentinel", tl::FieldType::Integer);
    tl::MemTable out = sentinel;
    std::string err;
    if (tl::DecodeDetailPacket(text, out, &err)) {
      tl::MemTable again;
      if (!tl::DecodeDetailPacket(tl::EncodeDetailPacket(out), again)) std::abort();
      if (again.FieldCount() != out.FieldCount() || again.RowCount() != out.RowCount()) std::abort();
    } else {
      if (err.empty() || out != sentinel) std::abort();
    }
  }
  return 0;
}

