#pragma once
// TExprParser: compiler and evaluator of the rule expression language.
//
// How to use it: SetExpression, Compile, FoldConstants once; then, any number of times,
// SetAdapter (the object the names refer to) and Evaluate. TCGSExpression does exactly that
// with a cache per text (cgs_expression.h).
//
// Text handling: the compiler scans the GBK form of the expression, because the language's
// token rules are byte rules over 8-bit text (a byte 0xA0..0xFF starts a double-byte character
// inside a name). Names and text literals are turned back into UTF-8 when compiled.
//
// Limits (refused with ERuleError rather than overflowing): at most 100 pending operators and
// 100 pending operands while compiling, at most 201 operands of one operation, and a tree at
// most 500 levels deep.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/value.h"
#include "tenderloom/checks/cgs.h"
#include "tenderloom/checks/hashes2.h"
#include "tenderloom/checks/rule_value.h"

namespace tl {

// Operator codes (also the index of the operator word in the word table).
enum ExprOp : uint8_t {
  opNone = 0,
  opAdd = 1,
  opSub = 2,
  opMul = 3,
  opDiv = 4,
  opPlus = 5,
  opMinus = 6,
  opMod = 7,
  opFDiv = 8,
  opNot = 9,
  opIf = 10,
  opLParen = 11,
  opRParen = 12,
  opStrCat = 13,
  opAssign = 14,
  opCall = 15,
  opComma = 16,
  opGT = 17,
  opLT = 18,
  opEQ = 19,
  opGE = 20,
  opLE = 21,
  opNE = 22,
  opIsNull = 23,
  opLBracket = 24,
  opIndex = 25,
  opRBracket = 26,
  opScope = 27,
  opColon = 28,
  opAnd = 29,
  opOr = 30,
  opXor = 31,
  opEnd = 32
};

// Node kinds and operand types.
enum ExprNodeKind : uint8_t {
  nkNone = 0,
  nkOperand = 1,
  nkOperator = 2,
  nkName = 3,
  nkComment = 5
};
enum ExprOperandType : uint8_t {
  otNone = 0,
  otMember = 1,
  otInt32 = 3,
  otInt64 = 4,
  otDecimal = 5,
  otText = 6
};

// Built-in function codes (identifier kind 3).
enum ExprFunc : int32_t {
  fnNow = 1,
  fnTick = 2,
  fnCase = 3,
  fnIf = 4,
  fnInt = 5,
  fnFrac = 6,
  fnStr = 7,
  fnPi = 8,
  fnPos = 9
};

inline constexpr int32_t kExprMaxStack = 100;
inline constexpr int32_t kExprMaxChildren = 201;
inline constexpr int32_t kExprMaxDepth = 500;
inline constexpr int32_t kWordKindOperator = 1;
inline constexpr int32_t kWordKindFunction = 3;

// Priority of an operator code (0 for codes without one).
int32_t ExprPriority(uint8_t op);

struct TExprNode {
  uint8_t kind = nkNone;
  uint8_t op = opNone;
  uint8_t operandType = otNone;
  int32_t index = 0;
  int32_t start = 0;  // from 1, in bytes of the GBK form
  int32_t length = 0;
  std::string text;  // text literal: its UTF-8 text; member/call/index: the name as written
  Value value;       // precomputed value (flags & kPrecomputed)
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  int32_t flags = 0;
  static constexpr int32_t kPrecomputed = 2;

  // Derived when compiling: the trimmed, upper-cased name (members, calls, indexes) and the
  // children collected from the chain.
  std::string name;
  std::vector<int32_t> children;
};
using TExprNodes = std::vector<TExprNode>;

// Identifier table: upper-cased word (GBK bytes) -> kind shl 24 + code.
class TIdenHash : public TIntegerHash {};

// The function-library list. Nothing registers a library, so calls of functions that are not
// built in yield empty.
class TLibMgr {
 public:
  size_t Count() const { return 0; }
};

class TExprParser {
 public:
  TExprParser();
  virtual ~TExprParser();
  TExprParser(const TExprParser&) = delete;
  TExprParser& operator=(const TExprParser&) = delete;

  // Stores Kind shl 24 + Code under the trimmed, upper-cased Name; "" is skipped.
  void RegisterWord(std::string_view Name, int32_t Kind, int32_t Code);
  // Kind and code of a word; 0 and 0 when absent or empty.
  void LookupWord(std::string_view Name, int32_t& Kind, int32_t& Code) const;

  void SetExpression(std::string_view Text);
  const std::string& Expression() const { return text_; }
  // Builds the node array; returns the node count (0 for an empty text). Throws ERuleError
  // when the text exceeds the limits above.
  int32_t Compile();
  // Precomputes constant subtrees; returns how many nodes it precomputed.
  int32_t FoldConstants();
  void SetAdapter(IPtr<ICGSClassEx> Adapter);
  const IPtr<ICGSClassEx>& Adapter() const { return adapter_; }
  void Evaluate(Value& Result);

  // Member access through the bound adapter (or, without one, a call without arguments).
  Value GetIdentValue(std::string_view Name);
  void SetIdentValue(std::string_view Name, const Value& V);

  // Built-in function Code over the argument nodes.
  virtual void CallFunction(int32_t Code, const std::vector<int32_t>& Args, Value& Result);

  const TExprNodes& Nodes() const { return nodes_; }

 protected:
  Value EvalNode(int32_t index);
  Value CallByName(std::string_view Name, const std::vector<int32_t>& Args);

 private:
  class Compiler;
  friend class Compiler;
  bool FoldNode(int32_t index, int32_t& count, int32_t depth);
  void LookupWordGbk(std::string_view gbkUpper, int32_t& kind, int32_t& code) const;

  std::unique_ptr<TIdenHash> words_;
  std::unique_ptr<TLibMgr> libs_;
  TExprNodes nodes_;
  std::string text_;
  IPtr<ICGSClassEx> adapter_;
};

}  // namespace tl
