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

}  // namespace tl
