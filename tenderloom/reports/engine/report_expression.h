#pragma once
// The report engine's expression language: a small evaluator of our own. Templates are outside
// input, so nothing here ever evaluates text that arrives as a value: a variable or a field is a
// value and is inserted as it is.
//
// Grammar (case-insensitive keywords):
//   expr    := and ('or' and)*          and := not ('and' not)*     not := 'not' not | cmp
//   cmp     := add (('=' | '<>' | '<' | '>' | '<=' | '>=') add)?
//   add     := mul (('+' | '-') mul)*   mul := unary (('*' | '/' | 'mod' | 'div') unary)*
//   unary   := '-' unary | primary
//   primary := number | 'text' | '(' expr ')' | name | name '(' args ')' | DS."Field" | DS.Field
// Names may hold letters, digits, '_', '#' and any non-ASCII (Chinese) character, so [Page#],
// [TotalPages#] and Chinese variable names are plain names.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/value.h"

namespace tl::reports {

// Every failure of the engine: a template that cannot be read, an expression that cannot be
// parsed or evaluated, a dataset the template names but the program did not give.
class EReportError : public std::runtime_error {
 public:
  explicit EReportError(const std::string& what) : std::runtime_error(what) {}
};

struct ExprNode {
  enum class Kind { Literal, Field, Name, Call, Unary, Binary };
  Kind kind = Kind::Literal;
  Value literal;
  std::string name;   // Name: the name; Call: the function; Field: the dataset; ops: the operator
  std::string field;  // Field: the field name
  std::vector<std::shared_ptr<const ExprNode>> args;
};
using ExprPtr = std::shared_ptr<const ExprNode>;

// What an expression can reach: the engine supplies one per evaluation.
class ExprContext {
 public:
  virtual ~ExprContext() = default;
  virtual Value Field(const std::string& dataset, const std::string& field) = 0;
  // Variables and the engine's own names (Page#, TotalPages#, Line#). Throws for unknown names.
  virtual Value Name(const std::string& name) = 0;
  // SUM, COUNT, MIN, MAX, AVG over a band's rows; `band` may be empty (the page's master band).
  virtual Value Aggregate(const std::string& fn, const ExprNode* arg, const std::string& band) = 0;
  // Functions the program registers; false when there is none of that name.
  virtual bool Function(const std::string& name, const std::vector<Value>& args, Value& out) = 0;
};

// Throws EReportError naming the position and the fault.
ExprPtr ParseExpression(std::string_view text);
Value Evaluate(const ExprNode& node, ExprContext& ctx);

// A text object's content: literal text with [expression] parts.
struct TextPart {
  std::string literal;  // when expr is null
  ExprPtr expr;
  std::string source;  // the expression's own text, for messages
};
std::vector<TextPart> ParseTextTemplate(std::string_view text);

// Delphi-style numeric and date formats: "#,##0.00", "0.00;-0.00;''", "yyyy-mm-dd",
// "yyyy年m月d日".
std::string FormatNumber(std::string_view format, double v);
std::string FormatDate(std::string_view format, double dateTime);


}  // namespace tl::reports
