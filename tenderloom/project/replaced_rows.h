#pragma once
// What a unit project held, in the user's words, before an import replaces it (the cost
// product's bid file rebuilds the tree from its index: every unit and specialty goes). Counted
// from the working files, after the grids were committed into them, so rows typed and not saved
// count too; asked in the import's removal question before the import is kept.
#include <string>

#include "tenderloom/import/row_counts.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

class TProjectSession;

struct TReplacedRows {
  TRowCounts counts;
  // "单位工程“教学楼”：清单11行、技术措施1行", the tables in page order; "" when the unit held
  // nothing of its own.
  std::string part;
};

// The rows `unit` and its specialties hold beyond what a new unit and new specialties of their
// kinds start with (their templates): the bill's rows, and those of the measures, other items
// and provisional sums, summed over the specialties table by table. Fee tables and resource
// summaries are not counted: a new unit brings its own, and the resources follow the bill.
TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectTree::Node& unit);

}  // namespace tl
