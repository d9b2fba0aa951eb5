#pragma once
// The rule check run silently before a tender, supplement or bid file is generated, as the
// generation (RunPreOutputChecks, project_save.h) and the headline price's check before output
// (HeadlinePriceHolds, headline_price.h) see it; the engine's run is TEnginePreOutputCheck in
// engine_pre_output_check.h. A header of its own so that the save can offer the computed total for
// a blank bid price (RequiredInfoFilled) while the price check needs nothing of the save.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl {

class TProjectSession;

// How the findings of a silent run read in the check-result window, which lists them with the
// headline price when it differs from the total the calculation makes.
struct TFindingsShown {
  // The rows the window lists; -1 when not known (the silent count then stands).
  int listed = -1;
  // Of these, the rows of the rules (the rest is the price's).
  int ruleRows = 0;
  // The price's row, as its message says it ("投标总价(元)为…，工程总价为…，两者不一致。");
  // "" when the price agrees or there is none.
  std::string priceText;
  // Calculation only: the one thing found is the summary's 工程总价 that typing the price wrote
  // there; no amount is stale, the price question before the output names both figures.
  bool onlyThePrice = false;
  // Calculation only: the totals among the rules' rows that were typed by hand (typed_totals.h),
  // each as it is named ("单位工程“…”的单位工程造价填写为…，计算值为…"), and how many other rows are
  // totals that add a typed one in. The rest of the rules' rows are amounts waiting for 计算.
  std::vector<std::string> typedTotals;
  int typedAddedUp = 0;
  // Calculation only: the run gave the total (`total`: the new 工程总价; none when the rules
  // leave the summary's as it is).
  bool totalKnown = false;
  std::optional<double> total;
};

// Why a check run failed when it said nothing itself (an exception without a text).
inline constexpr const char* kCheckFailedWithoutDetails = "检查程序内部出错（无详细信息）";

// The check engine's silent run, as the generate commands need it (TEnginePreOutputCheck in
// engine_pre_output_check.h runs the engine; TUnavailablePreOutputCheck answers "not available").
class IPreOutputCheck {
 public:
  virtual ~IPreOutputCheck() = default;
  // Findings of the normative (kind 1) or calculation (kind 0) rules; -1: the run did not
  // complete (not available, failed or broken), never a count.
  virtual int RunSilentCheck(TProjectSession& s, int kind) = 0;
  // Why the last run gave -1; "" when the check is simply not available.
  virtual std::string LastFailure() const { return {}; }
  // What the check-result window lists for the rules of `kind` (default: not known).
  virtual TFindingsShown ShownFindings(TProjectSession&, int) { return {}; }
  // Opens the check-result window over the rules of `kind` (set by the window that generates);
  // empty: a stopped generation offers no window.
  std::function<void(int kind)> ShowFindings;
  // Set by RunPreOutputChecks when the calculation rules ran and would change nothing: every
  // amount, the summary's 工程总价 included, is what they compute.
  bool calculationClean = false;
  // Set by RunPreOutputChecks: the settings run the calculation before every output
  // ([Other] MustRepair with [Rule] 1 or 2), so a generation never goes on without it.
  bool calculationRequired = false;
  // Set by RunPreOutputChecks when it learnt the total the calculation makes (ShownFindings).
  bool totalKnown = false;
  std::optional<double> calculatedTotal;
};

class TUnavailablePreOutputCheck : public IPreOutputCheck {
 public:
  int RunSilentCheck(TProjectSession&, int) override { return -1; }
};

}  // namespace tl
