/*
 * Exercises tl::Value, whose kind is fixed by the constructor or named factory that builds it,
 * together with the conversions out of each kind: text forms, number and Boolean reads, and the
 * date-time calendar behind the DateTime kind. Conversions that fail throw EConvertError, while
 * TryAsDouble reports the same failure by returning false. Equality and streaming both take the
 * kind into account, not just the value.
 */
#include "tenderloom/base/value.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tl {
namespace {

// Each fixed-width integer type selects its own kind. DateTime counts as numeric, but Bool and
// Text do not.
TEST(Value, KindsAndPredicates) {
  EXPECT_TRUE(Value().IsEmpty());
  EXPECT_TRUE(Value::Null().IsNull());
  EXPECT_TRUE(Value::Null().IsEmptyOrNull());
  EXPECT_EQ(Value(true).kind(), Value::Kind::Bool);
  EXPECT_EQ(Value::FromByte(7).kind(), Value::Kind::Byte);
  EXPECT_EQ(Value(int32_t{5}).kind(), Value::Kind::Int32);
  EXPECT_EQ(Value(uint32_t{5}).kind(), Value::Kind::UInt32);
  EXPECT_EQ(Value(int64_t{5}).kind(), Value::Kind::Int64);
  EXPECT_EQ(Value(5LL).kind(), Value::Kind::Int64);
  EXPECT_EQ(Value(2.5).kind(), Value::Kind::Double);
  EXPECT_EQ(Value::DateTime(1.0).kind(), Value::Kind::DateTime);
  EXPECT_EQ(Value("a").kind(), Value::Kind::Text);
  EXPECT_EQ(Value(std::string_view("a")).kind(), Value::Kind::Text);
  EXPECT_TRUE(Value(3).IsNumeric());
  EXPECT_TRUE(Value::DateTime(3).IsNumeric());
  EXPECT_FALSE(Value("3").IsNumeric());
  EXPECT_FALSE(Value(true).IsNumeric());
}

// Doubles print in their shortest form, and the exponent is written as 1E-6. A DateTime with no
// fraction prints only its date, while day 45000.5 adds the 12:00:00 time. Empty and Null both
// print as empty text.
TEST(Value, TextForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(), ""},
      {Value::Null(), ""},
      {Value(true), "True"},
      {Value(false), "False"},
      {Value::FromByte(255), "255"},
      {Value(int32_t{-12}), "-12"},
      {Value(uint32_t{4000000000u}), "4000000000"},
      {Value(int64_t{-9000000000LL}), "-9000000000"},
      {Value(0.1), "0.1"},
      {Value(100.0), "100"},
      {Value(0.000001), "1E-6"},
      {Value(-2.5), "-2.5"},
      {Value::DateTime(0), "1899-12-30"},
      {Value::DateTime(45000.5), "2023-03-15 12:00:00"},
      {Value("工程 abc"), "工程 abc"},
  };
  // The kind name is streamed on failure so the message says which case broke.
  for (const auto& c : cases) EXPECT_EQ(c.v.AsText(), c.text) << Value::KindName(c.v.kind());
}

TEST(Value, NumberConversions) {
  EXPECT_EQ(Value(true).AsInt64(), -1);  // a true Boolean counts as -1
  EXPECT_EQ(Value(false).AsDouble(), 0.0);
  EXPECT_EQ(Value().AsInt64(), 0);  // empty counts as 0
  EXPECT_EQ(Value("  12 ").AsInt64(), 12);
  EXPECT_DOUBLE_EQ(Value("1.5").AsDouble(), 1.5);
  EXPECT_DOUBLE_EQ(Value("-2e3").AsDouble(), -2000.0);
  EXPECT_EQ(Value("2.5").AsInt64(), 2);  // halves go to the even neighbour
  // Both 3.5 and -2.5 round to the even neighbour, giving 4 and -2.
  EXPECT_EQ(Value(3.5).AsInt64(), 4);
  EXPECT_EQ(Value(-2.5).AsInt64(), -2);
  EXPECT_EQ(Value("TRUE").AsInt64(), -1);
  EXPECT_DOUBLE_EQ(Value::DateTime(2.25).AsDouble(), 2.25);
}

// A comma decimal, trailing letters and empty text all fail in both the throwing and the Try
// forms.
TEST(Value, FailedConversionsThrowWithAClearMessage) {
  const Value bad[] = {Value("abc"), Value(""), Value("1,5"), Value("12x")};
  for (const Value& v : bad) {
    EXPECT_THROW(v.AsDouble(), EConvertError) << v.AsText();
    EXPECT_THROW(v.AsInt64(), EConvertError) << v.AsText();
    double d = 0;
    EXPECT_FALSE(v.TryAsDouble(d));
  }
  try {
    Value("abc").AsDouble();
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the source text and names the target kind.
    EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Double"), std::string::npos);
  }
  // Null fails every numeric and Boolean read, yet AsText gives empty text. A double outside the
  // int64 range throws rather than wrapping.
  EXPECT_THROW(Value::Null().AsDouble(), EConvertError);
  EXPECT_THROW(Value::Null().AsBool(), EConvertError);
  EXPECT_EQ(Value::Null().AsText(), "");
  EXPECT_THROW(Value(1e300).AsInt64(), EConvertError);
}

// Numbers are true when nonzero, so 0.5 is true. Text accepts True or False in any case with
// surrounding spaces, or a number.
TEST(Value, BooleanConversions) {
  struct Case {
    Value v;
    bool expect;
  } cases[] = {{Value("True"), true}, {Value("false"), false}, {Value(" TRUE "), true},
               {Value(0), false},     {Value(-1), true},       {Value(0.5), true},
               {Value("0"), false},   {Value("2"), true},      {Value(), false}};
  for (const auto& c : cases) EXPECT_EQ(c.v.AsBool(), c.expect) << c.v.AsText();
  EXPECT_THROW(Value("yes").AsBool(), EConvertError);
}

// The kinds must match: Int32 1 differs from Int64 1, and Double 1.0 from DateTime 1.0. Empty,
// Null and empty text are three distinct values.
TEST(Value, EqualityNeedsSameKindAndValue) {
  EXPECT_EQ(Value(1), Value(1));
  EXPECT_NE(Value(1), Value(int64_t{1}));
  EXPECT_NE(Value(1.0), Value::DateTime(1.0));
  EXPECT_NE(Value("a"), Value("A"));
  EXPECT_EQ(Value::Null(), Value::Null());
  EXPECT_NE(Value(), Value::Null());
  EXPECT_NE(Value(""), Value());
}

// Each value streams as a kind label, a colon and its text. The labels are "Integer" and "String",
// not the enum names, and Null leaves nothing after the colon.
TEST(Value, PrintsKindAndText) {
  std::ostringstream os;
  os << Value(12) << ' ' << Value::Null() << ' ' << Value("砖");
  EXPECT_EQ(os.str(), "Integer:12 Null: String:砖");
}

TEST(Value, DateTimeCalendar) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 2, 29, 18), 36585.75);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);  // time counts forward before the epoch
  // Decoding -1.25 gives back 29 December at 06:00. The date is packed as yyyymmdd so it can be
  // checked in one comparison.
  int y, m, d, h, n, s, ms;
  ASSERT_TRUE(DecodeDateTime(-1.25, y, m, d, h, n, s, ms));
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  double dt = 0;
  // Dash and slash separators both parse. The text form shows a time only when the value has a
  // fraction.
  ASSERT_TRUE(TryTextToDateTime("2024-02-29 08:30:15", dt));
  EXPECT_EQ(DateTimeToText(dt), "2024-02-29 08:30:15");
  ASSERT_TRUE(TryTextToDateTime("2024/01/02", dt));
  EXPECT_EQ(DateTimeToText(dt), "2024-01-02");
  // 29 February in a non-leap year, month 13, hour 25 and empty text are all refused.
  EXPECT_FALSE(TryTextToDateTime("2023-02-29", dt));
  EXPECT_FALSE(TryTextToDateTime("2023-13-01", dt));
  EXPECT_FALSE(TryTextToDateTime("2023-01-01 25:00", dt));
  EXPECT_FALSE(TryTextToDateTime("", dt));
  // AsDateTime parses text by the same rules as TryTextToDateTime, so 18:00 on 2000-02-29 gives
  // 36585.75.
  EXPECT_DOUBLE_EQ(Value("2000-02-29 18:00").AsDateTime(), 36585.75);
  EXPECT_THROW(Value("someday").AsDateTime(), EConvertError);
}

}  // namespace
}  // namespace tl
