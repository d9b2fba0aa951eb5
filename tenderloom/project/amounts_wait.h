#pragma once
// Amounts that wait for 计算. A number typed into a table whose amounts the calculation rules
// compute (a 工程量, a 综合单价, a 费率, …), and a row with figures deleted from one, leave the
// rows' 合价, the fee tables and the summary at their figures from before: the calculation road
// of the project window computes them when the user runs 计算 and takes them with 修正, and 生成
// stops on them until then. While that is so the project window says so on every page
// (kAmountsWaitText), so that no one reads those figures as current; the word goes once the
// calculation's corrections were taken, by 修正 or by an import road that computed them.
//
// The mark goes with the project: it is kept in the work folder's PrjInfo.ini (section
// [Calculation], key AmountsWait), a member of the project file, so a project saved and opened
// again still says that its amounts wait. Nothing else of that file is touched.
#include <string>
#include <string_view>

#include "tenderloom/base/own_place.h"

namespace tl {

class TProjectSession;
class TreeList;
class TreeListNode;

// The line the project window shows while amounts wait.
inline constexpr const char* kAmountsWaitText =
    "本工程有改动后尚未重新计算的金额：合价、取费表和汇总的数字还不是最新的。"
    "请点【计算】，再在检查结果窗口中点【修正】。";

// The tables whose figures the calculation rules compute: the bill and the measures, the
// organisation measures, other items and their provisional sums, the fee tables of a specialty
// and a unit, the fees-and-taxes table, and the whole project's measures and other items. Not
// the project information, the summary (its figures follow the units at once), the minimum
// rates or the price tables.
bool GridHoldsAmounts(std::string_view grid);

// Whether typing `after` over `before` in `column` of `grid` leaves amounts waiting: a column
// that takes a floating number, in a table above, whose number changed. The fee tables' own
// totals (报价合计 / 金额 of 专业工程信息 and M取费表) are not: the roll-up follows them at once.
bool TypedEditLeavesAmountsWaiting(const TProjectSession& s, const TreeList& grid, int column,
                                   const std::string& before, const std::string& after);

// Whether deleting `row` (with its child rows) from `grid` leaves amounts waiting: a table above
// (or the summary above its own total) and some number in a floating column of the rows that go.
bool DeletedRowsLeaveAmountsWaiting(const TreeList& grid, const TreeListNode& row);

// Sets or clears the mark. A change is written into the work folder's PrjInfo.ini at once and
// the window told (TSessionHooks::AmountsWaitChanged); a file that cannot be written is logged and
// the mark still holds for the session, for the next save to write.
void NoteAmountsWait(TProjectSession& s, bool wait);

// Part of every save: the work folder's PrjInfo.ini made to hold the session's mark, when it does
// not already (a change its disk did not take when it was made). False with the system's reason
// (`error` for the log, `errnum` for the user's words) when it could not be written: the save
// then stops, for a project file whose figures wait would otherwise open as computed. False too,
// `refused` naming it, when what stands at the file's place is not the program's file (a link,
// another user's file, a file bound there): nothing is written through it.
bool WriteAmountsWait(TProjectSession& s, std::string* error, int* errnum,
                      PlaceRefusal* refused = nullptr);

// The mark as the project in the work folder holds it (after 打开 unpacked it).
void ReadAmountsWait(TProjectSession& s);

}  // namespace tl
