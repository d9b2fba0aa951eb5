#pragma once
// MenuSet.ini: caption, visibility and enabled state of every toolbar button, every top-level
// main-menu item and each of its direct children, for the two sides (tender, bid) and the two
// states (no project, project open). Keys per control named N: N + "Caption", N + "Visible",
// N + "Enabled" (Booleans as 1 and 0). Reading defaults: the control's current caption,
// hidden, disabled.
#include <array>
#include <string>
#include <vector>

namespace tl {

class IniFile;

inline constexpr const char* kMenuSetIniName = "MenuSet.ini";

// The four sections, written exactly so, in the order the settings window shows them.
enum TMenuSetSection { msZbInitialize = 0, msZbNew = 1, msTbInitialize = 2, msTbNew = 3 };
inline constexpr std::array<const char*, 4> kMenuSetSections = {"Zb_initialize", "Zb_New",
                                                                "Tb_initialize", "tb_new"};

// One command control as the state machine and the settings window see it: the menu item or
// toolbar button with its component name (empty for items made at run time).
struct TCommandControl {
  std::string name;
  std::string caption;
  bool visible = true;
  bool enabled = true;
  int tag = 0;  // 1: editing command, locked while the open project is final
};

// A top-level main-menu item and its direct children (deeper levels are not covered).
struct TCommandMenu {
  TCommandControl item;
  std::vector<TCommandControl> children;
};

// The controls MenuSet.ini covers, in menu order and toolbar order.
struct TCommandLayout {
  std::vector<TCommandMenu> menus;
  std::vector<TCommandControl> toolbar;

  // The first control (menu item, child, or button, in that order) with this name; null when
  // none or the name is empty.
  TCommandControl* Find(const std::string& name);
  const TCommandControl* Find(const std::string& name) const;
};

struct TMenuSetting {
  std::string caption;
  bool visible = false;
  bool enabled = false;
};

// The full path of MenuSet.ini in `appPath` (an existing file whose name differs only in
// letter case is used).
std::string MenuSetIniPath(const std::string& appPath);

TMenuSetting ReadMenuSetting(const IniFile& ini, const std::string& section,
                             const std::string& name, const std::string& defaultCaption);
void WriteMenuSetting(IniFile& ini, const std::string& section, const std::string& name,
                      const TMenuSetting& setting);

// One row of the settings window: a control and its four settings.
struct TMenuSetRow {
  std::string name;
  std::array<TMenuSetting, 4> settings;  // by TMenuSetSection
  std::vector<TMenuSetRow> children;
};

// Rows in the window's order: every toolbar button, then every top-level menu item with its
// direct children under it. Captions default to the control's current caption.
std::vector<TMenuSetRow> BuildMenuSetRows(const TCommandLayout& layout, const IniFile& ini);
// Writes every row (tree order) into the four sections of `ini` (in memory; the caller saves).
void WriteMenuSetRows(const std::vector<TMenuSetRow>& rows, IniFile& ini);

}  // namespace tl
