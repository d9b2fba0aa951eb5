/*
 * Finds where a fee table's field sits in one of the session's grids, and the row that holds a
 * given cell text. FeeColumnOf returns -1 on any failure, and FindRowByCell treats that -1 as "no
 * row".
 */
#include "tenderloom/project/fee_columns.h"

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace tl {

int FeeColumnOf(const TProjectSession& s, std::string_view grid, int32_t FetchFeeColumns::*slot) {
  auto* section = dynamic_cast<TLHFetchFee*>(s.Slots().SectionOfGrid(grid));
  if (!section) return -1;
  const int32_t col = section->*slot;
  const TreeList* g = s.Grid(grid);
  // A bound slot past the grid's last column is refused here, so later Text calls on that column
  // stay in range.
  if (!IsColumnBound(col) || !g || size_t(col) >= g->ColumnCount()) return -1;
  return col;
}

TreeListNode* FindRowByCell(const TreeList& grid, int column, std::string_view text) {
  if (column < 0) return nullptr;
  for (TreeListNode* n : grid.PreOrder())
    if (n->Text(size_t(column)) == text) return n;
  return nullptr;
}

}  // namespace tl
