#pragma once
// The machine fingerprint: serial of the first physical disk, processor id, baseboard serial
// and MAC of the first adapter with an IP address, joined by the separator from Config.ini.
// The parts are personal data: they go into the index file and exports only, never into the
// log or an error message.
#include <cstdint>
#include <memory>
#include <string>

namespace tl {

class IDiskSerialReader;

class IMachineInfo {
 public:
  virtual ~IMachineInfo() = default;
  // Serial of the first physical disk, cut at the first zero byte and trimmed; " " (one blank)
  // when it cannot be read.
  virtual std::string GetPhysicalDriveSerial() = 0;
  // Processor id of processor `index` (16 hex digits: the feature and signature words); empty
  // when unknown.
  virtual std::string GetProcessorId(int index) = 0;
  // Baseboard serial number; empty when it cannot be read.
  virtual std::string GetBaseBoardSerial() = 0;
  // MAC ("AA:BB:CC:DD:EE:FF") of the first adapter that has an IP address, after passing over
  // `skip` such adapters; empty when none. At most 100 adapters are examined.
  virtual std::string GetFirstIpAdapterMac(int skip) = 0;
};

// Linux readers: the disk through IDiskSerialReader (/sys and udev), the processor through
// cpuid, the board through <sysRoot>/class/dmi/id/board_serial, adapters through getifaddrs.
class LinuxMachineInfo : public IMachineInfo {
 public:
  explicit LinuxMachineInfo(std::string sysRoot = "/sys",
                            std::string udevDataDir = "/run/udev/data");
  ~LinuxMachineInfo() override;
  std::string GetPhysicalDriveSerial() override;
  std::string GetProcessorId(int index) override;
  std::string GetBaseBoardSerial() override;
  std::string GetFirstIpAdapterMac(int skip) override;

 private:
  std::string sysRoot_;
  std::unique_ptr<IDiskSerialReader> disk_;
};

// Returns what it was given (tests).
class FakeMachineInfo : public IMachineInfo {
 public:
  std::string disk = " ", cpu, board, mac;
  std::string GetPhysicalDriveSerial() override { return disk; }
  std::string GetProcessorId(int index) override { return index == 0 ? cpu : std::string(); }
  std::string GetBaseBoardSerial() override { return board; }
  std::string GetFirstIpAdapterMac(int skip) override { return skip == 0 ? mac : std::string(); }
};

// The separator of the fingerprint parts: Config.ini [Other] HardWareInfoDelimiter, " " when
// missing or empty. Read again when asked to or when nothing was read yet.
class THardwareInfoDelimiter {
 public:
  explicit THardwareInfoDelimiter(std::string appPath) : appPath_(std::move(appPath)) {}
  const std::string& Get(bool reread);

 private:
  std::string appPath_;
  std::string cache_;
};

// disk + D + cpu + D + board + D + mac (each part trimmed). The separators are always there,
// so the result always holds three of them.
std::string GetMachineFingerprint(IMachineInfo& info, THardwareInfoDelimiter& delimiter);

// The processor id of the cpuid leaf-1 words: EDX then EAX, eight upper-case hex digits each.
std::string FormatProcessorId(uint32_t edx, uint32_t eax);

}  // namespace tl
