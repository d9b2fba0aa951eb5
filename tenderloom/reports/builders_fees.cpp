// Report data builders: fee summaries and fixed forms. Not built yet: each says so (IsBuilderBuilt answers
// false for them, so no menu reaches them).
#include "tenderloom/reports/print_report.h"

namespace tl::reports {

void TfrmPrintReport::FillProjectFeeSummary() {
  throw EReportBuildError("FillProjectFeeSummary: not built yet");
}

void TfrmPrintReport::FillProjectFeeSummaryEx() {
  throw EReportBuildError("FillProjectFeeSummaryEx: not built yet");
}

void TfrmPrintReport::FillCheckReport() {
  throw EReportBuildError("FillCheckReport: not built yet");
}

void TfrmPrintReport::FillUnitFeeSummary() {
  throw EReportBuildError("FillUnitFeeSummary: not built yet");
}

void TfrmPrintReport::FillUnitFeeList() {
  throw EReportBuildError("FillUnitFeeList: not built yet");
}

void TfrmPrintReport::FillFeeCalculation() {
  throw EReportBuildError("FillFeeCalculation: not built yet");
}

void TfrmPrintReport::RunResumeReport(int) {
  throw EReportBuildError("RunResumeReport: not built yet");
}

void TfrmPrintReport::RunBidLetter() {
  throw EReportBuildError("RunBidLetter: not built yet");
}

}  // namespace tl::reports
