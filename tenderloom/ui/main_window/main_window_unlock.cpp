// 修改单元格锁定内容 (nModify): on the bid side, a locked bill row whose kind allows it is changed
// in "修改锁定清单" once the bill password has been entered. 其他招标文件 (btnOtherFiles): the
// project's folder of other documents.
#include <QAction>

#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/other_files.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_other_files.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/dialogs/modify_section_dialog.h"
#include "tenderloom/project/unlock_rules.h"
#include "tenderloom/shell/utils.h"

namespace tl {

void TfrmMain::ConnectUnlockCommand() {
  if (QAction* a = Action("nModify")) connect(a, &QAction::triggered, this, &TfrmMain::nModifyClick);
  if (QAction* a = Action("btnOtherFiles"))
    connect(a, &QAction::triggered, this, &TfrmMain::btnOtherFilesClick);
}

void TfrmMain::btnOtherFilesClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  const TProjectNode* root = w->Session().Tree.Root();
  if (!root || !root->project) return;
  ShowOtherFiles(this, ctx_, io_,
                 OtherFilesFolder(ctx_.AppPath(), ctx_.setInfo.TenderSide,
                                  root->project->ProjectName));
}

void TfrmMain::nModifyClick() {
  if (ctx_.setInfo.TenderSide) return;
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  if (!s.GridBinder) return;
  w->EndGridEdit();
  TTreeListRW& binder = *s.GridBinder;
  TreeList* grid = binder.GetTreeList();
  if (!grid || !CheckLockedCellGrid(*grid, grid->Focused(), binder.GetTypeColumn(),
                                    binder.FindFlagLockColumn(), ctx_.setInfo.BillStandard))
    return;
  std::string typed;
  if (!InputPassword(io_, this, "请输入清单密码", typed)) return;
  const TProjectNode* root = s.Tree.Root();
  const std::string expected = root && root->project ? root->project->LockDigest : std::string();
  if (expected.empty() || PasswordDigestOf(typed) != expected) {
    io_.Inform("清单密码输入错误，不能修改！", "提示", MsgKind::Warning);
    return;
  }
  // The row as it was: a quantity or a price changed here leaves the amounts waiting for 计算,
  // as the same number typed into the bill does.
  TreeListNode* row = grid->Focused();
  std::vector<std::string> before;
  for (size_t c = 0; c < grid->ColumnCount(); ++c) before.push_back(row->Text(c));
  if (!ModifyLockedItem(binder, s.Slots(), io_, this)) return;
  if (binder.GetTreeList() && binder.GetTreeList()->name == "TreeList_Section")
    s.SectionModified = true;
  for (size_t c = 0; c < before.size() && c < grid->ColumnCount(); ++c)
    if (TypedEditLeavesAmountsWaiting(s, *grid, int(c), before[c], row->Text(c))) {
      NoteAmountsWait(s, true);
      break;
    }
  w->RefreshViews();
}

}  // namespace tl
