// The command-state machine over a layout like the main window's, MenuSet.ini reading and
// writing, and the status-bar texts.
#include "tenderloom/shell/command_state.h"

#include <gtest/gtest.h>

#include "mainwin_fixture.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/menu_set.h"

namespace tl {
namespace {

// Builds a control from name, caption and tag; tag 1 marks the save commands that lock while the
// project is final.
TCommandControl C(const char* name, const char* caption, int tag = 0) {
  TCommandControl c;
  c.name = name;
  c.caption = caption;
  c.tag = tag;
  return c;
}

// Three menus (file, burn, report) and six toolbar buttons, with names spelled as they stand.
TCommandLayout SmallLayout() {
  TCommandLayout l;
  TCommandMenu file;
  file.item = C("N_File", "文件");
  file.children = {C("N_OpenPrj", "打开"), C("nModify", "修改单元格锁定内容"),
                   C("Men_Save", "保存", 1)};
  TCommandMenu burn;
  burn.item = C("N1", "刻录");
  burn.children = {C("N_WriteData", "刻录")};
  TCommandMenu report;
  report.item = C("mmReport", "报表");
  report.children = {C("", "某报表")};  // made at run time, no name
  l.menus = {file, burn, report};
  l.toolbar = {C("btn_save", "保存", 1), C("Btn_CheckMark", "检查"), C("Btn_ToFile", "生成文件"),
               C("btn_PDF", "浏览PDF"),  C("TbTSback", "返回"),      C("Btn_Exit", "退出")};
  return l;
}

// Builds MenuSet entries in which every named row is visible and enabled with caption "<name>!" in
// every section.
IniFile EverythingOn() {
  IniFile ini;
  TCommandLayout l = SmallLayout();
  std::vector<TMenuSetRow> rows = BuildMenuSetRows(l, ini);
  // std::function lets the lambda call itself for child rows.
  std::function<void(TMenuSetRow&)> on = [&](TMenuSetRow& r) {
    for (auto& s : r.settings) {
      s.visible = true;
      s.enabled = true;
      s.caption = r.name + "!";
    }
    for (auto& c : r.children) on(c);
  };
  for (auto& r : rows) on(r);
  WriteMenuSetRows(rows, ini);
  return ini;
}

TEST(CommandState, SectionsBySideAndState) {
  // The first argument is the state (0 initialize, 1 new), the second the side (0 "Zb", 1 "Tb");
  // side 2 has no section, and tb_new is lower case.
  EXPECT_EQ(MenuSetSectionFor(0, 0), "Zb_initialize");
  EXPECT_EQ(MenuSetSectionFor(1, 0), "Zb_New");
  EXPECT_EQ(MenuSetSectionFor(0, 1), "Tb_initialize");
  EXPECT_EQ(MenuSetSectionFor(1, 1), "tb_new");
  EXPECT_EQ(MenuSetSectionFor(0, 2), "");
  EXPECT_EQ(MenuSetSectionFor(1, 2), "");
}

TEST(CommandState, EntriesGiveCaptionsVisibilityAndEnabledState) {
  IniFile ini;
  ini.WriteString("Zb_New", "N_OpenPrjCaption", "打开工程");
  ini.WriteBool("Zb_New", "N_OpenPrjVisible", true);
  ini.WriteBool("Zb_New", "N_OpenPrjEnabled", false);
  ini.WriteBool("Zb_New", "Btn_CheckMarkVisible", true);
  ini.WriteBool("Zb_New", "Btn_CheckMarkEnabled", true);
  TCommandLayout l = SmallLayout();
  TModeInputs mode;
  // State 1 on side 0 reads the Zb_New section.
  TCommandStateResult r = ApplyCommandState(l, 1, 0, mode, &ini);
  EXPECT_TRUE(r.reportMenusEnabled);
  EXPECT_EQ(l.Find("N_OpenPrj")->caption, "打开工程");
  EXPECT_TRUE(l.Find("N_OpenPrj")->visible);
  EXPECT_FALSE(l.Find("N_OpenPrj")->enabled);
  EXPECT_TRUE(l.Find("Btn_CheckMark")->enabled);
  // Missing keys: hidden and disabled, caption kept.
  EXPECT_FALSE(l.Find("Btn_Exit")->visible);
  EXPECT_FALSE(l.Find("Btn_Exit")->enabled);
  EXPECT_EQ(l.Find("Btn_Exit")->caption, "退出");
  // The unnamed report item is not touched by the section.
  EXPECT_TRUE(l.menus[2].children[0].visible);
  EXPECT_TRUE(l.menus[2].children[0].enabled);
}

TEST(CommandState, TagOneAndModifyStayDisabledWhileTheProjectIsFinal) {
  IniFile ini = EverythingOn();
  // FileState 255 is final and 254 is not.
  for (uint8_t fileState : {uint8_t(254), uint8_t(255)}) {
    TCommandLayout l = SmallLayout();
    TModeInputs mode;
    mode.fileState = fileState;
    ApplyCommandState(l, 1, 1, mode, &ini);
    const bool final = fileState == 255;
    // Tag 1 controls and nModify stay disabled while final even though the entries enable them.
    EXPECT_EQ(l.Find("btn_save")->enabled, !final) << int(fileState);
    EXPECT_EQ(l.Find("Men_Save")->enabled, !final);
    EXPECT_EQ(l.Find("nModify")->enabled, !final);
    EXPECT_TRUE(l.Find("btn_save")->visible);
    EXPECT_TRUE(l.Find("Btn_CheckMark")->enabled);  // tag 0
    EXPECT_EQ(l.Find("Btn_CheckMark")->caption, "Btn_CheckMark!");
  }
}

TEST(CommandState, MissingMenuSetHidesEverythingNamedButTheTableStillRules) {
  for (int side : {0, 1}) {
    for (int state : {0, 1}) {
      TCommandLayout l = SmallLayout();
      TModeInputs mode;
      mode.fileState = side == 0 ? 0 : 254;
      // With no MenuSet every named control is hidden and disabled and keeps its caption.
      ApplyCommandState(l, state, side, mode, nullptr);
      for (const char* n :
           {"N_File", "N_OpenPrj", "btn_save", "Btn_CheckMark", "Btn_Exit", "btn_PDF"}) {
        EXPECT_FALSE(l.Find(n)->visible) << n << " side " << side << " state " << state;
        EXPECT_FALSE(l.Find(n)->enabled) << n;
      }
      // Btn_ToFile's visibility comes from a built-in table rather than the entries: shown in
      // state 1, hidden in state 0.
      EXPECT_EQ(l.Find("Btn_ToFile")->visible, state == 1) << side << state;
      EXPECT_EQ(l.Find("N_File")->caption, "文件");
    }
  }
}

TEST(CommandState, AllCommandsSideShowsAndEnablesEverythingButTheBackButton) {
  TCommandLayout l = SmallLayout();
  TModeInputs mode;
  mode.fileState = 255;
  // Side 2 ignores the missing entries and the final state and enables everything; only TbTSback
  // stays hidden.
  TCommandStateResult r = ApplyCommandState(l, 0, 2, mode, nullptr);
  EXPECT_TRUE(r.reportMenusEnabled);
  for (const char* n : {"N_File", "N_OpenPrj", "nModify", "btn_save", "Btn_ToFile", "btn_PDF"}) {
    EXPECT_TRUE(l.Find(n)->visible) << n;
    EXPECT_TRUE(l.Find(n)->enabled) << n;
  }
  EXPECT_FALSE(l.Find("TbTSback")->visible);
}

TEST(CommandState, ViewOnlyDisablesOnlyItsListOnTopOfTheCurrentState) {
  IniFile ini = EverythingOn();
  TCommandLayout l = SmallLayout();
  TModeInputs mode;
  mode.fileState = 254;
  // The first call sets the normal bid-side state; the second, with side 3, only disables its own
  // list on top of it.
  ApplyCommandState(l, 1, 1, mode, &ini);
  TCommandStateResult r = ApplyCommandState(l, 1, 3, mode, &ini);
  EXPECT_TRUE(r.viewOnly);
  EXPECT_FALSE(l.Find("btn_save")->enabled);
  EXPECT_FALSE(l.Find("Btn_CheckMark")->enabled);
  EXPECT_FALSE(l.Find("Btn_ToFile")->enabled);
  EXPECT_FALSE(l.Find("N_WriteData")->enabled);
  EXPECT_FALSE(l.Find("Men_Save")->enabled);
  EXPECT_TRUE(l.Find("N_OpenPrj")->enabled);
  EXPECT_TRUE(l.Find("Btn_Exit")->enabled);
  // View-only changes enabled only, so visibility from the first call stays.
  EXPECT_TRUE(l.Find("Btn_ToFile")->visible);
}

TEST(CommandState, GenerateAndPdfButtonsFollowTheTable) {
  IniFile ini = EverythingOn();
  struct Case {
    int side, state, fileState;
    bool needMend, zbs;
    bool toFileVisible, toFileEnabled;
    const char* toFileCaption;
    bool pdfVisible, pdfEnabled;
  } cases[] = {
      // tender, no project: both hidden
      {0, 0, 0, false, false, false, true, "Btn_ToFile!", false, true},
      // tender project: generate the tender file
      {0, 1, 0, false, false, true, true, "生成招标文件", true, true},
      // tender file exists: hidden unless NeedMend, then it offers supplement files
      {0, 1, 1, false, false, false, true, "生成补充文件", true, true},
      {0, 1, 3, true, false, true, true, "生成补充文件", true, true},
      // package edition: the PDF button shows, enabled once a file was generated
      {0, 1, 0, false, true, true, true, "生成招标文件", true, false},
      {0, 1, 1, false, true, false, true, "生成补充文件", true, true},
      // bid side
      {1, 0, 254, false, false, false, true, "Btn_ToFile!", true, true},
      {1, 1, 254, false, false, true, true, "生成投标文件", true, true},
      {1, 1, 255, false, false, true, true, "生成投标文件", true, true},
      {1, 1, 254, false, true, true, true, "生成投标文件", true, false},
      {1, 1, 255, false, true, true, false, "生成投标文件", true, true},
  };
  // Each case starts from a fresh layout so no earlier case carries over.
  for (const auto& c : cases) {
    TCommandLayout l = SmallLayout();
    TModeInputs mode;
    mode.fileState = uint8_t(c.fileState);
    mode.needMend = c.needMend;
    mode.fileToZBS = c.zbs;
    ApplyCommandState(l, c.state, c.side, mode, &ini);
    const auto* f = l.Find("Btn_ToFile");
    const auto* p = l.Find("btn_PDF");
    std::string what = "side " + std::to_string(c.side) + " state " + std::to_string(c.state) +
                       " fs " + std::to_string(c.fileState) + (c.needMend ? " mend" : "") +
                       (c.zbs ? " zbs" : "");
    EXPECT_EQ(f->visible, c.toFileVisible) << what;
    EXPECT_EQ(f->enabled, c.toFileEnabled) << what;
    // In the hidden cases the caption stays "Btn_ToFile!", from the entries, since the table
    // overrides only in the shown cases.
    EXPECT_EQ(f->caption, c.toFileCaption) << what;
    EXPECT_EQ(p->visible, c.pdfVisible) << what;
    EXPECT_EQ(p->enabled, c.pdfEnabled) << what;
    EXPECT_FALSE(l.Find("TbTSback")->visible) << what;
  }
}

// Tender side: FileState 0 is the project, 1 the file, 2..253 a supplement numbered FileState - 1
// (3 gives [2]); bid side: 254 is the project and others the file; only BillStandard "0" counts as
// national.
TEST(StatusText, WordsBySideStateAndStandard) {
  struct Case {
    bool tender;
    int fileState;
    const char* standard;
    const char* expected;
  } cases[] = {
      {true, 0, "0", "当前状态：招标工程  国标  "},
      {true, 1, "1", "当前状态：招标文件  非国标  "},
      {true, 3, "1", "当前状态：补丁文件[2]  非国标  "},
      {true, 253, "0", "当前状态：补丁文件[252]  国标  "},
      {false, 254, "0", "当前状态：投标工程  国标  "},
      {false, 255, "", "当前状态：投标文件  非国标  "},
      {false, 0, "1", "当前状态：投标文件  非国标  "},
  };
  for (const auto& c : cases) {
    TsetInfo info;
    info.TenderSide = c.tender;
    info.FileState = uint8_t(c.fileState);
    info.BillStandard = c.standard;
    EXPECT_EQ(StatusText(info), c.expected);
  }
  EXPECT_EQ(ProgressMarks(0), "");
  // One mark per unit: 3 gives three marks, 0 an empty string.
  EXPECT_EQ(ProgressMarks(3), "■■■");
}

TEST(MenuSet, RowsDefaultToTheCurrentCaptionAndUncheckedThenRoundTrip) {
  test::ProgramFolder app;
  const std::string path = MenuSetIniPath(app.path());
  TCommandLayout l = SmallLayout();
  {
    IniFile ini(path);
    ini.WriteString("tb_new", "Btn_ExitCaption", "离开");
    ini.WriteBool("tb_new", "Btn_ExitVisible", true);
    // Each row defaults to the control's current caption with visible and enabled false in all
    // four settings, unless the file has a key.
    std::vector<TMenuSetRow> rows = BuildMenuSetRows(l, ini);
    // toolbar first, then menus with their children
    ASSERT_EQ(rows.size(), l.toolbar.size() + l.menus.size());
    EXPECT_EQ(rows[0].name, "btn_save");
    const TMenuSetRow& file = rows[l.toolbar.size()];
    EXPECT_EQ(file.name, "N_File");
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].name, "N_OpenPrj");
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(file.children[0].settings[s].caption, "打开");
      EXPECT_FALSE(file.children[0].settings[s].visible);
      EXPECT_FALSE(file.children[0].settings[s].enabled);
    }
    // rows[5] is Btn_Exit, the sixth toolbar button; msTbNew selects its tb_new settings.
    const TMenuSetRow& exit = rows[5];
    EXPECT_EQ(exit.settings[msTbNew].caption, "离开");
    EXPECT_TRUE(exit.settings[msTbNew].visible);
    EXPECT_EQ(exit.settings[msZbNew].caption, "退出");
    WriteMenuSetRows(rows, ini);
    // UpdateFile writes to disk; the checks below read the file through a new IniFile.
    ASSERT_TRUE(ini.UpdateFile());
  }
  IniFile back(path);
  for (const char* section : kMenuSetSections) {
    EXPECT_TRUE(back.ValueExists(section, "N_OpenPrjCaption")) << section;
    EXPECT_EQ(back.ReadString(section, "N_OpenPrjVisible"), "0");
    EXPECT_EQ(back.ReadString(section, "N_OpenPrjEnabled"), "0");
    // The report item without a name lands under the bare keys.
    EXPECT_EQ(back.ReadString(section, "Caption"), "某报表");
  }
  // Flags are written as "1" and "0".
  EXPECT_EQ(back.ReadString("tb_new", "Btn_ExitVisible"), "1");
  // The sections are written with exactly these names.
  std::vector<std::string> sections = back.ReadSections();
  EXPECT_EQ(sections,
            (std::vector<std::string>{"tb_new", "Zb_initialize", "Zb_New", "Tb_initialize"}));
}

}  // namespace
}  // namespace tl
