// The main window's check and calculation commands: 检查 (Btn_CheckMark, the rules of
// RuleSpecial/) and 计算 (Btn_CalMark, the rules of Rule/). Both write the open project's grids
// into its working files, open the check-result window over them and reload the grids
// afterwards, so that corrections accepted with 修正 show.
#include <QAction>
#include <QProgressBar>
#include <QTabWidget>
#include <QTreeView>
#include <memory>
#include <optional>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/main_window/report_commands.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {
constexpr const char* kOpenProjectFirst = "请首先打开工程项目，才能进行检查!";
// The refusal of a run over a summary that lost the row the rules write the units' total into.
std::string SummaryRowMissing(uint8_t mode) {
  const std::string run = mode == 1 ? "检查" : "计算";
  return "工程项目汇总中没有“单位工程费用合计”行（变量Prj_Mon_Total），无法" + run +
         "。\n请在二次开发状态下，到3工程项目汇总页点【导入模版】，导入工程项目汇总的模版后再点【" +
         run + "】。";
}

// The row the rules write the units' total into: a summary emptied with 全部删除 (free editing)
// has lost it, and the run would stop at its first rule.
bool SummaryHoldsUnitsTotal(TProjectSession& s) {
  const TreeList* summary = s.Grid("TreeList_WorkPrjInfo");
  const int var = summary ? TProjectSession::FindVariableColumn(*summary) : -1;
  return var < 0 || FindNodeByText(*summary, size_t(var), "Prj_Mon_Total");
}
}  // namespace

void TfrmMain::ConnectCheckCommands() {
  if (QAction* a = Action("Btn_CheckMark"))
    connect(a, &QAction::triggered, this, &TfrmMain::Btn_CheckMarkClick);
  if (QAction* a = Action("Btn_CalMark"))
    connect(a, &QAction::triggered, this, &TfrmMain::Btn_CalMarkClick);
}

void TfrmMain::Btn_CheckMarkClick() {
  RunCheckCommand(1);
}

void TfrmMain::Btn_CalMarkClick() {
  RunCheckCommand(0);
}

void TfrmMain::RunCheckCommand(uint8_t mode) {
  TFrmChild* w = ProjectWindow();
  if (!w) {
    io_.Inform(kOpenProjectFirst, "提示", MsgKind::Warning);
    return;
  }
  // A second click while the window runs (it keeps events flowing) would start another run.
  QAction* button = Action(mode == 1 ? "Btn_CheckMark" : "Btn_CalMark");
  const bool wasEnabled = button && button->isEnabled();
  if (button) button->setEnabled(false);

  TProjectSession& s = w->Session();
  w->EndGridEdit();
  if (!SummaryHoldsUnitsTotal(s)) {
    io_.Inform(SummaryRowMissing(mode), "提示", MsgKind::Warning);
    if (button && wasEnabled) button->setEnabled(true);
    return;
  }
  // The engine would read stale files when a grid could not be written: nothing runs then (a
  // node save that fails has said why).
  const bool committed = CommitCurrentNode(s, w->SaveServices);
  const bool saved = committed && s.SaveGridsToTemp();
  bool corrected = false;  // a calculation whose 修正 was written back
  if (committed && !saved) io_.Inform(kMsgDataFileSaveFailed, "提示", MsgKind::Warning);
  // 修正 fills the grids anew from the corrected files: the divisions the user had open come
  // back open, the folded ones folded.
  if (saved) w->HoldFolds();
  if (saved) {
    IniFile ini(ConfigIniPath(ctx_.AppPath()));
    TSessionCheckWindow window(s);
    TCheckResultEnv env;
    env.Request = MakeCheckRunRequest(s, mode, &window);
    env.ShowExcelExport = ini.ReadString("CheckExcel", "Excel", "0") == "1";
    env.ReportType = int32_t(ini.ReadInteger("ReportType", "iType", 0));
    env.UserIO = &io_;
    env.LocateRow = [w](const TLocate& locate) { w->LocateRow(locate); };
    // The fields of the project information that hold the 工程总价 (投标总价 filled from a
    // typed one): 修正 makes the total what the calculation computes, and they follow it.
    const std::vector<std::string> holdingTotal = FieldsHoldingTotal(s);
    env.ReloadProjectGrids = [w, &s, mode, holdingTotal] {
      w->ReloadProjectGrids();
      if (mode != 0) return;
      // Every table, total and field is what the corrections make before 修正完成 is said
      // over them, and no page says any longer that amounts wait.
      NoteAmountsWait(s, false);
      w->ReloadCurrentNode();
      w->FeesAfterCheckRun(true);
      FieldsFollowTotal(s, holdingTotal);
      w->RefreshViews();
    };
    env.RefreshStatusPanel = [this] { ShowStatusText(); };
    env.PrintCheckReport = CheckReportPrinter(*w, ctx_, io_, this);
    // The run of a large project takes a while: the progress form shows the count of levels.
    env.MakeProgress = [](QWidget* owner, const std::string& caption) {
      auto form = std::make_unique<TProcessBar>(owner, caption);
      form->Bar()->setFormat("%v/%m");
      return std::unique_ptr<IProgress>(std::move(form));
    };
    // The typed price against the total the calculation makes (修正 can take it): a
    // calculation's own findings carry it; a check runs the calculation for it.
    auto computed = std::make_shared<std::optional<double>>();
    env.PriceFinding = [&s, mode, computed](const std::vector<TCheckFinding>& findings) {
      *computed = mode == 0 ? NewProjectTotal(findings) : CalculatedProjectTotal(s);
      return HeadlinePriceFinding(s, *computed);
    };
    env.TakeComputedPrice = [&s, w, mode, computed] {
      // After a calculation's 修正 the summary holds the new total itself.
      const std::optional<THeadlinePrice> p =
          HeadlinePriceOf(s, mode == 0 ? std::nullopt : *computed);
      const bool taken = !p || PriceAgreesWithTotal(s, *p) || TakeComputedTotal(s, *p);
      w->RefreshViews();
      return taken;
    };
    corrected = ShowCheckResult(std::move(env), this) && mode == 0;
    // Every amount is now what the calculation computes.
    if (corrected) NoteAmountsWait(s, false);
  }

  w->ReloadCurrentNode();
  // The run (its 修正) may have rewritten the fee table of every node: the fee values are read
  // anew, as after a load. Otherwise the next roll-up (a node change) would put a unit's total
  // from before the run back into the project summary; and the units' totals the summary now
  // shows are the unit page's too.
  w->FeesAfterCheckRun(corrected);
  QTabWidget* pages = w->PageControl("pgc_Main");
  if (pages && pages->currentWidget() &&
      pages->currentWidget()->objectName() == QLatin1String("ts_SubSection") && s.Tree.focused) {
    s.LoadSectionList(s.Tree.focused);
    w->RefreshViews();
  }
  if (saved) w->ShowHeldFolds();
  ReselectRow(ctx_.ReselectRowIndex);
  if (button && wasEnabled) button->setEnabled(true);
}

}  // namespace tl
