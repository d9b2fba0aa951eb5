/*
 * Picks the open dialog's filter and a generated file's extension from the edition flags, and
 * splits paths into extension and stem through std::filesystem. It also reads the package settings
 * from Config.ini in the program folder. Both package readers look the file up by name without
 * regard to letter case and otherwise fall back to the exact name under AppPath. When the file or
 * its key is missing they return their defaults.
 */
#include "tenderloom/shell/output_files.h"

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/set_info.h"

namespace tl {

std::string OpenProjectFilter(const AppSettings& settings, const TsetInfo& info) {
  const bool tender = info.TenderSide;
  std::string filter = "LH文件（*.LH;*.LHZ;*.LHB;*.LHT）|*.LH;*.LHZ;*.LHB;*.LHT";
  // Each later test overwrites the filter, so when several flags are set the regional edition wins
  // over FileToZBS, which wins over IsZhenHai or IsWenLing.
  if (settings.IsZhenHai || settings.IsWenLing)
    filter = tender ? "LH文件（*.招标文件;*.补充文件;*.LH）|*.招标文件;*.补充文件;*.LH"
                    : "LH文件（*.招标文件;*.补充文件;*.投标文件;*.LH）|*.招标文件;*.补充文件;*."
                      "投标文件;*.LH";
  if (settings.FileToZBS)
    filter = tender ? "LH文件（*.zbs;*LH）|*.zbs;*.LH"
                    : "LH文件（*.招标文件;*.补充文件;*.tbs;*.LH）|*.招标文件;*.补充文件;*.tbs;*.LH";
  if (IsRegionalEdition(info))
    filter =
        "LH文件（*.LH;*.招标文件;*.变更文件;*.投标文件）|*.LH;*.招标文件;*.变更文件;*.投标文件";
  return filter;
}

std::string OutputExtension(uint8_t fileState, bool regional, bool package) {
  // The package edition ignores the regional flag: 253 gives ".zbs", while 254 and 255 give
  // ".tbs".
  if (package) return fileState <= 253 ? ".zbs" : ".tbs";
  if (regional) return fileState == 1 ? ".招标文件" : fileState == 255 ? ".投标文件" : ".变更文件";
  return fileState == 1 ? ".LHZ" : fileState == 255 ? ".LHT" : ".LHB";
}

bool IsTenderPlatformDocument(const std::string& ext) {
  return ext == ".招标文件" || ext == ".补充文件";
}

std::string FileExtension(const std::string& path) {
  // extension() keeps only the part after the last dot, so "a.b.LHZ" gives ".LHZ"; a name made
  // only of a leading dot and letters, such as ".LH", has no extension.
  return std::filesystem::path(path).extension().string();
}

std::string FileStem(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

std::string PackagePassword(const AppContext& ctx) {
  std::string path = ctx.AppPath() + "Config.ini";
  if (auto found = FindFileNoCase(ctx.AppPath(), "Config.ini")) path = *found;
  return IniFile(path).ReadString("Other", "PackagePassword", "kq5837");
}

uint64_t PackageMaxUnpackedSize(const AppContext& ctx) {
  // The shift by 20 truncates the default byte count to whole megabytes.
  constexpr int64_t kDefaultMegabytes = int64_t(kDefaultMaxUnpackedSize >> 20);
  std::string path = ctx.AppPath() + "Config.ini";
  if (auto found = FindFileNoCase(ctx.AppPath(), "Config.ini")) path = *found;
  int64_t mb = IniFile(path).ReadInteger("Other", "PackageMaxSize", kDefaultMegabytes);
  // A count above 2^40 megabytes is also replaced, which keeps the shift below within 64 bits:
  // 2^40 shifted by 20 is 2^60.
  if (mb < 1 || mb > (int64_t(1) << 40)) mb = kDefaultMegabytes;
  return uint64_t(mb) << 20;
}

}  // namespace tl
