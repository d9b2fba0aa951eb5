#pragma once
// The application object: routes every exception that escapes an event handler or a command
// to the application-level handler, which drops database and grid-input errors and otherwise
// shows "软件发生一个异常…", records the exception in ErrorMessage.ini and ends the program
// (without saving the open project).
#include <QApplication>
#include <exception>
#include <functional>

namespace tl {

class AppContext;
class IUserIO;

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Installs Qt's Chinese texts (InstallQtTranslations) before any window exists.
  TApplication(int& argc, char** argv);

  // The context and the user interface the handler uses; set once both exist. Until then an
  // escaping exception is written to stderr and ends the program.
  void SetExceptionHandling(AppContext* ctx, IUserIO* io);

  bool notify(QObject* receiver, QEvent* event) override;

  // Handles one exception (null: one that is not a std::exception). Returns true when the
  // program is ending.
  bool ApplicationEventsException(const std::exception* e);

  bool Terminating() const { return terminating_; }

 private:
  AppContext* ctx_ = nullptr;
  IUserIO* io_ = nullptr;
  bool terminating_ = false;
};

// Loads Qt's own Chinese texts (the zh_CN catalogue of qtbase: message-box buttons, the file
// dialogs, the editors' context menus) into `app`. False, with Qt's texts left in English, when
// the catalogue is not installed.
bool InstallQtTranslations(QCoreApplication& app);

// Runs a command (a slot body); an exception it lets escape goes to the application-level
// handler of the running TApplication (without one: it is written to stderr). Returns false
// when the command ended with an exception.
bool RunGuarded(const std::function<void()>& command);

}  // namespace tl
