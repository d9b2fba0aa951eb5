/*
 * Reads machine serials from folders given at construction, so tests can point the reader at fake
 * trees. GetDiskSerial lists the block devices, drops virtual ones and takes the first name in
 * sorted order. It tries that disk's serial files, then the udev record found through its device
 * number, then cleans and fits the result to 20 characters. GetVolumeSerialC formats the low 32
 * bits of the file-system id of the volume path.
 */
#include "tenderloom/shell/disk_serial.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tenderloom/base/text_util.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

std::string ReadSmallFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  // At most 4096 bytes are read. A missing file gives empty, so the caller moves on to its next
  // source.
  std::string s(4096, '\0');
  in.read(s.data(), std::streamsize(s.size()));
  s.resize(size_t(in.gcount()));
  return s;
}

// Keeps printable ASCII only: the serial ends up in a fingerprint text.
std::string Printable(std::string s) {
  // Bytes of 0x80 and above are removed whether char is signed (below 0x20) or unsigned (above
  // 0x7E).
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c < 0x20 || c > 0x7E; }), s.end());
  return s;
}

// These are prefix matches: "sr" drops sr0, and "md" drops any name that begins with md.
bool IsVirtualDisk(const std::string& name) {
  for (const char* prefix : {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

std::string FitDiskSerial(std::string serial) {
  if (serial.empty()) return serial;
  // For example, "ABC" becomes "ABC" plus 17 blanks, and a 25-character serial keeps its first 20.
  serial.resize(20, ' ');
  return serial;
}

std::string FormatVolumeSerial(uint32_t serial) {
  char buf[16];
  // For example, 0x1A2B3C4D gives "1A2B-3C4D".
  std::snprintf(buf, sizeof buf, "%04X-%04X", unsigned(serial >> 16), unsigned(serial & 0xFFFF));
  return buf;
}

LinuxDiskSerialReader::LinuxDiskSerialReader(std::string sysRoot, std::string udevDataDir,
                                             std::string volumePath)
    : sysRoot_(std::move(sysRoot)),
      udevDataDir_(std::move(udevDataDir)),
      volumePath_(std::move(volumePath)) {}

std::string LinuxDiskSerialReader::GetDiskSerial() {
  std::error_code ec;
  std::vector<std::string> disks;
  // An iteration error stops the listing and keeps the names found so far. A missing folder leaves
  // the list empty.
  for (fs::directory_iterator it(fs::path(sysRoot_) / "block", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsVirtualDisk(name)) disks.push_back(name);
  }
  if (disks.empty()) return {};
  // The sort is by bytes, so "nvme0n1" comes before "sda". Only this one disk is examined; if it
  // has no serial, no other disk is tried.
  std::sort(disks.begin(), disks.end());
  const fs::path dev = fs::path(sysRoot_) / "block" / disks.front();
  for (const fs::path& p : {dev / "device" / "serial", dev / "serial"}) {
    std::string s = Printable(TrimWhitespace(ReadSmallFile(p)));
    if (!s.empty()) return FitDiskSerial(s);
  }
  // udev's database: b<major>:<minor> holds "E:ID_SERIAL_SHORT=..." lines.
  std::string majMin = TrimWhitespace(ReadSmallFile(dev / "dev"));
  if (majMin.empty()) return {};
  std::string db = ReadSmallFile(fs::path(udevDataDir_) / ("b" + majMin));
  const std::string key = "E:ID_SERIAL_SHORT=";
  size_t p = db.find(key);
  if (p == std::string::npos) return {};
  size_t e = db.find('\n', p);
  // The value runs to the end of its line, or to the end of the text when no newline follows. If
  // cleaning leaves it empty, FitDiskSerial returns empty.
  std::string s = Printable(TrimWhitespace(
      db.substr(p + key.size(), e == std::string::npos ? std::string::npos : e - p - key.size())));
  return FitDiskSerial(s);
}

std::string LinuxDiskSerialReader::GetVolumeSerialC() {
  struct statvfs st {};
  if (::statvfs(volumePath_.c_str(), &st) != 0) return {};
  // Only the low 32 bits of the id are kept, and an id of zero counts as unreadable.
  const uint32_t serial = uint32_t(st.f_fsid & 0xFFFFFFFFu);
  if (serial == 0) return {};
  return FormatVolumeSerial(serial);
}

}  // namespace tl
