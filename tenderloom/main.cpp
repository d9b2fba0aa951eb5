#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include "tenderloom/app/app_start.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tl::StartResult start = tl::StartTenderloom(argc, argv);
  if (!start.mainWindow) {
    if (!start.error.empty())
      QMessageBox::critical(nullptr, QString::fromUtf8("错误"), QString::fromStdString(start.error));
    return 1;
  }
  start.mainWindow->show();
  return app.exec();
}
