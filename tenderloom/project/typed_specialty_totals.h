#pragma once
// A specialty's 专业工程造价 typed by hand, kept through the roads that compute.
//
// The calculation makes a specialty's total the sum of its fee table's rows, and the typing leaves
// no trace there that the calculation would not wipe out; so the figure is marked beside it in
// the project's own PrjInfo.ini (typed_marks.h). The cell checks set and take away the mark as the
// user types; the imports that compute read it to put the figure back after their calculation.
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/project/fee_cache.h"

namespace tl {

// A specialty's 专业工程造价 typed by hand leaves no trace in its fee table that the calculation
// would not wipe out, so the figure is marked beside it (typed_marks.h): set when the user types
// it (on the specialty's 取费 table or its row of the unit's M取费表), taken away when the total
// is given back to the calculation (typed empty). A mark that cannot be written is logged; the
// figure itself stays where it was typed.
void NoteTypedSpecialtyTotal(TProjectSession& s, const TProjectNode* specialty,
                             std::optional<double> figure);
// The specialties' totals typed by hand as the marks note them and the fee tables still hold
// them (to the cent), in tree order, as TTypedFee of code "Unit_Total": what a road that computes
// puts back after its calculation, as it puts back the units' and the summary's.
std::vector<TTypedFee> TypedSpecialtyTotals(TProjectSession& s);
// The words for a typed 专业工程造价 (`t`) that a road could not keep:
// "单位工程“教学楼”中专业工程“建筑”填写的专业工程造价12,000.00未能保留，请核对后重新填写。"
std::string TypedSpecialtyTotalNotKept(const TTypedFee& t);

}  // namespace tl
