/*
 * Builds a temporary program folder whose grids get their column layouts from SaveColumnsOf,
 * picked by grid name, and gives small lookups over those grids by column caption. Col turns a
 * caption into a column index, and AddFeeRow, RowOf and Num build on it to write a fee row, find a
 * row by a cell value and read a cell as a number. RowOf and Num report a miss as nullptr or a
 * sentinel number rather than stopping the test.
 */
#pragma once
// A temporary program folder for the save tests: column layouts with the fee-table columns the
// roll-up reads, Config.ini tabs for every page, and helpers to build a small project.
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tests/common/program_folder_env.h"

namespace tl::test {

// Layouts are matched on the exact grid name. TreeList_MFee and TreeList_QF share one layout, and
// any grid not named here gets the three-column fallback at the end. The fee tables call their
// total 报价合计 while the summary calls it 合计报价.
inline std::vector<ColumnSpec> SaveColumnsOf(const std::string& grid) {
  if (grid == "TreeList_ProjectInfo")
    return {{"项目", "名称"}, {"内容", "内容"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1},
            {"必填项", "必填项"}};
  if (grid == "TreeList_WorkPrjInfo")
    return {{"序号", "序号", 3},          {"内容", "内容"},
            {"单栋报价", "单栋报价"},     {"相同栋数", "相同栋数"},
            {"合计报价", "合计报价"},     {"GUID", "GUID"},
            {"变量", "变量"},             {"内部计算公式", "内部计算公式"},
            {"安装文明施工费", "安装文明施工费"}, {"规费", "规费"},
            {"暂估价", "暂估价"},         {"工程质量检验试验费", "工程质量检验试验费"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_MFee" || grid == "TreeList_QF")
    return {{"编号", "编号"},           {"内容", "内容"},
            {"单价", "单价"},           {"相同工程数", "相同工程数"},
            {"报价合计", "报价合计"},   {"GUID", "GUID"},
            {"变量", "变量"},           {"内部计算公式", "内部计算公式"},
            {"安装文明施工费", "安装文明施工费"}, {"规费", "规费"},
            {"检验试验费", "检验试验费"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Unit_Measure_Org")
    return {{"序号", "序号"}, {"项目名称", "项目名称"}, {"变量", "变量"}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec" ||
      grid == "TreeList_AllMeasure_Tec")
    return {{"序号", "序号", 3},         {"类别", "类型", 1},     {"项目编码", "项目编码"},
            {"项目名称", "项目名称"},    {"综合单价(元)", "单价", 2}, {"暂估价", "暂估价", 2},
            {"FLAGLOCK", "FlagLock", 1}, {"人材机", "人材机"},    {"编码", "编码"}};
  return {{"序号", "序号"}, {"内容", "内容"}, {"FLAGLOCK", "FlagLock", 1}};
}

// On the ordinary temporary folder: the save benchmark times the disk writes.
class SaveEnv : public ProgramFolderEnv {
 public:
  explicit SaveEnv(bool tenderSide = true)
      : ProgramFolderEnv({&SaveColumnsOf, "tl_save_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/false},
                         tenderSide) {}
};

// Column index of a caption in a grid (-1 when none).
inline int Col(const TreeList& g, const std::string& caption) {
  // The scan returns the first match, so if two columns share a caption the leftmost one wins.
  for (size_t i = 0; i < g.ColumnCount(); ++i)
    if (g.Column(i).caption == caption) return int(i);
  return -1;
}

inline TreeListNode* AddFeeRow(TreeList& g, const std::string& var, const std::string& total,
                               const std::string& formula = "") {
  TreeListNode* r = g.AddTop();
  r->SetText(size_t(Col(g, "变量")), var);
  r->SetText(size_t(Col(g, "内容")), var);
  // Picks whichever total caption the grid has. On TreeList_QF 报价合计 is index 4; on
  // TreeList_WorkPrjInfo that lookup gives -1, so the fallback finds 合计报价, which is also index 4.
  const int tc = Col(g, "报价合计") >= 0 ? Col(g, "报价合计") : Col(g, "合计报价");
  // An empty total or formula leaves that cell as the new row had it.
  if (!total.empty()) r->SetText(size_t(tc), total);
  if (!formula.empty()) r->SetText(size_t(Col(g, "内部计算公式")), formula);
  return r;
}

inline TreeListNode* RowOf(const TreeList& g, const std::string& caption, const std::string& v) {
  const int c = Col(g, caption);
  // Returns the first row in pre-order whose cell matches. A caption the grid lacks makes c -1,
  // and then no row matches and the result is nullptr.
  for (TreeListNode* n : g.PreOrder())
    if (c >= 0 && n->Text(size_t(c)) == v) return n;
  return nullptr;
}

inline double Num(const TreeListNode* n, const TreeList& g, const std::string& caption) {
  const int c = Col(g, caption);
  // Two different sentinels are used: -12345 for a missing row or column and -23456 for a cell
  // that is not a number. A failed EXPECT_EQ then shows which of the two went wrong.
  if (!n || c < 0) return -12345;
  double v = 0;
  return n->Get(size_t(c)).TryAsDouble(v) ? v : -23456;
}

}  // namespace tl::test
