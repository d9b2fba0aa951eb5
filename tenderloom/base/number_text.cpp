#include "tenderloom/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "tenderloom/base/text_writing.h"

namespace tl {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// For an unsigned, well-formed decimal text: true when its magnitude is below 1 (the decimal
// exponent of its first significant digit is negative), used to tell underflow from overflow.
bool TinyMagnitude(std::string_view s) {
  size_t i = 0;
  long long position = 0;  // exponent of the first significant digit, before the 'e' part
  bool found = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (!found && s[i] != '0') found = true;
    if (found) ++position;
    ++i;
  }
  if (found) --position;
  if (i < s.size() && s[i] == '.') {
    ++i;
    long long lead = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (!found) {
        ++lead;
        if (s[i] != '0') {
          found = true;
          position = -lead;
        }
      }
      ++i;
    }
  }
  if (!found) return true;  // all zeros
  long long e = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size(); ++i) {
      if (e < 100000000) e = e * 10 + (s[i] - '0');
    }
    if (neg) e = -e;
  }
  return position + e < 0;
}

// Strict decimal float: [sign] digits [. digits] [e|E [sign] digits], at least one digit in
// the mantissa. from_chars alone would also take "inf", "nan" and hex forms.
bool ParseDecimal(std::string_view s, double& out) {
  s = TrimSpaces(s);
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t i = 0, mantissaDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  // from_chars does not take a leading '+'; the sign was removed above.
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large is not a number we can hold.
    if (!TinyMagnitude(s)) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

namespace {

// Writes the digits d[0..n) with decimal exponent `exponent` (of d[0]) in the general format.
size_t PlaceDigits(const char* d, size_t n, int exponent, bool negative, char* out) {
  char* o = out;
  if (negative) *o++ = '-';
  if (exponent >= 15 || exponent < -5) {
    *o++ = d[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, d + 1, n - 1);
      o += n - 1;
    }
    *o++ = 'E';
    o = std::to_chars(o, o + 8, exponent).ptr;
  } else if (exponent < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = -exponent - 1; i > 0; --i) *o++ = '0';
    std::memcpy(o, d, n);
    o += n;
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (n <= intDigits) {
      std::memcpy(o, d, n);
      o += n;
      for (size_t i = n; i < intDigits; ++i) *o++ = '0';
    } else {
      std::memcpy(o, d, intDigits);
      o += intDigits;
      *o++ = '.';
      std::memcpy(o, d + intDigits, n - intDigits);
      o += n - intDigits;
    }
  }
  return static_cast<size_t>(o - out);
}

// Splits to_chars' scientific form "[-]d[.ddd]e±x" into its digits (trailing zeros dropped),
// their count and the exponent.
size_t ScientificDigits(const char* begin, const char* end, char* digits, int& exponent) {
  size_t n = 0;
  const char* p = begin;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  ++p;  // 'e'
  const bool expNeg = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  std::from_chars(p, end, exponent);
  if (expNeg) exponent = -exponent;
  while (n > 1 && digits[n - 1] == '0') --n;
  return n;
}

}  // namespace

size_t FloatToChars(double v, char* out) {
  if (std::isnan(v)) {
    std::memcpy(out, "NAN", 3);
    return 3;
  }
  if (std::isinf(v)) {
    if (v < 0) {
      std::memcpy(out, "-INF", 4);
      return 4;
    }
    std::memcpy(out, "INF", 3);
    return 3;
  }
  if (v == 0) {
    *out = '0';
    return 1;
  }
  const bool negative = v < 0;
  const double magnitude = negative ? -v : v;
  char buf[48];
  char digits[24];
  int exponent = 0;
  size_t n = 0;
  // The shortest form that reads back as the same double: for a normal double it lies closer to
  // the value than half a step of the fifteenth digit, so when it has at most fifteen digits
  // they are the value rounded to fifteen digits. Otherwise (and for subnormal values, whose
  // shortest form can be far coarser) round to fifteen digits explicitly.
  if (magnitude >= std::numeric_limits<double>::min()) {
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    n = ScientificDigits(buf, r.ptr, digits, exponent);
  }
  if (n == 0 || n > 15) {
    const auto r =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    n = ScientificDigits(buf, r.ptr, digits, exponent);
  }
  return PlaceDigits(digits, n, exponent, negative, out);
}

std::string FloatToStr(double v) {
  char buf[kFloatTextMax];
  return std::string(buf, FloatToChars(v, buf));
}

bool TryStrToFloat(std::string_view s, double& out) { return ParseDecimal(s, out); }

bool TryStrToFloatComma(std::string_view s, double& out) {
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return ParseDecimal(s, out);
  // One decimal separator only: "1,5" is 1.5; "1,234.5" and "1,2,3" are refused rather than
  // guessed at.
  if (s.find(',', comma + 1) != std::string_view::npos || s.find('.') != std::string_view::npos)
    return false;
  std::string copy(s);
  copy[comma] = '.';
  return ParseDecimal(copy, out);
}

bool TryStrToInt(std::string_view s, int64_t& out) {
  s = TrimSpaces(s);
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 1 && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  uint64_t mag = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (negative) {
    if (mag > uint64_t(1) << 63) return false;
    out = mag == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                      : -static_cast<int64_t>(mag);
  } else {
    if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(mag);
  }
  return true;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string RoundedDecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return FloatToStr(value);
  decimals = decimals < 0 ? 0 : decimals > 30 ? 30 : decimals;
  // The decimal the value stands for: its first fifteen significant digits d[0..n) (trailing
  // zeros dropped), d[0] standing at 10^exponent.
  char digits[24] = {'0'};
  size_t n = 1;
  int exponent = 0;
  if (value != 0) {
    char buf[48];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    n = ScientificDigits(buf, r.ptr, digits, exponent);
  }
  // The digits of that decimal times 10^decimals, cut after the units place; the first digit cut
  // decides whether the last kept one goes up (half away from zero: the sign plays no part).
  const long long keep = static_cast<long long>(exponent) + decimals + 1;
  std::string kept;
  bool up = false;
  if (keep <= 0) {
    kept = "0";
    up = keep == 0 && digits[0] >= '5';
  } else {
    kept.assign(digits, std::min<size_t>(n, size_t(keep)));
    kept.append(size_t(keep) - kept.size(), '0');
    up = size_t(keep) < n && digits[keep] >= '5';
  }
  if (up) {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i - 1];
  }
  if (kept.size() < size_t(decimals) + 1) kept.insert(0, size_t(decimals) + 1 - kept.size(), '0');
  std::string out;
  if (value < 0 && kept.find_first_not_of('0') != std::string::npos) out = "-";
  out.append(kept, 0, kept.size() - size_t(decimals));
  if (decimals > 0) {
    out += '.';
    out.append(kept, kept.size() - size_t(decimals), std::string::npos);
  }
  return out;
}

double RoundMoney(double value) {
  double rounded = value;
  if (std::isfinite(value)) ParseDecimal(RoundedDecimalText(value, 2), rounded);
  return rounded;
}

std::string GroupThousands(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string FormatMoney(double value) {
  const std::string text = RoundedDecimalText(value, 2);
  if (!std::isfinite(value)) return text;
  const size_t start = text[0] == '-' ? 1 : 0;
  const size_t dot = text.find('.');
  return text.substr(0, start) + GroupThousands(std::string_view(text).substr(start, dot - start)) +
         text.substr(dot);
}

}  // namespace tl
