#pragma once
// What the two files of the report-run form share (print_report.cpp and
// print_report_dispatch.cpp); not for other callers.
#include <string>

#include "tenderloom/project/project_session.h"
#include "tenderloom/reports/report_lookup.h"

namespace tl::reports::runparts {

// A regular file at `path` (false for an empty path).
bool FileExists(const std::string& path);
// The dispatch flags of a report of settings type `reportType`, from the program folder's
// Config.ini ([Other] IsSLFSpecialReport, [MoBan] Type).
DispatchFlags DispatchFlagsOf(const std::string& appPath, int reportType);
DispatchFlags DispatchFlagsOf(const TProjectSession& s, int reportType);
// Where the session's reports are looked up (program folder, side, [Other] ReportMode).
ReportLocation LocationOf(const TProjectSession& s);
// The session's project as the watermarks name it.
WatermarkSource WatermarkSourceOf(const TProjectSession& s);

}  // namespace tl::reports::runparts
