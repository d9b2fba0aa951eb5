#pragma once
// Finding a report: the report folder for the program's mode and the asked level, the pair of
// files <folder><name>.rpm and <folder><name>.fr3, the settings file, and which data builder a
// report name goes to. Headless; messages go through IUserIO.
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/user_io.h"
#include "tenderloom/base/value.h"

namespace tl::reports {

class ReportEngine;

// What the folder choice depends on. `progPath` is the program folder, ending with '/'.
struct ReportLocation {
  std::string progPath;
  bool tenderMode = true;  // tender mode, else bid mode
  int reportMode = 0;      // Config.ini [Other] ReportMode: 1 adds the level folder
};

// "检查报表/" for check reports (no level folder); else "招标报表/" (tender mode),
// "控制价报表/" (bid mode with Config.ini [ReportType] iType = 2, read at each call) or
// "投标报表/", followed with ReportMode 1 by "整体工程报表/", "单位工程报表/" or
// "专业工程报表/" for levels 0, 1, 2 (any other level adds nothing). Ends with '/'.
std::string GetReportFolder(const ReportLocation& loc, bool isCheck, int level);

// The settings file (an ini, GBK). Every key is optional.
struct ReportSettings {
  int ReportType = 0;                                          // [工程类型] 类型
  std::string SummaryKeys, SummaryFields, SummaryEmptyFields;  // [汇总打印] 关键字, 字段, 空字段
  std::string SettingsFile;
  // Any key of the file, empty when absent.
  std::string ReadReportSetting(std::string_view section, std::string_view key) const;
};
ReportSettings ReadReportSettings(const std::string& settingsFile);

// The two files of one report. Missing files are told to the user with the messages the
// program shows and give false (the settings file is looked for first).
struct ReportFiles {
  std::string ReportName, SettingsFile, TemplateFile;
  ReportSettings Settings;
};
bool FindReportFiles(IUserIO& io, const std::string& folder, const std::string& reportName,
                     ReportFiles& out);

// The data builder a report name goes to, tested in this order; the first that holds decides.
enum class ReportBuilder {
  ProjectFeeSummaryEx,
  ProjectFeeSummary,
  OrgMeasureList,
  UnitPriceTable,
  RCJSummary,
  ExplanationReport,
  UnitQuoteSummary,
  QuotaAnalysis,
  MeasureAnalysis,
  CheckReport,
  MeasureListing,
  UnitFeeSummary,
  UnitFeeList,
  UnitPriceAnalysis,
  QuotaResourceAnalysis,
  FeeCalculation,
  ResumeReport,
  BidLetter,
  SummaryPrint,
  PackageCover,
  InsertPage,
};
struct BuilderChoice {
  ReportBuilder builder = ReportBuilder::InsertPage;
  int argument = 0;  // Source of the unit-price analyses (0 bill quantities, 1 otherwise);
                     // the résumé kind (0, 1, 2)
};
struct DispatchFlags {
  int ReportType = 0;               // from the settings file
  bool IsSLFSpecialReport = false;  // Config.ini [Other] IsSLFSpecialReport
  std::string BillTemplateType;     // Config.ini [MoBan] Type
};
BuilderChoice ChooseReportBuilder(std::string_view reportName, const DispatchFlags& flags);
// The name a builder goes by in messages ("FillInsertPage", ...).
const char* ReportBuilderName(ReportBuilder b);

// The report function FloatToRMB(Value): the amount in Chinese capitals; empty text when the
// argument is not a number. Registered on every engine the reports run.
Value FloatToRMB(const Value& v);
void RegisterReportFunctions(ReportEngine& engine);

// Background watermark lines and the one-line PDF watermark text.
struct WatermarkSource {
  bool tenderMode = true;
  int documentStatus = 0;  // 255: a bid file
  std::string projectName, watermarkCode;
};
struct WatermarkLines {
  std::string Text1, Text2;
};
WatermarkLines ReportWatermarkLines(const WatermarkSource& s);
std::string PdfWatermarkText(const WatermarkSource& s);

}  // namespace tl::reports

namespace tl::reports {

// One row of the project-information grid: its variable name (变量) and its value (内容).
struct ProjectInfoRow {
  std::string Name, Value;
};

// Report variables common to all reports: every row with a variable name, in order, and
// ZhaoOrTou (the free-edit state). Values are set as values: a text that looks like an
// expression is printed as it is, and quotes inside it need no doubling.
void SetProjectVariables(ReportEngine& engine, const std::vector<ProjectInfoRow>& rows,
                         bool freeEdit);

// True when the template holds an object (text, barcode, picture, line) of this name.
bool TemplateHasObject(const ReportEngine& engine, std::string_view name);

// The barcodes of the package cover: "BarCode" := upper case of "F" + the 内容 of row
// Prj_BidderZFBH, "BarName" := "T" + the row Prj_BidderJYBM, each only when the text is valid
// Code 39 text (an empty one is) and the template has the object; otherwise nothing changes.
void SetPackageCoverBarcodes(ReportEngine& engine, const std::vector<ProjectInfoRow>& rows);

}  // namespace tl::reports
