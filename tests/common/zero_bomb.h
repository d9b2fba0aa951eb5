#pragma once
// A container made by hand, byte by byte, under the program's record signatures: one plain member
// of `size` zero bytes, deflated as runs. zlib packs zeros about 1,000 to 1, so a
// gigabyte takes about a megabyte on disk while the member declares its true size and CRC: the
// shape of an archive that is mostly a bomb.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tl::test {

inline void WriteZeroBombContainer(const std::string& path, const std::string& memberName,
                                   uint64_t size) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
  const std::string zeros(size_t(1) << 20, '\0');
  std::string packed, buffer(size_t(1) << 16, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (uint64_t left = size;;) {
    const size_t n = size_t(left < zeros.size() ? left : zeros.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(n));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      rc = deflate(&z, flush);
      packed.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  auto u16 = [](std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  // Version needed 20, no flags, method 8, 1980-01-01 00:00, CRC and sizes, no extra field.
  auto common = [&](std::string& s) {
    u16(s, 20), u16(s, 0), u16(s, 8), u16(s, 0), u16(s, 0x21);
    u32(s, uint32_t(crc)), u32(s, uint32_t(packed.size())), u32(s, uint32_t(size));
    u16(s, uint32_t(memberName.size())), u16(s, 0);
  };
  std::string local = "LH\x03\x04";
  common(local);
  local += memberName;
  std::string central = "LH\x01\x02";
  u16(central, 20);  // made by
  common(central);
  u16(central, 0), u16(central, 0), u16(central, 0);  // comment, disk, internal attributes
  u32(central, 0x20), u32(central, 0);                // archive bit, local header at 0
  central += memberName;
  std::string end = "LH\x05\x06";
  u16(end, 0), u16(end, 0), u16(end, 1), u16(end, 1);
  u32(end, uint32_t(central.size())), u32(end, uint32_t(local.size() + packed.size()));
  u16(end, 0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << local << packed << central << end;
}

}  // namespace tl::test
