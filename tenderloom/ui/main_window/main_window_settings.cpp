// The main window's grid-settings commands: 列设置, 插页设置 and 整体风格.
#include <QTabWidget>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/dialogs/settings_dialogs.h"

namespace tl {

namespace {

constexpr const char* kNotFreeEditText = "不处于二次开发状态下，不能进行列设置！";

// The project window's binder when it is in free editing; else tells the user and gives null.
TTreeListRW* FreeEditBinder(TFrmChild* child, IUserIO& io) {
  if (!child) return nullptr;
  TTreeListRW* binder = child->Session().GridBinder.get();
  if (!binder || !binder->FreeEdit) {
    io.Inform(kNotFreeEditText, "提示", MsgKind::Warning);
    return nullptr;
  }
  return binder;
}

}  // namespace

void TfrmMain::nRowSetClick() {
  TFrmChild* child = ProjectWindow();
  TTreeListRW* binder = FreeEditBinder(child, io_);
  if (!binder) return;
  TreeList* grid = binder->GetTreeList();
  if (!grid) return;
  child->EndGridEdit();
  const int n = binder->ColumnsFileNo;
  if (!EditGridColumns(this, ctx_, *grid, n, io_)) return;
  binder->LoadGridColumns(*grid, true, ctx_.setInfo.TenderSide, n);
  binder->SetFlagLockColumn(binder->FindFlagLockColumn());
}

void TfrmMain::nItemSetClick() {
  TFrmChild* child = ProjectWindow();
  if (!FreeEditBinder(child, io_)) return;
  QTabWidget* pages = child->PageControl("pgc_Main");
  if (!pages) return;
  bool written = false;
  {
    const std::shared_ptr<void> inOrder = child->PagesInPageOrder();  // the list in page order
    written = EditTabSheets(this, ctx_, *pages, io_);
  }
  if (!written) return;
  // The pages' levels, captions and buttons as the new settings give them.
  TProjectSession& s = child->Session();
  s.ApplyTabVisibility(s.Tree.focused);
  if (s.GridBinder) s.GridBinder->ApplyGridSettings();
  child->SetupGrids();
  child->RefreshViews();
}

void TfrmMain::nStyleClick() {
  EditWholeStyle(this, ctx_, io_);
}

}  // namespace tl
