#pragma once
// A temporary program folder with just enough of the shipped files for a project session:
// a column layout for every grid, Config.ini tabs and a few templates.
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/project_session.h"

namespace tl::test {

struct ColumnSpec {
  std::string caption;
  std::string saveKey;
  int type = 0;
};

// Columns of the grids the tests look at; every other grid gets a small generic layout.
inline std::vector<ColumnSpec> ColumnsOf(const std::string& grid) {
  if (grid == "TreeList_ProjectInfo")
    return {{"项目", "名称"}, {"内容", "内容"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_WorkPrjInfo")
    return {{"序号", "序号", 3},
            {"单位工程名称", "内容"},
            {"相同栋数", "相同栋数", 1},
            {"GUID", "GUID"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_MFee")
    return {{"序号", "编号"},
            {"费用名称", "内容"},
            {"相同工程数", "相同工程数", 1},
            {"GUID", "GUID"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Unit_Measure_Org")
    return {
        {"序号", "序号"}, {"项目名称", "项目名称"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec" ||
      grid == "TreeList_AllMeasure_Tec")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},         {"项目编码", "项目编码"},
            {"项目名称", "项目名称"},    {"综合单价(元)", "单价", 2}, {"暂估价", "暂估价", 2},
            {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"}};
  return {{"序号", "序号"}, {"内容", "内容"}, {"FLAGLOCK", "FlagLock", 1}};
}

class SessionEnv {
 public:
  explicit SessionEnv(bool tenderSide = true) {
    static int counter = 0;
    // Memory-backed when there is one: the section files sync every write, which on a disk
    // costs far more than the rules under test.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    root = (base / ("tl_session_" + std::to_string(::getpid()) + "_" + std::to_string(++counter)))
               .string() +
           "/";
    std::filesystem::remove_all(root);
    app = root + "app/";
    std::filesystem::create_directories(app);
    WriteGridColumns();
    WriteConfig();
    ctx = std::make_unique<AppContext>(app, root + "cache");
    ctx->setInfo.TenderSide = tenderSide;
    std::filesystem::create_directories(ctx->TempDir());
  }
  ~SessionEnv() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void WriteGridColumns() {
    IniFile ini(app + "GridColumns.ini");
    for (const TGridInfo& g : ProjectGrids()) {
      auto cols = ColumnsOf(g.name);
      for (size_t i = 0; i < cols.size(); ++i) {
        const std::string c = std::string(g.name) + "Column" + std::to_string(i + 1);
        ini.WriteInteger(g.name, c + "_Order", int64_t(i));
        ini.WriteString(g.name, c + "_Caption", cols[i].caption);
        ini.WriteString(g.name, c + "_FlagSave", cols[i].saveKey);
        ini.WriteInteger(g.name, c + "_Type", cols[i].type);
        // The row flag stays hidden outside free editing, as in the shipped layouts.
        const int shown = cols[i].caption == "FLAGLOCK" ? 0 : 1;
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
};

}  // namespace tl::test
