#pragma once
// Totals typed by hand among a calculation's findings.
//
// The fee roll-up keeps a total the user typed where it fills one (fee_cache.h): a specialty's
// 专业工程造价 (its 取费 table's Unit_Total, typed in free editing there or on its unit's M取费表),
// a unit's 单位工程造价 (Single_Total: the unit page's 投标总价, M取费表, the summary's 单栋报价)
// and the summary's 单位工程费用合计 (Prj_Mon_Total); the 工程总价 (Prj_Sum_Total) is kept by every
// road when it is not what the summary's rows add up to. The calculation makes each of them its
// parts' sum, so it lists such a total as a difference, and 生成 stops on it as on every amount
// that waits for 计算. The stop names it as what it is, a figure typed by hand, not an amount left
// behind by a changed quantity or price.
//
// A unit's or the summary's total is typed when it holds another figure than its table's rows of
// the parts add up to (TypedFeeTotals: as the roll-up keeps it), whatever else is corrected. Any
// total is also taken as typed when the calculation corrects it while none of its parts is
// corrected:
// a changed quantity, price or rate, or a deleted row, always changes a part below the total as
// well (the specialty's other rows, the unit's specialties). The totals above a typed one that add
// it in (the rest of its unit's 取费 table, the summary's rows) follow from it.
#include <string>
#include <vector>

#include "tenderloom/checks/check_engine.h"
#include "tenderloom/project/fee_cache.h"

namespace tl {

class TProjectSession;

struct TTypedTotals {
  // Each typed total, in the findings' order, as the stop names it:
  // "单位工程“教学楼”的单位工程造价填写为12,000.00，计算值为10,081.54".
  std::vector<std::string> named;
  // The same totals by their place among the findings.
  std::vector<size_t> at;
  // Of the other findings, the totals above a typed one that add it in.
  int addedUp = 0;
};

// The typed totals among the findings of a calculation run over the session's project (node
// names from its tree).
TTypedTotals TypedTotalsOf(TProjectSession& s, const std::vector<TCheckFinding>& findings);

}  // namespace tl
