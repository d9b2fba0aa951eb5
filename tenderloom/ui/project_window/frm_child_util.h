#pragma once
// Small helpers shared by the project window's source files.
#include <QString>
#include <string>
#include <string_view>

#include "tenderloom/base/qt_text.h"
#include "tenderloom/base/tree_list.h"

namespace tl::frm_child_detail {

using ::tl::Q;

// A grid column by caption, else by save key; -1.
inline int ColumnOf(const TreeList& grid, std::string_view name) {
  int c = grid.FindColumnByCaption(name);
  if (c < 0) c = grid.FindColumnBySaveKey(name);
  return c;
}

}  // namespace tl::frm_child_detail
