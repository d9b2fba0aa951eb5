/*
 * Implements conversion, text form and equality for the variant Value, plus the day-count
 * date/time encoding it uses. Integer kinds live in i_, Double and DateTime in d_, Bool in b_ and
 * text in s_. The TryAs* methods accept each kind and report failure instead of throwing; the As*
 * methods wrap them and throw EConvertError through Fail. A DateTime is a count of days from
 * kEpochOffset's epoch, with the time of day as the fraction. EncodeDateTime and DecodeDateTime
 * map it to and from calendar fields, and DateTimeToText and TryTextToDateTime give the text form
 * that AsText and AsDateTime use.
 */
#include "tenderloom/base/value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {

[[noreturn]] void Fail(const Value& v, const char* target) {
  // Built by appending: GCC 12 misreports "literal" + std::string&& under -O3 (-Wrestrict).
  std::string msg = "Could not convert ";
  // Text values are quoted and other kinds are named. Converting text "abc" to Int64 reads "Could
  // not convert 'abc' (String) to Int64".
  if (v.IsText()) {
    msg += '\'';
    msg += v.AsText();
    msg += '\'';
  } else {
    msg += Value::KindName(v.kind());
  }
  msg += " (";
  msg += Value::KindName(v.kind());
  msg += ") to ";
  msg += target;
  throw EConvertError(msg);
}

// Round half to even, refusing values beyond the 64-bit range.
bool RoundToInt64(double d, int64_t& out) {
  if (!std::isfinite(d)) return false;
  double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
  // The upper bound is exclusive because 2^63 itself does not fit in int64_t, and casting it would
  // be undefined. Ties round to even, so 2.5 gives 2 and 3.5 gives 4.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(r);
  return true;
}

bool ParseBoolWord(std::string_view s, bool& out) {
  // Surrounding spaces are tolerated like the number parse tolerates them.
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (SameText(s, "True")) {
    out = true;
    return true;
  }
  if (SameText(s, "False")) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

// Null is a separate kind from the default Empty. AsText gives "" for both, but every TryAs* fails
// on Null while Empty converts to 0 or false.
Value Value::Null() {
  Value v;
  v.kind_ = Kind::Null;
  return v;
}
Value Value::FromBool(bool b) { return Value(b); }
Value Value::FromByte(uint8_t b) {
  Value v;
  v.kind_ = Kind::Byte;
  // A Byte is stored in i_ like the other integer kinds, so every conversion treats it the same
  // way.
  v.i_ = b;
  return v;
}
Value::Value(bool b) : kind_(Kind::Bool) {
  i_ = 0;
  b_ = b;
}
Value::Value(int32_t v) : kind_(Kind::Int32) { i_ = v; }
Value::Value(uint32_t v) : kind_(Kind::UInt32) { i_ = v; }
Value::Value(int64_t v) : kind_(Kind::Int64) { i_ = v; }
Value::Value(double v) : kind_(Kind::Double) { d_ = v; }
Value Value::DateTime(double days) {
  Value v;
  v.kind_ = Kind::DateTime;
  v.d_ = days;
  return v;
}
Value::Value(std::string text) : kind_(Kind::Text), s_(std::move(text)) {}
Value::Value(const char* text) : kind_(Kind::Text), s_(text ? text : "") {}
Value::Value(std::string_view text) : kind_(Kind::Text), s_(text) {}

// DateTime counts as numeric but not as integer; Bool counts as neither.
bool Value::IsNumeric() const {
  switch (kind_) {
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64:
    case Kind::Double:
    case Kind::DateTime:
      return true;
    default:
      return false;
  }
}

bool Value::IsInteger() const {
  return kind_ == Kind::Byte || kind_ == Kind::Int32 || kind_ == Kind::UInt32 ||
         kind_ == Kind::Int64;
}

const char* Value::KindName(Kind k) {
  switch (k) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Bool: return "Boolean";
    case Kind::Byte: return "Byte";
    case Kind::Int32: return "Integer";
    case Kind::UInt32: return "Cardinal";
    case Kind::Int64: return "Int64";
    case Kind::Double: return "Double";
    case Kind::DateTime: return "DateTime";
    case Kind::Text: return "String";
  }
  // Reached only for a Kind value outside the listed enumerators.
  return "?";
}

bool Value::TryAsDouble(double& out) const {
  switch (kind_) {
    case Kind::Empty: out = 0; return true;
    case Kind::Null: return false;
    // True converts to -1, not 1, and TryAsInt64 and the text "True" do the same.
    case Kind::Bool: out = b_ ? -1.0 : 0.0; return true;
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64: out = static_cast<double>(i_); return true;
    case Kind::Double:
    case Kind::DateTime: out = d_; return true;
    case Kind::Text: {
      // Decimal float text is tried first. TryStrToInt is tried next for forms the float parse
      // refuses, and the bool words come last.
      if (TryStrToFloat(s_, out)) return true;
      int64_t i = 0;
      if (TryStrToInt(s_, i)) {  // "$1F" style hexadecimal
        out = static_cast<double>(i);
        return true;
      }
      bool b = false;
      if (ParseBoolWord(s_, b)) {
        out = b ? -1.0 : 0.0;
        return true;
      }
      return false;
    }
  }
  return false;
}

bool Value::TryAsInt64(int64_t& out) const {
  switch (kind_) {
    case Kind::Empty: out = 0; return true;
    case Kind::Null: return false;
    case Kind::Bool: out = b_ ? -1 : 0; return true;
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64: out = i_; return true;
    case Kind::Double:
    case Kind::DateTime: return RoundToInt64(d_, out);
    case Kind::Text: {
      // Integer text is tried before float text, so large integers keep their exact value. Float
      // text is then rounded half to even: "2.5" gives 2 and "3.5" gives 4.
      if (TryStrToInt(s_, out)) return true;
      double d = 0;
      if (TryStrToFloat(s_, d)) return RoundToInt64(d, out);
      bool b = false;
      if (ParseBoolWord(s_, b)) {
        out = b ? -1 : 0;
        return true;
      }
      return false;
    }
  }
  return false;
}

bool Value::TryAsBool(bool& out) const {
  switch (kind_) {
    case Kind::Empty: out = false; return true;
    case Kind::Null: return false;
    case Kind::Bool: out = b_; return true;
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64: out = i_ != 0; return true;
    case Kind::Double:
    case Kind::DateTime: out = d_ != 0; return true;
    case Kind::Text: {
      // For text, the bool words are tried first and then float text, where any non-zero number
      // means true. "0.0" gives false and "-3" gives true.
      if (ParseBoolWord(s_, out)) return true;
      double d = 0;
      if (TryStrToFloat(s_, d)) {
        out = d != 0;
        return true;
      }
      return false;
    }
  }
  return false;
}

bool Value::AsBool() const {
  bool b = false;
  if (!TryAsBool(b)) Fail(*this, "Boolean");
  return b;
}

int64_t Value::AsInt64() const {
  int64_t i = 0;
  if (!TryAsInt64(i)) Fail(*this, "Int64");
  return i;
}

double Value::AsDouble() const {
  double d = 0;
  if (!TryAsDouble(d)) Fail(*this, "Double");
  return d;
}

double Value::AsDateTime() const {
  // Text is read first as a date or date-time, then as a plain day count such as "2.5". Hex and
  // bool words are not tried, unlike TryAsDouble.
  if (kind_ == Kind::Text) {
    double d = 0;
    if (TryTextToDateTime(s_, d)) return d;
    if (TryStrToFloat(s_, d)) return d;
    Fail(*this, "DateTime");
  }
  double d = 0;
  if (!TryAsDouble(d)) Fail(*this, "DateTime");
  return d;
}

// A DateTime prints through DateTimeToText, so milliseconds are not shown. Empty and Null both
// print as "".
std::string Value::AsText() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null: return std::string();
    case Kind::Bool: return b_ ? "True" : "False";
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64: return IntToStr(i_);
    case Kind::Double: return FloatToStr(d_);
    case Kind::DateTime: return DateTimeToText(d_);
    case Kind::Text: return s_;
  }
  return std::string();
}

bool Value::operator==(const Value& o) const {
  // Values of different kinds are never equal, so an Int32 5 differs from an Int64 5 and from the
  // text "5". Doubles compare with ==, so NaN is never equal to itself.
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null: return true;
    case Kind::Bool: return b_ == o.b_;
    case Kind::Byte:
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64: return i_ == o.i_;
    case Kind::Double:
    case Kind::DateTime: return d_ == o.d_;
    case Kind::Text: return s_ == o.s_;
  }
  return false;
}

std::ostream& operator<<(std::ostream& os, const Value& v) {
  // Prints the kind name and the text form, e.g. "Integer:5".
  return os << Value::KindName(v.kind()) << ':' << v.AsText();
}

// ---- calendar ----

namespace {
// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so February, with its leap day, ends each counted year; January
  // and February belong to the previous year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kEpochOffset = -25569;

bool ValidDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= dim;
}
}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                 kEpochOffset;
  double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Before the epoch the time of day still counts forward (-1.25 is 1899-12-29 06:00).
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

bool DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  if (!std::isfinite(dt) || dt < -693593.0 || dt >= 2958466.0) return false;  // years 1..9999
  double whole = std::trunc(dt);
  // The fraction's magnitude is used, which matches EncodeDateTime's sign scheme. -1.25 gives
  // whole -1 and 0.25 of a day, which is 6 hours.
  int64_t ms = std::llround(std::fabs(dt - whole) * 86400000.0);
  // Rounding can reach a full day of milliseconds; clamping keeps that case at 23:59:59.999
  // instead of an hour of 24.
  if (ms >= 86400000) ms = 86399999;
  CivilFromDays(static_cast<int64_t>(whole) + kEpochOffset, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
  return true;
}

std::string DateTimeToText(double dt) {
  int y, m, d, h, n, s, ms;
  // Serials outside the years 1..9999 fall back to the plain number text.
  if (!DecodeDateTime(dt, y, m, d, h, n, s, ms)) return FloatToStr(dt);
  char buf[32];
  // Exact midnight prints the date only; any other time prints seconds but drops milliseconds.
  if (h == 0 && n == 0 && s == 0 && ms == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
  return buf;
}

bool TryTextToDateTime(std::string_view text, double& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t pos = 0;
  // Reads 1 to maxDigits digits and fails when none are present. Month and day may have 1 or 2
  // digits; the year may have 1 to 4.
  auto number = [&](int maxDigits, int& v) {
    size_t start = pos;
    v = 0;
    while (pos < text.size() && pos - start < static_cast<size_t>(maxDigits) && text[pos] >= '0' &&
           text[pos] <= '9')
      v = v * 10 + (text[pos++] - '0');
    return pos > start;
  };
  int y, m, d, h = 0, n = 0, s = 0;
  if (!number(4, y) || pos >= text.size()) return false;
  char sep = text[pos];
  if (sep != '-' && sep != '/') return false;
  ++pos;
  // The second separator must equal the first, so mixing '-' with '/' is refused.
  if (!number(2, m) || pos >= text.size() || text[pos] != sep) return false;
  ++pos;
  if (!number(2, d)) return false;
  // Anything after the day must begin the time part: a space or 'T', then hours:minutes with
  // optional :seconds, and nothing after that.
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!number(2, h) || pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    if (!number(2, n)) return false;
    if (pos < text.size()) {
      if (text[pos] != ':') return false;
      ++pos;
      if (!number(2, s)) return false;
    }
    if (pos != text.size()) return false;
  }
  // ValidDate refuses days past the month's length, including February 29 outside leap years.
  // Milliseconds are always 0.
  if (!ValidDate(y, m, d) || h > 23 || n > 59 || s > 59) return false;
  out = EncodeDateTime(y, m, d, h, n, s, 0);
  return true;
}

}  // namespace tl
