#pragma once
// Machine serial numbers behind an interface: a Linux reader over /sys and udev's database,
// and a fake for tests. A serial that cannot be read is the empty text.
#include <cstdint>
#include <memory>
#include <string>

namespace tl {

class IDiskSerialReader {
 public:
  virtual ~IDiskSerialReader() = default;
  // The serial number of the first physical disk as exactly 20 characters (padded with
  // blanks on the right, cut at 20); empty on any failure.
  virtual std::string GetDiskSerial() = 0;
  // The serial of the system volume as "XXXX-XXXX" (upper 16 bits, "-", lower 16 bits, upper-case
  // hex); empty on failure.
  virtual std::string GetVolumeSerialC() = 0;
};

// Reads the first physical disk's serial from /sys/block/<disk>/device/serial (or .../serial),
// else from udev's ID_SERIAL_SHORT in /run/udev/data; the first disk is the first non-virtual
// block device in name order (loop, ram, zram, dm- and md devices are skipped). The volume
// serial is the file-system id of "/" (statvfs). Folders are parameters so tests can point the
// reader at a fake tree.
class LinuxDiskSerialReader : public IDiskSerialReader {
 public:
  explicit LinuxDiskSerialReader(std::string sysRoot = "/sys",
                                 std::string udevDataDir = "/run/udev/data",
                                 std::string volumePath = "/");
  std::string GetDiskSerial() override;
  std::string GetVolumeSerialC() override;

 private:
  std::string sysRoot_;
  std::string udevDataDir_;
  std::string volumePath_;
};

// Returns what it was given.
class FakeDiskSerialReader : public IDiskSerialReader {
 public:
  FakeDiskSerialReader(std::string disk, std::string volume)
      : disk_(std::move(disk)), volume_(std::move(volume)) {}
  std::string GetDiskSerial() override { return disk_; }
  std::string GetVolumeSerialC() override { return volume_; }

 private:
  std::string disk_;
  std::string volume_;
};

// Pads (blanks on the right) or cuts a serial to 20 characters; empty stays empty.
std::string FitDiskSerial(std::string serial);
// "XXXX-XXXX" for a 32-bit volume serial.
std::string FormatVolumeSerial(uint32_t serial);

}  // namespace tl
