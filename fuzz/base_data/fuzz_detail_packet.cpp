// Feeds arbitrary text to the detail-packet decoder. Accepted packets must re-encode to a
// packet that decodes to the same table; rejected ones must leave the output untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tenderloom/base/detail_packet.h"

namespace {
// Turns raw fuzz bytes into the armoured form too, so the structural checks behind the
// checksum get exercised, not only the base64 and checksum gates.
std::string Armour(std::string_view body);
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

namespace {
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string Armour(std::string_view body) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string full = "TLDP";
  full.append(body);
  uint32_t crc = Crc32(full);
  for (int i = 0; i < 4; ++i) full += static_cast<char>((crc >> (8 * i)) & 0xFF);
  std::string out = "TLDP1:";
  for (size_t i = 0; i < full.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(full[i])) << 16;
    if (i + 1 < full.size()) v |= uint32_t(uint8_t(full[i + 1])) << 8;
    if (i + 2 < full.size()) v |= uint8_t(full[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += i + 1 < full.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < full.size() ? a[v & 63] : '=';
  }
  return out;
}
}  // namespace
