#pragma once
// The check engine as the generate commands and the check-result window ask it before output:
// its silent count, and what the window lists (the rules' findings, the headline price against
// the total the calculation makes, the totals typed by hand). It stands above both the rule run
// (check_run.h) and the headline price (headline_price.h), which asks the run for its total.
#include <string>

#include "tenderloom/project/pre_output_check.h"

namespace tl {

// The engine's silent run for the generate commands. A check that could not run is -1 with its
// reason in LastFailure(), never a count of 0: a missing rule folder ("缺少[folder]文件夹"), a
// damaged rule file, data that could not be prepared, a rule that failed.
class TEnginePreOutputCheck : public IPreOutputCheck {
 public:
  int RunSilentCheck(TProjectSession& s, int kind) override;
  std::string LastFailure() const override { return lastFailure_; }
  // From a run aside of the same rules (RunRulesAside) and the headline price against the
  // total the calculation makes, as the check-result window lists them.
  TFindingsShown ShownFindings(TProjectSession& s, int kind) override;

 private:
  std::string lastFailure_;
};

}  // namespace tl
