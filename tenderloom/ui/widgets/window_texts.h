#pragma once
// Texts of the main window and the project window that no rule header of tenderloom/shell/
// holds: what the keyboard commands, the find dialogs and the file dialogs say. User-facing
// texts are Chinese; a message names the user's file and says what to do.
namespace tl {

// The keyboard's Insert on a total row of the other-item grids.
inline constexpr const char* kNoRowAfterTotal = "不能在合计列后插入！";

}  // namespace tl
