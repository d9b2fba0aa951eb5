/*
 * Parses and evaluates the report expression language, and formats numbers and dates for printing.
 * A recursive-descent Parser turns text into a tree of shared ExprNodes. Evaluate walks that tree:
 * it handles operators and built-in functions itself and asks the ExprContext for fields, names,
 * aggregates and registered functions. ParseTextTemplate splits a text object's content into
 * literal runs and bracketed expressions, parsing each expression as it goes. FormatNumber and
 * FormatDate render values with Delphi-style format strings, and FormatNumber and Round both round
 * through RoundedDecimalText.
 */
#include "tenderloom/reports/engine/report_expression.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl::reports {

namespace {

// Templates are outside input: a deeply nested expression must not exhaust the stack.
constexpr int kMaxDepth = 100;

// Any byte from 0x80 up counts, so every byte of a UTF-8 multibyte character is a name byte and
// names are scanned byte by byte without decoding.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
// Digits and '#' are allowed after the first character, which makes Page# a single name.
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '#';
}

// Recursive descent with one method per grammar level, deeper levels binding tighter. p_ is a byte
// offset into s_, which is only a view, so the text must outlive the parse.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // The whole text must be consumed. For "1 2", parsing stops after "1" and this fails with
  // "unexpected '2' at position 3".
  ExprPtr ParseAll() {
    ExprPtr e = Or();
    Skip();
    if (p_ < s_.size()) Fail("unexpected '" + std::string(1, s_[p_]) + "'");
    return e;
  }

 private:
  // The position is 1-based and counts bytes, not characters.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReportError("expression [" + std::string(s_) + "]: " + what + " at position " +
                       std::to_string(p_ + 1));
  }
  void Skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n'))
      ++p_;
  }
  // Matches the exact bytes, so symbol operators need no word boundary.
  bool Eat(std::string_view tok) {
    Skip();
    if (s_.substr(p_, tok.size()) != tok) return false;
    p_ += tok.size();
    return true;
  }
  // A keyword operator such as "and": a whole name, any case.
  bool EatWord(std::string_view word) {
    Skip();
    // The whole name is scanned first, so "order" is not taken as "or" followed by "der". e == p_
    // means no name starts here.
    size_t e = p_;
    while (e < s_.size() && IsNameChar(s_[e])) ++e;
    if (e == p_ || !SameText(s_.substr(p_, e - p_), word)) return false;
    p_ = e;
    return true;
  }
  // Only Or, Not and Unary count depth. Every recursive path passes through one of them:
  // parentheses and call arguments go through Or, and chained "not" or "-" recurse into
  // themselves. That keeps all nesting within kMaxDepth.
  struct Depth {
    explicit Depth(Parser& p) : p(p) {
      if (++p.depth_ > kMaxDepth) p.Fail("nested too deeply");
    }
    ~Depth() { --p.depth_; }
    Parser& p;
  };
  // Used inside loops, this builds left-associative trees: "1-2-3" becomes Bin("-", Bin("-", 1,
  // 2), 3).
  static ExprPtr Bin(std::string op, ExprPtr a, ExprPtr b) {
    auto n = std::make_shared<ExprNode>();
    n->kind = op.empty() ? ExprNode::Kind::Unary : ExprNode::Kind::Binary;
    n->name = std::move(op);
    n->args = {std::move(a), std::move(b)};
    return n;
  }

  ExprPtr Or() {
    Depth d(*this);
    ExprPtr e = And();
    while (EatWord("or")) e = Bin("or", e, And());
    return e;
  }
  ExprPtr And() {
    ExprPtr e = Not();
    while (EatWord("and")) e = Bin("and", e, Not());
    return e;
  }
  ExprPtr Not() {
    Depth d(*this);
    if (EatWord("not")) {
      auto n = std::make_shared<ExprNode>();
      n->kind = ExprNode::Kind::Unary;
      n->name = "not";
      n->args = {Not()};
      return n;
    }
    return Cmp();
  }
  // At most one comparison is allowed. "a<b<c" parses a<b, then ParseAll fails at the second '<'.
  // Two-character operators are tried before their one-character prefixes so that "<=" is not read
  // as "<".
  ExprPtr Cmp() {
    ExprPtr e = Add();
    for (std::string_view op : {"<>", "<=", ">=", "=", "<", ">"})
      if (Eat(op)) return Bin(std::string(op), e, Add());
    return e;
  }
  ExprPtr Add() {
    ExprPtr e = Mul();
    for (;;) {
      if (Eat("+"))
        e = Bin("+", e, Mul());
      else if (Eat("-"))
        e = Bin("-", e, Mul());
      else
        return e;
    }
  }
  // mod and div are words, so they need whole-name boundaries, as in "7 mod 2".
  ExprPtr Mul() {
    ExprPtr e = Unary();
    for (;;) {
      if (Eat("*"))
        e = Bin("*", e, Unary());
      else if (Eat("/"))
        e = Bin("/", e, Unary());
      else if (EatWord("mod"))
        e = Bin("mod", e, Unary());
      else if (EatWord("div"))
        e = Bin("div", e, Unary());
      else
        return e;
    }
  }
  // Unary minus binds tighter than multiplication: "-2*3" is (-2)*3.
  ExprPtr Unary() {
    Depth d(*this);
    if (Eat("-")) {
      auto n = std::make_shared<ExprNode>();
      n->kind = ExprNode::Kind::Unary;
      n->name = "-";
      n->args = {Unary()};
      return n;
    }
    return Primary();
  }
  ExprPtr Primary() {
    Skip();
    if (p_ >= s_.size()) Fail("value missing");
    auto n = std::make_shared<ExprNode>();
    unsigned char c = s_[p_];
    // Both brackets group, and the closer must match the opener. "(1]" fails with "')' missing".
    if (c == '(' || c == '[') {
      // [name] inside an expression is the name itself, as in [IIF([Page#] = 1, ...)].
      ++p_;
      ExprPtr e = Or();
      if (!Eat(c == '(' ? ")" : "]")) Fail(c == '(' ? "')' missing" : "']' missing");
      return e;
    }
    // Only digits and dots are taken, so there is no exponent and no leading sign. "1.2.3" leaves
    // strtod short and fails as a bad number. Without a dot and under 10 characters the value
    // becomes int32: 999999999 fits, while "1234567890" stays a double.
    if (c >= '0' && c <= '9') {
      size_t b = p_;
      while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.')) ++p_;
      std::string num(s_.substr(b, p_ - b));
      char* end = nullptr;
      double v = std::strtod(num.c_str(), &end);
      if (end != num.c_str() + num.size()) Fail("bad number '" + num + "'");
      if (num.find('.') == std::string::npos && num.size() < 10)
        n->literal = Value(static_cast<int32_t>(v));
      else
        n->literal = Value(v);
      return n;
    }
    // A doubled quote stands for one quote: 'it''s' gives it's.
    if (c == '\'') {
      ++p_;
      std::string text;
      for (;;) {
        if (p_ >= s_.size()) Fail("text not closed");
        if (s_[p_] == '\'') {
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            text += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        text += s_[p_++];
      }
      n->literal = Value(std::move(text));
      return n;
    }
    if (!IsNameStart(c)) Fail("unexpected '" + std::string(1, static_cast<char>(c)) + "'");
    size_t b = p_;
    while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
    std::string name(s_.substr(b, p_ - b));
    // The dot must follow the dataset name directly. A quoted field name is taken verbatim up to
    // the next '"' with no escape, so it may hold spaces. An empty field name fails.
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      n->kind = ExprNode::Kind::Field;
      n->name = name;
      if (p_ < s_.size() && s_[p_] == '"') {
        size_t e = s_.find('"', p_ + 1);
        if (e == std::string_view::npos) Fail("field name not closed");
        n->field = std::string(s_.substr(p_ + 1, e - p_ - 1));
        p_ = e + 1;
      } else {
        size_t fb = p_;
        while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
        n->field = std::string(s_.substr(fb, p_ - fb));
      }
      if (n->field.empty()) Fail("field name missing after '" + name + ".'");
      return n;
    }
    // true and false, in any case, become Boolean literals, so no variable can be reached by those
    // names.
    if (SameText(name, "true") || SameText(name, "false")) {
      n->literal = Value(SameText(name, "true"));
      return n;
    }
    // Eat skips whitespace, so "f (x)" is also a call. "f()" gives a call with no arguments.
    if (Eat("(")) {
      n->kind = ExprNode::Kind::Call;
      n->name = name;
      if (!Eat(")")) {
        do n->args.push_back(Or());
        while (Eat(","));
        if (!Eat(")")) Fail("')' missing after the arguments of " + name);
      }
      return n;
    }
    // Any other name is resolved only when evaluated, by ctx.Name.
    n->kind = ExprNode::Kind::Name;
    n->name = name;
    return n;
  }

  std::string_view s_;
  size_t p_ = 0;
  int depth_ = 0;
};

// Empty or null counts as 0 and a Boolean as 1 or 0. Anything else needs TryAsDouble to succeed.
bool NumberOf(const Value& v, double& out) {
  if (v.IsEmptyOrNull()) {
    out = 0;
    return true;
  }
  if (v.IsBool()) {
    out = v.AsBool() ? 1 : 0;
    return true;
  }
  return v.TryAsDouble(out);
}

double MustNumber(const Value& v, const std::string& op) {
  double d;
  if (!NumberOf(v, d))
    throw EReportError("'" + v.AsText() + "' is not a number (operator " + op + ")");
  return d;
}

// Whole numbers below 2e9 in magnitude become int32, so 6-3 prints as 3 rather than 3.0. The 2e9
// bound keeps the cast inside int32's range. Infinity and NaN stay doubles.
Value NumberValue(double d) {
  if (std::fabs(d) < 2e9 && d == std::floor(d)) return Value(static_cast<int32_t>(d));
  return Value(d);
}

// Comparison is numeric unless both sides are text, and falls back to byte-wise, case-sensitive
// text otherwise. '10' vs 9 compares 10 > 9, while '10' vs '9' compares as text and gives "10" <
// "9".
int Compare(const Value& a, const Value& b) {
  double x, y;
  bool bothText = a.IsText() && b.IsText();
  if (!bothText && NumberOf(a, x) && NumberOf(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  std::string s = a.AsText(), t = b.AsText();
  return s < t ? -1 : (s > t ? 1 : 0);
}

void Arity(const ExprNode& n, size_t lo, size_t hi) {
  if (n.args.size() < lo || n.args.size() > hi)
    throw EReportError("function " + n.name + " takes " + std::to_string(lo) +
                       (lo == hi ? "" : " to " + std::to_string(hi)) + " arguments");
}

}  // namespace

ExprPtr ParseExpression(std::string_view text) {
  return Parser(text).ParseAll();
}

Value Evaluate(const ExprNode& n, ExprContext& ctx) {
  switch (n.kind) {
    case ExprNode::Kind::Literal:
      return n.literal;
    case ExprNode::Kind::Field:
      return ctx.Field(n.name, n.field);
    case ExprNode::Kind::Name:
      return ctx.Name(n.name);
    // "-" of an empty value gives -0.0, which NumberValue turns into int32 0.
    case ExprNode::Kind::Unary: {
      Value v = Evaluate(*n.args[0], ctx);
      if (n.name == "not") {
        bool b;
        if (!v.TryAsBool(b)) throw EReportError("'" + v.AsText() + "' is not a Boolean (not)");
        return Value(!b);
      }
      return NumberValue(-MustNumber(v, "-"));
    }
    case ExprNode::Kind::Binary: {
      const std::string& op = n.name;
      // Short-circuit: when the left side decides the result, the right side is never evaluated,
      // so its errors do not surface. Otherwise the result is the right side's Boolean.
      if (op == "and" || op == "or") {
        bool a, b;
        Value va = Evaluate(*n.args[0], ctx);
        if (!va.TryAsBool(a)) throw EReportError("'" + va.AsText() + "' is not a Boolean");
        if (op == "and" && !a) return Value(false);
        if (op == "or" && a) return Value(true);
        Value vb = Evaluate(*n.args[1], ctx);
        if (!vb.TryAsBool(b)) throw EReportError("'" + vb.AsText() + "' is not a Boolean");
        return Value(b);
      }
      Value a = Evaluate(*n.args[0], ctx);
      Value b = Evaluate(*n.args[1], ctx);
      if (op == "=") return Value(Compare(a, b) == 0);
      if (op == "<>") return Value(Compare(a, b) != 0);
      if (op == "<") return Value(Compare(a, b) < 0);
      if (op == ">") return Value(Compare(a, b) > 0);
      if (op == "<=") return Value(Compare(a, b) <= 0);
      if (op == ">=") return Value(Compare(a, b) >= 0);
      // '3'+4 gives 7 because '3' converts, while 'a'+4 gives 'a4'.
      if (op == "+") {
        // Two texts join; a text that is a number adds to a number (as variants do).
        double x, y;
        if (a.IsText() && b.IsText()) return Value(a.AsText() + b.AsText());
        if (NumberOf(a, x) && NumberOf(b, y)) return NumberValue(x + y);
        return Value(a.AsText() + b.AsText());
      }
      // Every remaining operator needs numbers. The zero check only reaches /, div and mod, since
      // - and * return first.
      double x = MustNumber(a, op), y = MustNumber(b, op);
      if (op == "-") return NumberValue(x - y);
      if (op == "*") return NumberValue(x * y);
      if (y == 0) throw EReportError("division by zero");
      // "/" always yields a double: 6/3 gives 2.0, not int32 2.
      if (op == "/") return Value(x / y);
      // div truncates toward zero, so -7 div 2 is -3. fmod keeps the dividend's sign, so -7 mod 2
      // is -1.
      if (op == "div") return NumberValue(std::trunc(x / y));
      return NumberValue(std::fmod(x, y));  // mod
    }
    case ExprNode::Kind::Call:
      break;
  }
  // IIF and the aggregates are handled before any argument is evaluated. IIF runs only the chosen
  // branch, and an aggregate's argument goes to the context as an unevaluated node.
  const std::string& f = n.name;
  if (SameText(f, "IIF")) {
    Arity(n, 3, 3);
    Value c = Evaluate(*n.args[0], ctx);
    bool b;
    if (!c.TryAsBool(b)) throw EReportError("IIF: '" + c.AsText() + "' is not a Boolean");
    return Evaluate(*n.args[b ? 1 : 2], ctx);
  }
  // COUNT takes only an optional band. The others take an expression and an optional band, which
  // must be a bare name, as in SUM(DS.Amount, Detail).
  for (const char* agg : {"SUM", "COUNT", "MIN", "MAX", "AVG"}) {
    if (!SameText(f, agg)) continue;
    bool isCount = SameText(f, "COUNT");
    Arity(n, isCount ? 0 : 1, isCount ? 1 : 2);
    const ExprNode* arg = isCount ? nullptr : n.args[0].get();
    std::string band;
    size_t bandArg = isCount ? 0 : 1;
    if (n.args.size() > bandArg) {
      const ExprNode& b = *n.args[bandArg];
      if (b.kind != ExprNode::Kind::Name)
        throw EReportError(std::string(agg) + ": band name expected");
      band = b.name;
    }
    return ctx.Aggregate(agg, arg, band);
  }
  // Other calls evaluate every argument first. Built-ins are matched by name in any case before
  // ctx.Function, so a registered function with a built-in's name is never reached.
  std::vector<Value> args;
  for (const auto& a : n.args) args.push_back(Evaluate(*a, ctx));
  if (SameText(f, "FormatFloat")) {
    Arity(n, 2, 2);
    return Value(FormatNumber(args[0].AsText(), MustNumber(args[1], f)));
  }
  if (SameText(f, "FormatDateTime")) {
    Arity(n, 2, 2);
    // An empty or null date prints as empty text instead of failing to convert.
    if (args[1].IsEmptyOrNull()) return Value("");
    return Value(FormatDate(args[0].AsText(), args[1].AsDateTime()));
  }
  if (SameText(f, "Trim")) {
    Arity(n, 1, 1);
    return Value(TrimWhitespace(args[0].AsText()));
  }
  if (SameText(f, "Round")) {
    Arity(n, 1, 2);
    double v = MustNumber(args[0], f);
    // The digits argument is truncated by the cast, so 2.7 means 2.
    int digits = args.size() > 1 ? static_cast<int>(MustNumber(args[1], f)) : 0;
    if (digits < 0 || digits > 15) throw EReportError("Round: digits out of range");
    // Half away from zero on the decimal the value stands for, as the number formats round.
    double r = v;
    // The value is rounded as decimal text and read back. Infinity and NaN pass through unchanged,
    // as does a value whose text does not parse back.
    if (std::isfinite(v)) TryStrToFloat(RoundedDecimalText(v, digits), r);
    return NumberValue(r);
  }
  if (SameText(f, "Pos")) {
    // Pos(part, text): the place of the first `part` in `text`, counted in characters from 1;
    // 0 when it is not there (an empty part is nowhere).
    Arity(n, 2, 2);
    const std::string part = args[0].AsText(), text = args[1].AsText();
    const size_t at = part.empty() ? std::string::npos : text.find(part);
    if (at == std::string::npos) return NumberValue(0);
    // Counts the bytes before the match that are not UTF-8 continuation bytes. For 'b' in "aéb",
    // the match is at byte 3 and the bytes a, 0xC3, 0xA9 give place 1+2 = 3.
    double place = 1;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++place;  // a character's lead
    return NumberValue(place);
  }
  if (SameText(f, "Str")) {
    Arity(n, 1, 1);
    return Value(args[0].AsText());
  }
  Value out;
  if (ctx.Function(f, args, out)) return out;
  throw EReportError("unknown function '" + f + "'");
}

std::vector<TextPart> ParseTextTemplate(std::string_view text) {
  std::vector<TextPart> parts;
  std::string lit;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      lit += text[i++];
      continue;
    }
    // Find the matching ']' outside quoted texts and names; brackets may nest.
    size_t j = i + 1;
    int depth = 1;
    char quote = 0;
    for (; j < text.size(); ++j) {
      char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    // The message quotes the whole text object, since no expression has been parsed yet.
    if (j >= text.size())
      throw EReportError("'[' without ']' in text \"" + std::string(text) + "\"");
    if (!lit.empty()) parts.push_back({std::move(lit), nullptr, {}});
    lit.clear();
    std::string src(text.substr(i + 1, j - i - 1));
    parts.push_back({{}, ParseExpression(src), src});
    i = j + 1;
  }
  if (!lit.empty()) parts.push_back({std::move(lit), nullptr, {}});
  return parts;
}

std::string FormatNumber(std::string_view format, double v) {
  // Sections: positive;negative;zero.
  std::vector<std::string> sec;
  {
    std::string cur;
    char q = 0;
    for (char c : format) {
      if (q) {
        if (c == q) q = 0;
      } else if (c == '\'' || c == '"') {
        q = c;
      } else if (c == ';') {
        sec.push_back(cur);
        cur.clear();
        continue;
      }
      cur += c;
    }
    sec.push_back(cur);
  }
  // The negative section is used only when present and non-empty. The zero section is used
  // whenever present, so with "0.00;-0.00;''" a zero prints as empty text. The zero test is on v
  // itself, not on the rounded value.
  std::string fmt = sec[0];
  bool negSection = false;
  if (v < 0 && sec.size() > 1 && !sec[1].empty()) {
    fmt = sec[1];
    negSection = true;
  }
  if (v == 0 && sec.size() > 2) fmt = sec[2];
  // Split into prefix literal, placeholders, suffix literal.
  std::string prefix, suffix, body;
  int stage = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '\'' || c == '"') {
      size_t e = fmt.find(c, i + 1);
      if (e == std::string::npos) e = fmt.size();
      std::string lit = fmt.substr(i + 1, e - i - 1);
      (stage == 0 ? prefix : suffix) += lit;
      if (stage == 1) stage = 2;
      i = e;
      continue;
    }
    bool ph = c == '0' || c == '#' || c == '.' || c == ',';
    if (ph && stage < 2) {
      stage = 1;
      body += c;
    } else {
      if (stage == 1) stage = 2;
      (stage == 0 ? prefix : suffix) += c;
    }
  }
  // With no placeholders the section is only literal text, and the value is not shown.
  if (body.empty()) return prefix + suffix;
  size_t dot = body.find('.');
  std::string intPart = body.substr(0, dot);
  std::string decPart = dot == std::string::npos ? "" : body.substr(dot + 1);
  // Any ',' in the integer part turns on grouping. Commas among the decimals are ignored.
  bool thousands = intPart.find(',') != std::string::npos;
  int minInt = 0, maxDec = 0, minDec = 0;
  // In "0.0#", minDec is 1 (up to the last '0') and maxDec is 2.
  for (char c : intPart) minInt += c == '0';
  for (char c : decPart) {
    if (c == '0')
      minDec = ++maxDec;
    else if (c == '#')
      ++maxDec;
  }
  // The program's one rounding of shown figures: the decimal the value stands for, half away
  // from zero (1.005 shows as 1.01 with two places, as it does in capital numerals).
  const std::string s = RoundedDecimalText(std::fabs(v), maxDec);
  // Trailing zeros are dropped down to minDec: 1.50 with "0.0#" shows as 1.5, while "0.00" keeps
  // 1.50.
  std::string ip = s, dp;
  if (size_t d = s.find('.'); d != std::string::npos) {
    ip = s.substr(0, d);
    dp = s.substr(d + 1);
  }
  while (static_cast<int>(dp.size()) > minDec && !dp.empty() && dp.back() == '0') dp.pop_back();
  // With no '0' before the point, a zero integer part vanishes: 0.5 with "#.##" shows as ".5".
  if (ip == "0" && minInt == 0) ip.clear();
  while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
  if (thousands) ip = GroupThousands(ip);
  std::string out = ip;
  if (!dp.empty()) out += "." + dp;
  // The sign is dropped when the rounded figure shows as zero: -0.004 with "0.00" gives "0.00".
  // The sign goes before the prefix, so -5 with "'$'0" gives "-$5". A negative section adds no
  // sign, because its own text carries one.
  bool isZero = out.find_first_of("123456789") == std::string::npos;
  std::string sign = (v < 0 && !negSection && !isZero) ? "-" : "";
  return sign + prefix + out + suffix;
}

// Letters match in either case. 'm' after an hour field means minutes: in "hh:mm" the ':' keeps
// the flag, so mm is minutes, while in "yyyy-mm-dd" mm is the month. 'n' is always minutes. An
// undecodable value gives empty text.
std::string FormatDate(std::string_view f, double dt) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(dt, y, mo, d, h, mi, s, ms)) return "";
  auto two = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return std::string(b);
  };
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < f.size() && (f[i + n] | 32) == c) ++n;
    return n;
  };
  while (i < f.size()) {
    char c = f[i];
    char lc = static_cast<char>(c | 32);
    // An unclosed quote takes the rest of the format as literal text.
    if (c == '\'' || c == '"') {
      size_t e = f.find(c, i + 1);
      if (e == std::string_view::npos) e = f.size();
      out += f.substr(i + 1, e - i - 1);
      i = e + 1;
      continue;
    }
    // Bytes of non-ASCII characters fall through to the default and are copied one at a time, so
    // "年" passes unchanged.
    size_t n = (lc >= 'a' && lc <= 'z') ? run(lc) : 0;
    if (lc == 'y' && n > 0) {
      // One or two y's print the year's last two digits, and three or more print the full year.
      out += n <= 2 ? two(y % 100) : std::to_string(y);
    } else if (lc == 'm' && n > 0) {
      int v = afterHour ? mi : mo;
      out += n >= 2 ? two(v) : std::to_string(v);
      afterHour = false;
    } else if (lc == 'd' && n > 0) {
      out += n >= 2 ? two(d) : std::to_string(d);
    } else if (lc == 'h' && n > 0) {
      out += n >= 2 ? two(h) : std::to_string(h);
      afterHour = true;
    } else if (lc == 'n' && n > 0) {
      out += n >= 2 ? two(mi) : std::to_string(mi);
    } else if (lc == 's' && n > 0) {
      out += n >= 2 ? two(s) : std::to_string(s);
    } else {
      out += c;
      n = 1;
    }
    i += n;
  }
  return out;
}

}  // namespace tl::reports
