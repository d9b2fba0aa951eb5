#pragma once
// The main window's command-state machine: which menu items and toolbar buttons are visible
// and enabled, and what they say, for a side and a state; plus the status-bar text.
//
// The window calls SetCommandState(state, side) directly where other windows used to post a
// private message: state 0 no project, 1 project open; side 0 tender, 1 bid, 2 everything
// enabled (free editing), 3 view only.
#include <cstdint>
#include <string>

#include "tenderloom/shell/menu_set.h"
#include "tenderloom/shell/set_info.h"

namespace tl {

class IniFile;

enum TCommandSide { csTender = 0, csBid = 1, csAll = 2, csViewOnly = 3 };

// What the state machine reads besides MenuSet.ini.
struct TModeInputs {
  uint8_t fileState = 0;   // TsetInfo::FileState (255: final, editing locked)
  bool needMend = false;   // Config.ini [Other] NeedMend
  bool fileToZBS = false;  // Config.ini [Other] FileToZBS: package edition
};

// The MenuSet.ini section for (state, side): side 0: "Zb_initialize" / "Zb_New"; side 1:
// "Tb_initialize" / "tb_new"; other sides: "" (no section).
std::string MenuSetSectionFor(int state, int side);

struct TCommandStateResult {
  bool viewOnly = false;            // side 3: only the view-only disabling was applied
  bool reportMenusEnabled = false;  // report menus take this enabled state (not for view-only)
};

// Applies a side and state to the layout:
// - side 3: ApplyViewOnly and nothing else;
// - a section (sides 0 and 1): every named top-level menu item and each of its named direct
//   children, then every named toolbar button, takes caption, visibility and enabled state
//   from `menuSet` (null or missing keys: caption kept, hidden, disabled); a control with tag 1
//   is enabled only while the project is not final; "nModify" only while not final;
// - side 2: every top-level item, direct child and button becomes visible and enabled;
// - then "TbTSback" is hidden, and "Btn_ToFile" / "btn_PDF" follow the side-and-state table.
TCommandStateResult ApplyCommandState(TCommandLayout& layout, int state, int side,
                                      const TModeInputs& mode, const IniFile* menuSet);

// Names of the toolbar buttons disabled by the view-only mode (besides every child of "N1"
// and "Men_Save"; the report menu's items are enabled by the window).
inline constexpr const char* kViewOnlyDisabled[] = {
    "btn_save",    "TbbImportHC", "btn_DetailPs", "Btn_CheckZBCode", "Btn_CheckMark",
    "Btn_CalMark", "Btn_ToFile",  "TB_WriteData", "btnDocument",     "btnOtherFiles"};
void ApplyViewOnly(TCommandLayout& layout);

// Status panel text: "当前状态：" + status word + "  " + "国标  " or "非国标  ".
// Tender edition: 招标工程 (0), 招标文件 (1), 补丁文件[FileState - 1]; bid edition: 投标工程
// (254), 投标文件 (any other value).
std::string StatusText(const TsetInfo& info);
// Status panel text while no project is open: nothing of a file or a bill standard.
std::string NoProjectStatusText();

// Progress marks for the status bar: `count` times "■" (empty for 0 or less; at most 200).
std::string ProgressMarks(int count);

}  // namespace tl
