#include "tenderloom/shell/start_up_rules.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/set_info.h"

namespace tl {
namespace fs = std::filesystem;

namespace {

// Removes the named files of the program's when it goes out of scope, whatever happened before.
// What stands in their place and is not the program's (a link, another user's file, a file bound
// there) stays as it was.
class RemoveOnExit {
 public:
  RemoveOnExit(std::string a, std::string b, std::string root)
      : a_(std::move(a)), b_(std::move(b)), root_(std::move(root)) {}
  ~RemoveOnExit() {
    RemoveOwnFile(a_, root_, {}, nullptr);
    RemoveOwnFile(b_, root_, {}, nullptr);
  }

 private:
  std::string a_, b_, root_;
};

}  // namespace

TEditionFiles ApplyEditionFiles(AppContext& ctx) {
  TEditionFiles out;
  // The files the work folder could not take, read from the archive at start-up.
  if (ctx.heldEditionFiles.held) {
    AppContext::THeldEditionFiles held = std::move(ctx.heldEditionFiles);
    ctx.heldEditionFiles = {};
    if (held.startJpg.size() <= kMaxSplashPictureBytes) out.pictureBytes = std::move(held.startJpg);
    ReadSetInfoBytes(held.setInfoIni, ctx.setInfo);
    out.title = ctx.setInfo.Title;
    return out;
  }
  const std::string picture = ctx.WorkDir() + kStartJpgName;
  const std::string ini = ctx.WorkDir() + kSetInfoIniName;
  RemoveOnExit cleanup(picture, ini, ctx.AppPath());
  // Only the program's own files are read: the edition never comes from a file someone else put
  // there, nor from where a link leads.
  std::error_code ec;
  if (!JudgeOwnPlace(picture, ctx.AppPath())) {
    auto size = fs::file_size(fs::path(picture), ec);
    if (!ec && size > 0 && size <= kMaxSplashPictureBytes) {
      if (!ReadWholeFile(picture, out.pictureBytes)) out.pictureBytes.clear();
    }
  }
  if (!JudgeOwnPlace(ini, ctx.AppPath())) ReadSetInfoIni(ini, ctx.setInfo);
  out.title = ctx.setInfo.Title;
  return out;
}

std::string VersionTitle(const std::string& appPath, bool tenderSide,
                         const std::string& currentTitle) {
  std::string path = appPath + "Version.ini";
  if (auto found = FindFileNoCase(appPath, "Version.ini")) path = *found;
  if (!fs::exists(fs::path(path))) return currentTitle;
  IniFile ini(path);
  const std::string title = ini.ReadString("SoftVersion", tenderSide ? "ZBTitle" : "TBTitle");
  const std::string area = ini.ReadString("SoftVersion", "AreaName");
  const std::string areaNo = ini.ReadString("SoftVersion", "AreaNo");
  const std::string version = ini.ReadString("SoftVersion", "VersionNo");
  if (area.empty() || areaNo.empty() || version.empty()) return currentTitle;
  return title + "-" + area + "." + areaNo + "-" + version;
}

const std::string& TTitleOnce::Apply(const std::string& appPath, bool tenderSide,
                                     const std::string& currentTitle) {
  if (!fired_) {
    fired_ = true;
    title_ = VersionTitle(appPath, tenderSide, currentTitle);
  }
  return title_;
}

}  // namespace tl
