/*
 * Reads and writes hand-typed specialty totals kept in an INI file, with one section per side and
 * one key per file id. Writes refuse a place that JudgeOwnPlace rejects, skip unchanged values,
 * and remove empty sections and then the file itself once nothing remains.
 */
#include "tenderloom/projectfiles/typed_marks.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"

namespace tl {

namespace {

const char* SectionOf(bool tenderSide) {
  return tenderSide ? "TenderTypedTotals" : "BidTypedTotals";
}

}  // namespace

std::map<std::string, double> ReadTypedSpecialtyTotals(const std::string& path, bool tenderSide) {
  std::map<std::string, double> out;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return out;
  const IniFile ini(path);
  for (const auto& [key, value] : ini.ReadSectionValues(SectionOf(tenderSide))) {
    double v = 0;
    // Empty keys and values that are not finite numbers are skipped, not stored as zero.
    if (!key.empty() && TryStrToFloat(value, v) && std::isfinite(v)) out[key] = v;
  }
  return out;
}

bool WriteTypedSpecialtyTotal(const std::string& path, const std::string& root, bool tenderSide,
                              const std::string& fileId, std::optional<double> figure,
                              std::string* error, PlaceRefusal* refused) {
  // No file id means there is no key to touch: success with nothing written.
  if (fileId.empty()) return true;
  const char* section = SectionOf(tenderSide);
  if (PlaceRefusal r = JudgeOwnPlace(path, root)) {
    if (refused) *refused = r;
    if (error) *error = std::string(kPrjInfoFile) + " is not the program's own file";
    return false;
  }
  IniFile ini(path);
  if (figure) {
    const std::string text = FloatToStr(*figure);
    // When the same text is already stored, the file is left untouched.
    if (ini.ReadString(section, fileId) == text) return true;
    ini.WriteString(section, fileId, text);
  } else {
    if (!ini.ValueExists(section, fileId)) return true;
    ini.DeleteKey(section, fileId);
    if (ini.ReadSection(section).empty()) ini.EraseSection(section);
    if (ini.ReadSections().empty()) {
      // The project held no such file before a total was typed.
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (ec && error) *error = std::string(kPrjInfoFile) + ": " + ec.message();
      // Returns false only when the removal failed, with the reason in `error` when it is given.
      return !ec;
    }
  }
  return ini.UpdateFile(error);
}

}  // namespace tl
