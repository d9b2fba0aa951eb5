#pragma once
// Paint settings of a tree-list grid, chosen in the style dialog and applied by the window
// that shows the grid.
#include <cstdint>

namespace tl {

struct TreeListStyle {
  uint32_t treeLineColor = 0x808080;   // colours as 0xBBGGRR, the ini files' integer form
  uint32_t gridLineColor = 0x808080;
  uint32_t groupNodeColor = 0xFFFFFF;
  uint32_t highlightColor = 0xFF0000;
  bool dottedTreeLines = true;   // else solid
  bool outlookPaint = false;     // else standard paint style
};

// Tree-line and grid-line colour := lineColor; group-node colour := groupColor; tree lines
// dotted when lineStyle is 1, else solid; Outlook paint style when paintStyle is 1, else
// standard; highlight colour := highlightColor.
inline void ApplyTreeListStyle(TreeListStyle& style, uint32_t lineColor, uint32_t groupColor,
                               uint32_t highlightColor, int lineStyle, int paintStyle) {
  style.treeLineColor = lineColor;
  style.gridLineColor = lineColor;
  style.groupNodeColor = groupColor;
  style.dottedTreeLines = lineStyle == 1;
  style.outlookPaint = paintStyle == 1;
  style.highlightColor = highlightColor;
}

}  // namespace tl
