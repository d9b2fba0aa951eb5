// The progress form while the check-result window runs the engine over a real (generated)
// project: shown with a count that rises level by level, other events keep being served while
// the engine works, and the form is gone before the result is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/project_gen.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/progress_watcher.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class CheckProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SharedApp("checks_ui_tests");
    root_ = test::MakeFreshTempFolder("tl_checkprogress_");
    app_ = root_ + "app/";
    fs::create_directories(app_);
    bench::TGenSize size;
    size.units = 2;
    size.specialties = 3;
    size.billRows = 300;
    bench::TGenResult gen;
    std::string error;
    ASSERT_TRUE(bench::GenerateProject(root_ + "work", size, gen, &error)) << error;
    work_ = root_ + "work/" + gen.stem + "/";
    fs::copy_file(root_ + "work/" + gen.stem + ".ids", work_ + "Temp.ids");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(root_ + "work/" + gen.stem + ".idx", bytes));
    TIndexFileData index;
    ASSERT_TRUE(DecodeIndexFile(bytes, index));
    project_.Name = "生成工程";
    for (size_t u = 0; u < index.tree.UnitCount(); ++u) {
      auto* un = index.tree.Unit(u);
      TCheckUnitRecord ur{un->unit->UnitName, 1, un->unit->UnitId, {}};
      for (auto& sp : un->children)
        ur.Singles.push_back({sp->specialty->SpecialtyName, 1, sp->specialty->SpecialtyType,
                              sp->specialty->FileId});
      project_.Units.push_back(ur);
    }
    ASSERT_EQ(project_.Units.size(), 2u);
    // One calculation rule over every bill row of each discipline.
    const std::string folder = RuleFolder(app_, RuleRunKind::Calculate, false);
    fs::create_directories(folder);
    TGroup g;
    g.Name = "清单合价-工程量×综合单价";
    g.Domain = 12;
    g.Expression = "SumPrice := Amount * UnitPrice";
    g.Range = 0.001;
    g.Digit = 2;
    g.Checked = 1;
    for (int d = 1; d <= 7; ++d)
      ASSERT_TRUE(ExportRuleFile(folder + DisciplineRuleFileName(d), {g}, 4.0f));
  }
  void TearDown() override { test::RemoveTempFolder(root_); }

  std::string root_, app_, work_;
  TCheckProjectRecord project_;
  ScriptedUserIO io_;
};

TEST_F(CheckProgress, TheCalculationShowsTheFormWithARisingCountAndClosesItBeforeTheResult) {
  TCheckResultEnv env;
  env.Request.AppPath = app_;
  env.Request.Mode = 0;
  env.Request.CheckFolder = app_ + "CGS/";
  env.Request.WorkingFolder = work_;
  env.Request.ProjectFolder = work_;
  env.Request.Project = project_;
  env.UserIO = &io_;  // the engine itself (RunCheck) runs: no replacement of env.Run
  // The program's progress form, as the main window's 计算 gives it.
  env.MakeProgress = [](QWidget* owner, const std::string& caption) {
    auto form = std::make_unique<TProcessBar>(owner, caption);
    form->Bar()->setFormat("%v/%m");
    return std::unique_ptr<IProgress>(std::move(form));
  };

  test::ProgressWatcher watcher;

  bool formGoneAtResult = false;
  QString state;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* form = qobject_cast<TfrmCheckResult*>(QApplication::activeModalWidget());
    if (!form || !form->RunDone()) return;
    poll->stop();
    poll->deleteLater();
    formGoneAtResult = form->findChild<TProcessBar*>() == nullptr;
    state = form->findChild<QLabel*>("StatePane")->text();
    QTest::mouseClick(form->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  poll->start(20);
  EXPECT_FALSE(ShowCheckResult(std::move(env)));

  EXPECT_EQ(state, "完成");
  EXPECT_EQ(watcher.forms, 1);
  // Two units of three specialties: each specialty is started twice, each unit once, then the
  // whole project: 15 steps.
  ASSERT_EQ(watcher.samples.size(), 15u);
  for (size_t i = 0; i < watcher.samples.size(); ++i) {
    const test::ProgressWatcher::Sample& s = watcher.samples[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.maximum, 15);
    EXPECT_EQ(s.value, int(i) + 1);
    EXPECT_EQ(s.shownText, QString("%1/15").arg(i + 1));
    EXPECT_TRUE(s.caption.startsWith("正在计算：")) << s.caption.toStdString();
  }
  EXPECT_EQ(watcher.samples.back().caption, "正在计算：整体工程...");
  // Timer events were served between the first and the last step, while the engine ran.
  EXPECT_GT(watcher.samples.back().ticks, watcher.samples.front().ticks);
  EXPECT_TRUE(formGoneAtResult);
}

}  // namespace
}  // namespace tl
