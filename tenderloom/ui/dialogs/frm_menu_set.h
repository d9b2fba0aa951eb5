#pragma once
// Tfm_SetBtnMenu ("设置按钮及菜单"): every toolbar button, top-level menu item and direct child
// with its caption, visibility and enabled state in each of the four MenuSet.ini sections, in
// one editable grid; OK writes the grid back into MenuSet.ini.
#include <QDialog>
#include <memory>
#include <string>

#include "tenderloom/shell/menu_set.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class IniFile;
class IUserIO;

// Column names of the grid, in order (13 columns).
extern const char* const kMenuSetColumnNames[13];

class Tfm_SetBtnMenu : public QDialog {
  Q_OBJECT
 public:
  // Keeps one ini object on `iniPath` from creation to destruction; fills the grid from it.
  Tfm_SetBtnMenu(const TCommandLayout& layout, const std::string& iniPath,
                 QWidget* parent = nullptr);
  ~Tfm_SetBtnMenu() override;

  QTreeWidget* Grid() const { return grid_; }
  // The grid's rows as settings (tree order).
  std::vector<TMenuSetRow> Rows() const;
  // Writes every row into the four sections and saves the file (temporary file + rename).
  bool WriteBack(std::string* error = nullptr);

 private:
  void AddRow(QTreeWidgetItem* parent, const TMenuSetRow& row);
  QTreeWidget* grid_ = nullptr;
  std::unique_ptr<IniFile> ini_;
};

// Shows the window modally; on OK writes MenuSet.ini in `appPath` (a failed save is reported
// through `io`). True when it closed with OK.
bool EditMenuSettings(QWidget* parent, IUserIO& io, const TCommandLayout& layout,
                      const std::string& appPath);

}  // namespace tl
