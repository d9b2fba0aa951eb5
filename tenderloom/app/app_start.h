#pragma once
// Program start-up shared by the executable and the window tests: the program folder, the
// single-instance rule, the settings and work folders, the splash, the title and the main
// window, in that order.
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/file_dialog_rules.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/widgets/qt_user_io.h"

namespace tl {

struct StartOptions {
  // The user interface for messages; null: Qt dialogs. Tests pass a scripted one.
  IUserIO* io = nullptr;
  TMainWindowOptions window;
  bool showSplash = true;
};

struct StartResult {
  std::string appPath;           // the program folder in use
  std::string error;             // why start-up stopped, when it did
  bool anotherInstance = false;  // ended because another instance runs
  std::string title;             // the application title
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<QtUserIO> qtIo;
  std::unique_ptr<TPathCheckedUserIO> io;  // every message and file dialog goes through it
  std::unique_ptr<TInstanceGuard> guard;   // held until the run ends
  std::unique_ptr<TfrmMain> mainWindow;    // null when start-up refused to go on; freed first
};

// Runs the start-up up to the main window (created, not yet shown). Needs a QApplication.
// `args` are the command-line arguments after the program name.
StartResult StartTenderloom(const std::vector<std::string>& args, StartOptions options = {});
StartResult StartTenderloom(int argc, char** argv, StartOptions options = {});

}  // namespace tl
