// The main window's 导入造价枢纽电子标书: the open project window's bid-file import, run only
// where that window's tree menu would offer it for the focused node.
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"

namespace tl {

void TfrmMain::TbbImportHCClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  const auto menu = s.NodeContextMenu(s.Tree.focused);
  if (!menu || !menu->N8.visible || !menu->N8.enabled) return;
  w->N8Click();
}

}  // namespace tl
