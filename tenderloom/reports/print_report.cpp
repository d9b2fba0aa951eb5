// The report-run form: the common run step (template, datasets, variables, background
// watermark, mode), the explanation reports, the package cover and 安文环临. The dispatch by name,
// the entry point and the frame around a run are in print_report_dispatch.cpp.
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/print_report_parts.h"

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
#include "tenderloom/base/own_place.h"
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

using runparts::DispatchFlagsOf;
using runparts::FileExists;
using runparts::LocationOf;
using runparts::WatermarkSourceOf;

namespace {

namespace fs = std::filesystem;

// True when `part` occurs anywhere in `s`. An empty `part` always matches, since find of an empty
// view returns 0. RunReport uses it to pick the 投标总价 reports out by name.
bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}


// Copies through a temporary file and a rename, so the target is either the old file or the
// whole new one.
void CopyFileAtomic(const std::string& from, const std::string& to) {
  // The whole source is held in memory. A read failure throws before the target is touched, so the
  // target keeps its old content; each failure names the file and carries the reader's or writer's
  // own reason.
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
  // A session without this grid gives no rows, so the report gets no project-information variables
  // from it.
  const TreeList* grid = s.Grid("TreeList_ProjectInfo");
  if (!grid) return rows;
  int nameCol = grid->FindColumnByName("TreeList_ProjectInfoColumn3");
  int valueCol = grid->FindColumnByName("TreeList_ProjectInfoColumn2");
  // The fallback positions are 2 for the name and 1 for the value. CellText returns "" for a
  // column the grid lacks, so a narrower grid yields empty strings instead of failing.
  if (nameCol < 0) nameCol = 2;
  if (valueCol < 0) valueCol = 1;
  // One row per grid node in pre-order, parent rows included, so grouping rows reach the report as
  // variables too.
  for (const TreeListNode* n : grid->PreOrder())
    rows.push_back(
        {TfrmPrintReport::CellText(*n, nameCol), TfrmPrintReport::CellText(*n, valueCol)});
  return rows;
}

// 15 significant digits, no trailing zeros.
std::string DecimalText(double v) {
  char buf[64];
  // %.15g drops trailing zeros: 0.1+0.2 gives "0.3" and 1234.5 gives "1234.5". Values from 1e15 up
  // switch to exponent form, e.g. "1e+15".
  snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}


WatermarkSettings WatermarkSettingsOf(const TProjectSession& s) {
  WatermarkSettings w;
  const AppSettings& a = s.Context().settings;
  // PDFConfig is read fresh from Config.ini on each call; the in-memory setting is only the
  // default when the key is absent. The two colours come from the settings alone.
  w.PDFConfig = IniFile(s.AppPath() + "Config.ini").ReadBool("Other", "PDFConfig", a.PDFConfig);
  w.WaterColorValue = static_cast<int>(a.WaterColorValue);
  w.WaterPrintColor = static_cast<uint32_t>(a.WaterPrintColor);
  return w;
}




// A file name without folders: [Report] PDFName comes from a settings file and must not lead
// out of the work folder.
bool IsPlainFileName(const std::string& name) {
  // For example, "说明.pdf" passes, while "", "..", "../x.pdf", "sub\\x.pdf" and a name with an
  // embedded NUL are refused. A refused name makes GetExplanationPdfPath return "".
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

namespace runparts {

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw: a missing path, a directory or any filesystem error
  // all give false. The path is taken as UTF-8 through u8path.
  return !path.empty() && fs::is_regular_file(fs::u8path(path), ec);
}

WatermarkSource WatermarkSourceOf(const TProjectSession& s) {
  WatermarkSource src;
  // Without a root node, projectName and watermarkCode keep their defaults; only the side and the
  // document state are always filled.
  src.tenderMode = s.TenderSide();
  src.documentStatus = s.Context().setInfo.FileState;
  if (const TProjectNode* root = s.Tree.Root()) {
    src.projectName = root->text;
    if (root->project) src.watermarkCode = root->project->WatermarkCode;
  }
  return src;
}

DispatchFlags DispatchFlagsOf(const std::string& appPath, int reportType) {
  // Config.ini is read on each call. A missing key gives false for IsSLFSpecialReport and "1" for
  // the bill template type.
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
  // A missing ReportMode gives 0. The int64 read is narrowed to int.
  loc.reportMode =
      static_cast<int>(IniFile(s.AppPath() + "Config.ini").ReadInteger("Other", "ReportMode", 0));
  return loc;
}

}  // namespace runparts

// ---------------------------------------------------------------------------------------------
// Presenter defaults
// ---------------------------------------------------------------------------------------------

void IReportPresenter::ShowPdf(const std::string&, const std::string&, bool) {
  // A presenter that does not override this fails the report with kNotAvailableText rather than
  // doing nothing.
  throw EReportBuildError(kNotAvailableText);
}

void IReportPresenter::PrintPdf(const std::string&, const std::string&) {
  throw EReportBuildError(kNotAvailableText);
}

void IReportPresenter::ShowUnreadableTemplate(const std::string&, const std::string& error) {
  // The default turns the designer path of LoadDesign back into a failure that carries the
  // reader's message.
  throw EReportError(error);
}

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

TfrmPrintReport::TfrmPrintReport(TProjectSession& child, IUserIO& io,
                                 const ReportServices& services)
    : Child(&child), io_(io), services_(services) {
  // ds_RCJ's fields are fixed once, in the constructor, before any builder can fill rows into it.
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
  // Frees any run folder the form still holds; RunReport already drops its own on every exit.
  RemoveRunFolder();
}

MemTable& TfrmPrintReport::AddDataset(const std::string& name) {
  // Names are keyed in upper case, so "Main" and "MAIN" are one dataset. Re-adding a name gives a
  // fresh, empty table but keeps the name's first place and spelling in datasetOrder_.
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
  // A later value for the same name replaces the earlier one.
  variables_[name] = value;
}

void TfrmPrintReport::ClearVariables() {
  variables_.clear();
  // The flag makes SetProjectVariablesOn blank the template's own default variables before setting
  // the builder's.
  variablesCleared_ = true;
}

void TfrmPrintReport::ReadReportSettings() {
  // The summary keys and fields are copied out to the public members that the builders read.
  settings_ = reports::ReadReportSettings(SettingsFile);
  ReportType = settings_.ReportType;
  SummaryKeys = settings_.SummaryKeys;
  SummaryFields = settings_.SummaryFields;
  SummaryEmptyFields = settings_.SummaryEmptyFields;
}

std::string TfrmPrintReport::ReadReportSetting(std::string_view section,
                                               std::string_view key) const {
  // Without a settings file every setting reads as "", the same as a missing key.
  if (SettingsFile.empty()) return {};
  return IniFile(SettingsFile).ReadString(section, key, "");
}

std::string TfrmPrintReport::ConfigValue(std::string_view section, std::string_view key,
                                         std::string_view def) const {
  return IniFile(Child->AppPath() + "Config.ini").ReadString(section, key, std::string(def));
}

bool TfrmPrintReport::PassesSelectedIds(const TProjectNode& specialty) const {
  // binary_search requires SelectedIds to be sorted. A specialty passes on its own FileId, or
  // through its parent unit's UnitId.
  if (specialty.specialty &&
      std::binary_search(SelectedIds.begin(), SelectedIds.end(), specialty.specialty->FileId))
    return true;
  // A list of one unit id selects that unit's specialties.
  const TProjectNode* unit = specialty.parent;
  return unit && unit->unit &&
         std::binary_search(SelectedIds.begin(), SelectedIds.end(), unit->unit->UnitId);
}

bool TfrmPrintReport::PassesTypeFilter(const TProjectNode& specialty) const {
  // Types 3 and 5 count as installation; a node without specialty data counts as type 0. For
  // example, type 5 with ReportType 1 gives false, and any ReportType other than 1 or 2 lets every
  // specialty through.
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
  // The caption is tried first, then the save key; -1 when neither matches.
  int c = grid.FindColumnByCaption(caption);
  if (c < 0) c = grid.FindColumnBySaveKey(caption);
  return c;
}

std::string TfrmPrintReport::CellText(const TreeListNode& row, int column) {
  // Returns "" for a negative column, a row without an owner grid, or a column past the grid's
  // count.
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
  // The root's text wins; the project's name is used only when the text is empty and project data
  // exists. No root gives "".
  if (!root->text.empty() || !root->project) return root->text;
  return root->project->ProjectName;
}

bool TfrmPrintReport::FreeEditOn() const {
  return Child->GridBinder && Child->GridBinder->FreeEdit;
}

// A bid project's preview has no print button.
bool TfrmPrintReport::AllowPrint() const {
  // False only on the bid side with a file in the bid-project state; every other combination keeps
  // the print button.
  return !(!Child->TenderSide() && Child->Context().setInfo.FileState == kFileStateBidProject);
}

std::string TfrmPrintReport::RunFolder() {
  // One folder per form, made on first use under CacheRoot()+"报表运行/" and reused until
  // RemoveRunFolder. A failure to make it throws with Make's reason.
  if (runFolder_) return runFolder_->Path();
  std::string error;
  runFolder_ = TRunFolder::Make(Child->Context().CacheRoot() + "报表运行/", &error);
  if (!runFolder_) throw EReportError(error);
  return runFolder_->Path();
}

void TfrmPrintReport::RemoveRunFolder() {
  // Releases the folder object; the next RunFolder call makes a new one.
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
  // Only reports whose name contains 投标总价 get 安文环临 computed, because the sum reads every
  // specialty's file.
  if (Contains(ReportName, "投标总价")) {
    SetSafetyFeeVariable();
    engine.SetVariable("安文环临", Value(variables_["安文环临"]));
  }
}

void TfrmPrintReport::SetSafetyFeeVariable() {
  const TreeList* qf = Grid("TreeList_QF");
  double sum = 0;
  int unitCount = 0;
  // The walk is in pre-order, so each level-1 unit sets unitCount for the specialties under it. A
  // unit node without unit data gives 0, and its specialties then add nothing.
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
    // A fee file whose directory cannot be read stops the whole report. A missing file name, an
    // unloadable fee table, missing columns or a missing row only skip that specialty.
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
    // For example, a 报价合计 of 1200, a unit SameCount of 2 and a specialty SameCount of 3 add 7200.
    // An unreadable total counts as 0.
    sum += v * unitCount * node->specialty->SameCount;
  }
  // The value is stored as text through DecimalText, and SetProjectVariablesOn hands it to the
  // engine right after.
  SetVariable("安文环临", DecimalText(sum));
}

bool TfrmPrintReport::IsWaterMarkinBackPic() const {
  return IniFile(Child->AppPath() + "Config.ini").ReadBool("Other", "IsWaterMarkinBackPic", true);
}

void TfrmPrintReport::LoadWatermarkPicture(ReportEngine& engine, const std::string& file) {
  const int64_t tbh =
      IniFile(Child->AppPath() + "Config.ini").ReadInteger("Other", "SetReportTbh", 0);
  // SetReportTbh defaults to 0. A bid-letter run targets Picture(tbh+1), e.g. tbh 2 gives
  // "Picture3"; every other run targets Picture1.
  const std::string target = BidLetterRunning ? "Picture" + std::to_string(tbh + 1) : "Picture1";
  // If the template lacks the object or the picture is missing, the report runs without the
  // watermark picture and nothing is said.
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
  // The picture lives in the run folder, which RunReport's guard frees when the run ends.
  const std::string picture = RunFolder() + "back.jpg";
  TImageReportWatermarks wm(io_, WatermarkSettingsOf(*Child));
  // For A4: 210×96/25.4 = 793.7, rounding to 794, and 297×96/25.4 = 1122.5, rounding to 1123.
  wm.Width = static_cast<int>(std::lround(wMm * 96.0 / 25.4));
  wm.Height = static_cast<int>(std::lround(hMm * 96.0 / 25.4));
  wm.AddText(WatermarkText1);
  wm.AddText(WatermarkText2);
  wm.Execute(picture);
  if (!FileExists(picture)) return;  // the failure was told by the watermark step
  // The picture goes either behind every page or into one picture object, as Config.ini's
  // IsWaterMarkinBackPic says (default: background).
  if (IsWaterMarkinBackPic())
    engine.SetBackground(picture);
  else
    LoadWatermarkPicture(engine, picture);
}

void TfrmPrintReport::RunMode(ReportEngine& engine) {
  // Modes 0, 1 and 2 need a presenter and throw EReportBuildError without one. Mode 3 needs a
  // batch and throws EReport2PDFException instead. Any other mode prepares the engine but shows
  // nothing.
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
      // The prepared pages are kept in lastPages_ after preview and print.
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
      // The numbered PDF's path is kept in lastPdf_. The pool may be null here, as services_ hands
      // it on unchecked.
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
      // Showing the damaged template counts as a run, although LoadDesign returns no design.
      ++runCount_;
      services_.presenter->ShowUnreadableTemplate(TemplateFile, e.what());
      return std::nullopt;
    }
    throw;
  }
}

void TfrmPrintReport::RunReport(bool LoadTemplate) {
  // The guard runs on every exit, exceptions included. It ends the bid-letter state and the
  // one-run EngineSetup hook, and frees the run folder holding the background picture.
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
  // The main dataset is bound under the fixed name frxDBDataset1, and only when the flag is set
  // and the data exists.
  if (MainDatasetBound && WorkingData) engine.SetDataset("frxDBDataset1", WorkingData);
  // Added datasets follow in the order of their first AddDataset.
  for (const std::string& name : datasetOrder_)
    if (MemTable* t = Dataset(name)) engine.SetDataset(name, t);
  SetProjectVariablesOn(engine);
  // Free editing turns every run into the designer before the watermark step, so even a mode-3 run
  // then gets the background watermark.
  if (FreeEditOn()) Mode = 0;
  ApplyBackgroundWatermark(engine);
  // The hook runs after the datasets, the variables and the watermark, so it sees and can change
  // all of them.
  if (EngineSetup) EngineSetup(engine);
  if (services_.pageProgress) engine.SetPageProgress(services_.pageProgress);
  // The run is counted before RunMode, so a run whose mode throws still counts.
  ++runCount_;
  RunMode(engine);
}

// ---------------------------------------------------------------------------------------------
// Package cover
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::RunPackageCover() {
  // Unlike RunReport, this run binds no datasets and adds no background watermark.
  std::optional<ReportTemplate> design = LoadDesign();
  if (!design) return;
  ReportEngine engine(std::move(*design));
  RegisterReportFunctions(engine);
  SetProjectVariablesOn(engine);
  // A code the barcode cannot hold leaves the object as the template has it.
  SetPackageCoverBarcodes(engine, ProjectInfoRows(*Child));
  if (FreeEditOn()) Mode = 0;
  if (EngineSetup) EngineSetup(engine);
  // Cleared here after its call, since this run has no guard object doing it.
  EngineSetup = nullptr;
  ++runCount_;
  RunMode(engine);
}

// ---------------------------------------------------------------------------------------------
// Explanation reports
// ---------------------------------------------------------------------------------------------

std::string TfrmPrintReport::GetExplanationPdfPath() const {
  const std::string name = ReadReportSetting("Report", "PDFName");
  // A refused PDFName gives "", which FileExists rejects, so the user sees the 【说明文件】未导入 warning.
  if (!IsPlainFileName(name)) return {};
  return Child->WorkDir() + name;
}

std::string TfrmPrintReport::PdfWatermarkText() const {
  return reports::PdfWatermarkText(WatermarkSourceOf(*Child));
}

bool TfrmPrintReport::RunExplanationReport() {
  const std::string pdf = GetExplanationPdfPath();
  if (!FileExists(pdf)) {
    io_.Inform("【说明文件】未导入", "报表预览", MsgKind::Warning);
    return false;
  }
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // The dated copy is named by the local date (localtime_r), so runs on the same day reuse one
  // file name.
  localtime_r(&now, &tm);
  const std::string dated =
      DatedPdfPath(Child->WorkDir(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // The dated copy (and the watermark over it) is the program's file in the work folder: a
  // link, another user's file or a file bound at its place is not written through.
  if (PlaceRefusal r = JudgeOwnPlace(dated, Child->WorkDir()))
    throw EReportBuildError(r.Text("TENDERLOOM_HOME", Mode == 2 ? "打印" : "输出"));
  // The watermark is stamped on this copy, so the imported PDF itself stays unmarked.
  CopyFileAtomic(pdf, dated);
  OutputExplanationPdf(dated);
  ++runCount_;
  return true;
}

void TfrmPrintReport::OutputExplanationPdf(const std::string& pdfFile) {
  {
    // The watermark object lives only in this block, so it is gone before the PDF is shown or
    // printed.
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
      // A dated copy that no longer exists is not printed, and nothing is said.
      if (FileExists(pdfFile)) {
        if (!services_.presenter) throw EReportBuildError("报表[" + ReportName + "]无法打印");
        services_.presenter->PrintPdf(pdfFile, ReportName);
      }
      break;
    case 3:
      // The batch gets the imported PDF again, not the dated copy; PrintAll stamps the merged file
      // afterwards.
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
  // The file is listed as expected before the copy, but marked ready only after the copy has
  // succeeded. The batch wait therefore never takes a half-written file as finished.
  batch->ExpectedPdfList.push_back(numbered);
  // The imported PDF itself, without the watermark; ready once the rename is done.
  CopyFileAtomic(GetExplanationPdfPath(), numbered);
  // Without a pool nothing marks the file ready here.
  if (services_.pool) services_.pool->MarkReady(numbered);
  lastPdf_ = numbered;
}

}  // namespace tl::reports
