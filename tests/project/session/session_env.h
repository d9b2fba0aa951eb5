#pragma once
// The session tests' program folder: a column layout for every grid, Config.ini tabs and a few
// templates, in a memory-backed folder when there is one.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/program_folder_env.h"

namespace tl::test {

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

class SessionEnv : public ProgramFolderEnv {
 public:
  explicit SessionEnv(bool tenderSide = true)
      : ProgramFolderEnv({&ColumnsOf, "tl_session_", /*hideRowFlag=*/true, /*memoryBacked=*/true},
                         tenderSide) {}
};

// The staged shipped program folder of this build.
inline std::string ShippedData() {
  const char* env = std::getenv("TL_BINARY_DIR");
  return std::string(env ? env : TL_BINARY_DIR) + "/data/";
}

// Replaces the test layouts and tabs of the program folder by the whole shipped folder.
inline void UseShippedData(SessionEnv& env) {
  std::filesystem::remove(env.app + "GridColumns.ini");
  std::filesystem::remove(env.app + "Config.ini");
  std::filesystem::copy(ShippedData(), env.app, std::filesystem::copy_options::recursive);
  env.ctx->LoadAppSettings();
}

// A new project `name` (password "1") opened in a session, as the new-project dialog hands it
// over; `builder` is the building company when given.
inline std::unique_ptr<TProjectSession> OpenNewSession(SessionEnv& env, IUserIO& io,
                                                       const std::string& name,
                                                       const std::string& builder = {}) {
  TPrjAttri attri;
  attri.ProjectName = name;
  if (!builder.empty()) attri.BuildCompany = builder;
  attri.PasswordDigest = PasswordDigestOf("1");
  return OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
}

}  // namespace tl::test
