#pragma once
// Code 39 bars through libzint, scaled into a box.
#include <string>
#include <vector>

#include "tenderloom/reports/engine/prepared_report.h"

namespace tl::reports {

// Bars filling `width` × `height` mm. Throws EReportError with zint's reason when the text
// cannot be encoded (Code 39 holds 0-9, A-Z, space and - . $ / + %).
std::vector<Bar> Code39Bars(const std::string& text, double width, double height);

}  // namespace tl::reports
