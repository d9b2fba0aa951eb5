// The main window's save commands: 保存 in the File menu (Men_Save), 保存标书 (N_2) and the
// toolbar's 保存 (btn_save) save the open project as its project file while its window stays
// open. In the package edition the save also writes the opened tender-platform document's data
// into the program folder's Version.ini (WriteTenderFileInfo).
#include <QAction>

#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/base_zb_file.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"

namespace tl {

void TfrmMain::InstallTenderFileInfo(TFrmChild& w) {
  if (w.SaveServices.WriteTenderFileInfo) return;
  w.SaveServices.WriteTenderFileInfo = [this](const std::string& document) {
    return WriteTenderFileInfo(io_, ctx_.AppPath(), ctx_.WorkDir(), document,
                               options_.edfLibraryPath);
  };
}

void TfrmMain::ConnectSaveCommands() {
  if (QAction* a = Action("Men_Save"))
    connect(a, &QAction::triggered, this, &TfrmMain::Men_SaveClick);
  if (QAction* a = Action("btn_save"))
    connect(a, &QAction::triggered, this, &TfrmMain::btn_saveClick);
  if (QAction* a = Action("N_2")) connect(a, &QAction::triggered, this, &TfrmMain::N_2Click);
}

bool TfrmMain::SaveOpenProject() {
  TFrmChild* w = ProjectWindow();
  if (!w) return false;
  // A cell still being typed in belongs to the save: a toolbar button or a menu item does not
  // take the focus from the grid, so its editor would otherwise stay open with the text unstored.
  w->EndGridEdit();
  InstallTenderFileInfo(*w);
  return SaveProject(w->Session(), w->SaveServices, true, false, "", true, ".LH");
}

void TfrmMain::Men_SaveClick() {
  SaveOpenProject();
}

void TfrmMain::N_2Click() {
  SaveOpenProject();
}

void TfrmMain::btn_saveClick() {
  // The bid edition's button saves the bid project, as its File menu's 保存标书 does.
  if (!ctx_.setInfo.TenderSide) {
    N_2Click();
    return;
  }
  // A second click while the save runs (its messages keep events flowing) would start another.
  QAction* button = Action("btn_save");
  const bool wasEnabled = button && button->isEnabled();
  if (button) button->setEnabled(false);
  SaveOpenProject();
  if (button && wasEnabled) button->setEnabled(true);
}

}  // namespace tl
