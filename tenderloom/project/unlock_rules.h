#pragma once
// Which locked bill rows the bid side may change after entering the bill password.
#include <string>

namespace tl {

class TreeList;
class TreeListNode;

// The grid must be one of the three bill grids (bill items, the specialty's and the whole
// project's technical measures) and the row's type T and lock L (texts as integers, -1 when not
// a number) must satisfy: T and L not -1, L at most 10, and T a bill item (8 or 9) under the
// national bill template ("0"), a quota row (10 to 999) under the others.
bool CheckLockedCellGrid(const TreeList& grid, const TreeListNode* row, int typeColumn,
                         int lockColumn, const std::string& billStandard);

}  // namespace tl
