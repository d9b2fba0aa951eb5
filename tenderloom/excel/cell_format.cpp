#include "tenderloom/excel/cell_format.h"

#include <cmath>
#include <cstdio>

#include "tenderloom/base/number_text.h"

namespace tl::excel {

NumberKind KindOfFormat(int id, std::string_view code, bool hasCode) {
  if (!hasCode) {
    if ((id >= 14 && id <= 17) || id == 27 || id == 28 || id == 29 || id == 30 || id == 31 ||
        id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
      return NumberKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 ||
        id == 56)
      return NumberKind::Time;
    if (id == 22) return NumberKind::DateTime;
    return NumberKind::Number;
  }
  // Only the first section counts; quoted texts, escaped characters, fill and spacing
  // characters and bracketed parts (colours, locales) are skipped, except the elapsed-time
  // brackets [h], [m] and [s].
  bool date = false, time = false, month = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
      continue;
    }
    if (c == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      std::string_view inner = code.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos)
        time = true;
      i = end;
      continue;
    }
    if ((c == 'A' || c == 'a') && (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm")) {
      time = true;
      i += 4;
      continue;
    }
    switch (c) {
      case 'y': case 'Y': case 'd': case 'D':
        date = true;
        break;
      case 'h': case 'H': case 's': case 'S':
        time = true;
        break;
      case 'm': case 'M':
        month = true;
        break;
      default:
        break;
    }
  }
  if (month && !time) date = true;  // m beside h or s is minutes
  if (date && time) return NumberKind::DateTime;
  if (date) return NumberKind::Date;
  if (time) return NumberKind::Time;
  return NumberKind::Number;
}

namespace {
// Days since 1970-01-01 -> civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(yy + (m <= 2));
}
}  // namespace

std::string NumberText(double value, NumberKind kind, bool date1904) {
  if (kind == NumberKind::Number || !std::isfinite(value) || value < 0 || value > 2958466)
    return FloatToStr(value);
  // Whole seconds, rounded; a time of 24:00:00 rolls over to the next day.
  int64_t secs = int64_t(std::llround(value * 86400.0));
  int64_t days = secs / 86400;
  int64_t sod = secs % 86400;
  char buf[40];
  std::string out;
  if (kind != NumberKind::Time) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (date1904) {
      CivilFromDays(days - 24107, y, m, d);  // 1904-01-01 is day 0
    } else if (days == 60) {
      y = 1900, m = 2, d = 29;  // the day Excel counts in 1900 (kept as Excel shows it)
    } else {
      // Day 1 is 1900-01-01; from day 61 on Excel's count includes 1900-02-29.
      CivilFromDays(days - (days < 60 ? 25568 : 25569), y, m, d);
    }
    if (y < 1900 || y > 9999) return FloatToStr(value);
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    out = buf;
  }
  if (kind != NumberKind::Date) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(sod / 3600), int(sod / 60 % 60),
                  int(sod % 60));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace tl::excel
