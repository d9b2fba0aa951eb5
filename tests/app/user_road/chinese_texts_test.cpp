// Every word a user reads is Chinese: the program walked window by window offscreen (the main
// window, every page of the project window on each kind of tree node, the dialogs and windows the
// commands open, the menus, the messages), and each visible text checked. A text made only of
// ASCII is allowed when it is a number, a code, a unit, a file extension or one of the few names
// users know in Latin letters (PDF, Excel); English words fail the test, as do "-1" and
// "True"/"False" shown for a cell.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>

#include "tenderloom/excel/workbook.h"
#include "tenderloom/ui/main_window/application.h"
#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

// A text that speaks English to the user: it has no Chinese and holds a Latin word that is not
// a unit, code, extension or known name. Each piece between blanks and punctuation is one word.
bool SpeaksEnglish(const QString& raw) {
  QString text = raw;
  text.remove('&');  // access keys
  if (text.trimmed().isEmpty()) return false;
  for (QChar c : text)
    if (c.unicode() >= 0x80) return false;  // Chinese (or other non-ASCII) words are there
  const QString t = text.trimmed();
  if (t == "-1" || t.compare("true", Qt::CaseInsensitive) == 0 ||
      t.compare("false", Qt::CaseInsensitive) == 0)
    return true;
  // Units, extensions, names users know in Latin letters, the letters of key names.
  static const QSet<QString> kAllowed = {
      "m",   "m2",   "m3",   "km",  "kg",   "t",    "kw",   "kwh",  "h",    "mm",  "cm",
      "pdf", "xlsx", "xls",  "xml", "txt",  "zip",  "doc",  "docx", "ini",  "rtf", "excel",
      "ctrl", "shift", "alt", "del", "ins", "esc",  "f1",   "f2",   "f3",   "f4",  "f5",
      "f10", "ok",   "kb",  "mb",   "gb",   "no",   "id"};
  static const QRegularExpression kWord("[A-Za-z][A-Za-z0-9]*");
  auto it = kWord.globalMatch(t);
  while (it.hasNext()) {
    const QString word = it.next().captured(0);
    if (word.size() < 2) continue;                                 // a single letter: a mark
    if (word.contains(QRegularExpression("[0-9]"))) continue;     // a code (GB50500, C30)
    if (word == word.toUpper() && word.size() <= 4) continue;     // a short code (PDF, ZBS)
    if (kAllowed.contains(word.toLower())) continue;
    return true;
  }
  return false;
}

class ChineseTextsTest : public RoadTest {
 protected:
  // Records `text` seen at `where` when it speaks English.
  void See(const QString& where, const QString& text) {
    seen_.insert(text);
    if (!SpeaksEnglish(text) || Allowed(where)) return;
    found_.insert(where + ": \"" + text + "\"");
  }
  // Places whose Latin texts are codes by design: the menu settings list each command by its key
  // in MenuSet.ini (名称), and the style preview's 编码 column lists the cell flags, -1 among them.
  static bool Allowed(const QString& where) {
    static const QRegularExpression kPlaces(
        "^(fm_SetBtnMenu/dxTreelist_SetMenu cell \\d+,0|frmWholeStyle/cxTreeList1 cell \\d+,0)$");
    return kPlaces.match(where).hasMatch();
  }

  void SeeMenu(const QString& where, QMenu* menu, int depth = 0) {
    if (!menu || depth > 4) return;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      See(where + " menu", a->text());
      if (a->menu()) SeeMenu(where, a->menu(), depth + 1);
    }
  }

  // The texts of an item view a user reads: its column captions and the cells of its first rows.
  void SeeView(const QString& where, QAbstractItemView* view) {
    QAbstractItemModel* m = view->model();
    if (!m) return;
    for (int c = 0; c < m->columnCount(); ++c) {
      if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isColumnHidden(c)) continue;
      See(where + " caption", m->headerData(c, Qt::Horizontal).toString());
    }
    std::function<void(const QModelIndex&, int)> rows = [&](const QModelIndex& parent,
                                                              int depth) {
      for (int r = 0; r < std::min(m->rowCount(parent), 60); ++r) {
        for (int c = 0; c < m->columnCount(parent); ++c) {
          if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isColumnHidden(c))
            continue;
          See(where + QString(" cell %1,%2").arg(r).arg(c),
              m->index(r, c, parent).data(Qt::DisplayRole).toString());
        }
        if (depth < 3) rows(m->index(r, 0, parent), depth + 1);
      }
    };
    rows({}, 0);
  }

  // Every visible text of `top` and its children.
  void SeeWindow(QWidget* top) {
    const QString where = top->objectName().isEmpty() ? QString(top->metaObject()->className())
                                                      : top->objectName();
    See(where + " title", top->windowTitle());
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.prepend(top);
    for (QWidget* w : all) {
      if (!w->isVisible()) continue;
      const QString at = where + "/" + (w->objectName().isEmpty()
                                            ? QString(w->metaObject()->className())
                                            : w->objectName());
      if (auto* l = qobject_cast<QLabel*>(w)) {
        QTextDocument doc;
        doc.setHtml(l->text());
        See(at, Qt::mightBeRichText(l->text()) ? doc.toPlainText() : l->text());
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        See(at, b->text());
        See(at + " tip", b->toolTip());
      } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        See(at, g->title());
      } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->isTabVisible(i)) See(at + " tab", tabs->tabText(i));
      } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i) See(at + " item", c->itemText(i));
      } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        See(at + " hint", e->placeholderText());
      } else if (qobject_cast<QHeaderView*>(w)) {
        // Read with its view (its hidden sections are no text a user sees).
      } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        SeeView(at, v);
      } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        for (QAction* a : bar->actions()) {
          See(at, a->text());
          SeeMenu(at, a->menu());
        }
      }
    }
    // Context menus are read when they open: every menu the window holds.
    for (QMenu* m : top->findChildren<QMenu*>()) SeeMenu(where, m);
  }

  // The messages the program showed through its user messages so far.
  void SeeMessages() {
    for (const auto& s : io_.shown) {
      See(QString::fromStdString("message " + s.kind), QString::fromStdString(s.text));
      See(QString::fromStdString("message caption"), QString::fromStdString(s.caption));
    }
  }

  // Every page of the project window, shown by its tab, on the tree node now focused.
  void SeeAllPages(TFrmChild& w) {
    for (QTabWidget* pages : w.findChildren<QTabWidget*>()) {
      if (!pages->isVisible()) continue;
      for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i)) continue;
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        SeeWindow(&w);
      }
    }
  }

  // Runs the main window's command `name` and reads every dialog and window it opens: modal
  // dialogs (up to a few in a row) are read and closed with Esc; windows it leaves open are read
  // and closed.
  void SeeCommand(const char* name) {
    QAction* a = Main().Action(name);
    ASSERT_NE(a, nullptr) << name;
    if (!a->isEnabled()) return;
    SeeRun([a] { a->trigger(); });
  }
  void SeeRun(const std::function<void()>& run) {
    const QSet<QWidget*> before = [] {
      QSet<QWidget*> s;
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) s.insert(t);
      return s;
    }();
    auto* poll = new QTimer;
    auto dialogs = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [this, poll, dialogs] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      SeeWindow(modal);
      QPointer<QWidget> guard(modal);
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      else modal->close();
      if (++*dialogs >= 5) {
        poll->stop();
        poll->deleteLater();
      }
    });
    poll->start(20);
    run();
    QApplication::processEvents();
    if (poll) {
      poll->stop();
      poll->deleteLater();
    }
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (!t->isVisible() || before.contains(t) || qobject_cast<QMenu*>(t)) continue;
      SeeWindow(t);
      t->close();
    }
    QApplication::processEvents();
    // A window the command opened inside the main window.
    SeeWindow(&Main());
    SeeMessages();
    io_.shown.clear();
  }

  QSet<QString> found_, seen_;
};

TEST_F(ChineseTextsTest, EveryWindowSpeaksChinese) {
  // As the program does at start: Qt's own texts in Chinese.
  ASSERT_TRUE(InstallQtTranslations(App())) << "qtbase_zh_CN.qm missing";
  TfrmMain& main = Start();
  SeeWindow(&main);
  // Commands that need no project.
  for (const char* name : {"N4", "nItemSet", "nStyle", "nRowSet", "nReportSet", "N_About"})
    SeeCommand(name);

  TFrmChild* w = NewProject(U("办公楼"), "135");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w, 0);
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ShowPage(*w, "ts_SubSection");
  TypeBill(*w, {{"010101001001", U("三类土"), U("平整场地"), "m2", "120", "3.5"}});
  SeeWindow(&main);
  QTreeWidget* tree = w->TreeListProject();
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    tree->setCurrentItem(*it);
    QApplication::processEvents();
    SeeAllPages(*w);
  }
  SeeMessages();
  io_.shown.clear();
  // Commands on the open project.
  for (const char* name : {"Btn_CalMark", "Btn_CheckMark", "btn_DetailPs", "btn_analyse",
                           "btnPrintAll", "btnOtherFiles", "btnResultSxx", "nModify"})
    SeeCommand(name);

  // 设置评审项目 of the one region's edition that shows it (its button is hidden elsewhere).
  const std::string region = run_.ctx->setInfo.Region;
  run_.ctx->setInfo.Region = "仙  居  县";
  SeeRun([this] { Main().btn_DetailPsClick(); });
  run_.ctx->setInfo.Region = region;

  // The bid edition on the same project: its pages and its review windows.
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  const std::string file = root_ + "办公楼.LH";
  SaveAndClose(*w, file);
  TFrmChild* bid = OpenInTheBidEdition(file, "135");
  ASSERT_NE(bid, nullptr);
  SeeWindow(&Main());
  QTreeWidget* bidTree = bid->TreeListProject();
  for (QTreeWidgetItemIterator it(bidTree); *it; ++it) {
    bidTree->setCurrentItem(*it);
    QApplication::processEvents();
    SeeAllPages(*bid);
  }
  SeeMessages();
  io_.shown.clear();
  for (const char* name : {"Btn_CalMark", "Btn_CheckMark", "btn_DetailPs", "btn_analyse",
                           "btnPrintAll", "btnResultSxx", "Btn_CheckZBCode"})
    SeeCommand(name);

  // The walk reached the windows: texts of the bill page, the check window, the batch form, the
  // unit-price check and the detailed-review choice.
  for (const char* text : {"项目编码", "工程量", "清单检查", "报表预览", "综合单价检查", "详细评审项目设定"})
    EXPECT_TRUE(seen_.contains(U(text))) << text;
  QStringList all(found_.begin(), found_.end());
  all.sort();
  EXPECT_TRUE(all.isEmpty()) << all.size() << " texts speak English:\n"
                             << all.join('\n').toStdString();
}

// The organisation measures exported to Excel: 是否评审 as the grid shows it (是/否), never the
// stored True/False.
TEST_F(ChineseTextsTest, OrganisationMeasuresExportShowsYesAndNo) {
  TFrmChild& w = BillPage();
  ShowPage(w, "ts_Measure_org");
  // Marks as 设置评审项目 stores them: the first row reviewed, the others not.
  TreeList& org = *w.Session().Grid("TreeList_Unit_Measure_Org");
  const int review = org.FindColumnByCaption("是否评审");
  ASSERT_GE(review, 0);
  ASSERT_GE(org.TopCount(), 2u);
  for (size_t i = 0; i < org.TopCount(); ++i)
    org.Top(i)->SetText(size_t(review), i == 0 ? "True" : "False");
  auto* button = w.findChild<QPushButton*>("ts_Measure_org_ExportExcel");
  ASSERT_NE(button, nullptr);
  const std::string path = root_ + "组织措施.xlsx";
  io_.inputs = {path};
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "导出成功");
  std::string error;
  auto wb = excel::OpenWorkbook(path, &error);
  ASSERT_TRUE(wb) << error;
  int reviewCol = -1;
  for (uint32_t c = 1; c <= wb->ColCount(0); ++c)
    if (wb->Text(0, 2, c) == "是否评审") reviewCol = int(c);
  ASSERT_GE(reviewCol, 0) << "no 是否评审 column";
  int yes = 0, no = 0;
  for (uint32_t r = 3; r <= wb->RowCount(0); ++r) {
    const std::string cell(wb->Text(0, r, uint32_t(reviewCol)));
    EXPECT_TRUE(cell.empty() || cell == "是" || cell == "否") << "row " << r << ": " << cell;
    yes += cell == "是";
    no += cell == "否";
  }
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, int(org.TopCount()) - 1);
}

// The rule itself, on hand-picked texts.
TEST(SpeaksEnglishRule, FlagsEnglishWordsAndLetsCodesUnitsAndNumbersPass) {
  const struct {
    const char* text;
    bool english;
  } kCases[] = {{"平整场地", false},       {"010101001001", false}, {"m3", false},
                {"3.50", false},           {"C30", false},          {"PDF", false},
                {"Excel文件(*.xlsx)", false}, {"导出Excel", false}, {"&Yes", true},
                {"Folder", true},          {"False", true},         {"-1", true},
                {"PDF files(*.PDF)", true}, {"unknown", true},      {"Section", true},
                {"ShowField", true},       {"12 kB", false},        {"", false}};
  for (const auto& c : kCases)
    EXPECT_EQ(SpeaksEnglish(QString::fromUtf8(c.text)), c.english) << c.text;
}

}  // namespace
}  // namespace tl::road
