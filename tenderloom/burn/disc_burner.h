#pragma once
// The CD/DVD writing component of the burn window: drives, the disc test, the image of a folder
// and the write, over libburn and libisofs. The write runs on a thread of its own and reports its
// progress and its end through callbacks (called on that thread).
//
// Besides real drives, a device may be an image file: libburn's "stdio:" pseudo-drive writes the
// same ISO image into a file (for other burning software, and for tests).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tl {

// What SetupBurner gives the component before a disc is written.
struct TBurnSettings {
  int speed = 0;              // 0: the drive's fastest
  bool joliet = true;         // Joliet names (Chinese file names as they are)
  bool underrunProof = true;  // buffer-underrun protection
  bool opc = true;            // optimum power calibration
  std::string volumeLabel;    // UTF-8; cut to what the image format holds
  bool finalize = false;      // false: the disc stays open for later sessions
};

class IDiscBurner {
 public:
  virtual ~IDiscBurner() = default;
  // Starts the drive interface; false when it is not available.
  virtual bool Initialize() = 0;
  // Display names of the devices, in order.
  virtual std::vector<std::string> Devices() = 0;
  virtual bool SelectDevice(int index) = 0;
  // Whether a writable disc is in the selected drive, waiting at most `timeoutMs`.
  virtual bool DiscReady(int timeoutMs) = 0;
  // A new image of the files of `folder` (recursively) under the root; the counts of files and
  // folders it holds. False with a reason when the folder cannot be read.
  virtual bool BuildImage(const std::string& folder, int* files, int* folders,
                          std::string* error) = 0;
  // Starts writing the image with `settings`; `debug` receives texts while it runs, `done`
  // exactly once at the end (ok, and the error text when not). False when it cannot start.
  virtual bool StartWrite(const TBurnSettings& settings,
                          std::function<void(const std::string&)> debug,
                          std::function<void(bool ok, const std::string& error)> done) = 0;
  virtual void Eject() = 0;
};

// libburn and libisofs. `imageFiles`: paths offered as image-file devices after the real drives
// ("映像文件: <path>"); `scanDrives` false lists those only.
std::unique_ptr<IDiscBurner> MakeLibBurnBurner(std::vector<std::string> imageFiles,
                                               bool scanDrives = true);

}  // namespace tl
