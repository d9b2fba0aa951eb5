#pragma once
// One report run for the project window: TfrmPrintReport finds the report's two files, picks
// the data builder by the report's name, lets it fill the working dataset (and the further
// datasets and variables some builders need) from the project session, and runs the filled
// report in the asked mode: the report designer (0), a preview (1), printing at once (2), or
// the next numbered PDF of a batch (3).
//
// Builders read the project through the headless session (its tree, its grids by component
// name, the node loads LoadMonomialNode / LoadSingleNode / LoadSectionList), never through
// widgets. Loading a node for a report changes what the session's grids hold: the caller
// commits the window's current node before the run and reloads it afterwards
// (PrepareSessionForReport / RestoreSessionAfterReport).
//
// The builders live in three files: builders_insert.cpp (insert pages and summaries),
// builders_resources.cpp (resources and unit-price analyses), builders_fees.cpp (fee summaries
// and fixed forms). Each is declared below.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/value.h"
#include "tenderloom/reports/engine/prepared_report.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/run_folder.h"
#include "tenderloom/project/project_session.h"

namespace tl::reports {

class ReportEngine;
class TPrinterHelper;
struct PdfBatch;

// What windows do with a filled report in the modes that show or print it. Headless callers
// and tests give a recorder.
class IReportPresenter {
 public:
  virtual ~IReportPresenter() = default;
  // Mode 0 (and every mode while the grid binder's free-edit state is on): the report designer
  // over the template file with the filled engine's data, modal.
  virtual void ShowDesigner(ReportEngine& engine, const std::string& templateFile) = 0;
  // Mode 0 over a template the engine cannot read: the designer opens saying why and leaves the
  // file as it is. A presenter without a designer throws the reader's error, as any other run.
  virtual void ShowUnreadableTemplate(const std::string& templateFile, const std::string& error);
  // Mode 1: the prepared pages in a preview; `allowPrint` false hides printing (a bid project).
  virtual void ShowPreview(PreparedReport pages, const std::string& reportName,
                           bool allowPrint) = 0;
  // Mode 2: print without a dialog.
  virtual void Print(PreparedReport pages, const std::string& reportName) = 0;
  // Explanation reports are finished PDFs: shown in the PDF window (mode 1) or printed as they
  // are (mode 2). A presenter without them refuses with EReportBuildError.
  virtual void ShowPdf(const std::string& pdfFile, const std::string& reportName, bool allowPrint);
  virtual void PrintPdf(const std::string& pdfFile, const std::string& reportName);
  // Whether mode 2 has a printer to print on. A batch asks once before it prints, so that
  // without a printer the user hears it once (and is offered a PDF), not once per report.
  virtual bool HasPrinter() { return true; }
};

// Everything a run needs besides the session. `presenter` may be null when only mode 3 runs;
// `batch` and `pool` are needed by mode 3 only.
struct ReportServices {
  IReportPresenter* presenter = nullptr;
  PdfBatch* batch = nullptr;
  TPrinterHelper* pool = nullptr;
  // Told while the filled report's pages are laid out (ReportEngine::SetPageProgress); may be
  // empty.
  std::function<void(int pagesDone, int pagesTotal)> pageProgress;
};

// A builder met something it cannot build (a non-numeric amount where a number is required,
// an unknown grid the template needs). Propagates to the caller of PrintReportByName.
class EReportBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TfrmPrintReport {
 public:
  TfrmPrintReport(TProjectSession& child, IUserIO& io, const ReportServices& services);
  ~TfrmPrintReport();
  TfrmPrintReport(const TfrmPrintReport&) = delete;
  TfrmPrintReport& operator=(const TfrmPrintReport&) = delete;

  // ---- the run's state ----
  int ReportType = 0;  // [工程类型] 类型 of the settings file
  std::string SummaryKeys, SummaryFields, SummaryEmptyFields;
  TProjectSession* Child = nullptr;
  std::string SettingsFile, TemplateFile;
  std::string ReportName;
  int Mode = 1;
  std::string WatermarkText1, WatermarkText2;
  MemTable* WorkingData = nullptr;       // created by PrintReportByName for the run
  std::vector<std::string> SelectedIds;  // sorted specialty file ids (or one unit id)
  // One grid row's labour / material / machine lines (fields Code, Name, aCode, SPEC, unit,
  // unitprice, Amount, SumPrice, More, SectionUnitCount, Type, Limited, SumLimited).
  MemTable ds_RCJ;
  // Set by RunBidLetter; cleared at the end of every RunReport.
  bool BidLetterRunning = false;
  // Called by RunReport on the filled engine just before the mode runs (after the datasets,
  // variables and background are set): builders that give pictures or object texts
  // (SetPicture, SetObjectText) do it here. Cleared after each run.
  std::function<void(ReportEngine&)> EngineSetup;

  // ---- what builders hand to the engine ----
  // The working dataset is the report's main dataset "frxDBDataset1" once a builder binds it
  // (FillInsertPage with an empty 数据源 leaves it unbound: the report gets no main dataset).
  bool MainDatasetBound = false;
  void BindMainDataset() { MainDatasetBound = true; }
  // A further dataset registered under `name` for this run (owned by the form, freed after the
  // run). Registering a name again replaces the table.
  MemTable& AddDataset(const std::string& name);
  MemTable* Dataset(std::string_view name);
  void FreeDatasets();
  // Report variables set by builders (Prj_ProjectName, 安文环临, résumé fields, ReSetReport):
  // values, printed as they are. ClearVariables drops them and the project variables.
  void SetVariable(const std::string& name, const std::string& value);
  void ClearVariables();
  const std::map<std::string, std::string>& Variables() const { return variables_; }
  bool VariablesCleared() const { return variablesCleared_; }

  // ---- settings ----
  void ReadReportSettings();
  std::string ReadReportSetting(std::string_view section, std::string_view key) const;
  // Config.ini of the program folder, read at each call: [section] key, `def` when absent.
  std::string ConfigValue(std::string_view section, std::string_view key,
                          std::string_view def = "") const;

  // ---- the common run ----
  // Loads the template when asked, sets the project variables, picks the background
  // watermark and runs the mode. Throws on a damaged template or a failed layout.
  void RunReport(bool LoadTemplate);
  // The builder for ReportName; its result is PrintReportByName's (explanation reports may
  // answer false).
  bool BuildReport();
  // The pages of the last run (every mode prepares them, except 0); empty before.
  const PreparedReport& LastPages() const { return lastPages_; }
  // The numbered PDF of the last mode-3 run, else empty.
  const std::string& LastPdf() const { return lastPdf_; }
  int RunCount() const { return runCount_; }

  // ---- shared by the builders ----
  // Specialty filters: the selected-id filter and the report-type filter (1 drops
  // installation specialties, ProfessionIndex 3 or 5; 2 keeps only those).
  bool PassesSelectedIds(const TProjectNode& specialty) const;
  bool PassesTypeFilter(const TProjectNode& specialty) const;
  // The grid of a component name in the session (nullptr when none).
  TreeList* Grid(std::string_view name) const;
  // The column index of a record field in a grid, found through the session's column slots by
  // the field's caption (-1 when the grid has no such column).
  int ColumnOfField(const TreeList& grid, std::string_view caption) const;
  // A cell's display text (empty for a missing column or row).
  static std::string CellText(const TreeListNode& row, int column);
  // Rows in tree order (every row, collapsed or not).
  static std::vector<const TreeListNode*> RowsInTreeOrder(const TreeList& grid);
  std::string ProjectName() const;

  // ---- builders: insert pages and summaries (builders_insert.cpp) ----
  void RunInsertPageReport();
  void FillInsertPage();
  void AppendGridRows(const TreeList& grid, const std::string& UnitName, const std::string& MonId,
                      const std::string& SpecialtyName, const std::string& SpecialtyId,
                      int ProfessionIndex);
  void AppendBlankRows(const std::string& UnitName, const std::string& MonId,
                       const std::string& SpecialtyName, const std::string& SpecialtyId,
                       int ProfessionIndex);
  void FillProjectSummary(const TreeList& grid, MemTable& DataSet);
  void AppendUnitSpecialtyRows(const std::string& UnitId);
  void FillUnitQuoteSummary();
  bool HasPairedSpecialties() const;
  void FillMeasureListing();
  void FillOrgMeasureList();
  void FillSummaryPrint(const std::string& KeyFields, const std::string& SumFields,
                        const std::string& EmptyFields);

  // ---- builders: resources and unit-price analysis (builders_resources.cpp) ----
  void FillRCJSummary();
  void FillQuotaAnalysis();
  void FillMeasureAnalysis();
  void FillUnitPriceAnalysis(int Source);
  void FillQuotaResourceAnalysis(int Source);
  void FillUnitPriceTable();

  // ---- builders: fee summaries and fixed forms (builders_fees.cpp) ----
  void FillProjectFeeSummary();
  void FillProjectFeeSummaryEx();
  void FillCheckReport();
  void FillUnitFeeSummary();
  void FillUnitFeeList();
  void FillFeeCalculation();
  void RunResumeReport(int Kind);
  void RunBidLetter();

  // ---- this file's own kinds (print_report.cpp) ----
  // Explanation reports: the PDF named by [Report] PDFName in the work folder; false (after
  // "【说明文件】未导入") when it has none.
  bool RunExplanationReport();
  // Work folder + [Report] PDFName; empty when the name is empty or not a plain file name.
  std::string GetExplanationPdfPath() const;
  // Stamps the one-line watermark on `pdfFile` and shows (1), prints (2) or adds the imported
  // PDF to the batch (3).
  void OutputExplanationPdf(const std::string& pdfFile);
  void AddExplanationPdfToBatch();
  // The one-line PDF watermark text of this project.
  std::string PdfWatermarkText() const;
  void RunPackageCover();
  // The variable 安文环临 of reports named "…投标总价…": Unit_Org_Environment's 报价合计 of
  // every specialty's fee table × unit count × specialty count.
  void SetSafetyFeeVariable();
  // Config.ini [Other] IsWaterMarkinBackPic (default on), read at each call.
  bool IsWaterMarkinBackPic() const;
  // The background picture as a picture object: "Picture" + ([Other] SetReportTbh + 1) while a
  // bid letter runs, else "Picture1"; nothing when the object or the file is missing.
  void LoadWatermarkPicture(ReportEngine& engine, const std::string& file);

  IUserIO& UserIO() const { return io_; }
  const ReportServices& Services() const { return services_; }

 private:
  void RunMode(ReportEngine& engine);
  // The template for the run; nullopt when it cannot be read and the designer was shown instead.
  std::optional<ReportTemplate> LoadDesign();
  void ApplyBackgroundWatermark(ReportEngine& engine);
  void SetProjectVariablesOn(ReportEngine& engine);
  bool FreeEditOn() const;
  bool AllowPrint() const;
  std::string RunFolder();  // this run's folder under the cache folder, made on first use
  void RemoveRunFolder();

  IUserIO& io_;
  ReportServices services_;
  ReportSettings settings_;
  std::map<std::string, std::unique_ptr<MemTable>> datasets_;  // by upper-cased name
  std::vector<std::string> datasetOrder_;
  std::map<std::string, std::string> variables_;
  bool variablesCleared_ = false;
  PreparedReport lastPages_;
  std::string lastPdf_;
  int runCount_ = 0;
  std::unique_ptr<TRunFolder> runFolder_;
};

// The builder a report of the program's report folders goes to (reads the report's settings
// file for its 类型 and Config.ini for the dispatch flags). nullopt when the settings file is
// missing.
std::optional<ReportBuilder> BuilderOfReport(const TProjectSession& child,
                                             const std::string& ReportName, int Level,
                                             bool IsCheck);
// Whether the report can run now: its builder is built, or it is a fixed form (an insert page
// without [插页] 数据源: the template and the project's variables). A report whose settings file
// is missing counts as available (the run tells the user which file is missing).
bool IsReportAvailable(const TProjectSession& child, const std::string& ReportName, int Level,
                       bool IsCheck);
// The same for a report menu item's file (a ".fr3" with its ".rpm" beside it), before any project
// is open: `appPath` is the program folder (its Config.ini gives the dispatch flags).
bool IsReportFileAvailable(const std::string& appPath, const std::string& fr3Path);

// The report entry point. True when the report was built and run; false when a file is
// missing (after its message) or an explanation report has no PDF. `List`: the specialty file
// ids that restrict the builders (null: none given). Builder and engine errors propagate.
bool PrintReportByName(TProjectSession& child, IUserIO& io, const ReportServices& services,
                       const std::string& ReportName, int Mode,
                       const std::vector<std::string>* List, int Level, bool IsCheck);

// The file ids of every specialty node, in tree order: the list the report menu passes.
std::vector<std::string> AllSpecialtyIds(const TProjectSession& child);

// Before a run: the open cell's text is already committed by the window; the current node's
// grids are stored in the working copies (CommitCurrentNode, SaveGridsToTemp). False when that
// failed (the reason is in child.LastError()). After the run: the current node is reloaded so
// the window shows what it showed before.
bool PrepareSessionForReport(TProjectSession& child);
void RestoreSessionAfterReport(TProjectSession& child);

}  // namespace tl::reports
