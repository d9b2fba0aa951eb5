#pragma once
// What the project window's importers (standard XML, packed projects, budget documents, Excel)
// run under: the program's settings and the open project's detail template, and the window's
// part of an import's way in and way back (TImportRun).
#include <cstdint>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/project/import_run.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/ui/project_window/frm_child.h"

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

// The window's part of every import road: the cell editor ended and the divisions the user
// had open noted before the import, and the grids shown again from the working files (the whole
// project's, the focused node's and the visible page's), their divisions open or folded as
// before, after the files were put back or kept. A road that shows its grids otherwise ends with
// TFrmChild::ShowHeldFolds too.
inline TImportRoad WindowImportRoad(TFrmChild& w, const std::string& name) {
  TImportRoad road;
  road.name = name;
  road.endEdit = [&w] {
    w.EndGridEdit();
    w.HoldFolds();
  };
  road.reload = [&w] {
    TProjectSession& s = w.Session();
    s.ReloadProjectGrids();
    s.ReloadCurrentNode();
    w.RefreshViews();
    w.pgc_MainChange();  // the visible page's grid (the bill page loads on activation)
    w.ShowHeldFolds();
  };
  road.noReload = [&w] { w.ShowHeldFolds(); };
  return road;
}

// The texts cut to fit their fields, listed for the user.
inline constexpr const char* kCutsHeading = "以下文字超过工程字段的长度，导入时被截断：";

}  // namespace tl
