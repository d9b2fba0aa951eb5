#pragma once
// A small priced project for the resource and unit-price analysis reports, built through the
// session the way a user builds it and saved into its working copies:
//
//  综合楼工程
//    1#楼 (unit)
//      建筑工程 (specialty type 1)  bills B1 (qty 100) and B2 (qty 0) with quotas Q1, Q2;
//                                   one technical measure M1 with quota MQ1; one row in each
//                                   of the four price tables
//      安装工程 (type 3, installation)  bill B3 (qty 10) with quota Q3 (qty 10)
//    2#楼 (unit)
//      装饰工程 (type 2)            bill B4 without detail lines
//
// The detail lines are listed below next to the expected results in the tests; every number
// is chosen so the expected values can be worked out by hand. Quota rows are children of their
// bill rows, and rows load collapsed: every expected table also shows that rows under collapsed
// parents are reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/program_folder_env.h"

namespace tl::test {

// The bill grids carry every record field the builders read; the price tables the shipped
// record layout (规格 is the model and size).
inline std::vector<ColumnSpec> ResourceColumnsOf(const std::string& grid) {
  if (grid == "TreeList_ProjectInfo")
    return {{"项目", "名称"},
            {"内容", "内容"},
            {"变量", "变量"},
            {"FLAGLOCK", "FlagLock", 1},
            {"必填项", "必填项"}};
  if (grid == "TreeList_Section" || grid == "TreeList_Unit_Measure_Tec" ||
      grid == "TreeList_AllMeasure_Tec")
    return {{"序号", "序号"},
            {"类别", "类型", 1},
            {"项目编码", "项目编码"},
            {"项目特征", "特殊项目"},
            {"项目名称", "项目名称"},
            {"计量单位", "单位"},
            {"工程量", "数量", 2},
            {"综合单价(元)", "单价", 2},
            {"合价(元)", "金额", 2},
            {"其中:人工费", "人工费", 2},
            {"其中:材料费", "材料费", 2},
            {"其中:机械费", "机械费", 2},
            {"其中:管理费", "管理费", 2},
            {"其中:风险费", "风险费", 2},
            {"其中:利润", "利润", 2},
            {"单价:人工费", "单价人工费", 2},
            {"单价:材料费", "单价材料费", 2},
            {"单价:机械费", "单价机械费", 2},
            {"单价:管理费", "单价管理费", 2},
            {"单价:风险费", "单价风险费", 2},
            {"单价:利润", "单价利润", 2},
            {"暂估单价", "暂估价", 2},
            {"暂估合价", "暂估合价", 2},
            {"暂估材料费", "暂估材料费", 2},
            {"规格型号", "规格型号"},
            {"是否暂定", "特项"},
            {"人材机", "人材机"},
            {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_Unit_WorkerPrice" || grid == "TreeList_Unit_C" ||
      grid == "TreeList_Unit_J" || grid == "TreeList_Unit_JG")
    return {{"序号", "序号"},        {"编码", "编码"},        {"名称", "名称"},
            {"规格型号", "规格"},    {"单位", "单位"},        {"数量", "数量", 2},
            {"单价(元)", "单价", 2}, {"合价(元)", "合价", 2}, {"FLAGLOCK", "FlagLock", 1}};
  if (grid == "TreeList_QF" || grid == "TreeList_MFee")
    return {{"编号", "编号"},
            {"内容", "内容"},
            {"报价合计", "报价合计"},
            {"变量", "变量"},
            {"FLAGLOCK", "FlagLock", 1}};
  return {{"序号", "序号"}, {"内容", "内容"}, {"FLAGLOCK", "FlagLock", 1}};
}

class ResourcesEnv : public ProgramFolderEnv {
 public:
  explicit ResourcesEnv(bool tenderSide = true)
      : ProgramFolderEnv({&ResourceColumnsOf, "tl_rres_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/true},
                         tenderSide) {}
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) {
    IniFile ini(app + "Config.ini");
    ini.WriteString(section, key, value);
    ini.UpdateFile();
  }
};

// One detail line: code, name, unit, unit price, amount, sum, Type.
struct Line {
  std::string code, name, unit;
  double price, amount, sum;
  std::string type;
};

inline std::string Packet(const std::vector<Line>& lines) {
  if (lines.empty()) return {};
  MemTable t;
  CreateDetailFields(t);
  int code = 0;
  for (const Line& l : lines) {
    const size_t r = t.Append();
    t.Set(r, "Code", Value(int32_t(++code)));
    t.Set(r, "aCode", Value(l.code));
    t.Set(r, "Name", Value(l.name));
    t.Set(r, "unit", Value(l.unit));
    t.Set(r, "unitprice", Value(l.price));
    t.Set(r, "Amount", Value(l.amount));
    t.Set(r, "SumPrice", Value(l.sum));
    t.Set(r, "Type", Value(l.type));
  }
  return EncodeDetailPacket(t);
}

inline int ColOf(const TreeList& g, const std::string& saveKey) {
  return g.FindColumnBySaveKey(saveKey);
}

// One bill-grid row: record field -> text, plus its detail lines.
struct BillRow {
  std::map<std::string, std::string> cells;
  std::vector<Line> lines;
  int level = 0;  // 0 top, 1 under the previous top-level row
};

inline void FillBillGrid(TreeList& g, const std::vector<BillRow>& rows) {
  g.Clear();
  TreeListNode* parent = nullptr;
  for (const BillRow& b : rows) {
    TreeListNode* n = b.level == 0 ? g.AddTop() : g.AddChild(parent);
    if (b.level == 0) parent = n;
    for (const auto& [key, text] : b.cells) {
      const int c = ColOf(g, key);
      EXPECT_GE(c, 0) << g.name << " has no column " << key;
      if (c >= 0) n->SetText(size_t(c), text);
    }
    if (!b.lines.empty()) n->SetText(size_t(ColOf(g, "人材机")), Packet(b.lines));
  }
}

inline void FillPriceTable(TreeList& g, const std::vector<std::vector<std::string>>& rows) {
  static const char* kKeys[] = {"序号", "编码", "名称", "规格", "单位", "数量", "单价", "合价"};
  g.Clear();
  for (const auto& row : rows) {
    TreeListNode* n = g.AddTop();
    for (size_t i = 0; i < row.size() && i < std::size(kKeys); ++i)
      n->SetText(size_t(ColOf(g, kKeys[i])), row[i]);
  }
}

struct ResourceProject {
  TProjectNode *u1 = nullptr, *u2 = nullptr, *build = nullptr, *install = nullptr, *decor = nullptr;
};

inline void ClearSpecialtyGrids(TProjectSession& s) {
  s.ClearSpecialtyGrids();
}

inline void SaveSpecialty(TProjectSession& s, TProjectNode* node) {
  s.SectionModified = true;
  ASSERT_TRUE(s.SaveSingleNode(node)) << s.LastError();
}

inline void Rename(TProjectNode* n, const std::string& name) {
  n->text = name;
  if (n->unit) n->unit->UnitName = name;
  if (n->specialty) n->specialty->SpecialtyName = name;
}

// Builds the project above into a new session and saves every specialty's working copy. The
// window is left on 建筑工程 with its grids loaded.
inline ResourceProject BuildResourceProject(TProjectSession& s) {
  ResourceProject p;
  p.u1 = s.NewUnitNode();
  EXPECT_NE(p.u1, nullptr);
  Rename(p.u1, "1#楼");
  s.Tree.focused = p.u1;
  p.build = s.NewSpecialtyNode(1);
  p.install = s.NewSpecialtyNode(3);
  s.Tree.focused = s.Tree.Root();
  p.u2 = s.NewUnitNode();
  Rename(p.u2, "2#楼");
  s.Tree.focused = p.u2;
  p.decor = s.NewSpecialtyNode(2);
  EXPECT_TRUE(p.build && p.install && p.decor);
  Rename(p.build, "建筑工程");
  Rename(p.install, "安装工程");
  Rename(p.decor, "装饰工程");

  // 建筑工程
  ClearSpecialtyGrids(s);
  FillBillGrid(*s.Grid("TreeList_Section"), {{{{"序号", "1"},
                                               {"类型", "8"},
                                               {"项目编码", "010101001001"},
                                               {"项目名称", "平整场地"},
                                               {"特殊项目", "土壤类别:三类土"},
                                               {"单位", "m2"},
                                               {"数量", "100"},
                                               {"单价", "5.5"},
                                               {"金额", "550"},
                                               {"人工费", "300"},
                                               {"单价人工费", "3"},
                                               {"单价管理费", "0.5"},
                                               {"单价利润", "0.3"}},
                                              {{"R001", "综合人工", "工日", 100, 0.02, 2, "1000"},
                                               {"R001", "综合人工", "工日", 120, 0.01, 1.2, "1000"},
                                               {"C001", "水", "m3", 5, 0.1, 0.5, "2000"},
                                               {"C001", "水", "t", 5, 0.2, 1, "2000"},
                                               {"J001", "挖掘机", "台班", 1000, 0.001, 1, "8000"},
                                               {"X'1", "O'Brien's 材料", "个", 10, 1, 10, "3999"},
                                               {"X'1", "O'Brien's 材料", "个", 10, 2, 20, "3999"},
                                               {"Z001", "钢筋", "t", 4000, 0.5, 2000, "4000"},
                                               {"Q001", "其他费用", "元", 1, 1, 1, "abc"}}},
                                             {{{"序号", "2"},
                                               {"类型", "10"},
                                               {"项目编码", "1-1"},
                                               {"项目名称", "人工平整场地"},
                                               {"单位", "100m2"},
                                               {"数量", "1"},
                                               {"单价", "550"},
                                               {"金额", "550"}},
                                              {{"R001", "综合人工", "工日", 100, 2, 200, "1000"},
                                               {"R001", "综合人工", "工日", 100, 1, 100, "1000"},
                                               {"r001", "综合人工", "工日", 120, 1, 120, "1000"},
                                               {"J001", "挖掘机", "台班", 1000, 0.1, 100, "8000"}},
                                              1},
                                             {{{"序号", "3"},
                                               {"类型", "8"},
                                               {"项目编码", "010101002001"},
                                               {"项目名称", "挖一般土方"},
                                               {"单位", "m3"},
                                               {"数量", "0"}},
                                              {{"R001", "综合人工", "工日", 100, 0.5, 50, "1000"},
                                               {"R001", "综合人工", "工日", 100, 0.5, 50, "1000"}}},
                                             {{{"序号", "4"},
                                               {"类型", "11"},
                                               {"项目编码", "1-2"},
                                               {"项目名称", "人工挖土方"},
                                               {"单位", "m3"},
                                               {"数量", "5"}},
                                              {{"C002", "O'Neil砂", "m3", 50, 1, 50, "2000"},
                                               {"C002", "O'Neil砂", "m3", 50, 2, 100, "2000"}},
                                              1}});
  FillBillGrid(*s.Grid("TreeList_Unit_Measure_Tec"),
               {{{{"序号", "1"},
                  {"类型", "8"},
                  {"项目编码", "011701001001"},
                  {"项目名称", "综合脚手架"},
                  {"单位", "m2"},
                  {"数量", "200"},
                  {"单价", "10"},
                  {"金额", "2000"}},
                 {}},
                {{{"序号", "2"},
                  {"类型", "10"},
                  {"项目编码", "20-1"},
                  {"项目名称", "脚手架搭设"},
                  {"单位", "m2"},
                  {"数量", "200"}},
                 {{"J002", "塔吊", "台班", 500, 0.2, 100, "8000"}},
                 1}});
  FillPriceTable(*s.Grid("TreeList_Unit_WorkerPrice"),
                 {{"1", "R001", "综合人工", "", "工日", "3.5", "100", "350"}});
  FillPriceTable(*s.Grid("TreeList_Unit_C"), {{"1", "C001", "水", "", "m3", "10", "5", "50"}});
  FillPriceTable(*s.Grid("TreeList_Unit_J"),
                 {{"1", "J001", "挖掘机", "1m3", "台班", "0.1", "1000", "100"}});
  FillPriceTable(*s.Grid("TreeList_Unit_JG"),
                 {{"1", "Z001", "钢筋", "HRB400", "t", "2", "4000", "8000"}});
  SaveSpecialty(s, p.build);

  // 安装工程
  ClearSpecialtyGrids(s);
  FillBillGrid(*s.Grid("TreeList_Section"), {{{{"序号", "1"},
                                               {"类型", "8"},
                                               {"项目编码", "030411001001"},
                                               {"项目名称", "配管"},
                                               {"单位", "m"},
                                               {"数量", "10"},
                                               {"单价", "32"},
                                               {"金额", "320"}},
                                              {{"Z002", "电线管", "m", 10, 1.05, 10.5, "3999"},
                                               {"Z003", "电缆", "m", 20, 1.02, 20.4, "4000"}}},
                                             {{{"序号", "2"},
                                               {"类型", "10"},
                                               {"项目编码", "2-1"},
                                               {"项目名称", "电气配管"},
                                               {"单位", "m"},
                                               {"数量", "10"}},
                                              {{"Z003", "电缆", "m", 20, 1.02, 20.4, "4000"},
                                               {"Z002", "电线管", "m", 10, 1.05, 10.5, "3999"},
                                               {"Z005", "垫片", "个", 0.0125, 1, 0.0125, "6000"}},
                                              1}});
  SaveSpecialty(s, p.install);

  // 装饰工程
  ClearSpecialtyGrids(s);
  FillBillGrid(*s.Grid("TreeList_Section"), {{{{"序号", "1"},
                                               {"类型", "9"},
                                               {"项目编码", "011102001001"},
                                               {"项目名称", "石材楼地面"},
                                               {"单位", "m2"},
                                               {"数量", "50"}},
                                              {}}});
  SaveSpecialty(s, p.decor);

  // The window shows 建筑工程.
  EXPECT_TRUE(s.SwitchNode(nullptr, p.build));
  return p;
}

// Records what the form hands to the window, and copies the form's datasets while they exist.
class RecordingPresenter : public reports::IReportPresenter {
 public:
  reports::TfrmPrintReport* form = nullptr;  // set for direct builder runs
  std::map<std::string, MemTable> datasets;  // by name; "frxDBDataset1" is the working data
  std::vector<std::string> calls;
  reports::PreparedReport pages;
  // When set, the previewed pages are written to this PDF while the run is on (the background
  // picture lives for the run only, as a preview window shows the pages during it).
  std::string pdfPath;

  void Capture() {
    if (!form) return;
    datasets.clear();
    if (form->WorkingData) datasets["frxDBDataset1"] = *form->WorkingData;
    for (const char* n : {"QD", "DE", "RG", "CL", "ZC", "JX"})
      if (MemTable* t = form->Dataset(n)) datasets[n] = *t;
  }
  void ShowDesigner(reports::ReportEngine&, const std::string&) override {
    calls.push_back("designer");
    Capture();
  }
  void ShowPreview(reports::PreparedReport p, const std::string&, bool) override {
    calls.push_back("preview");
    Capture();
    if (!pdfPath.empty()) reports::ExportPdf(p, pdfPath, "preview");
    pages = std::move(p);
  }
  void Print(reports::PreparedReport p, const std::string&) override {
    calls.push_back("print");
    pages = std::move(p);
  }
};

// The text of a dataset cell ("" for null).
inline std::string Cell(const MemTable& t, size_t row, const std::string& field) {
  return t.Get(row, field).AsText();
}
inline double Num(const MemTable& t, size_t row, const std::string& field) {
  return t.Get(row, field).AsDouble();
}

}  // namespace tl::test
