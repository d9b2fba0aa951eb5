#pragma once
// The open project as the rule-check engine sees it: the node records filled from the project
// tree, the run request over the session's folders, and the silent run before a tender,
// supplement or bid file is generated.
//
// The engine works on copies (AppPath/CGS/) of the working section files; the caller writes the
// grids into those files first (CommitCurrentNode, SaveGridsToTemp) and reloads them after a
// calculation's corrections were copied back.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/checks/check_engine.h"
#include "tenderloom/project/pre_output_check.h"

namespace tl {

// The node records of a run, from the project tree in tree order (the tree's own unit and
// specialty lists are rebuilt on the way): the root's name, each unit's name, count and file,
// each specialty's name, count, discipline and file.
TCheckProjectRecord CheckProjectRecordOf(TProjectSession& s);

// What the engine reads of the open project window: the project-information values (变量 / 内容)
// and the folders a specialty file is opened from. Holds on to the session; keep it alive for
// the run.
class TSessionCheckWindow {
 public:
  explicit TSessionCheckWindow(TProjectSession& s);
  const TCheckProjectWindow& Window() const { return window_; }

 private:
  TCheckProjectWindow window_;
};

// A run request over the session: mode 1 check (RuleSpecial/), 0 calculation (Rule/); the side
// folder from the edition; copies into AppPath/CGS/; node files from TempDir, else the
// project's folder in the work folder; settings from Config.ini. `window` may be null.
TCheckRunRequest MakeCheckRunRequest(TProjectSession& s, uint8_t mode,
                                     const TSessionCheckWindow* window);

// A run of the rules of `mode` (1 check, 0 calculation) over the working files, after the grids
// were written into them, recording what the check-result window lists (RunCheck). It works in
// a folder of its own under the work folder, removed afterwards: the program folder's CGS/,
// where 计算 leaves its corrected copies for 修正, stays as it was.
struct TRulesRunAside {
  bool ran = false;     // the run went to its end
  std::string failure;  // why not ("缺少[…]文件夹", a failing rule, "数据准备失败。")
  std::vector<TCheckFinding> findings;
};
TRulesRunAside RunRulesAside(TProjectSession& s, uint8_t mode);
// The calculation (the rules of mode 0) run the same way with its corrections copied into the
// working files, as 计算 and then 修正 do, without a window: for a command that brings amounts
// it did not compute (a merge, an import of another program's bill). The caller reloads the
// grids from the working files afterwards. When the run fails (`ran` false, `failure` says why)
// nothing is taken, unless the copying itself failed midway: then the working files hold part of
// the corrections, and the user's 计算 makes them whole.
TRulesRunAside CalculateAndCorrect(TProjectSession& s);

// The project total the calculation rules compute (the whole project's fee row
// "Prj_Sum_Total"), from a calculation run aside (RunRulesAside). `total` is none when the rules
// leave the summary's 工程总价 as it is; when the calculation cannot run, `ran` is false and
// `failure` says why: nothing is known of the total then.
struct TCalculatedTotal {
  bool ran = false;
  std::string failure;
  std::optional<double> total;
};
TCalculatedTotal CalculateProjectTotal(TProjectSession& s);
// CalculateProjectTotal's total; none also when the calculation cannot run (the check window's
// and the required-information offer's use: they offer a total only when there is one).
std::optional<double> CalculatedProjectTotal(TProjectSession& s);
// The new 工程总价 among a calculation's findings (the whole project's fee row "Prj_Sum_Total");
// none when the calculation leaves the summary's total as it is.
std::optional<double> NewProjectTotal(const std::vector<TCheckFinding>& findings);

}  // namespace tl
