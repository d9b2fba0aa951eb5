/*
 * Provides the QApplication subclass that catches exceptions escaping Qt event delivery, and
 * RunGuarded, which does the same for a single command. Both send the exception to
 * ApplicationEventsException. That function drops exceptions the classifier marks Ignore.
 * Otherwise it reports the exception once, either through the application handler when a context
 * and IUserIO have been set or to stderr when they have not. It then restores the cursor and ends
 * the event loop with exit code 1.
 */
#include "tenderloom/ui/main_window/application.h"

#include <QCursor>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "tenderloom/shell/error_records.h"
#include "tenderloom/ui/widgets/qt_chinese.h"

namespace tl {

bool InstallQtTranslations(QCoreApplication& app) {
  return InstallChineseQt(app);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  if (!InstallQtTranslations(*this))
    std::fprintf(
        stderr, "Qt's Chinese texts (qtbase_zh_CN.qm) were not found; Qt's dialogs show English\n");
}

void TApplication::SetExceptionHandling(AppContext* ctx, IUserIO* io) {
  ctx_ = ctx;
  io_ = io;
}

// An exception is not allowed to leave notify; the event then counts as unhandled and false is
// returned.
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ApplicationEventsException(&e);
  } catch (...) {
    ApplicationEventsException(nullptr);
  }
  return false;
}

bool TApplication::ApplicationEventsException(const std::exception* e) {
  if (ClassifyException(e) == ExceptionVerdict::Ignore) return false;
  // After the first fatal exception, later ones are only reported as ending the program; no second
  // message is shown.
  if (terminating_) return true;  // one message is enough while the program ends
  terminating_ = true;
  if (ctx_ && io_) {
    HandleApplicationException(*ctx_, *io_, e);
  } else {
    std::fprintf(stderr, "%s\n", ExceptionRecordText(e).c_str());
  }
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // Ends a running loop now; the queued call also ends a loop that has not started yet.
  QCoreApplication::exit(1);
  QTimer::singleShot(0, this, [] { QCoreApplication::exit(1); });
  return true;
}

bool RunGuarded(const std::function<void()>& command) {
  auto handle = [](const std::exception* e) {
    // qobject_cast returns null when there is no application or it is not a TApplication; the
    // fallback then writes the record to stderr.
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
      app->ApplicationEventsException(e);
    } else {
      std::fprintf(stderr, "%s\n", ExceptionRecordText(e).c_str());
    }
  };
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    handle(&e);
  } catch (...) {
    handle(nullptr);
  }
  return false;
}

}  // namespace tl
