#pragma once
// Where a fee table's fields lie in the session's grids, and the row that holds a value: the two
// look-ups that the checks of typed values, the fee cache, the headline price and the save share.
// They sit below all of them, so that none has to include another for them.
#include <cstdint>
#include <string_view>

#include "tenderloom/projectfiles/section_columns.h"

namespace tl {

class TProjectSession;
class TreeList;
class TreeListNode;

// Column index of a fee-table field in `grid` of the session (-1 when the grid binds none).
int FeeColumnOf(const TProjectSession& s, std::string_view grid, int32_t FetchFeeColumns::*slot);
// The first row of `grid` whose cell in `column` equals `text` (exactly); null when none.
TreeListNode* FindRowByCell(const TreeList& grid, int column, std::string_view text);

}  // namespace tl
