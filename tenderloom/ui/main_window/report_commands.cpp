/*
 * Turns report menu entries into runs: it derives a report's name and level from its .fr3 path,
 * runs a named report over the open project with a progress form for long forms, previews or
 * designs one template with empty datasets, and builds a callback that prints a check-result tree
 * as the conformity report. Each project run ends the grid edit and prepares the session's working
 * files. It then restores the session and refreshes the views, even when preparation failed.
 */
#include "tenderloom/ui/main_window/report_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "tenderloom/reports/check_result_tree.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/ui/run/report_presenter.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {
// Forms of this many pages and more take about a second or longer to lay out and draw.
constexpr int kProgressFormPages = 20;
}  // namespace

// Drops the last four characters of the file name, so "封面.fr3" gives "封面"; a name of four
// characters or fewer comes back whole.
std::string ReportNameOfMenuFile(const std::string& fr3Path) {
  const std::string file = std::filesystem::u8path(fr3Path).filename().string();
  return file.size() > 4 ? file.substr(0, file.size() - 4) : file;
}

// The level comes from the name of the folder holding the file: whole-project 0, unit 1, specialty
// 2, and any other folder -1.
int ReportLevelOfMenuFile(const std::string& fr3Path) {
  const std::string folder = std::filesystem::u8path(fr3Path).parent_path().filename().string();
  if (folder == "整体工程报表") return 0;
  if (folder == "单位工程报表") return 1;
  if (folder == "专业工程报表") return 2;
  return -1;
}

bool ReportMenuItemAvailable(const AppContext& ctx, const std::string& fr3Path) {
  return reports::IsReportFileAvailable(ctx.AppPath(), fr3Path);
}

// Returns true only when the printer ran the report; failed preparation or a thrown exception
// leaves it false.
bool RunProjectReport(TFrmChild& window, AppContext& ctx, IUserIO& io, QWidget* parent,
                      const std::string& reportName, int mode, int level, bool isCheck) {
  TProjectSession& s = window.Session();
  window.EndGridEdit();
  bool ran = false;
  if (!reports::PrepareSessionForReport(s)) {
    // The disk's reason in words; the section file's name and the system's text are the log's.
    io.Inform(s.NotWrittenText("打印", "报表[" + reportName + "]无法生成：工程数据保存失败。"),
              "提示", MsgKind::Error);
  } else {
    reports::TQtReportPresenter presenter(ctx.CacheRoot(), io, parent);
    reports::ReportServices services;
    services.presenter = &presenter;
    // A long form is laid out and drawn under the progress form, which counts its pages twice
    // (laid out, then drawn into the PDF) and closes before the reader opens.
    std::unique_ptr<TProcessBar> progress;
    // Holds the pages already stepped for layout, so a repeated or smaller laidOut adds no steps.
    int counted = 0;
    services.pageProgress = [&](int laidOut, int total) {
      // Forms under twenty pages get no progress form. For a 30-page form the total is 60; layout
      // reports of 10 and then 30 step 10 and 20, and each PDF page adds one, reaching 60.
      if (total < kProgressFormPages) return;
      if (!progress) {
        progress = std::make_unique<TProcessBar>(parent, "正在生成【" + reportName + "】");
        progress->SetTotal(2 * total);
      }
      if (laidOut > counted) progress->Step(laidOut - counted);
      counted = std::max(counted, laidOut);
    };
    presenter.OnPdfPage = [&](int, int) {
      if (progress) progress->Step();
    };
    // Closing the progress form once the PDF is written keeps it from covering the reader.
    presenter.PdfWritten = [&] { progress.reset(); };
    // Check reports pass no specialty list; other reports get every specialty id of the session.
    const std::vector<std::string> ids = reports::AllSpecialtyIds(s);
    try {
      ran = reports::PrintReportByName(s, io, services, reportName, mode, isCheck ? nullptr : &ids,
                                       level, isCheck);
    } catch (const std::exception& e) {
      // The progress form is dropped before the message so the error is not hidden behind it.
      progress.reset();
      io.Inform("报表[" + reportName + "]无法生成：" + e.what(), "提示", MsgKind::Error);
    }
  }
  reports::RestoreSessionAfterReport(s);
  window.RefreshViews();
  return ran;
}

// In free editing the template opens in the designer and an unreadable template is shown in the
// presenter; otherwise an unreadable template ends in the error message, and a readable one is
// previewed with no data.
void ShowSampleReport(TFrmChild* window, AppContext& ctx, IUserIO& io, QWidget* parent,
                      const std::string& fr3Path) {
  if (!window) return;
  const std::string name = ReportNameOfMenuFile(fr3Path);
  const TTreeListRW* binder = window->Session().GridBinder.get();
  const bool design = binder && binder->FreeEdit;
  try {
    reports::TQtReportPresenter presenter(ctx.CacheRoot(), io, parent);
    reports::ReportTemplate t;
    try {
      t = reports::LoadTemplateFile(fr3Path);
    } catch (const reports::EReportError& e) {
      if (!design) throw;
      presenter.ShowUnreadableTemplate(fr3Path, e.what());
      return;
    }
    reports::ReportEngine engine(std::move(t));
    reports::RegisterReportFunctions(engine);
    // Each band with a named dataset gets its own empty table, kept alive in this vector until the
    // preview or designer returns.
    std::vector<std::unique_ptr<MemTable>> empty;
    for (const auto& page : engine.Template().pages)
      for (const auto& band : page.bands)
        if (!band.dataset.empty()) {
          empty.push_back(std::make_unique<MemTable>());
          engine.SetDataset(band.dataset, empty.back().get());
        }
    if (design)
      presenter.ShowDesigner(engine, fr3Path);
    else
      presenter.ShowPreview(engine.Prepare(), name, true);
  } catch (const std::exception& e) {
    io.Inform("报表[" + name + "]无法预览：" + e.what(), "提示", MsgKind::Error);
  }
}

std::function<void(const TreeList&)> CheckReportPrinter(TFrmChild& window, AppContext& ctx,
                                                        IUserIO& io, QWidget* parent) {
  TFrmChild* w = &window;
  // The callback captures ctx and io by reference, so both must outlive it.
  return [w, &ctx, &io, parent](const TreeList& tree) {
    const std::string file = w->Session().WorkDir() + reports::kCheckResultTreeFile;
    std::string error;
    if (!reports::SaveCheckResultTree(file, tree, &error)) {
      io.Inform("报表[符合性检查报表]无法生成：" + error, "提示", MsgKind::Error);
      return;
    }
    // Runs as a check report at level -1 with mode 1, so RunProjectReport passes no specialty
    // list.
    RunProjectReport(*w, ctx, io, parent, "符合性检查报表", 1, -1, true);
    // The saved tree file is removed after the run; a removal failure is absorbed by the error
    // code.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(file), ec);
  };
}

}  // namespace tl
