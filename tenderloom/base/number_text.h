#pragma once
// Locale-free number <-> text conversions.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

// General format with 15 significant digits, shortest form: 0.1, 100, -2.5, 1E-6, 1.5E20.
// After rounding to 15 digits, plain notation from 0.00001 up to 15 integer digits (decimal
// exponent -5..14), else mantissa + "E" + exponent ("1E-6", "1.5E20"; no '+',
// no leading zeros). NaN -> "NAN", infinities -> "INF" / "-INF"; -0 -> "0".
std::string FloatToStr(double v);

// '.' as decimal separator, optional sign and exponent, surrounding spaces allowed.
// Rejects empty text, trailing garbage, NaN/infinity and out-of-range values.
bool TryStrToFloat(std::string_view s, double& out);
// As TryStrToFloat, and also accepts ',' as the decimal separator (one separator only).
bool TryStrToFloatComma(std::string_view s, double& out);
// Decimal integer with optional sign (or "0x"/"$" hex), surrounding spaces allowed,
// rejects overflow.
bool TryStrToInt(std::string_view s, int64_t& out);
std::string IntToStr(int64_t v);

// ---- Numbers shown to a fixed number of decimals; money to the cent (四舍五入) ----
//
// The one rounding of every figure shown to a fixed number of decimals: the report engine's
// number formats, the amount in capital numerals, the summary's 0.00 totals and the money in
// messages all go through RoundedDecimalText, so a letter, its amount in words and a summary
// never give different cents for one value.
//
// The value is first taken as the decimal it stands for: rounded to 15 significant digits, as
// FloatToStr writes it and as the project files keep it. The digits a double holds beyond the
// fifteenth are its binary form's, not the typist's nor the calculation's: 1.005 is stored as
// 1.00499999999999989..., 0.1 + 0.2 comes out as 0.30000000000000004. That decimal is then
// rounded half away from zero: a first dropped digit of 5 or more raises the last kept one.
//   1.005 -> "1.01"   -1.005 -> "-1.01"   0.005 -> "0.01"   2.675 -> "2.68"
//   1000000000.005 -> "1000000000.01"     1.0049 -> "1.00"  99.995 -> "100.00"
// Plain digits, '.' before the decimals (none with 0 decimals), no grouping; '-' only when a
// shown digit is not zero (-0.004 -> "0.00"). `decimals` is taken within 0..30. From 10^13 on
// the cents lie beyond the fifteenth digit and show as the files keep them
// (12345678901234.56 -> "12345678901234.60"). A value that is not finite gives FloatToStr's text.
std::string RoundedDecimalText(double value, int decimals);
// The value to the cent by that rule, as the double nearest the rounded decimal: 1.005 -> 1.01.
// Two amounts agree to the cent when their RoundMoney values are equal. Not finite: unchanged.
double RoundMoney(double value);
// Money as forms and messages write it: RoundedDecimalText(value, 2) with a ',' between groups
// of three integer digits: 524401.02 -> "524,401.02", -1234.5 -> "-1,234.50".
std::string FormatMoney(double value);
// Integer digits with a ',' between groups of three from the right: "1234567" -> "1,234,567".
std::string GroupThousands(std::string_view digits);

}  // namespace tl
