// The main window's batch-report commands offscreen: 报表输出 on the toolbar opens the batch form
// over the open project; 报表设置 in the file menu says it needs a project, and opens the report
// settings form over the mode's folder once one is open; the package edition's batch print is
// given to the generate command; a batch printed from the form shows the progress form, which
// paints each report's name and counts the reports done while they are made.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "tenderloom/reports/ui/fm_print_all_set.h"
#include "tenderloom/reports/ui/frm_report_set.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/reports/batch/batch_test_util.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

QApplication& App() {
  return SharedApp("report_commands_ui_tests");
}

// Clicks the menu item `name` of the main menu `menuName` as a user does: the menu opened, the
// item clicked.
void ClickMenuItem(TfrmMain& main, const char* menuName, const char* name) {
  QMenu* menu = main.Menu(menuName);
  ASSERT_NE(menu, nullptr);
  QAction* a = main.Action(name);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->isEnabled()) << name;
  menu->popup(main.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << menuName << " never showed";
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
}

// Runs `fn` on the modal window of type T once it is shown (polling, so menus opened meanwhile
// do not get in the way).
template <class T>
void WhenModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(w);
    }
  });
  timer->start();
}

TEST(MainWindowReportCommands, BatchFormAndReportSettingsOpenFromTheirControls) {
  App();
  SessionEnv env;
  ScriptedUserIO io;
  fs::copy_file(std::string(TL_SOURCE_DIR) + "/data-src/files/MenuSet.ini", env.app + "MenuSet.ini",
                fs::copy_options::overwrite_existing);
  reports::batchtest::WriteReport(env.app + "招标报表/", "封面", 1);
  reports::batchtest::WriteReport(env.app + "招标报表/", "清单", 1);
  TMainWindowOptions o;
  o.maximizeOnShow = false;
  TfrmMain main(*env.ctx, io, "t", o);
  ASSERT_TRUE(main.Created());
  main.show();
  EXPECT_TRUE(main.CommandAvailable("btnPrintAll"));
  EXPECT_TRUE(main.CommandAvailable("nReportSet"));
  EXPECT_TRUE(static_cast<bool>(main.BatchPrintReports));

  // Without a project (everything enabled): 报表设置 says a project is needed.
  main.SetCommandState(0, 2);
  ClickMenuItem(main, "N_File", "nReportSet");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "在打开工程的情况下才能进行设置！");

  TPrjAttri attri;
  attri.ProjectName = "体育馆";
  attri.PasswordDigest = PasswordDigestOf("1");
  ASSERT_TRUE(main.OpenProjectChild(&attri, ""));
  main.SetCommandState(1, 0);

  // 报表输出: the batch form over the project's tree and the tender folder's reports.
  QString title, rootText;
  int reports = -1;
  WhenModal<reports::TFm_PrintAllSet>([&](reports::TFm_PrintAllSet* f) {
    title = f->windowTitle();
    rootText = f->TreeListProject->topLevelItem(0)->text(0);
    reports = f->chklstCListBoxReport->count();
    QTest::mouseClick(f->btnBtn_Cancel, Qt::LeftButton);
  });
  QAction* printAll = main.Action("btnPrintAll");
  ASSERT_TRUE(printAll->isEnabled());
  QTest::mouseClick(main.findChild<QToolBar*>("ToolBar2")->widgetForAction(printAll),
                    Qt::LeftButton);
  EXPECT_EQ(title, "批量打印设置");
  EXPECT_EQ(rootText, "体育馆");
  EXPECT_EQ(reports, 2);

  // 报表设置 with the project open: the settings form over the same folder.
  int rows = -1;
  WhenModal<reports::TFrmu_ReportSet>([&](reports::TFrmu_ReportSet* f) {
    rows = f->dxTreeList3->topLevelItemCount();
    QTest::mouseClick(f->BtnCancel, Qt::LeftButton);
  });
  main.SetCommandState(1, 2);
  ClickMenuItem(main, "N_File", "nReportSet");
  EXPECT_EQ(rows, 2);

  io.answers = {Answer::No};
  main.N_ClosePrjClick();
  QApplication::processEvents();
}

// What the progress form showed each time its caption or its bar was painted: the caption, the
// reports done, the total.
struct ProgressWatch : QObject {
  struct Seen {
    std::string caption;
    int done = 0, total = 0;
  };
  std::vector<Seen> seen;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
    auto* form = qobject_cast<TProcessBar*>(static_cast<QWidget*>(o)->parentWidget());
    if (form && form->CaptionLabel()->isVisible())
      seen.push_back({form->CaptionLabel()->text().toStdString(), form->Bar()->value(),
                      form->Bar()->maximum()});
    return false;
  }
};

TEST(MainWindowReportCommands, BatchPrintShowsTheProgressFormCountingTheReports) {
  App();
  SessionEnv env;
  ScriptedUserIO io;
  fs::copy_file(std::string(TL_SOURCE_DIR) + "/data-src/files/MenuSet.ini", env.app + "MenuSet.ini",
                fs::copy_options::overwrite_existing);
  const std::vector<std::string> names = {"01封面", "02清单", "03汇总", "04措施", "05其他"};
  for (const std::string& name : names)
    reports::batchtest::WriteReport(env.app + "招标报表/", name, 2);
  TMainWindowOptions o;
  o.maximizeOnShow = false;
  TfrmMain main(*env.ctx, io, "t", o);
  ASSERT_TRUE(main.Created());
  main.show();
  TPrjAttri attri;
  attri.ProjectName = "体育馆";
  attri.PasswordDigest = PasswordDigestOf("1");
  ASSERT_TRUE(main.OpenProjectChild(&attri, ""));
  main.SetCommandState(1, 0);

  ProgressWatch watch;
  qApp->installEventFilter(&watch);
  const std::string target = env.root + "全部报表.pdf";
  io.answers = {Answer::Yes};  // no printer here: the ticked reports as one PDF instead
  io.inputs = {target};
  std::string shown;
  WhenModal<reports::TFm_PrintAllSet>([&](reports::TFm_PrintAllSet* f) {
    WhenModal<TPDFReaderForm>([&](TPDFReaderForm* reader) {
      shown = reader->File().toStdString();
      reader->reject();
    });
    QTest::mouseClick(f->btnBtn_Print, Qt::LeftButton);
    QTest::mouseClick(f->btnBtn_Cancel, Qt::LeftButton);
  });
  QTest::mouseClick(main.findChild<QToolBar*>("ToolBar2")->widgetForAction(main.Action("btnPrintAll")),
                    Qt::LeftButton);
  qApp->removeEventFilter(&watch);
  ASSERT_EQ(shown, target) << (io.shown.empty() ? "" : io.shown.back().text);
  EXPECT_EQ(reports::batchtest::PdfPages(target), 10);

  // Each report's name was painted with the count of those done before it, of five.
  for (size_t k = 0; k < names.size(); ++k) {
    bool painted = false;
    for (const auto& s : watch.seen)
      painted = painted || (s.caption == "正在生成【" + names[k] + "】" && s.done == int(k) &&
                            s.total == int(names.size()));
    EXPECT_TRUE(painted) << names[k];
  }
  // The count only rises while the reports are made, and the merge is shown after them.
  int last = -1;
  bool merging = false;
  for (const auto& s : watch.seen) {
    if (s.caption == "正在合并PDF文件，请耐心等待。。。") merging = true;
    if (s.caption.rfind("正在生成【", 0) != 0) continue;
    EXPECT_FALSE(merging) << s.caption;
    EXPECT_GE(s.done, last) << s.caption;
    last = s.done;
  }
  EXPECT_TRUE(merging);
  EXPECT_TRUE(main.findChildren<TProcessBar*>().empty());  // closed when the batch ended

  io.answers = {Answer::No};
  main.N_ClosePrjClick();
  QApplication::processEvents();
}

}  // namespace
}  // namespace tl::test
