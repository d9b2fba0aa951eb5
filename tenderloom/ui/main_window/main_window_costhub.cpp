// The main window's 导入造价枢纽电子标书: the open project window's bid-file import. It fills the
// whole project, so it runs from any focused node wherever the root's tree menu offers it.
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"

namespace tl {

void TfrmMain::TbbImportHCClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  if (!w->Session().BidFileImportOffered()) return;
  w->N8Click();
}

}  // namespace tl
