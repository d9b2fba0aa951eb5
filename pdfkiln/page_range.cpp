/*
 * Parses a comma-separated page list in one left-to-right pass, using a cursor shared by two
 * lambdas. It marks each named page in a vector of flags and throws std::runtime_error at the
 * first fault.
 */
#include "pdfkiln/page_range.h"

#include <stdexcept>

namespace tl::pdfkiln {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void Bad(const std::string& ranges, const std::string& why) {
  throw std::runtime_error("bad page range \"" + ranges + "\": " + why);
}

}  // namespace

std::vector<bool> ParsePageRanges(const std::string& ranges, int pageCount) {
  // A pageCount of zero or less gives an empty vector, so any named page then fails the bound
  // check below.
  std::vector<bool> keep(pageCount > 0 ? size_t(pageCount) : 0, false);
  size_t i = 0;
  const size_t n = ranges.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlank(ranges[i])) ++i;
  };
  auto number = [&]() -> long long {
    skipBlanks();
    if (i >= n || ranges[i] < '0' || ranges[i] > '9') Bad(ranges, "a page number is expected");
    long long v = 0;
    while (i < n && ranges[i] >= '0' && ranges[i] <= '9') {
      v = v * 10 + (ranges[i] - '0');
      // The check runs after each digit, so v never goes past about 10^10 and long long cannot
      // overflow.
      if (v > 1000000000) Bad(ranges, "page number too large");
      ++i;
    }
    skipBlanks();
    return v;
  };
  bool any = false;
  for (;;) {
    long long from = number();
    long long to = from;
    if (i < n && ranges[i] == '-') {
      ++i;
      to = number();
    }
    if (to < from) Bad(ranges, "range runs backwards");
    if (from < 1 || to > pageCount) {
      Bad(ranges, "the document has " + std::to_string(pageCount) + " pages");
    }
    // Example: "1-3,5" in a 6-page document sets indices 0, 1, 2 and 4.
    for (long long p = from; p <= to; ++p) keep[size_t(p - 1)] = true;
    any = true;
    if (i >= n) break;
    if (ranges[i] != ',') Bad(ranges, std::string("unexpected '") + ranges[i] + "'");
    // A comma needs another item after it: "1," fails in number() with "a page number is
    // expected".
    ++i;
  }
  if (!any) Bad(ranges, "no pages");
  return keep;
}

}  // namespace tl::pdfkiln
