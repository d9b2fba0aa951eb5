// The rule expression language: scanning, priorities, evaluation rules and the documented traps.
#include <gtest/gtest.h>

#include <chrono>

#include "checks_test_support.h"
#include "tenderloom/checks/expr_class.h"

namespace tl {
namespace {

using testing_support::RuleWorld;

class ExprTest : public ::testing::Test {
 protected:
  RuleWorld w;
  TFBFX* item = nullptr;
  void SetUp() override { item = w.AddItem(7, 2.0, "abc"); }
  Value Eval(const std::string& text) { return w.Eval(text, item); }
};

TEST_F(ExprTest, LiteralsAreUpperCasedSoLowerCaseLiteralsNeverMatchMembers) {
  EXPECT_EQ(Eval("'abc' = Code"), Value(false));
  item->Rec()->Code = "ABC";
  EXPECT_EQ(Eval("'abc' = Code"), Value(true));
  EXPECT_EQ(Eval("'abc'"), Value("ABC"));
  item->Rec()->Code = "中文";
  EXPECT_EQ(Eval("'中文' = Code"), Value(true));  // Chinese text is not touched
}

TEST_F(ExprTest, UpperCasingNeverTouchesTheTrailByteOfADoubleByteCharacter) {
  // 猘 is AA 61 in GBK: its trail byte is the letter 'a'.
  EXPECT_EQ(Eval("'猘'"), Value("猘"));
  item->Rec()->Code = "猘a";
  EXPECT_EQ(Eval("'猘A' = Code"), Value(false));  // the Latin letter is upper-cased
  item->Rec()->Code = "猘A";
  EXPECT_EQ(Eval("'猘a' = Code"), Value(true));
  EXPECT_EQ(Eval("Code[1]"), Value("?"));  // the lead byte alone has no text
  EXPECT_EQ(Eval("Code[2]"), Value("a"));  // the trail byte is the byte 0x61
  EXPECT_EQ(Eval("Code[3]"), Value("A"));
}

TEST_F(ExprTest, FloatToleranceAppliesOnlyBetweenFloatingPointValues) {
  item->Rec()->Amount = 0.0001;
  EXPECT_EQ(Eval("Amount = 0"), Value(false));   // integer literal: exact
  EXPECT_EQ(Eval("Amount = 0.0"), Value(true));  // tolerance 0.0005
  EXPECT_EQ(Eval("Amount <> 0.0"), Value(false));
  item->Rec()->Amount = 0.0005;
  EXPECT_EQ(Eval("Amount = 0.0"), Value(false));  // exactly 0.0005: neither
  EXPECT_EQ(Eval("Amount <> 0.0"), Value(false));
  item->Rec()->Amount = 0.0006;
  EXPECT_EQ(Eval("Amount <> 0.0"), Value(true));
}

TEST_F(ExprTest, DivisionRules) {
  EXPECT_EQ(Eval("10 / 0"), Value::FromByte(0));
  EXPECT_EQ(Eval("10 / 4"), Value(2.5));
  EXPECT_EQ(Eval("10 \\ 4"), Value(int32_t(2)));
  EXPECT_EQ(Eval("10 % 4"), Value(int32_t(2)));
  EXPECT_THROW(Eval("10 \\ 0"), EDivByZero);
  EXPECT_THROW(Eval("10 % 0"), EDivByZero);
}

TEST_F(ExprTest, TextAfterTheFirstSemicolonOrEndIsNeverRead) {
  EXPECT_EQ(Eval("1 ; 2"), Value(int32_t(1)));
  EXPECT_EQ(Eval("Amount ; Missing"), Value(2.0));   // Missing would fail if read
  EXPECT_EQ(Eval("(1 + 2 ; 5"), Value(int32_t(3)));  // an open group is closed there
  EXPECT_EQ(Eval("3 end Missing"), Value(int32_t(3)));
}

TEST_F(ExprTest, CaseExamples) {
  const char* e1 = "case(Amount > 1 : 'X', Amount > 0 : 'Y', 'Z')";
  const char* e2 = "case('Z', Amount > 0 : 'Y')";
  item->Rec()->Amount = 1;
  EXPECT_EQ(Eval(e1), Value("Y"));
  EXPECT_EQ(Eval(e2), Value("Y"));
  item->Rec()->Amount = 0;
  EXPECT_EQ(Eval(e1), Value("Z"));
  EXPECT_EQ(Eval(e2), Value("Z"));
  EXPECT_EQ(Eval("switch(0 : 1)"), Value());
  EXPECT_THROW(Eval("case(Code : 1)"), EConvertError);  // a text condition that is not numeric
}

TEST_F(ExprTest, IfAndConditionalWithoutElseYieldEmpty) {
  item->Rec()->Amount = 0;
  EXPECT_EQ(Eval("if(Amount, 1)"), Value());
  EXPECT_EQ(Eval("Amount ? 1"), Value());
  EXPECT_EQ(Eval("if(Amount, 1, 2)"), Value(int32_t(2)));
  EXPECT_EQ(Eval("ifthen(1, 'A')"), Value("A"));
  EXPECT_EQ(Eval("1 ? 2 , 3"), Value(int32_t(2)));  // "," after "?" is ":"
  EXPECT_EQ(Eval("0 ? 2 , 3"), Value(int32_t(3)));
  EXPECT_EQ(Eval("0.4 ? 2 : 3"), Value(int32_t(3)));  // condition rounds to 0
}

TEST_F(ExprTest, AssignmentBindsTighterThanTheConditional) {
  item->Rec()->Amount = 0;
  item->Rec()->UnitPrice = 5;
  item->Rec()->RGF = 7;
  item->Rec()->SumPrice = 99;
  EXPECT_EQ(Eval("SumPrice := Amount ? UnitPrice : RGF"), Value(7.0));
  EXPECT_EQ(item->Rec()->SumPrice, 0.0);  // x := c ? a : b assigns c
  EXPECT_EQ(Eval("SumPrice := (Amount ? UnitPrice : RGF)"), Value(7.0));
  EXPECT_EQ(item->Rec()->SumPrice, 7.0);
  EXPECT_EQ(Eval("'SumPrice' := 3"), Value(int32_t(3)));
  EXPECT_EQ(item->Rec()->SumPrice, 3.0);
}

TEST_F(ExprTest, IndexingATextByBytePosition) {
  item->Rec()->Code = "01-2";
  EXPECT_EQ(Eval("Code[1]"), Value("0"));
  EXPECT_EQ(Eval("Code[3]"), Value("-"));
  EXPECT_EQ(Eval("Code[0]"), Value());
  EXPECT_EQ(Eval("Code[9]"), Value());
  EXPECT_EQ(Eval("Amount[1]"), Value());  // not a text
  item->Rec()->Code = "中A";              // GBK: two bytes, then A
  EXPECT_EQ(Eval("Code[3]"), Value("A"));
}

TEST_F(ExprTest, CommentsAreDropped) {
  EXPECT_EQ(Eval("1 + 2 /* note */ + 3"), Value(int32_t(6)));
  EXPECT_EQ(Eval("{ note } 1"), Value(int32_t(1)));
  EXPECT_EQ(Eval("// line\r\n 4"), Value(int32_t(4)));
  EXPECT_EQ(Eval("5 /* unterminated"), Value(int32_t(5)));
}

TEST_F(ExprTest, NowChangesOnEveryEvaluationOfACachedText) {
  // The clock counts milliseconds: evaluated until the next one has come, a cached result
  // would never change.
  const Value a = Eval("now()");
  Value b = a;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (b.AsDouble() == a.AsDouble() && std::chrono::steady_clock::now() < giveUp)
    b = Eval("now()");
  EXPECT_EQ(a.kind(), Value::Kind::DateTime);
  EXPECT_EQ(w.expr.CachedCount(), 1u);
  EXPECT_GT(b.AsDouble(), a.AsDouble());
}

TEST_F(ExprTest, OperatorTraps) {
  struct Case {
    const char* text;
    Value expected;
  } cases[] = {
      {"2 > = 2", Value(true)},  // "a > = b" means "a = b"
      {"3 > = 2", Value(false)},
      {"2 + * 3", Value(int32_t(6))},     // the later infix operator replaces the earlier
      {"* 4", Value(int32_t(4))},         // infix at the start is dropped
      {"+(0 - 5)", Value(int32_t(5))},    // prefix + is the absolute value
      {"10 - 3 - 2", Value(int32_t(5))},  // chains run left to right
      {"2 + 3 * 4", Value(int32_t(14))},
      {"-2 * 3", Value(int32_t(-6))},
      {"1 <> -1", Value(true)},
      {"2 大于 1", Value(true)},
      {"1 and 3", Value(int32_t(1))},  // bitwise on integers
      {"(1 > 0) and (2 > 1)", Value(true)},
      {"not 0", Value(int32_t(-1))},
      {"'a' || 5 || 'b'", Value("A5B")},
      {"'a' + 'b'", Value("AB")},
      {"'2' + 3", Value(int32_t(5))},
      {"#65#$42'c'", Value("ABC")},
      {"'it''s'", Value("IT'S")},
      {"1 ? 2 ? 3 : 4 : 5", Value()},  // (1 ? 2) ? (3 : 4) : 5 -> a lone ":" is empty
      {"$10", Value(int32_t(16))},
      {"1234567890", Value(int64_t(1234567890))},
      {"1.5", Value(1.5)},
      {"1E5", Value(int32_t(1))},  // no exponent notation: 1, then the name E5 (ignored)
      {"int(-2.7)", Value(-2.0)},
      {"frac(2.25)", Value(0.25)},
      {"pos('b', 'abc')", Value(int32_t(2))},
      {"pos('文', '中文')", Value(int32_t(3))},  // GBK byte position
      {"pos('b')", Value(int32_t(0))},
      {"str(12)", Value("12")},
      {"isnull(unknownfn())", Value::FromByte(1)},
      {"isnull(1)", Value::FromByte(0)},
      {"unknownfn(1, 2)", Value()},
      {"not 0 = -1", Value(true)},  // (Not 0) = -1
      {"1 > 0 = 0", Value(false)},  // comparisons chain left to right
      {"2 <> -2", Value(true)},
      {"1 2", Value(int32_t(1))},     // two operands in a row: the first counts
      {"1) + 2", Value(int32_t(3))},  // an unmatched ")" is dropped
      {"(1 + 2", Value(int32_t(3))},  // an open group closes at the end
      {"1 +", Value()},               // an infix operator missing its right operand
      {"a::b(1)", Value()},           // a joined name called: no such function
      {"", Value()},
      {"   ", Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text), c.expected);
  }
  EXPECT_NEAR(Eval("pi()").AsDouble(), 3.14159265358979, 1e-12);
}

TEST_F(ExprTest, MemberReadsAndTheirFailures) {
  EXPECT_EQ(Eval("Amount * 2"), Value(4.0));
  EXPECT_EQ(Eval("amount"), Value(2.0));
  EXPECT_EQ(Eval("[Amount]"), Value(2.0));
  EXPECT_EQ(Eval("['AMOUNT']"), Value(2.0));
  EXPECT_EQ(Eval("['AMO' || 'UNT']"), Value(2.0));
  try {
    Eval("Bogus + 1");
    FAIL() << "no error";
  } catch (const ERuleError& e) {
    EXPECT_STREQ(e.what(), "[BOGUS] Not Find Or Cannot Get.");
  }
  // Writing a member the object does not publish changes nothing and reports nothing.
  EXPECT_EQ(Eval("Bogus := 5"), Value(int32_t(5)));
  // A value the member cannot take is reported as a failed write.
  try {
    Eval("Amount := 'x'");
    FAIL() << "no error";
  } catch (const ERuleError& e) {
    EXPECT_STREQ(e.what(), "[AMOUNT] Not Find Or Cannot Set.");
  }
  EXPECT_THROW(Eval("Code > 1"), EConvertError);  // "abc" is not a number
}

TEST(ExprNoAdapter, BareNamesAreCallsWithoutAdapter) {
  TExprParser p;
  p.SetExpression("PI + 1");
  ASSERT_GT(p.Compile(), 1);
  Value v;
  p.Evaluate(v);
  EXPECT_NEAR(v.AsDouble(), 4.14159265358979, 1e-12);
  p.SetExpression("NOSUCH");
  p.Compile();
  try {
    p.Evaluate(v);
  } catch (const ERuleError&) {
    FAIL() << "an unknown function is no error";
  }
  EXPECT_EQ(v, Value());
}

TEST(ExprCompile, NodeShapeAndFolding) {
  TExprParser p;
  p.SetExpression("1 - 2 - 3");
  EXPECT_EQ(p.Compile(), 6);  // root, 1, "-", 2, "-" (merged away), 3
  const TExprNodes& n = p.Nodes();
  EXPECT_EQ(n[0].op, opLParen);
  const TExprNode& chain = n[size_t(n[0].firstChild)];
  EXPECT_EQ(chain.op, opSub);
  EXPECT_EQ(chain.children.size(), 3u);
  EXPECT_EQ(p.FoldConstants(), 5);  // three literals, the chain, the root
  p.SetExpression("Amount + 1");
  p.Compile();
  EXPECT_EQ(p.FoldConstants(), 1);  // only the literal
  p.SetExpression("");
  EXPECT_EQ(p.Compile(), 0);
}

TEST(ExprCompile, WordsAndFunctionsInTheIdentifierTable) {
  TExprParser p;
  int32_t kind, code;
  p.LookupWord(" and ", kind, code);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(code, opAnd);
  p.LookupWord("ifthen", kind, code);  // the function took over the word
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(code, fnIf);
  p.LookupWord("不等于", kind, code);
  EXPECT_EQ(code, opNE);
  p.LookupWord("", kind, code);
  EXPECT_EQ(kind, 0);
}

TEST(ExprCompile, LimitsAreRefusedWithAClearError) {
  struct Case {
    std::string text;
    const char* fragment;
  };
  std::string nested = std::string(101, '(') + "1" + std::string(101, ')');
  std::string fine = std::string(99, '(') + "1" + std::string(99, ')');
  std::string wide = "1";
  for (int i = 0; i < 201; ++i) wide += "+1";  // 202 operands
  std::string deep = "1";
  for (int i = 0; i < 600; ++i) deep += (i % 2) ? "*2" : "/2";
  std::string operands;
  for (int i = 0; i < 101; ++i) operands += "1 ";
  std::string args = "f(1";
  for (int i = 0; i < 101; ++i) args += ",1";
  args += ")";
  const Case cases[] = {{nested, "100 pending operators"},
                        {args, "100 pending"},
                        {wide, "201 operands"},
                        {deep, "500 levels"},
                        {operands, "100 pending operands"}};
  for (const Case& c : cases) {
    TExprParser p;
    p.SetExpression(c.text);
    try {
      p.Compile();
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
    } catch (const ERuleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  TExprParser ok;
  ok.SetExpression(fine);
  EXPECT_GT(ok.Compile(), 0);
  Value v;
  ok.Evaluate(v);
  EXPECT_EQ(v, Value(int32_t(1)));
}

TEST(Hashes, HashTablesKeepItemsByExactKey) {
  EXPECT_EQ(uint32_t(CGSNameHash("SUM")), 1164409821u);
  EXPECT_EQ(CGSNameHash("sum"), CGSNameHash("SUM"));
  EXPECT_EQ(CGSNameHash(""), 0);
  TStringHash s;
  s.SetItem("a", "1");
  s.SetItem("A", "2");
  s.SetItem("a", "3");  // replaces
  EXPECT_EQ(s.GetItem("a"), "3");
  EXPECT_EQ(s.GetItem("A"), "2");
  EXPECT_EQ(s.GetItem("b"), "");
  EXPECT_THROW(s.GetItem(""), EHashInvalidKeyError);
  TIntegerHash h;
  int32_t v = 9;
  EXPECT_FALSE(h.Find("x", v));
  EXPECT_EQ(v, 0);
  for (int i = 0; i < 1000; ++i) {
    std::string key = std::to_string(i);
    key.insert(0, 1, 'k');
    h.SetItem(key, i);
  }
  EXPECT_TRUE(h.Find("k777", v));
  EXPECT_EQ(v, 777);
  EXPECT_TRUE(h.Delete("k5"));
  h.SetItem("new", 42);  // takes the freed index
  EXPECT_TRUE(h.Find("new", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(h.Find("k6", v));
  EXPECT_EQ(v, 6);
  h.Clear();
  EXPECT_FALSE(h.Find("k6", v));
  try {
    h.SetItem("", 1);
    FAIL();
  } catch (const EHashInvalidKeyError& e) {
    EXPECT_STREQ(e.what(), "Key cannot be an empty string");
  }
}

}  // namespace
}  // namespace tl
