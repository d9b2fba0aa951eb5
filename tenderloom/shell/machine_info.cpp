/*
 * Gathers the four hardware parts of the machine fingerprint on Linux and joins them.
 * LinuxMachineInfo reads the disk serial through a reader built on the same sys root, the
 * processor id from cpuid leaf 1, the board serial from the DMI file, and the MAC through
 * getifaddrs. GetMachineFingerprint trims each part and joins them with the separator that
 * THardwareInfoDelimiter caches from Config.ini.
 */
#include "tenderloom/shell/machine_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#if defined(__linux__)
#include <linux/if_packet.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/disk_serial.h"

namespace tl {

namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string line;
  std::getline(in, line);
  // The line is capped at 256 characters, so an unexpectedly long file still yields a short part.
  if (line.size() > 256) line.resize(256);
  return line;
}

}  // namespace

std::string FormatProcessorId(uint32_t edx, uint32_t eax) {
  char buf[20];
  // Sixteen hex digits plus the terminator fit in buf. For example, edx=0xBFEBFBFF and
  // eax=0x000306A9 give "BFEBFBFF000306A9".
  std::snprintf(buf, sizeof buf, "%08X%08X", edx, eax);
  return buf;
}

// sysRoot_ is declared before disk_, so sysRoot is copied before the reader's construction moves
// it.
LinuxMachineInfo::LinuxMachineInfo(std::string sysRoot, std::string udevDataDir)
    : sysRoot_(sysRoot),
      disk_(std::make_unique<LinuxDiskSerialReader>(std::move(sysRoot), std::move(udevDataDir))) {}

LinuxMachineInfo::~LinuxMachineInfo() = default;

std::string LinuxMachineInfo::GetPhysicalDriveSerial() {
  std::string s = disk_->GetDiskSerial();
  // The serial is cut at the first zero byte, so "AB\0\0" becomes "AB". An empty result becomes "
  // ", which keeps the part non-empty.
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  s = TrimWhitespace(s);
  return s.empty() ? std::string(" ") : s;
}

std::string LinuxMachineInfo::GetProcessorId(int index) {
  if (index != 0) return {};
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when leaf 1 is not supported, and an empty id follows.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return {};
  return FormatProcessorId(edx, eax);
#else
  return {};
#endif
}

std::string LinuxMachineInfo::GetBaseBoardSerial() {
  return TrimWhitespace(ReadFirstLine(sysRoot_ + "/class/dmi/id/board_serial"));
}

std::string LinuxMachineInfo::GetFirstIpAdapterMac(int skip) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0 || !list) return {};
  // Adapters in the order the system lists them; an adapter qualifies when it has an IPv4 or
  // IPv6 address and is not the loopback device.
  std::vector<std::string> order;
  std::map<std::string, bool> hasIp;
  std::map<std::string, std::string> mac;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries without a name or address are skipped, as are loopback entries.
    if (!a->ifa_name || !a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    std::string name = a->ifa_name;
    if (!hasIp.count(name)) {
      // After 100 names, entries of new adapters are dropped, but entries of adapters already
      // listed are still read.
      if (order.size() >= 100) continue;
      order.push_back(name);
      hasIp[name] = false;
    }
    int fam = a->ifa_addr->sa_family;
    if (fam == AF_INET || fam == AF_INET6) hasIp[name] = true;
#if defined(__linux__)
    // AF_PACKET entries carry the link-layer address; only 6-byte addresses are formatted.
    if (fam == AF_PACKET) {
      auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      if (ll->sll_halen == 6) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0],
                      ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                      ll->sll_addr[5]);
        mac[name] = buf;
      }
    }
#endif
  }
  // The names and MACs were copied into strings, so the system list is not needed for the
  // selection below.
  freeifaddrs(list);
  int passed = 0;
  for (const std::string& name : order) {
    if (!hasIp[name]) continue;
    // With skip=1, the second adapter that has an IP is chosen. If it has no MAC the result is
    // empty, and the search does not go on to the next adapter.
    if (passed++ < skip) continue;
    return mac.count(name) ? mac[name] : std::string();
  }
  return {};
}

const std::string& THardwareInfoDelimiter::Get(bool reread) {
  // An empty cache means nothing has been read yet, because a read never leaves it empty.
  if (reread || cache_.empty()) {
    IniFile ini(ConfigIniPath(appPath_));
    cache_ = ini.ReadString("Other", "HardWareInfoDelimiter", " ");
    if (cache_.empty()) cache_.assign(1, ' ');
  }
  return cache_;
}

std::string GetMachineFingerprint(IMachineInfo& info, THardwareInfoDelimiter& delimiter) {
  // The first call rereads Config.ini and the second reuses that value, so both separators are the
  // same and the file is read once per fingerprint.
  const std::string d1 = delimiter.Get(true);
  const std::string d2 = delimiter.Get(false);
  return TrimWhitespace(info.GetPhysicalDriveSerial()) + d1 +
         TrimWhitespace(info.GetProcessorId(0)) + d2 + TrimWhitespace(info.GetBaseBoardSerial()) +
         d2 + TrimWhitespace(info.GetFirstIpAdapterMac(0));
}

}  // namespace tl
