// The PDF reader window driven through its toolbar, menus, keys and dialogs, offscreen.
#include "tenderloom/reports/ui/pdf_reader_form.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/ui/pdf_reader_view.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/tools.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Every test shares one QApplication, created on the first call under this name.
QApplication& App() {
  return test::SharedApp("pdfview_tests");
}

// Three landscape pages; "needle" stands on pages 2 and 3; outline entries point at pages 2, 3.
void MakeBookPdf(const std::string& path) {
  // A 300 by 200 point page is wider than it is tall. The rotation test depends on this landscape
  // shape.
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 300, 200);
  cairo_t* cr = cairo_create(s);
  const char* lines[] = {"Page one haystack", "Page two needle", "Page three needle"};
  // show_page ends each page, so each line of text stands alone on its own page, in order.
  for (const char* line : lines) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 20, 50);
    cairo_set_font_size(cr, 18);
    cairo_show_text(cr, line);
    cairo_show_page(cr);
  }
  // The outline destinations are 1-based page numbers, while the reader's CurPage is 0-based, so
  // "Chapter three" lands on CurPage 2.
  cairo_pdf_surface_add_outline(s, CAIRO_PDF_OUTLINE_ROOT, "Chapter two", "page=2",
                                static_cast<cairo_pdf_outline_flags_t>(0));
  cairo_pdf_surface_add_outline(s, CAIRO_PDF_OUTLINE_ROOT, "Chapter three", "page=3",
                                static_cast<cairo_pdf_outline_flags_t>(0));
  // The PDF is only complete on disk once the surface is destroyed.
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Answers each password dialog that comes up with the next typed password, Cancel when none
// is left.
class PasswordTyper : public QObject {
 public:
  // A modal dialog's exec blocks the test's own code, but timer events still run inside its event
  // loop. Polling every 20 ms is how the answers get typed.
  explicit PasswordTyper(std::deque<QString> answers) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(20);
  }
  int dialogs = 0;
  QString caption;

 private:
  void Tick() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Each dialog is answered once (a later one may reuse the same address).
    if (!dialog || dialog->objectName() != "PasswordDialog" ||
        dialog->property("answered").toBool())
      return;
    // Marked before anything is clicked, so a tick that fires while this dialog is still closing
    // does not count it twice.
    dialog->setProperty("answered", true);
    ++dialogs;
    caption = dialog->windowTitle();
    // Once the answers run out, the dialog is cancelled. With {"nope"}, the second dialog ends in
    // Cancel and dialogs reaches 2.
    if (answers_.empty()) {
      QTest::mouseClick(dialog->findChild<QPushButton*>("PasswordCancel"), Qt::LeftButton);
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>("PasswordEdit");
    // The password is typed key by key into the edit, and OK is clicked only after the typing is
    // done.
    QTest::keyClicks(edit, answers_.front());
    answers_.pop_front();
    QTest::mouseClick(dialog->findChild<QPushButton*>("PasswordOk"), Qt::LeftButton);
  }
  std::deque<QString> answers_;
  QTimer timer_;
};

// Each test gets a fresh three-page book.pdf in its own folder, and a ScriptedUserIO that records
// messages and supplies queued file names and answers.
class PdfReaderFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The process id and test name keep the folders of parallel runs apart. remove_all first drops
    // anything left by an earlier crash.
    dir_ = fs::temp_directory_path() /
           ("tl_pdfview_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    book_ = (dir_ / "book.pdf").string();
    MakeBookPdf(book_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Shows the window on `file`, waits until it has the keyboard and lets the queued open run.
  // A file that asks for its password opens its prompts on the showing, and the offscreen
  // platform hands the keyboard back to no window when they close: for it (`keyboard` false) the
  // window being on screen is waited for. Null, with the failure recorded, when the wait fails.
  std::unique_ptr<TPDFReaderForm> Show(const std::string& file, int mode = 1,
                                       bool keyboard = true) {
    // The form reports to io_, so the messages it shows can be checked through io_.shown.
    auto form = std::make_unique<TPDFReaderForm>(&io_);
    form->SetFile(QString::fromStdString(file));
    form->SetMode(mode);
    form->resize(2400, 700);  // every toolbar button in view, none in the overflow menu
    form->show();
    form->activateWindow();
    // A locked file opens its password prompts during the showing, so for it only exposure is
    // awaited (see the comment above Show).
    if (keyboard ? !QTest::qWaitForWindowActive(form.get())
                 : !QTest::qWaitForWindowExposed(form.get())) {
      ADD_FAILURE() << file << ": the reader window never "
                    << (keyboard ? "became active" : "showed");
      return nullptr;
    }
    // Runs the open that the showing queued. Without it, the document would not be loaded yet when
    // the test looks.
    QApplication::processEvents();  // the open queued by the showing, with its dialogs
    return form;
  }
  // Toolbar buttons are named "tb_" plus the action name. A failed ASSERT here only leaves Click,
  // and the calling test goes on.
  static void Click(TPDFReaderForm& form, const char* action) {
    auto* button = form.findChild<QToolButton*>(QString("tb_") + action);
    ASSERT_NE(button, nullptr) << action;
    ASSERT_TRUE(button->isVisible()) << action;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Each rendered page is a QLabel whose name starts with "PdfPage", so the count of such labels
  // is the number of pages laid out.
  static int ShownPages(TPDFReaderForm& form) {
    int n = 0;
    for (QLabel* l : form.Reader()->findChildren<QLabel*>())
      if (l->objectName().startsWith("PdfPage")) ++n;
    return n;
  }

  fs::path dir_;
  std::string book_;
  ScriptedUserIO io_;
};

TEST_F(PdfReaderFormTest, PageButtonsMoveAndStopAtTheEnds) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  EXPECT_EQ(form->windowTitle(), "PDF 阅读器");
  EXPECT_EQ(r->PageCount(), 3);
  EXPECT_EQ(r->CurPage(), 0);
  const struct {
    const char* action;
    int page;
  } steps[] = {{"APreviousPage", 0}, {"ANextPage", 1}, {"ANextPage", 2},    {"ANextPage", 2},
               {"AFirstPage", 0},    {"ALastPage", 2}, {"APreviousPage", 1}};
  for (const auto& step : steps) {
    Click(*form, step.action);
    EXPECT_EQ(r->CurPage(), step.page) << step.action;
  }
  // The status text is 1-based: CurPage 1 reads as page 2 of 3.
  EXPECT_EQ(form->findChild<QLabel*>("PageStatus")->text(), "第 2 页 / 共 3 页");
  // The history of views: back to the last page, forward again.
  QTest::keyClick(form.get(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(r->CurPage(), 2);
  QTest::keyClick(form.get(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(r->CurPage(), 1);
}

TEST_F(PdfReaderFormTest, ZoomButtonsStepByTenWithinTheLimits) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  // The width of page 1 at the opening zoom of 100 is the reference for the actual-size check
  // further on.
  const int width100 = form->findChild<QLabel*>("PdfPage1")->pixmap().width();
  Click(*form, "AZoomIn");
  EXPECT_EQ(r->ZoomLevel(), 110);
  EXPECT_GT(form->findChild<QLabel*>("PdfPage1")->pixmap().width(), width100);
  Click(*form, "AZoomOut");
  Click(*form, "AZoomOut");
  EXPECT_EQ(r->ZoomLevel(), 90);
  Click(*form, "APageActualSize");
  EXPECT_EQ(r->ZoomLevel(), TPdfReaderView::kZoomActualSize);
  EXPECT_EQ(form->findChild<QLabel*>("PdfPage1")->pixmap().width(), width100);
  Click(*form, "AZoomIn");  // from the actual size, not from the mode's number
  EXPECT_EQ(r->ZoomLevel(), 110);
  Click(*form, "APageFitPage");
  EXPECT_EQ(r->ZoomLevel(), TPdfReaderView::kZoomFitPage);
  Click(*form, "APageFitWidth");
  EXPECT_EQ(r->ZoomLevel(), TPdfReaderView::kZoomFitWidth);

  const struct {
    int from;
    const char* action;
    int to;
  } edges[] = {{6390, "AZoomIn", 6400}, {6395, "AZoomIn", 6395}, {6400, "AZoomIn", 6400},
               {20, "AZoomOut", 10},    {10, "AZoomOut", 10},    {15, "AZoomOut", 15}};
  for (const auto& e : edges) {
    r->SetZoomLevel(e.from);
    Click(*form, e.action);
    EXPECT_EQ(r->ZoomLevel(), e.to) << e.from << " " << e.action;
  }
  // Even at the largest zoom a page is drawn within a bounded size.
  EXPECT_LE(form->findChild<QLabel*>("PdfPage1")->pixmap().width(), 6000);
}

TEST_F(PdfReaderFormTest, RotationTurnsThePagesAndWraps) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  // The label is looked up again on every call, because each rotation renders the pages anew.
  auto page = [&] { return form->findChild<QLabel*>("PdfPage1")->pixmap().size(); };
  EXPECT_GT(page().width(), page().height());
  Click(*form, "ARotateClockwise");
  // Rotate counts clockwise quarter turns modulo 4. One turn makes the landscape page portrait,
  // four turns come back to 0, and counterclockwise from 0 wraps to 3.
  EXPECT_EQ(r->Rotate(), 1);
  EXPECT_LT(page().width(), page().height());
  for (int i = 0; i < 3; ++i) Click(*form, "ARotateClockwise");
  EXPECT_EQ(r->Rotate(), 0);
  Click(*form, "ARotateCouterClockwise");
  EXPECT_EQ(r->Rotate(), 3);
  Click(*form, "ARotateCouterClockwise");
  EXPECT_EQ(r->Rotate(), 2);
}

TEST_F(PdfReaderFormTest, LayoutKeysChooseHowManyPagesAreShown) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->Reader()->HasDocument());
  EXPECT_EQ(ShownPages(*form), 3);
  const struct {
    Qt::Key key;
    bool continuous;
    int across;
    int shown;
  } layouts[] = {{Qt::Key_4, false, 1, 1},
                 {Qt::Key_6, false, 2, 2},
                 {Qt::Key_7, true, 2, 3},
                 {Qt::Key_5, true, 1, 3}};
  for (const auto& l : layouts) {
    QTest::keyClick(form.get(), l.key, Qt::ControlModifier);
    EXPECT_EQ(form->Reader()->Continuous(), l.continuous) << l.key;
    EXPECT_EQ(form->Reader()->PagesAcross(), l.across) << l.key;
    EXPECT_EQ(ShownPages(*form), l.shown) << l.key;
  }
  // In the single-page layout the page buttons change the page shown.
  QTest::keyClick(form.get(), Qt::Key_4, Qt::ControlModifier);
  Click(*form, "ALastPage");
  ASSERT_EQ(ShownPages(*form), 1);
  // Page labels are named by 1-based page number, so after ALastPage the single label shown must
  // be PdfPage3.
  EXPECT_NE(form->Reader()->findChild<QLabel*>("PdfPage3"), nullptr);
}

TEST_F(PdfReaderFormTest, SearchFindsTheWordMovesThereAndCopiesIt) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  auto* box = form->findChild<QLineEdit*>("editFindwhat");
  // The box starts with a placeholder text that the first click clears, so typing is not appended
  // to it.
  EXPECT_EQ(box->text(), "輸入查找內容");
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->text(), "");
  QTest::keyClicks(box, "needle");
  // NewSearch stays true until a find runs with the typed text, and it is false afterwards.
  EXPECT_TRUE(form->NewSearch());
  // Page one holds only "haystack", so the first match down is on page index 1.
  Click(*form, "AFindTextDown");
  EXPECT_FALSE(form->NewSearch());
  EXPECT_EQ(r->CurPage(), 1);
  EXPECT_EQ(r->SelectedText(), "needle");
  Click(*form, "AFindTextDown");  // the next match
  EXPECT_EQ(r->CurPage(), 2);
  // Searching up from the match on page index 2 goes back to page index 1.
  Click(*form, "AFindTextUp");
  EXPECT_EQ(r->CurPage(), 1);

  // Copy through the key of 复制选择文本.
  QApplication::clipboard()->clear();
  // Ctrl+C is the shortcut of 复制选择文本 and puts the selected match on the clipboard.
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "needle");

  // A changed text starts a new search with either button.
  box->clear();
  QTest::keyClicks(box, "haystack");
  EXPECT_TRUE(form->NewSearch());
  // After the text changes, searching upward also starts a fresh search, which finds "haystack" on
  // page index 0.
  Click(*form, "AFindTextUp");
  EXPECT_EQ(r->CurPage(), 0);
  EXPECT_EQ(r->SelectedText(), "haystack");
}

TEST_F(PdfReaderFormTest, FindOptionsMatchCaseAndWholeWord) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  auto* box = form->findChild<QLineEdit*>("editFindwhat");
  auto* matchCase = form->findChild<QAction*>("mniMatchCase");
  auto* matchWord = form->findChild<QAction*>("mniMatchWord");
  ASSERT_NE(matchCase, nullptr);
  ASSERT_NE(matchWord, nullptr);
  EXPECT_EQ(form->findChild<QToolButton*>("tbFindOptions")->toolTip(), "查找選項");
  const struct {
    const char* text;
    bool matchCase;
    bool wholeWord;
    bool found;
  } cases[] = {{"NEEDLE", false, false, true},
               {"NEEDLE", true, false, false},
               {"need", false, false, true},
               {"need", false, true, false},
               {"needle", true, true, true}};
  // By default the search ignores case and matches inside words. Match case refuses "NEEDLE", and
  // whole word refuses "need" inside "needle".
  for (const auto& c : cases) {
    matchCase->setChecked(c.matchCase);
    matchWord->setChecked(c.wholeWord);
    QTest::mouseClick(box, Qt::LeftButton);
    box->clear();
    QTest::keyClicks(box, c.text);
    Click(*form, "AFindTextDown");
    // A miss leaves no selection, so an empty selection stands for not found.
    EXPECT_EQ(!r->SelectedText().isEmpty(), c.found) << c.text;
  }
}

TEST_F(PdfReaderFormTest, OutlinePanelJumpsAndTheNavigationButtonHidesIt) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  QTreeWidget* tree = r->OutlineTree();
  // The outline panel is shown by default and lists the two outline entries in order.
  ASSERT_TRUE(tree->isVisible());
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Chapter three");
  // The click lands in the middle of the item's visual rectangle in viewport coordinates, as a
  // user's click would.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topLevelItem(1)).center());
  EXPECT_EQ(r->CurPage(), 2);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topLevelItem(0)).center());
  EXPECT_EQ(r->CurPage(), 1);
  Click(*form, "AShowNavigationPanel");
  EXPECT_FALSE(tree->isVisible());
  Click(*form, "AShowNavigationPanel");
  EXPECT_TRUE(tree->isVisible());
}

TEST_F(PdfReaderFormTest, LockedPdfAsksForThePasswordAndRefusesAWrongOne) {
  const std::string locked = (dir_ / "locked.pdf").string();
  // qpdf sets the user password "secret" and the owner password "owner-pw" with a 256-bit key.
  // "--" ends the encryption options before the input and output files.
  const std::string cmd = "qpdf --encrypt secret owner-pw 256 -- '" + book_ + "' '" + locked + "'";
  ASSERT_TRUE(tl::test::ToolInstalled("qpdf"));
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  {  // wrong, then right
    PasswordTyper typer({"wrong", "secret"});
    auto form = Show(locked, 1, false);
    ASSERT_NE(form, nullptr);
    // The answers arrive through the typer's timer, so the test waits for the document instead of
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Reader()->HasDocument(); }));
    // The wrong password makes a second dialog appear, and exactly one error message is shown
    // between the two dialogs.
    EXPECT_EQ(typer.dialogs, 2);
    EXPECT_EQ(typer.caption, "输入密码");
    ASSERT_EQ(io_.shown.size(), 1u);
    EXPECT_EQ(io_.shown[0].text, "密码错误，请重新输入");
    EXPECT_EQ(form->Reader()->PageCount(), 3);
  }
  io_.shown.clear();
  {  // wrong, then Cancel: nothing opens
    PasswordTyper typer({"nope"});
    auto form = Show(locked, 1, false);
    ASSERT_NE(form, nullptr);
    // Done only when both dialogs have been answered and no modal dialog is still open, so the
    // check after it sees the final state.
    auto bothAnswered = [&] { return typer.dialogs == 2 && !QApplication::activeModalWidget(); };
    ASSERT_TRUE(QTest::qWaitFor(bothAnswered));
    EXPECT_FALSE(form->Reader()->HasDocument());
    ASSERT_EQ(io_.shown.size(), 1u);
    EXPECT_EQ(io_.shown[0].text, "密码错误，请重新输入");
  }
}

TEST_F(PdfReaderFormTest, DamagedAndMissingFilesOpenNothing) {
  const struct {
    const char* name;
    std::string bytes;
    bool message;
  } files[] = {{"junk.pdf", "this is no PDF at all", true},
               {"header-only.pdf", "%PDF-1.4\n%%EOF\n", true},
               {"empty.pdf", "", true},
               {"absent.pdf", "", false}};
  for (const auto& f : files) {
    const std::string path = (dir_ / f.name).string();
    // empty.pdf is still written, as a zero-byte file, so it counts as damaged and not as missing.
    if (std::string(f.name) != "absent.pdf") std::ofstream(path, std::ios::binary) << f.bytes;
    io_.shown.clear();
    auto form = Show(path);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Reader()->HasDocument()) << f.name;
    if (f.message) {
      ASSERT_EQ(io_.shown.size(), 1u) << f.name;
      EXPECT_EQ(io_.shown[0].text,
                "文件【" + std::string(f.name) + "】无法打开，文件已损坏或不是PDF文件");
    } else {
      EXPECT_TRUE(io_.shown.empty());
    }
    // The buttons on an empty window do nothing.
    Click(*form, "ANextPage");
    Click(*form, "AZoomIn");
    EXPECT_EQ(form->Reader()->CurPage(), 0);
  }
  // A real PDF cut after its first third (its cross-reference table and trailer gone): said like
  // the others, no page shown, and the buttons do nothing.
  std::string bytes;
  {
    std::ifstream in(book_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string cut = (dir_ / "cut.pdf").string();
  // Only the first third of the bytes is kept, which drops the end of the file where the
  // cross-reference table and trailer stand.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  io_.shown.clear();
  auto form = Show(cut);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Reader()->HasDocument());
  EXPECT_EQ(ShownPages(*form), 0);
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "文件【cut.pdf】无法打开，文件已损坏或不是PDF文件");
  Click(*form, "ALastPage");
  Click(*form, "AFindTextDown");
  EXPECT_EQ(form->Reader()->CurPage(), 0);
  // A failed open leaves the window open.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(PdfReaderFormTest, ModeOneHidesOpenAndOtherModesOpenAChosenFile) {
  {
    auto form = Show(book_, 1);
    ASSERT_NE(form, nullptr);
    // Mode 1 hides the Open command, both its toolbar button and its menu action.
    auto* open = form->findChild<QToolButton*>("tb_AOpen");
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isVisible());
    EXPECT_FALSE(form->findChild<QAction*>("AOpen")->isVisible());
  }
  // In mode 0 the window starts empty on a missing file and can still open a chosen one.
  auto form = Show((dir_ / "absent.pdf").string(), 0);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Reader()->HasDocument());
  // The queued path is what the scripted open dialog returns.
  io_.inputs.push_back(book_);
  Click(*form, "AOpen");
  EXPECT_TRUE(form->Reader()->HasDocument());
  EXPECT_EQ(form->File(), QString::fromStdString(book_));
  // The open dialog is the last thing shown, with the caption 打开.
  EXPECT_EQ(io_.shown.back().caption, "打开");
}

TEST_F(PdfReaderFormTest, SaveAsCopiesTheFileAndUnbuiltCommandsSaySo) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  const std::string copy = (dir_ / "copy.pdf").string();
  // "old" is 3 bytes. After Cancel the copy keeps that size, and after OK it has the book's size.
  std::ofstream(copy) << "old";
  // The file exists: the command asks (its save dialog does not); 取消 keeps the file, 确定
  // replaces it.
  for (Answer answer : {Answer::Cancel, Answer::Ok}) {
    io_.shown.clear();
    io_.inputs.push_back(copy);
    io_.answers = {answer};
    Click(*form, "ASaveAs");
    // The save dialog comes first (kind "save"), then the overwrite question asked by the command
    // itself.
    ASSERT_EQ(io_.shown.size(), 2u);
    EXPECT_EQ(io_.shown[0].kind, "save");
    EXPECT_EQ(io_.shown[0].caption, "保存");
    EXPECT_EQ(io_.shown[1].text, "文件已存在，是否覆盖 [" + copy + "] 文件？");
    EXPECT_EQ(fs::file_size(copy), answer == Answer::Ok ? fs::file_size(book_) : 3u);
  }
  // 打印 is built (tests/reports/ui); the others stay disabled.
  EXPECT_TRUE(form->findChild<QAction*>("APrint")->isEnabled());
  // Each command not yet provided stays disabled and carries the same not-available tooltip.
  for (const char* name : {"ASave", "AFindText", "AFindFileText", "AGoToPage", "AZoomTo"}) {
    auto* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->isEnabled()) << name;
    EXPECT_EQ(a->toolTip(), "该功能尚未提供，暂不可用") << name;
  }
  // 退出 closes the window.
  Click(*form, "AExit");
  EXPECT_FALSE(form->isVisible());
}

TEST_F(PdfReaderFormTest, ToolsSelectTextAndZoomByClicks) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  EXPECT_EQ(r->CurrentTool(), "Hand Tool");
  Click(*form, "AToolSelectText");
  EXPECT_EQ(r->CurrentTool(), "Select Text Tool");
  auto* page = form->findChild<QLabel*>("PdfPage1");
  // A drag from corner to corner of page 1 covers all of its text.
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() - 2, page->height() - 2));
  // The selection is filled in after the release, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r->SelectedText().isEmpty(); }));
  EXPECT_EQ(r->SelectedText(), "Page one haystack");

  // The tools only in the 工具 menu, chosen there.
  QMenu* tools = form->findChild<QMenu*>("mniTools");
  ASSERT_NE(tools, nullptr);
  auto* bar = form->findChild<QMenuBar*>("MainMenu");
  const struct {
    const char* action;
    const char* tool;
  } menuTools[] = {{"AToolZoomIn", "ZoomIn Tool"},
                   {"AToolZoomOut", "ZoomOut Tool"},
                   {"AToolSearchText", "Find Text Tool"}};
  for (const auto& t : menuTools) {
    // The 工具 menu is opened by clicking its title in the menu bar. The action is clicked only once
    // the menu is visible, because it has no toolbar button.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tools->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }));
    QAction* a = form->findChild<QAction*>(t.action);
    QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(a).center());
    EXPECT_EQ(r->CurrentTool(), t.tool);
  }
  // The last tool chosen was the find-text tool: zoom tools by click next.
  r->SetCurrentTool("ZoomIn Tool");
  QTest::mouseClick(form->findChild<QLabel*>("PdfPage1"), Qt::LeftButton);
  // The click zoom takes effect later, so the test waits until the level leaves its previous
  // value.
  ASSERT_TRUE(QTest::qWaitFor([&] { return r->ZoomLevel() != 100; }));
  EXPECT_EQ(r->ZoomLevel(), 110);
  r->SetCurrentTool("ZoomOut Tool");
  QTest::mouseClick(form->findChild<QLabel*>("PdfPage1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return r->ZoomLevel() != 110; }));
  EXPECT_EQ(r->ZoomLevel(), 100);
}

TEST_F(PdfReaderFormTest, PropertiesAndCloseByTheirKeys) {
  auto form = Show(book_);
  ASSERT_NE(form, nullptr);
  TPdfReaderView* r = form->Reader();
  ASSERT_TRUE(r->HasDocument());
  // 属性 and 关闭 by their keys.
  io_.shown.clear();
  // Ctrl+D shows the properties as one message that includes the page count. Ctrl+W closes the
  // document and clears the page status.
  QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_NE(io_.shown[0].text.find("页数：3"), std::string::npos);
  QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(r->HasDocument());
  EXPECT_EQ(form->findChild<QLabel*>("PageStatus")->text(), "");
}

TEST_F(PdfReaderFormTest, ShowPdfReaderRunsModallyUntilExit) {
  bool opened = false;
  // A zero-delay shot runs once ShowPDFReader's modal loop is spinning. It waits for the reader to
  // show its document and then clicks Exit.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      auto* form = qobject_cast<TPDFReaderForm*>(QApplication::activeModalWidget());
      return form && form->Reader()->HasDocument();
    })) << "the reader never came up with its document";
    auto* form = qobject_cast<TPDFReaderForm*>(QApplication::activeModalWidget());
    if (!form) return;
    opened = true;
    QTest::mouseClick(form->findChild<QToolButton*>("tb_AExit"), Qt::LeftButton);
  });
  // Leaving through Exit makes the modal run end with QDialog::Rejected.
  EXPECT_EQ(ShowPDFReader(QString::fromStdString(book_), 1, &io_), QDialog::Rejected);
  // opened proves the shot reached the click instead of returning early without a form.
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace tl
