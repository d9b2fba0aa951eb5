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
  TRowCounts counts;  // the rows added beyond the templates
  // "单位工程“教学楼”：清单11行、组织措施（已修改）", the tables in page order: the rows a table
  // holds beyond its template counted, a table otherwise unlike it (a value typed into a
  // template row, a template row deleted) marked, a node file that cannot be read named; ""
  // when the unit holds nothing but what new nodes start with.
  std::string part;
};

// What `unit` and its specialties hold against what a new unit and new specialties of their
// kinds start with (their templates), table by table: the bill, the measures, other items and
// provisional sums, compared row for row as their node files store them (identities left out).
// Fee tables and resource summaries are not compared: a new unit brings its own, and the
// resources follow the bill.
TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectTree::Node& unit);

}  // namespace tl
