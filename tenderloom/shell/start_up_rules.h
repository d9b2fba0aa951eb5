#pragma once
// Headless rules of the program start: the edition files the splash applies and removes,
// and the application title from Version.ini.
#include <string>

namespace tl {

class AppContext;

// The edition files unpacked from the settings archive into the work folder.
inline constexpr const char* kSetInfoIniName = "setinfo.ini";
inline constexpr const char* kStartJpgName = "start.jpg";
// The largest splash picture read; a bigger file is left out (the splash shows no picture).
inline constexpr size_t kMaxSplashPictureBytes = 32u * 1024 * 1024;

// What the splash takes from the edition files.
struct TEditionFiles {
  std::string pictureBytes;  // start.jpg, empty when absent or too big
  std::string title;         // setinfo.ini title when not empty, else empty
};

// Reads WorkDir + "start.jpg" and WorkDir + "setinfo.ini" (into ctx.setInfo: side, title,
// region; a missing file gives the bid side and no title), then deletes both files. The
// deletion also happens when reading fails. Where the work folder could not take them
// (ctx.heldEditionFiles), the bytes read from the archive are applied instead.
TEditionFiles ApplyEditionFiles(AppContext& ctx);

// The title rule of Version.ini in `appPath`, section SoftVersion: ZBTitle (tender edition) or
// TBTitle (bid edition) + "-" + AreaName + "." + AreaNo + "-" + VersionNo, only when AreaName,
// AreaNo and VersionNo are all not empty (the title part may be empty). Otherwise
// `currentTitle` stays.
std::string VersionTitle(const std::string& appPath, bool tenderSide,
                         const std::string& currentTitle);

// Sets the application title once, at the first window update of the run; later calls keep
// the title already set.
class TTitleOnce {
 public:
  // Returns the title in force after this call.
  const std::string& Apply(const std::string& appPath, bool tenderSide,
                           const std::string& currentTitle);
  bool Fired() const { return fired_; }
  const std::string& Title() const { return title_; }

 private:
  bool fired_ = false;
  std::string title_;
};

}  // namespace tl
