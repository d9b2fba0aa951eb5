// The main window's batch-report commands: 报表输出 (the batch form over the open project),
// 报表设置 (the report settings form), and the batch print of the package edition's generate.
#include <QApplication>
#include <QTabWidget>

#include "tenderloom/reports/print_all.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/ui/fm_print_all_set.h"
#include "tenderloom/reports/ui/frm_report_set.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/run/report_presenter.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/data_source_select.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/ui/dialogs/settings_dialogs.h"

namespace tl {

namespace {

// The one-line PDF watermark of the open project.
std::string BatchWatermarkText(const AppContext& ctx, const TProjectSession& s) {
  // Tender side and file state come from the settings; project name and watermark code come from
  // the tree's root, and stay unset when there is no root or the root carries no project.
  reports::WatermarkSource src;
  src.tenderMode = ctx.setInfo.TenderSide;
  src.documentStatus = ctx.setInfo.FileState;
  if (const TProjectTree::Node* root = s.Tree.Root()) {
    src.projectName = root->text;
    if (root->project) src.watermarkCode = root->project->WatermarkCode;
  }
  return reports::PdfWatermarkText(src);
}

// The lambdas capture the session, user IO and owner by reference or pointer, so the environment
// must not outlive the call it is built for.
reports::BatchEnvironment MakeBatchEnvironment(AppContext& ctx, IUserIO& io, TProjectSession& s,
                                               reports::IReportPresenter* presenter,
                                               QWidget* owner) {
  reports::BatchEnvironment env;
  env.io = &io;
  // Each report of the batch goes through the same by-name printer as a single report, with its
  // last flag false.
  env.runReport = [&s, &io](const std::string& name, int mode, const std::vector<std::string>* list,
                            int level, const reports::ReportServices& services) {
    return reports::PrintReportByName(s, io, services, name, mode, list, level, false);
  };
  env.presenter = presenter;
  env.cacheRoot = ctx.CacheRoot();
  env.threadReportIni = ctx.AppPath() + "threadreport.ini";
  env.timeOut = ctx.settings.TimeOut;
  env.showReportPDF = ctx.settings.ShowReportPDF;
  // Free editing counts only when the session has a grid binder and that binder has FreeEdit set.
  env.freeEdit = s.GridBinder && s.GridBinder->FreeEdit;
  env.watermark.PDFConfig = ctx.settings.PDFConfig;
  env.watermark.WaterColorValue = static_cast<int>(ctx.settings.WaterColorValue);
  env.watermark.WaterPrintColor = static_cast<uint32_t>(ctx.settings.WaterPrintColor);
  env.watermarkText = BatchWatermarkText(ctx, s);
  // Lets the batch loop pump the Qt event queue between reports so the window keeps repainting.
  env.processMessages = [] { QApplication::processEvents(); };
  // Each progress request makes a fresh TProcessBar parented to the owner window and owned by the
  // returned pointer.
  env.newProgress = [owner](const std::string& caption) -> std::unique_ptr<IProgress> {
    return std::make_unique<TProcessBar>(owner, caption);
  };
  env.showPdf = [&io, owner](const std::string& pdf) {
    ShowPDFReader(QString::fromStdString(pdf), 1, &io, owner);
  };
  return env;
}

// Brace-initialises the options in member order: tender side, then file state.
reports::PrintAllSetOptions BatchOptions(const AppContext& ctx) {
  return {ctx.setInfo.TenderSide, ctx.setInfo.FileState};
}

}  // namespace

// Wires the two menu actions when present, and installs the BatchPrintReports callback that the
// package generate calls with a child window, a target file and a reason string to fill.
void TfrmMain::ConnectReportBatchCommands() {
  if (QAction* a = Action("btnPrintAll"))
    connect(a, &QAction::triggered, this, &TfrmMain::NSetColumnsClick);
  if (QAction* a = Action("nReportSet"))
    connect(a, &QAction::triggered, this, &TfrmMain::nReportSetClick);
  // The package edition's generate prints every report into the package PDF, without a form.
  // What it falls short of is said once, with the file the generate did not write.
  BatchPrintReports = [this](TFrmChild& w, const std::string& targetFile, std::string& why) {
    TProjectSession& s = w.Session();
    // Ends any open cell edit first so the typed text is part of what PrepareSessionForReport
    // writes.
    w.EndGridEdit();
    if (!reports::PrepareSessionForReport(s)) {
      // The session's last error is appended after a full-width colon only when one is recorded.
      why = "报表所需的工程数据未能写入工作文件" +
            (s.LastError().empty() ? std::string() : "：" + s.LastError());
      return false;
    }
    reports::TQtReportPresenter presenter(ctx_.CacheRoot(), io_, this);
    reports::BatchShortfall shortfall;
    // Unlike the menu command, this call passes the target file and a shortfall record that names
    // the reports left out.
    const bool ok = reports::BatchPrintReports(
        ctx_, s.Tree, MakeBatchEnvironment(ctx_, io_, s, &presenter, this), 0, BatchOptions(ctx_),
        targetFile, this, &shortfall);
    // Restore runs once preparation succeeded, whatever the print returned.
    reports::RestoreSessionAfterReport(s);
    // Reports left out make a PDF that is not the whole document: no package is made of it.
    if (!shortfall.leftOut.empty())
      why = reports::LeftOutReportsText(shortfall.leftOut, "输出") +
            (shortfall.failure.empty() ? "" : "\n" + shortfall.failure);
    else
      why = shortfall.failure;
    // Success needs both the printer's result and an empty reason; ok true with one report left
    // out still returns false with the left-out text.
    if (ok && why.empty()) return true;
    // A false result with no recorded reason still gets a generic message, so the caller never
    // receives an empty why.
    if (why.empty()) why = "报表未能输出";
    return false;
  };
}

// Prepares the session, runs the batch form with an empty target file, then restores the session
// and refreshes the window.
void TfrmMain::NSetColumnsClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  w->EndGridEdit();
  // The open node's grids are written to the working files the reports read.
  if (!reports::PrepareSessionForReport(s)) {
    // When preparation fails with no recorded error the command returns silently.
    if (!s.LastError().empty())
      io_.Inform(s.NotWrittenText("打印", "报表未能输出：工程数据保存失败。"), "提示",
                 MsgKind::Warning);
    return;
  }
  reports::TQtReportPresenter presenter(ctx_.CacheRoot(), io_, this);
  reports::BatchPrintReports(ctx_, s.Tree, MakeBatchEnvironment(ctx_, io_, s, &presenter, this), 0,
                             BatchOptions(ctx_), "", this);
  reports::RestoreSessionAfterReport(s);
  // Refreshing after the restore makes the views show the restored session.
  w->RefreshViews();
}

// The settings form needs an open project window because its choosers read that window's pages and
// grids.
void TfrmMain::nReportSetClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) {
    io_.Inform("在打开工程的情况下才能进行设置！", "提示", MsgKind::Warning);
    return;
  }
  reports::ReportSetChoosers choosers;
  // Without the window's main page control the chooser returns false.
  choosers.SelectDataSource = [this, w](std::string& name, std::string& display) {
    QTabWidget* pages = w->PageControl("pgc_Main");
    const std::shared_ptr<void> inOrder = w->PagesInPageOrder();  // the list in page order
    return pages && SelectDataSource(*pages, this, name, display);
  };
  choosers.SelectColumns = [this](const std::string& grid, std::string& text,
                                  const std::string& display) {
    return SelectColumns(this, ctx_, grid, text, display);
  };
  reports::ShowReportSet(ctx_.AppPath(), ctx_.setInfo.TenderSide, io_, std::move(choosers), this);
}

}  // namespace tl
