/*
 * Reads a version description from an INI file and compares two version strings. ReadVersionInfo
 * trims four settings to sizes counted in GBK bytes; CompareVersions splits at dots, demands equal
 * first three parts and compares the fourth as a number; CompareFileVersion does both for two INI
 * files.
 */
#include "tenderloom/projectfiles/version_compare.h"

#include <charconv>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {

// The limit counts GBK bytes: the text is converted to GBK, cut to fit, and converted back.
std::string Fit(const std::string& utf8, size_t gbkBytes) {
  return GbkToUtf8(FitGbk(Utf8ToGbk(utf8), gbkBytes));
}

std::vector<std::string> SplitDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A decimal integer with an optional sign and nothing else; 0 otherwise.
long long PartNumber(const std::string& part) {
  std::string_view s = part;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long value = 0;
  // A leading plus is dropped because from_chars rejects it. Leftover characters, an empty part or
  // a value beyond long long give 0, e.g. 12a.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

}  // namespace

TVersionInfo ReadVersionInfo(const std::string& iniPath) {
  const IniFile ini(iniPath);
  TVersionInfo info;
  info.Version = Fit(ini.ReadString("Base", "Version", kDefaultProgramVersion), 50);
  info.Area = Fit(ini.ReadString("Info", "地区", ""), 255);
  info.URL = Fit(ini.ReadString("Update", "URL", kDefaultUpdateUrl), 255);
  info.GF = Fit(ini.ReadString("Info", "计价规范", ""), 100);
  return info;
}

VersionVerdict CompareVersions(const std::string& programVersion, const std::string& fileVersion) {
  const std::vector<std::string> program = SplitDots(programVersion);
  const std::vector<std::string> file = SplitDots(fileVersion);
  // Fewer than four parts on either side, or any difference in the first three as text (01 is not
  // 1), means incompatible.
  if (program.size() <= 3 || file.size() <= 3) return VersionVerdict::Incompatible;
  for (size_t i = 0; i < 3; ++i)
    if (program[i] != file[i]) return VersionVerdict::Incompatible;
  return PartNumber(program[3]) < PartNumber(file[3]) ? VersionVerdict::UpdateAdvised
                                                      : VersionVerdict::Same;
}

VersionVerdict CompareFileVersion(const std::string& programIni, const std::string& fileIni,
                                  TVersionInfo* program, TVersionInfo* file) {
  const TVersionInfo p = ReadVersionInfo(programIni);
  const TVersionInfo f = ReadVersionInfo(fileIni);
  if (program) *program = p;
  if (file) *file = f;
  return CompareVersions(p.Version, f.Version);
}

}  // namespace tl
