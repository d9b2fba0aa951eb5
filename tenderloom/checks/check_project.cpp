/*
 * Maps each check level to its category names and to the grids that show those categories. Both
 * tables of a level are in the same index order, so category i in the names table and entry i in
 * the grid table belong together. CheckCategoryGrid answers "" for an index outside the level's
 * categories.
 */
#include "tenderloom/checks/check_project.h"

namespace tl {

// The static tables are built on the first call and live for the program, so callers may keep the
// returned reference.
const std::vector<std::string>& CheckCategoryNames(TCheckLevel level) {
  static const std::vector<std::string> whole{"工程信息", "取费项目", "技术措施", "组织措施",
                                              "安全施工", "文明施工", "环境保护", "临时设施",
                                              "其他项目", "零星项目", "主要人工", "主要材料",
                                              "主要机械", "甲供材料"};
  static const std::vector<std::string> unit{"取费项目", "其他项目", "暂列费用",  "暂列材料",
                                             "暂列工日", "暂列专业", "总承包服务"};
  static const std::vector<std::string> single{
      "取费项目", "分部分项", "措施项目", "组织措施", "其他项目", "零星项目",
      "主要人工", "主要材料", "主要机械", "甲供材料", "暂列金额", "暂列材料",
      "暂列专业", "暂列工日", "总承包服务", "规费税金"};
  switch (level) {
    case TCheckLevel::Whole: return whole;
    case TCheckLevel::Unit: return unit;
    // Any level other than Whole and Unit, meaning Single, gets the specialty table.
    default: return single;
  }
}

std::string CheckCategoryGrid(TCheckLevel level, int category) {
  static const char* whole[] = {"TreeList_ProjectInfo", "TreeList_WorkPrjInfo",
                                "TreeList_AllMeasure_Tec", "TreeList_All_Measure_Org",
                                "Grid_Security", "Grid_Civilization", "Grid_Environment",
                                "Grid_Temporary", "TreeList_AllOther", "TreeList_AllOdd",
                                "TreeList_AllRCJ", "TreeList_AllMaterial", "TreeList_AllJX",
                                "TreeList_AllJG"};
  static const char* unit[] = {"TreeList_MFee", "TreeList_MOther", "TreeList_MLimited",
                               "TreeList_MCLLimited", "TreeList_MRGLimited",
                               "TreeList_MUnitLimited", "TreeList_MServerFee"};
  static const char* single[] = {
      "TreeList_QF", "TreeList_Section", "TreeList_Unit_Measure_Tec", "TreeList_Unit_Measure_Org",
      "TreeList_Unit_Other", "TreeList_Unit_Odd", "TreeList_Unit_WorkerPrice", "TreeList_Unit_C",
      "TreeList_Unit_J", "TreeList_Unit_JG", "TreeList_SLimited", "TreeList_SCLLimited",
      "TreeList_SUnitLimited", "TreeList_SRGLimited", "TreeList_SServerFee", "TreeList_Tax"};
  // The names table bounds the grid arrays: each grid array has exactly as many entries as its
  // names list (14 Whole, 7 Unit, 16 Single). For example, Unit category 3 (暂列材料) gives
  // "TreeList_MCLLimited", and Unit category 7 gives "".
  const int n = int(CheckCategoryNames(level).size());
  if (category < 0 || category >= n) return {};
  switch (level) {
    case TCheckLevel::Whole: return whole[category];
    case TCheckLevel::Unit: return unit[category];
    default: return single[category];
  }
}

}  // namespace tl
