#pragma once
// Draws prepared pages into a PDF file with cairo and pango. Fonts are embedded as subsets
// with a ToUnicode map, so Chinese text stays searchable and copyable.
#include <functional>
#include <string>

#include "tenderloom/reports/engine/prepared_report.h"

namespace tl::reports {

// Writes the file beside its final name first and renames it into place, so a failed run
// never leaves a half-written PDF under the final name. Throws EReportError on failure
// (unwritable folder, unreadable picture).
// `onPage` is told after each page is drawn: the pages drawn and the page count.
void ExportPdf(const PreparedReport& report, const std::string& path,
               const std::string& title = "",
               const std::function<void(int pagesDone, int pagesTotal)>& onPage = {});

}  // namespace tl::reports
