// The report menu of the real main window (offscreen): an item clicked over an open project shows
// the report's PDF in the reader window, the run's PDF is gone once the window closes; items of
// reports whose template reads datasets their builder does not give are disabled with the
// not-available tooltip; without a project window an item does nothing. The batch form's preview
// goes on past a report that cannot run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QTableWidget>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/ui/fm_print_all_set.h"
#include "tenderloom/reports/ui/pdf_containers.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/run/report_presenter.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/scripted_user_io.h"
#include "tests/reports/batch/batch_test_util.h"
#include "tests/reports/report_test_util.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using reports::testing::RunCommand;

QAction* ReportItem(TfrmMain& w, const char* caption) {
  QMenu* menu = w.Menu("mmReport");
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (PlainMenuCaption(a->text()) == QString::fromUtf8(caption)) return a;
  return nullptr;
}

class ReportMenuTest : public ProgramRun {};

TEST_F(ReportMenuTest, ItemShowsTheReportInTheReaderOverTheOpenProject) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  QAction* cover = ReportItem(w, "封面");
  ASSERT_NE(cover, nullptr);

  // No project window: the item does nothing.
  cover->trigger();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  EXPECT_TRUE(cover->isEnabled());

  QString shown;
  std::string text;
  bool printVisible = false;
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* reader = qobject_cast<TPDFReaderForm*>(m);
              shown = reader->File();
              text = RunCommand("pdftotext -q '" + shown.toStdString() + "' -").out;
              for (QAction* a : reader->findChildren<QAction*>("APrint"))
                printVisible = printVisible || a->isVisible();
              reader->reject();
            });
  cover->trigger();
  ASSERT_FALSE(shown.isEmpty()) << "no reader came up";
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(r.ctx->CacheRoot()))) << shown.toStdString();
  EXPECT_NE(text.find("实验楼"), std::string::npos) << text;
  EXPECT_NE(text.find("招标工程量清单"), std::string::npos) << text;
  EXPECT_TRUE(printVisible);                                  // a tender project's preview prints
  EXPECT_FALSE(fs::exists(fs::u8path(shown.toStdString())));  // removed with its window

  // 报表样表: the bid folder's cover as a sample, without data.
  QAction* sample = nullptr;
  for (QAction* a : w.Menu("N8")->actions())
    if (PlainMenuCaption(a->text()) == QString::fromUtf8("封面")) sample = a;
  ASSERT_NE(sample, nullptr);
  shown.clear();
  text.clear();
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* reader = qobject_cast<TPDFReaderForm*>(m);
              shown = reader->File();
              text = RunCommand("pdftotext -q '" + shown.toStdString() + "' -").out;
              reader->reject();
            });
  sample->trigger();
  ASSERT_FALSE(shown.isEmpty()) << "no reader came up for the sample";
  EXPECT_NE(text.find("投标总价"), std::string::npos) << text;
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// With ReportMode 1 the menu shows the level folders; an item there runs from its own folder.
TEST_F(ReportMenuTest, ItemOfALevelFolderRunsFromThatFolder) {
  fs::create_directories(fs::u8path(home_ + "招标报表/单位工程报表"));
  fs::copy_file(fs::u8path(TL_BINARY_DIR "/data/Config.ini"), fs::u8path(home_ + "Config.ini"));
  IniFile config(home_ + "Config.ini");
  config.WriteString("Other", "ReportMode", "1");
  config.UpdateFile();
  for (const char* ext : {".fr3", ".rpm"})
    fs::copy_file(fs::u8path(std::string(TL_BINARY_DIR "/data/招标报表/封面") + ext),
                  fs::u8path(home_ + "招标报表/单位工程报表/单位封面" + ext));
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  QAction* item = nullptr;
  for (QMenu* sub : w.Menu("mmReport")->findChildren<QMenu*>())
    if (PlainMenuCaption(sub->title()) == QString::fromUtf8("单位工程报表"))
      for (QAction* a : sub->actions())
        if (PlainMenuCaption(a->text()) == QString::fromUtf8("单位封面")) item = a;
  ASSERT_NE(item, nullptr);
  std::string text;
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* reader = qobject_cast<TPDFReaderForm*>(m);
              text = RunCommand("pdftotext -q '" + reader->File().toStdString() + "' -").out;
              reader->reject();
            });
  item->trigger();
  EXPECT_NE(text.find("招标工程量清单"), std::string::npos) << text;
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// 检查 on a new project, then 预览 in the check-result window: the check report opens in the
// reader, and the saved result tree is gone afterwards.
TEST_F(ReportMenuTest, CheckResultPreviewShowsTheCheckReport) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  std::string text;
  bool previewEnabled = false;
  WhenCheckResult([&](TfrmCheckResult& form) {
    QPushButton* preview = form.findChild<QPushButton*>("btn1");
    previewEnabled = preview->isEnabled();
    WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
              [&](QWidget* m) {
                auto* reader = qobject_cast<TPDFReaderForm*>(m);
                text = RunCommand("pdftotext -q '" + reader->File().toStdString() + "' -").out;
                reader->reject();
              });
    QTest::mouseClick(preview, Qt::LeftButton);
    form.findChild<QPushButton*>("BtnCancel")->click();
  });
  ClickButton(w, "Btn_CheckMark");
  EXPECT_TRUE(previewEnabled);
  EXPECT_NE(text.find("符合性检查报表"), std::string::npos) << text;
  EXPECT_NE(text.find("实验楼"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(fs::u8path(r.ctx->WorkDir() + "符合性检查.dat")));
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// Mode 0 opens the report designer; its 数据 lists the run's variables (values printed as they
// are) in the data inspector.
TEST_F(ReportMenuTest, DesignerDataShowsTheRunsVariables) {
  ChecksApp();
  const std::string file = TL_BINARY_DIR "/data/招标报表/封面.fr3";
  reports::ReportEngine engine(reports::LoadTemplateFile(file));
  engine.SetVariable("Prj_ProjectName", Value(std::string("[不求值]")));
  ScriptedUserIO io;
  reports::TQtReportPresenter presenter(root_, io, nullptr);
  bool seen = false, designer = false;
  WhenModal([](QWidget* m) { return m->objectName() == "ReportDesigner"; },
            [&](QWidget* d) {
              designer = true;
              WhenModal([](QWidget* m) { return m->objectName() == "ReportInspector"; },
                        [&](QWidget* m) {
                          auto* vars = m->findChild<QTableWidget*>("Variables");
                          ASSERT_NE(vars, nullptr);
                          for (int i = 0; i < vars->rowCount(); ++i)
                            if (vars->item(i, 0)->text() == "PRJ_PROJECTNAME" &&
                                vars->item(i, 1)->text() == QString::fromUtf8("[不求值]"))
                              seen = true;
                          QTest::mouseClick(m->findChild<QPushButton*>("BtnClose"),
                                            Qt::LeftButton);
                        });
              QTest::mouseClick(d->findChild<QWidget*>("tb_AData"), Qt::LeftButton);
              QTest::mouseClick(d->findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
            });
  presenter.ShowDesigner(engine, file);
  EXPECT_TRUE(designer);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(io.shown.empty());
}

// An explanation report's PDF goes to the "浏览PDF" window as it is.
TEST_F(ReportMenuTest, ExplanationPdfOpensInTheShowPdfWindow) {
  ChecksApp();
  ScriptedUserIO io;
  reports::TQtReportPresenter presenter(root_, io, nullptr);
  reports::ReportEngine engine(
      reports::LoadTemplateFile(TL_BINARY_DIR "/data/招标报表/总说明.fr3"));
  const std::string pdf = root_ + "总说明.pdf";
  reports::ExportPdf(engine.Prepare(), pdf, "总说明");
  QString title;
  presenter.BeforeShow = [&](QWidget& w) {
    title = w.windowTitle();
    EXPECT_NE(qobject_cast<reports::TShowPDF*>(&w), nullptr);
    QTimer::singleShot(0, &w, [&w] { qobject_cast<QDialog*>(&w)->reject(); });
  };
  presenter.ShowPdf(pdf, "总说明", true);
  EXPECT_EQ(title, QString::fromUtf8("浏览PDF"));
}

// Printing without a dialog: to the printer chosen (here a PDF file), or, with none, a message and
// nothing printed — never a silent success.
TEST_F(ReportMenuTest, PrintGoesToThePrinterOrSaysThereIsNone) {
  ChecksApp();
  ScriptedUserIO io;
  reports::TQtReportPresenter presenter(root_, io, nullptr);
  reports::ReportEngine engine(reports::LoadTemplateFile(TL_BINARY_DIR "/data/招标报表/封面.fr3"));
  const reports::PreparedReport pages = engine.Prepare();

  presenter.SelectPrinter = [](QPrinter&) { return false; };
  presenter.Print(pages, "封面");
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "没有可用的打印机，报表未打印");

  io.shown.clear();
  const std::string out = root_ + "printed.pdf";
  presenter.SelectPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out));
    return true;
  };
  presenter.Print(pages, "封面");
  EXPECT_TRUE(io.shown.empty());
  const std::string info = RunCommand("pdfinfo '" + out + "'").out;
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;

  // The system's default printer: none here, so the user is told.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    presenter.SelectPrinter = nullptr;
    presenter.Print(pages, "封面");
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].text, "没有可用的打印机，报表未打印");
  }
}

// What the progress form showed each time its caption or its bar was painted.
struct ProgressWatch : QObject {
  struct Seen {
    std::string caption;
    int done = 0, total = 0;
    std::string title;  // the form's window title
  };
  std::vector<Seen> seen;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
    auto* form = qobject_cast<TProcessBar*>(static_cast<QWidget*>(o)->parentWidget());
    if (form && form->CaptionLabel()->isVisible())
      seen.push_back({form->CaptionLabel()->text().toStdString(), form->Bar()->value(),
                      form->Bar()->maximum(), form->windowTitle().toStdString()});
    return false;
  }
};

// A long form from the menu: its 200 pages are counted on the progress form as they are laid out
// and again as they are drawn, and the form is gone when the reader shows the PDF. A short form
// shows no progress form.
TEST_F(ReportMenuTest, ALongFormIsCountedOnTheProgressFormPageByPage) {
  reports::batchtest::WriteReport(home_ + "招标报表/", "长报表", 200);
  reports::batchtest::WriteReport(home_ + "招标报表/", "短报表", 2);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  QAction* item = ReportItem(w, "长报表");
  ASSERT_NE(item, nullptr);

  ProgressWatch watch;
  qApp->installEventFilter(&watch);
  std::string text;
  int barsWithReader = -1;
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* reader = qobject_cast<TPDFReaderForm*>(m);
              barsWithReader = int(w.findChildren<TProcessBar*>().size());
              text = RunCommand("pdftotext -q '" + reader->File().toStdString() + "' -").out;
              reader->reject();
            });
  item->trigger();
  qApp->removeEventFilter(&watch);
  EXPECT_NE(text.find("长报表 第200页"), std::string::npos) << text;
  EXPECT_EQ(barsWithReader, 0);
  ASSERT_FALSE(watch.seen.empty()) << "no progress form was painted";
  int last = -1;
  for (const auto& s : watch.seen) {
    EXPECT_EQ(s.caption, "正在生成【长报表】");
    EXPECT_EQ(s.title, "提示");  // never the program's file name
    EXPECT_EQ(s.total, 400);  // 200 pages laid out, 200 drawn
    EXPECT_GE(s.done, last);
    last = s.done;
  }
  EXPECT_GT(watch.seen.back().done, watch.seen.front().done);

  watch.seen.clear();
  qApp->installEventFilter(&watch);
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) { qobject_cast<TPDFReaderForm*>(m)->reject(); });
  ReportItem(w, "短报表")->trigger();
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(watch.seen.empty());
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// 报表输出 over a new tender project with the shipped report folder and bill template: the form
// lists every report and leaves unticked the one the template cannot run. With every report
// ticked (全部选中), 报表预览 shows every report that can run in one reader, one document of
// their pages; the one that does not apply is said once, the explanation report without its PDF
// says so, and the two left out are named at the end.
TEST_F(ReportMenuTest, BatchPreviewGoesOnPastAReportThatDoesNotApply) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  const std::string notApplying = "单位工程招标控制价汇总表（费用表汇总）";

  std::vector<std::string> previewed;
  int pages = 0;
  std::map<std::string, bool> tickedAtFirst;
  auto* readers = new QTimer;  // every reader the preview opens, closed as it comes
  QObject::connect(readers, &QTimer::timeout, [&] {
    if (auto* reader = qobject_cast<TPDFReaderForm*>(QApplication::activeModalWidget())) {
      previewed.push_back(fs::u8path(reader->File().toStdString()).stem().string());
      pages += reports::batchtest::PdfPages(reader->File().toStdString());
      reader->reject();
    }
  });
  WhenModal([](QWidget* m) { return qobject_cast<reports::TFm_PrintAllSet*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* form = qobject_cast<reports::TFm_PrintAllSet*>(m);
              QListWidget* list = form->chklstCListBoxReport;
              for (int i = 0; i < list->count(); ++i)
                tickedAtFirst[list->item(i)->text().toStdString()] =
                    list->item(i)->checkState() == Qt::Checked;
              form->PopupMenu1->findChild<QAction*>("MenuItem1")->trigger();  // 全部选中
              readers->start(20);
              QTest::mouseClick(form->btn1, Qt::LeftButton);
              readers->stop();
              QTest::mouseClick(form->btnBtn_Cancel, Qt::LeftButton);
            });
  QTest::mouseClick(w.findChild<QToolBar*>("ToolBar2")->widgetForAction(w.Action("btnPrintAll")),
                    Qt::LeftButton);
  delete readers;

  // The shipped tender folder's seventeen reports, all ticked but the one that does not apply.
  const std::map<std::string, bool> wantTicked = {
      {"专业工程暂估价表", true},       {"其他项目清单与计价汇总表", true},
      {"分部分项工程量清单", true},     {"单位工程招标控制价汇总表", true},
      {notApplying, false},             {"外包装封面", true},
      {"封面", true},                   {"工程项目招标控制价汇总表", true},
      {"总承包服务费计价表", true},     {"总说明", true},
      {"措施项目清单与计价表（一）", true}, {"措施项目清单与计价表（二）", true},
      {"暂列金额明细表", true},         {"材料暂估单价表", true},
      {"规费税金项目清单与计价表", true}, {"计日工表", true},
      {"费用计算表", true}};
  EXPECT_EQ(tickedAtFirst, wantTicked);
  // One reader, over the fifteen reports that ran: a page each at least.
  EXPECT_EQ(previewed, std::vector<std::string>{"报表预览"});
  EXPECT_GE(pages, 15);
  std::vector<std::string> told;
  for (const auto& m : io_.shown) told.push_back(m.text);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "报表[" + notApplying + "]不适用于当前的清单模板", "【说明文件】未导入",
                      "以下2个报表未能预览：" + notApplying + "、总说明"}));
}

// Report templates come from other parties too. One with 200,000 attributes on one element
// (2.2 MB) kept the run busy for minutes in the XML parser's attribute checks; the attribute
// bound of every outside reader refuses it at once, and the message names the file.
TEST_F(ReportMenuTest, ATemplateOverTheAttributeBoundIsRefusedAtOnceNamingTheFile) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewProject(w, "实验楼", "579"), nullptr);
  const std::string fr3 = home_ + "招标报表/封面.fr3";
  std::string wide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"封面\">\n<page";
  for (int i = 0; i < 200000; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += "/>\n</report>\n";
  ASSERT_GT(wide.size(), 2000000u);
  std::ofstream(fs::u8path(fr3), std::ios::binary | std::ios::trunc) << wide;
  io_.shown.clear();
  QAction* cover = ReportItem(w, "封面");
  ASSERT_NE(cover, nullptr);
  QElapsedTimer clock;
  clock.start();
  cover->trigger();
  const qint64 ms = clock.elapsed();
  EXPECT_LT(ms, 2000);
  RecordProperty("refused_ms", int(ms));
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text,
            "报表[封面]无法生成：不能读取文件“" + fr3 + "”：第3行的元素属性多于256个。");
  EXPECT_EQ(io_.shown[0].caption, "提示");
}

}  // namespace
}  // namespace tl::test
