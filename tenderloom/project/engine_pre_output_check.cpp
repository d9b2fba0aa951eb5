#include "tenderloom/project/engine_pre_output_check.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "tenderloom/checks/check_engine.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/typed_totals.h"

namespace tl {

TFindingsShown TEnginePreOutputCheck::ShownFindings(TProjectSession& s, int kind) {
  TFindingsShown shown;
  const uint8_t mode = kind == 1 ? 1 : 0;
  const TRulesRunAside run = RunRulesAside(s, mode);
  if (!run.ran) return shown;
  // The check window compares the price with the calculation's new total: its own findings
  // carry it after a calculation, a calculation of its own after a check.
  std::optional<double> computed;
  if (mode == 0) {
    computed = NewProjectTotal(run.findings);
    shown.totalKnown = true;
    shown.total = computed;
  } else {
    computed = CalculatedProjectTotal(s);
  }
  const std::optional<TCheckFinding> price = HeadlinePriceFinding(s, computed);
  if (price)
    if (std::optional<THeadlinePrice> p = HeadlinePriceOf(s, computed))
      shown.priceText = PriceMismatchText(*p);
  shown.ruleRows = int(run.findings.size());
  shown.listed = shown.ruleRows + (price ? 1 : 0);
  // Nothing listed: the silent count is all there is to say.
  if (shown.listed == 0) shown.listed = -1;
  shown.onlyThePrice = mode == 0 && price && OnlyThePriceWasTyped(s, run.findings);
  if (mode == 0) {
    TTypedTotals typed = TypedTotalsOf(s, run.findings);
    shown.typedTotals = std::move(typed.named);
    shown.typedAddedUp = typed.addedUp;
  }
  return shown;
}

int TEnginePreOutputCheck::RunSilentCheck(TProjectSession& s, int kind) {
  lastFailure_.clear();
  try {
    TSessionCheckWindow window(s);
    TCheckRunRequest req = MakeCheckRunRequest(s, kind == 1 ? 1 : 0, &window);
    // A check that cannot run (no rule folder) has found nothing: it is no pass.
    std::error_code ec;
    if (!std::filesystem::is_directory(req.RuleFolder, ec)) {
      lastFailure_ = "缺少[" + req.RuleFolder + "]文件夹";
      return -1;
    }
    TCheckRunResult r = tl::RunSilentCheck(req);
    switch (r.State) {
      case TCheckRunState::Succeeded:
        return r.Count;
      case TCheckRunState::MissingRuleFolder:
        lastFailure_ = "缺少[" + req.RuleFolder + "]文件夹";
        return -1;
      case TCheckRunState::Failed:
        lastFailure_ = r.Message.empty() ? "数据准备失败。" : r.Message;
        return -1;
    }
  } catch (const std::exception& e) {
    lastFailure_ = e.what();
  } catch (...) {
    lastFailure_ = kCheckFailedWithoutDetails;
  }
  if (lastFailure_.empty()) lastFailure_ = kCheckFailedWithoutDetails;
  return -1;
}

}  // namespace tl
