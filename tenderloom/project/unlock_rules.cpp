/*
 * Decides whether a locked bill row may be edited, from the grid's name and the row's type and
 * lock columns read as integers.
 */
#include "tenderloom/project/unlock_rules.h"

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/tree_list.h"

namespace tl {

namespace {

int64_t IntOrMinusOne(const TreeListNode& row, int column) {
  // A negative column index and text that is not an integer both give -1, so either one makes the
  // check below refuse the row.
  if (column < 0) return -1;
  int64_t v = -1;
  return TryStrToInt(row.Text(size_t(column)), v) ? v : -1;
}

}  // namespace

bool CheckLockedCellGrid(const TreeList& grid, const TreeListNode* row, int typeColumn,
                         int lockColumn, const std::string& billStandard) {
  if (grid.name != "TreeList_Section" && grid.name != "TreeList_Unit_Measure_Tec" &&
      grid.name != "TreeList_AllMeasure_Tec")
    return false;
  if (!row) return false;
  const int64_t t = IntOrMinusOne(*row, typeColumn);
  const int64_t l = IntOrMinusOne(*row, lockColumn);
  if (t == -1 || l == -1 || l > 10) return false;
  if (billStandard == "0") return t >= 8 && t <= 9;
  return t >= 10 && t <= 999;
}

}  // namespace tl
