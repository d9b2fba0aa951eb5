#pragma once
// The bill-item grid's section levels, checked before the bill section is saved: a grid check
// of its own, below the session that saves and the pages that edit the grid.
namespace tl {

class TreeList;

// Column 1 holds 1..5 on section rows: each section row may go at most one level deeper than the
// previous one. The first offending row is focused and the result is false.
bool CheckSectionLevels(TreeList& grid);

}  // namespace tl
