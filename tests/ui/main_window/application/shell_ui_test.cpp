// Offscreen tests of the progress window and the application-level exception handling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_exceptions.h"
#include "tenderloom/ui/main_window/application.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/ui/widgets/qt_user_io.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Holds the one application object that every test shares, in a function-local static, so that
// App, FreshApp and the environment's TearDown all reach the same slot; it is empty until App
// first fills it.
std::unique_ptr<TApplication>& AppSlot() {
  static std::unique_ptr<TApplication> app;
  return app;
}

// The application goes before static destruction begins: Qt's own statics made while it was
// built are gone by then.
class AppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { AppSlot().reset(); }
};
::testing::Environment* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Builds the application on the first call and returns that same object after that. argc and argv
// are static because a Qt application keeps referring to them for as long as it lives.
TApplication& App() {
  static int argc = 1;
  static char name[] = "shell_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!AppSlot()) AppSlot() = std::make_unique<TApplication>(argc, argv);
  return *AppSlot();
}

// A new application object: once the handler has ended the program, that holds for the rest of
// the object's life, so each handler test starts from one of its own.
TApplication& FreshApp() {
  // The old application is destroyed before the new one is built, because Qt allows only one
  // application object at a time.
  AppSlot().reset();
  return App();
}

// A fresh temporary folder made when the object is built and removed again when it is destroyed.
struct TempDir {
  ~TempDir() { test::RemoveTempFolder(path); }
  std::string path = test::MakeFreshTempFolder("tl_shell_ui_");
};

TEST(ProcessBar, WindowShape) {
  App();
  TProcessBar bar(nullptr, "正在导入");
  // The window has a fixed size and starts hidden until SetTotal is called.
  EXPECT_EQ(bar.size(), QSize(371, 40));
  EXPECT_TRUE(bar.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(bar.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(bar.findChild<QLabel*>("cxLblCaption"), bar.CaptionLabel());
  EXPECT_EQ(bar.findChild<QProgressBar*>("RzProgressBar"), bar.Bar());
  EXPECT_EQ(bar.CaptionLabel()->text(), QString::fromUtf8("正在导入"));
  EXPECT_TRUE(bar.CaptionLabel()->font().bold());
  EXPECT_EQ(bar.CaptionLabel()->font().pixelSize(), 12);
}

TEST(ProcessBar, ShownByTotalAndClamped) {
  App();
  TProcessBar bar(nullptr, "检查");
  IProgress& p = bar;
  p.SetTotal(500);
  EXPECT_TRUE(bar.isVisible());
  // After SetPercent(100), the -5 and the 150 below both leave the value at 100.
  p.SetPercent(100);  // parts, not a share: one fifth of 500
  EXPECT_EQ(bar.Bar()->maximum(), 500);
  EXPECT_EQ(bar.Bar()->value(), 100);
  p.SetPercent(-5);
  EXPECT_EQ(bar.Bar()->value(), 100);
  p.SetPercent(150);
  EXPECT_EQ(bar.Bar()->value(), 100);
  // With a total of 3, two single steps give 2. Step(5) would go past the total, so the bar stops
  // at its maximum of 3.
  p.SetTotal(3);
  p.Step();
  bar.StepIt();
  EXPECT_EQ(bar.Bar()->value(), 2);
  p.Step(5);
  EXPECT_EQ(bar.Bar()->value(), 3);  // beyond the total shows full
  p.SetCaption("第二步");
  EXPECT_EQ(bar.CaptionLabel()->text(), QString::fromUtf8("第二步"));
}

// With an empty caption, the label stays hidden even after SetTotal shows the window, and a later
// SetCaption is ignored.
TEST(ProcessBar, EmptyCaptionKeepsLabelHidden) {
  App();
  TProcessBar bar(nullptr, "");
  bar.SetTotal(10);
  EXPECT_FALSE(bar.CaptionLabel()->isVisible());
  bar.SetCaption("忽略");
  EXPECT_TRUE(bar.CaptionLabel()->text().isEmpty());
  EXPECT_FALSE(bar.CaptionLabel()->isVisible());
}

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
 public:
  std::function<void()> raise;
  // Only QEvent::User calls raise, so raise must be set before such an event is sent.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) raise();
    return QObject::event(e);
  }
};

// sendEvent delivers the event at once, so the exception reaches the handler before the checks. It
// shows one message, records "type:message" with a count of 1 in ErrorMessage.ini, and marks the
// application as ending, so exec returns 1.
TEST(ApplicationHandler, EscapingExceptionIsShownRecordedAndEndsTheProgram) {
  TApplication& app = FreshApp();
  TempDir dir;
  AppContext ctx(dir.path, dir.path + "cache");
  ScriptedUserIO io;
  app.SetExceptionHandling(&ctx, &io);
  Thrower t;
  t.raise = [] { throw std::runtime_error("boom"); };
  QEvent ev(QEvent::User);
  QCoreApplication::sendEvent(&t, &ev);
  EXPECT_TRUE(app.Terminating());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "软件发生一个异常，请重新尝试。如果问题还存在，请与软件供应商联系！");
  IniFile ini(dir.path + "ErrorMessage.ini");
  EXPECT_EQ(ini.ReadInteger("ErrorMessage", "Count", 0), 1);
  EXPECT_EQ(ini.ReadString("ErrorMessage", "Memo1"), "runtime_error:boom");

  // The event loop ends with a failure code.
  EXPECT_EQ(app.exec(), 1);
  // Clears the handling so the application no longer points at ctx and io, which are locals
  // destroyed when the test ends.
  app.SetExceptionHandling(nullptr, nullptr);
}

// A database error is passed over silently: nothing is shown, no file is written, and the program
// goes on.
TEST(ApplicationHandler, DatabaseErrorInAGridDoesNotEndTheProgram) {
  TApplication& app = FreshApp();
  TempDir dir;
  AppContext ctx(dir.path, dir.path + "cache");
  ScriptedUserIO io;
  app.SetExceptionHandling(&ctx, &io);
  Thrower t;
  t.raise = [] { throw EDatabaseError("Field 'Code' must have a value"); };
  QEvent ev(QEvent::User);
  QCoreApplication::sendEvent(&t, &ev);
  EXPECT_FALSE(app.Terminating());
  EXPECT_TRUE(io.shown.empty());
  EXPECT_FALSE(fs::exists(dir.path + "ErrorMessage.ini"));
  app.SetExceptionHandling(nullptr, nullptr);
}

// RunGuarded returns true when the command throws nothing. An input error returns false and the
// program goes on. A thrown value that is not an exception type also returns false, but it ends
// the program and is recorded as "Exception:unknown exception".
TEST(ApplicationHandler, CommandWrapper) {
  TApplication& app = FreshApp();
  TempDir dir;
  AppContext ctx(dir.path, dir.path + "cache");
  ScriptedUserIO io;
  app.SetExceptionHandling(&ctx, &io);
  EXPECT_TRUE(RunGuarded([] {}));
  EXPECT_FALSE(RunGuarded([] { throw EdxEditInvalidInput("bad"); }));
  EXPECT_FALSE(app.Terminating());
  EXPECT_FALSE(RunGuarded([] { throw 42; }));
  EXPECT_TRUE(app.Terminating());
  EXPECT_EQ(IniFile(dir.path + "ErrorMessage.ini").ReadString("ErrorMessage", "Memo1"),
            "Exception:unknown exception");
  app.SetExceptionHandling(nullptr, nullptr);
}

// Each "description|patterns" pair becomes "description (patterns)", with ';' between patterns
// turned into spaces and the pairs joined by ";;".
TEST(QtUserIO, FilterTranslation) {
  EXPECT_EQ(QtUserIO::QtFilter("XML文件(*.XML)|*.XML"),
            QString::fromUtf8("XML文件(*.XML) (*.XML)"));
  EXPECT_EQ(QtUserIO::QtFilter("工程|*.LH;*.LHZ|全部|*.*"),
            QString::fromUtf8("工程 (*.LH *.LHZ);;全部 (*.*)"));
}

}  // namespace
}  // namespace tl
