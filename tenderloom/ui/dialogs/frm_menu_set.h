#pragma once
// Tfm_SetBtnMenu ("设置按钮及菜单"): every toolbar button, top-level menu item and direct child
// with its caption, visibility and enabled state in each of the four MenuSet.ini sections, in
// one editable grid; OK writes the grid back into MenuSet.ini and closes the window. A save that
// fails (a file put at MenuSet.ini's place that is not the program's) is told and the window
// stays open with the user's edits, for another OK once the place is mended, or 取消.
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
  // Fills the grid from `iniPath` as it stands at creation. A failed save on OK is told through
  // `io` (none: not told).
  Tfm_SetBtnMenu(const TCommandLayout& layout, const std::string& iniPath,
                 QWidget* parent = nullptr, IUserIO* io = nullptr);
  ~Tfm_SetBtnMenu() override;

  QTreeWidget* Grid() const { return grid_; }
  // The grid's rows as settings (tree order).
  std::vector<TMenuSetRow> Rows() const;
  // Writes every row into the four sections of the file as it stands now and saves it (temporary
  // file + rename); a place that is not the program's is refused (false, `error` saying why).
  bool WriteBack(std::string* error = nullptr);

 private:
  void AddRow(QTreeWidgetItem* parent, const TMenuSetRow& row);
  void BtnOKClick();
  QTreeWidget* grid_ = nullptr;
  IUserIO* io_ = nullptr;
  std::unique_ptr<IniFile> ini_;
  std::string path_;
};

// Shows the window modally over MenuSet.ini in `appPath`; OK writes it (a failed save is reported
// through `io` and the window stays open). A MenuSet.ini that is not the program's (a link,
// another user's file, a file bound there) is refused before the window shows: its values would
// untick every menu. True when it closed with OK, the file written.
bool EditMenuSettings(QWidget* parent, IUserIO& io, const TCommandLayout& layout,
                      const std::string& appPath);

}  // namespace tl
