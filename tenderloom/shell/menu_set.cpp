/*
 * Maps the command layout to MenuSet.ini settings rows and back. BuildMenuSetRows turns each
 * control into a row holding one TMenuSetting per section, read through ReadMenuSetting.
 * WriteMenuSetRows walks the rows parent-first and writes the same three keys per section, so a
 * read followed by a write uses matching key names.
 */
#include "tenderloom/shell/menu_set.h"

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"

namespace tl {

TCommandControl* TCommandLayout::Find(const std::string& name) {
  // The non-const overload reuses the const search; removing const is allowed because this object
  // is non-const.
  return const_cast<TCommandControl*>(static_cast<const TCommandLayout*>(this)->Find(name));
}

const TCommandControl* TCommandLayout::Find(const std::string& name) const {
  // Controls made at run time have empty names, so an empty name never matches them.
  if (name.empty()) return nullptr;
  // Each menu item is checked before its children and before the next menu, and toolbar buttons
  // come last. With duplicate names, the first in this order wins.
  for (const auto& m : menus) {
    if (m.item.name == name) return &m.item;
    for (const auto& c : m.children)
      if (c.name == name) return &c;
  }
  for (const auto& b : toolbar)
    if (b.name == name) return &b;
  return nullptr;
}

std::string MenuSetIniPath(const std::string& appPath) {
  // An existing file whose name differs only in letter case is used instead of creating a second
  // one.
  if (auto found = FindFileNoCase(appPath, kMenuSetIniName)) return *found;
  return appPath + kMenuSetIniName;
}

TMenuSetting ReadMenuSetting(const IniFile& ini, const std::string& section,
                             const std::string& name, const std::string& defaultCaption) {
  TMenuSetting s;
  s.caption = ini.ReadString(section, name + "Caption", defaultCaption);
  // Missing keys give a hidden, disabled control whose caption is defaultCaption.
  s.visible = ini.ReadBool(section, name + "Visible", false);
  s.enabled = ini.ReadBool(section, name + "Enabled", false);
  return s;
}

void WriteMenuSetting(IniFile& ini, const std::string& section, const std::string& name,
                      const TMenuSetting& setting) {
  ini.WriteString(section, name + "Caption", setting.caption);
  ini.WriteBool(section, name + "Visible", setting.visible);
  ini.WriteBool(section, name + "Enabled", setting.enabled);
}

namespace {

TMenuSetRow RowFor(const TCommandControl& c, const IniFile& ini) {
  TMenuSetRow row;
  row.name = c.name;
  for (size_t i = 0; i < kMenuSetSections.size(); ++i)
    row.settings[i] = ReadMenuSetting(ini, kMenuSetSections[i], c.name, c.caption);
  return row;
}

void WriteRow(const TMenuSetRow& row, IniFile& ini) {
  for (size_t i = 0; i < kMenuSetSections.size(); ++i)
    WriteMenuSetting(ini, kMenuSetSections[i], row.name, row.settings[i]);
  // Each parent is written before its children, and the recursion covers any depth held in the
  // rows.
  for (const auto& child : row.children) WriteRow(child, ini);
}

}  // namespace

std::vector<TMenuSetRow> BuildMenuSetRows(const TCommandLayout& layout, const IniFile& ini) {
  std::vector<TMenuSetRow> rows;
  // Toolbar buttons come first, then menus, matching the window's order.
  for (const auto& b : layout.toolbar) rows.push_back(RowFor(b, ini));
  for (const auto& m : layout.menus) {
    TMenuSetRow row = RowFor(m.item, ini);
    for (const auto& c : m.children) row.children.push_back(RowFor(c, ini));
    rows.push_back(std::move(row));
  }
  return rows;
}

void WriteMenuSetRows(const std::vector<TMenuSetRow>& rows, IniFile& ini) {
  for (const auto& row : rows) WriteRow(row, ini);
}

}  // namespace tl
