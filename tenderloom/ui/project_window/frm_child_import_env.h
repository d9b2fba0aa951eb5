#pragma once
// What the project window's importers (standard XML, packed projects, budget documents) run under:
// the program's settings and the open project's detail template.
#include <string>

#include "tenderloom/import/level_import.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"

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

}  // namespace tl
