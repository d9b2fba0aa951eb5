// The main window's bill-review commands: 招标编码 (Btn_CheckZBCode, the bill-code fixer),
// 设置评审项目 (btn_DetailPs, the detailed-review choice of the 仙居 edition) and 综合单价分析
// (btn_analyse, the unit-price check). Each writes the open project's grids into its working
// files first, so the tools see what the user typed, and reloads the focused node afterwards.
#include <QAction>
#include <QTabWidget>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/checks/ui/fm_fix_code.h"
#include "tenderloom/checks/ui/frm_compare_price.h"
#include "tenderloom/checks/ui/frm_detail_ps_wl.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/price_limits.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {
constexpr const char* kOpenProjectToCheck = "请首先打开工程项目，才能进行检查!";
constexpr const char* kOpenProjectToReview = "请首先打开工程项目，才能进行详细评审设置";
constexpr const char* kReviewRegion = "仙  居  县";
}  // namespace

void TfrmMain::ConnectReviewCommands() {
  if (QAction* a = Action("Btn_CheckZBCode"))
    connect(a, &QAction::triggered, this, &TfrmMain::Btn_CheckZBCodeClick);
  if (QAction* a = Action("btn_analyse"))
    connect(a, &QAction::triggered, this, &TfrmMain::btn_analyseClick);
  // The detailed-review choice belongs to one regional edition; elsewhere the button does
  // nothing (MenuSet.ini normally hides it there).
  if (QAction* a = Action("btn_DetailPs"))
    connect(a, &QAction::triggered, this, &TfrmMain::btn_DetailPsClick);
  if (QAction* a = Action("btnResultSxx"))
    connect(a, &QAction::triggered, this, &TfrmMain::btnResultSxxClick);
}

namespace {

// Writes the grids into the working files; false (after saying so) when that failed, as the
// tools would otherwise read stale files.
bool WriteGrids(TFrmChild* w, IUserIO& io) {
  TProjectSession& s = w->Session();
  w->EndGridEdit();
  const bool committed = CommitCurrentNode(s, w->SaveServices);
  const bool saved = committed && s.SaveGridsToTemp();
  if (committed && !saved) io.Inform(kMsgDataFileSaveFailed, "提示", MsgKind::Warning);
  return saved;
}

void ReloadAfter(TFrmChild* w) {
  w->ReloadCurrentNode();
  w->RefreshViews();
}

// The review tools' common road: no project → say so; otherwise write the grids, hand the tool
// the run request over the written files (not when the write failed), and reload the node.
template <class Tool>
void RunOnWrittenFiles(TFrmChild* w, IUserIO& io, const char* noProject, Tool tool) {
  if (!w) {
    io.Inform(noProject, "提示", MsgKind::Warning);
    return;
  }
  if (WriteGrids(w, io)) tool(w->Session(), MakeCheckRunRequest(w->Session(), 1, nullptr));
  ReloadAfter(w);
}

// The working files and project a tool's request reads, from the run request.
template <class Request>
void TakeRunFiles(Request& req, const TCheckRunRequest& run) {
  req.WorkingFolder = run.WorkingFolder;
  req.ProjectFolder = run.ProjectFolder;
  req.Project = run.Project;
}

// After a computation over the files: the node's grids again, and the bill list when the bill
// page is showing (it loads on activation otherwise).
void ReloadWithBillList(TFrmChild* w) {
  ReloadAfter(w);
  TProjectSession& s = w->Session();
  QTabWidget* pages = w->PageControl("pgc_Main");
  if (pages && pages->currentWidget() &&
      pages->currentWidget()->objectName() == QLatin1String("ts_SubSection") && s.Tree.focused) {
    s.LoadSectionList(s.Tree.focused);
    w->RefreshViews();
  }
}

}  // namespace

void TfrmMain::Btn_CheckZBCodeClick() {
  TFrmChild* w = ProjectWindow();
  auto fixCodes = [&](TProjectSession&, const TCheckRunRequest& run) {
    TFixCodeEnv env;
    env.Request.CheckFolder = run.CheckFolder;
    env.Request.ManagedRoot = run.ManagedRoot;
    TakeRunFiles(env.Request, run);
    env.Request.Settings = ReadFixCodeSettings(ctx_.AppPath());
    env.UserIO = &io_;
    if (ShowFixCode(std::move(env), this)) w->ReloadProjectGrids();
  };
  RunOnWrittenFiles(w, io_, kOpenProjectToCheck, fixCodes);
}

void TfrmMain::btn_DetailPsClick() {
  if (ctx_.setInfo.Region.find(kReviewRegion) == std::string::npos) return;
  TFrmChild* w = ProjectWindow();
  auto chooseReview = [&](TProjectSession& s, const TCheckRunRequest& run) {
    TDetailPsWLEnv env;
    TakeRunFiles(env.Request, run);
    env.Request.WorkFolder = s.WorkDir();
    env.Request.BillStandard = ctx_.setInfo.BillStandard;
    env.TenderMode = ctx_.setInfo.TenderSide;
    env.Qdps = ctx_.settings.Qdps;
    env.HideMaterials =
        IniFile(ctx_.AppPath() + "Version.ini").ReadString("SoftVersion", "AreaName") == "温岭";
    env.UserIO = &io_;
    env.ReloadProjectGrids = [w] { w->ReloadProjectGrids(); };
    env.FindInTree = [this](QTreeView* tree) { FindDialogs().ShowTreeListFindDialog(tree); };
    ShowDetailPsWL(std::move(env), this);
  };
  RunOnWrittenFiles(w, io_, kOpenProjectToReview, chooseReview);
}

void TfrmMain::btn_analyseClick() {
  auto comparePrices = [&](TProjectSession&, const TCheckRunRequest& run) {
    TComparePriceEnv env;
    TakeRunFiles(env.Request, run);
    env.Request.BillStandard = ctx_.setInfo.BillStandard;
    env.Request.CalError = ctx_.settings.CalError;
    env.UserIO = &io_;
    env.FindInTree = [this](QTreeView* tree) { FindDialogs().ShowTreeListFindDialog(tree); };
    ShowComparePrice(std::move(env), this);
  };
  RunOnWrittenFiles(ProjectWindow(), io_, kOpenProjectToCheck, comparePrices);
}

// 上下限综合单价计算: the control-price limits of the bill items and technical measures and the
// regional material limits, computed over the working files once the bidder's floats are filled.
void TfrmMain::btnResultSxxClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  if (!BidderFloatsFilled(s, io_, ctx_.setInfo.Region)) return;
  if (WriteGrids(w, io_)) {
    std::string error;
    const bool ok = ComputeBidPriceLimits(s, TLimitList::BillItems, &error) &&
                    ComputeBidPriceLimits(s, TLimitList::TechMeasures, &error) &&
                    ApplyMaterialPriceLimits(s, ctx_.setInfo.Region, &error);
    ReloadWithBillList(w);
    if (!ok) {
      io_.Inform("计算失败：" + error, "提示", MsgKind::Warning);
      return;
    }
    ShowInfo(io_, "计算完成！", "提示");
    return;
  }
  ReloadAfter(w);
}

}  // namespace tl
