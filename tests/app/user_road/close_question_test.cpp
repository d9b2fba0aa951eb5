// The save question of 关闭 and 退出 on a project opened from its file: asked only when something
// changed since the open; looking around, exporting and moving between nodes change nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <QLabel>
#include <QTabBar>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bench/gen/project_gen.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tests/app/user_road/road_env.h"
#include "tests/costhub/costhub_fixture.h"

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

// Two units, each with a 建筑 specialty and its bill, saved and closed. A project opened again
// keeps its node files in the project folder until a node is shown; the checks share them with
// their own folder by hard link, the imports' way back too.
class TwoUnitsCloseQuestionTest : public CloseQuestionTest {
 protected:
  void SaveTwoUnits() {
    TFrmChild& w = BillPage();
    TypeBill(w, {{"010101001001", U("1.土壤类别:三类土"), U("平整场地"), "m2", "1200", "3.5"},
                 {"010101002001", U("1.挖土深度:2m"), U("挖一般土方"), "m3", "860", "28"}});
    ASSERT_EQ(Bill(w).Count(), 2u);
    // The first unit's bill as it stands now, exported: imported later, it lacks the row added
    // next, so the import asks before removing it.
    exported_ = root_ + "交换";
    io_.inputs = {exported_};
    TreeMenu(w, w.TreeListProject()->topLevelItem(0), "N2");
    exported_ += w.Session().Context().settings.XmlDefaultExt;
    ASSERT_TRUE(fs::is_regular_file(exported_));
    ASSERT_NO_FATAL_FAILURE(BackToMain());
    w.TreeListProject()->setCurrentItem(Specialty(w));
    ShowPage(w, "ts_SubSection");
    BillView(w)->setFocus();
    BillView(w)->setCurrentIndex(BillView(w)->model()->index(1, 0));
    Press(Qt::Key_Down);
    TypeBillRow({"010103001001", U("1.密实度:0.94"), U("回填方"), "m3", "300", "12"});
    Press(Qt::Key_Escape);
    ASSERT_EQ(Bill(w).Count(), 3u);
    AddUnitAndSpecialty(w, 0);
    ASSERT_NO_FATAL_FAILURE(BackToMain());
    ShowPage(w, "ts_SubSection");
    TypeBill(w, {{"010401001001", U("1.砖品种:页岩砖"), U("砖基础"), "m3", "40", "420"}});
    ASSERT_EQ(Bill(w).Count(), 1u);
    // The amounts worked out, so that the generation's checks let it go on to its price check.
    ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CalMark", true));
    file_ = root_ + "办公楼.LH";
    SaveAndClose(w, file_);
    stored_ = FileBytes(file_);
    ASSERT_FALSE(stored_.empty());
  }
  // The check window of 检查 or 计算 (`button`), closed with 关闭 once its run ended (after
  // 修正 when `repair`).
  void CheckAndCancel(const char* button, bool repair = false) {
    bool done = false;
    WhenModal([&done, repair](QWidget* window) {
      ASSERT_EQ(window->objectName(), "frmCheckResult");
      auto* state = window->findChild<QLabel*>("StatePane");
      ASSERT_NE(state, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([state] { return state->text() == U("完成"); }, 30000));
      QPointer<QWidget> open = window;
      if (repair) {
        auto* fix = window->findChild<QPushButton*>("BtnUpDate");
        ASSERT_TRUE(fix->isEnabled());
        QTest::mouseClick(fix, Qt::LeftButton);
      }
      if (open && open->isVisible())
        QTest::mouseClick(window->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
      done = true;
    });
    ClickButton(button);
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }));
    ASSERT_NO_FATAL_FAILURE(BackToMain());
  }
  // 导入标准接口数据 of `file` on the first unit's specialty, answering a question with 取消;
  // what the program said.
  std::vector<std::string> ImportAndCancel(TFrmChild& w, const std::string& file) {
    io_.shown.clear();
    io_.inputs = {file};
    io_.answers = {Answer::Cancel};
    TreeMenu(w, Specialty(w), "XML2");
    io_.answers.clear();
    std::vector<std::string> said;
    for (const auto& m : io_.shown)
      if (m.kind != "open") said.push_back(m.text);
    return said;
  }
  // The second unit's specialty file, wherever it lives now.
  static std::string SecondSpecialtyFile(TFrmChild& w) {
    TProjectSession& s = w.Session();
    TProjectNode* unit = s.Tree.Root()->children.at(1).get();
    const std::string id = unit->children.at(0)->specialty->FileId;
    const std::string temp = s.TempDir() + id;
    return fs::is_regular_file(temp) ? temp : s.WorkDir() + s.ProjectName + "/" + id;
  }

  // 关闭 with 取消 ready for a question: it asks (`asks`) "是否保存 [办公楼] 工程？" alone, the
  // project staying open until 否 closes it; either way the project is closed and its file is as
  // it was stored.
  void ExpectCloseAsks(bool asks) {
    io_.shown.clear();
    io_.answers = {Answer::Cancel};  // a question, if asked, keeps the project open
    ClickButton("Btn_ClosePrj");
    QApplication::processEvents();
    const bool asked = !io_.shown.empty();
    EXPECT_EQ(asked, asks);
    if (asked) {
      ASSERT_EQ(io_.shown.size(), 1u);
      EXPECT_EQ(io_.shown[0].text, "是否保存 [办公楼] 工程？");
      ASSERT_NE(Main().ProjectWindow(), nullptr);
      io_.answers = {Answer::No};
      Main().N_ClosePrjClick();
      QApplication::processEvents();
    }
    ASSERT_EQ(Main().ProjectWindow(), nullptr);
    EXPECT_EQ(FileBytes(file_), stored_);
  }

  std::string exported_;
};

// 关闭 after a command that reads the project or is put back: no question, whatever shares the
// node files by link; a change typed, or written into a node file in place keeping its size and
// times, still asks.
TEST_F(TwoUnitsCloseQuestionTest, AsksOnlyWhatChangedAfterChecksAndImportsPutBack) {
  enum class Then {
    Check,
    Calculate,
    VisitThenCheck,
    ImportCancelled,
    ImportCutOff,
    CheckThenImportCancelled,
    Generation,
    Typed,
    InPlace,
    InPlaceThenCheck
  };
  struct Case {
    const char* what;
    Then then;
    bool asks;
  } cases[] = {
      {"检查, no node shown before", Then::Check, false},
      {"计算 without 修正, no node shown before", Then::Calculate, false},
      {"every node and its bill shown, then 检查", Then::VisitThenCheck, false},
      {"an import 取消 at the removal question", Then::ImportCancelled, false},
      {"an import of a cut-off file", Then::ImportCutOff, false},
      {"检查, then an import 取消 at the removal question", Then::CheckThenImportCancelled, false},
      {"生成文件 after its checks and price check, the file name declined", Then::Generation,
       false},
      {"检查, then a price typed and stored", Then::Typed, true},
      {"检查, then a node file written in place, its size and times kept", Then::InPlace, true},
      // The check links the node files after the write: what the record keeps of them then is
      // not what the open found, so it must not be taken for the saved state.
      {"a node file written in place, its size and times kept, then 检查", Then::InPlaceThenCheck,
       true},
  };
  ASSERT_NO_FATAL_FAILURE(SaveTwoUnits());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrmChild& w = OpenSaved();
    if (HasFatalFailure()) return;
    ASSERT_EQ(w.TreeListProject()->topLevelItem(0)->childCount(), 2);
    switch (c.then) {
      case Then::Check:
        ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        break;
      case Then::Calculate:
        ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CalMark"));
        break;
      case Then::VisitThenCheck: {
        QTreeWidgetItem* root = w.TreeListProject()->topLevelItem(0);
        for (QTreeWidgetItem* item : {root, root->child(0), root->child(0)->child(0),
                                      root->child(1), root->child(1)->child(0)}) {
          w.TreeListProject()->setCurrentItem(item);
          if (item->childCount() == 0) ShowPage(w, "ts_SubSection");
        }
        ASSERT_EQ(Bill(w).Count(), 1u);  // the second unit's bill
        ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        break;
      }
      case Then::ImportCancelled:
      case Then::CheckThenImportCancelled: {
        if (c.then == Then::CheckThenImportCancelled) {
          ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        }
        const std::vector<std::string> said = ImportAndCancel(w, exported_);
        ASSERT_EQ(said.size(), 2u);
        // The file brings the two bill rows exported (and the other tables' rows, the importer's
        // count); the one bill row it removes is 回填方, priced 300 m3 x 12 = 3,600.00, named
        // first.
        EXPECT_EQ(
            said[0].rfind("以下1条清单将被删除，其报价（合价共3,600.00）随之删除：\n"
                          "“单位工程/建筑”：010103001001 回填方（合价3,600.00）\n将导入清单2行",
                          0),
            0u)
            << said[0];
        EXPECT_TRUE(said[0].ends_with(
            "并删除现有的清单1行（专业工程“单位工程/建筑”：清单1行），是否继续？"))
            << said[0];
        EXPECT_EQ(said[1], "已取消导入，工程没有改动。");
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
      case Then::ImportCutOff: {
        const std::string whole = FileBytes(exported_);
        const std::string cut = root_ + "断开.XML";
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        const std::vector<std::string> said = ImportAndCancel(w, cut);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("文件导入失败！", 0), 0u) << said[0];
        EXPECT_TRUE(said[0].ends_with("工程没有改动。")) << said[0];
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
      case Then::Generation:
        io_.shown.clear();
        io_.inputs.clear();  // the file dialog is declined
        io_.answers.clear();
        ClickButton("Btn_ToFile");
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        // The checks ran (the normative one only tells its count) and the price check passed;
        // the file name was asked last.
        ASSERT_FALSE(io_.shown.empty());
        EXPECT_EQ(io_.shown.back().kind, "save") << io_.shown.back().text;
        for (size_t i = 0; i + 1 < io_.shown.size(); ++i)
          EXPECT_EQ(io_.shown[i].text.rfind("规范性检查发现", 0), 0u) << io_.shown[i].text;
        break;
      case Then::Typed:
        ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        w.TreeListProject()->setCurrentItem(Specialty(w));
        ShowPage(w, "ts_SubSection");
        ASSERT_EQ(Bill(w).Count(), 3u);
        BillView(w)->setFocus();
        BillView(w)->setCurrentIndex(BillView(w)->model()->index(0, Col(w, "综合单价(元)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return BillView(w)->hasFocus(); }));
        TypeText("440");
        Press(Qt::Key_Return);
        ASSERT_EQ(Bill(w).First()->Text(size_t(Col(w, "综合单价(元)"))), "440");
        break;
      case Then::InPlace:
      case Then::InPlaceThenCheck: {
        if (c.then == Then::InPlace) {
          ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        }
        // One byte in the middle turned over, the modification time set back as it was.
        const std::string node = SecondSpecialtyFile(w);
        struct stat before {};
        ASSERT_EQ(::stat(node.c_str(), &before), 0) << node;
        {
          std::fstream f(node, std::ios::binary | std::ios::in | std::ios::out);
          ASSERT_TRUE(f.is_open()) << node;
          f.seekg(before.st_size / 2);
          const char b = char(f.get() ^ 0x5a);
          f.seekp(before.st_size / 2);
          f.put(b);
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, node.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(node.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ASSERT_EQ(after.st_ino, before.st_ino);
        if (c.then == Then::InPlaceThenCheck) {
          ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        }
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectCloseAsks(c.asks));
  }
}

// A section file as another writer lays it out: the same sections with the same bytes, stored in
// the reverse order of ours (the directory says where each one is). `directory`: the byte its
// directory starts at (24 for the whole project's file, 48 for the node files).
std::string SectionsReversed(const std::string& file, size_t directory) {
  struct Entry {
    size_t at;  // of the directory entry
    int64_t offset, size;
  };
  std::vector<Entry> entries;
  for (size_t at = directory; at + 24 <= 1024 && at + 24 <= file.size(); at += 24) {
    int64_t offset = 0, size = 0;
    std::memcpy(&offset, file.data() + at, 8);
    std::memcpy(&size, file.data() + at + 8, 8);
    if (offset < 1024) break;  // no more entries
    entries.push_back({at, offset, size});
  }
  std::vector<Entry> stored = entries;
  std::sort(stored.begin(), stored.end(),
            [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  std::string out = file.substr(0, 1024);
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    const int64_t offset = int64_t(out.size());
    out += file.substr(size_t(it->offset), size_t(it->size));
    std::memcpy(out.data() + it->at, &offset, 8);
  }
  // The size in front, where the file keeps it.
  int64_t size = 0;
  std::memcpy(&size, file.data(), 8);
  const int64_t total = int64_t(out.size());
  if (size != 0) std::memcpy(out.data(), &total, 8);
  return out;
}

// 关闭 after commands that only read, on a project another writer made (the units' totals in
// its index written to the cent, its section files laid out in another order, its members
// packed in another order and stamped with other times): as quiet as on a project this program
// saved; a typed price still asks.
TEST_F(TwoUnitsCloseQuestionTest, QuietAfterReadingAProjectAnotherWriterMade) {
  ASSERT_NO_FATAL_FAILURE(SaveTwoUnits());
  // The project's file rewritten as the other writer writes it.
  ZipSignatures sigs;
  {
    TFrmChild& w = OpenSaved();
    if (HasFatalFailure()) return;
    sigs = w.Session().Context().zipSignatures;
    io_.answers = {Answer::No};
    Main().N_ClosePrjClick();
    QApplication::processEvents();
    ASSERT_EQ(Main().ProjectWindow(), nullptr);
  }
  {
    ZipReader in(sigs);
    std::string error;
    ASSERT_TRUE(in.Open(file_, &error)) << error;
    ZipWriter out(sigs);
    const std::string other = root_ + "其他.LH";
    ASSERT_TRUE(out.Create(other, &error)) << error;
    int reordered = 0;
    for (size_t i = in.Entries().size(); i-- > 0;) {
      const ZipEntry& e = in.Entries()[i];
      std::string bytes;
      ASSERT_TRUE(in.ExtractToString(i, "", bytes, &error)) << error;
      // The whole project's section file, and the node files in the project's folder.
      const bool wholeProject = e.name.ends_with(".ids");
      const bool nodeFile = e.name.find('/') != std::string::npos && bytes.size() >= 1024;
      // The units' totals written to the cent: 34749.20 where this program writes 34749.2.
      if (e.name.ends_with(".idx")) {
        TIndexFileData data;
        ASSERT_TRUE(DecodeIndexFile(bytes, data, &error)) << error;
        for (size_t u = 0; u < data.tree.UnitCount(); ++u) {
          std::string& fee = data.tree.Unit(u)->unit->UnitFee;
          ASSERT_FALSE(fee.empty());
          fee = fee.find('.') == std::string::npos ? fee + ".00" : fee + "0";
        }
        bytes = EncodeIndexFile(data.tree, data.header);
      }
      if (wholeProject || nodeFile) {
        const std::string before = bytes;
        bytes = SectionsReversed(bytes, wholeProject ? 24 : 48);
        if (bytes != before) ++reordered;
      }
      // Stamped an hour and a day later than ours.
      ASSERT_TRUE(out.AddBytes(bytes, e.name, e.ModTime() + 86400 + 3600, false, &error)) << error;
    }
    ASSERT_TRUE(out.Finish(&error)) << error;
    ASSERT_GE(reordered, 5);  // the whole project, two units, two specialties
    fs::rename(other, file_);
    stored_ = FileBytes(file_);
  }
  enum class Then { Nothing, Check, LookAround, ImportCancelled, ImportCutOff, Typed };
  struct Case {
    const char* what;
    Then then;
    bool asks;
  } cases[] = {
      {"关闭 right after the open", Then::Nothing, false},
      {"检查", Then::Check, false},
      {"every node and its bill shown", Then::LookAround, false},
      {"an import 取消 at the removal question", Then::ImportCancelled, false},
      {"an import of a cut-off file", Then::ImportCutOff, false},
      {"a price typed and stored", Then::Typed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrmChild& w = OpenSaved();
    if (HasFatalFailure()) return;
    ASSERT_EQ(w.TreeListProject()->topLevelItem(0)->childCount(), 2);
    QTreeWidgetItem* root = w.TreeListProject()->topLevelItem(0);
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::Check:
        ASSERT_NO_FATAL_FAILURE(CheckAndCancel("Btn_CheckMark"));
        break;
      case Then::LookAround:
        for (QTreeWidgetItem* item : {root, root->child(0), root->child(0)->child(0),
                                      root->child(1), root->child(1)->child(0), root}) {
          w.TreeListProject()->setCurrentItem(item);
          if (item->childCount() == 0) ShowPage(w, "ts_SubSection");
        }
        break;
      case Then::ImportCancelled: {
        const std::vector<std::string> said = ImportAndCancel(w, exported_);
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[1], "已取消导入，工程没有改动。");
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
      case Then::ImportCutOff: {
        const std::string whole = FileBytes(exported_);
        const std::string cut = root_ + "断开.XML";
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        const std::vector<std::string> said = ImportAndCancel(w, cut);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("文件导入失败！", 0), 0u) << said[0];
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
      case Then::Typed:
        w.TreeListProject()->setCurrentItem(Specialty(w));
        ShowPage(w, "ts_SubSection");
        ASSERT_EQ(Bill(w).Count(), 3u);
        BillView(w)->setFocus();
        BillView(w)->setCurrentIndex(BillView(w)->model()->index(0, Col(w, "综合单价(元)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return BillView(w)->hasFocus(); }));
        TypeText("440");
        Press(Qt::Key_Return);
        ASSERT_EQ(Bill(w).First()->Text(size_t(Col(w, "综合单价(元)"))), "440");
        break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectCloseAsks(c.asks));
  }
}

// Every road that ends in 关闭 with nothing changed, each beside the same road with a price typed
// at its end: quiet on the first, the question on the second. The roads: 打开 in the bid edition
// from 投标文件/ and from outside it (打开 copies the file there byte for byte), 导入标书 from
// outside; a project another writer made (the benchmarks' generator) opened as it was written,
// then 检查 (refused: its summary has no rows), then every node shown; the tree's rebuild declined
// (确定, then 取消 at the removal question) and an import declined or cut off, on a project just
// opened and on one saved while open.
class QuietRoadsTest : public TwoUnitsCloseQuestionTest {
 protected:
  enum class Road {
    OpenFromBidFolder,
    OpenFromOutside,
    TenderImportFromOutside,
    Generated,
    GeneratedThenCheck,
    GeneratedEveryNode,
    RebuildDeclined,
    ImportDeclined,
    ImportCutOff,
  };

  void SetUp() override {
    TwoUnitsCloseQuestionTest::SetUp();
    test::PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                                    BinaryDir() + "CostHubPlugIn.dll");
  }

  // The program in the tender or the bid edition, started anew when it runs the other one.
  void Edition(bool bid) {
    if (run_.mainWindow && bid == !run_.ctx->setInfo.TenderSide) return;
    Stop();
    fs::copy_file(bid ? home_ + "setinfo.bid" : root_ + "setinfo.tender", home_ + "setinfo",
                  fs::copy_options::overwrite_existing);
    Start();
    ASSERT_EQ(run_.ctx->setInfo.TenderSide, !bid);
  }
  // The cost product's bid file: one unit 一号楼 with one 建筑 specialty and one priced bill
  // item. Rebuilt from it, the tree would lose both units and their bills.
  std::string OneUnitBidFile() {
    using test::XNode;
    XNode index("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    XNode doc("SingleProject", {{"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {test::Bill(test::G(1), 3, "010101001001", "平整场地",
                              {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
    const std::string bid = root_ + "一号楼.LHGX";
    ZipSignatures sigs;
    test::WriteBidFile(
        sigs, bid, index,
        {{"u1.xml", test::ToXml(XNode("SingleProject"))}, {"s1.xml", test::ToXml(doc)}});
    return bid;
  }
  // The benchmarks' project of 2 units, each with 2 specialties of 5 bill rows, packed as its
  // generator lays it out (no unit totals in its index, no tables but the bill and the fee row).
  std::string GeneratedProject() {
    bench::TGenSize size;
    size.units = 2;
    size.specialties = 2;
    size.billRows = 5;
    bench::TGenResult gen;
    std::string error;
    EXPECT_TRUE(bench::GenerateProject(root_ + "gen", size, gen, &error)) << error;
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    const std::string file = root_ + "合成工程.LH";
    EXPECT_TRUE(ZipProject(sigs, file, "", gen.stem, root_ + "gen/", &error)) << error;
    return file;
  }

  TFrmChild* OpenFile(const std::string& file, const char* password) {
    io_.shown.clear();
    io_.answers.clear();
    io_.inputs = {file, password};
    ClickButton("Btn_OpenPrj");
    TFrmChild* w = Main().ProjectWindow();
    if (w) BackToMain();
    return w;
  }
  // 检查 on the generator's project, whose summary has no rows: refused in Chinese with the way
  // out before anything runs (the rules write the units' total into a row it lacks).
  void CheckRefused() {
    io_.shown.clear();
    ClickButton("Btn_CheckMark");
    ASSERT_EQ(io_.shown.size(), 1u);
    EXPECT_EQ(io_.shown[0].text,
              "工程项目汇总中没有“单位工程费用合计”行（变量Prj_Mon_Total），无法检查。\n"
              "请在二次开发状态下，到3工程项目汇总页点【导入模版】，导入工程项目汇总的模版后再点【"
              "检查】。");
    EXPECT_EQ(io_.shown[0].icon, MsgKind::Warning);
    ASSERT_NO_FATAL_FAILURE(BackToMain());
  }
  // `price` typed into the 综合单价 of bill row `row` of the first unit's first specialty and
  // stored with Enter.
  static void TypePrice(TFrmChild& w, int row, const char* price) {
    w.TreeListProject()->setCurrentItem(Specialty(w));
    ShowPage(w, "ts_SubSection");
    const int column = Col(w, "综合单价(元)");
    ASSERT_GE(column, 0);
    ASSERT_GT(Bill(w).Count(), size_t(row));
    BillView(w)->setFocus();
    BillView(w)->setCurrentIndex(BillView(w)->model()->index(row, column));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BillView(w)->hasFocus(); }));
    TypeText(price);
    Press(Qt::Key_Return);
    ASSERT_EQ(Bill(w).PreOrder().at(size_t(row))->Text(size_t(column)), price);
  }
  // Every node of the tree clicked in turn, the bill page shown on each specialty; the root last.
  static void ShowEveryNode(TFrmChild& w) {
    QTreeWidget* tree = w.TreeListProject();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      tree->setCurrentItem(*it);
      if ((*it)->parent() && (*it)->parent()->parent()) ShowPage(w, "ts_SubSection");
    }
    tree->setCurrentItem(tree->topLevelItem(0));
  }
  // 关闭 with 取消 ready for a question: whether it asked (the project then closed unsaved).
  bool CloseAsks() {
    io_.shown.clear();
    io_.answers = {Answer::Cancel};
    ClickButton("Btn_ClosePrj");
    QApplication::processEvents();
    const bool asked = !io_.shown.empty();
    if (asked) {
      EXPECT_EQ(io_.shown.size(), 1u);
      EXPECT_EQ(io_.shown[0].kind, "yesnocancel");
      io_.answers = {Answer::No};
      Main().N_ClosePrjClick();
      QApplication::processEvents();
    }
    EXPECT_EQ(Main().ProjectWindow(), nullptr);
    return asked;
  }
};

TEST_F(QuietRoadsTest, ClosingAsksExactlyWhenSomethingChangedOnEveryRoad) {
  struct Case {
    const char* what;
    Road road;
    bool savedWhileOpen;  // a bill item typed and saved before the road
    bool change;          // a price typed at the road's end
  } cases[] = {
      {"打开 from 投标文件/", Road::OpenFromBidFolder, false, false},
      {"打开 from 投标文件/, a price typed", Road::OpenFromBidFolder, false, true},
      {"打开 of a copy outside 投标文件/", Road::OpenFromOutside, false, false},
      {"打开 of a copy outside 投标文件/, a price typed", Road::OpenFromOutside, false, true},
      {"导入标书 of a copy outside 投标文件/", Road::TenderImportFromOutside, false, false},
      {"导入标书 of a copy outside 投标文件/, a price typed", Road::TenderImportFromOutside, false,
       true},
      {"a generated project opened", Road::Generated, false, false},
      {"a generated project opened, a price typed", Road::Generated, false, true},
      {"a generated project, 检查", Road::GeneratedThenCheck, false, false},
      {"a generated project, 检查, a price typed", Road::GeneratedThenCheck, false, true},
      {"a generated project, every node shown", Road::GeneratedEveryNode, false, false},
      {"a generated project, every node shown, a price typed", Road::GeneratedEveryNode, false,
       true},
      {"the rebuild declined just after 打开", Road::RebuildDeclined, false, false},
      {"the rebuild declined just after 打开, a price typed", Road::RebuildDeclined, false, true},
      {"the rebuild declined after 保存", Road::RebuildDeclined, true, false},
      {"the rebuild declined after 保存, a price typed", Road::RebuildDeclined, true, true},
      {"an import declined after 保存", Road::ImportDeclined, true, false},
      {"an import declined after 保存, a price typed", Road::ImportDeclined, true, true},
      {"an import of a cut-off file after 保存", Road::ImportCutOff, true, false},
      {"an import of a cut-off file after 保存, a price typed", Road::ImportCutOff, true, true},
  };
  ASSERT_NO_FATAL_FAILURE(SaveTwoUnits());  // the tender edition: 办公楼.LH, and its export
  fs::copy_file(home_ + "setinfo", root_ + "setinfo.tender");
  const std::string generated = GeneratedProject();
  const std::string bidFile = OneUnitBidFile();
  const std::string kept = home_ + "投标文件/办公楼.LH";
  const std::string cut = root_ + "断开.XML";
  {
    const std::string whole = FileBytes(exported_);
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  }
  const std::string savedTwoUnits = stored_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool bidEdition = c.road == Road::OpenFromBidFolder || c.road == Road::OpenFromOutside ||
                            c.road == Road::TenderImportFromOutside;
    ASSERT_NO_FATAL_FAILURE(Edition(bidEdition));
    const bool gen = c.road == Road::Generated || c.road == Road::GeneratedThenCheck ||
                     c.road == Road::GeneratedEveryNode;
    // Each case starts from the file as first saved.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << savedTwoUnits;
    const std::string file = gen ? generated : file_;
    const std::string before = FileBytes(file);
    TFrmChild* w = nullptr;
    if (c.road == Road::OpenFromBidFolder) {
      fs::create_directories(home_ + "投标文件");
      fs::copy_file(file_, kept, fs::copy_options::overwrite_existing);
      w = OpenFile(kept, "135");
    } else if (c.road == Road::TenderImportFromOutside) {
      fs::remove(kept);
      io_.shown.clear();
      io_.inputs = {file_, "135"};
      Main().Action("N_1")->trigger();
      w = Main().ProjectWindow();
      if (w) {
        ASSERT_NO_FATAL_FAILURE(BackToMain());
      }
    } else {
      if (c.road == Road::OpenFromOutside) fs::remove(kept);
      w = OpenFile(file, gen ? "1" : "135");
    }
    ASSERT_NE(w, nullptr);
    if (c.road == Road::OpenFromOutside || c.road == Road::TenderImportFromOutside) {
      EXPECT_EQ(w->Session().ProjectFileName, kept);
      EXPECT_EQ(FileBytes(kept), before);  // copied byte for byte
    }
    if (c.savedWhileOpen) {
      // A bill item typed at the end of the bill (the saved file then holds what the grid holds
      // in its own forms: 是否暂定 stored False where the new row shows nothing).
      w->TreeListProject()->setCurrentItem(Specialty(*w));
      ASSERT_NO_FATAL_FAILURE(ShowPage(*w, "ts_SubSection"));
      const size_t rows = Bill(*w).Count();
      BillView(*w)->setFocus();
      BillView(*w)->setCurrentIndex(BillView(*w)->model()->index(int(rows) - 1, 0));
      Press(Qt::Key_Down);
      TypeBillRow({"010103002001", U("1.运距:5km"), U("余方弃置"), "m3", "120", "18"});
      Press(Qt::Key_Escape);
      ASSERT_EQ(Bill(*w).Count(), rows + 1);
      io_.shown.clear();
      QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
      ASSERT_EQ(io_.shown.size(), 1u);
      ASSERT_EQ(io_.shown[0].text, "保存成功！");
      ASSERT_NO_FATAL_FAILURE(BackToMain());
    }
    const std::string saved = FileBytes(file);
    QTreeWidgetItem* root = w->TreeListProject()->topLevelItem(0);
    switch (c.road) {
      case Road::OpenFromBidFolder:
      case Road::OpenFromOutside:
      case Road::TenderImportFromOutside:
      case Road::Generated:
        break;
      case Road::GeneratedThenCheck:
        ASSERT_NO_FATAL_FAILURE(CheckRefused());
        break;
      case Road::GeneratedEveryNode:
        ASSERT_NO_FATAL_FAILURE(ShowEveryNode(*w));
        break;
      case Road::RebuildDeclined: {
        io_.shown.clear();
        io_.inputs = {bidFile};
        io_.answers = {Answer::Ok, Answer::Cancel};
        TreeMenu(*w, root, "N8");
        ASSERT_FALSE(io_.shown.empty());
        EXPECT_EQ(io_.shown.back().text, "已取消导入，工程没有改动。");
        ASSERT_EQ(root->childCount(), 2);
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
      case Road::ImportDeclined:
      case Road::ImportCutOff: {
        const std::vector<std::string> said =
            ImportAndCancel(*w, c.road == Road::ImportDeclined ? exported_ : cut);
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(said.back().ends_with("工程没有改动。")) << said.back();
        ASSERT_NO_FATAL_FAILURE(BackToMain());
        break;
      }
    }
    if (c.change) {
      ASSERT_NO_FATAL_FAILURE(TypePrice(*w, gen ? 1 : 0, "440"));
    }
    EXPECT_EQ(CloseAsks(), c.change);
    // Closed without saving: the project's file is as it was, and so is the copy kept.
    EXPECT_EQ(FileBytes(file), saved);
    if (bidEdition) {
      EXPECT_EQ(FileBytes(kept), before);
    }
  }
}

}  // namespace
}  // namespace tl::road
