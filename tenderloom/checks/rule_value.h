#pragma once
// Operations of the rule language on values (tl::Value).
//
// Text in memory is UTF-8; wherever a result depends on the bytes of a text (byte-wise order of
// two texts, the byte at a position, the position of a part) it is computed on the GBK form,
// which is what rule authors see in the stored rule files.
//
// Value model, the same for every operator:
//  - Null behaves as Empty everywhere (0 in arithmetic and logic, the empty text in text
//    operations) except for IsNull and str(), which tell them apart from other values.
//  - Booleans count as -1 (true) and 0 (false) where a number is needed.
//  - A text used as a number is parsed ('.' decimal point); "True"/"False" read as -1/0; any
//    other non-numeric text throws tl::EConvertError.
//  - Integer results are 32-bit when they fit, else 64-bit; a 64-bit overflow gives a double.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tenderloom/base/value.h"

namespace tl {

// Failures of the rule language: unreadable/unwritable members, refused expressions.
class ERuleError : public std::runtime_error {
 public:
  explicit ERuleError(const std::string& what) : std::runtime_error(what) {}
};

// Integer division or remainder by zero.
class EDivByZero : public std::runtime_error {
 public:
  EDivByZero() : std::runtime_error("Division by zero") {}
};

namespace rule {

Value Add(const Value& a, const Value& b);  // two texts (or text and empty): joined
Value Sub(const Value& a, const Value& b);
Value Mul(const Value& a, const Value& b);
Value IntDiv(const Value& a, const Value& b);  // "\": EDivByZero on 0
Value Mod(const Value& a, const Value& b);     // "%": EDivByZero on 0
Value FDiv(const Value& a, const Value& b);    // "/": divisor 0 gives the byte 0
Value Negate(const Value& a);
Value AbsValue(const Value& a);  // prefix "+": the operand itself unless it is negative
Value Not(const Value& a);
Value And(const Value& a, const Value& b);
Value Or(const Value& a, const Value& b);
Value Xor(const Value& a, const Value& b);

// "=": two floating-point values are equal when they differ by less than 0.0005; everything
// else compares exactly. "<>": two floating-point values differ when they differ by more than
// 0.0005. A difference of exactly 0.0005 is neither.
bool Equal(const Value& a, const Value& b);
bool NotEqual(const Value& a, const Value& b);
// Ordering for ">", "<", ">=", "<=": <0, 0, >0. Two texts compare by their GBK bytes.
int Compare(const Value& a, const Value& b);

// The value as text (Null and Empty give "").
std::string Text(const Value& v);
// The value as a 64-bit integer (floats round half to even).
int64_t ToInt64(const Value& v);
double ToDouble(const Value& v);
// A condition of "case" and "if": the value is not equal to the number 0.
bool IsTrueCondition(const Value& v);

// Byte-wise helpers on the GBK form of UTF-8 texts.
int CompareGbkBytes(std::string_view utf8a, std::string_view utf8b);
// The one-byte text at position i (from 1) of the GBK form; empty when out of range. A byte
// 0x80 or above (part of a double-byte character) has no text of its own and gives "?".
std::string ByteAt(std::string_view utf8, int64_t i);
// Position (from 1) of sub's GBK bytes inside s's GBK bytes; 0 when absent or sub is empty.
int32_t PosGbk(std::string_view sub, std::string_view s);
bool IsAscii(std::string_view s);

}  // namespace rule
}  // namespace tl
