#pragma once
// A temporary program folder with just enough of the shipped files for a project session:
// GridColumns.ini with a column layout for every grid (from the suite's own table), Config.ini
// with every page at its level, and the application context over that folder. Each suite gives
// the grids the layout its tests need.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_session.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

struct ColumnSpec {
  std::string caption;
  std::string saveKey;
  int type = 0;
};

// How a suite wants its folder laid out.
struct ProgramFolderLayout {
  std::vector<ColumnSpec> (*columnsOf)(const std::string& grid);
  std::string namePrefix;    // of the folder under the temporary directory
  bool hideRowFlag;          // FLAGLOCK hidden outside free editing, as in the shipped layouts
  bool memoryBacked;         // under /dev/shm when there is one
};

class ProgramFolderEnv {
 public:
  ProgramFolderEnv(const ProgramFolderLayout& layout, bool tenderSide) : layout_(layout) {
    // The section files sync every write, which on a disk costs far more than most rules under
    // test; suites that time the disk keep the ordinary temporary folder.
    root = MakeFreshTempFolder(layout_.namePrefix, layout_.memoryBacked);
    app = root + "app/";
    std::filesystem::create_directories(app);
    // The calculation's rule folders, as every program folder has them, without rules: a run of
    // the calculation (the one an import makes over what it brought) finds nothing to correct.
    // The tests of the calculation itself bring their rules or take the folders away.
    for (const char* side : {"Rule/招标", "Rule/投标"})
      std::filesystem::create_directories(app + side);
    WriteGridColumns();
    WriteConfig();
    ctx = std::make_unique<AppContext>(app, root + "cache");
    ctx->setInfo.TenderSide = tenderSide;
    std::filesystem::create_directories(ctx->TempDir());
  }
  ~ProgramFolderEnv() { RemoveTempFolder(root); }
  ProgramFolderEnv(const ProgramFolderEnv&) = delete;
  ProgramFolderEnv& operator=(const ProgramFolderEnv&) = delete;

  void WriteGridColumns() {
    IniFile ini(app + "GridColumns.ini");
    for (const TGridInfo& g : ProjectGrids()) {
      auto cols = layout_.columnsOf(g.name);
      for (size_t i = 0; i < cols.size(); ++i) {
        const std::string c = std::string(g.name) + "Column" + std::to_string(i + 1);
        ini.WriteInteger(g.name, c + "_Order", int64_t(i));
        ini.WriteString(g.name, c + "_Caption", cols[i].caption);
        ini.WriteString(g.name, c + "_FlagSave", cols[i].saveKey);
        ini.WriteInteger(g.name, c + "_Type", cols[i].type);
        const int shown = layout_.hideRowFlag && cols[i].caption == "FLAGLOCK" ? 0 : 1;
        ini.WriteInteger(g.name, c + "_ZBVisibled", shown);
        ini.WriteInteger(g.name, c + "_TBVisibled", shown);
      }
    }
    ini.UpdateFile();
  }

  // Every page at its level: level-0 pages, unit pages 10..17, specialty pages and inner pages.
  void WriteConfig() {
    IniFile ini(app + "Config.ini");
    for (const TPageInfo& p : ProjectPages()) {
      std::string level = kLevelSpecialty;
      const std::string pc = p.pageControl;
      if (pc == "pc_AllOrg" || pc == "pc_AllOther" || pc == "pc_AllRCJ" || pc == "pc_OtherResume" ||
          (pc == "pgc_Main" &&
           (p.index <= 8 || p.index == 28 || p.index == 29 || p.index == 30 || p.index == 37)))
        level = kLevelProject;
      else if (pc == "pgc_Main" && p.index >= 9 && p.index <= 17)
        level = kLevelUnit;
      ini.WriteString("TabControl", p.sheet, level);
      ini.WriteString("TabCaption", p.sheet, p.caption);
    }
    ini.UpdateFile();
  }

  std::unique_ptr<TProjectSession> NewSession(IUserIO& io) {
    return std::make_unique<TProjectSession>(*ctx, io);
  }

  std::string root, app;
  std::unique_ptr<AppContext> ctx;

 private:
  ProgramFolderLayout layout_;
};

// Every row of a grid, in display order, as its level followed by its cells: what a round trip
// must give back.
inline std::vector<std::vector<std::string>> GridCells(const TreeList& g) {
  std::vector<std::vector<std::string>> out;
  for (TreeListNode* n : g.PreOrder()) {
    std::vector<std::string> row{std::to_string(n->Level())};
    for (size_t c = 0; c < g.ColumnCount(); ++c) row.push_back(n->Text(c));
    out.push_back(row);
  }
  return out;
}

}  // namespace tl::test
