#pragma once
// The project as a rule run sees it: the node records the caller fills from the project tree,
// the levels the rules run at (each with its categories and the grids that show them), and what
// the fee checks read of the open window. Below the engine (check_engine.h) and the checks it
// runs (check_fee.h, rule_failure.h), which all speak of them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl {

// --- node records of a run (filled by the caller from the project tree, in tree order) ---
struct TCheckSingleRecord {  // specialty project (专业工程)
  std::string Name;
  int32_t Count = 1;
  int32_t Discipline = 0;  // 1 建筑 .. 7 人防; other values are kept out of the discipline lists
  std::string DataFileName;  // its section file in the check folder (a GUID text)
};
struct TCheckUnitRecord {  // unit project (单位工程)
  std::string Name;
  int32_t Count = 1;
  std::string DataFileName;
  std::vector<TCheckSingleRecord> Singles;
};
struct TCheckProjectRecord {  // whole project (整体工程)
  std::string Name;
  std::vector<TCheckUnitRecord> Units;
};

enum class TCheckLevel { Whole, Unit, Single };

// Categories of a level, in index order, and the grid that shows each.
const std::vector<std::string>& CheckCategoryNames(TCheckLevel level);
std::string CheckCategoryGrid(TCheckLevel level, int category);

// What the whole project's fee checks read of the open project (safety-measure checks). When
// absent (nullptr) those checks answer false / "".
struct TCheckProjectWindow {
  // The value cell of the project-information row whose variable is `variable` (ignoring
  // case); nullopt-like "" when there is none.
  std::function<std::string(const std::string& variable)> ProjectInfoValue;
  // Where a specialty section file is opened from: TempDir when a file of that name is there,
  // else ProjectDir.
  std::string TempDir;
  std::string ProjectDir;
  // The node files a command made and holds until it ends, looked in after TempDir ("" none).
  std::string HeldDir;
  // The words of the window for a rule that stops the run because a row is missing (either may
  // be unset): the caption of the page that shows grid `grid`, and the name (名称) of the row
  // whose variable is `markCode` in the template of `grid` for `discipline` (1..7; 0 above a
  // specialty). "" when unknown.
  std::function<std::string(const std::string& grid)> PageCaption;
  std::function<std::string(const std::string& grid, int discipline, const std::string& markCode)>
      RowCaption;
};

}  // namespace tl
