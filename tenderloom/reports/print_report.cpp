// The report-run form: dispatch by name, the common run step (template, datasets, variables,
// background watermark, mode), the explanation reports, the package cover and 安文环临.
#include "tenderloom/reports/print_report.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/render_pool.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tenderloom/reports/report_watermarks.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/report_menu.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::u8path(path), ec);
}

// Copies through a temporary file and a rename, so the target is either the old file or the
// whole new one.
void CopyFileAtomic(const std::string& from, const std::string& to) {
  std::string bytes, error;
  if (!ReadWholeFile(from, bytes, &error))
    throw EReportBuildError("无法读取文件 " + from + "：" + error);
  if (!WriteFileAtomic(to, bytes, &error))
    throw EReportBuildError("无法写入文件 " + to + "：" + error);
}

// The project-information grid's rows as variable name and value, in tree order. The name is
// the 变量 column (TreeList_ProjectInfoColumn3), the value the 内容 column
// (TreeList_ProjectInfoColumn2); the grid's fixed positions stand in when the names are absent.
std::vector<ProjectInfoRow> ProjectInfoRows(const TProjectSession& s) {
  std::vector<ProjectInfoRow> rows;
  const TreeList* grid = s.Grid("TreeList_ProjectInfo");
  if (!grid) return rows;
  int nameCol = grid->FindColumnByName("TreeList_ProjectInfoColumn3");
  int valueCol = grid->FindColumnByName("TreeList_ProjectInfoColumn2");
  if (nameCol < 0) nameCol = 2;
  if (valueCol < 0) valueCol = 1;
  for (const TreeListNode* n : grid->PreOrder())
    rows.push_back(
        {TfrmPrintReport::CellText(*n, nameCol), TfrmPrintReport::CellText(*n, valueCol)});
  return rows;
}

// 15 significant digits, no trailing zeros.
std::string DecimalText(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

WatermarkSource WatermarkSourceOf(const TProjectSession& s) {
  WatermarkSource src;
  src.tenderMode = s.TenderSide();
  src.documentStatus = s.Context().setInfo.FileState;
  if (const TProjectNode* root = s.Tree.Root()) {
    src.projectName = root->text;
    if (root->project) src.watermarkCode = root->project->WatermarkCode;
  }
  return src;
}

WatermarkSettings WatermarkSettingsOf(const TProjectSession& s) {
  WatermarkSettings w;
  const AppSettings& a = s.Context().settings;
  w.PDFConfig = IniFile(s.AppPath() + "Config.ini").ReadBool("Other", "PDFConfig", a.PDFConfig);
  w.WaterColorValue = static_cast<int>(a.WaterColorValue);
  w.WaterPrintColor = static_cast<uint32_t>(a.WaterPrintColor);
  return w;
}

DispatchFlags DispatchFlagsOf(const std::string& appPath, int reportType) {
  IniFile config(appPath + "Config.ini");
  DispatchFlags f;
  f.ReportType = reportType;
  f.IsSLFSpecialReport = config.ReadBool("Other", "IsSLFSpecialReport", false);
  f.BillTemplateType = config.ReadString("MoBan", "Type", "1");
  return f;
}

DispatchFlags DispatchFlagsOf(const TProjectSession& s, int reportType) {
  return DispatchFlagsOf(s.AppPath(), reportType);
}

ReportLocation LocationOf(const TProjectSession& s) {
  ReportLocation loc;
  loc.progPath = s.AppPath();
  loc.tenderMode = s.TenderSide();
  loc.reportMode =
      static_cast<int>(IniFile(s.AppPath() + "Config.ini").ReadInteger("Other", "ReportMode", 0));
  return loc;
}

// A file name without folders: [Report] PDFName comes from a settings file and must not lead
// out of the work folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Presenter defaults
// ---------------------------------------------------------------------------------------------

void IReportPresenter::ShowPdf(const std::string&, const std::string&, bool) {
  throw EReportBuildError(kNotAvailableText);
}

void IReportPresenter::PrintPdf(const std::string&, const std::string&) {
  throw EReportBuildError(kNotAvailableText);
}

void IReportPresenter::ShowUnreadableTemplate(const std::string&, const std::string& error) {
  throw EReportError(error);
}

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

TfrmPrintReport::TfrmPrintReport(TProjectSession& child, IUserIO& io,
                                 const ReportServices& services)
    : Child(&child), io_(io), services_(services) {
  ds_RCJ.AddField("Code", FieldType::Integer);
  ds_RCJ.AddField("Name", FieldType::String);
  ds_RCJ.AddField("aCode", FieldType::String);
  ds_RCJ.AddField("SPEC", FieldType::String);
  ds_RCJ.AddField("unit", FieldType::String);
  ds_RCJ.AddField("unitprice", FieldType::Float);
  ds_RCJ.AddField("Amount", FieldType::Float);
  ds_RCJ.AddField("SumPrice", FieldType::Float);
  ds_RCJ.AddField("More", FieldType::String);
  ds_RCJ.AddField("SectionUnitCount", FieldType::Integer);
  ds_RCJ.AddField("Type", FieldType::String);
  ds_RCJ.AddField("Limited", FieldType::Float);
  ds_RCJ.AddField("SumLimited", FieldType::Float);
}

TfrmPrintReport::~TfrmPrintReport() {
  RemoveRunFolder();
}

MemTable& TfrmPrintReport::AddDataset(const std::string& name) {
  const std::string key = UpperAscii(name);
  auto it = datasets_.find(key);
  if (it == datasets_.end()) {
    datasetOrder_.push_back(name);
    it = datasets_.emplace(key, std::make_unique<MemTable>()).first;
  } else {
    it->second = std::make_unique<MemTable>();
  }
  return *it->second;
}

MemTable* TfrmPrintReport::Dataset(std::string_view name) {
  auto it = datasets_.find(UpperAscii(std::string(name)));
  return it == datasets_.end() ? nullptr : it->second.get();
}

void TfrmPrintReport::FreeDatasets() {
  datasets_.clear();
  datasetOrder_.clear();
}

void TfrmPrintReport::SetVariable(const std::string& name, const std::string& value) {
  variables_[name] = value;
}

void TfrmPrintReport::ClearVariables() {
  variables_.clear();
  variablesCleared_ = true;
}

void TfrmPrintReport::ReadReportSettings() {
  settings_ = reports::ReadReportSettings(SettingsFile);
  ReportType = settings_.ReportType;
  SummaryKeys = settings_.SummaryKeys;
  SummaryFields = settings_.SummaryFields;
  SummaryEmptyFields = settings_.SummaryEmptyFields;
}

std::string TfrmPrintReport::ReadReportSetting(std::string_view section,
                                               std::string_view key) const {
  if (SettingsFile.empty()) return {};
  return IniFile(SettingsFile).ReadString(section, key, "");
}

std::string TfrmPrintReport::ConfigValue(std::string_view section, std::string_view key,
                                         std::string_view def) const {
  return IniFile(Child->AppPath() + "Config.ini").ReadString(section, key, std::string(def));
}

bool TfrmPrintReport::PassesSelectedIds(const TProjectNode& specialty) const {
  if (specialty.specialty &&
      std::binary_search(SelectedIds.begin(), SelectedIds.end(), specialty.specialty->FileId))
    return true;
  // A list of one unit id selects that unit's specialties.
  const TProjectNode* unit = specialty.parent;
  return unit && unit->unit &&
         std::binary_search(SelectedIds.begin(), SelectedIds.end(), unit->unit->UnitId);
}

bool TfrmPrintReport::PassesTypeFilter(const TProjectNode& specialty) const {
  const int index = specialty.specialty ? specialty.specialty->SpecialtyType : 0;
  const bool installation = index == 3 || index == 5;
  if (ReportType == 1) return !installation;
  if (ReportType == 2) return installation;
  return true;
}

TreeList* TfrmPrintReport::Grid(std::string_view name) const {
  return Child->Grid(name);
}

int TfrmPrintReport::ColumnOfField(const TreeList& grid, std::string_view caption) const {
  int c = grid.FindColumnByCaption(caption);
  if (c < 0) c = grid.FindColumnBySaveKey(caption);
  return c;
}

std::string TfrmPrintReport::CellText(const TreeListNode& row, int column) {
  if (column < 0 || !row.Owner() || size_t(column) >= row.Owner()->ColumnCount()) return {};
  return row.Text(size_t(column));
}

std::vector<const TreeListNode*> TfrmPrintReport::RowsInTreeOrder(const TreeList& grid) {
  std::vector<const TreeListNode*> rows;
  for (const TreeListNode* n : grid.PreOrder()) rows.push_back(n);
  return rows;
}

std::string TfrmPrintReport::ProjectName() const {
  const TProjectNode* root = Child->Tree.Root();
  if (!root) return {};
  if (!root->text.empty() || !root->project) return root->text;
  return root->project->ProjectName;
}

bool TfrmPrintReport::FreeEditOn() const {
  return Child->GridBinder && Child->GridBinder->FreeEdit;
}

// A bid project's preview has no print button.
bool TfrmPrintReport::AllowPrint() const {
  return !(!Child->TenderSide() && Child->Context().setInfo.FileState == kFileStateBidProject);
}

std::string TfrmPrintReport::RunFolder() {
  if (runFolder_) return runFolder_->Path();
  std::string error;
  runFolder_ = TRunFolder::Make(Child->Context().CacheRoot() + "报表运行/", &error);
  if (!runFolder_) throw EReportError(error);
  return runFolder_->Path();
}

void TfrmPrintReport::RemoveRunFolder() {
  runFolder_.reset();
}

// ---------------------------------------------------------------------------------------------
// The common run
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::SetProjectVariablesOn(ReportEngine& engine) {
  if (variablesCleared_) {
    // The builder started from no variables: the template's defaults go as well.
    for (const auto& [name, value] : engine.Template().variables)
      engine.SetVariable(name, Value(std::string()));
  }
  for (const auto& [name, value] : variables_) engine.SetVariable(name, Value(value));
  SetProjectVariables(engine, ProjectInfoRows(*Child), FreeEditOn());
  if (Contains(ReportName, "投标总价")) {
    SetSafetyFeeVariable();
    engine.SetVariable("安文环临", Value(variables_["安文环临"]));
  }
}

void TfrmPrintReport::SetSafetyFeeVariable() {
  const TreeList* qf = Grid("TreeList_QF");
  double sum = 0;
  int unitCount = 0;
  for (const TProjectNode* node : Child->Tree.PreOrder()) {
    if (node->level == 1) {
      unitCount = node->unit ? node->unit->SameCount : 0;
      continue;
    }
    if (node->level != 2 || !node->specialty || !qf) continue;
    const std::string path = Child->GetNodeFileName(node);
    if (path.empty()) continue;
    TLHSingleFile file;
    file.AssignColumns(Child->Slots().SingleFileColumns());
    file.SetFileName(path);
    if (!file.ReadDirectory()) throw EReportBuildError("读文件出错: " + file.LastError());
    // A grid with the fee table's columns, apart from the window's own.
    TreeList fees("TreeList_QF");
    for (size_t c = 0; c < qf->ColumnCount(); ++c) fees.AddColumn(qf->Column(c));
    if (!file.QF.LoadToTreeList(fees)) continue;
    const int varCol = ColumnOfField(fees, "变量");
    const int totalCol = ColumnOfField(fees, "报价合计");
    if (varCol < 0 || totalCol < 0) continue;
    const TreeListNode* row = fees.FindNodeByText(size_t(varCol), "Unit_Org_Environment");
    if (!row) continue;
    double v = 0;
    if (!TryStrToFloat(row->Text(size_t(totalCol)), v)) v = 0;
    sum += v * unitCount * node->specialty->SameCount;
  }
  SetVariable("安文环临", DecimalText(sum));
}

bool TfrmPrintReport::IsWaterMarkinBackPic() const {
  return IniFile(Child->AppPath() + "Config.ini").ReadBool("Other", "IsWaterMarkinBackPic", true);
}

void TfrmPrintReport::LoadWatermarkPicture(ReportEngine& engine, const std::string& file) {
  const int64_t tbh =
      IniFile(Child->AppPath() + "Config.ini").ReadInteger("Other", "SetReportTbh", 0);
  const std::string target = BidLetterRunning ? "Picture" + std::to_string(tbh + 1) : "Picture1";
  if (!TemplateHasObject(engine, target) || !FileExists(file)) return;
  engine.SetPicture(target, file);
}

void TfrmPrintReport::ApplyBackgroundWatermark(ReportEngine& engine) {
  // Mode 3 leaves the pages bare: the batch stamps its PDF afterwards.
  if (Mode == 3) return;
  const auto& pages = engine.Template().pages;
  // The picture in screen pixels (96 per inch) of the first page, like the page's own size.
  const double wMm = pages.empty() ? 210 : pages.front().width;
  const double hMm = pages.empty() ? 297 : pages.front().height;
  const std::string picture = RunFolder() + "back.jpg";
  TImageReportWatermarks wm(io_, WatermarkSettingsOf(*Child));
  wm.Width = static_cast<int>(std::lround(wMm * 96.0 / 25.4));
  wm.Height = static_cast<int>(std::lround(hMm * 96.0 / 25.4));
  wm.AddText(WatermarkText1);
  wm.AddText(WatermarkText2);
  wm.Execute(picture);
  if (!FileExists(picture)) return;  // the failure was told by the watermark step
  if (IsWaterMarkinBackPic())
    engine.SetBackground(picture);
  else
    LoadWatermarkPicture(engine, picture);
}

void TfrmPrintReport::RunMode(ReportEngine& engine) {
  IReportPresenter* p = services_.presenter;
  auto needPresenter = [&] {
    if (!p) throw EReportBuildError("报表[" + ReportName + "]无法显示：没有预览窗口");
  };
  switch (Mode) {
    case 0:
      needPresenter();
      p->ShowDesigner(engine, TemplateFile);
      break;
    case 1: {
      needPresenter();
      lastPages_ = engine.Prepare();
      p->ShowPreview(lastPages_, ReportName, AllowPrint());
      break;
    }
    case 2: {
      needPresenter();
      lastPages_ = engine.Prepare();
      p->Print(lastPages_, ReportName);
      break;
    }
    case 3:
      if (!services_.batch)
        throw EReport2PDFException("报表[" + ReportName + "]无法输出PDF：没有批量打印任务");
      lastPdf_ = PrintToNumberedPDF(engine, TemplateFile, *services_.batch, services_.pool);
      break;
    default:
      break;
  }
}

std::optional<ReportTemplate> TfrmPrintReport::LoadDesign() {
  try {
    return LoadTemplateFile(TemplateFile);
  } catch (const EReportError& e) {
    // The designer opens over a damaged template to say what is wrong with it; every other mode
    // fails with the reader's message.
    if ((Mode == 0 || FreeEditOn()) && services_.presenter) {
      ++runCount_;
      services_.presenter->ShowUnreadableTemplate(TemplateFile, e.what());
      return std::nullopt;
    }
    throw;
  }
}

void TfrmPrintReport::RunReport(bool LoadTemplate) {
  struct Finally {
    TfrmPrintReport& f;
    ~Finally() {
      f.BidLetterRunning = false;
      f.EngineSetup = nullptr;
      f.RemoveRunFolder();
    }
  } finally{*this};
  (void)LoadTemplate;  // the engine always starts from the template file
  std::optional<ReportTemplate> design = LoadDesign();
  if (!design) return;
  ReportEngine engine(std::move(*design));
  RegisterReportFunctions(engine);
  if (MainDatasetBound && WorkingData) engine.SetDataset("frxDBDataset1", WorkingData);
  for (const std::string& name : datasetOrder_)
    if (MemTable* t = Dataset(name)) engine.SetDataset(name, t);
  SetProjectVariablesOn(engine);
  if (FreeEditOn()) Mode = 0;
  ApplyBackgroundWatermark(engine);
  if (EngineSetup) EngineSetup(engine);
  if (services_.pageProgress) engine.SetPageProgress(services_.pageProgress);
  ++runCount_;
  RunMode(engine);
}

// ---------------------------------------------------------------------------------------------
// Package cover
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::RunPackageCover() {
  std::optional<ReportTemplate> design = LoadDesign();
  if (!design) return;
  ReportEngine engine(std::move(*design));
  RegisterReportFunctions(engine);
  SetProjectVariablesOn(engine);
  // A code the barcode cannot hold leaves the object as the template has it.
  SetPackageCoverBarcodes(engine, ProjectInfoRows(*Child));
  if (FreeEditOn()) Mode = 0;
  if (EngineSetup) EngineSetup(engine);
  EngineSetup = nullptr;
  ++runCount_;
  RunMode(engine);
}

// ---------------------------------------------------------------------------------------------
// Explanation reports
// ---------------------------------------------------------------------------------------------

std::string TfrmPrintReport::GetExplanationPdfPath() const {
  const std::string name = ReadReportSetting("Report", "PDFName");
  if (!IsPlainFileName(name)) return {};
  return Child->WorkDir() + name;
}

std::string TfrmPrintReport::PdfWatermarkText() const {
  return reports::PdfWatermarkText(WatermarkSourceOf(*Child));
}

bool TfrmPrintReport::RunExplanationReport() {
  const std::string pdf = GetExplanationPdfPath();
  if (!FileExists(pdf)) {
    io_.Inform("【说明文件】未导入", "报表预览", MsgKind::Info);
    return false;
  }
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  const std::string dated =
      DatedPdfPath(Child->WorkDir(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  CopyFileAtomic(pdf, dated);
  OutputExplanationPdf(dated);
  ++runCount_;
  return true;
}

void TfrmPrintReport::OutputExplanationPdf(const std::string& pdfFile) {
  {
    TPDFReportWatermarks wm(io_, WatermarkSettingsOf(*Child));
    wm.AddText(PdfWatermarkText());
    wm.Execute(pdfFile);  // tells its own failures; the output goes on
  }
  switch (Mode) {
    case 1:
      if (!services_.presenter) throw EReportBuildError("报表[" + ReportName + "]无法显示");
      services_.presenter->ShowPdf(pdfFile, ReportName, AllowPrint());
      break;
    case 2:
      if (FileExists(pdfFile)) {
        if (!services_.presenter) throw EReportBuildError("报表[" + ReportName + "]无法打印");
        services_.presenter->PrintPdf(pdfFile, ReportName);
      }
      break;
    case 3:
      if (FileExists(GetExplanationPdfPath())) AddExplanationPdfToBatch();
      break;
    default:
      break;
  }
}

void TfrmPrintReport::AddExplanationPdfToBatch() {
  PdfBatch* batch = services_.batch;
  if (!batch) throw EReport2PDFException("报表[" + ReportName + "]无法输出PDF：没有批量打印任务");
  const std::string numbered = NumberedPdfPath(batch->Folders, batch->BatchCounter);
  batch->ExpectedPdfList.push_back(numbered);
  // The imported PDF itself, without the watermark; ready once the rename is done.
  CopyFileAtomic(GetExplanationPdfPath(), numbered);
  if (services_.pool) services_.pool->MarkReady(numbered);
  lastPdf_ = numbered;
}

// ---------------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------------

bool TfrmPrintReport::BuildReport() {
  const BuilderChoice c = ChooseReportBuilder(ReportName, DispatchFlagsOf(*Child, ReportType));
  using B = ReportBuilder;
  switch (c.builder) {
    case B::ProjectFeeSummaryEx:
      FillProjectFeeSummaryEx();
      break;
    case B::ProjectFeeSummary:
      FillProjectFeeSummary();
      break;
    case B::OrgMeasureList:
      FillOrgMeasureList();
      break;
    case B::UnitPriceTable:
      FillUnitPriceTable();
      break;
    case B::RCJSummary:
      FillRCJSummary();
      break;
    case B::ExplanationReport:
      return RunExplanationReport();
    case B::UnitQuoteSummary:
      FillUnitQuoteSummary();
      break;
    case B::QuotaAnalysis:
      FillQuotaAnalysis();
      break;
    case B::MeasureAnalysis:
      FillMeasureAnalysis();
      break;
    case B::CheckReport:
      FillCheckReport();
      break;
    case B::MeasureListing:
      FillMeasureListing();
      break;
    case B::UnitFeeSummary:
      FillUnitFeeSummary();
      break;
    case B::UnitFeeList:
      FillUnitFeeList();
      break;
    case B::UnitPriceAnalysis:
      FillUnitPriceAnalysis(c.argument);
      break;
    case B::QuotaResourceAnalysis:
      FillQuotaResourceAnalysis(c.argument);
      break;
    case B::FeeCalculation:
      FillFeeCalculation();
      break;
    case B::ResumeReport:
      RunResumeReport(c.argument);
      break;
    case B::BidLetter:
      RunBidLetter();
      break;
    case B::SummaryPrint:
      FillSummaryPrint(SummaryKeys, SummaryFields, SummaryEmptyFields);
      break;
    case B::PackageCover:
      RunPackageCover();
      break;
    case B::InsertPage:
      RunInsertPageReport();
      break;
  }
  return true;
}

namespace {

// The template beside a settings file (same name, ".fr3" in either letter case); "" when none.
std::string TemplateBeside(const std::string& settingsFile) {
  if (settingsFile.size() < 4) return {};
  const std::string stem = settingsFile.substr(0, settingsFile.size() - 4);
  for (const char* ext : {".fr3", ".FR3", ".Fr3"})
    if (FileExists(stem + ext)) return stem + ext;
  return {};
}

// The datasets the template's bands read, upper-cased; nullopt when the template is missing or
// damaged (the run reports it).
std::optional<std::set<std::string>> TemplateDatasets(const std::string& templateFile) {
  if (templateFile.empty()) return std::nullopt;
  try {
    const ReportTemplate t = LoadTemplateFile(templateFile);
    std::set<std::string> names;
    for (const ReportPageDesign& page : t.pages)
      for (const Band& band : page.bands)
        if (!band.dataset.empty()) names.insert(UpperAscii(band.dataset));
    return names;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The datasets a builder gives the engine, for the builders whose reports share their names
// between bill templates: the unit fee summary is a master-detail form under the templates "0"
// and "1" and a list under "2". Other builders are not checked (nullopt).
std::optional<std::set<std::string>> DatasetsGivenBy(ReportBuilder b) {
  switch (b) {
    case ReportBuilder::UnitFeeSummary:
      return std::set<std::string>{"SINGLE", "SINGLEFEE", "UNITFEE"};
    case ReportBuilder::UnitFeeList:
      return std::set<std::string>{"FRXDBDATASET1"};
    default:
      return std::nullopt;
  }
}

// A report without a data source runs as a plain form over the project variables; a form whose
// bands read datasets (one made for another bill template, whose builder the dispatch does not
// reach under this one) cannot, and is not offered. Nor is a form that reads a dataset its
// builder does not give (the unit fee summary of the other bill templates).
bool RunnableWith(ReportBuilder b, const std::string& settingsFile) {
  const bool plainForm = b == ReportBuilder::InsertPage &&
                         IniFile(settingsFile).ReadString("插页", "数据源", "").empty();
  if (plainForm) {
    const auto read = TemplateDatasets(TemplateBeside(settingsFile));
    return !read || read->empty();
  }
  const auto given = DatasetsGivenBy(b);
  if (!given) return true;
  const auto read = TemplateDatasets(TemplateBeside(settingsFile));
  if (!read) return true;
  for (const std::string& name : *read)
    if (!given->count(name)) return false;
  return true;
}

}  // namespace

std::optional<ReportBuilder> BuilderOfReport(const TProjectSession& child,
                                             const std::string& ReportName, int Level,
                                             bool IsCheck) {
  const std::string folder = GetReportFolder(LocationOf(child), IsCheck, Level);
  const std::string settings = folder + ReportName + ".rpm";
  if (!FileExists(settings)) return std::nullopt;
  const int type = reports::ReadReportSettings(settings).ReportType;
  return ChooseReportBuilder(ReportName, DispatchFlagsOf(child, type)).builder;
}

bool IsReportAvailable(const TProjectSession& child, const std::string& ReportName, int Level,
                       bool IsCheck) {
  const std::optional<ReportBuilder> b = BuilderOfReport(child, ReportName, Level, IsCheck);
  if (!b) return true;  // the run tells which file is missing
  const std::string folder = GetReportFolder(LocationOf(child), IsCheck, Level);
  return RunnableWith(*b, folder + ReportName + ".rpm");
}

bool IsReportFileAvailable(const std::string& appPath, const std::string& fr3Path) {
  const std::string rpm = ReportRpmPath(fr3Path);
  if (rpm.empty()) return true;  // the run tells which file is missing
  const std::string file = fs::u8path(fr3Path).filename().string();
  const std::string name = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
  const int type = reports::ReadReportSettings(rpm).ReportType;
  return RunnableWith(ChooseReportBuilder(name, DispatchFlagsOf(appPath, type)).builder, rpm);
}

bool PrintReportByName(TProjectSession& child, IUserIO& io, const ReportServices& services,
                       const std::string& ReportName, int Mode,
                       const std::vector<std::string>* List, int Level, bool IsCheck) {
  const std::string folder = GetReportFolder(LocationOf(child), IsCheck, Level);
  ReportFiles files;
  if (!FindReportFiles(io, folder, ReportName, files)) return false;
  TfrmPrintReport form(child, io, services);
  form.SettingsFile = files.SettingsFile;
  form.ReadReportSettings();
  form.TemplateFile = files.TemplateFile;
  form.Mode = Mode;
  form.ReportName = ReportName;
  const WatermarkLines lines = ReportWatermarkLines(WatermarkSourceOf(child));
  form.WatermarkText1 = lines.Text1;
  form.WatermarkText2 = lines.Text2;
  if (List) {
    form.SelectedIds = *List;
    std::sort(form.SelectedIds.begin(), form.SelectedIds.end());
  }
  const BuilderChoice choice =
      ChooseReportBuilder(ReportName, DispatchFlagsOf(child, form.ReportType));
  if (!RunnableWith(choice.builder, files.SettingsFile)) {
    io.Inform("报表[" + ReportName + "]不适用于当前的清单模板", "提示");
    return false;
  }
  MemTable workingData;
  form.WorkingData = &workingData;
  struct Release {
    TfrmPrintReport& f;
    ~Release() {
      f.FreeDatasets();
      f.WorkingData = nullptr;
    }
  } release{form};
  return form.BuildReport();
}

std::vector<std::string> AllSpecialtyIds(const TProjectSession& child) {
  std::vector<std::string> ids;
  for (const TProjectNode* n : child.Tree.PreOrder())
    if (n->level == 2 && n->specialty) ids.push_back(n->specialty->FileId);
  return ids;
}

namespace {

// What the grids held when the working files were last written for a report, and the files as
// that write (or the reload after the report) left them. A report run from the menu is framed by
// a write of the open node and a reload; printing form after form, the write found nothing new
// to write and the reload nothing new to read, yet each rewrote every table of the node's file
// through a synced temporary file (a third of the time of a form). The next frame skips them
// only when nothing could differ: the same session, project and node, no edit flagged, every
// grid cell for cell as it was, and every working file of the project untouched since.
struct GridState {
  std::string name;
  size_t columns = 0;
  std::vector<std::string> keys;  // save keys and captions of the columns, in order
  std::vector<int> levels;
  std::vector<int64_t> tags;
  std::vector<bool> expanded;
  std::vector<Value> cells;  // rows × columns
  bool operator==(const GridState&) const = default;
};

struct FileState {
  std::string path;
  bool exists = false;
  FileStamp stamp;
  bool operator==(const FileState&) const = default;
};

struct SessionState {
  const TProjectSession* session = nullptr;
  std::string workDir, projectId;
  const TProjectNode* focused = nullptr;
  std::string focusedId;
  std::vector<GridState> grids;
  std::vector<FileState> files;
  bool operator==(const SessionState&) const = default;
};

GridState GridStateOf(const TreeList& g) {
  GridState st;
  st.name = g.name;
  st.columns = g.ColumnCount();
  for (size_t c = 0; c < st.columns; ++c) {
    st.keys.push_back(g.Column(c).saveKey);
    st.keys.push_back(g.Column(c).caption);
  }
  const std::vector<TreeListNode*> rows = g.PreOrder();
  st.levels.reserve(rows.size());
  st.cells.reserve(rows.size() * st.columns);
  for (const TreeListNode* n : rows) {
    st.levels.push_back(n->Level());
    st.tags.push_back(n->tag);
    st.expanded.push_back(n->expanded);
    for (size_t c = 0; c < st.columns; ++c) st.cells.push_back(n->Get(c));
  }
  return st;
}

FileState FileStateOf(const std::string& path) {
  FileState f;
  f.path = path;
  f.exists = FileStampOf(path, f.stamp);
  return f;
}

SessionState SessionStateOf(const TProjectSession& s) {
  SessionState st;
  st.session = &s;
  st.workDir = s.WorkDir();
  if (const TProjectNode* root = s.Tree.Root(); root && root->project)
    st.projectId = root->project->ProjectId;
  st.focused = s.Tree.focused;
  if (st.focused && st.focused->specialty) st.focusedId = st.focused->specialty->FileId;
  if (st.focused && st.focused->unit) st.focusedId = st.focused->unit->UnitId;
  for (const TreeList* g : s.Grids())
    if (g) st.grids.push_back(GridStateOf(*g));
  // Every working file: the write covers the open node's, the fee roll-up reads the others.
  st.files.push_back(FileStateOf(s.TempDir() + "Temp.ids"));
  for (const TProjectNode* n : s.Tree.PreOrder()) {
    if (n->unit) st.files.push_back(FileStateOf(s.GetMonomialFileName(n)));
    if (n->specialty) st.files.push_back(FileStateOf(s.GetNodeFileName(n)));
  }
  return st;
}

// Whether the session is now as `st` describes, compared where it lies (a large bill is not
// copied to be compared).
bool StillAs(const TProjectSession& s, const SessionState& st) {
  if (st.session != &s || st.workDir != s.WorkDir() || st.focused != s.Tree.focused) return false;
  const TProjectNode* root = s.Tree.Root();
  if (st.projectId != (root && root->project ? root->project->ProjectId : std::string()))
    return false;
  std::string focusedId;
  if (s.Tree.focused && s.Tree.focused->specialty) focusedId = s.Tree.focused->specialty->FileId;
  if (s.Tree.focused && s.Tree.focused->unit) focusedId = s.Tree.focused->unit->UnitId;
  if (st.focusedId != focusedId) return false;
  size_t gi = 0;
  for (const TreeList* g : s.Grids()) {
    if (!g) continue;
    if (gi >= st.grids.size()) return false;
    const GridState& w = st.grids[gi++];
    if (w.name != g->name || w.columns != g->ColumnCount()) return false;
    for (size_t c = 0; c < w.columns; ++c)
      if (w.keys[2 * c] != g->Column(c).saveKey || w.keys[2 * c + 1] != g->Column(c).caption)
        return false;
    const std::vector<TreeListNode*> rows = g->PreOrder();
    if (rows.size() != w.levels.size()) return false;
    size_t cell = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const TreeListNode* n = rows[r];
      if (n->Level() != w.levels[r] || n->tag != w.tags[r] || n->expanded != w.expanded[r])
        return false;
      for (size_t c = 0; c < w.columns; ++c)
        if (!(n->Get(c) == w.cells[cell++])) return false;
    }
  }
  if (gi != st.grids.size()) return false;
  size_t fi = 0;
  auto fileSame = [&](const std::string& path) {
    return fi < st.files.size() && st.files[fi++] == FileStateOf(path);
  };
  if (!fileSame(s.TempDir() + "Temp.ids")) return false;
  for (const TProjectNode* n : s.Tree.PreOrder()) {
    if (n->unit && !fileSame(s.GetMonomialFileName(n))) return false;
    if (n->specialty && !fileSame(s.GetNodeFileName(n))) return false;
  }
  return fi == st.files.size();
}

// The state the working files were last brought in line with; none after a failure.
std::optional<SessionState>& WrittenState() {
  static std::optional<SessionState> state;
  return state;
}

// Two cells a save writes alike: equal, or a text and a number, or two kinds of number, that read
// as each other both ways (a table's template gives "1" where a loaded record gives the number 1,
// a computed cell a floating 1 where the record's field is an integer).
bool SameForSaving(const Value& a, const Value& b) {
  if (a == b) return true;
  if (a.IsNumeric() && b.IsNumeric())
    return a.AsDouble() == b.AsDouble() && a.AsText() == b.AsText();
  const Value* text = a.IsText() ? &a : b.IsText() ? &b : nullptr;
  const Value* number = a.IsNumeric() ? &a : b.IsNumeric() ? &b : nullptr;
  if (!text || !number) return false;
  double parsed = 0;
  return text->AsText() == number->AsText() && text->TryAsDouble(parsed) &&
         parsed == number->AsDouble();
}

bool SameForSaving(const GridState& a, const GridState& b) {
  if (a.name != b.name || a.columns != b.columns || a.keys != b.keys || a.levels != b.levels ||
      a.tags != b.tags || a.expanded != b.expanded || a.cells.size() != b.cells.size())
    return false;
  for (size_t i = 0; i < a.cells.size(); ++i)
    if (!SameForSaving(a.cells[i], b.cells[i])) return false;
  return true;
}

// After a reload: the working files still hold what the grids hold when every grid reads as it
// was written, the bill grid aside while it is not marked changed (a node save leaves it out
// then; the reload empties it when the bill is not the grid in use).
bool ReloadGaveBackWritten(const TProjectSession& s, const SessionState& now,
                           const SessionState& written) {
  if (now.session != written.session || now.workDir != written.workDir ||
      now.projectId != written.projectId || now.focused != written.focused ||
      now.focusedId != written.focusedId || now.files != written.files ||
      now.grids.size() != written.grids.size())
    return false;
  for (size_t i = 0; i < now.grids.size(); ++i) {
    if (now.grids[i].name == "TreeList_Section" && !s.SectionModified) continue;
    if (!SameForSaving(now.grids[i], written.grids[i])) return false;
  }
  return true;
}

bool NoEditFlagged(const TProjectSession& s) {
  return !s.SectionModified && !s.FeeModified;
}

// The files a commit of the focused node and the whole-project write put anew.
std::vector<FileState> FilesWrittenByCommit(const TProjectSession& s) {
  std::vector<FileState> files{FileStateOf(s.TempDir() + "Temp.ids")};
  const TProjectNode* n = s.Tree.focused;
  if (n && n->level == 2) {
    files.push_back(FileStateOf(s.GetNodeFileName(n)));
    files.push_back(FileStateOf(s.GetMonomialFileName(n->parent)));
  } else if (n && n->level == 1) {
    files.push_back(FileStateOf(s.GetMonomialFileName(n)));
  }
  return files;
}

}  // namespace

bool PrepareSessionForReport(TProjectSession& child) {
  std::optional<SessionState>& written = WrittenState();
  if (written && NoEditFlagged(child) && StillAs(child, *written)) return true;
  written.reset();
  const std::string errorBefore = child.LastError();
  const std::vector<FileState> before = FilesWrittenByCommit(child);
  child.CommitCurrentNode();
  if (!child.SaveGridsToTemp()) return false;
  // The files count as in line only when every one was written anew and no save failed on
  // the way (a node save tells its failure and goes on; it is tried again at the next form).
  const std::vector<FileState> after = FilesWrittenByCommit(child);
  bool allWritten = child.LastError() == errorBefore && before.size() == after.size();
  for (size_t i = 0; allWritten && i < after.size(); ++i)
    allWritten = after[i].exists && !(after[i] == before[i]);
  if (allWritten && NoEditFlagged(child)) written = SessionStateOf(child);
  return true;
}

void RestoreSessionAfterReport(TProjectSession& child) {
  std::optional<SessionState>& written = WrittenState();
  // A report that loaded no node left the grids as the write found them: nothing to reload.
  if (written && NoEditFlagged(child) && StillAs(child, *written)) return;
  std::optional<SessionState> before = std::move(written);
  written.reset();
  child.ReloadCurrentNode();
  if (!before || !NoEditFlagged(child)) return;
  SessionState now = SessionStateOf(child);
  if (ReloadGaveBackWritten(child, now, *before)) written = std::move(now);
}

}  // namespace tl::reports
