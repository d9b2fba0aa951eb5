// The project window's access hot key (Alt+Up): after the access code is typed into the
// password prompt, the grid binder's free-edit state is switched, the main window's commands
// follow it and the grids are laid out again.
//
// The code is the Config.ini setting [Other] AccessCode; without it a built-in code is used,
// put together here at run time. Neither the typed text nor the code is ever logged or shown.
#include <QString>
#include <string>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/command_state.h"
#include "tenderloom/shell/tree_list_rw.h"
#include "tenderloom/shell/ui/frm_child.h"
#include "tenderloom/shell/ui/input_name_dialog.h"

namespace tl {

namespace {

constexpr const char* kAccessPrompt = "请输入密码";

// Presses of the hot key since the last prompt, for the whole program: every second press
// prompts (one press alone does nothing).
int g_accessPresses = 0;

// The built-in code, nine characters picked from a fixed alphabet when it is needed.
std::string DefaultAccessCode() {
  static constexpr char kAlphabet[] = "#$%&*+-=0123456789abcdefghijklmnopqrstuvwxyz";
  static constexpr int kPicks[] = {37, 27, 5, 10, 43, 38, 0, 15, 31};
  std::string code;
  for (int i : kPicks) code += kAlphabet[i];
  return code;
}

std::string Lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

// The expected code, lower-cased (the entry is lower-cased before the comparison, so a code
// with capitals still matches).
std::string ExpectedAccessCode(const std::string& appPath) {
  std::string code = IniFile(ConfigIniPath(appPath)).ReadString("Other", "AccessCode", "");
  if (code.empty()) code = DefaultAccessCode();
  return Lower(code);
}

}  // namespace

void TFrmChild::HotKeyAltUp() {
  if (++g_accessPresses <= 1) return;
  std::string typed;
  const bool entered = InputPassword(io_, this, kAccessPrompt, typed);
  g_accessPresses = 0;
  if (!entered || Lower(typed) != ExpectedAccessCode(ctx_.AppPath())) return;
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
}

}  // namespace tl
