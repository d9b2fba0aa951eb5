/*
 * Gives the insert-builder tests a program folder, a fixed five-node project, a form factory and a
 * way to read the filled dataset back. InsertEnv prepares the folder through BuiltProjectEnv.
 * BuildProject adds each specialty's rows to the shared grids right after AddSpecialty and saves
 * them with SaveSpecialty before the next node is added. SaveUnit and SaveGridsToTemp then store
 * the unit fee grids and the whole-project grid. Form writes a settings file and returns a
 * TfrmPrintReport bound to the session, the env's one presenter and the caller's MemTable. A
 * builder fills that table, and Rows turns it into text for comparison.
 */
#pragma once
// A program folder seeded from the shipped data (grid layouts, report folders) and a small
// project built through the session and saved into the working copies, so the builders load
// every node from its file as they do in the program.
//
// 滨江花园 (hand-computed figures in the tests):
//   1#住宅楼 (unit U1)
//     建筑工程 (S1, 建筑, 2 identical): bills 8 / 10 / 11 / 9 / 10 (quotas under their bills,
//       collapsed), fee table (labour 300 + 100, machine 50 + 20, total 3000), technical
//       measures 8 (800) / 10 / 9 (1200), organisation measures 40 + 15, other items,
//       provisional items, day-work, service fees, fees and taxes, materials
//     安装工程 (S2, 安装, 1): one bill (2000), fee table (labour 150, total 2500)
//   2#住宅楼 (unit U2)
//     建筑工程 (S3, 建筑, 1): no rows at all (the blank-row case)
//   whole-project fee grid: 工程总价 (Prj_Sum_Total), 单位工程汇总 (Prj_Mon_Total), U1, U2
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/engine/prepared_report.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_session.h"
#include "tests/common/built_project_env.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

// Records what a run shows instead of showing it.
class RecordingPresenter : public reports::IReportPresenter {
 public:
  // Only counts designer openings; the engine and the name are ignored.
  void ShowDesigner(reports::ReportEngine&, const std::string&) override { ++designs; }
  // Keeps only the latest pages. Each preview adds one name, so tests can count runs and check
  // which report ran.
  void ShowPreview(reports::PreparedReport pages, const std::string& name, bool) override {
    last = std::move(pages);
    names.push_back(name);
  }
  // Print is recorded exactly like a preview, so `names` alone cannot tell the two apart.
  void Print(reports::PreparedReport pages, const std::string& name) override {
    last = std::move(pages);
    names.push_back(name);
  }
  reports::PreparedReport last;
  // One entry per preview or print, in call order. Every form made by one InsertEnv shares this
  // presenter, so the list grows across forms.
  std::vector<std::string> names;
  int designs = 0;
};

// Pointers to the nodes BuildProject creates; they stay null until it runs, and this struct never
// deletes them.
struct InsertProject {
  TProjectNode *u1 = nullptr, *u2 = nullptr, *s1 = nullptr, *s2 = nullptr, *s3 = nullptr;
};

class InsertEnv : public BuiltProjectEnv {
 public:
  // `tenderSide`: tender mode; `controlPrice`: bid mode with the control-price reports.
  explicit InsertEnv(bool tenderSide = false, bool controlPrice = false)
      : BuiltProjectEnv("tl_rbi_", tenderSide, [controlPrice](const std::string& app) {
          // With controlPrice false the shipped Config.ini is left untouched; otherwise
          // ReportType/iType is set to 2 and written back.
          if (!controlPrice) return;
          IniFile ini(app + "Config.ini");
          ini.WriteString("ReportType", "iType", "2");
          ini.UpdateFile();
        }) {}

  // Replaces the tree root with a fresh project record and resets the project-info grid to two
  // rows, the first carrying `name` under Prj_ProjectName.
  void NewRoot(const std::string& name) {
    auto rec = std::make_unique<TPrjAttri>();
    rec->ProjectName = name;
    session->Tree.SetRoot(name, std::move(rec));
    TreeList& info = G("TreeList_ProjectInfo");
    info.Clear();
    AddRow(info, {{"名称", "工程名称"}, {"内容", name}, {"变量", "Prj_ProjectName"}});
    AddRow(info, {{"名称", "招标人"}, {"内容", "滨江置业有限公司"}, {"变量", "Prj_BuildCompany"}});
  }

  // The fee-table rows every specialty has in the fixture.
  void FeeTable(const std::vector<std::tuple<std::string, std::string, std::string, std::string>>&
                    rows) {  // 编号, 内容, 变量, 报价合计
    // Appends to the fee grid without clearing it. Each GUID is built from the variable, e.g.
    // Unit_Total gives {G-Unit_Total}. Only the Unit_Total row gets 含税, which is what the summary
    // test expects under GUID and 备注.
    TreeList& qf = G("TreeList_QF");
    for (const auto& [no, name, var, total] : rows)
      AddRow(qf, {{"编号", no},
                  {"内容", name},
                  {"变量", var},
                  {"报价合计", total},
                  {"GUID", "{G-" + var + "}"},
                  {"说明", var == "Unit_Total" ? "含税" : ""}});
  }

  // `moreInS1`: rows a test adds to 建筑工程 of 1# before it is saved (the fixture's own stay).
  InsertProject BuildProject(const std::function<void(InsertEnv&)>& moreInS1 = {}) {
    InsertProject p;
    NewRoot("滨江花园");
    p.u1 = AddUnit("1#住宅楼", "U1");
    // Type 1 and count 2: the project summary shows 相同栋数 2 for this row and 6000 = 3000 x 2.
    p.s1 = AddSpecialty(p.u1, "建筑工程", "S1", 1, 2);
    {
      TreeList& bill = G("TreeList_Section");
      // Bills are top-level rows. Each quota row passes its bill as parent, so it is nested under
      // it.
      TreeListNode* b1 = AddRow(bill, {{"类型", "8"},
                                       {"项目编码", "010101001001"},
                                       {"项目名称", "平整场地"},
                                       {"单位", "m2"},
                                       {"数量", "100"},
                                       {"单价", "5"},
                                       {"金额", "500"}});
      AddRow(bill, {{"类型", "10"}, {"项目编码", "1-1"}, {"项目名称", "人工平整场地"}}, b1);
      AddRow(bill, {{"类型", "11"}, {"项目编码", "1-2"}, {"项目名称", "场地碾压"}}, b1);
      TreeListNode* b2 = AddRow(bill, {{"类型", "9"},
                                       {"项目编码", "010101003001"},
                                       {"项目名称", "挖基础土方"},
                                       {"单位", "m3"},
                                       {"数量", "50"},
                                       {"单价", "40"},
                                       {"金额", "2000"}});
      AddRow(bill, {{"类型", "10"}, {"项目编码", "1-8"}, {"项目名称", "人工挖基坑"}}, b2);
      // Labour 300 + 100 = 400 and machine 50 + 20 = 70 are the sums the project summary prints
      // for this specialty.
      FeeTable({{"1", "分部分项工程费", "Unit_Section", "2500"},
                {"1.1", "其中人工费", "Unit_Section_WorkFee", "300"},
                {"1.2", "其中机械费", "Unit_Section_MachineFee", "50"},
                {"2", "技术措施费", "Unit_Tec", "500"},
                {"2.1", "其中人工费", "Unit_Tec_WorkFee", "100"},
                {"2.2", "其中机械费", "Unit_Tec_MachineFee", "20"},
                {"3", "合计", "Unit_Total", "3000"}});
      TreeList& tec = G("TreeList_Unit_Measure_Tec");
      AddRow(tec, {{"类型", "8"},
                   {"项目编码", "011701001001"},
                   {"项目名称", "综合脚手架"},
                   {"金额", "800"}});
      // Added at top level, not under the first bill. The measure listing numbers only the two
      // coded rows, 1 and 2.
      AddRow(tec,
             {{"类型", "10"}, {"项目编码", "20-1"}, {"项目名称", "钢管脚手架"}, {"金额", "800"}});
      AddRow(tec, {{"类型", "9"},
                   {"项目编码", "011702001001"},
                   {"项目名称", "基础模板"},
                   {"金额", "1200"}});
      TreeList& org = G("TreeList_Unit_Measure_Org");
      AddRow(org, {{"序号", "1"},
                   {"项目名称", "安全文明施工费"},
                   {"计算公式", "人工费+机械费"},
                   {"费率", "10"},
                   {"金额", "40"},
                   {"变量", "Unit_Org_Safe"}});
      AddRow(org, {{"序号", "2"},
                   {"项目名称", "夜间施工增加费"},
                   {"计算公式", "人工费"},
                   {"费率", "5"},
                   {"金额", "15"},
                   {"变量", "Unit_Org_Night"}});
      // No rate, amount or variable, so the organisation-measure list prints these columns blank.
      AddRow(org, {{"序号", "3"}, {"项目名称", "二次搬运费"}, {"计算公式", "人工费"}});
      TreeList& other = G("TreeList_Unit_Other");
      AddRow(other,
             {{"序号", "1"}, {"名称", "暂列金额"}, {"合价", "10000"}, {"变量", "UnitOther_Zl"}});
      AddRow(other, {{"序号", "2"}, {"名称", "专业工程暂估价"}, {"合价", "5000"}});
      AddRow(other, {{"序号", "3"}, {"名称", "计日工"}, {"合价", "1200"}});
      AddRow(other, {{"序号", "4"}, {"名称", "总承包服务费"}, {"合价", "150"}});
      AddRow(G("TreeList_SLimited"),
             {{"序号", "1"}, {"名称", "工程量偏差"}, {"计量单位", "项"}, {"合价", "6000"}});
      AddRow(G("TreeList_SLimited"),
             {{"序号", "2"}, {"名称", "设计变更"}, {"计量单位", "项"}, {"合价", "4000"}});
      AddRow(G("TreeList_SCLLimited"), {{"序号", "1"},
                                        {"名称", "地砖"},
                                        {"工作内容", "600x600"},
                                        {"计量单位", "m2"},
                                        {"数量", "120"},
                                        {"综合单价", "85"},
                                        {"合价", "10200"}});
      AddRow(G("TreeList_SUnitLimited"),
             {{"序号", "1"}, {"名称", "幕墙工程"}, {"工作内容", "制作安装"}, {"合价", "5000"}});
      AddRow(G("TreeList_Unit_Odd"), {{"序号", "1"},
                                      {"名称", "普工"},
                                      {"计量单位", "工日"},
                                      {"数量", "10"},
                                      {"综合单价", "120"},
                                      {"合价", "1200"}});
      AddRow(G("TreeList_SServerFee"), {{"序号", "1"},
                                        {"名称", "发包人发包专业工程"},
                                        {"工作内容", "总包管理"},
                                        {"数量", "5000"},
                                        {"综合单价", "3"},
                                        {"合价", "150"}});
      TreeList& tax = G("TreeList_Tax");
      AddRow(tax, {{"编号", "1"},
                   {"内容", "规费"},
                   {"计算公式", "人工费"},
                   {"费率", "20"},
                   {"报价合计", "80"},
                   {"变量", "Unit_Rule"}});
      AddRow(tax, {{"编号", "2"},
                   {"内容", "税金"},
                   {"计算公式", "税前造价"},
                   {"费率", "3.48"},
                   {"报价合计", "104.4"},
                   {"变量", "Unit_Tax"}});
      AddRow(G("TreeList_Unit_C"), {{"编码", "C001"},
                                    {"名称", "水泥"},
                                    {"规格", "P.O 42.5"},
                                    {"单位", "t"},
                                    {"数量", "12"},
                                    {"单价", "450"},
                                    {"合价", "5400"}});
      AddRow(G("TreeList_Unit_C"), {{"编码", "C002"},
                                    {"名称", "中砂"},
                                    {"单位", "m3"},
                                    {"数量", "30"},
                                    {"单价", "120"},
                                    {"合价", "3600"}});
      // Runs after the fixture rows and before the save, so the extra rows are stored with S1. An
      // empty std::function is skipped.
      if (moreInS1) moreInS1(*this);
      SaveSpecialty(p.s1);
    }
    // Type 3 and count 1, which the bill loop reports as 专业工程类型 3 for S2.
    p.s2 = AddSpecialty(p.u1, "安装工程", "S2", 3, 1);
    {
      AddRow(G("TreeList_Section"), {{"类型", "8"},
                                     {"项目编码", "030411001001"},
                                     {"项目名称", "配管"},
                                     {"单位", "m"},
                                     {"数量", "200"},
                                     {"单价", "10"},
                                     {"金额", "2000"}});
      FeeTable({{"1", "分部分项工程费", "Unit_Section", "2000"},
                {"1.1", "其中人工费", "Unit_Section_WorkFee", "150"},
                {"2", "合计", "Unit_Total", "2500"}});
      SaveSpecialty(p.s2);
    }
    // Added after S2 is saved and before SaveUnit(p.u1), so these two rows form U1's fee grid. The
    // row at 666 forms U2's grid in the same way.
    AddRow(G("TreeList_MFee"), {{"编号", "1"}, {"内容", "建筑工程"}, {"报价合计", "6000"}});
    AddRow(G("TreeList_MFee"), {{"编号", "2"}, {"内容", "安装工程"}, {"报价合计", "2500"}});
    SaveUnit(p.u1);
    p.u2 = AddUnit("2#住宅楼", "U2");
    p.s3 = AddSpecialty(p.u2, "建筑工程", "S3", 1, 1);
    // Saved with nothing added: the specialty that yields only blank rows.
    SaveSpecialty(p.s3);
    AddRow(G("TreeList_MFee"), {{"编号", "1"}, {"内容", "建筑工程"}, {"报价合计", "0"}});
    SaveUnit(p.u2);

    // Rewritten from scratch with Prj_Sum_Total above Prj_Mon_Total. The project summary test
    // expects the printed order to start at the Prj_Mon_Total row and end with the rows before it.
    TreeList& wp = G("TreeList_WorkPrjInfo");
    wp.Clear();
    AddRow(wp,
           {{"序号", "1"}, {"内容", "工程总价"}, {"变量", "Prj_Sum_Total"}, {"合计报价", "8500"}});
    AddRow(
        wp,
        {{"序号", "2"}, {"内容", "单位工程汇总"}, {"变量", "Prj_Mon_Total"}, {"合计报价", "8500"}});
    AddRow(wp, {{"序号", "2.1"},
                {"内容", "1#住宅楼"},
                {"GUID", "U1"},
                {"单栋报价", "8500"},
                {"相同栋数", "1"},
                {"合计报价", "8500"}});
    AddRow(wp, {{"序号", "2.2"},
                {"内容", "2#住宅楼"},
                {"GUID", "U2"},
                {"单栋报价", "0"},
                {"相同栋数", "1"},
                {"合计报价", "0"}});
    // EXPECT rather than ASSERT because this function returns a value. A failed save is reported,
    // but p is still returned.
    EXPECT_TRUE(session->SaveGridsToTemp()) << session->LastError();
    return p;
  }

  // A report form over the session for one builder call: settings from `rpm` (UTF-8 ini text,
  // written as GBK like the shipped files), a template that prints nothing, mode 1.
  std::unique_ptr<reports::TfrmPrintReport> Form(const std::string& reportName,
                                                 const std::string& rpm, MemTable& data) {
    const std::string dir = root + "forms/";
    std::filesystem::create_directories(dir);
    // Each call gets its own numbered file (r1.rpm, r2.rpm, ...), so a later form never overwrites
    // an earlier form's settings.
    const std::string settings = dir + "r" + std::to_string(++forms_) + ".rpm";
    {
      IniFile ini(settings);
      std::string section;
      size_t pos = 0;
      // Splits at '\n'. A line longer than two characters that starts with '[' sets the section.
      // Any other line with '=' is split at its first '='. Everything else is skipped. For
      // example, "[空行]" then "行数=2" writes key 行数, value 2, in section 空行. Keys before any header
      // go to the empty section name.
      while (pos < rpm.size()) {
        size_t e = rpm.find('\n', pos);
        if (e == std::string::npos) e = rpm.size();
        std::string line = rpm.substr(pos, e - pos);
        pos = e + 1;
        if (line.size() > 2 && line.front() == '[') {
          section = line.substr(1, line.find(']') - 1);
        } else if (line.find('=') != std::string::npos) {
          ini.WriteString(section, line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
        }
      }
      ini.UpdateFile();
    }
    const std::string tmpl = dir + "empty.fr3";
    // One template shared by all forms of this env, rewritten on each call.
    WriteFileAtomic(tmpl, "<report><page><band type=\"summary\" height=\"5\"/></page></report>");
    // Set on every call so each form reports to this env's presenter.
    services.presenter = &presenter;
    auto f = std::make_unique<reports::TfrmPrintReport>(*session, io, services);
    f->SettingsFile = settings;
    f->TemplateFile = tmpl;
    // Reads the file just written; values such as SummaryKeys, SummaryFields and
    // SummaryEmptyFields, which tests pass back to FillSummaryPrint, come from here.
    f->ReadReportSettings();
    f->ReportName = reportName;
    f->Mode = 1;
    f->WorkingData = &data;
    // Defaults to every specialty, sorted (S1, S2, S3 in the fixture). Tests that filter overwrite
    // it afterwards.
    f->SelectedIds = reports::AllSpecialtyIds(*session);
    std::sort(f->SelectedIds.begin(), f->SelectedIds.end());
    return f;
  }

  RecordingPresenter presenter;
  reports::ReportServices services;

 private:
  // Counter behind the settings file names; it only grows.
  int forms_ = 0;
};

// The dataset as text rows of the named fields.
inline std::vector<std::vector<std::string>> Rows(const MemTable& t,
                                                  const std::vector<std::string>& fields) {
  // One row per dataset record, with the requested fields in the requested order.
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    for (const std::string& f : fields) {
      const int i = t.FieldIndex(f);
      // A missing field is a nonfatal failure and yields "?", so the whole table is still built
      // and compared.
      EXPECT_GE(i, 0) << "no field " << f;
      row.push_back(i >= 0 ? t.Text(r, i) : "?");
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace tl::test
