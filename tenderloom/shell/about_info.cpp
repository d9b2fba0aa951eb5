/*
 * Builds the About box texts from Version.ini and ServerInfo.ini in the program folder, together
 * with the set info's region and tender side.
 */
#include "tenderloom/shell/about_info.h"

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/set_info.h"

namespace tl {

std::string DollarToLineBreaks(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '$') c = '\n';
  return out;
}

namespace {
// Takes the file whose name matches while ignoring case. Otherwise it uses appPath plus the exact
// name, so IniFile always gets a path, even for an absent file.
std::string IniPath(const std::string& appPath, const char* name) {
  if (auto found = FindFileNoCase(appPath, name)) return *found;
  return appPath + name;
}
}  // namespace

TAboutTexts ReadAboutTexts(const std::string& appPath, const TsetInfo& info) {
  TAboutTexts t;
  IniFile version(IniPath(appPath, "Version.ini"));
  IniFile server(IniPath(appPath, "ServerInfo.ini"));
  t.version = "版本：" + version.ReadString("Base", "Version", kAboutDefaultVersion);
  t.caption = server.ReadString("Project", "Caption");
  // A caption made only of spaces or control characters counts as missing.
  if (TrimControlsAndSpaces(t.caption).empty()) t.caption = kAboutDefaultCaption;
  if (!info.Region.empty()) t.region = DollarToLineBreaks(info.Region);
  // The key read is "Tital". The side tag follows the converted title; for example, "A$B" on the
  // tender side gives "A\nB[招标]".
  t.title = DollarToLineBreaks(server.ReadString("Project", "Tital", kAboutDefaultTitle)) +
            (info.TenderSide ? "[招标]" : "[投标]");
  t.url = server.ReadString("Project", "URL");
  return t;
}

}  // namespace tl
