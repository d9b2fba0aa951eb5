#include "tenderloom/app/app_start.h"

#include <QMainWindow>
#include <QString>

#include "tenderloom/base/app_folder.h"

namespace tl {

StartResult StartTenderloom(int /*argc*/, char** /*argv*/) {
  StartResult r;
  r.appPath = ResolveAppPath();
  if (!SeedProgramFolder(ShippedDataDir(), r.appPath, &r.error)) return r;
  auto w = std::make_unique<QMainWindow>();
  w->setObjectName("frmMain");
  w->setWindowTitle(QString::fromUtf8("Tenderloom"));
  w->resize(1024, 700);
  r.mainWindow = std::move(w);
  return r;
}

}  // namespace tl
