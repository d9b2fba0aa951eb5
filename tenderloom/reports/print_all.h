#pragma once
// Batch printing without a window: the state of the batch form (a copy of the project tree with
// ticks and, per node, the reports ticked for it; the report list of the current report folder)
// and the three things it runs: a preview (of one report, or of several as one merged PDF),
// printing the ticked reports, and PrintAll, which turns every ticked report into a numbered PDF,
// waits for the render pool, merges the PDFs into one file through Pdfkiln and stamps the PDF
// watermark on it.
//
// The batch runs each report through an injected function with the signature of the report
// entry point (PrintReportByName with the session and the user IO bound), so the batch logic is
// tested without the data builders. The wait ends as soon as every expected PDF is finished or
// one has failed, bounded by the time-out (TimeOut seconds, at most kMaxBatchWaitMs).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tenderloom/reports/report_watermarks.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl::reports {

class TPrinterHelper;

// The one message of a batch printed without a printer.
inline constexpr const char* kNoPrinterOfferPdfText =
    "没有可用的打印机，选中的报表无法打印。\r\n是否将选中的报表生成一个PDF文件？";

// The longest a batch waits for the render pool, whatever TimeOut says (its default of 10000
// seconds would mean hours). The wait normally ends much earlier: when every job has finished.
inline constexpr int64_t kMaxBatchWaitMs = 10 * 60 * 1000;
// TimeOut (seconds) as the wait limit in milliseconds: TimeOut × 1000, at least one second and
// at most kMaxBatchWaitMs.
int64_t BatchWaitLimitMs(int64_t timeOutSetting);

// [report] reportname of the ini file (threadreport.ini), split at ';'. A missing file leaves
// `names` as it is.
void LoadThreadReportNames(const std::string& iniFile, std::vector<std::string>& names);

struct ReportListEntry {
  std::string name;
  bool ticked = true;
};
// The reports of a folder: every file whose extension in lower case is ".fr3", in name order,
// without the extension; ticked unless the name contains "中标后打印". Kind 1 leaves reports
// named with "符合性检查报表" out. A missing folder gives an empty list.
std::vector<ReportListEntry> ListFolderReports(const std::string& folder, int kind);

// Where the batch form lists reports from.
struct BatchFolderChoice {
  std::string appPath;     // ends with '/'
  bool tenderMode = true;  // tender mode: "招标报表/"
  bool controlPrice = false;  // bid mode with 招标控制价 chosen: "控制价报表/", else "投标报表/"
  int reportMode = 0;  // 1: the level folder is added
};
// The mode's report folder, with ReportMode 1 followed by "整体工程报表/", "单位工程报表/" or
// "专业工程报表/" for levels 0, 1, 2. Ends with '/'.
std::string BatchReportFolder(const BatchFolderChoice& c, int level);

// "选中报表列表;" followed by each ticked report name and ";".
std::string TickedReportsText(const std::vector<ReportListEntry>& reports);
// Ticks each report exactly when its name equals one of the ';'-separated parts of `text`.
void CheckReports(std::vector<ReportListEntry>& reports, const std::string& text);

// "以下N个报表未能<done>：A、B": the reports a batch went on without.
std::string LeftOutReportsText(const std::vector<std::string>& leftOut, const std::string& done);

// What a batch into one file fell short of, for a caller that says it in its own words (the
// package edition's generate names the file it did not write with it).
struct BatchShortfall {
  std::vector<std::string> leftOut;  // the reports that could not be output
  std::string failure;               // why no file came ("合并PDF失败：…"); empty when it came
};

// The package PDF of a target file: workDir + the target's file name with its extension
// replaced by ".PDF".
std::string PackagePdfPath(const std::string& workDir, const std::string& targetFile);

// Joins the PDFs in order into `target`: one file is copied (through a temporary file and a
// rename), several go through Pdfkiln's MergePDF (library at `libraryPath`, empty: the binary
// folder's "Pdfkiln.dll"). False with the reason in `error` when nothing was written.
bool MergeBatchPdfs(const std::vector<std::string>& files, const std::string& target,
                    const std::string& libraryPath, std::string& error);

// Writes the pages `ranges` (Pdfkiln's page-range syntax, "1-3,5"; empty: the whole file) of
// `file` to `target` as they are: the whole file is copied, a part split out through Pdfkiln's
// SplitPDF. Through a temporary file beside `target` and a rename: a failure leaves the file
// that was there as it was. False with the reason in `error`, and in `writeErrno` (when given)
// the system's reason when the disk refused the target (else 0).
bool WritePdfPages(const std::string& file, const std::string& ranges, const std::string& target,
                   const std::string& libraryPath, std::string& error,
                   int* writeErrno = nullptr);

// The report entry point with the session and user IO bound: report name, mode (1 preview,
// 2 print, 3 numbered PDF), the list that restricts the builders (null: none) and the level.
// Throws what the report run throws (EReport2PDFException and other errors).
using RunReportFn =
    std::function<bool(const std::string& name, int mode, const std::vector<std::string>* list,
                       int level, const ReportServices& services)>;

// What a batch needs from its surroundings.
struct BatchEnvironment {
  IUserIO* io = nullptr;
  RunReportFn runReport;
  IReportPresenter* presenter = nullptr;  // modes 1 and 2
  TPrinterHelper* pool = nullptr;         // null: each batch makes its own pool
  std::string cacheRoot;                  // batch folders go under <cacheRoot>我的工程/
  std::string threadReportIni;            // full path of threadreport.ini
  int64_t timeOut = 10000;                // Config.ini [Other] TimeOut
  bool showReportPDF = false;             // Config.ini [Other] ShowReportPDF
  bool freeEdit = false;                  // the grid binder's free-edit state
  WatermarkSettings watermark;            // for the PDF watermark of the merged file
  std::string watermarkText;              // PdfWatermarkText of the project
  std::string pdfkilnPath;                // empty: the binary folder's "Pdfkiln.dll"
  // Called between the steps of a wait (windows process their events); may be empty.
  std::function<void()> processMessages;
  // A progress display for the batch, made with its first caption (a display made without one
  // would show none); may be empty (no progress shown).
  std::function<std::unique_ptr<IProgress>(const std::string& caption)> newProgress;
  // Shows a finished PDF (the reader window, mode 1); may be empty.
  std::function<void(const std::string& pdfFile)> showPdf;
  // Asked before each report of a preview or a batch into one file: true when the user has
  // stopped it (取消 of the batch form); nothing more is run or shown then. May be empty.
  std::function<bool()> stopped;
};

// One node of the form's copy of the project tree.
struct BatchNode {
  const TProjectTree::Node* node = nullptr;
  bool ticked = true;   // column 选择
  std::string reports;  // column 选中的报表: TickedReportsText stored when the node lost focus
};

enum class TickOp { All, None, Invert };

class TPrintAllSet {
 public:
  // Copies the tree (every node ticked) and focuses its first node; then FillReportList.
  TPrintAllSet(const TProjectTree& tree, BatchFolderChoice folders, int kind);

  std::vector<BatchNode> Nodes;  // tree order
  std::vector<ReportListEntry> Reports;
  BatchFolderChoice Folders;
  int Kind = 0;

  int FocusedNode() const { return focused_; }
  int FocusedLevel() const;
  // Fills the report list from the folder of the focused node's level (ReportMode 1) or the
  // mode's folder (ReportMode 0). With ReportMode 1 and no focused node the list stays. Listed
  // unticked: a report the configured bill template cannot run (IsReportFileAvailable), and a
  // report for one kind of specialty ([工程类型] 类型 1: all but installation, 2: installation,
  // i.e. 安装 and 市政安装) when the project (ReportMode 1: the focused node) has none of it.
  void FillReportList();
  // The focus moves to node `index` (ReportMode 1 only keeps ticks per node): the node left
  // stores TickedReportsText, the list is refilled and the new node's stored ticks restored.
  void ChangeNode(int index);
  void TickNodes(TickOp op);
  void TickReports(TickOp op);
  std::vector<std::string> TickedReports() const;

  // File ids of the ticked specialty nodes, in tree order.
  std::vector<std::string> TickedSpecialtyIds() const;
  // The list of one node: the unit id of a unit, the file id of a specialty, empty for the root.
  std::vector<std::string> NodeList(int index) const;

  // 报表预览 of report `selected` (an index into Reports), or with none selected (-1) of the
  // ticked reports; "请选择需要预览的报表" when there is neither (and, in free editing, where
  // the designer would open several). One report runs in its own preview (mode 1), or as its
  // watermarked PDF with ShowReportPDF. Several are one document in one reader: each printed
  // into a numbered PDF (mode 3) over the focused node's list (ReportMode 1) or the ticked
  // specialties, merged in list order and stamped with the PDF watermark, then shown through
  // env.showPdf. A report that cannot run (told to the user) is left out and the preview goes
  // on; the reports left out are named after it ("以下N个报表未能预览：A、B"). env.stopped ends
  // it between two reports, showing nothing.
  void Preview(const BatchEnvironment& env, int selected);
  // 打印: every ticked report printed in `mode` (2), per ticked node with ReportMode 1.
  // A report that cannot run is told, left out and named at the end ("以下N个报表未能打印：…");
  // false then. Without a printer (the presenter has none)
  // nothing is printed: the user is told once, for the whole batch, and offered the ticked
  // reports as one PDF instead (kNoPrinterOfferPdfText; Yes asks for the file, runs PrintAll
  // into it and shows it).
  bool PrintChecked(const BatchEnvironment& env, int mode);
  // Every ticked report into one watermarked PDF `targetFile`. True when the merged PDF was
  // written; false after telling the user why not. A report that cannot run has told why and
  // the others go on; the merged PDF is followed by "以下N个报表未能输出：…". With `shortfall`
  // neither the failure nor the reports left out are told: they are handed back in it. Stopped
  // by the user (env.stopped): false, nothing said.
  bool PrintAll(const BatchEnvironment& env, const std::string& targetFile,
                BatchShortfall* shortfall = nullptr);

  // Reports printed so far in the last batch.
  int Done() const { return done_; }
  // Where the numbered PDFs of the last PrintAll were kept after a failed merge ("" otherwise).
  const std::string& KeptFolder() const { return keptFolder_; }

 private:
  // Whether the printed part of the project holds a specialty of installation (or, false,
  // of any other kind).
  bool ScopeHasSpecialtyOfKind(bool installation) const;
  // One report's preview (its own run, or its watermarked PDF); false when it failed.
  bool PreviewReport(const BatchEnvironment& env, const std::string& name);
  int focused_ = -1;
  int done_ = 0;
  std::string keptFolder_;
};

// Waits until every PDF of `expected` is finished or one has failed, or the limit has passed.
// Returns empty when all are ready, else what went wrong (a failed render's reason, or the
// unfinished files at the time-out).
std::string WaitForBatchPdfs(TPrinterHelper& pool, const std::vector<std::string>& expected,
                             int64_t limitMs, const std::function<void()>& processMessages);

}  // namespace tl::reports
