// The save question of 关闭 and 退出 on a project opened from its file: asked only when something
// changed since the open; looking around, exporting and moving between nodes change nothing.
#include <QLabel>
#include <QTabBar>
#include <fstream>
#include <iterator>

#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CloseQuestionTest : public RoadTest {
 protected:
  // A project with one unit, one 建筑 specialty and two priced bill rows, saved into `file_`
  // and closed; the program is left running without a project window.
  void SaveFilledProject() {
    TFrmChild& w = BillPage();
    TypeBill(w, {{"010101001001", U("1.土壤类别:三类土"), U("平整场地"), "m2", "1200", "3.5"},
                 {"010101002001", U("1.挖土深度:2m"), U("挖一般土方"), "m3", "860", "28"}});
    ASSERT_EQ(Bill(w).Count(), 2u);
    file_ = root_ + "办公楼.LH";
    SaveAndClose(w, file_);
    stored_ = FileBytes(file_);
    ASSERT_FALSE(stored_.empty());
  }
  // 打开 with the file and the password typed into the program's dialogs.
  TFrmChild& OpenSaved() {
    io_.inputs = {file_, "135"};
    ClickButton("Btn_OpenPrj");
    TFrmChild* w = Main().ProjectWindow();
    EXPECT_NE(w, nullptr);
    BackToMain();
    return *w;
  }
  static QTreeWidgetItem* Specialty(TFrmChild& w) {
    return w.TreeListProject()->topLevelItem(0)->child(0)->child(0);
  }
  // The bill's cursor on the 综合单价 cell of the first row, the grid holding the keyboard.
  static void CursorOnFirstPrice(TFrmChild& w) {
    w.TreeListProject()->setCurrentItem(Specialty(w));
    ShowPage(w, "ts_SubSection");
    ASSERT_EQ(Bill(w).Count(), 2u);
    auto* model = BillView(w)->model();
    const int price = Col(w, "综合单价(元)");
    ASSERT_GE(price, 0);
    BillView(w)->setFocus();
    BillView(w)->setCurrentIndex(model->index(0, price));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BillView(w)->hasFocus(); }));
  }
  // Every node of the tree and every page each shows, clicked in turn, the bill page last.
  static void LookAround(TFrmChild& w) {
    QTreeWidget* tree = w.TreeListProject();
    QTabWidget* pages = w.PageControl("pgc_Main");
    QTabBar* bar = pages->tabBar();
    for (QTreeWidgetItem* item : {tree->topLevelItem(0), tree->topLevelItem(0)->child(0),
                                  Specialty(w), tree->topLevelItem(0)->child(0), Specialty(w)}) {
      tree->setCurrentItem(item);
      for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i)) continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        ASSERT_EQ(pages->currentIndex(), i);
      }
    }
    ShowPage(w, "ts_SubSection");
    ASSERT_EQ(Bill(w).Count(), 2u);
  }

  std::string file_, stored_;
};

// After 打开, 关闭 and 退出 ask to save only what was changed since; a project closed without
// the question is the file as it was.
TEST_F(CloseQuestionTest, AsksOnlyAfterAChangeSinceTheOpen) {
  enum class Then {
    Nothing,
    LookAround,
    Export,
    CheckWithoutRepair,
    PriceStored,
    PriceInItsEditor,
    PriceTypedBack
  };
  struct Case {
    const char* what;
    Then then;
    const char* button;  // 关闭 or 退出
    bool asks;
  } cases[] = {
      {"关闭 right after the open", Then::Nothing, "Btn_ClosePrj", false},
      {"退出 right after the open", Then::Nothing, "Btn_Exit", false},
      {"every node and page shown", Then::LookAround, "Btn_ClosePrj", false},
      {"导出标准接口数据", Then::Export, "Btn_ClosePrj", false},
      {"导出标准接口数据, then 退出", Then::Export, "Btn_Exit", false},
      {"计算, its window closed without 修正", Then::CheckWithoutRepair, "Btn_ClosePrj", false},
      {"a price typed and stored", Then::PriceStored, "Btn_ClosePrj", true},
      {"a price still in its editor", Then::PriceInItsEditor, "Btn_ClosePrj", true},
      {"a price still in its editor, then 退出", Then::PriceInItsEditor, "Btn_Exit", true},
      // 440 stored, then the stored price typed back over it and left in the editor: what the
      // editor holds counts, and it is the price the file has.
      {"the stored price typed back, still in its editor", Then::PriceTypedBack, "Btn_ClosePrj",
       false},
  };
  SaveFilledProject();  // starts the program
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!run_.mainWindow) Start();
    TFrmChild& w = OpenSaved();
    if (HasFatalFailure()) return;
    const int price = Col(w, "综合单价(元)");
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::LookAround:
        LookAround(w);
        break;
      case Then::Export: {
        LookAround(w);
        const std::string exported = root_ + "交换";
        fs::remove(exported + w.Session().Context().settings.XmlDefaultExt);
        io_.shown.clear();
        io_.inputs = {exported};
        TreeMenu(w, w.TreeListProject()->topLevelItem(0), "N2");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !io_.shown.empty(); }));
        EXPECT_EQ(io_.shown.back().text.rfind("导出成功", 0), 0u) << io_.shown.back().text;
        ASSERT_TRUE(fs::is_regular_file(exported + w.Session().Context().settings.XmlDefaultExt));
        BackToMain();
        break;
      }
      case Then::CheckWithoutRepair: {
        w.TreeListProject()->setCurrentItem(Specialty(w));
        ShowPage(w, "ts_SubSection");
        bool done = false;
        WhenModal([&done](QWidget* window) {
          ASSERT_EQ(window->objectName(), "frmCheckResult");
          auto* state = window->findChild<QLabel*>("StatePane");
          ASSERT_NE(state, nullptr);
          ASSERT_TRUE(QTest::qWaitFor([state] { return state->text() == U("完成"); }, 30000));
          QTest::mouseClick(window->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
          done = true;
        });
        ClickButton("Btn_CalMark");
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }));
        BackToMain();
        break;
      }
      case Then::PriceStored:
      case Then::PriceInItsEditor:
        CursorOnFirstPrice(w);
        TypeText("440");
        if (c.then == Then::PriceStored) {
          Press(Qt::Key_Return);
          ASSERT_EQ(Bill(w).First()->Text(size_t(price)), "440");
        } else {
          ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
          ASSERT_EQ(Bill(w).First()->Text(size_t(price)), "3.5");
        }
        break;
      case Then::PriceTypedBack:
        CursorOnFirstPrice(w);
        TypeText("440");
        Press(Qt::Key_Return);
        ASSERT_EQ(Bill(w).First()->Text(size_t(price)), "440");
        BillView(w)->setCurrentIndex(BillView(w)->model()->index(0, price));
        TypeText("3.5");
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
        ASSERT_EQ(Bill(w).First()->Text(size_t(price)), "440");
        break;
    }
    io_.shown.clear();
    io_.answers = {Answer::Cancel};  // a question, if asked, keeps the project open
    ClickButton(c.button);
    QApplication::processEvents();
    if (c.asks) {
      ASSERT_EQ(io_.shown.size(), 1u);
      EXPECT_EQ(io_.shown[0].kind, "yesnocancel");
      EXPECT_EQ(io_.shown[0].text, "是否保存 [办公楼] 工程？");
      ASSERT_NE(Main().ProjectWindow(), nullptr);
      EXPECT_EQ(Bill(w).First()->Text(size_t(price)), "440");  // the typed price is kept
      io_.answers = {Answer::No};
      Main().N_ClosePrjClick();
      QApplication::processEvents();
      ASSERT_EQ(Main().ProjectWindow(), nullptr);
    } else {
      EXPECT_TRUE(io_.shown.empty()) << io_.shown[0].text;
      if (std::string(c.button) == "Btn_Exit")
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Main().isVisible(); }));
      else
        ASSERT_EQ(Main().ProjectWindow(), nullptr);
    }
    // Nothing was written into the project file; it opens with the prices as stored.
    EXPECT_EQ(FileBytes(file_), stored_);
    if (std::string(c.button) == "Btn_Exit") Stop();
  }
  if (!run_.mainWindow) Start();
  TFrmChild& w = OpenSaved();
  if (HasFatalFailure()) return;
  w.TreeListProject()->setCurrentItem(Specialty(w));
  ShowPage(w, "ts_SubSection");
  ASSERT_EQ(Bill(w).Count(), 2u);
  EXPECT_EQ(Bill(w).First()->Text(size_t(Col(w, "综合单价(元)"))), "3.5");
}

}  // namespace
}  // namespace tl::road
