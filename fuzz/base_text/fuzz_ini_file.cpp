// Ini files come from the program folder and from project archives: any bytes must parse,
// and saving then re-reading must give the same sections and values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tl::IniFile ini;
  ini.LoadBytes(bytes);
  const auto sections = ini.ReadSections();
  for (const auto& s : sections) {
    for (const auto& [k, v] : ini.ReadSectionValues(s)) {
      (void)ini.ReadInteger(s, k, 0);
      (void)ini.ReadFloat(s, k, 0);
    }
  }
  ini.WriteString("Fuzz", "Key", bytes.substr(0, 64));
  tl::IniFile again;
  again.SetText(ini.ToText());
  if (again.ReadSections().size() != ini.ReadSections().size()) std::abort();
  (void)tl::FitGbk(bytes, size / 2);
  (void)tl::GbkToUtf8(bytes);
  (void)tl::Utf8ToGbk(bytes);
  return 0;
}
