/*
 * Tests for turning numbers into text and back without regard to the C locale. FloatToStr's
 * general format keeps fifteen significant digits. It is checked against a table and against a
 * snprintf-based reference over tens of thousands of generated values, in both signs. The strict
 * parsers TryStrToFloat, TryStrToFloatComma and TryStrToInt are checked on accepted and rejected
 * text. The money helpers round the fifteen-digit decimal half away from zero to a given number of
 * places, and commas can group thousands.
 */
#include "tenderloom/base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tenderloom/base/text_writing.h"

namespace tl {
namespace {

TEST(NumberText, FloatToStrGeneralFormat) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {100, "100"},
      {-0.5, "-0.5"},
      {-2.5, "-2.5"},
      {1e-6, "1E-6"},
      {1e-5, "0.00001"},                   // fixed notation reaches down to 0.00001
      {1.5e-5, "0.000015"},
      {9e-6, "9E-6"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e20, "1E20"},
      {1.5e20, "1.5E20"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345678.0, "1.23456789012346E17"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {9999999999999999.0, "1E16"},        // rounds to 15 digits first
      {0.1 + 0.2, "0.3"},                  // 15 digits hide binary noise
      {12.5, "12.5"},
      {-1.000001, "-1.000001"},
      {1234.5678, "1234.5678"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text) << c.v;
  // NaN and infinities are written in upper case with no digits.
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

// The text of a double worked out from the C library's rounding to fifteen significant digits
// ("%.14e"), laid out by the general-format rule: the reference for the writer's fast path.
std::string FifteenDigitReference(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  char buf[64];
  // "%.14e" gives one digit before the point and fourteen after, fifteen significant digits
  // rounded by the C library. The sign is added separately.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  std::string sci(buf);
  const size_t e = sci.find('e');
  // Joins the leading digit and the fraction without the point: "1.50000000000000e+20" gives
  // digits "150000000000000" and exponent 20.
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
  const int exponent = std::atoi(sci.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = v < 0 ? "-" : "";
  // Scientific form is used for exponents of 15 and up or below -5: 1e15 gives "1E15" and 9e-6
  // gives "9E-6", while 1e-5 (exponent -5) stays fixed as "0.00001".
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // A negative exponent needs -exponent-1 zeros after "0.": 1.5e-5 has digits "15" and exponent
    // -5, giving "0." + "0000" + "15" = "0.000015".
    out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else {
    // whole is the count of integer digits. For 100, digits "1" and whole 3 pad to "100"; for
    // 12.5, digits "125" and whole 2 give "12.5".
    const size_t whole = size_t(exponent) + 1;
    if (digits.size() <= whole)
      out += digits + std::string(whole - digits.size(), '0');
    else
      out += digits.substr(0, whole) + "." + digits.substr(whole);
  }
  return out;
}

TEST(NumberText, FloatTextEqualsTheFifteenDigitRoundingOverManyValues) {
  // Values at the fixed/scientific boundaries and values whose fifteen-digit rounding is close to
  // a half.
  std::vector<double> values = {1e15,
                                1e14,
                                999999999999999.0,
                                999999999999999.4,
                                999999999999999.6,
                                1e-5,
                                9.99999999999999e-6,
                                0.00001000000000000001,
                                123456789012345.6,
                                1234567890123456.0,
                                0.1 + 0.2,
                                2.675,
                                1.005,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon()};
  // Around each power of ten from 1e-20 up to 1e21, neighbours and values just under the next
  // power, where rounding can carry into a new exponent.
  for (double p = 1e-20; p < 1e22; p *= 10)
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * 0.5,
                     p * 9.99999999999999, p * 9.999999999999995, p * 9.9999999999999949})
      values.push_back(x);
  // A fixed seed makes any failing value reproducible.
  std::mt19937_64 rng(47);
  for (int i = 0; i < 60000; ++i) {
    // Random bit patterns reach the whole double range, subnormals included; non-finite results
    // are skipped.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // Amounts as cost engineers type them: a few decimals, some large.
    values.push_back(double(int64_t(rng() % 2000000000000ull) - 1000000000000) /
                     double(uint64_t(1) << (rng() % 4 * 3)));
    values.push_back(double(int64_t(rng() % 100000000)) / 100.0);
    // A six-digit fraction scaled by a power of ten from 10^-20 to 10^19.
    values.push_back(double(int64_t(rng() % 1000000)) / 1000000.0 *
                     std::pow(10.0, int(rng() % 40) - 20));
  }
  size_t differences = 0;
  for (double v : {-1.0, 1.0})
    for (double x : values) {
      const double value = v * x;
      char buf[kFloatTextMax];
      // FloatToChars writes into buf and returns the number of characters written.
      const std::string fast(buf, FloatToChars(value, buf));
      const std::string expected = FifteenDigitReference(value);
      // Only the first nine differences are reported, to keep the output short; the final check
      // still counts them all.
      if (fast != expected && ++differences < 10)
        ADD_FAILURE() << std::hexfloat << value << ": " << fast << " != " << expected;
      // FloatToStr is compared with the fast path only while no difference has been found.
      if (differences == 0 && FloatToStr(value) != fast) ADD_FAILURE() << value;
    }
  EXPECT_EQ(differences, 0u);
}

TEST(NumberText, FloatToStrIgnoresTheLocale) {
  // Saves the current numeric locale name so it can be restored at the end.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // Both locales use a comma as the decimal separator; if neither is installed, the checks are
  // skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    double v;
    EXPECT_TRUE(TryStrToFloat("2.25", v));
    EXPECT_EQ(v, 2.25);
  }
  // Restores the saved locale so later tests are not affected.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, ParseFloat) {
  struct Case {
    const char* text;
    bool ok;
    double v;
  } cases[] = {
      {"1.5", true, 1.5},     {" -2.25 ", true, -2.25}, {"+3", true, 3},      {".5", true, 0.5},
      {"5.", true, 5},        {"1E-6", true, 1e-6},     {"1e+3", true, 1000}, {"0", true, 0},
      {"1e-400", true, 0},    // underflow is zero
      {"", false, 0},         {" ", false, 0},          {"1,5", false, 0},    {"abc", false, 0},
      {"1.5x", false, 0},     {"1e", false, 0},         {"inf", false, 0},    {"nan", false, 0},
      {"0x10", false, 0},     {"1e400", false, 0},      {"--1", false, 0},    {".", false, 0},
      {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    // v is preset and checked only on success, since the rejected cases make no claim about it.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
}

TEST(NumberText, ParseFloatWithComma) {
  struct Case {
    const char* text;
    bool ok;
    double v;
  } cases[] = {
      {"1,5", true, 1.5},   {"1.5", true, 1.5},   {"-0,25", true, -0.25}, {",5", true, 0.5},
      {"1,2,3", false, 0},  {"1,234.5", false, 0}, {"1,", true, 1},       {",", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloatComma(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
}

TEST(NumberText, ParseInt) {
  struct Case {
    const char* text;
    bool ok;
    int64_t v;
  } cases[] = {
      {"0", true, 0},
      {" 42 ", true, 42},
      {"-17", true, -17},
      {"+8", true, 8},
      {"$1FFFFFFF", true, 0x1FFFFFFF},
      {"0x8000000F", true, 0x8000000F},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"1.5", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"--1", false, 0},
      {"$", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
}

TEST(NumberText, FloatTextRoundTripsTo15Digits) {
  for (double v : {0.1, 1.0 / 3, 123.456, -98765.4321, 1e-7, 6.02214076e23, 3.14159265358979}) {
    double back;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back));
    // The tolerance is relative, one part in 10^14, because the text keeps fifteen significant
    // digits.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

// Money to the cent (四舍五入): the decimal the value stands for, rounded half away from zero.
// Each expected text is the written decimal rounded by hand: look at the third decimal, 5 or
// more raises the second (the sign aside), less leaves it.
// 0.015 added up 89 times, as a running total adds amounts: 1.335 by hand, 1.3349999999999986
// in binary (further below the half than a nudge of one part in 10^15 reaches).
double RunningSumOf89Times0015() {
  // Adds in the same order each call, so the binary total is the same every time.
  double sum = 0;
  for (int i = 0; i < 89; ++i) sum += 0.015;
  return sum;
}

TEST(MoneyText, RoundsTheDecimalHalfAwayFromZero) {
  struct Case {
    double value;
    const char* text;   // RoundedDecimalText(value, 2)
    const char* money;  // FormatMoney(value)
    double rounded;     // RoundMoney(value)
  } cases[] = {
      {0.005, "0.01", "0.01", 0.01},
      {-0.005, "-0.01", "-0.01", -0.01},
      {1.005, "1.01", "1.01", 1.01},  // stored as 1.00499999999999989...
      {-1.005, "-1.01", "-1.01", -1.01},
      {2.675, "2.68", "2.68", 2.68},  // stored as 2.67499999999999982...
      {1e9 + 0.005, "1000000000.01", "1,000,000,000.01", 1000000000.01},
      {1.0049, "1.00", "1.00", 1.0},  // the third decimal is 4: it must not move
      {0.0049, "0.00", "0.00", 0.0},
      {-0.004, "0.00", "0.00", 0.0},  // rounds to nothing: no sign
      {0.0, "0.00", "0.00", 0.0},
      {-0.0, "0.00", "0.00", 0.0},
      {524401.02, "524401.02", "524,401.02", 524401.02},
      {9112.4, "9112.40", "9,112.40", 9112.4},
      {719100, "719100.00", "719,100.00", 719100},
      {99.995, "100.00", "100.00", 100},  // the carry runs through both nines
      {-999999.995, "-1000000.00", "-1,000,000.00", -1000000},
      {0.1 + 0.2, "0.30", "0.30", 0.3},   // 0.30000000000000004: 0.3 to fifteen digits
      {0.335 * 3, "1.01", "1.01", 1.01},  // a calculation meaning 1.005
      {RunningSumOf89Times0015(), "1.34", "1.34", 1.34},
      {1234567.891, "1234567.89", "1,234,567.89", 1234567.89},
      // From 10^13 the cents are the sixteenth digit: the fifteen-digit decimal
      // 12345678901234.6 (…345|6 goes up) is what the files keep and what shows.
      {12345678901234.56, "12345678901234.60", "12,345,678,901,234.60", 12345678901234.6},
  };
  for (const Case& c : cases) {
    // The same value drives all three helpers, so the text, the grouped text and the rounded
    // double must agree.
    EXPECT_EQ(RoundedDecimalText(c.value, 2), c.text) << c.text;
    EXPECT_EQ(FormatMoney(c.value), c.money) << c.text;
    EXPECT_EQ(RoundMoney(c.value), c.rounded) << c.text;
  }
}

TEST(MoneyText, OtherNumbersOfDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},          {-2.5, 0, "-3"},
      {0.5, 0, "1"},          {0.49, 0, "0"},
      {1.23455, 4, "1.2346"}, {0.125, 2, "0.13"},
      {1e-300, 2, "0.00"},    {5e-7, 6, "0.000001"},
      {7, 3, "7.000"},        {1e20, 1, "100000000000000000000.0"},
      {3.14159, -1, "3"},  // below 0: 0 places
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundedDecimalText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  // NaN passes through as "NAN" rather than being rounded.
  EXPECT_EQ(RoundedDecimalText(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
  EXPECT_EQ(FormatMoney(-std::numeric_limits<double>::infinity()), "-INF");
  // Groups of three are counted from the right; text of three digits or fewer, or empty text, is
  // returned unchanged.
  EXPECT_EQ(GroupThousands("1234567"), "1,234,567");
  EXPECT_EQ(GroupThousands("123"), "123");
  EXPECT_EQ(GroupThousands(""), "");
}

}  // namespace
}  // namespace tl
