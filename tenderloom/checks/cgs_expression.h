#pragma once
// TCGSExpression: evaluates rule expressions against objects, compiling each distinct text once.
//
// Evaluate upper-cases the text (letters a-z only, so text literals become upper-case too:
// 'abc' is the text ABC at run time), compiles it on first use, binds the adapter of the object
// and evaluates. Failures are exceptions passed to the caller; a text whose evaluation failed
// stays cached. Not for use by two threads at once (a parser holds the bound adapter).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tenderloom/base/value.h"
#include "tenderloom/checks/cgs.h"
#include "tenderloom/checks/expr_class.h"

namespace tl {

class TCGSExpression {
 public:
  explicit TCGSExpression(TCGSFactory& factory) : factory_(factory) {}
  TCGSExpression(const TCGSExpression&) = delete;
  TCGSExpression& operator=(const TCGSExpression&) = delete;

  void Evaluate(std::string_view Expression, TObject* Obj, Value& Result);
  size_t CachedCount() const { return cache_.size(); }
  // The compiled parser of a text (compiling it when new).
  TExprParser& ParserFor(std::string_view Expression);

 private:
  TExprParser& Lookup(std::string_view Expression);

  TCGSFactory& factory_;
  std::unordered_map<std::string, std::unique_ptr<TExprParser>> cache_;
  // The text of the previous call as given, and its parser: a rule runs over many objects.
  std::string lastText_;
  TExprParser* lastParser_ = nullptr;
};

}  // namespace tl
