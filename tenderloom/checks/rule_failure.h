#pragma once
// The message of a rule that stops a check or a calculation. The rule language says only
// "[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.", which a cost engineer cannot act on; the
// message says first, in the words of the project window, what is missing:
//
//   零星项目中找不到合计行，无法计算。
//   [ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.
//   零星项目-合计(Odd.Odd_Total.SumPrice := Odd.SUM.SumPrice - Odd.Odd_Total.SumPrice)
//
// The first line names the page that shows the table the rule reads and the row it looks for
// (its 名称 in the page's template; "变量为“X”的行" when the template is not known). A failure
// that is not a missing row (a member no object has, a value that is no number, ...) says which
// rule could not run and what it could not read.
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/checks/check_project.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/projectfiles/data_list.h"

namespace tl {

// Where a rule failed, as far as the engine knows it.
struct TRuleFailurePlace {
  TCheckLevel Level = TCheckLevel::Whole;
  int Discipline = 0;  // the specialty's discipline; 0 above a specialty
  RuleRunKind Kind = RuleRunKind::Check;
  std::string RuleName;
  std::string Expression;
  // The level's tables by their names in the rule language (Fee, Other, Odd, ...).
  std::vector<std::string> Tables;
  // The table the rule's domain runs over as its root ("" when the root is the level's named
  // lists, or a single row).
  std::string RootTable;
  // Whether table `table` holds a row whose key (mark code) is `upperKey`, compared in upper
  // case; unset: every row is taken to be there (no missing row is named).
  std::function<bool(const std::string& table, const std::string& upperKey)> HasRow;
  const TCheckProjectWindow* Window = nullptr;
};

// The whole message: what is missing, then the language's own text, then the rule's name and
// expression, each on a line of its own.
std::string RuleFailureMessage(const TRuleFailurePlace& place, const std::string& languageText);

// The grid of the project window that shows table `table` (a name of the rule language) at
// `level`; "" when none does.
std::string RuleTableGrid(TCheckLevel level, const std::string& table);

// Whether a row of `list` has `upperKey` as its key in the rule language (a fee, other-item or
// measure row's mark code, a material's code), compared in upper case; true for a list whose rows
// are keyed otherwise (no row is then said to be missing).
bool ListHoldsKey(const TLHDataList& list, const std::string& upperKey);

// The table a rule of `domain` runs over once, as its root, at `level` ("" for the named lists
// and the per-row domains).
std::string RuleRootTable(TCheckLevel level, int domain);

}  // namespace tl
