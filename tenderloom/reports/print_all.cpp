#include "tenderloom/reports/print_all.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "pdfkiln/pdfkiln.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/render_pool.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/shell/report_menu.h"
#include "tenderloom/shell/utils.h"

namespace tl::reports {

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::u8path(path), ec);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> SplitSemicolons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

const char* LevelFolder(int level) {
  switch (level) {
    case 0:
      return "整体工程报表/";
    case 1:
      return "单位工程报表/";
    case 2:
      return "专业工程报表/";
    default:
      return "";
  }
}

// A progress display that may not exist.
class Progress {
 public:
  explicit Progress(const BatchEnvironment& env) : env_(env) {}
  // A count of `total` parts from 0, the form shown.
  void Count(const std::string& caption, int total) {
    if (!env_.newProgress) return;
    if (!p_) p_ = env_.newProgress(caption);
    if (!p_) return;
    p_->SetCaption(caption);
    p_->SetTotal(total);
  }
  void Caption(const std::string& caption) {
    if (p_) p_->SetCaption(caption);
  }
  void Step() {
    if (p_) p_->Step();
  }
  void Show(const std::string& caption, int percent) {
    if (!env_.newProgress) return;
    if (!p_) {
      p_ = env_.newProgress(caption);
      if (!p_) return;
      p_->SetTotal(100);
    }
    p_->SetCaption(caption);
    p_->SetPercent(percent);
  }
  void Position(int percent) {
    if (p_) p_->SetPercent(percent);
  }
  void Close() { p_.reset(); }

 private:
  const BatchEnvironment& env_;
  std::unique_ptr<IProgress> p_;
};

void Pump(const BatchEnvironment& env) {
  if (env.processMessages) env.processMessages();
}

void ReportFailure(const BatchEnvironment& env, const std::string& why) {
  if (env.io) env.io->Inform("生成PDF失败:" + why, "错误", MsgKind::Error);
}

// After a batch that went on past reports that could not run: which they were.
void TellLeftOut(const BatchEnvironment& env, const std::vector<std::string>& leftOut,
                 const std::string& done) {
  if (leftOut.empty() || !env.io) return;
  env.io->Inform(LeftOutReportsText(leftOut, done), "提示", MsgKind::Warning);
}

// The batch's folders and pool, removed and finished when the batch ends.
struct BatchRun {
  PdfBatch batch;
  std::unique_ptr<TPrinterHelper> ownPool;
  TPrinterHelper* pool = nullptr;
  bool keepFolders = false;
  ~BatchRun() {
    if (ownPool) {
      bool busy = false;
      for (int i = 0; i < ownPool->SlotCount(); ++i) busy = busy || ownPool->Busy(i);
      // Jobs still running when the batch gave up (a time-out, another job's failure) must not
      // hold the window: a thread of its own waits for them and frees the pool.
      if (busy) {
        try {
          std::thread([p = std::move(ownPool)]() mutable { p.reset(); }).detach();
        } catch (const std::system_error&) {
          ownPool.reset();
        }
      }
      ownPool.reset();
    }
    if (keepFolders) {
      if (batch.Folders.Hold) batch.Folders.Hold->Keep();
    } else {
      RemoveBatchFolders(batch.Folders);
    }
  }
};

// Starts a batch; null with `failure` set when its folders cannot be made.
std::unique_ptr<BatchRun> StartBatch(const BatchEnvironment& env, std::string& failure) {
  auto run = std::make_unique<BatchRun>();
  try {
    run->batch.Folders = MakeBatchFolders(env.cacheRoot);
  } catch (const std::exception& e) {
    failure = e.what();
    return nullptr;
  }
  run->batch.BatchCounter = 0;
  LoadThreadReportNames(env.threadReportIni, run->batch.ThreadReportNames);
  if (env.pool) {
    run->pool = env.pool;
  } else {
    run->ownPool = std::make_unique<TPrinterHelper>();
    run->pool = run->ownPool.get();
  }
  return run;
}

// One report of a batch: run over `list` at `level`; `caption` for the progress form,
// `shownAs` where it is named among those left out.
struct BatchJob {
  std::string name;
  std::vector<std::string> list;
  int level = 0;
  std::string caption;
  std::string shownAs;
};

// What MergedBatchPdf answers when the user stopped the batch (nothing more is said).
constexpr const char* kBatchStopped = "\x01stopped";

// Runs `jobs` into numbered PDFs of `run`, waits for the render pool, merges the PDFs in order
// into `merged` and stamps the PDF watermark on it. "" when the merged file is there, else why
// not in the user's words (kBatchStopped when env.stopped said so between two reports). A report
// that cannot run has told the user; its job's `shownAs` goes to `leftOut`. `done` counts the
// reports run; a failed merge keeps the numbered PDFs and names their folder in `keptFolder`.
std::string MergedBatchPdf(const BatchEnvironment& env, const std::vector<BatchJob>& jobs,
                           const std::string& countCaption, BatchRun& run, Progress& progress,
                           std::vector<std::string>& leftOut, const std::string& merged, int& done,
                           std::string& keptFolder) {
  PdfBatch& batch = run.batch;
  ReportServices services{env.presenter, &batch, run.pool};
  try {
    // One form for the whole batch, its bar counting the reports done.
    for (size_t i = 0; i < jobs.size(); ++i) {
      const BatchJob& job = jobs[i];
      if (env.stopped && env.stopped()) return kBatchStopped;
      if (i == 0) progress.Count(countCaption, static_cast<int>(jobs.size()));
      progress.Caption("正在生成【" + job.caption + "】");
      Pump(env);
      ++done;
      ++batch.BatchCounter;
      if (!env.runReport(job.name, 3, &job.list, job.level, services))
        leftOut.push_back(job.shownAs);
      progress.Step();
      Pump(env);
    }
  } catch (const std::exception& e) {
    return std::string("生成PDF失败:") + e.what();
  }
  if (env.stopped && env.stopped()) return kBatchStopped;
  progress.Close();
  progress.Show("正在合并PDF文件，请耐心等待。。。", 50);
  const std::string why = WaitForBatchPdfs(*run.pool, batch.ExpectedPdfList,
                                           BatchWaitLimitMs(env.timeOut), env.processMessages);
  if (!why.empty()) return "生成PDF失败:" + why;
  std::string error;
  if (!MergeBatchPdfs(batch.ExpectedPdfList, merged, env.pdfkilnPath, error)) {
    if (!batch.ExpectedPdfList.empty()) {
      run.keepFolders = true;
      keptFolder = batch.Folders.PdfDir;
    }
    return "合并PDF失败：" + error +
           (keptFolder.empty() ? "" : "\n各报表的PDF保留在 " + keptFolder);
  }
  if (env.io) {
    TPDFReportWatermarks wm(*env.io, env.watermark);
    wm.AddText(env.watermarkText);
    wm.Execute(merged);
  }
  return "";
}

}  // namespace

int64_t BatchWaitLimitMs(int64_t timeOutSetting) {
  if (timeOutSetting <= 1) return 1000;
  if (timeOutSetting >= kMaxBatchWaitMs / 1000) return kMaxBatchWaitMs;
  return timeOutSetting * 1000;
}

void LoadThreadReportNames(const std::string& iniFile, std::vector<std::string>& names) {
  if (iniFile.empty() || !FileExists(iniFile)) return;
  IniFile ini(iniFile);
  names = SplitSemicolons(ini.ReadString("report", "reportname", ""));
}

std::vector<ReportListEntry> ListFolderReports(const std::string& folder, int kind) {
  std::vector<ReportListEntry> out;
  std::error_code ec;
  if (!fs::is_directory(fs::u8path(folder), ec)) return out;
  std::vector<std::string> names;
  for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string file = it->path().filename().string();
    if (file.size() < 4 || LowerAscii(file.substr(file.size() - 4)) != ".fr3") continue;
    std::string name = file.substr(0, file.size() - 4);
    if (kind == 1 && name.find("符合性检查报表") != std::string::npos) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), ReportNameLess);
  for (auto& n : names) {
    const bool ticked = n.find("中标后打印") == std::string::npos;
    out.push_back({std::move(n), ticked});
  }
  return out;
}

std::string BatchReportFolder(const BatchFolderChoice& c, int level) {
  std::string folder = c.appPath;
  if (c.tenderMode)
    folder += "招标报表/";
  else
    folder += c.controlPrice ? "控制价报表/" : "投标报表/";
  if (c.reportMode == 1) folder += LevelFolder(level);
  return folder;
}

std::string TickedReportsText(const std::vector<ReportListEntry>& reports) {
  std::string text = "选中报表列表;";
  for (const auto& r : reports)
    if (r.ticked) text += r.name + ";";
  return text;
}

void CheckReports(std::vector<ReportListEntry>& reports, const std::string& text) {
  const auto parts = SplitSemicolons(text);
  const std::set<std::string> names(parts.begin(), parts.end());
  for (auto& r : reports) r.ticked = names.count(r.name) != 0;
}

std::string LeftOutReportsText(const std::vector<std::string>& leftOut, const std::string& done) {
  std::string text = "以下" + std::to_string(leftOut.size()) + "个报表未能" + done + "：";
  for (size_t i = 0; i < leftOut.size(); ++i) text += (i ? "、" : "") + leftOut[i];
  return text;
}

std::string PackagePdfPath(const std::string& workDir, const std::string& targetFile) {
  fs::path name = fs::u8path(targetFile).filename();
  name.replace_extension(".PDF");
  return workDir + name.string();
}

bool MergeBatchPdfs(const std::vector<std::string>& files, const std::string& target,
                    const std::string& libraryPath, std::string& error) {
  std::vector<std::string> existing;
  for (const auto& f : files)
    if (FileExists(f)) existing.push_back(f);
  if (existing.empty()) {
    error = "没有可合并的报表PDF";
    return false;
  }
  if (existing.size() == 1) {
    // A single report still gives the merged file: copied as it is.
    std::string bytes;
    if (!ReadWholeFile(existing[0], bytes, &error)) return false;
    return WriteFileAtomic(target, bytes, &error);
  }
  const std::string lib = libraryPath.empty() ? LibraryPathInBinaryDir("Pdfkiln.dll") : libraryPath;
  if (!FileExists(lib)) {
    error = "缺少Pdfkiln.dll（在“" + lib.substr(0, lib.rfind('/') + 1) + "”中没有找到）";
    return false;
  }
  DynLib dl;
  if (!dl.Load(lib)) {
    error = "加载Pdfkiln.dll失败：" + dl.error();
    return false;
  }
  auto merge = reinterpret_cast<decltype(&MergePDF)>(dl.Symbol("MergePDF"));
  auto lastError = reinterpret_cast<decltype(&PDFLastError)>(dl.Symbol("PDFLastError"));
  if (!merge) {
    error = "Pdfkiln.dll中没有MergePDF";
    return false;
  }
  std::vector<const char*> argv;
  for (const auto& f : existing) argv.push_back(f.c_str());
  const bool ok = merge(argv.data(), static_cast<int32_t>(argv.size()) - 1, target.c_str()) != 0;
  if (!ok) error = lastError ? std::string(lastError()) : std::string("合并PDF失败");
  return ok && FileExists(target);
}

bool WritePdfPages(const std::string& file, const std::string& ranges, const std::string& target,
                   const std::string& libraryPath, std::string& error, int* writeErrno) {
  if (writeErrno) *writeErrno = 0;
  if (!FileExists(file)) {
    error = "文件【" + file + "】不存在";
    return false;
  }
  if (ranges.empty()) return CopyFileAtomic(file, target, &error, writeErrno);
  const std::string lib = libraryPath.empty() ? LibraryPathInBinaryDir("Pdfkiln.dll") : libraryPath;
  DynLib dl;
  if (!FileExists(lib) || !dl.Load(lib)) {
    error = "缺少Pdfkiln.dll";
    return false;
  }
  auto split = reinterpret_cast<decltype(&SplitPDF)>(dl.Symbol("SplitPDF"));
  auto lastError = reinterpret_cast<decltype(&PDFLastError)>(dl.Symbol("PDFLastError"));
  if (!split) {
    error = "Pdfkiln.dll中没有SplitPDF";
    return false;
  }
  // Split into a new file beside the target and renamed over it once whole: the split removes
  // its output when it fails, which must not be the file that was there.
  AtomicFileWriter out;
  if (!out.Open(target, &error)) {
    if (writeErrno) *writeErrno = out.ErrorNumber();
    return false;
  }
  if (split(file.c_str(), ranges.c_str(), out.TempPath().c_str()) == 0 ||
      !FileExists(out.TempPath())) {
    error = lastError ? std::string(lastError()) : std::string("拆分PDF失败");
    return false;
  }
  if (!out.CommitWritten(&error)) {
    if (writeErrno) *writeErrno = out.ErrorNumber();
    return false;
  }
  return true;
}

std::string WaitForBatchPdfs(TPrinterHelper& pool, const std::vector<std::string>& expected,
                             int64_t limitMs, const std::function<void()>& processMessages) {
  const std::set<std::string> wanted(expected.begin(), expected.end());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    for (const RenderDone& d : pool.TakeDone())
      if (!d.ok && wanted.count(d.pdfFile)) return d.error.empty() ? d.pdfFile : d.error;
    if (AllPDFsReady(pool, expected)) return "";
    if (std::chrono::steady_clock::now() >= deadline) {
      std::string missing;
      for (const auto& f : expected)
        if (!pool.IsReady(f))
          missing += (missing.empty() ? "" : "，") + fs::u8path(f).filename().string();
      return "等待超时，未完成：" + missing;
    }
    if (processMessages) processMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// ---- TPrintAllSet ----

TPrintAllSet::TPrintAllSet(const TProjectTree& tree, BatchFolderChoice folders, int kind)
    : Folders(std::move(folders)), Kind(kind) {
  for (const TProjectTree::Node* n : tree.PreOrder()) Nodes.push_back({n, true, ""});
  focused_ = Nodes.empty() ? -1 : 0;
  FillReportList();
}

int TPrintAllSet::FocusedLevel() const {
  return focused_ >= 0 ? Nodes[static_cast<size_t>(focused_)].node->level : -1;
}

bool TPrintAllSet::ScopeHasSpecialtyOfKind(bool installation) const {
  // ReportMode 1 prints the focused node's own part of the project, ReportMode 0 all of it.
  const TProjectTree::Node* scope = Folders.reportMode == 1 && focused_ >= 0
                                        ? Nodes[static_cast<size_t>(focused_)].node
                                        : nullptr;
  for (const BatchNode& b : Nodes) {
    const TProjectTree::Node* n = b.node;
    if (n->level != 2 || !n->specialty) continue;
    if (scope) {
      const TProjectTree::Node* up = n;
      while (up && up != scope) up = up->parent;
      if (!up) continue;
    }
    const int kind = n->specialty->SpecialtyType;
    if ((kind == 3 || kind == 5) == installation) return true;
  }
  return false;
}

void TPrintAllSet::FillReportList() {
  if (Folders.reportMode == 1 && focused_ < 0) return;
  const int level = Folders.reportMode == 1 ? FocusedLevel() : -1;
  const std::string folder = BatchReportFolder(Folders, level);
  Reports = ListFolderReports(folder, Kind);
  for (ReportListEntry& r : Reports) {
    if (!r.ticked) continue;
    const std::string fr3 = folder + r.name + ".fr3";
    // A form the configured bill template does not reach would only stop with a message: it is
    // listed, but not ticked.
    if (!IsReportFileAvailable(Folders.appPath, fr3)) {
      r.ticked = false;
      continue;
    }
    // A form of the installation specialties (类型 2) or of the others (类型 1) for a project
    // without any would print only its empty rows: listed, not ticked.
    if (const std::string rpm = ReportRpmPath(fr3); !rpm.empty()) {
      const int type = ReadReportSettings(rpm).ReportType;
      if ((type == 1 || type == 2) && !ScopeHasSpecialtyOfKind(type == 2)) r.ticked = false;
    }
  }
}

void TPrintAllSet::ChangeNode(int index) {
  if (index < 0 || index >= static_cast<int>(Nodes.size())) return;
  if (Folders.reportMode != 1) {
    focused_ = index;
    return;
  }
  if (focused_ >= 0) Nodes[static_cast<size_t>(focused_)].reports = TickedReportsText(Reports);
  focused_ = index;
  FillReportList();
  const std::string& stored = Nodes[static_cast<size_t>(index)].reports;
  if (!stored.empty()) CheckReports(Reports, stored);
}

void TPrintAllSet::TickNodes(TickOp op) {
  for (auto& n : Nodes)
    n.ticked = op == TickOp::All ? true : op == TickOp::None ? false : !n.ticked;
}

void TPrintAllSet::TickReports(TickOp op) {
  for (auto& r : Reports)
    r.ticked = op == TickOp::All ? true : op == TickOp::None ? false : !r.ticked;
}

std::vector<std::string> TPrintAllSet::TickedReports() const {
  std::vector<std::string> out;
  for (const auto& r : Reports)
    if (r.ticked) out.push_back(r.name);
  return out;
}

std::vector<std::string> TPrintAllSet::TickedSpecialtyIds() const {
  std::vector<std::string> out;
  for (const auto& n : Nodes)
    if (n.ticked && n.node->level == 2 && n.node->specialty)
      out.push_back(n.node->specialty->FileId);
  return out;
}

std::vector<std::string> TPrintAllSet::NodeList(int index) const {
  if (index < 0 || index >= static_cast<int>(Nodes.size())) return {};
  const TProjectTree::Node* n = Nodes[static_cast<size_t>(index)].node;
  if (n->level == 1 && n->unit) return {n->unit->UnitId};
  if (n->level == 2 && n->specialty) return {n->specialty->FileId};
  return {};
}

void TPrintAllSet::Preview(const BatchEnvironment& env, int selected) {
  // The report the user points at, else every ticked report in list order.
  std::vector<std::string> names;
  if (selected >= 0 && selected < static_cast<int>(Reports.size()))
    names.push_back(Reports[static_cast<size_t>(selected)].name);
  else
    names = TickedReports();
  // The designer of free editing opens one template at a time: there the report is pointed at.
  if (names.empty() || (names.size() > 1 && env.freeEdit)) {
    if (env.io) env.io->Inform("请选择需要预览的报表", "提示", MsgKind::Warning);
    return;
  }
  if (names.size() == 1) {
    PreviewReport(env, names.front());
    return;
  }
  // Several reports are one document: printed as the batch prints them, merged and stamped,
  // and shown in one reader, which the user closes once. A report that cannot run has said why
  // and is named at the end; 取消 of the form stops the preview before the next report.
  std::vector<BatchJob> jobs;
  const std::vector<std::string> list =
      Folders.reportMode == 1 ? NodeList(focused_) : TickedSpecialtyIds();
  const int level = Folders.reportMode == 1 ? FocusedLevel()
                    : Nodes.empty()         ? 0
                                            : Nodes.front().node->level;
  for (const std::string& name : names) jobs.push_back({name, list, level, name, name});
  done_ = 0;
  keptFolder_.clear();
  std::string failure;
  auto run = StartBatch(env, failure);
  if (!run) return ReportFailure(env, failure);
  std::vector<std::string> leftOut;
  const std::string merged = run->batch.Folders.PdfDir + "报表预览.pdf";
  Progress progress(env);
  const std::string why = MergedBatchPdf(env, jobs, "正在生成【" + names.front() + "】", *run,
                                         progress, leftOut, merged, done_, keptFolder_);
  progress.Close();
  if (!why.empty()) {
    if (why != kBatchStopped && env.io) env.io->Inform(why, "错误", MsgKind::Error);
    return;
  }
  if (env.stopped && env.stopped()) return;  // stopped while the pool finished
  if (env.showPdf) env.showPdf(merged);
  TellLeftOut(env, leftOut, "预览");
}

bool TPrintAllSet::PreviewReport(const BatchEnvironment& env, const std::string& name) {
  Pump(env);
  std::vector<std::string> list;
  int level = 0;
  if (Folders.reportMode == 1) {
    list = NodeList(focused_);
    level = FocusedLevel();
  } else {
    list = TickedSpecialtyIds();
    level = Nodes.empty() ? 0 : Nodes.front().node->level;
  }
  try {
    if (!env.showReportPDF || env.freeEdit) {
      ReportServices services{env.presenter, nullptr, env.pool};
      return env.runReport(name, 1, &list, level, services);
    }
    std::string failure;
    auto run = StartBatch(env, failure);
    if (!run) {
      ReportFailure(env, failure);
      return false;
    }
    ReportServices services{env.presenter, &run->batch, run->pool};
    run->batch.BatchCounter = 1;
    if (!env.runReport(name, 3, &list, level, services)) return false;
    const std::string why = WaitForBatchPdfs(*run->pool, run->batch.ExpectedPdfList,
                                             BatchWaitLimitMs(env.timeOut), env.processMessages);
    if (!why.empty()) {
      ReportFailure(env, why);
      return false;
    }
    const std::string pdf = NumberedPdfPath(run->batch.Folders, 1);
    if (env.io) {
      TPDFReportWatermarks wm(*env.io, env.watermark);
      wm.AddText(env.watermarkText);
      wm.Execute(pdf);
    }
    if (env.showPdf) env.showPdf(pdf);
    return true;
  } catch (const std::exception& e) {
    ReportFailure(env, e.what());
    return false;
  }
}

bool TPrintAllSet::PrintChecked(const BatchEnvironment& env, int mode) {
  if (mode == 2 && env.presenter && !env.presenter->HasPrinter()) {
    // One answer for the whole batch rather than one box per report.
    if (!env.io || !env.io->AskYesNo(kNoPrinterOfferPdfText, "提示")) return false;
    std::string target = (Nodes.empty() ? std::string("报表") : Nodes.front().node->text) + ".pdf";
    if (!env.io->ChooseSaveFile("保存PDF文件", "PDF文件(*.pdf)|*.pdf", target)) return false;
    if (fs::u8path(target).extension().empty()) target += ".pdf";
    if (!ReplaceConfirmed(*env.io, target)) return false;
    if (!PrintAll(env, target)) return false;
    if (env.showPdf) env.showPdf(target);
    return true;
  }
  std::vector<std::string> leftOut;
  const auto run = [&](const std::string& name, const std::vector<std::string>& list, int level) {
    ReportServices services{env.presenter, nullptr, env.pool};
    // A report that cannot run says why; the others still print.
    try {
      if (!env.runReport(name, mode, &list, level, services)) leftOut.push_back(name);
    } catch (const std::exception& e) {
      if (env.io) env.io->Inform("报表[" + name + "]无法打印：" + e.what(), "错误", MsgKind::Error);
      leftOut.push_back(name);
    }
  };
  try {
    if (Folders.reportMode == 1) {
      for (int i = 0; i < static_cast<int>(Nodes.size()); ++i) {
        if (!Nodes[static_cast<size_t>(i)].ticked) continue;
        ChangeNode(i);
        const auto list = NodeList(i);
        for (const auto& name : TickedReports())
          run(name, list, Nodes[static_cast<size_t>(i)].node->level);
      }
    } else {
      const auto list = TickedSpecialtyIds();
      const int level = Nodes.empty() ? 0 : Nodes.front().node->level;
      for (const auto& name : TickedReports()) run(name, list, level);
    }
  } catch (const std::exception& e) {
    if (env.io) env.io->Inform(e.what(), "错误", MsgKind::Error);
    return false;
  }
  TellLeftOut(env, leftOut, "打印");
  return leftOut.empty();
}

bool TPrintAllSet::PrintAll(const BatchEnvironment& env, const std::string& targetFile,
                            BatchShortfall* shortfall) {
  done_ = 0;
  keptFolder_.clear();
  if (shortfall) *shortfall = BatchShortfall();
  std::vector<std::string> leftOut;
  // Why no file came: told here, or handed to the caller that says it in its own words.
  auto fail = [&](const std::string& why) {
    if (shortfall) {
      shortfall->failure = why;
      shortfall->leftOut = leftOut;
    } else if (env.io)
      env.io->Inform(why, "错误", MsgKind::Error);
    return false;
  };
  // The ticked reports: over the ticked specialties (ReportMode 0), or each ticked node's own
  // (ReportMode 1, with the node's name in what is said of a report).
  std::vector<BatchJob> jobs;
  std::string countCaption = "正在生成PDF...";
  if (Folders.reportMode != 1) {
    const auto list = TickedSpecialtyIds();
    const int level = Nodes.empty() ? 0 : Nodes.front().node->level;
    for (const auto& name : TickedReports()) jobs.push_back({name, list, level, name, name});
    if (!jobs.empty()) countCaption = "正在生成【" + jobs.front().caption + "】";
  } else {
    for (int i = 0; i < static_cast<int>(Nodes.size()); ++i) {
      const BatchNode& node = Nodes[static_cast<size_t>(i)];
      if (!node.ticked) continue;
      ChangeNode(i);
      const auto list = NodeList(i);
      for (const auto& name : TickedReports()) {
        const std::string shown = node.node->text + " - " + name;
        jobs.push_back({name, list, node.node->level, shown, shown});
      }
    }
  }
  std::string failure;
  auto run = StartBatch(env, failure);
  if (!run) return fail("生成PDF失败:" + failure);
  // Merged and stamped in the batch's own folder, then copied over the target in one piece:
  // the file that was there stays as it was until the whole new one replaces it (the merge
  // removes its output when it fails), also when the disk refuses the copy.
  const std::string merged = run->batch.Folders.PdfDir + "合并.pdf";
  Progress progress(env);
  const std::string why =
      MergedBatchPdf(env, jobs, countCaption, *run, progress, leftOut, merged, done_, keptFolder_);
  if (!why.empty()) {
    progress.Close();
    return why == kBatchStopped ? false : fail(why);
  }
  std::string error;
  int notWritten = 0;
  if (!CopyFileAtomic(merged, targetFile, &error, &notWritten)) {
    progress.Close();
    if (!notWritten) return fail("生成PDF失败:" + error);
    // The disk's refusal, not the batch's: said as a warning here, or handed back as any other.
    const std::string refused = FileNotWrittenText(targetFile, notWritten, "输出");
    if (shortfall || !env.io) return fail(refused);
    env.io->Inform(refused, "提示", MsgKind::Warning);
    return false;
  }
  progress.Position(100);
  progress.Close();
  if (shortfall)
    shortfall->leftOut = leftOut;
  else
    TellLeftOut(env, leftOut, "输出");
  return true;
}

}  // namespace tl::reports
