// Fuzzes the archive reader: directory parsing, member extraction with and without a
// password, and member-name checks. The first byte picks the signature set (bit 0) and
// whether a password is tried (bit 1); the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/projectfiles/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  tl::ZipSignatures sigs;
  if (data[0] & 1) tl::SetProgramZipSignatures(sigs);
  const std::string password = (data[0] & 2) ? "pw" : "";
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tl::ZipReader reader(sigs);
  std::string error;
  if (!reader.OpenMemory(bytes, &error)) return 0;
  for (size_t i = 0; i < reader.Entries().size(); ++i) {
    std::vector<std::string> parts;
    tl::SplitMemberName(reader.Entries()[i], parts, &error);
    (void)reader.Entries()[i].IsDirectory();
    (void)reader.Entries()[i].ReadOnly();
    (void)reader.Entries()[i].ModTime();
    uint64_t total = 0;
    reader.Extract(
        i, password,
        [&](const char*, size_t n) {
          total += n;
          return total < (uint64_t(64) << 20);
        },
        &error);
    std::string raw;
    reader.ReadLocalRecord(i, raw, &error);
  }
  return 0;
}
