/*
 * Walks rows in pre-order, comparing each section row with the last one seen, and stops at the
 * first jump of two or more levels.
 */
#include "tenderloom/project/section_levels.h"

#include <cstdint>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"

namespace tl {

bool CheckSectionLevels(TreeList& grid) {
  int previous = -1;
  for (TreeListNode* n : grid.PreOrder()) {
    int64_t level;
    // Rows outside 1..5 are skipped and keep previous as it was, so levels 1, 2, 4 focus the 4.
    if (!TryStrToInt(TrimControlsAndSpaces(n->Text(1)), level) || level < 1 || level > 5) continue;
    if (previous >= 0 && level > previous + 1) {
      grid.SetFocused(n);
      return false;
    }
    previous = int(level);
  }
  return true;
}

}  // namespace tl
