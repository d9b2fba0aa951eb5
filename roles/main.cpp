// Roles: the rule editor program. Its one window edits rule files and tries rules on section
// files; closing the window ends the program.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "roles/ui/role_editor.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  tl::TRoleEditor editor;
  editor.showMaximized();
  return app.exec();
}
