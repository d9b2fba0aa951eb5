#pragma once
// The version of the program that wrote a project container, read from a `Version.ini`, and its
// comparison with the running program's own `Version.ini` when a file is opened.
#include <string>

namespace tl {

// Default version when `Version.ini` is missing or has no [Base] Version.
inline constexpr const char* kDefaultProgramVersion = "3.2.1.0";
// The update address when [Update] URL is not set: none (no invented web addresses); the notice
// then shows its text without a link.
inline constexpr const char* kDefaultUpdateUrl = "";

// One `Version.ini` as the notice shows it. Texts are UTF-8; each is cut to the byte width its
// field has in the file (GBK): Version 50, Area 255, URL 255, GF 100, never inside a character.
struct TVersionInfo {
  std::string Version;  // [Base] Version
  std::string Area;     // [Info] 地区
  std::string URL;      // [Update] URL
  std::string GF;       // [Info] 计价规范
};

// Reads `iniPath`; a missing file gives the defaults (version "3.2.1.0", no URL).
TVersionInfo ReadVersionInfo(const std::string& iniPath);

// What opening a file written by `fileVersion` with a program of `programVersion` means.
enum class VersionVerdict {
  Incompatible = 0,   // notice in mode 0; the file is not opened
  UpdateAdvised = 1,  // notice in mode 1; the file opens
  Same = 2,           // no notice
};

// Both versions split at ".": when either has three parts or fewer, Incompatible. When the first
// three parts are equal as texts, UpdateAdvised if the program's fourth part is lower than the
// file's (each read as a decimal integer, 0 when not a number), else Same. Otherwise
// Incompatible. Region and pricing standard are not compared.
VersionVerdict CompareVersions(const std::string& programVersion, const std::string& fileVersion);

// The comparison of the open command: the program folder's and the work folder's `Version.ini`.
// `program` and `file` (optional) receive the two records for the notice.
VersionVerdict CompareFileVersion(const std::string& programIni, const std::string& fileIni,
                                  TVersionInfo* program = nullptr, TVersionInfo* file = nullptr);

}  // namespace tl
