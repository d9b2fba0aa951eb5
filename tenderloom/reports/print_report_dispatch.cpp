// The report-run form's dispatch by name, whether a report can run under the configured bill
// template, the entry point PrintReportByName, and the frame around a run from the menu (the
// working files written before and the node reloaded after, skipped while nothing changed).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/print_report_parts.h"
#include "tenderloom/reports/report_watermarks.h"
#include "tenderloom/shell/report_menu.h"

namespace tl::reports {

namespace fs = std::filesystem;
using runparts::DispatchFlagsOf;
using runparts::FileExists;
using runparts::LocationOf;
using runparts::WatermarkSourceOf;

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
    io.Inform("报表[" + ReportName + "]不适用于当前的清单模板", "提示", MsgKind::Warning);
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
