/*
 * Implements the rule language's operators on tl::Value. ToNum first reduces each operand to a
 * Num, either an integer or a double, following the header's shared model. Arith, CompareExact and
 * Logic then choose integer or floating-point work, and IntResult narrows integer results back to
 * Int32 where they fit. Text operations convert to GBK only when a text holds non-ASCII bytes. A
 * text that cannot be read as a number makes ToNum throw, so any operator that needs a number can
 * raise EConvertError.
 */
#include "tenderloom/checks/rule_value.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl::rule {
namespace {

using K = Value::Kind;

bool IsFloatKind(const Value& v) {
  return v.kind() == K::Double || v.kind() == K::DateTime;
}
bool IsVoid(const Value& v) {
  return v.IsEmptyOrNull();
}

// A number as the operators see it: integer or float.
struct Num {
  bool isFloat = false;
  int64_t i = 0;
  double d = 0;
  double AsDouble() const { return isFloat ? d : double(i); }
};

Num ToNum(const Value& v) {
  Num n;
  switch (v.kind()) {
    case K::Empty:
    case K::Null:
      return n;
    case K::Bool:
      // Booleans count as -1 and 0, so True + 1 is 0.
      n.i = v.AsBool() ? -1 : 0;
      return n;
    case K::Byte:
    case K::Int32:
    case K::UInt32:
    case K::Int64:
      n.i = v.AsInt64();
      return n;
    case K::Double:
    case K::DateTime:
      n.isFloat = true;
      n.d = v.AsDouble();
      return n;
    case K::Text: {
      const std::string t = v.AsText();
      int64_t i;
      // A text holding x, X or $ is never taken as an integer and goes through AsDouble instead.
      // "12" gives the integer 12, while "12.5" gives the double 12.5.
      if (t.find_first_of("xX$") == std::string::npos && TryStrToInt(t, i)) {
        n.i = i;
        return n;
      }
      n.isFloat = true;
      n.d = v.AsDouble();  // throws EConvertError for a text that is not a number
      return n;
    }
  }
  return n;
}

// For example, 5 stays an Int32, while 3000000000 becomes an Int64.
Value IntResult(int64_t i) {
  if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
    return Value(static_cast<int32_t>(i));
  return Value(i);
}

// Keeps the date-time kind where one date-time is shifted by a number of days.
Value FloatResult(double d, bool dateTime) {
  return dateTime ? Value::DateTime(d) : Value(d);
}

// nearbyint in the default mode rounds ties to even, so 2.5 gives 2 and 3.5 gives 4. The bounds
// are ±2^63; outside them the cast to int64_t would not be defined.
int64_t RoundHalfEven(double d) {
  if (std::isnan(d)) throw EConvertError("NAN is not a valid integer value");
  double r = std::nearbyint(d);  // default rounding mode: half to even
  if (r >= 9.2233720368547758e18 || r < -9.2233720368547758e18)
    throw EConvertError(FloatToStr(d) + " is out of the integer range");
  return static_cast<int64_t>(r);
}

int64_t NumToInt(const Num& n) {
  return n.isFloat ? RoundHalfEven(n.d) : n.i;
}

bool IsTextLike(const Value& v) {
  return v.IsText() || IsVoid(v);
}

// Boolean-valued for the logical operators: a Boolean, or the texts True/False that Boolean
// members read as.
bool AsLogical(const Value& v, bool& out) {
  if (v.IsBool()) {
    out = v.AsBool();
    return true;
  }
  if (v.IsText()) {
    const std::string t = v.AsText();
    if (SameText(t, "True")) {
      out = true;
      return true;
    }
    if (SameText(t, "False")) {
      out = false;
      return true;
    }
  }
  return false;
}

enum class ArithOp { Add, Sub, Mul };

Value Arith(const Value& a, const Value& b, ArithOp op) {
  Num x = ToNum(a), y = ToNum(b);
  bool dt = false;
  // The date-time kind survives adding a number to a date-time on either side, and subtracting a
  // number from one. The difference of two date-times is a plain double, and a product never keeps
  // the kind.
  if (op == ArithOp::Add) dt = (a.kind() == K::DateTime) != (b.kind() == K::DateTime);
  if (op == ArithOp::Sub) dt = a.kind() == K::DateTime && b.kind() != K::DateTime;
  // Integer operands stay in 64-bit integers. On overflow the code falls through to double
  // arithmetic, so INT64_MAX + 1 gives about 9.22e18 as a double.
  if (!x.isFloat && !y.isFloat) {
    int64_t r;
    bool overflow = false;
    switch (op) {
      case ArithOp::Add:
        overflow = __builtin_add_overflow(x.i, y.i, &r);
        break;
      case ArithOp::Sub:
        overflow = __builtin_sub_overflow(x.i, y.i, &r);
        break;
      case ArithOp::Mul:
        overflow = __builtin_mul_overflow(x.i, y.i, &r);
        break;
    }
    if (!overflow) return IntResult(r);
  }
  double p = x.AsDouble(), q = y.AsDouble();
  switch (op) {
    case ArithOp::Add:
      return FloatResult(p + q, dt);
    case ArithOp::Sub:
      return FloatResult(p - q, dt);
    case ArithOp::Mul:
      return Value(p * q);
  }
  return Value();
}

// Ordering of two values without the float tolerance.
int CompareExact(const Value& a, const Value& b) {
  // Texts are compared as texts only when both sides are text or void and at least one is text;
  // two voids compare as the numbers 0 and 0. A text against a number is compared numerically,
  // which throws when the text is not a number.
  if (IsTextLike(a) && IsTextLike(b) && (a.IsText() || b.IsText()))
    return CompareGbkBytes(Text(a), Text(b));
  Num x = ToNum(a), y = ToNum(b);
  if (!x.isFloat && !y.isFloat) return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
  double p = x.AsDouble(), q = y.AsDouble();
  return p < q ? -1 : (p > q ? 1 : 0);
}

}  // namespace

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

int CompareGbkBytes(std::string_view a, std::string_view b) {
  // ASCII has the same bytes in GBK, so the conversion is skipped when both texts are ASCII.
  if (IsAscii(a) && IsAscii(b)) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const std::string ga = Utf8ToGbk(a), gb = Utf8ToGbk(b);
  size_t n = std::min(ga.size(), gb.size());
  int c = n ? std::memcmp(ga.data(), gb.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  // When the leading bytes are equal, the shorter text orders first: "ab" < "abc".
  return ga.size() < gb.size() ? -1 : (ga.size() > gb.size() ? 1 : 0);
}

// Positions count GBK bytes. For "a中", position 1 gives "a", positions 2 and 3 give "?", and
// position 4 gives "".
std::string ByteAt(std::string_view utf8, int64_t i) {
  if (IsAscii(utf8)) {
    if (i < 1 || i > int64_t(utf8.size())) return std::string();
    return std::string(1, utf8[size_t(i - 1)]);
  }
  const std::string g = Utf8ToGbk(utf8);
  if (i < 1 || i > int64_t(g.size())) return std::string();
  unsigned char c = static_cast<unsigned char>(g[size_t(i - 1)]);
  if (c < 0x80) return std::string(1, char(c));
  return "?";
}

// The result is also a byte position, so in "中a" the text "a" is found at 3.
int32_t PosGbk(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  if (IsAscii(sub) && IsAscii(s)) {
    size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : int32_t(p + 1);
  }
  const std::string gsub = Utf8ToGbk(sub), gs = Utf8ToGbk(s);
  size_t p = gs.find(gsub);
  return p == std::string::npos ? 0 : int32_t(p + 1);
}

std::string Text(const Value& v) {
  return IsVoid(v) ? std::string() : v.AsText();
}
int64_t ToInt64(const Value& v) {
  return NumToInt(ToNum(v));
}
double ToDouble(const Value& v) {
  return ToNum(v).AsDouble();
}

Value Add(const Value& a, const Value& b) {
  if (IsTextLike(a) && IsTextLike(b) && (a.IsText() || b.IsText())) return Value(Text(a) + Text(b));
  return Arith(a, b, ArithOp::Add);
}
Value Sub(const Value& a, const Value& b) {
  return Arith(a, b, ArithOp::Sub);
}
Value Mul(const Value& a, const Value& b) {
  return Arith(a, b, ArithOp::Mul);
}

Value IntDiv(const Value& a, const Value& b) {
  int64_t x = ToInt64(a), y = ToInt64(b);
  if (y == 0) throw EDivByZero();
  if (x == std::numeric_limits<int64_t>::min() && y == -1) return Value(-double(x));
  return IntResult(x / y);
}

Value Mod(const Value& a, const Value& b) {
  int64_t x = ToInt64(a), y = ToInt64(b);
  if (y == 0) throw EDivByZero();
  // Any number modulo -1 is 0, and returning it directly avoids INT64_MIN % -1, which is
  // undefined. Otherwise the sign follows the dividend: -7 % 2 is -1.
  if (y == -1) return Value(int32_t(0));
  return IntResult(x % y);
}

Value FDiv(const Value& a, const Value& b) {
  Num x = ToNum(a), y = ToNum(b);
  // A zero divisor, including Empty and false, yields the byte 0 instead of an infinity. Any other
  // quotient is a double, so 6 / 3 is 2.0.
  if (y.AsDouble() == 0.0) return Value::FromByte(0);
  return Value(x.AsDouble() / y.AsDouble());
}

Value Negate(const Value& a) {
  Num x = ToNum(a);
  if (!x.isFloat) {
    // Negating INT64_MIN overflows int64_t, so that value becomes a double.
    if (x.i == std::numeric_limits<int64_t>::min()) return Value(-double(x.i));
    return IntResult(-x.i);
  }
  return Value(-x.d);
}

Value AbsValue(const Value& a) {
  // Void and non-numeric texts are returned unchanged instead of throwing. A negative text such as
  // "-3" is negated through ToNum and gives 3.
  if (IsVoid(a)) return a;
  if (a.IsText()) {
    double d;
    if (!a.TryAsDouble(d) || !(d < 0)) return a;
  }
  Num x = ToNum(a);
  if (x.AsDouble() < 0) return Negate(a);
  return a;
}

Value Not(const Value& a) {
  bool b;
  // Not is logical for Booleans and the texts True/False, and bitwise on the 64-bit integer
  // otherwise: Not 0 gives -1, and Not 5 gives -6.
  if (AsLogical(a, b)) return Value(!b);
  return IntResult(~ToInt64(a));
}

namespace {
enum class LogicOp { And, Or, Xor };
Value Logic(const Value& a, const Value& b, LogicOp op) {
  bool p, q;
  // Both operands must be logical for a Boolean result. If one of them is a number, the operation
  // goes bitwise, so True And 6 is -1 & 6 = 6.
  if (AsLogical(a, p) && AsLogical(b, q)) {
    switch (op) {
      case LogicOp::And:
        return Value(p && q);
      case LogicOp::Or:
        return Value(p || q);
      case LogicOp::Xor:
        return Value(p != q);
    }
  }
  int64_t x = ToInt64(a), y = ToInt64(b);
  switch (op) {
    case LogicOp::And:
      return IntResult(x & y);
    case LogicOp::Or:
      return IntResult(x | y);
    case LogicOp::Xor:
      return IntResult(x ^ y);
  }
  return Value();
}
}  // namespace

Value And(const Value& a, const Value& b) {
  return Logic(a, b, LogicOp::And);
}
Value Or(const Value& a, const Value& b) {
  return Logic(a, b, LogicOp::Or);
}
Value Xor(const Value& a, const Value& b) {
  return Logic(a, b, LogicOp::Xor);
}

bool Equal(const Value& a, const Value& b) {
  // The tolerance applies only when both values are Double or DateTime. A Double 1.0003 equals a
  // Double 1.0, but against the Int32 1 it goes through CompareExact and differs.
  if (IsFloatKind(a) && IsFloatKind(b)) return std::fabs(a.AsDouble() - b.AsDouble()) < 0.0005;
  return CompareExact(a, b) == 0;
}

bool NotEqual(const Value& a, const Value& b) {
  if (IsFloatKind(a) && IsFloatKind(b)) return std::fabs(a.AsDouble() - b.AsDouble()) > 0.0005;
  return CompareExact(a, b) != 0;
}

int Compare(const Value& a, const Value& b) {
  return CompareExact(a, b);
}

// The value is compared exactly with the Int32 0, not with the tolerance. A Double 0.0001 is true,
// Empty and false are false, and a non-numeric text throws EConvertError.
bool IsTrueCondition(const Value& v) {
  return !Equal(v, Value(int32_t(0)));
}

}  // namespace tl::rule
