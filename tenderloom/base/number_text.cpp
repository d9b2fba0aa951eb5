#include "tenderloom/base/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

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

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  // 15 significant digits, rounded once: d.dddddddddddddde±x
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  bool negative = false;
  if (sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  {
    std::string_view e = sci.substr(ePos + 1);
    const bool expNeg = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (expNeg) exponent = -exponent;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (negative) out.push_back('-');
  if (exponent >= 15 || exponent < -5) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.append(std::to_string(exponent));
  } else if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits);
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out.append(digits);
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out.push_back('.');
      out.append(digits, intDigits, std::string::npos);
    }
  }
  return out;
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

}  // namespace tl
