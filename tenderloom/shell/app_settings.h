#pragma once
// Settings the whole program consults, read from the ini files of the program folder.
// Every value has a default that applies when the file or the key is missing; nothing is
// reported for a missing file or key. Section and key names match ignoring letter case.
// docs/settings.md lists every key with its default.
#include <cstdint>
#include <string>

namespace tl {

// Default of the settings-archive password ([Other] SetInfoPassword in Config.ini).
inline constexpr const char* kDefaultSetInfoPassword = "Q8m3Rt6Hp1Wd7N";
// Default of XmlFilter ([schema] Filter in XchgIO.ini).
inline constexpr const char* kDefaultXmlFilter = "XML文件(*.XML)|*.XML";

struct AppSettings {
  // --- Config.ini, read by LoadConfigIni (each opening of the main or a project window) ---
  double CalError = 0.5;             // [Other] CalError: tolerance of the unit-price check
  uint8_t ProjectType = 0;           // [Other] ProjectType: third byte of the index file
  bool ReadCD = false;               // [Other] ReadCD
  bool NeedMend = false;             // [Other] NeedMend: offer supplement files
  bool UpdateFee = false;            // [Other] UpdateFee
  bool TermDigit = true;             // [Other] TermDigit: bid term must be an integer
  bool BidderFloat = true;           // [Other] BidderFloat
  bool ZJServerFee = false;          // [other] ZJServerFee
  bool Totaltoint = false;           // [Other] Totaltoint: totals rounded to whole numbers
  bool RGJC = false;                 // [Other] RGJC
  bool JXJC = false;                 // [Other] JXJC
  int64_t TimeOut = 10000;           // [Other] TimeOut: batch printing wait
  bool ShowReportPDF = false;        // [Other] ShowReportPDF
  bool FileToZBS = false;            // [Other] FileToZBS: package edition (.zbs / .tbs)
  int64_t IndexVersion = 13;         // [Version] Version: first byte of the index file
  int64_t ReportMode = 0;            // [Other] ReportMode
  bool UpDateOrgCode = false;        // [Other] UpDateOrgCode
  bool IsSLFSpecialReport = false;   // [Other] IsSLFSpecialReport
  bool ImportAsZB = false;           // [Other] ImportAsZB
  bool DealMinusOne = false;         // [Other] DealMinusOne: keep a typed -1 apart from "absent"
  bool IsZhenHai = false;            // [Other] IsZhenHai
  bool IsWenLing = false;            // [Other] IsWenLing
  bool IsWaterMarkinBackPic = true;  // [Other] IsWaterMarkinBackPic
  bool PDFConfig = true;             // [Other] PDFConfig
  // The password of the settings archive "setinfo". A secret: never logged or shown.
  std::string SetInfoPassword = kDefaultSetInfoPassword;  // [Other] SetInfoPassword

  // --- read once when the context is created, before any window exists ---
  int64_t WaterPrintColor =
      13421772;  // Config.ini [Other] WaterPrintColor ($CCCCCC); written back at exit
  int64_t WaterColorValue = 70;  // Config.ini [Other] WaterColorValue; written back at exit
  bool Qdps = false;             // Config.ini [Qdps] Qdps
  bool CDLimited = false;        // Config.ini [CDLimited] CDLimited
  bool ImportBySingle = false;   // XchgIO.ini [Import] ImportBySingle
  std::string XmlFilter = kDefaultXmlFilter;  // XchgIO.ini [schema] Filter
  std::string XmlDefaultExt = ".XML";         // XchgIO.ini [schema] DefaultExt
  bool CASignature = false;                   // Config.ini [CA] Signature
  bool CAEncryption = false;                  // Config.ini [CA] Encryption

  // --- 光盘信息.ini, read by LoadDiscInfoIni ---
  bool IsOriginal = false;  // [招标] or [投标] (by side) IsOriginal: the disc-written flag
};

// Full paths of the program folder's ini files. An existing file whose name differs only in
// letter case is used; otherwise the canonical name under `appPath` (which ends with '/').
std::string ConfigIniPath(const std::string& appPath);
std::string XchgIOIniPath(const std::string& appPath);
std::string DiscInfoIniPath(const std::string& appPath);

// Reads the Config.ini keys of the first group above into `s` (the other fields stay).
void ReadConfigIniSettings(const std::string& appPath, AppSettings& s);

// Single-value readers: each opens its ini file and returns the value or its default.
int64_t ReadWaterPrintColor(const std::string& appPath);
int64_t ReadWaterColorValue(const std::string& appPath);
bool ReadQdps(const std::string& appPath);
bool ReadCDLimited(const std::string& appPath);
bool ReadImportBySingle(const std::string& appPath);
// Fill two fields each: XmlFilter / XmlDefaultExt, and CASignature / CAEncryption.
void ReadXmlSchemaFilter(const std::string& appPath, AppSettings& s);
void ReadCASettings(const std::string& appPath, AppSettings& s);
// [招标] IsOriginal when `tenderSide`, else [投标] IsOriginal, from 光盘信息.ini.
bool ReadIsOriginal(const std::string& appPath, bool tenderSide);

// Writers: update one key of Config.ini, keeping every other key, comment and line, through a
// temporary file and a rename. False (with a message) when the file cannot be written.
bool WriteQdps(const std::string& appPath, bool value, std::string* error = nullptr);
bool WriteWaterPrintColor(const std::string& appPath, int64_t value, std::string* error = nullptr);
bool WriteWaterColorValue(const std::string& appPath, int64_t value, std::string* error = nullptr);

}  // namespace tl
