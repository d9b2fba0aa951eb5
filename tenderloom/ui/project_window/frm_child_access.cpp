// The project window's access hot key (Alt+Up): after the access code is typed into the
// password prompt, the grid binder's free-edit state is switched, the main window's commands
// follow it and the grids are laid out again.
//
// The code is the Config.ini setting [Other] AccessCode, kept as a salted digest
// (access_code.h). There is no built-in code: without the setting free editing is refused with a
// message that says how to set one. Neither the typed text nor the code is ever logged or shown.
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/access_code.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/command_state.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"

namespace tl {

namespace {

constexpr const char* kAccessPrompt = "请输入密码";

// Presses of the hot key since the last prompt, for the whole program: every second press
// prompts (one press alone does nothing).
int g_accessPresses = 0;

}  // namespace

void TFrmChild::HotKeyAltUp() {
  if (++g_accessPresses <= 1) return;
  g_accessPresses = 0;
  const AccessCodeSetting code = LoadAccessCode(ctx_.AppPath());
  if (!code.set) {
    io_.Inform(AccessCodeNotSetText(ctx_.AppPath()), "提示", MsgKind::Warning);
    return;
  }
  std::string typed;
  if (!InputPassword(io_, this, kAccessPrompt, typed)) return;
  if (!AccessCodeMatches(code.stored, typed)) return;
  TTreeListRW* binder = session_->GridBinder.get();
  if (!binder) return;
  binder->SetFreeEdit(!binder->FreeEdit);
  // Free editing: every command of the main window visible and enabled; off again: the
  // commands of an open project on this side.
  const int state = binder->FreeEdit ? 0 : 1;
  const int side = binder->FreeEdit ? csAll : (session_->TenderSide() ? csTender : csBid);
  if (CommandState) CommandState(state, side);
  // The grids' columns (free editing shows every column) and the window's free-edit controls.
  session_->SetupGrids();
  SetupGrids();
  RefreshViews();
  if (FreeEditShown) FreeEditShown(binder->FreeEdit);
}

}  // namespace tl
