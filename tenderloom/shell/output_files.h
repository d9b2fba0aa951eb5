#pragma once
// File kinds of the main window's open and generate commands: which extensions an edition opens
// and which one a generated file takes. Extensions compare exactly (letter case counts) unless a
// rule says otherwise.
#include <cstdint>
#include <string>

namespace tl {

class AppContext;
struct AppSettings;
struct TsetInfo;

// The open dialog's filter by edition (normal, 镇海/温岭, package, regional; the later wins).
std::string OpenProjectFilter(const AppSettings& settings, const TsetInfo& info);

// The extension of a generated file for the new FileState: normal 1 ".LHZ", 255 ".LHT", else
// ".LHB"; regional 1 ".招标文件", 255 ".投标文件", else ".变更文件"; the package edition
// ".zbs" up to 253 and ".tbs" above.
std::string OutputExtension(uint8_t fileState, bool regional, bool package);

// ".招标文件" or ".补充文件": a tender-platform document.
bool IsTenderPlatformDocument(const std::string& ext);

// The extension of `path` with its dot, exactly as written ("" when none).
std::string FileExtension(const std::string& path);
// The file name without folder and without its last extension.
std::string FileStem(const std::string& path);

// The password of the packages .zbs and .tbs: Config.ini [Other] PackagePassword, default
// "kq5837". A secret: never logged or shown.
std::string PackagePassword(const AppContext& ctx);

// The most bytes a package .zbs or .tbs may unpack to: Config.ini [Other] PackageMaxSize in
// megabytes, default 2048; a value below 1 reads as the default. A package comes from another
// party: without a bound a small file could fill the disk when unpacked.
uint64_t PackageMaxUnpackedSize(const AppContext& ctx);

}  // namespace tl
