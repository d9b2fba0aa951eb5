// Feeds arbitrary bytes to the grid template reader: it must either load rows or refuse the
// image with a message, leaving the grid as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/grid_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tl::TreeList grid("TreeList_QF");
  for (int i = 0; i < 6; ++i) grid.AddColumn(tl::TreeListColumn::Named("c" + std::to_string(i)));
  grid.AddTop()->SetText(0, "keep");
  std::string error;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!tl::DecodeGridTemplate(bytes, grid, &error)) {
    if (error.empty() || grid.Count() != 1 || grid.Top(0)->Text(0) != "keep") __builtin_trap();
    return 0;
  }
  // What loaded saves and loads again to the same rows.
  std::string again = tl::EncodeGridTemplate(grid);
  tl::TreeList copy("TreeList_QF");
  for (int i = 0; i < 6; ++i) copy.AddColumn(tl::TreeListColumn::Named("c" + std::to_string(i)));
  if (!tl::DecodeGridTemplate(again, copy, &error) || copy.Count() != grid.Count())
    __builtin_trap();
  return 0;
}
