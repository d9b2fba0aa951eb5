// Report data builders: insert pages and summaries. Not built yet: each says so (IsBuilderBuilt answers
// false for them, so no menu reaches them).
#include "tenderloom/reports/print_report.h"

namespace tl::reports {

void TfrmPrintReport::RunInsertPageReport() {
  throw EReportBuildError("RunInsertPageReport: not built yet");
}

void TfrmPrintReport::FillInsertPage() {
  throw EReportBuildError("FillInsertPage: not built yet");
}

void TfrmPrintReport::AppendGridRows(const TreeList&, const std::string&, const std::string&, const std::string&, const std::string&, int) {
  throw EReportBuildError("AppendGridRows: not built yet");
}

void TfrmPrintReport::AppendBlankRows(const std::string&, const std::string&, const std::string&, const std::string&, int) {
  throw EReportBuildError("AppendBlankRows: not built yet");
}

void TfrmPrintReport::FillProjectSummary(const TreeList&, MemTable&) {
  throw EReportBuildError("FillProjectSummary: not built yet");
}

void TfrmPrintReport::AppendUnitSpecialtyRows(const std::string&) {
  throw EReportBuildError("AppendUnitSpecialtyRows: not built yet");
}

void TfrmPrintReport::FillUnitQuoteSummary() {
  throw EReportBuildError("FillUnitQuoteSummary: not built yet");
}

bool TfrmPrintReport::HasPairedSpecialties() const {
  throw EReportBuildError("HasPairedSpecialties: not built yet");
}

void TfrmPrintReport::FillMeasureListing() {
  throw EReportBuildError("FillMeasureListing: not built yet");
}

void TfrmPrintReport::FillOrgMeasureList() {
  throw EReportBuildError("FillOrgMeasureList: not built yet");
}

void TfrmPrintReport::FillSummaryPrint(const std::string&, const std::string&, const std::string&) {
  throw EReportBuildError("FillSummaryPrint: not built yet");
}

}  // namespace tl::reports
