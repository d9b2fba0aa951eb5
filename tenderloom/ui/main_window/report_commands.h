#pragma once
// The report menu's run of one report over the open project window: the typed cell is kept, the
// focused node's grids are written to their working files, the report runs in preview over
// every specialty project, and the node is reloaded afterwards. A report that cannot be built
// is told to the user (message box), never dropped.
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace tl {

class AppContext;
class IUserIO;
class TFrmChild;
class TreeList;

// Runs the report `reportName` (the menu item's caption) in `mode` with the given level and
// check flag (the report menu: mode 1, level -1, not a check report). False when it did not run.
bool RunProjectReport(TFrmChild& window, AppContext& ctx, IUserIO& io, QWidget* parent,
                      const std::string& reportName, int mode = 1, int level = -1,
                      bool isCheck = false);

// The check-result window's 预览: the result tree saved as the work folder's "符合性检查.dat",
// the report "符合性检查报表" run (mode 1, level -1, a check report, no list), the file removed
// afterwards whatever happened.
std::function<void(const TreeList&)> CheckReportPrinter(TFrmChild& window, AppContext& ctx,
                                                        IUserIO& io, QWidget* parent);

// The 报表样表 menu's sample report (a ".fr3" whose ".rpm" exists): with a project window open,
// the template without data (each dataset its bands name given empty) in the report designer
// when the grid binder is in free-edit state, else prepared and previewed. Without a project
// window nothing happens. Failures are shown in a message box.
void ShowSampleReport(TFrmChild* window, AppContext& ctx, IUserIO& io, QWidget* parent,
                      const std::string& fr3Path);

// The report name of a report menu item's file path (its hint): the file name without ".fr3".
std::string ReportNameOfMenuFile(const std::string& fr3Path);

// The level a report menu item's file belongs to: 0, 1 or 2 when it lies in a level folder
// ("整体工程报表", "单位工程报表", "专业工程报表", shown with [Other] ReportMode 1), else -1 (the
// report folder itself), so the run looks the report up where the menu found it.
int ReportLevelOfMenuFile(const std::string& fr3Path);

// False when the menu item's report cannot run here: its template reads datasets its data
// builder does not give (a form made for another bill template).
bool ReportMenuItemAvailable(const AppContext& ctx, const std::string& fr3Path);

}  // namespace tl
