#pragma once
// The texts of the About box, read from the program folder's ServerInfo.ini ([Project]
// Caption, Tital, URL; "$" stands for a line break) and Version.ini ([Base] Version).
#include <string>

namespace tl {

struct TsetInfo;

// Used when ServerInfo.ini lacks them.
inline constexpr const char* kAboutDefaultCaption = "关于 Tenderloom";
inline constexpr const char* kAboutDefaultTitle = "Tenderloom 电子招投标系统";
inline constexpr const char* kAboutDefaultVersion = "3.2.1.0";

struct TAboutTexts {
  std::string caption;  // window caption
  std::string version;  // "版本：" + version
  std::string region;   // Region with "$" turned into line breaks; empty: no region label
  std::string title;    // title with line breaks, then "[招标]" or "[投标]"
  std::string url;      // link address (may be empty: the link does nothing)
};

// Every "$" replaced by "\n".
std::string DollarToLineBreaks(const std::string& text);

TAboutTexts ReadAboutTexts(const std::string& appPath, const TsetInfo& info);

}  // namespace tl
