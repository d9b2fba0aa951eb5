/*
 * Decides the caption, visibility and enabled state of every menu item and toolbar button for a
 * side and a state. MenuSetSectionFor picks the MenuSet.ini section. ApplyCommandState then either
 * applies view-only mode, applies the section's entries, or shows everything when no section
 * exists. It then applies fixed rules to the back, generate and PDF buttons. The status-bar
 * helpers build their texts from TsetInfo.
 */
#include "tenderloom/shell/command_state.h"

#include "tenderloom/base/ini_file.h"

namespace tl {

// Any nonzero state picks the "New" section, so state 5 on side 0 reads the same section as state
// 1.
std::string MenuSetSectionFor(int state, int side) {
  if (side == csTender)
    return state == 0 ? kMenuSetSections[msZbInitialize] : kMenuSetSections[msZbNew];
  if (side == csBid)
    return state == 0 ? kMenuSetSections[msTbInitialize] : kMenuSetSections[msTbNew];
  return "";
}

namespace {

void ApplyEntries(TCommandControl& c, const IniFile& ini, const std::string& section, bool final) {
  if (c.name.empty()) return;  // items made at run time have no entries
  TMenuSetting s = ReadMenuSetting(ini, section, c.name, c.caption);
  c.caption = s.caption;
  c.visible = s.visible;
  c.enabled = s.enabled;
  // The entry from the ini file is read first and then combined, so MenuSet.ini cannot enable a
  // tag-1 control once the project is final.
  if (c.tag == 1) c.enabled = c.enabled && !final;
}

void ShowAll(TCommandControl& c) {
  c.visible = true;
  c.enabled = true;
}

}  // namespace

TCommandStateResult ApplyCommandState(TCommandLayout& layout, int state, int side,
                                      const TModeInputs& mode, const IniFile* menuSet) {
  TCommandStateResult r;
  if (side == csViewOnly) {
    ApplyViewOnly(layout);
    r.viewOnly = true;
    return r;
  }
  // Side 2 enables report menus even with no project open (state 0).
  r.reportMenusEnabled = state == 1 || side == csAll;
  const bool final = mode.fileState == kFileStateBidFile;
  const std::string section = MenuSetSectionFor(state, side);
  if (!section.empty()) {
    IniFile empty;
    // Without a MenuSet.ini an empty IniFile stands in, so every lookup misses and falls back to
    // the defaults.
    const IniFile& ini = menuSet ? *menuSet : empty;
    TCommandControl* modify = layout.Find("nModify");
    for (auto& m : layout.menus) {
      ApplyEntries(m.item, ini, section, final);
      for (auto& c : m.children) ApplyEntries(c, ini, section, final);
      // The lock is applied again after every menu. Whichever menu's ApplyEntries set "nModify",
      // the lock runs after it.
      if (modify) modify->enabled = modify->enabled && !final;
    }
    for (auto& b : layout.toolbar) ApplyEntries(b, ini, section, final);
  } else {
    for (auto& m : layout.menus) {
      ShowAll(m.item);
      for (auto& c : m.children) ShowAll(c);
    }
    for (auto& b : layout.toolbar) ShowAll(b);
  }
  // This runs for sides 0, 1 and 2; view-only mode returned earlier and never reaches it.
  if (TCommandControl* back = layout.Find("TbTSback")) back->visible = false;

  TCommandControl* toFile = layout.Find("Btn_ToFile");
  TCommandControl* pdf = layout.Find("btn_PDF");
  const uint8_t fs = mode.fileState;
  // Any other pair (side 2, or a state other than 0 or 1) leaves both buttons as the loop above
  // set them.
  if (side == csTender && state == 0) {
    if (toFile) toFile->visible = false;
    if (pdf) pdf->visible = false;
  } else if (side == csTender && state == 1) {
    if (toFile) {
      // For example, fileState 0 shows the button as "生成招标文件". With fileState 2 and no NeedMend it
      // is hidden, though it is still captioned "生成补充文件".
      toFile->visible = mode.needMend || fs == 0;
      toFile->caption = fs != 0 ? "生成补充文件" : "生成招标文件";
    }
    if (pdf && mode.fileToZBS) {
      pdf->visible = true;
      pdf->enabled = fs != 0;
    }
  } else if (side == csBid && state == 0) {
    if (toFile) toFile->visible = false;
  } else if (side == csBid && state == 1) {
    if (toFile) {
      toFile->visible = true;
      // In the package edition a final project disables generating and enables the PDF button.
      // Outside it, generating stays enabled and the PDF button keeps its earlier state.
      toFile->enabled = !(mode.fileToZBS && fs == kFileStateBidFile);
      toFile->caption = "生成投标文件";
    }
    if (pdf && mode.fileToZBS) pdf->enabled = fs == kFileStateBidFile;
  }
  return r;
}

void ApplyViewOnly(TCommandLayout& layout) {
  for (const char* name : kViewOnlyDisabled)
    if (TCommandControl* c = layout.Find(name)) c->enabled = false;
  for (auto& m : layout.menus)
    if (m.item.name == "N1")
      for (auto& c : m.children) c.enabled = false;
  if (TCommandControl* save = layout.Find("Men_Save")) save->enabled = false;
}

std::string StatusText(const TsetInfo& info) {
  std::string word;
  if (info.TenderSide) {
    if (info.FileState == kFileStateTenderProject)
      word = "招标工程";
    else if (info.FileState == kFileStateTenderFile)
      word = "招标文件";
    else
      word = "补丁文件[" + std::to_string(int(info.FileState) - 1) + "]";
  } else {
    word = info.FileState == kFileStateBidProject ? "投标工程" : "投标文件";
  }
  return "当前状态：" + word + "  " + (IsNationalBillStandard(info) ? "国标  " : "非国标  ");
}

std::string NoProjectStatusText() {
  return "当前状态：未打开工程";
}

std::string ProgressMarks(int count) {
  // A status-bar panel never needs more than a screenful of marks.
  constexpr int kMaxMarks = 200;
  std::string s;
  // A count of zero or less adds nothing; 500 stops at 200 marks.
  for (int i = 0; i < count && i < kMaxMarks; ++i) s += "■";
  return s;
}

}  // namespace tl
