/*
 * Reads the edition record's side, title and region through one reader shared by the file and byte
 * forms. It also answers two questions about a record by plain text tests.
 */
#include "tenderloom/shell/set_info.h"

#include "tenderloom/base/ini_file.h"

namespace tl {

bool IsRegionalEdition(const TsetInfo& info) {
  // Spelled with the spaces the edition archives carry.
  static constexpr const char* kRegions[] = {"路桥", "黄岩", "仙  居  县", "临海", "天  台  县"};
  for (const char* r : kRegions)
    if (info.Region.find(r) != std::string::npos) return true;
  return false;
}

bool IsNationalBillStandard(const TsetInfo& info) {
  return info.BillStandard == "0";
}

namespace {
void ReadSetInfo(const IniFile& ini, TsetInfo& info) {
  // Only the exact value "1" gives the tender side; the default "2", a missing key or any other
  // value gives the bid side. Title and region are overwritten, with "" when the keys are missing.
  info.TenderSide = ini.ReadString("setting", "makside", "2") == "1";
  info.Title = ini.ReadString("setting", "Other_1", "");
  info.Region = ini.ReadString("setting", "Other_3", "");
}
}  // namespace

void ReadSetInfoIni(const std::string& path, TsetInfo& info) {
  ReadSetInfo(IniFile(path), info);
}

void ReadSetInfoBytes(std::string_view bytes, TsetInfo& info) {
  IniFile ini;
  ini.LoadBytes(bytes);
  ReadSetInfo(ini, info);
}

}  // namespace tl
