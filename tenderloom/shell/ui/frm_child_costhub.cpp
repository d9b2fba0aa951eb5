// The project window's import of the cost product's bid file (tree menu "导入造价枢纽接口数据",
// also run by the main window's "导入造价枢纽电子标书"): the package is unpacked into
// 我的工程/lhTemp/ and its budget project (index.xml and the budget documents it names) is
// imported into the working files through the budget-data library.
//
// The tender side first offers to rebuild the project tree from the index; that rebuild is not
// built yet, so on the tender side the command reports itself as not available.
#include <filesystem>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/cell_validation.h"
#include "tenderloom/shell/fee_cache.h"
#include "tenderloom/shell/project_save.h"
#include "tenderloom/shell/ui/frm_child.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

TImportEnv CostHubImportEnv(AppContext& ctx, const TProjectSession& s) {
  TImportEnv env;
  env.ProgramFolder = ctx.AppPath();
  env.Settings.TenderSide = ctx.setInfo.TenderSide;
  env.Settings.BillStandard = ctx.setInfo.BillStandard.empty() ? "1" : ctx.setInfo.BillStandard;
  env.Settings.TermDigit = ctx.settings.TermDigit;
  env.Settings.Totaltoint = ctx.settings.Totaltoint;
  env.Settings.ZJServerFee = ctx.settings.ZJServerFee;
  env.DetailTemplate = s.cd_RCJ;
  env.DetailTemplate.Clear();
  if (TLogHelper* log = ctx.AppLog()) env.Log = [log](const std::string& line) { log->Log(line); };
  return env;
}

}  // namespace

void TFrmChild::N8Click() {
  if (ctx_.setInfo.TenderSide) {
    NotAvailableClick();
    return;
  }
  TProjectSession& s = *session_;
  setUpdatesEnabled(false);
  if (s.ProjectName.empty() && io_.AskYesNo("当前工程是否需要保存？", "提示")) {
    if (!SaveProject(s, SaveServices, true, false, "", true, ".LH")) {
      setUpdatesEnabled(true);
      return;
    }
  }
  EndGridEdit();
  const std::string staging = s.WorkDir() + "lhTemp/";
  struct Finally {
    TFrmChild* w;
    std::string staging;
    ~Finally() {
      SyncProjectName(*w->session_);
      std::error_code ec;
      if (std::filesystem::is_directory(staging, ec)) ClearFolder(w->ctx_, staging);
      w->setUpdatesEnabled(true);
    }
  } finally{this, staging};

  std::string file;
  if (!io_.ChooseOpenFile("导入造价枢纽投标文件", "造价枢纽投标文件(*.LHGX)|*.LHGX", file) ||
      file.empty())
    return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    io_.Inform("没有找到文件！", "提示");
    return;
  }
  std::filesystem::create_directories(staging, ec);
  ClearFolder(ctx_, staging);
  UnzipFile(ctx_.zipSignatures, file, staging, "");  // a damaged package leaves no index
  if (ImportBudgetProject(staging)) {
    io_.Inform("文件导入成功！", "提示");
    feeCache_->RefreshAllFees();
  } else {
    io_.Inform("文件导入失败！", "提示");
  }
}

bool TFrmChild::ImportBudgetProject(const std::string& folder) {
  TProjectSession& s = *session_;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder + "index.xml", ec)) return false;
  s.SaveGridsToTemp();
  if (s.Tree.focused && s.Tree.focused->level == 2) s.SaveSingleNode(s.Tree.focused);

  TBudgetProjectImport im;
  im.Folder = folder;
  const TProjectNode* root = s.Tree.Root();
  im.ProjectName = root && root->project ? root->project->ProjectName : std::string();
  im.ProjectFolder = s.ProjectName;
  im.Tree = ImportTreeFrom(s.Tree);
  im.Folders = {s.TempDir(), s.WorkDir(), s.AppPath()};
  im.Env = CostHubImportEnv(ctx_, s);
  im.CostHub.ProgramFolder = ctx_.AppPath();
  im.CostHub.WorkDir = s.WorkDir();
  im.CostHub.Signatures = &ctx_.zipSignatures;
  im.CostHub.DealMinusOne = ctx_.settings.DealMinusOne;
  im.CostHub.RGJC = ctx_.settings.RGJC;
  im.CostHub.JXJC = ctx_.settings.JXJC;
  im.CostHub.Region = ctx_.setInfo.Region;
  im.CostHub.ShowMessage = [this](const std::string& text) { io_.Inform(text, ""); };
  im.Ui.Inform = [this](const std::string& text, const std::string& caption) {
    io_.Inform(text, caption);
  };
  const bool ok = im.Execute();
  s.ApplyTabVisibility(s.Tree.focused);
  s.ReloadProjectGrids();
  s.ReloadCurrentNode();
  RefreshViews();
  pgc_MainChange();
  return ok;
}

}  // namespace tl
