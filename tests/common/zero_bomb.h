#pragma once
// Containers made by hand, byte by byte, under the program's record signatures, for the bounds
// on containers from other parties.
//
// WriteZeroBombContainer: one plain member of `size` zero bytes, deflated as runs. zlib packs
// zeros about 1,000 to 1, so a gigabyte takes about a megabyte on disk while the member declares
// its true size and CRC: the shape of an archive that is mostly a bomb.
// WriteForgedContainer: any members of that kind or stored as given, each declaring its true
// size unless told otherwise; nothing is ever held inflated, so a gigabyte costs its megabyte.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tl::test {

struct ForgedMember {
  std::string name;
  uint64_t zeros = 0;                // > 0: that many zero bytes, deflated
  std::string stored;                // otherwise: these bytes, stored as they are
  std::optional<uint32_t> declared;  // the size the headers declare; unset: the true size
};

inline void WriteForgedContainer(const std::string& path,
                                 const std::vector<ForgedMember>& members) {
  auto u16 = [](std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string central;
  uint32_t offset = 0;
  const std::string zeros(size_t(1) << 20, '\0');
  for (const ForgedMember& m : members) {
    std::string packed;
    uLong crc = crc32(0, nullptr, 0);
    uint64_t size = m.stored.size();
    const bool deflated = m.zeros > 0;
    if (deflated) {
      size = m.zeros;
      z_stream z{};
      deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
      std::string buffer(size_t(1) << 16, '\0');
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
    } else {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(m.stored.data()), uInt(m.stored.size()));
      packed = m.stored;
    }
    const uint32_t declared = m.declared ? *m.declared : uint32_t(size);
    // Version needed 20, no flags, method 8 or 0, 1980-01-01 00:00, CRC and sizes, no extra.
    auto common = [&](std::string& s) {
      u16(s, 20), u16(s, 0), u16(s, deflated ? 8 : 0), u16(s, 0), u16(s, 0x21);
      u32(s, uint32_t(crc)), u32(s, uint32_t(packed.size())), u32(s, declared);
      u16(s, uint32_t(m.name.size())), u16(s, 0);
    };
    std::string local = "LH\x03\x04";
    common(local);
    local += m.name;
    central += "LH\x01\x02";
    u16(central, 20);  // made by
    common(central);
    u16(central, 0), u16(central, 0), u16(central, 0);  // comment, disk, internal attributes
    u32(central, 0x20), u32(central, offset);           // archive bit, local header
    central += m.name;
    out << local << packed;
    offset += uint32_t(local.size() + packed.size());
  }
  std::string end = "LH\x05\x06";
  u16(end, 0), u16(end, 0), u16(end, uint32_t(members.size())), u16(end, uint32_t(members.size()));
  u32(end, uint32_t(central.size())), u32(end, offset);
  u16(end, 0);
  out << central << end;
}

inline void WriteZeroBombContainer(const std::string& path, const std::string& memberName,
                                   uint64_t size) {
  WriteForgedContainer(path, {{memberName, size, {}, {}}});
}

// A container of `count` tiny stored members: `first` (when given) and then `prefix` + a number,
// each holding a few bytes. Far inside any bound on bytes, it is all members.
inline void WriteManyMemberContainer(const std::string& path, size_t count,
                                     const std::string& prefix,
                                     const std::vector<std::string>& first = {}) {
  std::vector<ForgedMember> members;
  members.reserve(count);
  for (const std::string& f : first) members.push_back({f, 0, "01234567", {}});
  for (size_t i = members.size(); i < count; ++i)
    members.push_back({prefix + std::to_string(i), 0, "01234567", {}});
  WriteForgedContainer(path, members);
}

}  // namespace tl::test
