/*
 * Tests the report expression parser and evaluator against a fake context. The tests cover
 * operators, functions, names, field and aggregate references, bracketed text templates, malformed
 * and deeply nested input, and number and date formatting. Each test parses with ParseExpression
 * or ParseTextTemplate, then Evaluate calls back into FakeContext for names, fields, aggregates
 * and unknown functions. FakeContext echoes fields and aggregates as text, so a result shows which
 * dataset, field, function and band the parser found.
 */
#include "tenderloom/reports/engine/report_expression.h"

#include <gtest/gtest.h>

#include <map>

namespace tl::reports {
namespace {

class FakeContext : public ExprContext {
 public:
  std::map<std::string, Value> vars;
  // Returns "ds.f", so DS."单价" evaluating to "DS.单价" shows that the quotes are stripped and the
  // dataset and field are split at the dot.
  Value Field(const std::string& ds, const std::string& f) override { return Value(ds + "." + f); }
  Value Name(const std::string& n) override {
    auto v = vars.find(n);
    // Unknown names throw, and UnknownNamesAndDivisionByZeroFail relies on this for "Nope".
    if (v == vars.end()) throw EReportError("unknown name \"" + n + "\"");
    return v->second;
  }
  // Ignores the argument node and returns "fn:band". For example, SUM(DS."金额", MasterData1) gives
  // "SUM:MasterData1", proving the band was taken as the last argument.
  Value Aggregate(const std::string& fn, const ExprNode*, const std::string& band) override {
    return Value(fn + ":" + band);
  }
  // Only Twice is handled here. Returning false for other names leaves the evaluator to use its
  // built-ins or fail, as "Missing(1)" does. a[0] is read without a size check.
  bool Function(const std::string& n, const std::vector<Value>& a, Value& out) override {
    if (n != "Twice") return false;
    out = Value(a[0].AsDouble() * 2);
    return true;
  }
};

std::string Eval(const std::string& e, FakeContext& ctx) {
  return Evaluate(*ParseExpression(e), ctx).AsText();
}

TEST(ReportExpression, EvaluatesOperatorsFunctionsAndNames) {
  FakeContext ctx;
  ctx.vars["Page#"] = Value(3);
  ctx.vars["TotalPages#"] = Value(12);
  ctx.vars["工程名称"] = Value("杭州某工程");
  ctx.vars["Amount"] = Value(1234.5);
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3.5"},
      {"7 div 2", "3"},
      {"7 mod 4", "3"},
      {"-2 - -3", "1"},
      {"'第' + Page# + '页 共' + TotalPages# + '页'", "第3页 共12页"},
      {"'a' + 'b'", "ab"},
      {"'10' + 5", "15"},
      {"工程名称", "杭州某工程"},
      {"IIF(Page# = 3, 'three', 'other')", "three"},
      {"IIF(Page# > 3 or TotalPages# < 5, 'x', 'y')", "y"},
      {"not (1 = 2) and 2 >= 2", "True"},
      {"'abc' < 'abd'", "True"},
      {"FormatFloat('#,##0.00', Amount)", "1,234.50"},
      {"DS.\"单价\"", "DS.单价"},
      {"DS.Code", "DS.Code"},
      {"SUM(DS.\"金额\", MasterData1)", "SUM:MasterData1"},
      {"COUNT(MasterData1)", "COUNT:MasterData1"},
      {"Twice(21)", "42"},
      {"Round(2.456, 2)", "2.46"},
      {"Round(1.005, 2)", "1.01"},  // the written decimal, half away from zero
      {"Round(-2.5)", "-3"},
      {"FormatFloat('0.00', 2.675)", "2.68"},
      {"Trim('  x  ')", "x"},
      {"Pos('.', '1.2')", "2"},
      {"Pos('.', '12')", "0"},
      {"Pos('税金', '规费、税金')", "4"},  // places count characters, not bytes
      {"Pos('', 'abc')", "0"},
      {"'it''s'", "it's"},
  };
  // The cases include these: div truncates (7 div 2 is 3); '10' + 5 adds as numbers while 'a' +
  // 'b' joins; Pos counts characters, so '税金' sits at 4; a doubled quote inside a string gives one
  // quote.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr, ctx), c.want) << c.expr;
}

TEST(ReportExpression, RejectsMalformedExpressionsWithTheirText) {
  // Each text fails either while parsing or while evaluating, such as a dangling operator, an
  // unclosed bracket or quote, two operands with no operator, IIF with two arguments, a stray
  // character, or an unclosed call.
  const char* bad[] = {"1 +", "(1", "'open", "SUM(", "DS.", "1 2", "IIF(1,2)", "@", "Foo(1"};
  FakeContext ctx;
  for (const char* e : bad) {
    try {
      Evaluate(*ParseExpression(e), ctx);
      ADD_FAILURE() << "accepted: " << e;
    } catch (const EReportError& err) {
      // Only a non-empty message is required here; the next check pins the format.
      EXPECT_FALSE(std::string(err.what()).empty());
    }
  }
  // The expression text is in the parse message so the template can be mended.
  try {
    ParseExpression("1 + * 2");
    FAIL();
  } catch (const EReportError& e) {
    // The parse message holds the whole expression inside square brackets.
    EXPECT_NE(std::string(e.what()).find("[1 + * 2]"), std::string::npos) << e.what();
  }
}

TEST(ReportExpression, DeepNestingIsRefusedNotAStackOverflow) {
  // A 100000-level nesting of parentheses or of unary minus must raise EReportError, so the parser
  // has to cap its depth instead of recursing without bound.
  std::string e(100000, '(');
  EXPECT_THROW(ParseExpression(e), EReportError);
  std::string minus(100000, '-');
  EXPECT_THROW(ParseExpression(minus + "1"), EReportError);
}

TEST(ReportExpression, UnknownNamesAndDivisionByZeroFail) {
  FakeContext ctx;
  EXPECT_THROW(Eval("Nope", ctx), EReportError);
  EXPECT_THROW(Eval("1 / 0", ctx), EReportError);
  EXPECT_THROW(Eval("Missing(1)", ctx), EReportError);
  // Multiplying text by a number is a type error, not a conversion.
  EXPECT_THROW(Eval("'abc' * 2", ctx), EReportError);
}

TEST(ReportExpression, AVariableHoldingExpressionTextIsPrintedAsItIs) {
  FakeContext ctx;
  // The value holds brackets, a stray quote and an open IIF. Printing it unchanged shows that
  // variable values are not parsed again.
  ctx.vars["Note"] = Value("[Page#] + 1 ' IIF(");
  auto parts = ParseTextTemplate("备注：[Note]");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].literal, "备注：");
  EXPECT_EQ(Evaluate(*parts[1].expr, ctx).AsText(), "[Page#] + 1 ' IIF(");
}

TEST(ReportExpression, TextTemplatesSplitLiteralsAndExpressions) {
  FakeContext ctx;
  ctx.vars["Page#"] = Value(1);
  ctx.vars["TotalPages#"] = Value(9);
  auto parts = ParseTextTemplate("第[Page#]页 共[TotalPages#]页");
  std::string s;
  // Each part is either literal text or a parsed expression, told apart by whether expr is set.
  for (const auto& p : parts) s += p.expr ? Evaluate(*p.expr, ctx).AsText() : p.literal;
  EXPECT_EQ(s, "第1页 共9页");
  // A bracket inside a quoted text does not end the expression; inner [name] reads as name.
  parts = ParseTextTemplate("[IIF([Page#] = 1, 'a]b', 'c')]");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(Evaluate(*parts[0].expr, ctx).AsText(), "a]b");
  // An opening bracket without its closing bracket is refused at parse time.
  EXPECT_THROW(ParseTextTemplate("open [Page#"), EReportError);
}

// 0.015 added up 89 times, as a SUM over rows adds them: 1.335 by hand, 1.3349999999999986 in
// binary.
double RunningSumOf89Times0015() {
  double sum = 0;
  for (int i = 0; i < 89; ++i) sum += 0.015;
  return sum;
}

TEST(ReportFormats, NumberFormats) {
  struct Case {
    const char* fmt;
    double v;
    const char* want;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0.##", 2.5, "2.5"},
      {"0.##", 2, "2"},
      {"#.##", 0.25, ".25"},
      {"000", 7, "007"},
      {"0.00;(0.00)", -3, "(3.00)"},
      {"0.00;-0.00;'-'", 0, "-"},
      {"¥#,##0.00元", 12.3, "¥12.30元"},
      {"0.00", 2.675, "2.68"},
      {"0", -0.4, "0"},
      // Money to the cent: the written decimal, half away from zero.
      {"#,##0.00", 1.005, "1.01"},
      {"#,##0.00", -1.005, "-1.01"},
      {"#,##0.00", 0.005, "0.01"},
      {"#,##0.00", -0.005, "-0.01"},
      {"#,##0.00", 1e9 + 0.005, "1,000,000,000.01"},
      {"#,##0.00", 1.0049, "1.00"},
      {"¥#,##0.00元", 0.335 * 3, "¥1.01元"},
      {"#,##0.00", RunningSumOf89Times0015(), "1.34"},
      {"#,##0.00##", 1.23455, "1.2346"},
      {"#,##0.00##", 2.5, "2.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.fmt, c.v), c.want) << c.fmt << " " << c.v;
}

TEST(ReportFormats, DateFormats) {
  // "mm" right after "hh" reads as minutes (hh:mm gives 14:07), while "nn" is also minutes. Single
  // letters drop zero padding, and quoted text such as 'at' is copied.
  double dt = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(FormatDate("yyyy-mm-dd", dt), "2024-03-05");
  EXPECT_EQ(FormatDate("yyyy年m月d日", dt), "2024年3月5日");
  EXPECT_EQ(FormatDate("yyyy-mm-dd hh:nn:ss", dt), "2024-03-05 14:07:09");
  EXPECT_EQ(FormatDate("hh:mm", dt), "14:07");
  EXPECT_EQ(FormatDate("yy/mm/dd 'at' h", dt), "24/03/05 at 14");
}

}  // namespace
}  // namespace tl::reports
