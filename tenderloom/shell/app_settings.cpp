/*
 * Reads the program folder's ini files into AppSettings fields and writes a few Config.ini
 * integers back. Each reader opens its file afresh, through a path that prefers an existing file
 * whose name differs only in letter case, so a Config.INI on disk is read and written rather than
 * a new Config.ini beside it. A missing file or key yields the default passed to the read call.
 * Every writer goes through WriteConfigInteger, which reloads the file and writes nothing when it
 * could not be read.
 */
#include "tenderloom/shell/app_settings.h"

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"

namespace tl {

namespace {

// When no file matches ignoring case, the canonical name under appPath is returned, so the first
// write creates the file with that name.
std::string IniPath(const std::string& appPath, const char* name) {
  if (auto found = FindFileNoCase(appPath, name)) return *found;
  return appPath + name;
}

bool WriteConfigInteger(const std::string& appPath, const char* section, const char* key,
                        int64_t value, std::string* error) {
  // Loaded anew on every write, so the file written back holds its other keys as they stand on
  // disk now, not as they stood at start-up.
  IniFile ini(ConfigIniPath(appPath));
  if (!ini.LoadError().empty()) {
    // Never replace a file we could not read: its other keys would be lost.
    if (error) *error = ini.LoadError();
    return false;
  }
  ini.WriteInteger(section, key, value);
  return ini.UpdateFile(error);
}

}  // namespace

std::string ConfigIniPath(const std::string& appPath) {
  return IniPath(appPath, "Config.ini");
}
std::string XchgIOIniPath(const std::string& appPath) {
  return IniPath(appPath, "XchgIO.ini");
}
std::string DiscInfoIniPath(const std::string& appPath) {
  return IniPath(appPath, "光盘信息.ini");
}

void ReadConfigIniSettings(const std::string& appPath, AppSettings& s) {
  IniFile ini(ConfigIniPath(appPath));
  s.CalError = ini.ReadFloat("Other", "CalError", 0.5);
  // The integer is cut to one byte, so a stored 300 becomes 44 (300 - 256).
  s.ProjectType = uint8_t(ini.ReadInteger("Other", "ProjectType", 0));
  s.ReadCD = ini.ReadBool("Other", "ReadCD", false);
  s.NeedMend = ini.ReadBool("Other", "NeedMend", false);
  s.UpdateFee = ini.ReadBool("Other", "UpdateFee", false);
  s.TermDigit = ini.ReadBool("Other", "TermDigit", true);
  s.BidderFloat = ini.ReadBool("Other", "BidderFloat", true);
  // The section is written "other" here, which reaches the same [Other] section because section
  // names match ignoring letter case.
  s.ZJServerFee = ini.ReadBool("other", "ZJServerFee", false);
  s.Totaltoint = ini.ReadBool("Other", "Totaltoint", false);
  s.RGJC = ini.ReadBool("Other", "RGJC", false);
  s.JXJC = ini.ReadBool("Other", "JXJC", false);
  s.TimeOut = ini.ReadInteger("Other", "TimeOut", 10000);
  s.ShowReportPDF = ini.ReadBool("Other", "ShowReportPDF", false);
  s.FileToZBS = ini.ReadBool("Other", "FileToZBS", false);
  s.IndexVersion = ini.ReadInteger("Version", "Version", 13);
  s.ReportMode = ini.ReadInteger("Other", "ReportMode", 0);
  s.UpDateOrgCode = ini.ReadBool("Other", "UpDateOrgCode", false);
  s.IsSLFSpecialReport = ini.ReadBool("Other", "IsSLFSpecialReport", false);
  s.ImportAsZB = ini.ReadBool("Other", "ImportAsZB", false);
  s.DealMinusOne = ini.ReadBool("Other", "DealMinusOne", false);
  s.IsZhenHai = ini.ReadBool("Other", "IsZhenHai", false);
  s.IsWenLing = ini.ReadBool("Other", "IsWenLing", false);
  s.IsWaterMarkinBackPic = ini.ReadBool("Other", "IsWaterMarkinBackPic", true);
  s.PDFConfig = ini.ReadBool("Other", "PDFConfig", true);
  // Read again on each load, so a password changed in Config.ini replaces the one read at
  // start-up; anything masking it must be given the new value.
  s.SetInfoPassword = ini.ReadString("Other", "SetInfoPassword", kDefaultSetInfoPassword);
}

int64_t ReadWaterPrintColor(const std::string& appPath) {
  // The default 13421772 is 0xCCCCCC.
  return IniFile(ConfigIniPath(appPath)).ReadInteger("Other", "WaterPrintColor", 13421772);
}

int64_t ReadWaterColorValue(const std::string& appPath) {
  return IniFile(ConfigIniPath(appPath)).ReadInteger("Other", "WaterColorValue", 70);
}

bool ReadQdps(const std::string& appPath) {
  return IniFile(ConfigIniPath(appPath)).ReadBool("Qdps", "Qdps", false);
}

bool ReadCDLimited(const std::string& appPath) {
  return IniFile(ConfigIniPath(appPath)).ReadBool("CDLimited", "CDLimited", false);
}

bool ReadImportBySingle(const std::string& appPath) {
  return IniFile(XchgIOIniPath(appPath)).ReadBool("Import", "ImportBySingle", false);
}

void ReadXmlSchemaFilter(const std::string& appPath, AppSettings& s) {
  IniFile ini(XchgIOIniPath(appPath));
  s.XmlFilter = ini.ReadString("schema", "Filter", kDefaultXmlFilter);
  s.XmlDefaultExt = ini.ReadString("schema", "DefaultExt", ".XML");
}

void ReadCASettings(const std::string& appPath, AppSettings& s) {
  IniFile ini(ConfigIniPath(appPath));
  s.CASignature = ini.ReadBool("CA", "Signature", false);
  s.CAEncryption = ini.ReadBool("CA", "Encryption", false);
}

bool ReadIsOriginal(const std::string& appPath, bool tenderSide) {
  // The side picks the section: [招标] for the tender side, [投标] otherwise, each keeping its own
  // IsOriginal.
  return IniFile(DiscInfoIniPath(appPath))
      .ReadBool(tenderSide ? "招标" : "投标", "IsOriginal", false);
}

bool WriteQdps(const std::string& appPath, bool value, std::string* error) {
  // The bool is stored through the integer writer as 1 or 0.
  return WriteConfigInteger(appPath, "Qdps", "Qdps", value ? 1 : 0, error);
}

bool WriteWaterPrintColor(const std::string& appPath, int64_t value, std::string* error) {
  return WriteConfigInteger(appPath, "Other", "WaterPrintColor", value, error);
}

bool WriteWaterColorValue(const std::string& appPath, int64_t value, std::string* error) {
  return WriteConfigInteger(appPath, "Other", "WaterColorValue", value, error);
}

}  // namespace tl
