// Roles: the rule editor program. Its one window edits rule files and tries rules on section
// files; closing the window ends the program.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "roles/ui/role_editor.h"
#include "tenderloom/base/app_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  // The open dialog starts in the program folder, where the shipped rule folders lie.
  tl::TRoleEditor editor(QString::fromStdString(tl::ResolveAppPath()));
  editor.showMaximized();
  return app.exec();
}
