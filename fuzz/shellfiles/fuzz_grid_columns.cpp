// The column layout file (GridColumns.ini) as the grid binder reads it: a grid of the project
// window is laid out from it (order, captions, save keys, widths, visibility, default rows) and
// its columns are bound to the section slots. Input: byte 0 chooses the grid and its column
// count, byte 1 the side and free editing, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/shell/app_context.h"

namespace {

struct World {
  World() {
    std::filesystem::create_directories(root + "app");
    ctx = std::make_unique<tl::AppContext>(root + "app", root + "cache");
  }
  std::string root = tl::fuzz::ScratchFolder();
  std::unique_ptr<tl::AppContext> ctx;
  tl::GridColumnSlots slots;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 2) return 0;
  const auto& grids = tl::ProjectGrids();
  const tl::TGridInfo& g = grids[data[0] % grids.size()];
  const size_t columns = 1 + data[0] / 8 % 24;
  if (!tl::WriteFilePrivate(world.ctx->AppPath() + "GridColumns.ini",
                            std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2)))
    return 0;
  tl::TreeList grid(g.name);
  for (size_t i = 0; i < columns; ++i)
    grid.AddColumn(tl::TreeListColumn::Named(std::string(g.name) + "Column" + std::to_string(i + 1)));
  world.ctx->setInfo.TenderSide = (data[1] & 1) != 0;
  tl::TTreeListRW rw(*world.ctx, &world.slots);
  rw.SetFreeEdit((data[1] & 2) != 0);
  rw.LoadGridColumns(grid, (data[1] & 2) != 0, (data[1] & 1) != 0, 0);
  if (grid.ColumnCount() != columns) std::abort();  // no column lost or doubled
  for (size_t i = 0; i < columns; ++i)
    if (grid.FindColumnByName(std::string(g.name) + "Column" + std::to_string(i + 1)) < 0)
      std::abort();
  world.slots.BindTreeColumns(grid);
  return 0;
}
