// The evaluator of the rule expression language: the word table, constant folding and the
// evaluation of the node tree. The compiler is in expr_compiler.cpp.
#include "tenderloom/checks/expr_class.h"

#include <time.h>

#include <chrono>
#include <cmath>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/expr_internal.h"

namespace tl {

using namespace expr_internal;

namespace {

// Operator words by code; "" where a code has none. Code 10's word is taken over by the
// function of the same name (functions are registered after the operator words).
const char* const kWords[33] = {
    "",     "Add",    "Sub",      "Mul",      "Div",    "Plus",   "Minus", "Mod", "FDiv",
    "Not",  "IfThen", "",         "",         "StrCat", "Assign", "",      "",    "大于",
    "小于", "等于",   "大于等于", "小于等于", "不等于", "IsNull", "",      "",    "",
    "",     "",       "And",      "Or",       "Xor",    "End"};

// Pairs a function word with its ExprFunc code. RegisterWord upper-cases the word, so "now", "NOW"
// and "Now" all find the same entry.
struct FuncName {
  const char* name;
  int32_t code;
};
// "case" and "switch" share fnCase, and "if" and "ifthen" share fnIf. These entries are registered
// after kWords, so a name present in both tables ends up with the function entry.
const FuncName kFunctions[11] = {{"now", fnNow},     {"tick", fnTick}, {"case", fnCase},
                                 {"switch", fnCase}, {"if", fnIf},     {"ifthen", fnIf},
                                 {"int", fnInt},     {"frac", fnFrac}, {"str", fnStr},
                                 {"pi", fnPi},       {"pos", fnPos}};

// Integer literal: decimal digits, or "$" and digits read as hexadecimal.
bool ParseIntLiteral(std::string_view t, int64_t& out) {
  // A "$" with no digits after it leaves t empty and is refused at the next check.
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  uint64_t v = 0;
  for (char ch : t) {
    unsigned char c = static_cast<unsigned char>(ch);
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    // Refuses a digit that would push v past INT64_MAX. For example, with base 10 and v =
    // 922337203685477580, the limit is (9223372036854775807 − d) / 10. That is 922337203685477579
    // for d = 8, so the digit is refused. For d = 7 it is 922337203685477580, so the digit is
    // accepted and gives exactly INT64_MAX.
    if (v > (uint64_t(INT64_MAX) - uint64_t(d)) / uint64_t(base)) return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  // The check above keeps v at or below INT64_MAX, so the cast keeps the value.
  out = int64_t(v);
  return true;
}

Value NowValue() {
  using namespace std::chrono;
  auto now = system_clock::now();
  time_t t = system_clock::to_time_t(now);
  // The milliseconds come from the same time point as t, so the seconds and the fraction describe
  // one instant.
  int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  struct tm lt {};
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
  localtime_r(&t, &lt);
  return Value::DateTime(EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                        lt.tm_min, lt.tm_sec, ms));
}

Value TickValue() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // This is a monotonic clock in milliseconds. The cast below keeps only 32 bits, so the value
  // wraps after 2^32 ms, about 49.7 days.
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return Value(static_cast<uint32_t>(ms));
}

}  // namespace

// --- TExprParser -----------------------------------------------------------------------------
TExprParser::TExprParser() : words_(std::make_unique<TIdenHash>()) {
  // Every operator code 0..32 is offered. Codes whose word is "" are skipped by RegisterWord, so
  // they get no entry.
  for (int32_t code = 0; code <= 32; ++code) RegisterWord(kWords[code], kWordKindOperator, code);
  for (const FuncName& f : kFunctions) RegisterWord(f.name, kWordKindFunction, f.code);
}

TExprParser::~TExprParser() = default;

void TExprParser::RegisterWord(std::string_view Name, int32_t Kind, int32_t Code) {
  // This is the same trim / GBK / upper-case pipeline that LookupWord uses. A lookup matches
  // regardless of case and surrounding blanks.
  const std::string key = UpperGbk(Utf8ToGbk(TrimBlanks(Name)));
  if (key.empty()) return;
  // The kind goes in the top byte and the code in the low 24 bits. For example, pi becomes (3 <<
  // 24) + 8 = 50331656. Registering the same key again replaces the earlier value.
  words_->SetItem(key, (Kind << 24) + Code);
}

// Takes a key that is already GBK and upper-cased. The compiler calls it directly on raw name
// tokens.
void TExprParser::LookupWordGbk(std::string_view gbkUpper, int32_t& kind, int32_t& code) const {
  kind = 0;
  code = 0;
  if (gbkUpper.empty()) return;
  int32_t v = 0;
  if (words_->Find(gbkUpper, v)) {
    // Unpacks what RegisterWord stored: 50331656 gives kind 3 and code 8.
    kind = (v >> 24) & 0xFF;
    code = v & 0xFFFFFF;
  }
}

void TExprParser::LookupWord(std::string_view Name, int32_t& Kind, int32_t& Code) const {
  LookupWordGbk(UpperGbk(Utf8ToGbk(TrimBlanks(Name))), Kind, Code);
}

// Clearing nodes_ means Compile must run again before Evaluate. With fewer than 2 nodes, Evaluate
// yields empty.
void TExprParser::SetExpression(std::string_view Text) {
  text_ = std::string(Text);
  nodes_.clear();
}

// Folds bottom-up. Children are folded first, so evaluating a constant parent reads their stored
// values instead of walking the subtree again. The function returns whether the subtree at index
// is constant.
bool TExprParser::FoldNode(int32_t index, int32_t& count, int32_t depth) {
  TExprNode& nd = nodes_[size_t(index)];
  bool constant = false;
  if (nd.kind == nkOperand) {
    // Literals are constant. Members are not, because they are read through the adapter at each
    // evaluation.
    constant = nd.operandType != otMember && nd.operandType != otNone;
  } else if (nd.kind == nkOperator) {
    bool all = true;
    for (int32_t ch : nd.children)
      if (!FoldNode(ch, count, depth + 1)) all = false;
    // Some operators are never folded even with constant operands. Brackets and indexes read
    // members, assignment writes one, and now/tick change between evaluations. Other calls with
    // constant arguments are folded: int(2.5) becomes 2.
    constant = all && !nd.children.empty() && nd.op != opLBracket && nd.op != opIndex &&
               nd.op != opAssign && !(nd.op == opCall && (nd.name == "NOW" || nd.name == "TICK"));
  }
  if (!constant) return false;
  try {
    // A failing constant subtree stays unfolded, so its error surfaces at evaluation time instead.
    Value v = EvalNode(index);
    TExprNode& again = nodes_[size_t(index)];
    again.value = std::move(v);
    // EvalNode returns value for nodes with this flag without looking at their children.
    again.flags |= TExprNode::kPrecomputed;
    ++count;
    return true;
  } catch (const std::exception&) {
    return false;  // evaluated (and reported) at run time
  }
}

int32_t TExprParser::FoldConstants() {
  int32_t count = 0;
  // Node 0 is the root built by the compiler. When the whole expression is constant, such as
  // "1+2", the root itself gets precomputed.
  if (!nodes_.empty()) FoldNode(0, count, 0);
  return count;
}

void TExprParser::SetAdapter(IPtr<ICGSClassEx> Adapter) {
  adapter_ = std::move(Adapter);
}

void TExprParser::Evaluate(Value& Result) {
  Result = Value();
  // Fewer than 2 nodes means an empty text, a failed compile, or only the root.
  if (nodes_.size() < 2) return;
  // The root is an opLParen node, which evaluates its children in order and yields the last. If
  // node 0 was marked nkNone, evaluation starts at its first child instead.
  Result = EvalNode(nodes_[0].kind != nkNone ? 0 : nodes_[0].firstChild);
}

Value TExprParser::GetIdentValue(std::string_view Name) {
  // Only ASCII letters are upper-cased here.
  const std::string name = AsciiUpper(TrimBlanks(Name));
  try {
    if (adapter_) {
      Value v;
      adapter_->GetValue(name, v);
      return v;
    }
    // Without an adapter, a bare name is treated as a call with no arguments. So "pi" or "now"
    // works, and any other name yields empty.
    return CallByName(name, {});
  } catch (const std::exception&) {
    // Any std::exception from the adapter or the call becomes an ERuleError that names the member.
    throw ERuleError("[" + name + "] Not Find Or Cannot Get.");
  }
}

void TExprParser::SetIdentValue(std::string_view Name, const Value& V) {
  const std::string name = AsciiUpper(TrimBlanks(Name));
  // With no adapter or an empty name, the write is silently skipped. opAssign still yields the
  // value.
  if (name.empty() || !adapter_) return;
  try {
    adapter_->SetValue(name, V);
  } catch (const std::exception&) {
    throw ERuleError("[" + name + "] Not Find Or Cannot Set.");
  }
}

Value TExprParser::CallByName(std::string_view Name, const std::vector<int32_t>& Args) {
  const std::string name = AsciiUpper(TrimBlanks(Name));
  if (name.empty()) return Value();
  int32_t kind = 0, code = 0;
  // Operator words (kind 1) are not callable, so a call named like an operator yields empty.
  LookupWord(name, kind, code);
  if (kind == kWordKindFunction) {
    Value r;
    CallFunction(code, Args, r);
    return r;
  }
  return Value();  // no function library is ever registered
}

void TExprParser::CallFunction(int32_t Code, const std::vector<int32_t>& Args, Value& Result) {
  Result = Value();
  // Arguments are evaluated lazily and only when used, so a branch that is not taken runs no
  // assignments. A missing argument gives an empty Value.
  auto arg = [&](size_t i) { return i < Args.size() ? EvalNode(Args[i]) : Value(); };
  switch (Code) {
    case fnNow:
      Result = NowValue();
      return;
    case fnTick:
      Result = TickValue();
      return;
    // Each argument is either a "condition : value" pair or a bare default. The first pair whose
    // condition is true returns at once. A bare argument sets Result but scanning continues. For
    // example, with case(x>1 : 'a', 'b'): x = 0 yields 'b' and x = 2 yields 'a'.
    case fnCase:
      for (int32_t a : Args) {
        const TExprNode& an = nodes_[size_t(a)];
        if (an.kind == nkOperator && an.op == opColon) {
          if (an.children.size() < 2) {
            Result = Value();
            continue;
          }
          if (rule::IsTrueCondition(EvalNode(an.children[0]))) {
            Result = EvalNode(an.children[1]);
            return;
          }
          continue;
        }
        Result = EvalNode(a);
      }
      return;
    case fnIf:
      // With only a condition this yields empty, and a false condition with no third argument also
      // yields empty.
      if (Args.size() < 2) return;
      if (rule::IsTrueCondition(EvalNode(Args[0])))
        Result = EvalNode(Args[1]);
      else if (Args.size() >= 3)
        Result = EvalNode(Args[2]);
      return;
    case fnInt:
      if (Args.empty()) return;
      // Truncates toward zero: int(-2.7) is -2. The result stays a floating-point Value.
      Result = Value(std::trunc(rule::ToDouble(arg(0))));
      return;
    case fnFrac: {
      if (Args.empty()) return;
      double d = rule::ToDouble(arg(0));
      // The fraction keeps the sign of the argument: frac(-2.7) is about -0.7.
      Result = Value(d - std::trunc(d));
      return;
    }
    case fnStr: {
      Value x = arg(0);
      // With a null first argument, the second argument's text is used as a fallback, or "" when
      // there is none.
      if (x.IsNull())
        Result = Value(Args.size() >= 2 ? rule::Text(arg(1)) : std::string());
      else
        Result = Value(rule::Text(x));
      return;
    }
    case fnPi:
      Result = Value(3.1415926535897932385);
      return;
    case fnPos:
      // With fewer than 2 arguments the result is 0. Otherwise both arguments are taken as text
      // and passed to rule::PosGbk, first argument first.
      if (Args.size() < 2) {
        Result = Value(int32_t(0));
        return;
      }
      {
        Value sub = arg(0), s = arg(1);
        Result = Value(rule::PosGbk(rule::Text(sub), rule::Text(s)));
      }
      return;
    // Unknown codes yield empty. CallFunction is virtual, so a derived class can handle further
    // codes.
    default:
      return;
  }
}

Value TExprParser::EvalNode(int32_t index) {
  // A missing child (index -1) or any out-of-range index evaluates to empty.
  if (index < 0 || index >= int32_t(nodes_.size())) return Value();
  const TExprNode& nd = nodes_[size_t(index)];
  if (nd.flags & TExprNode::kPrecomputed) return nd.value;
  if (nd.kind == nkOperand) {
    switch (nd.operandType) {
      case otMember:
        // Each evaluation reads the member again through the adapter.
        return GetIdentValue(nd.name);
      case otInt32: {
        int64_t v;
        if (!ParseIntLiteral(nd.text, v)) return Value();
        // An otInt32 token is at most 9 characters, but a "$" literal can still exceed int32. For
        // example, "$99999999" is 2576980377, so it is returned as int64. A token that fails to
        // parse, such as "12#3", yields empty.
        if (v >= INT32_MIN && v <= INT32_MAX) return Value(int32_t(v));
        return Value(v);
      }
      case otInt64: {
        int64_t v;
        // Unlike the int32 case, a parse failure here yields 0, not empty.
        return Value(ParseIntLiteral(nd.text, v) ? v : int64_t(0));
      }
      case otDecimal: {
        double d;
        return Value(TryStrToFloat(nd.text, d) ? d : 0.0);
      }
      case otText:
        return Value(nd.text);
      default:
        return Value();
    }
  }
  if (nd.kind != nkOperator) return Value();
  const std::vector<int32_t>& ch = nd.children;
  const size_t n = ch.size();
  switch (nd.op) {
    // Evaluates every child in order and yields the last. This serves the root and parentheses, so
    // "a := 1, a + 1" runs the assignment and yields the sum.
    case opLParen: {
      Value v;
      for (int32_t c : ch) v = EvalNode(c);
      return v;
    }
    case opAdd:
    case opSub:
    case opMul:
    case opAnd:
    case opOr: {
      // The compiler merges a-b-c into one node with several children. These are folded left to
      // right, so 10-3-2 is (10-3)-2 = 5. A node left with one operand, as in "1+", yields empty.
      if (n < 2) return Value();
      Value acc = EvalNode(ch[0]);
      for (size_t k = 1; k < n; ++k) {
        Value b = EvalNode(ch[k]);
        switch (nd.op) {
          case opAdd:
            acc = rule::Add(acc, b);
            break;
          case opSub:
            acc = rule::Sub(acc, b);
            break;
          case opMul:
            acc = rule::Mul(acc, b);
            break;
          case opAnd:
            acc = rule::And(acc, b);
            break;
          default:
            acc = rule::Or(acc, b);
            break;
        }
      }
      return acc;
    }
    case opStrCat: {
      if (n < 2) return Value();
      std::string s;
      // Every child's text is joined, so a||b||c comes out as one string.
      for (int32_t c : ch) s += rule::Text(EvalNode(c));
      return Value(std::move(s));
    }
    case opDiv:
    case opMod:
    case opFDiv:
    case opXor:
    case opGT:
    case opLT:
    case opEQ:
    case opGE:
    case opLE:
    case opNE: {
      // Only the first two children are used.
      if (n < 2) return Value();
      Value a = EvalNode(ch[0]);
      Value b = EvalNode(ch[1]);
      switch (nd.op) {
        case opDiv:
          return rule::IntDiv(a, b);
        case opMod:
          return rule::Mod(a, b);
        case opFDiv:
          return rule::FDiv(a, b);
        case opXor:
          return rule::Xor(a, b);
        case opGT:
          return Value(rule::Compare(a, b) > 0);
        case opLT:
          return Value(rule::Compare(a, b) < 0);
        case opGE:
          return Value(rule::Compare(a, b) >= 0);
        case opLE:
          return Value(rule::Compare(a, b) <= 0);
        case opEQ:
          return Value(rule::Equal(a, b));
        default:
          return Value(rule::NotEqual(a, b));
      }
    }
    case opPlus:
      // Unary plus is evaluated through rule::AbsValue.
      return n ? rule::AbsValue(EvalNode(ch[0])) : Value();
    case opMinus:
      return n ? rule::Negate(EvalNode(ch[0])) : Value();
    case opNot:
      return n ? rule::Not(EvalNode(ch[0])) : Value();
    case opIsNull: {
      Value v = n ? EvalNode(ch[0]) : Value();
      // Yields byte 1 when the operand is empty or null, and 0 otherwise. A missing operand counts
      // as empty.
      return Value::FromByte(v.IsEmptyOrNull() ? 1 : 0);
    }
    case opIf: {
      if (n < 2) return Value();
      // The condition is tested by ToInt64 being nonzero, unlike if(...) and case(...), which use
      // rule::IsTrueCondition.
      const int64_t cond = rule::ToInt64(EvalNode(ch[0]));
      const TExprNode& second = nodes_[size_t(ch[1])];
      if (second.kind == nkOperator && second.op == opColon) {
        const auto& sides = second.children;
        if (cond != 0) return sides.size() >= 1 ? EvalNode(sides[0]) : Value();
        return sides.size() >= 2 ? EvalNode(sides[1]) : Value();
      }
      // "c ? a" without a colon yields a when true and empty when false.
      return cond != 0 ? EvalNode(ch[1]) : Value();
    }
    case opAssign: {
      if (n < 2) return Value();
      const TExprNode& target = nodes_[size_t(ch[0])];
      std::string name;
      // The target's name is chosen in order: a member is named as written, a text literal by its
      // text (so 'x' := 1 sets X), and anything else by the text of its value.
      if (target.kind == nkOperand && target.operandType == otMember)
        name = target.name;
      else if (target.kind == nkOperand && target.operandType == otText)
        name = target.text;
      else
        name = rule::Text(EvalNode(ch[0]));
      Value v = EvalNode(ch[1]);
      SetIdentValue(name, v);
      return v;
    }
    case opCall:
      // The children are the argument chain built from the commas inside the call's brackets.
      return CallByName(nd.name, ch);
    case opLBracket: {
      // The bracket's content names the member to read: ['x'] and [x] both read X, and other
      // content is evaluated and its text used as the name.
      if (!n) return GetIdentValue("");
      const TExprNode& inner = nodes_[size_t(ch[0])];
      if (inner.kind == nkOperand && inner.operandType == otMember)
        return GetIdentValue(inner.name);
      if (inner.kind == nkOperand && inner.operandType == otText) return GetIdentValue(inner.text);
      return GetIdentValue(rule::Text(EvalNode(ch[0])));
    }
    case opIndex: {
      Value v = GetIdentValue(nd.name);
      if (!v.IsText()) return Value();
      // The member's text is passed to rule::ByteAt with the index, or with 0 when no index is
      // given. A non-text member or an empty result yields empty.
      const int64_t i = n ? rule::ToInt64(EvalNode(ch[0])) : 0;
      std::string b = rule::ByteAt(v.AsText(), i);
      return b.empty() ? Value() : Value(std::move(b));
    }
    default:
      return Value();
  }
}

}  // namespace tl
