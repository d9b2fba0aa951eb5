// The PDF viewer windows offscreen, through their controls: 打印 in the reader window (to a PDF
// printer the test chooses), the viewer pool (one viewer per key, reused, closed and freed), the
// "浏览PDF" window, and a screenshot of the reader for the notes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/ui/pdf_containers.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/pdf_reader_view.h"
#include "tenderloom/shell/file_dialog_rules.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/when_modal.h"
#include "tests/reports/batch/batch_test_util.h"

namespace tl::reports {
namespace {

using namespace batchtest;

QApplication& App() {
  return test::SharedApp("report_settings_ui_tests");
}

// A PDF of the given reports (name, pages) drawn by the report engine.
std::string MakeReportPdf(const std::string& dir, const std::string& name, int pages) {
  fs::create_directories(fs::u8path(dir));
  const std::string pdf = dir + name + ".pdf";
  ReportEngine e(LoadTemplateText(TemplateXml(name, pages), name + ".fr3"));
  ExportPdf(e.Prepare(), pdf, name);
  return pdf;
}

struct PdfWindows : ::testing::Test {
  void SetUp() override {
    App();
    dir = testing::ScratchDir("pdfwin") + "/";
  }
  void TearDown() override { fs::remove_all(fs::u8path(dir)); }
  std::string dir;
};

TEST_F(PdfWindows, PrintButtonPrintsToTheChosenPrinterAndToAFileWithTheReportsText) {
  const std::string pdf = MakeReportPdf(dir, "分部分项清单", 3);
  ScriptedUserIO io;
  TPDFReaderForm form(&io);
  form.SetFile(QString::fromStdString(pdf));
  form.SetMode(1);
  form.PdfkilnPath = BuiltPdfkiln();
  const std::string printed = dir + "printed.pdf";
  int asked = 0;
  form.ChoosePrinter = [&](QPrinter& p) {
    ++asked;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(printed));
    return true;
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Reader()->PageCount() == 3; }))
      << form.Reader()->PageCount();
  auto* print = form.findChild<QWidget*>("tb_APrint");
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(print->isEnabled());
  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(PdfPages(printed), 3);
  EXPECT_TRUE(io.shown.empty());
  // 打印到文件 writes the report's own pages: their text is there, not pictures of it.
  for (int p = 1; p <= 3; ++p)
    EXPECT_NE(PageText(printed, p).find("分部分项清单 第" + std::to_string(p) + "页"),
              std::string::npos)
        << "page " << p;
  // A page range of the dialog: only those pages, text and all.
  form.ChoosePrinter = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(printed));
    p.setPrintRange(QPrinter::PageRange);
    p.setFromTo(2, 3);
    return true;
  };
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_EQ(PdfPages(printed), 2);
  EXPECT_NE(PageText(printed, 1).find("分部分项清单 第2页"), std::string::npos);
  EXPECT_NE(PageText(printed, 2).find("分部分项清单 第3页"), std::string::npos);
  EXPECT_TRUE(io.shown.empty());

  // A cancelled choice prints nothing.
  fs::remove(fs::u8path(printed));
  form.ChoosePrinter = [](QPrinter&) { return false; };
  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_FALSE(fs::exists(fs::u8path(printed)));

  // The screenshot of the notes: the reader over a report, toolbar and page status. Written to
  // docs/ only when asked (TL_UPDATE_DOC_SCREENSHOTS=1), so a test run leaves the tree alone.
  form.resize(900, 640);
  QTest::mouseClick(form.findChild<QWidget*>("tb_ANextPage"), Qt::LeftButton);
  QApplication::processEvents();
  const QImage shot = form.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(900, 640));
  EXPECT_TRUE(shot.save(QString::fromStdString(dir + "pdf-reader.png")));
  if (qEnvironmentVariableIntValue("TL_UPDATE_DOC_SCREENSHOTS") == 1)
    EXPECT_TRUE(shot.save(QString(TL_SOURCE_DIR) + "/docs/pdf-reader.png"));
  form.close();
}

// 打印 of the reader through Qt's print dialog, 打印到文件 chosen: the file is proposed in the
// program's folder (where the program's file dialogs start, not the home folder), "..." opens the
// program's save dialog, and a file that is there is replaced only after the program's own
// question: 取消 keeps the dialog open and the file as it was, 确定 writes the report's pages over
// it. The next print proposes the folder chosen last. No message box of Qt's comes up.
TEST_F(PdfWindows, PrintToAFileAsksAsEverySaveOfTheProgramDoes) {
  const std::string pdf = MakeReportPdf(dir, "分部分项清单", 3);
  ScriptedUserIO scripted;
  TPathCheckedUserIO io(scripted);
  const std::string start = dir + "投标文件/";
  io.StartFolder = [start] { return start; };
  const std::string chosen = dir + "别处/清单.pdf";
  fs::create_directories(fs::u8path(dir + "别处"));
  { std::ofstream(fs::u8path(chosen)) << "the user's own file"; }
  TPDFReaderForm form(&io);
  form.SetFile(QString::fromStdString(pdf));
  form.SetMode(1);
  form.PdfkilnPath = BuiltPdfkiln();
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Reader()->PageCount() == 3; }));
  auto* print = form.findChild<QWidget*>("tb_APrint");
  ASSERT_NE(print, nullptr);

  // A dialog of Qt's over the print dialog (its file dialog, its question) would stop the test:
  // it is noted and closed.
  std::vector<std::string> qtDialogs;
  QTimer others;
  QObject::connect(&others, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || qobject_cast<QPrintDialog*>(modal)) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    qtDialogs.push_back(box ? box->text().toStdString() : modal->metaObject()->className());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  others.start(20);
  std::vector<std::string> proposed;
  // Runs `step` on the print dialog once it is up; it must close it.
  auto onPrintDialog = [&](std::function<void(QPrintDialog&)> step) {
    test::WhenModal([&proposed, step](QWidget* modal) {
      auto* dialog = qobject_cast<QPrintDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << "no print dialog";
      auto* printers = dialog->findChild<QComboBox*>("printers");
      ASSERT_NE(printers, nullptr);
      printers->setCurrentIndex(printers->count() - 1);  // 打印到文件 (PDF), Qt's last entry
      QApplication::processEvents();
      proposed.push_back(dialog->findChild<QLineEdit*>("filename")->text().toStdString());
      step(*dialog);
    });
  };
  scripted.inputs = {chosen};
  scripted.answers = {Answer::Cancel, Answer::Ok};
  bool keptOpen = false;
  std::string named;
  onPrintDialog([&](QPrintDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QToolButton*>("fileBrowser"), Qt::LeftButton);
    named = dialog.findChild<QLineEdit*>("filename")->text().toStdString();
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);  // 取消 at the question
    keptOpen = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
    QTest::mouseClick(ok, Qt::LeftButton);  // 确定
  });
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0], start + "分部分项清单.pdf");
  EXPECT_EQ(named, chosen);
  EXPECT_TRUE(keptOpen) << "取消 at the question closed the print dialog";
  std::vector<std::string> said;
  for (const auto& m : scripted.shown) said.push_back(m.kind + " " + m.caption + " " + m.text);
  EXPECT_EQ(said,
            (std::vector<std::string>{
                "save 打印到文件 ", "okcancel 提示 文件已存在，是否覆盖 [" + chosen + "] 文件？",
                "okcancel 提示 文件已存在，是否覆盖 [" + chosen + "] 文件？"}));
  EXPECT_EQ(PdfPages(chosen), 3);
  EXPECT_NE(PageText(chosen, 3).find("分部分项清单 第3页"), std::string::npos);

  // The next print starts where the last file was chosen.
  onPrintDialog([](QPrintDialog& dialog) { dialog.reject(); });
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[1], dir + "别处/分部分项清单.pdf");
  EXPECT_TRUE(qtDialogs.empty()) << qtDialogs.front();
  form.close();
}

TEST_F(PdfWindows, PoolKeepsOneViewerPerKeyAndReusesIt) {
  const std::string a = MakeReportPdf(dir, "甲", 2);
  const std::string b = MakeReportPdf(dir, "乙", 3);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* panel1 = new QFrame;
  auto* panel2 = new QFrame;
  layout->addWidget(panel1);
  layout->addWidget(panel2);
  window.resize(600, 800);
  window.show();
  {
    TPDFContainers pool;
    EXPECT_TRUE(pool.ShowFile("Report", QString::fromStdString(a), panel1));
    TPdfReaderView* v = pool.Find("report");  // keys ignore case
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parentWidget(), panel1);
    EXPECT_EQ(v->PageCount(), 2);
    EXPECT_FALSE(v->NavigationPanelShown());  // the viewer's own panel is off

    // The same key again: one viewer, the first document closed before the second opens.
    EXPECT_TRUE(pool.ShowFile("REPORT", QString::fromStdString(b), panel1));
    EXPECT_EQ(pool.Count(), 1u);
    EXPECT_EQ(pool.Find("Report"), v);
    EXPECT_EQ(v->PageCount(), 3);

    // A missing file: the viewer stays, its document closed.
    EXPECT_TRUE(pool.ShowFile("Report", QString::fromStdString(dir + "none.pdf"), panel1));
    EXPECT_FALSE(v->HasDocument());

    // Another key, another viewer in its own panel.
    pool.ShowFile("Other", QString::fromStdString(a), panel2);
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(pool.Find("Other")->parentWidget(), panel2);

    // A panel destroyed before the pool takes its viewer along; the pool lets go of it.
    delete panel2;
    EXPECT_EQ(pool.Find("Other"), nullptr);
    pool.CloseAll();
    EXPECT_FALSE(v->HasDocument());
  }
  EXPECT_EQ(panel1->findChild<TPdfReaderView*>(), nullptr);  // freed with the pool
}

TEST_F(PdfWindows, ShowPdfWindowShowsTheFileAndClosesIt) {
  const std::string pdf = MakeReportPdf(dir, "封面", 2);
  int pages = -1;
  QString caption;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TShowPDF*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    caption = w->windowTitle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Viewer() && w->Viewer()->PageCount() == 2; }));
    pages = w->Viewer()->PageCount();
    EXPECT_EQ(w->Viewer()->parentWidget(), w->Panel());
    w->close();
  });
  ShowPDF(QString::fromStdString(pdf), 1);
  EXPECT_EQ(caption, "浏览PDF");
  EXPECT_EQ(pages, 2);
}

}  // namespace
}  // namespace tl::reports
