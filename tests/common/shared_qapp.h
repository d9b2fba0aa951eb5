#pragma once
// One QApplication for a whole test run, deleted by a test environment before static destruction
// begins (Qt's own statics are gone by then).
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

namespace tl::test {

inline QApplication*& SharedAppSlot() {
  static QApplication* app = nullptr;
  return app;
}

class SharedAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete SharedAppSlot();
    SharedAppSlot() = nullptr;
  }
};
inline ::testing::Environment* const kSharedAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedAppEnvironment);

// The run's application, made on first use under the program name `name`.
inline QApplication& SharedApp(const char* name) {
  static int argc = 1;
  static std::string programName;
  static char* argv[] = {nullptr, nullptr};
  QApplication*& app = SharedAppSlot();
  if (!app) {
    programName = name;
    argv[0] = programName.data();
    app = new QApplication(argc, argv);
  }
  return *app;
}

}  // namespace tl::test
