// Report data builders: resources and unit-price analyses. Not built yet: each says so (IsBuilderBuilt answers
// false for them, so no menu reaches them).
#include "tenderloom/reports/print_report.h"

namespace tl::reports {

void TfrmPrintReport::FillRCJSummary() {
  throw EReportBuildError("FillRCJSummary: not built yet");
}

void TfrmPrintReport::FillQuotaAnalysis() {
  throw EReportBuildError("FillQuotaAnalysis: not built yet");
}

void TfrmPrintReport::FillMeasureAnalysis() {
  throw EReportBuildError("FillMeasureAnalysis: not built yet");
}

void TfrmPrintReport::FillUnitPriceAnalysis(int) {
  throw EReportBuildError("FillUnitPriceAnalysis: not built yet");
}

void TfrmPrintReport::FillQuotaResourceAnalysis(int) {
  throw EReportBuildError("FillQuotaResourceAnalysis: not built yet");
}

void TfrmPrintReport::FillUnitPriceTable() {
  throw EReportBuildError("FillUnitPriceTable: not built yet");
}

}  // namespace tl::reports
