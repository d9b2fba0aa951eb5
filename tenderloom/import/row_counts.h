#pragma once
// Rows counted as the user sees them: the bill's rows (分部分项, what the bill page shows) apart
// from the rows of every other table (fees, measures, other items, resources, information). A
// user who brings in a file of five bill items expects to read "5", not the sum of every table.
#include <cstdint>

namespace tl {

struct TRowCounts {
  int64_t bill = 0;   // rows of the bill (分部分项)
  int64_t other = 0;  // rows of every other table
  int64_t Total() const { return bill + other; }
  TRowCounts& operator+=(const TRowCounts& o) {
    bill += o.bill;
    other += o.other;
    return *this;
  }
  bool operator==(const TRowCounts& o) const { return bill == o.bill && other == o.other; }
};

}  // namespace tl
