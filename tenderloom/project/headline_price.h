#pragma once
// The headline price of a project against its computed total.
//
// The bid letter and the cover print the price typed into the project information (投标总价(元),
// "Prj_BidderPrice", on the bid side; 招标控制价(元), "Prj_Qdbj", on the tender side), while every
// summary prints the project summary's 工程总价 (the 合计报价 of its "Prj_Sum_Total" row, which 计算
// and 修正 keep computed). Nothing ties the two together but the user: these functions find where
// they part, say so with both figures and take the computed total only when the user says yes.
// Taking it is the same as typing it: `Totaltoint` rounds it to a whole number, and the summary's
// 合计报价 follows it except where the region's rule says otherwise (武 义); only the summary
// keeps the total's cents rather than the rounded price, since its 工程总价 must stay what the
// calculation makes.
//
// Typing the price writes it into the summary's 工程总价 as well, so the summary alone cannot show
// a typed price left behind: where that matters (generating, the check window) the total is the
// one the calculation rules compute (CalculatedProjectTotal in check_run.h).
//
// A summary whose 工程总价 is empty, not a number or 0 has not been computed: there is nothing to
// compare with and nothing to offer. The tender side's control price is not required; an empty
// one is left alone.
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/base/number_text.h"  // FormatMoney: the figures of the messages below
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/project/pre_output_check.h"

namespace tl {

class TProjectSession;
class TreeListNode;

struct THeadlinePrice {
  TreeListNode* row = nullptr;  // the project-information row
  std::string variable;         // "Prj_BidderPrice" or "Prj_Qdbj"
  std::string title;            // its 名称, e.g. "投标总价(元)"
  std::string value;            // its 内容, trimmed
  int position = -1;            // its place in the project-information grid
  bool hasTotal = false;        // the summary holds a computed 工程总价
  double total = 0;             // that total
  std::string totalTitle;       // the summary row's 内容 ("工程总价")
  std::string offer;            // the text taking the total types in (whole with Totaltoint)
};

// The headline price of the session's side; none when the grid has no such row, or on the
// tender side when the control price is empty. `total`, when given, stands for the summary's
// 工程总价 (a calculation's new total before its corrections are copied back).
std::optional<THeadlinePrice> HeadlinePriceOf(TProjectSession& s,
                                              std::optional<double> total = std::nullopt);

// The rows of the project information that hold the summary's 工程总价 now, by variable: the
// side's headline price, and the row that typing the 工程总价 fills (投标总价(元); 招标控制价(元)
// where the region is 武 义), each when it holds the total (PriceAgreesWithTotal). A command
// that moves the 工程总价 takes them along (FieldsFollowTotal): a field filled from the total
// shows what the total now is, a figure typed there that differs stays.
std::vector<std::string> FieldsHoldingTotal(TProjectSession& s);
// Each of `variables` that no longer holds the summary's 工程总价 takes it, as typed
// (TakeComputedTotal). False when one was refused.
bool FieldsFollowTotal(TProjectSession& s, const std::vector<std::string>& variables);

// The summary's 工程总价 cell: the project summary's row "Prj_Sum_Total", with its 合计报价 column
// in `totalColumn`; null when the summary, that row or either column is not there.
TreeListNode* SummaryTotalRow(TProjectSession& s, int& totalColumn);

// True when there is no computed total, or the price equals the total to the cent (with
// `Totaltoint`: both rounded to whole numbers, halves to even, are equal).
bool PriceAgreesWithTotal(const TProjectSession& s, const THeadlinePrice& p);

// "投标总价(元)为524,401.02，工程总价为528,898.96，两者不一致。" (an empty price: "…为空，…").
std::string PriceMismatchText(const THeadlinePrice& p);

// Types the offer into the price row as the user would (the summary follows as it does for a
// typed value, but keeps the total's cents where Totaltoint made the price a whole number).
// False when the value was refused.
bool TakeComputedTotal(TProjectSession& s, const THeadlinePrice& p);

// Before a file is generated: a price that differs from the computed total stops the generation
// with both figures and the offer to take the total. True when they agree or the user took it;
// false when he declined (`document`, e.g. "投标文件", is then not generated). `computed`: the
// total the calculation rules make (CalculatedProjectTotal), when it differs from the summary's.
bool ConfirmHeadlinePrice(TProjectSession& s, const std::string& document,
                          std::optional<double> computed = std::nullopt);

// True when a calculation's findings are no more than what typing the price writes: the
// summary's 工程总价 (or the price row itself) holding the typed price where the rules compute
// another total. Such a finding is the price question's, not a stale amount.
bool OnlyThePriceWasTyped(TProjectSession& s, const std::vector<TCheckFinding>& findings);

// Before a file is generated, after its checks (RunPreOutputChecks): the price held to the total
// the calculation makes (ConfirmHeadlinePrice). The total `checks` learnt is used; otherwise the
// calculation runs aside (CalculateProjectTotal). When it cannot give a total the user hears
// why, never a silent pass: asked whether to generate with the price unchecked ("无法计算工程总价：
// …，投标总价未核对。\n是否仍然生成投标文件？"), or, where the settings run the calculation before
// every output, refused. True when the generation goes on.
bool HeadlinePriceHolds(TProjectSession& s, const std::string& document,
                        const IPreOutputCheck& checks);

// The required project information of the session's side (必须填写[title]！ on the first blank
// row). When that row is the bid price and there is a computed total (the summary's, or, when
// emptying the price emptied that too, the calculation's), the message names the total and asks
// whether to take it; yes fills it in and the check goes on; no stops the command, and the user
// hears `notDone` ("工程没有保存", "投标文件未生成"), why, and the ways on ("…后再" + `retry`).
bool RequiredInfoFilled(TProjectSession& s, const std::string& notDone = "工程没有保存",
                        const std::string& retry = "保存");

// The check-result window's finding when the price differs from the computed total (`computed`
// in place of the summary's when given), listed under the whole project's 工程信息.
std::optional<TCheckFinding> HeadlinePriceFinding(TProjectSession& s,
                                                  std::optional<double> computed = std::nullopt);

}  // namespace tl
