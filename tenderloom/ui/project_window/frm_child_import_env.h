#pragma once
// What the project window's importers (standard XML, packed projects, budget documents) run under:
// the program's settings and the open project's detail template.
#include <cstdint>
#include <string>

#include "tenderloom/import/level_import.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/base/user_io.h"

namespace tl {

inline TImportEnv ImportEnvOf(AppContext& ctx, const TProjectSession& s) {
  TImportEnv env;
  env.ProgramFolder = ctx.AppPath();
  env.Settings.TenderSide = ctx.setInfo.TenderSide;
  env.Settings.BillStandard = ctx.setInfo.BillStandard.empty() ? "1" : ctx.setInfo.BillStandard;
  env.Settings.TermDigit = ctx.settings.TermDigit;
  env.Settings.Totaltoint = ctx.settings.Totaltoint;
  env.Settings.ZJServerFee = ctx.settings.ZJServerFee;
  env.DetailTemplate = s.cd_RCJ;
  env.DetailTemplate.Clear();
  if (TLogHelper* log = ctx.AppLog()) env.Log = [log](const std::string& line) { log->Log(line); };
  return env;
}

inline constexpr const char* kImportCancelled = "已取消导入，工程没有改动。";
inline constexpr const char* kNotRestored =
    "工程的工作文件未能全部恢复，请不要保存，关闭后重新打开工程。";

// An import that deleted `removed` existing rows (rows of the project no row of the file
// claimed) asks before it is kept; true when the user says 取消 (nothing asked with none).
inline bool RemovalRefused(IUserIO& io, int64_t removed) {
  return removed > 0 &&
         !io.AskOkCancel("导入将删除现有的" + std::to_string(removed) + "行，是否继续？", "提示");
}

}  // namespace tl
