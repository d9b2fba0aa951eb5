#pragma once
// Program start-up shared by the executable and the window tests.
#include <memory>
#include <string>

class QMainWindow;

namespace tl {

struct StartResult {
  std::unique_ptr<QMainWindow> mainWindow;  // null when start-up refused to go on
  std::string appPath;                      // the program folder in use
  std::string error;                        // why start-up stopped, when it did
};

// Resolves and seeds the program folder, then creates the main window (not yet shown).
// Needs a QApplication.
StartResult StartTenderloom(int argc, char** argv);

}  // namespace tl
