#pragma once
// Value: the variant that carries published-property values, dataset cells and grid cells.
// Kinds mirror what the stored formats and the rule language distinguish: empty (never set),
// null (explicitly no value), Booleans, the integer widths, floats, date-times and text.
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tl {

// A value could not be converted to the kind asked for (e.g. the text "abc" as a number).
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& what) : std::runtime_error(what) {}
};

class Value {
 public:
  enum class Kind { Empty, Null, Bool, Byte, Int32, UInt32, Int64, Double, DateTime, Text };

  Value() = default;  // empty
  static Value Null();
  static Value FromBool(bool b);
  static Value FromByte(uint8_t b);
  Value(bool b);  // NOLINT(google-explicit-constructor)
  Value(int32_t v);
  Value(uint32_t v);
  Value(int64_t v);
  // long long where it is a type of its own (int64_t is long on LP64 systems).
  template <class T, std::enable_if_t<std::is_same_v<T, long long> &&
                                          !std::is_same_v<long long, int64_t>,
                                      int> = 0>
  Value(T v) : Value(static_cast<int64_t>(v)) {}
  Value(double v);
  // TDateTime: days since 1899-12-30; the fraction is the time of day.
  static Value DateTime(double days);
  Value(std::string text);
  Value(const char* text);
  Value(std::string_view text);

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsEmptyOrNull() const { return kind_ == Kind::Empty || kind_ == Kind::Null; }
  // Byte, Int32, UInt32, Int64, Double or DateTime.
  bool IsNumeric() const;
  bool IsInteger() const;  // Byte, Int32, UInt32 or Int64
  bool IsText() const { return kind_ == Kind::Text; }
  bool IsBool() const { return kind_ == Kind::Bool; }

  // Conversions. Empty converts to false / 0 / ""; Null throws EConvertError for numbers and
  // Booleans and gives "" as text. Text converts through the locale-free number parse
  // (surrounding spaces allowed); "True"/"False" (any case) convert to Booleans and to -1/0.
  // A text that does not convert throws EConvertError naming the text and the target kind.
  bool AsBool() const;        // numbers: non-zero is true
  int64_t AsInt64() const;    // floats round half to even (banker's rounding)
  double AsDouble() const;
  std::string AsText() const;  // numbers via FloatToStr/IntToStr, Booleans "True"/"False",
                               // date-times as "yyyy-mm-dd[ hh:nn:ss]", empty/null ""
  double AsDateTime() const;   // numbers as days; text in "yyyy-mm-dd[ hh:nn[:ss]]" or a number

  // Non-throwing forms: false when the value does not convert (Null, non-numeric text).
  bool TryAsDouble(double& out) const;
  bool TryAsInt64(int64_t& out) const;
  bool TryAsBool(bool& out) const;

  // Same kind and same value (Text compares bytes exactly; Double compares ==).
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // Name of a kind for messages: "Empty", "Null", "Boolean", "Byte", "Integer", "Cardinal",
  // "Int64", "Double", "DateTime", "String".
  static const char* KindName(Kind k);

 private:
  Kind kind_ = Kind::Empty;
  union {
    int64_t i_ = 0;  // Byte, Int32, UInt32, Int64
    bool b_;
    double d_;  // Double, DateTime
  };
  std::string s_;
};

// "Kind:text" (e.g. "Integer:12", "String:abc", "Null:"), for diagnostics and test messages.
std::ostream& operator<<(std::ostream& os, const Value& v);

// Calendar helpers for TDateTime values (proleptic Gregorian, days since 1899-12-30).
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int msec = 0);
// Splits a TDateTime; false when out of the supported range (years 1..9999).
bool DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
// "yyyy-mm-dd hh:nn:ss" (time part omitted when it is midnight).
std::string DateTimeToText(double dt);
// Accepts "yyyy-mm-dd", "yyyy/mm/dd", optionally followed by " hh:nn" or " hh:nn:ss".
bool TryTextToDateTime(std::string_view text, double& out);

}  // namespace tl
