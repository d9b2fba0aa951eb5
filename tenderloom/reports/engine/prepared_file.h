#pragma once
// Prepared pages on disk (".fp3"): our own XML form of a PreparedReport, so a report laid out
// once can be drawn again later (a print thread, a batch) without its data. The format is
// described in docs/reports.md.
#include <string>

#include "tenderloom/reports/engine/prepared_report.h"

namespace tl::reports {

// Throws EReportError when the file cannot be written; writes beside the name and renames.
void SavePrepared(const PreparedReport& report, const std::string& path);
// Throws EReportError naming the element and line of anything malformed.
PreparedReport LoadPrepared(const std::string& path);

}  // namespace tl::reports
