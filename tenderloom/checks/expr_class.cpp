#include "tenderloom/checks/expr_class.h"

#include <time.h>

#include <chrono>
#include <cmath>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

// Operator words by code; "" where a code has none. Code 10's word is taken over by the
// function of the same name (functions are registered after the operator words).
const char* const kWords[33] = {
    "",     "Add",    "Sub",      "Mul",      "Div",    "Plus",   "Minus", "Mod", "FDiv",
    "Not",  "IfThen", "",         "",         "StrCat", "Assign", "",      "",    "大于",
    "小于", "等于",   "大于等于", "小于等于", "不等于", "IsNull", "",      "",    "",
    "",     "",       "And",      "Or",       "Xor",    "End"};

struct FuncName {
  const char* name;
  int32_t code;
};
const FuncName kFunctions[11] = {{"now", fnNow},     {"tick", fnTick}, {"case", fnCase},
                                 {"switch", fnCase}, {"if", fnIf},     {"ifthen", fnIf},
                                 {"int", fnInt},     {"frac", fnFrac}, {"str", fnStr},
                                 {"pi", fnPi},       {"pos", fnPos}};

bool IsPrefix(uint8_t op) {
  return op == opPlus || op == opMinus || op == opNot || op == opIsNull;
}
bool IsOpener(uint8_t op) {
  return op == opLParen || op == opCall || op == opLBracket || op == opIndex;
}
bool IsInfix(uint8_t op) {
  switch (op) {
    case opAdd:
    case opSub:
    case opMul:
    case opDiv:
    case opMod:
    case opFDiv:
    case opIf:
    case opStrCat:
    case opAssign:
    case opComma:
    case opGT:
    case opLT:
    case opEQ:
    case opGE:
    case opLE:
    case opNE:
    case opColon:
    case opAnd:
    case opOr:
    case opXor:
      return true;
    default:
      return false;
  }
}
bool IsChain(uint8_t op) {
  return op == opAdd || op == opSub || op == opMul || op == opStrCat || op == opAnd || op == opOr;
}

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Upper-cases a-z of a GBK text, leaving double-byte characters (both bytes) untouched.
std::string UpperGbk(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsGbkLeadByte(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Integer literal: decimal digits, or "$" and digits read as hexadecimal.
bool ParseIntLiteral(std::string_view t, int64_t& out) {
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
    if (v > (uint64_t(INT64_MAX) - uint64_t(d)) / uint64_t(base)) return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  out = int64_t(v);
  return true;
}

Value NowValue() {
  using namespace std::chrono;
  auto now = system_clock::now();
  time_t t = system_clock::to_time_t(now);
  int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  struct tm lt {};
  localtime_r(&t, &lt);
  return Value::DateTime(EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                        lt.tm_min, lt.tm_sec, ms));
}

Value TickValue() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return Value(static_cast<uint32_t>(ms));
}

}  // namespace

int32_t ExprPriority(uint8_t op) {
  static const int32_t kPriority[33] = {0,   100, 100, 200, 200, 300,  300, 200, 200, 300, 20,
                                        400, 30,  100, 50,  400, 40,   80,  80,  80,  80,  80,
                                        80,  300, 500, 500, 30,  1000, 60,  70,  70,  70,  10};
  return op <= 32 ? kPriority[op] : 0;
}

// --- the compiler ------------------------------------------------------------------------
class TExprParser::Compiler {
 public:
  Compiler(TExprParser& p, std::string gbk) : p_(p), src_(std::move(gbk)) {}
  void Run();

 private:
  enum class TokType { Text, Name, Number, Op, End };
  struct Token {
    TokType type = TokType::End;
    uint8_t op = opNone;
    bool fromChar = false;  // an operator written as a character, not as a word
    std::string raw;        // GBK: the name / number as written, or the literal's text
    uint8_t numType = otNone;
    int32_t start = 0, length = 0;
  };
  struct OpEntry {
    int32_t node;
    int32_t base;   // operand count when pushed
    int32_t floor;  // operand count when the enclosing opener was pushed
  };
  enum class Prev { Start, Operand, Operator };

  Token Next();
  int32_t NewNode(uint8_t kind, uint8_t op, int32_t start, int32_t length);
  void PushOperand(int32_t node);
  void ProcessOperator(int32_t node);
  bool ShouldReduce(uint8_t incoming, uint8_t top) const;
  void ApplyTop();
  void CloseOpener(const OpEntry& e);
  void CloseGroup();
  void Finish();
  void SetChildren(int32_t parent, int32_t first, int32_t second);
  void AppendChild(int32_t parent, int32_t child);

  TExprParser& p_;
  std::string src_;
  size_t pos_ = 0;
  std::vector<OpEntry> ops_;
  std::vector<int32_t> operands_;
  std::vector<int32_t> lastChild_;   // per node: last child of an operator built here
  std::vector<int32_t> childCount_;  // per node
  Prev prev_ = Prev::Start;
  uint8_t prevOp_ = opNone;
  int32_t lastOpNode_ = -1;
};

TExprParser::Compiler::Token TExprParser::Compiler::Next() {
  const size_t n = src_.size();
  auto at = [&](size_t i) -> unsigned char {
    return i < n ? static_cast<unsigned char>(src_[i]) : 0;
  };
  while (pos_ < n) {
    const size_t start = pos_;
    const unsigned char c = at(pos_);
    Token t;
    t.start = int32_t(start + 1);
    auto finish = [&](Token& tok) {
      tok.length = int32_t(pos_ - start);
      return tok;
    };
    // 1. text literal: quoted parts and #codes next to each other
    if (c == '\'' || c == '"' || c == '#') {
      t.type = TokType::Text;
      while (pos_ < n) {
        unsigned char d = at(pos_);
        if (d == '\'' || d == '"') {
          ++pos_;
          while (pos_ < n) {
            if (at(pos_) == d) {
              if (at(pos_ + 1) == d && pos_ + 1 < n) {
                t.raw += char(d);
                pos_ += 2;
                continue;
              }
              ++pos_;
              break;
            }
            t.raw += src_[pos_++];
          }
        } else if (d == '#') {
          ++pos_;
          unsigned code = 0;
          bool any = false;
          if (at(pos_) == '$' && pos_ < n) {
            ++pos_;
            while (pos_ < n) {
              unsigned char h = at(pos_);
              int v = IsDigit(h)               ? h - '0'
                      : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                      : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                               : -1;
              if (v < 0) break;
              code = (code * 16 + unsigned(v)) % 256;
              any = true;
              ++pos_;
            }
          } else {
            while (pos_ < n && IsDigit(at(pos_))) {
              code = (code * 10 + unsigned(at(pos_) - '0')) % 256;
              any = true;
              ++pos_;
            }
          }
          if (any) t.raw += char(code);
        } else {
          break;
        }
      }
      return finish(t);
    }
    // 2. comments
    if (c == '/' && at(pos_ + 1) == '*' && pos_ + 1 < n) {
      size_t end = src_.find("*/", pos_ + 2);
      pos_ = end == std::string::npos ? n : end + 2;
      continue;
    }
    if (c == '/' && at(pos_ + 1) == '/' && pos_ + 1 < n) {
      size_t end = src_.find('\n', pos_ + 2);
      if (end == std::string::npos) {
        pos_ = n;
      } else {
        pos_ = end + 1;
        if (pos_ < n && at(pos_) == '\r') ++pos_;
      }
      continue;
    }
    if (c == '{') {
      size_t end = src_.find('}', pos_ + 1);
      pos_ = end == std::string::npos ? n : end + 1;
      continue;
    }
    // 3. names
    if (IsLetter(c) || c == '_' || c >= 0xA0) {
      pos_ += (c >= 0xA0 && pos_ + 1 < n) ? 2 : 1;
      while (pos_ < n) {
        unsigned char d = at(pos_);
        if (d == '.' || IsDigit(d) || d == 0x40 || IsLetter(d) || d == '_') {
          ++pos_;
        } else if (d >= 0xA0) {
          pos_ += pos_ + 1 < n ? 2 : 1;
        } else {
          break;
        }
      }
      t.raw = src_.substr(start, pos_ - start);
      int32_t kind = 0, code = 0;
      p_.LookupWordGbk(UpperGbk(t.raw), kind, code);
      if (kind == kWordKindOperator) {
        t.type = TokType::Op;
        t.op = uint8_t(code);
      } else {
        t.type = TokType::Name;
      }
      return finish(t);
    }
    // 4. numbers
    if (c == '$' || c == '.' || IsDigit(c)) {
      ++pos_;
      while (pos_ < n) {
        unsigned char d = at(pos_);
        if (d == '#' || d == '$' || d == '.' || IsDigit(d)) {
          ++pos_;
        } else if (d == 'e') {
          ++pos_;
          if (pos_ < n && at(pos_) == '-') ++pos_;
        } else {
          break;
        }
      }
      t.type = TokType::Number;
      t.raw = src_.substr(start, pos_ - start);
      if (t.raw.find('.') != std::string::npos)
        t.numType = otDecimal;
      else
        t.numType = t.raw.size() > 9 ? otInt64 : otInt32;
      return finish(t);
    }
    // 5. two-character operators
    if (pos_ + 1 < n) {
      const unsigned char d = at(pos_ + 1);
      uint8_t op = opNone;
      if (c == '!' && d == '=')
        op = opNE;
      else if (c == ':' && d == '=')
        op = opAssign;
      else if (c == '<' && d == '=')
        op = opLE;
      else if (c == '=' && d == '=')
        op = opEQ;
      else if (c == '>' && d == '=')
        op = opGE;
      else if (c == '<' && d == '>')
        op = opNE;
      else if (c == '|' && d == '|')
        op = opStrCat;
      else if (c == ':' && d == ':')
        op = opScope;
      if (op != opNone) {
        pos_ += 2;
        t.type = TokType::Op;
        t.op = op;
        t.fromChar = true;
        return finish(t);
      }
    }
    // 6, 7. one-character operators, brackets and separators
    uint8_t op = opNone;
    switch (c) {
      case '!':
        op = opNot;
        break;
      case '%':
        op = opMod;
        break;
      case '*':
        op = opMul;
        break;
      case '+':
        op = opAdd;
        break;
      case '-':
        op = opSub;
        break;
      case '/':
        op = opFDiv;
        break;
      case ':':
        op = opColon;
        break;
      case '<':
        op = opLT;
        break;
      case '=':
        op = opEQ;
        break;
      case '>':
        op = opGT;
        break;
      case '?':
        op = opIf;
        break;
      case '\\':
        op = opDiv;
        break;
      case '(':
        op = opLParen;
        break;
      case ')':
        op = opRParen;
        break;
      case ',':
        op = opComma;
        break;
      case ';':
        op = opEnd;
        break;
      case '[':
        op = opLBracket;
        break;
      case ']':
        op = opRBracket;
        break;
      default:
        break;
    }
    ++pos_;
    if (op != opNone) {
      t.type = TokType::Op;
      t.op = op;
      t.fromChar = true;
      return finish(t);
    }
    // 8. white space and every other character: skipped
  }
  Token end;
  end.type = TokType::End;
  end.start = int32_t(n + 1);
  return end;
}

int32_t TExprParser::Compiler::NewNode(uint8_t kind, uint8_t op, int32_t start, int32_t length) {
  TExprNode nd;
  nd.kind = kind;
  nd.op = op;
  nd.index = int32_t(p_.nodes_.size());
  nd.start = start;
  nd.length = length;
  p_.nodes_.push_back(std::move(nd));
  lastChild_.push_back(-1);
  childCount_.push_back(0);
  return int32_t(p_.nodes_.size() - 1);
}

void TExprParser::Compiler::PushOperand(int32_t node) {
  if (int32_t(operands_.size()) >= kExprMaxStack)
    throw ERuleError("The expression is too complex: more than 100 pending operands");
  operands_.push_back(node);
}

void TExprParser::Compiler::SetChildren(int32_t parent, int32_t first, int32_t second) {
  auto& nodes = p_.nodes_;
  nodes[size_t(parent)].firstChild = first;
  nodes[size_t(first)].nextSibling = second;
  if (second >= 0) nodes[size_t(second)].nextSibling = -1;
  lastChild_[size_t(parent)] = second >= 0 ? second : first;
  childCount_[size_t(parent)] = second >= 0 ? 2 : 1;
  if (second < 0) nodes[size_t(first)].nextSibling = -1;
}

void TExprParser::Compiler::AppendChild(int32_t parent, int32_t child) {
  auto& nodes = p_.nodes_;
  if (++childCount_[size_t(parent)] > kExprMaxChildren)
    throw ERuleError("The expression is too complex: more than 201 operands in one operation");
  int32_t last = lastChild_[size_t(parent)];
  if (last < 0)
    nodes[size_t(parent)].firstChild = child;
  else
    nodes[size_t(last)].nextSibling = child;
  nodes[size_t(child)].nextSibling = -1;
  lastChild_[size_t(parent)] = child;
}

bool TExprParser::Compiler::ShouldReduce(uint8_t incoming, uint8_t top) const {
  if (IsPrefix(incoming) || IsOpener(incoming)) return false;
  if (IsOpener(top) || top == opComma) return false;
  if (incoming == opComma) return true;
  return ExprPriority(top) >= ExprPriority(incoming);
}

void TExprParser::Compiler::CloseOpener(const OpEntry& e) {
  auto& nd = p_.nodes_[size_t(e.node)];
  if (int32_t(operands_.size()) > e.base) {
    nd.firstChild = operands_[size_t(e.base)];  // the chain (or the first of stray operands)
    operands_.resize(size_t(e.base));
  }
  PushOperand(e.node);
}

void TExprParser::Compiler::ApplyTop() {
  const OpEntry e = ops_.back();
  ops_.pop_back();
  const uint8_t op = p_.nodes_[size_t(e.node)].op;
  const int32_t count = int32_t(operands_.size());
  if (IsOpener(op)) {
    CloseOpener(e);
    return;
  }
  if (IsPrefix(op)) {
    if (count > std::max(e.base, e.floor)) {
      SetChildren(e.node, operands_.back(), -1);
      operands_.pop_back();
    }
    PushOperand(e.node);
    return;
  }
  const int32_t lowest = std::max(e.floor, e.base - 1);
  const int32_t avail = count - lowest;
  if (op == opComma) {
    // links the operand below to the one above as its next sibling: one chain of arguments
    if (avail >= 2) {
      int32_t above = operands_.back();
      operands_.pop_back();
      p_.nodes_[size_t(operands_.back())].nextSibling = above;
    }
    p_.nodes_[size_t(e.node)].kind = nkNone;
    return;
  }
  if (avail >= 2) {
    const int32_t first = operands_[size_t(count - 2)];
    const int32_t second = operands_[size_t(count - 1)];
    const TExprNode& f = p_.nodes_[size_t(first)];
    if (IsChain(op) && f.kind == nkOperator && f.op == op && lastChild_[size_t(first)] >= 0) {
      // a - b - c is one node with three children
      AppendChild(first, second);
      operands_.pop_back();
      p_.nodes_[size_t(e.node)].kind = nkNone;
      return;
    }
    SetChildren(e.node, first, second);
    operands_.resize(size_t(count - 2));
  } else if (avail == 1) {
    SetChildren(e.node, operands_.back(), -1);
    operands_.pop_back();
  }
  PushOperand(e.node);
}

void TExprParser::Compiler::CloseGroup() {
  while (!ops_.empty()) {
    if (IsOpener(p_.nodes_[size_t(ops_.back().node)].op)) {
      OpEntry e = ops_.back();
      ops_.pop_back();
      CloseOpener(e);
      return;
    }
    ApplyTop();
  }
  // a closing bracket without an opening one is dropped
}

void TExprParser::Compiler::ProcessOperator(int32_t node) {
  const uint8_t op = p_.nodes_[size_t(node)].op;
  if (op == opRParen || op == opRBracket) {
    CloseGroup();
    prev_ = Prev::Operator;
    prevOp_ = op;
    return;
  }
  if (IsInfix(op)) {
    if (prev_ == Prev::Start) {  // no operand before it at the start: dropped
      p_.nodes_[size_t(node)].kind = nkNone;
      return;
    }
    if (prev_ == Prev::Operator && IsInfix(prevOp_) && !ops_.empty() &&
        ops_.back().node == lastOpNode_) {
      // two infix operators in a row: the later takes the earlier's place
      p_.nodes_[size_t(lastOpNode_)].kind = nkNone;
      ops_.pop_back();
    }
  }
  while (!ops_.empty() && ShouldReduce(op, p_.nodes_[size_t(ops_.back().node)].op)) ApplyTop();
  if (int32_t(ops_.size()) >= kExprMaxStack)
    throw ERuleError("The expression is too complex: more than 100 pending operators");
  OpEntry e{node, int32_t(operands_.size()), 0};
  if (!ops_.empty()) {
    const OpEntry& top = ops_.back();
    e.floor = IsOpener(p_.nodes_[size_t(top.node)].op) ? top.base : top.floor;
  }
  ops_.push_back(e);
  prev_ = Prev::Operator;
  prevOp_ = op;
  lastOpNode_ = node;
}

void TExprParser::Compiler::Finish() {
  while (!ops_.empty()) ApplyTop();
  p_.nodes_[0].firstChild = operands_.empty() ? -1 : operands_.front();
}

void TExprParser::Compiler::Run() {
  NewNode(nkOperator, opLParen, 1, int32_t(src_.size()));  // the root
  Token tok = Next();
  for (;;) {
    if (tok.type == TokType::End) {
      Finish();
      return;
    }
    if (tok.type == TokType::Name) {
      // the next token decides what a name is
      std::string name = tok.raw;
      const int32_t start = tok.start;
      int32_t length = tok.length;
      Token nt = Next();
      while (nt.type == TokType::Op && nt.op == opScope) {
        Token after = Next();
        if (after.type != TokType::Name) {
          nt = after;
          break;
        }
        name += "::" + after.raw;
        length = after.start + after.length - start;
        nt = Next();
      }
      const bool call = nt.type == TokType::Op && nt.op == opLParen;
      const bool index = nt.type == TokType::Op && nt.op == opLBracket;
      const int32_t node = NewNode(call || index ? nkOperator : nkOperand,
                                   call    ? opCall
                                   : index ? opIndex
                                           : opNone,
                                   start, length);
      TExprNode& nd = p_.nodes_[size_t(node)];
      nd.text = GbkToUtf8(name);
      nd.name = AsciiUpper(TrimBlanks(nd.text));
      if (call || index) {
        ProcessOperator(node);
        tok = Next();
      } else {
        nd.operandType = otMember;
        PushOperand(node);
        prev_ = Prev::Operand;
        tok = nt;
      }
      continue;
    }
    if (tok.type == TokType::Text || tok.type == TokType::Number) {
      const int32_t node = NewNode(nkOperand, opNone, tok.start, tok.length);
      TExprNode& nd = p_.nodes_[size_t(node)];
      if (tok.type == TokType::Text) {
        nd.operandType = otText;
        nd.text = GbkToUtf8(tok.raw);
      } else {
        nd.operandType = tok.numType;
        nd.text = tok.raw;
      }
      PushOperand(node);
      prev_ = Prev::Operand;
      tok = Next();
      continue;
    }
    // operators
    uint8_t op = tok.op;
    if (op == opScope) {  // "::" after anything but a name joins nothing
      prev_ = Prev::Operator;
      prevOp_ = opScope;
      tok = Next();
      continue;
    }
    if (op == opEnd) {  // ";" or End: the rest of the text is never read
      Finish();
      return;
    }
    if ((op == opAdd || op == opSub) && tok.fromChar &&
        (prev_ == Prev::Start || (prev_ == Prev::Operator && prevOp_ != opRParen &&
                                  prevOp_ != opRBracket && prevOp_ != opScope)))
      op = op == opAdd ? opPlus : opMinus;
    if (op == opComma && !ops_.empty() && p_.nodes_[size_t(ops_.back().node)].op == opIf)
      op = opColon;  // c ? a , b means c ? a : b
    ProcessOperator(NewNode(nkOperator, op, tok.start, tok.length));
    tok = Next();
  }
}

// --- TExprParser -----------------------------------------------------------------------------
TExprParser::TExprParser() : words_(std::make_unique<TIdenHash>()) {
  for (int32_t code = 0; code <= 32; ++code) RegisterWord(kWords[code], kWordKindOperator, code);
  for (const FuncName& f : kFunctions) RegisterWord(f.name, kWordKindFunction, f.code);
}

TExprParser::~TExprParser() = default;

void TExprParser::RegisterWord(std::string_view Name, int32_t Kind, int32_t Code) {
  const std::string key = UpperGbk(Utf8ToGbk(TrimBlanks(Name)));
  if (key.empty()) return;
  words_->SetItem(key, (Kind << 24) + Code);
}

void TExprParser::LookupWordGbk(std::string_view gbkUpper, int32_t& kind, int32_t& code) const {
  kind = 0;
  code = 0;
  if (gbkUpper.empty()) return;
  int32_t v = 0;
  if (words_->Find(gbkUpper, v)) {
    kind = (v >> 24) & 0xFF;
    code = v & 0xFFFFFF;
  }
}

void TExprParser::LookupWord(std::string_view Name, int32_t& Kind, int32_t& Code) const {
  LookupWordGbk(UpperGbk(Utf8ToGbk(TrimBlanks(Name))), Kind, Code);
}

void TExprParser::SetExpression(std::string_view Text) {
  text_ = std::string(Text);
  nodes_.clear();
}

int32_t TExprParser::Compile() {
  nodes_.clear();
  if (text_.empty()) return 0;
  try {
    Compiler c(*this, Utf8ToGbk(text_));
    c.Run();
    // collect each node's children from its chain, and check the limits
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};
    while (!stack.empty()) {
      auto [i, depth] = stack.back();
      stack.pop_back();
      if (depth > kExprMaxDepth)
        throw ERuleError("The expression is too complex: nested more than 500 levels deep");
      TExprNode& nd = nodes_[size_t(i)];
      nd.children.clear();
      for (int32_t ch = nd.firstChild; ch > 0 && ch < int32_t(nodes_.size());
           ch = nodes_[size_t(ch)].nextSibling) {
        if (int32_t(nd.children.size()) >= kExprMaxChildren)
          throw ERuleError(
              "The expression is too complex: more than 201 operands in one operation");
        nd.children.push_back(ch);
        stack.push_back({ch, depth + 1});
      }
    }
  } catch (...) {
    nodes_.clear();
    throw;
  }
  nodes_.shrink_to_fit();
  return int32_t(nodes_.size());
}

bool TExprParser::FoldNode(int32_t index, int32_t& count, int32_t depth) {
  TExprNode& nd = nodes_[size_t(index)];
  bool constant = false;
  if (nd.kind == nkOperand) {
    constant = nd.operandType != otMember && nd.operandType != otNone;
  } else if (nd.kind == nkOperator) {
    bool all = true;
    for (int32_t ch : nd.children)
      if (!FoldNode(ch, count, depth + 1)) all = false;
    constant = all && !nd.children.empty() && nd.op != opLBracket && nd.op != opIndex &&
               nd.op != opAssign && !(nd.op == opCall && (nd.name == "NOW" || nd.name == "TICK"));
  }
  if (!constant) return false;
  try {
    Value v = EvalNode(index);
    TExprNode& again = nodes_[size_t(index)];
    again.value = std::move(v);
    again.flags |= TExprNode::kPrecomputed;
    ++count;
    return true;
  } catch (const std::exception&) {
    return false;  // evaluated (and reported) at run time
  }
}

int32_t TExprParser::FoldConstants() {
  int32_t count = 0;
  if (!nodes_.empty()) FoldNode(0, count, 0);
  return count;
}

void TExprParser::SetAdapter(IPtr<ICGSClassEx> Adapter) {
  adapter_ = std::move(Adapter);
}

void TExprParser::Evaluate(Value& Result) {
  Result = Value();
  if (nodes_.size() < 2) return;
  Result = EvalNode(nodes_[0].kind != nkNone ? 0 : nodes_[0].firstChild);
}

Value TExprParser::GetIdentValue(std::string_view Name) {
  const std::string name = AsciiUpper(TrimBlanks(Name));
  try {
    if (adapter_) {
      Value v;
      adapter_->GetValue(name, v);
      return v;
    }
    return CallByName(name, {});
  } catch (const std::exception&) {
    throw ERuleError("[" + name + "] Not Find Or Cannot Get.");
  }
}

void TExprParser::SetIdentValue(std::string_view Name, const Value& V) {
  const std::string name = AsciiUpper(TrimBlanks(Name));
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
  auto arg = [&](size_t i) { return i < Args.size() ? EvalNode(Args[i]) : Value(); };
  switch (Code) {
    case fnNow:
      Result = NowValue();
      return;
    case fnTick:
      Result = TickValue();
      return;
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
      if (Args.size() < 2) return;
      if (rule::IsTrueCondition(EvalNode(Args[0])))
        Result = EvalNode(Args[1]);
      else if (Args.size() >= 3)
        Result = EvalNode(Args[2]);
      return;
    case fnInt:
      if (Args.empty()) return;
      Result = Value(std::trunc(rule::ToDouble(arg(0))));
      return;
    case fnFrac: {
      if (Args.empty()) return;
      double d = rule::ToDouble(arg(0));
      Result = Value(d - std::trunc(d));
      return;
    }
    case fnStr: {
      Value x = arg(0);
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
      if (Args.size() < 2) {
        Result = Value(int32_t(0));
        return;
      }
      {
        Value sub = arg(0), s = arg(1);
        Result = Value(rule::PosGbk(rule::Text(sub), rule::Text(s)));
      }
      return;
    default:
      return;
  }
}

Value TExprParser::EvalNode(int32_t index) {
  if (index < 0 || index >= int32_t(nodes_.size())) return Value();
  const TExprNode& nd = nodes_[size_t(index)];
  if (nd.flags & TExprNode::kPrecomputed) return nd.value;
  if (nd.kind == nkOperand) {
    switch (nd.operandType) {
      case otMember:
        return GetIdentValue(nd.name);
      case otInt32: {
        int64_t v;
        if (!ParseIntLiteral(nd.text, v)) return Value();
        if (v >= INT32_MIN && v <= INT32_MAX) return Value(int32_t(v));
        return Value(v);
      }
      case otInt64: {
        int64_t v;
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
      return n ? rule::AbsValue(EvalNode(ch[0])) : Value();
    case opMinus:
      return n ? rule::Negate(EvalNode(ch[0])) : Value();
    case opNot:
      return n ? rule::Not(EvalNode(ch[0])) : Value();
    case opIsNull: {
      Value v = n ? EvalNode(ch[0]) : Value();
      return Value::FromByte(v.IsEmptyOrNull() ? 1 : 0);
    }
    case opIf: {
      if (n < 2) return Value();
      const int64_t cond = rule::ToInt64(EvalNode(ch[0]));
      const TExprNode& second = nodes_[size_t(ch[1])];
      if (second.kind == nkOperator && second.op == opColon) {
        const auto& sides = second.children;
        if (cond != 0) return sides.size() >= 1 ? EvalNode(sides[0]) : Value();
        return sides.size() >= 2 ? EvalNode(sides[1]) : Value();
      }
      return cond != 0 ? EvalNode(ch[1]) : Value();
    }
    case opAssign: {
      if (n < 2) return Value();
      const TExprNode& target = nodes_[size_t(ch[0])];
      std::string name;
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
      return CallByName(nd.name, ch);
    case opLBracket: {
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
      const int64_t i = n ? rule::ToInt64(EvalNode(ch[0])) : 0;
      std::string b = rule::ByteAt(v.AsText(), i);
      return b.empty() ? Value() : Value(std::move(b));
    }
    default:
      return Value();
  }
}

}  // namespace tl
