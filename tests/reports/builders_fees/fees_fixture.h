#pragma once
// A program folder seeded from the shipped data (grid layouts, Config.ini, report folders) and a
// small project built through the session and saved into its working copies, so the fee
// builders load every node from its file as they do in the program.
//
// 城南中学改扩建工程 (hand-computed figures in the tests):
//   教学楼 (U1, 2 identical buildings)
//     土建工程 (S1, 建筑, 2 identical): fee table Unit_Total 100000, Unit_Org_Environment 3000,
//       Unit_RuleFee 2000; fee calculation: 超高施工增加费 ×3 rows (500, 300, 200) and
//       大型机械进出场 (12000) between them
//     给排水工程 (S2, 安装, 1): Unit_Total 80000, Unit_Org_Environment 2000, Unit_RuleFee 1500;
//       fee calculation: 安装调试费 (640)
//     unit fee table: Single_Total first (280000), its two 其中 rows, one row per specialty
//   实验楼 (U2, 1)
//     土建工程 (S3, 建筑, 1): Unit_Total 150000, Unit_RuleFee 4000; no fee calculation rows
//     unit fee table: 场地预备 (1500) above Single_Total (151500), 其中:规费 (count "x"),
//       the specialty row
//   whole project: Prj_Mon_Total 711500, Prj_Other 5000, Prj_OtherFee 2600 (rate 2),
//     Prj_Sum_OtherTotal 2600, Prj_Sum_Total 719100; other items 暂列金额 (1, 2000),
//     计日工 (3, 600)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/built_project_env.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"
#include "tests/reports/report_test_util.h"

namespace tl::test::fees {

// Keeps what a run hands to the windows, and writes the pages of a preview to a PDF.
class Presenter : public reports::IReportPresenter {
 public:
  explicit Presenter(std::string dir) : dir_(std::move(dir)) {}
  void ShowDesigner(reports::ReportEngine&, const std::string&) override { ++designs; }
  void ShowPreview(reports::PreparedReport pages, const std::string& name, bool) override {
    names.push_back(name);
    lastPdf = dir_ + "/r" + std::to_string(names.size()) + ".pdf";
    reports::ExportPdf(pages, lastPdf, name);
    last = std::move(pages);
  }
  void Print(reports::PreparedReport pages, const std::string& name) override {
    ShowPreview(std::move(pages), name, true);
  }
  reports::PreparedReport last;
  std::vector<std::string> names;
  std::string lastPdf;
  int designs = 0;

 private:
  std::string dir_;
};

struct FeeProject {
  TProjectNode *u1 = nullptr, *u2 = nullptr, *s1 = nullptr, *s2 = nullptr, *s3 = nullptr;
};

class FeesEnv : public BuiltProjectEnv {
 public:
  explicit FeesEnv(bool tenderSide = false) : BuiltProjectEnv("tl_rbf_", tenderSide) {
    pdfDir = root + "pdf";
    std::filesystem::create_directories(pdfDir);
    presenter = std::make_unique<Presenter>(pdfDir);
    services.presenter = presenter.get();
  }

  void SetConfig(const std::string& section, const std::string& key, const std::string& value) {
    IniFile ini(app + "Config.ini");
    ini.WriteString(section, key, value);
    ini.UpdateFile();
  }

  void SetInfo(const std::string& var, const std::string& value) {
    TreeList& info = G("TreeList_ProjectInfo");
    const int vc = FieldCol(info, "变量");
    for (TreeListNode* r : info.PreOrder())
      if (r->Text(size_t(vc)) == var) {
        r->SetText(size_t(FieldCol(info, "内容")), value);
        return;
      }
    AddRow(info, {{"名称", var}, {"内容", value}, {"变量", var}});
  }

  void QF(const std::vector<std::pair<std::string, std::string>>& rows) {  // 变量, 报价合计
    for (const auto& [var, total] : rows)
      AddRow(G("TreeList_QF"), {{"内容", var}, {"变量", var}, {"报价合计", total}});
  }
  void FeeCal(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows)  // 序号, 特项名称, 费用名称, 计算基础, 费率, 金额, 备注
      AddRow(G("TreeList_XFeeCal"), {{"序号", r[0]},
                                     {"特项名称", r[1]},
                                     {"费用名称", r[2]},
                                     {"计算基础", r[3]},
                                     {"费率", r[4]},
                                     {"金额", r[5]},
                                     {"备注", r[6]}});
  }

  FeeProject Build() {
    FeeProject p;
    const std::string name = "城南中学改扩建工程";
    auto rec = std::make_unique<TPrjAttri>();
    rec->ProjectName = name;
    rec->ProjectId = "{P-1}";
    session->Tree.SetRoot(name, std::move(rec));
    G("TreeList_ProjectInfo").Clear();
    SetInfo("Prj_ProjectName", name);
    SetInfo("Prj_BuildCompany", "城南区教育局");

    p.u1 = AddUnit("教学楼", "U1", 2);
    p.s1 = AddSpecialty(p.u1, "土建工程", "S1", 1, 2);
    QF({{"Unit_Total", "100000"}, {"Unit_Org_Environment", "3000"}, {"Unit_RuleFee", "2000"}});
    FeeCal({{"1", "超高施工增加费", "人工降效", "人工费", "5", "500", ""},
            {"2", "超高施工增加费", "机械降效", "机械费", "5", "300", ""},
            {"3", "大型机械进出场", "塔吊进出场", "台次", "", "12000", "按实计算"},
            {"4", "超高施工增加费", "加压水泵", "台班", "10", "200", ""}});
    SaveSpecialty(p.s1);
    p.s2 = AddSpecialty(p.u1, "给排水工程", "S2", 3, 1);
    QF({{"Unit_Total", "80000"}, {"Unit_Org_Environment", "2000"}, {"Unit_RuleFee", "1500"}});
    FeeCal({{"1", "安装调试费", "系统调试", "人工费", "8", "640", ""}});
    SaveSpecialty(p.s2);
    TreeList& mf = G("TreeList_MFee");
    AddRow(mf, {{"编号", "1"},
                {"内容", "单位工程造价"},
                {"变量", "Single_Total"},
                {"内部计算公式", "Unit_Total"},
                {"报价合计", "280000"},
                {"安装文明施工费", "8000"},
                {"规费", "5500"},
                {"暂估价", "1000"},
                {"检验试验费", "560"}});
    AddRow(mf, {{"编号", "1.1"},
                {"内容", "其中:安全文明施工基本费"},
                {"变量", "Single_FourFee"},
                {"内部计算公式", "Unit_Org_Environment"},
                {"报价合计", "8000"}});
    AddRow(mf, {{"编号", "1.2"},
                {"内容", "其中:规费"},
                {"变量", "Single_RuleFee"},
                {"内部计算公式", "Unit_RuleFee"},
                {"报价合计", "5500"}});
    AddRow(mf, {{"编号", "2"},
                {"内容", "土建工程"},
                {"报价合计", "200000"},
                {"相同工程数", "2"},
                {"GUID", "S1"}});
    AddRow(mf, {{"编号", "3"},
                {"内容", "给排水工程"},
                {"报价合计", "80000"},
                {"相同工程数", "1"},
                {"GUID", "S2"}});
    SaveUnit(p.u1);

    p.u2 = AddUnit("实验楼", "U2", 1);
    p.s3 = AddSpecialty(p.u2, "土建工程", "S3", 1, 1);
    QF({{"Unit_Total", "150000"}, {"Unit_RuleFee", "4000"}});
    SaveSpecialty(p.s3);
    AddRow(mf, {{"编号", "0"}, {"内容", "场地预备"}, {"报价合计", "1500"}});
    AddRow(mf, {{"编号", "1"},
                {"内容", "单位工程造价"},
                {"变量", "Single_Total"},
                {"内部计算公式", "Unit_Total"},
                {"报价合计", "151500"}});
    AddRow(mf, {{"编号", "1.1"},
                {"内容", "其中:规费"},
                {"变量", "Single_RuleFee"},
                {"内部计算公式", "Unit_RuleFee"},
                {"报价合计", "4000"},
                {"相同工程数", "x"}});
    AddRow(mf, {{"编号", "2"},
                {"内容", "土建工程"},
                {"报价合计", "150000"},
                {"相同工程数", "1"},
                {"GUID", "S3"}});
    SaveUnit(p.u2);

    TreeList& wp = G("TreeList_WorkPrjInfo");
    wp.Clear();
    AddRow(wp, {{"序号", "1"},
                {"内容", "单位工程费用合计"},
                {"变量", "Prj_Mon_Total"},
                {"合计报价", "711500"}});
    AddRow(
        wp,
        {{"序号", "2"}, {"内容", "整体措施项目费"}, {"变量", "Prj_Other"}, {"合计报价", "5000"}});
    AddRow(wp, {{"序号", "3"},
                {"内容", "其他费用"},
                {"变量", " Prj_OtherFee "},
                {"合计报价", "2600"},
                {"费率", "2"}});
    AddRow(wp, {{"序号", "4"},
                {"内容", "其他项目合计"},
                {"变量", "Prj_Sum_OtherTotal"},
                {"合计报价", "2600"}});
    AddRow(
        wp,
        {{"序号", "5"}, {"内容", "工程总价"}, {"变量", "Prj_Sum_Total"}, {"合计报价", "719100"}});
    TreeList& other = G("TreeList_AllOther");
    other.Clear();
    AddRow(other, {{"名称", "暂列金额"}, {"数量", "1"}, {"合价", "2000"}});
    AddRow(other, {{"名称", "计日工"}, {"数量", "3"}, {"合价", "600"}});
    EXPECT_TRUE(session->SaveGridsToTemp()) << session->LastError();
    return p;
  }

  // Changes one cell of a specialty's (or unit's) table in its working copy.
  void EditSpecialtyCell(TProjectNode* sp, const std::string& grid, size_t row,
                         const std::string& field, const std::string& text) {
    ASSERT_TRUE(session->LoadSingleNode(sp, true));
    TreeList& g = G(grid);
    ASSERT_NE(g.AbsoluteNode(row), nullptr);
    g.AbsoluteNode(row)->SetText(size_t(FieldCol(g, field)), text);
    SaveSpecialty(sp);
  }
  void EditUnitCell(TProjectNode* unit, size_t row, const std::string& field,
                    const std::string& text) {
    session->LoadMonomialNode(unit);
    TreeList& g = G("TreeList_MFee");
    ASSERT_NE(g.AbsoluteNode(row), nullptr);
    g.AbsoluteNode(row)->SetText(size_t(FieldCol(g, field)), text);
    SaveUnit(unit);
  }

  // A form for one builder call over a shipped report of `folder` (mode 1). `snap` receives a
  // copy of every named dataset as the engine gets it.
  std::unique_ptr<reports::TfrmPrintReport> Form(const std::string& folder,
                                                 const std::string& report, MemTable& data) {
    auto f = std::make_unique<reports::TfrmPrintReport>(*session, io, services);
    f->SettingsFile = app + folder + "/" + report + ".rpm";
    f->TemplateFile = app + folder + "/" + report + ".fr3";
    f->ReadReportSettings();
    f->ReportName = report;
    f->Mode = 1;
    f->WorkingData = &data;
    f->SelectedIds = reports::AllSpecialtyIds(*session);
    std::sort(f->SelectedIds.begin(), f->SelectedIds.end());
    reports::TfrmPrintReport* raw = f.get();
    f->EngineSetup = [this, raw](reports::ReportEngine&) {
      for (const char* n : {"Fee", "Single", "SingleFee", "UnitFee", "TX"})
        if (MemTable* t = raw->Dataset(n)) snap[n] = *t;
      variables = raw->Variables();
    };
    return f;
  }

  // Through the entry point, as the report menu runs a report (all specialties listed).
  bool Run(const std::string& name, bool isCheck = false) {
    const std::vector<std::string> ids = reports::AllSpecialtyIds(*session);
    return reports::PrintReportByName(*session, io, services, name, 1, isCheck ? nullptr : &ids, -1,
                                      isCheck);
  }
  std::string PdfText() const {
    return reports::testing::RunCommand("pdftotext -q -layout '" + presenter->lastPdf + "' -").out;
  }

  std::string pdfDir;
  std::unique_ptr<Presenter> presenter;
  reports::ReportServices services;
  std::map<std::string, MemTable> snap;
  std::map<std::string, std::string> variables;
};

// A dataset as rows of texts over the named fields ("" for null).
inline std::vector<std::vector<std::string>> Rows(const MemTable& t,
                                                  const std::vector<std::string>& fields) {
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    for (const auto& f : fields) row.push_back(t.Get(r, f).AsText());
    out.push_back(row);
  }
  return out;
}

// The text with every blank removed (table cells are padded by the layout).
inline std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

}  // namespace tl::test::fees
