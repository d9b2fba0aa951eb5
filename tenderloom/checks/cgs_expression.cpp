/*
 * Caches one compiled parser per upper-cased expression text and evaluates it with the adapter of
 * the given object bound. Lookup compiles and folds constants once per text. ParserFor adds a
 * one-entry shortcut for the same text repeated, compared as given.
 */
#include "tenderloom/checks/cgs_expression.h"

#include "tenderloom/base/text_codec.h"

namespace tl {

TExprParser& TCGSExpression::ParserFor(std::string_view Expression) {
  if (lastParser_ && Expression == lastText_) return *lastParser_;
  TExprParser& p = Lookup(Expression);
  lastText_ = std::string(Expression);
  lastParser_ = &p;
  return p;
}

TExprParser& TCGSExpression::Lookup(std::string_view Expression) {
  std::string key = AsciiUpper(Expression);
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;
  auto parser = std::make_unique<TExprParser>();
  parser->SetExpression(key);
  parser->Compile();  // a text beyond the limits throws and is not cached
  parser->FoldConstants();
  TExprParser& ref = *parser;
  cache_.emplace(std::move(key), std::move(parser));
  return ref;
}

void TCGSExpression::Evaluate(std::string_view Expression, TObject* Obj, Value& Result) {
  TExprParser& parser = ParserFor(Expression);
  // An object without an adapter binds a null adapter.
  parser.SetAdapter(factory_.GetAdapter(Obj, 0));
  parser.Evaluate(Result);
}

}  // namespace tl
