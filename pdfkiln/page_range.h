// The page-range lists SplitPDF takes: items separated by commas, each a page number ("5") or
// an inclusive range ("2-4"), pages counted from 1; blanks around numbers are allowed.
// Example: "1-3,5, 8-9".
#pragma once

#include <string>
#include <vector>

namespace tl::pdfkiln {

// Marks the pages named by `ranges` in a document of `pageCount` pages: result[i] is true when
// page i + 1 is named. Throws std::runtime_error for a malformed list, a range running
// backwards, or a page outside 1..pageCount.
std::vector<bool> ParsePageRanges(const std::string& ranges, int pageCount);

}  // namespace tl::pdfkiln
