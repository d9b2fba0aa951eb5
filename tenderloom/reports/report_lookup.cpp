/*
 * Finds report files and chooses how each report is built. GetReportFolder builds the folder from
 * the program path, the tender or Config.ini mode and the report level. FindReportFiles requires
 * the .rpm and .fr3 files there and reads the settings. ChooseReportBuilder maps a report name and
 * its dispatch flags to a builder through substring tests in a fixed order. The remaining
 * functions help the report engine: the FloatToRMB function, watermark text, project variables and
 * the package-cover barcodes.
 */
#include "tenderloom/reports/report_lookup.h"

#include <filesystem>
#include <initializer_list>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/shell/utils.h"

namespace tl::reports {
namespace {

// A plain byte substring test; an empty part always matches.
bool Contains(std::string_view name, std::string_view part) {
  return name.find(part) != std::string_view::npos;
}

bool ContainsAny(std::string_view name, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (Contains(name, p)) return true;
  return false;
}

// The error_code form returns false for a missing or unreadable path instead of throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

}  // namespace

// progPath is joined without a separator, so it must end with one. Example: progPath "C:/App/",
// not tender mode, iType 2, reportMode 1, level 1 gives "C:/App/控制价报表/单位工程报表/". Check reports
// ignore mode and level.
std::string GetReportFolder(const ReportLocation& loc, bool isCheck, int level) {
  if (isCheck) return loc.progPath + "检查报表/";
  std::string folder;
  if (loc.tenderMode) {
    folder = "招标报表/";
  } else {
    IniFile config(loc.progPath + "Config.ini");
    // Any iType other than 2, including a missing key (read as 0), selects the bid folder.
    folder = config.ReadInteger("ReportType", "iType", 0) == 2 ? "控制价报表/" : "投标报表/";
  }
  if (loc.reportMode == 1) {
    switch (level) {
      case 0:
        folder += "整体工程报表/";
        break;
      case 1:
        folder += "单位工程报表/";
        break;
      case 2:
        folder += "专业工程报表/";
        break;
      // A level outside 0 to 2 adds no subfolder.
      default:
        break;
    }
  }
  return loc.progPath + folder;
}

std::string ReportSettings::ReadReportSetting(std::string_view section,
                                              std::string_view key) const {
  // Reopens the settings file on every call; a missing key gives "".
  return IniFile(SettingsFile).ReadString(section, key, "");
}

ReportSettings ReadReportSettings(const std::string& settingsFile) {
  IniFile ini(settingsFile);
  ReportSettings s;
  s.SettingsFile = settingsFile;
  // A missing type reads as 0.
  s.ReportType = static_cast<int>(ini.ReadInteger("工程类型", "类型", 0));
  s.SummaryKeys = ini.ReadString("汇总打印", "关键字", "");
  s.SummaryFields = ini.ReadString("汇总打印", "字段", "");
  s.SummaryEmptyFields = ini.ReadString("汇总打印", "空字段", "");
  return s;
}

bool FindReportFiles(IUserIO& io, const std::string& folder, const std::string& reportName,
                     ReportFiles& out) {
  // Reset first, so a failed call leaves nothing from an earlier one; when the .rpm is missing,
  // TemplateFile stays empty.
  out = ReportFiles{};
  out.ReportName = reportName;
  out.SettingsFile = folder + reportName + ".rpm";
  if (!FileExists(out.SettingsFile)) {
    io.Inform("打开报表出错，没有找到报表[" + reportName + "]的配置文件！", "提示",
              MsgKind::Warning);
    return false;
  }
  // The settings are read before the template is checked, so they are filled in even when the call
  // then fails on a missing .fr3.
  out.Settings = ReadReportSettings(out.SettingsFile);
  out.TemplateFile = folder + reportName + ".fr3";
  if (!FileExists(out.TemplateFile)) {
    io.Inform("打开报表出错，没有找到报表[" + reportName + "]的模板文件！", "提示",
              MsgKind::Warning);
    return false;
  }
  return true;
}

// The first test that matches wins, so the order decides overlaps. Example: "工程项目报价汇总" goes to
// ProjectFeeSummaryEx only when IsSLFSpecialReport is set. The non-special list leaves it out, so
// otherwise it falls through to the later tests.
BuilderChoice ChooseReportBuilder(std::string_view n, const DispatchFlags& f) {
  using B = ReportBuilder;
  if (f.IsSLFSpecialReport && ContainsAny(n, {"工程项目招标控制价汇总", "工程项目投标报价汇总",
                                              "工程项目报价汇总", "单项工程投标报价汇总表"}))
    return {B::ProjectFeeSummaryEx, 0};
  if (!f.IsSLFSpecialReport &&
      ContainsAny(n, {"工程项目招标控制价汇总", "工程项目投标报价汇总", "单项工程投标报价汇总表"}))
    return {B::ProjectFeeSummary, 0};
  if (f.ReportType == 3 && Contains(n, "施工组织措施项目清单")) return {B::OrgMeasureList, 0};
  if (Contains(n, "工程量清单综合单价计算表")) return {B::UnitPriceTable, 0};
  if (Contains(n, "人材机汇总表")) return {B::RCJSummary, 0};
  if (ContainsAny(n, {"工程量清单报价总说明", "招标说明", "总说明", "编制说明", "投标说明"}))
    return {B::ExplanationReport, 0};
  if (Contains(n, "单位工程报价汇总表")) return {B::UnitQuoteSummary, 0};
  if (Contains(n, "定额分析表")) return {B::QuotaAnalysis, 0};
  if (Contains(n, "措施项目分析表")) return {B::MeasureAnalysis, 0};
  if (Contains(n, "符合性检查报表")) return {B::CheckReport, 0};
  // "措施项目清单计价及综合单价分析表" is held back here; it contains "综合单价分析表" and is handled by the test below.
  if (Contains(n, "措施项目清单计价") && !Contains(n, "措施项目清单计价及综合单价分析表"))
    return {B::MeasureListing, 0};
  if (ContainsAny(n, {"单位工程投标报价汇总", "单位工程招标控制价汇总"}))
    return {f.BillTemplateType != "2" ? B::UnitFeeSummary : B::UnitFeeList, 0};
  if (ContainsAny(n, {"清单综合单价工料机分析", "清单项目工料机单价分析", "综合单价分析表"})) {
    // Example: "工程量清单综合单价分析表" gets source 0. It goes to UnitPriceAnalysis only under bill template
    // "0". Otherwise it lacks "工料机分析表" and falls through to the tests below.
    const int source = Contains(n, "工程量") ? 0 : 1;
    if (f.BillTemplateType == "0") return {B::UnitPriceAnalysis, source};
    if (Contains(n, "工料机分析表")) return {B::QuotaResourceAnalysis, source};
    // neither condition: the tests go on
  }
  if (Contains(n, "费用计算表")) return {B::FeeCalculation, 0};
  if (Contains(n, "项目负责人简历")) return {B::ResumeReport, 0};
  if (Contains(n, "技术负责人简历")) return {B::ResumeReport, 1};
  if (Contains(n, "管理机构配备")) return {B::ResumeReport, 2};
  if (ContainsAny(n, {"投标承诺书", "项目承诺书", "投标函"})) return {B::BidLetter, 0};
  // Type 4 takes every name still unmatched, so a type 4 package cover gets SummaryPrint rather
  // than PackageCover.
  if (f.ReportType == 4) return {B::SummaryPrint, 0};
  if (Contains(n, "外包装封面")) return {B::PackageCover, 0};
  return {B::InsertPage, 0};
}

// Returns each builder's method name; the trailing "" covers a value outside the enum.
const char* ReportBuilderName(ReportBuilder b) {
  switch (b) {
    case ReportBuilder::ProjectFeeSummaryEx:
      return "FillProjectFeeSummaryEx";
    case ReportBuilder::ProjectFeeSummary:
      return "FillProjectFeeSummary";
    case ReportBuilder::OrgMeasureList:
      return "FillOrgMeasureList";
    case ReportBuilder::UnitPriceTable:
      return "FillUnitPriceTable";
    case ReportBuilder::RCJSummary:
      return "FillRCJSummary";
    case ReportBuilder::ExplanationReport:
      return "RunExplanationReport";
    case ReportBuilder::UnitQuoteSummary:
      return "FillUnitQuoteSummary";
    case ReportBuilder::QuotaAnalysis:
      return "FillQuotaAnalysis";
    case ReportBuilder::MeasureAnalysis:
      return "FillMeasureAnalysis";
    case ReportBuilder::CheckReport:
      return "FillCheckReport";
    case ReportBuilder::MeasureListing:
      return "FillMeasureListing";
    case ReportBuilder::UnitFeeSummary:
      return "FillUnitFeeSummary";
    case ReportBuilder::UnitFeeList:
      return "FillUnitFeeList";
    case ReportBuilder::UnitPriceAnalysis:
      return "FillUnitPriceAnalysis";
    case ReportBuilder::QuotaResourceAnalysis:
      return "FillQuotaResourceAnalysis";
    case ReportBuilder::FeeCalculation:
      return "FillFeeCalculation";
    case ReportBuilder::ResumeReport:
      return "RunResumeReport";
    case ReportBuilder::BidLetter:
      return "RunBidLetter";
    case ReportBuilder::SummaryPrint:
      return "FillSummaryPrint";
    case ReportBuilder::PackageCover:
      return "RunPackageCover";
    case ReportBuilder::InsertPage:
      return "RunInsertPageReport";
  }
  return "";
}

Value FloatToRMB(const Value& v) {
  double amount = 0;
  // Text that does not parse gives an empty string, not a zero amount.
  if (!TryStrToFloat(v.AsText(), amount)) return Value(std::string());
  return Value(MoneyToChinese(amount));
}

void RegisterReportFunctions(ReportEngine& engine) {
  // With no argument the function gives an empty string; extra arguments are ignored.
  engine.SetFunction("FloatToRMB", [](const std::vector<Value>& args) {
    return args.empty() ? Value(std::string()) : FloatToRMB(args[0]);
  });
}

// Tender mode shows the project name alone. Status 255 puts the watermark code over the project
// name. Any other status uses the informal-document marker.
WatermarkLines ReportWatermarkLines(const WatermarkSource& s) {
  if (s.tenderMode) return {s.projectName, ""};
  if (s.documentStatus == 255) return {s.watermarkCode, s.projectName};
  return {"[非正式投标文件]", s.projectName};
}

// The same three cases, joined into one line with the project name first.
std::string PdfWatermarkText(const WatermarkSource& s) {
  if (s.tenderMode) return s.projectName;
  if (s.documentStatus == 255) return s.projectName + s.watermarkCode;
  return s.projectName + "[非正式投标文件]";
}

}  // namespace tl::reports

namespace tl::reports {

void SetProjectVariables(ReportEngine& engine, const std::vector<ProjectInfoRow>& rows,
                         bool freeEdit) {
  // Rows with an empty name are skipped; ZhaoOrTou is set even when rows is empty.
  for (const auto& r : rows)
    if (!r.Name.empty()) engine.SetVariable(r.Name, Value(r.Value));
  engine.SetVariable("ZhaoOrTou", Value(freeEdit));
}

// Checks every object of every band on every page and stops at the first name match.
bool TemplateHasObject(const ReportEngine& engine, std::string_view name) {
  for (const auto& page : engine.Template().pages)
    for (const auto& band : page.bands)
      for (const auto& obj : band.objects)
        if (obj.name == name) return true;
  return false;
}

void SetPackageCoverBarcodes(ReportEngine& engine, const std::vector<ProjectInfoRow>& rows) {
  auto rowValue = [&](std::string_view name) {
    // The first row with that name wins; a missing row gives "".
    for (const auto& r : rows)
      if (r.Name == name) return r.Value;
    return std::string();
  };
  auto apply = [&](std::string_view rowName, const char* object, const char* prefix) {
    const std::string v = rowValue(rowName);
    // The text is set only when the value passes IsBarcodeText with 39 and the template has the
    // object. The prefix is added before upper-casing, so "F" with "ab12" becomes "FAB12".
    if (!IsBarcodeText(39, v) || !TemplateHasObject(engine, object)) return;
    engine.SetObjectText(object, UpperAscii(prefix + v));
  };
  apply("Prj_BidderZFBH", "BarCode", "F");
  apply("Prj_BidderJYBM", "BarName", "T");
}

}  // namespace tl::reports
