// The compiler of the rule expression language: the tokenizer over the GBK text and the
// operator stack that builds the node tree. The evaluator is in expr_class.cpp.
#include "tenderloom/checks/expr_class.h"

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/expr_internal.h"

namespace tl {

using namespace expr_internal;

namespace {

// Prefix operators take the one operand that follows them.
bool IsPrefix(uint8_t op) {
  return op == opPlus || op == opMinus || op == opNot || op == opIsNull;
}
// Openers stay on the stack until their closing bracket. ShouldReduce never reduces them by
// priority.
bool IsOpener(uint8_t op) {
  return op == opLParen || op == opCall || op == opLBracket || op == opIndex;
}
// Infix operators need an operand before them. "?" is infix here, and its colon or comma forms the
// second operand.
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
// A left operand built by the same one of these operators is extended instead of nested (see
// ApplyTop).
bool IsChain(uint8_t op) {
  return op == opAdd || op == opSub || op == opMul || op == opStrCat || op == opAnd || op == opOr;
}

// Only ASCII letters count. Bytes 0xA0 and above are handled as double-byte characters by the
// tokenizer.
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int32_t ExprPriority(uint8_t op) {
  static const int32_t kPriority[33] = {0,   100, 100, 200, 200, 300,  300, 200, 200, 300, 20,
                                        400, 30,  100, 50,  400, 40,   80,  80,  80,  80,  80,
                                        80,  300, 500, 500, 30,  1000, 60,  70,  70,  70,  10};
  // A higher number binds tighter. Mul is 200 and Add 100, comparisons 80, And/Or/Xor 70, colon
  // 60, assign 50, comma 40, "?" 20 and End 10. For "1+2*3", "*" (200) arrives over "+" (100), so
  // nothing reduces; at the end "*" is applied first. Codes above 32 get 0.
  return op <= 32 ? kPriority[op] : 0;
}

// --- the compiler ------------------------------------------------------------------------
class TExprParser::Compiler {
 public:
  // src_ holds the GBK bytes, and every position the compiler records is a byte offset into it.
  Compiler(TExprParser& p, std::string gbk) : p_(p), src_(std::move(gbk)) {}
  void Run();

 private:
  enum class TokType { Text, Name, Number, Op, End };
  // start is 1-based, and length is the number of bytes the token spans in src_.
  struct Token {
    TokType type = TokType::End;
    uint8_t op = opNone;
    bool fromChar = false;  // an operator written as a character, not as a word
    std::string raw;        // GBK: the name / number as written, or the literal's text
    uint8_t numType = otNone;
    int32_t start = 0, length = 0;
  };
  // floor stops an operator from taking operands that belong outside the bracket enclosing it.
  struct OpEntry {
    int32_t node;
    int32_t base;   // operand count when pushed
    int32_t floor;  // operand count when the enclosing opener was pushed
  };
  // The kind of the last token decides whether "+" or "-" is unary and whether an infix operator
  // is dropped.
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
  // This stack holds node indexes of built operands. An applied operator pops its operands and
  // pushes itself.
  std::vector<int32_t> operands_;
  std::vector<int32_t> lastChild_;   // per node: last child of an operator built here
  std::vector<int32_t> childCount_;  // per node
  Prev prev_ = Prev::Start;
  uint8_t prevOp_ = opNone;
  // This is the node of the last operator pushed, used to replace it when another infix operator
  // follows directly.
  int32_t lastOpNode_ = -1;
};

// Returns the next token starting at pos_. Comments, white space and unknown characters are
// skipped, and an End token comes out at the end of the text.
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
              // Each step is reduced mod 256. For example, #300 goes 3, 30, 300 % 256 = 44, and
              // #$141 goes 1, 20, 321 % 256 = 65.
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
          // A # with no digits adds nothing.
          if (any) t.raw += char(code);
        } else {
          // Any other character ends the literal without being consumed.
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
        // A \r right after the \n is skipped too.
        if (pos_ < n && at(pos_) == '\r') ++pos_;
      }
      continue;
    }
    if (c == '{') {
      // A { comment runs to the next }, or to the end of the text.
      size_t end = src_.find('}', pos_ + 1);
      pos_ = end == std::string::npos ? n : end + 1;
      continue;
    }
    // 3. names
    if (IsLetter(c) || c == '_' || c >= 0xA0) {
      // A byte of 0xA0 or more starts a double-byte character, so both bytes are taken, except at
      // the last byte of the text.
      pos_ += (c >= 0xA0 && pos_ + 1 < n) ? 2 : 1;
      while (pos_ < n) {
        unsigned char d = at(pos_);
        // Dots are name characters, so a.b is one name.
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
      // Operator words such as And, Or and the comparison words become operator tokens with
      // fromChar left false. Function names and every other word stay Name tokens.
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
        // Only digits, '#', '$', '.' and a lowercase 'e' with an optional following '-' continue a
        // number.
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
      // A dot makes the number decimal. Otherwise more than 9 characters makes it int64:
      // "1234567890" (10 characters) is otInt64.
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
    // '/' is float division and '\\' is integer division. A single '=' compares; only ":="
    // assigns.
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
    // The character is consumed whether or not it is an operator, so spaces and unknown characters
    // vanish here.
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
  // The End token starts one past the last byte.
  end.start = int32_t(n + 1);
  return end;
}

// lastChild_ and childCount_ grow with nodes_, so any node index is valid in all three.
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

// Replaces any children the parent had. second = -1 gives a single child.
void TExprParser::Compiler::SetChildren(int32_t parent, int32_t first, int32_t second) {
  auto& nodes = p_.nodes_;
  nodes[size_t(parent)].firstChild = first;
  nodes[size_t(first)].nextSibling = second;
  if (second >= 0) nodes[size_t(second)].nextSibling = -1;
  lastChild_[size_t(parent)] = second >= 0 ? second : first;
  childCount_[size_t(parent)] = second >= 0 ? 2 : 1;
  if (second < 0) nodes[size_t(first)].nextSibling = -1;
}

// Appends after the current last child. childCount_ enforces the 201-operand limit per node.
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
  // Prefix operators and openers never reduce what lies below them, so "- - x" nests to the right.
  if (IsPrefix(incoming) || IsOpener(incoming)) return false;
  // Nothing is reduced past an opener or a comma, so a bracket's content and each comma-separated
  // argument stay separate.
  if (IsOpener(top) || top == opComma) return false;
  if (incoming == opComma) return true;
  // Equal priorities reduce, which makes operators left-associative: 8\2\2 is (8\2)\2 = 2.
  return ExprPriority(top) >= ExprPriority(incoming);
}

void TExprParser::Compiler::CloseOpener(const OpEntry& e) {
  auto& nd = p_.nodes_[size_t(e.node)];
  if (int32_t(operands_.size()) > e.base) {
    // Only the first operand above base is linked. The others are reached through the nextSibling
    // chain that the commas built.
    nd.firstChild = operands_[size_t(e.base)];  // the chain (or the first of stray operands)
    operands_.resize(size_t(e.base));
  }
  // The closed opener now counts as a single operand.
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
    // A prefix operator takes an operand only if one was pushed after it. A trailing "-" becomes a
    // childless node that evaluates to empty.
    if (count > std::max(e.base, e.floor)) {
      SetChildren(e.node, operands_.back(), -1);
      operands_.pop_back();
    }
    PushOperand(e.node);
    return;
  }
  // An infix operator may take the operand just before it (base − 1), but never one below its
  // floor. For "a+b", "+" has base 1, so lowest is 0 and avail is 2.
  const int32_t lowest = std::max(e.floor, e.base - 1);
  const int32_t avail = count - lowest;
  if (op == opComma) {
    // links the operand below to the one above as its next sibling: one chain of arguments
    if (avail >= 2) {
      int32_t above = operands_.back();
      operands_.pop_back();
      p_.nodes_[size_t(operands_.back())].nextSibling = above;
    }
    // Commas leave no node in the tree; only the sibling links remain.
    p_.nodes_[size_t(e.node)].kind = nkNone;
    return;
  }
  if (avail >= 2) {
    const int32_t first = operands_[size_t(count - 2)];
    const int32_t second = operands_[size_t(count - 1)];
    const TExprNode& f = p_.nodes_[size_t(first)];
    // lastChild_ ≥ 0 means first is an operator node that this compiler gave children. For
    // "a-b-c", the second "-" appends c to the first "-" node.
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

// Applies pending operators down to the nearest opener, then closes that opener. Without an
// opener, all pending operators get applied.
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
    // "* 3" compiles as "3". A leading "+" or "-" has already become unary by this point.
    if (prev_ == Prev::Start) {  // no operand before it at the start: dropped
      p_.nodes_[size_t(node)].kind = nkNone;
      return;
    }
    // "a * / b" compiles as "a / b". This only happens while the earlier operator is still the top
    // of the stack.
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
  // Operators inside one bracket share its base as their floor. Otherwise the floor is inherited
  // from the operator below.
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
  // The root gets the bottom operand. Its sibling chain from top-level commas makes "1, 2"
  // evaluate both and yield 2.
  p_.nodes_[0].firstChild = operands_.empty() ? -1 : operands_.front();
}

void TExprParser::Compiler::Run() {
  // Node 0 is the root and spans the whole text.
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
      // A name needs one token of lookahead. When the name turns out to be an operand, the token
      // read here is processed next.
      Token nt = Next();
      while (nt.type == TokType::Op && nt.op == opScope) {
        Token after = Next();
        // When "::" is not followed by a name, the scope is dropped and the token after it is
        // processed next.
        if (after.type != TokType::Name) {
          nt = after;
          break;
        }
        name += "::" + after.raw;
        // The length spans from the first part to the end of the last part, "::" included.
        length = after.start + after.length - start;
        nt = Next();
      }
      // The bracket token that follows the name is absorbed, and the call or index node serves as
      // the opener.
      const bool call = nt.type == TokType::Op && nt.op == opLParen;
      const bool index = nt.type == TokType::Op && nt.op == opLBracket;
      const int32_t node = NewNode(call || index ? nkOperator : nkOperand,
                                   call    ? opCall
                                   : index ? opIndex
                                           : opNone,
                                   start, length);
      TExprNode& nd = p_.nodes_[size_t(node)];
      // text keeps the name as written in UTF-8. name is the trimmed, upper-cased form that
      // evaluation looks up.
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
    // A "+" or "-" written as a character becomes unary at the start or after another operator,
    // but not after ")", "]" or "::". So "2*-3" gives Minus, while "(1)-2" stays Sub. The words
    // Add and Sub never become unary.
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

int32_t TExprParser::Compile() {
  // Clears the old tree first, so a failed or empty compile leaves fewer than 2 nodes and Evaluate
  // yields empty.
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
      // Node 0 is the root and is never a child, and -1 ends a chain. Either one stops the loop.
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
    // The partial tree is discarded before the error propagates.
    throw;
  }
  // The tree is not changed after compiling, so spare capacity is released.
  nodes_.shrink_to_fit();
  return int32_t(nodes_.size());
}

}  // namespace tl
