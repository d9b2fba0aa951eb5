// Roles: the rule editor program. Its one window edits rule files and tries rules on section
// files; closing the window ends the program.
#include <QApplication>

#include "roles/ui/role_editor.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/ui/widgets/qt_chinese.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tl::InstallChineseQt(app);  // Qt's own dialogs and buttons in Chinese
  // The open dialog starts in the program folder, where the shipped rule folders lie.
  tl::TRoleEditor editor(QString::fromStdString(tl::ResolveAppPath()));
  editor.showMaximized();
  return app.exec();
}
