/*
 * Starts the application and shows a startup failure in a critical message box as plain text. On
 * success it runs the event loop, then destroys the main window before finalizing the context.
 */
#include <QMessageBox>
#include <QString>

#include "tenderloom/app/app_start.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/file_dialog_rules.h"
#include "tenderloom/ui/main_window/application.h"

int main(int argc, char** argv) {
  tl::TApplication app(argc, argv);
  tl::StartResult start = tl::StartTenderloom(argc, argv);
  if (!start.mainWindow) {
    if (start.anotherInstance) return 0;
    // A second instance exits silently with 0. The missing-PDF-component reason, or an empty one,
    // shows no box, but the exit code is still 1.
    if (!start.error.empty() && start.error != tl::kPdfComponentMissingText) {
      // Plain text: the reason may carry a folder or file name.
      QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"), QString(), QMessageBox::Ok);
      box.setTextFormat(Qt::PlainText);
      box.setText(QString::fromStdString(start.error));
      box.exec();
    }
    return 1;
  }
  app.SetExceptionHandling(start.ctx.get(), start.io.get());
  start.mainWindow->show();
  const int code = app.exec();
  start.mainWindow.reset();
  start.ctx->Finalize();
  return code;
}
