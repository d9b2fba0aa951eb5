// The project window's access hot key and standard-interface export as a user meets them:
// Alt+Up pressed on the window with the code typed into the password prompt, and the tree
// menu's "导出标准接口数据" with the file chosen in the save dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "childwin_env.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/import_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class AccessWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  std::unique_ptr<TFrmChild> NewProject() {
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "123456", "某建设单位");
    if (!w) return w;
    AlwaysChoose(*w, 0);  // 建筑
    w->CommandState = [this](int state, int side) { states.emplace_back(state, side); };
    EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  void SetAccessCode(const std::string& code) {
    IniFile ini(env.app + "Config.ini");
    ini.WriteString("Other", "AccessCode", code);
    ASSERT_TRUE(ini.UpdateFile());
  }

  // Alt+Up on the window's tree; when a password prompt opens, `typed` is typed into it and
  // 确定 (or 取消 when `ok` is false) clicked. Counts the prompts seen.
  void PressAltUp(TFrmChild& w, const QString& typed = {}, bool ok = true) {
    QTimer::singleShot(0, [this, typed, ok] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || d->objectName() != "Fm_InputName") return;
      ++prompts;
      promptCaption = d->windowTitle();
      QTest::keyClicks(d->findChild<QLineEdit*>("Edit1"), typed);
      QTest::mouseClick(d->findChild<QPushButton*>(ok ? "BtnOk" : "BtnCancel"), Qt::LeftButton);
    });
    // The keys go to the window (as after a click on it once a prompt has closed).
    if (QApplication::activeWindow() != &w) QApplication::setActiveWindow(&w);
    w.TreeListProject()->setFocus();
    QTest::keyClick(w.TreeListProject(), Qt::Key_Up, Qt::AltModifier);
    QApplication::processEvents();
  }

  bool FreeEdit(TFrmChild& w) { return w.Session().GridBinder->FreeEdit; }
  // A template button of a grid page and the grid menu's 导出模板: shown only in free editing.
  bool TemplateControlsShown(TFrmChild& w) {
    auto* b = w.findChild<QPushButton*>("SB_UnitOther_Export");
    EXPECT_NE(b, nullptr);
    const bool button = b && !b->isHidden();
    QAction* n26 = w.GridMenu()->findChild<QAction*>("N26");
    EXPECT_NE(n26, nullptr);
    EXPECT_EQ(n26 && n26->isVisible(), button);
    return button;
  }

  SessionEnv env;
  ScriptedUserIO io;
  std::vector<std::pair<int, int>> states;
  int prompts = 0;
  QString promptCaption;
};

TEST_F(AccessWindowTest, SecondPressPromptsAndTheRightCodeSwitchesFreeEditingOnAndOff) {
  SetAccessCode("k3#m9q-x7");
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(TemplateControlsShown(*w));

  PressAltUp(*w, "k3#m9q-x7");
  EXPECT_EQ(prompts, 0);  // one press alone does nothing
  EXPECT_FALSE(FreeEdit(*w));
  PressAltUp(*w, "K3#M9Q-X7");  // the entry is compared lower-cased
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(promptCaption, QString::fromUtf8("请输入密码"));
  EXPECT_TRUE(FreeEdit(*w));
  EXPECT_TRUE(TemplateControlsShown(*w));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(0, 2));  // every main-window command on
  EXPECT_TRUE(io.shown.empty());

  PressAltUp(*w, "k3#m9q-x7");
  PressAltUp(*w, "k3#m9q-x7");
  EXPECT_EQ(prompts, 2);
  EXPECT_FALSE(FreeEdit(*w));
  EXPECT_FALSE(TemplateControlsShown(*w));
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1], std::make_pair(1, 0));  // an open project on the tender side
  w->close();
}

TEST_F(AccessWindowTest, WrongOrCancelledCodeChangesNothingAndTheNextTwoPressesPromptAgain) {
  SetAccessCode("k3#m9q-x7");
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  PressAltUp(*w, "wrong");
  PressAltUp(*w, "wrong");
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(FreeEdit(*w));
  EXPECT_FALSE(TemplateControlsShown(*w));
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(io.shown.empty());

  PressAltUp(*w, "k3#m9q-x7", false);
  PressAltUp(*w, "k3#m9q-x7", false);  // typed, then 取消
  EXPECT_EQ(prompts, 2);
  EXPECT_FALSE(FreeEdit(*w));

  PressAltUp(*w, "k3#m9q-x7");
  PressAltUp(*w, "k3#m9q-x7");
  EXPECT_EQ(prompts, 3);
  EXPECT_TRUE(FreeEdit(*w));
  PressAltUp(*w, "k3#m9q-x7");
  PressAltUp(*w, "k3#m9q-x7");
  EXPECT_FALSE(FreeEdit(*w));
  w->close();
}

// No code set: there is no built-in one. Every second press says where and how to set a code
// (no prompt) and free editing stays off.
TEST_F(AccessWindowTest, WithoutACodeFreeEditingIsRefusedSayingHowToSetOne) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  for (int round = 1; round <= 2; ++round) {
    PressAltUp(*w, "any-code");
    PressAltUp(*w, "any-code");
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(FreeEdit(*w));
    EXPECT_FALSE(TemplateControlsShown(*w));
    EXPECT_TRUE(states.empty());
    ASSERT_EQ(io.shown.size(), size_t(round));
    const std::string& msg = io.shown.back().text;
    EXPECT_EQ(io.shown.back().caption, "提示");
    EXPECT_NE(msg.find("未设置二次开发密码"), std::string::npos) << msg;
    EXPECT_NE(msg.find(env.app + "Config.ini"), std::string::npos) << msg;
    EXPECT_NE(msg.find("[Other]"), std::string::npos) << msg;
    EXPECT_NE(msg.find("AccessCode="), std::string::npos) << msg;
  }
  w->close();
}

// A code written in clear (as an administrator sets one, or as older settings hold it) works and
// is stored as a salted digest from then on: the file no longer holds the code.
TEST_F(AccessWindowTest, CodeInClearWorksAndTheSettingThenHoldsOnlyADigest) {
  SetAccessCode("Bid#Office7");
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  PressAltUp(*w, "bid#office7");
  PressAltUp(*w, "bid#office7");
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(FreeEdit(*w));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(env.app + "Config.ini", bytes));
  EXPECT_EQ(bytes.find("office7"), std::string::npos);
  EXPECT_EQ(bytes.find("Office7"), std::string::npos);
  const std::string stored = IniFile(env.app + "Config.ini").ReadString("Other", "AccessCode");
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;

  // The digest alone switches free editing off again; a wrong code still does nothing.
  PressAltUp(*w, "bid#office8");
  PressAltUp(*w, "bid#office8");
  EXPECT_TRUE(FreeEdit(*w));
  PressAltUp(*w, "BID#OFFICE7");
  PressAltUp(*w, "BID#OFFICE7");
  EXPECT_EQ(prompts, 3);
  EXPECT_FALSE(FreeEdit(*w));
  EXPECT_EQ(IniFile(env.app + "Config.ini").ReadString("Other", "AccessCode"), stored);
  EXPECT_TRUE(io.shown.empty());
  w->close();
}

TEST_F(AccessWindowTest, AltUpOutsideTheProjectWindowPromptsNothing) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  QLineEdit other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  for (int i = 0; i < 2; ++i) {
    QTimer::singleShot(0, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++prompts;
        d->reject();
      }
    });
    QTest::keyClick(&other, Qt::Key_Up, Qt::AltModifier);
    QApplication::processEvents();
  }
  EXPECT_EQ(prompts, 0);
  EXPECT_FALSE(FreeEdit(*w));
  w->close();
}

// ---------------------------------------------------------------------------------------------
// "导出标准接口数据"
// ---------------------------------------------------------------------------------------------

class ExportWindowTest : public AccessWindowTest {
 protected:
  void SetUp() override {
    AccessWindowTest::SetUp();
    WriteOpenConfigs(env.app);
  }

  bool Shown(const std::string& text) const {
    for (const auto& s : io.shown)
      if (s.text == text) return true;
    return false;
  }
};

TEST_F(ExportWindowTest, ExportedFileFromTheTreeMenuImportsBack) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(w->PopMenu()->findChild<QAction*>("N2")->text(), QString::fromUtf8("导出标准接口数据"));
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(spec).center());
  // One bill item, so that the file brings something back (an empty project brings nothing and
  // is no success).
  TProjectSession& s = w->Session();
  s.CommitCurrentNode();
  test::WriteSectionFile<TfoSingleFile>(s.GetNodeFileName(s.Tree.focused), [](TfoSingleFile& f) {
    FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
    b.UniqueCode = NewGUID();
    b.iType = 8;
    b.Code = "010101001001";
    b.Name = "平整场地";
  });
  s.ReloadCurrentNode();

  const std::string out = env.root + "exported";  // the default extension is added
  io.shown.clear();
  io.inputs = {out};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown[0].kind, "save");
  EXPECT_TRUE(Shown("导出成功"));
  EXPECT_FALSE(Shown("导出失败"));
  const std::string file = out + env.ctx->settings.XmlDefaultExt;
  ASSERT_TRUE(fs::exists(file));

  w->close();

  // The file imports into a new project of the same shape through the tree menu's
  // "导入标准接口数据".
  auto w2 = NewProject();
  ASSERT_NE(w2, nullptr);
  ChooseFromTreeMenu(*w2, Root(*w2), "MenNewProgram");
  ChooseFromTreeMenu(*w2, Root(*w2)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec2 = Root(*w2)->child(0)->child(0);
  ASSERT_NE(spec2, nullptr);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {file};
  ChooseFromTreeMenu(*w2, spec2, "XML2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "文件导入成功！\n共导入清单1行。");
  EXPECT_FALSE(Shown("文件导入失败！"));
  w2->close();
}

TEST_F(ExportWindowTest, ExistingFileIsOverwrittenOnlyAfterOkAndACancelledDialogWritesNothing) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  const std::string file = env.root + "old.XML";
  { std::ofstream(file) << "old"; }
  auto content = [&] {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  io.shown.clear();
  io.inputs = {file};
  io.answers = {Answer::Cancel};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  ASSERT_GE(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[1].kind, "okcancel");
  EXPECT_EQ(io.shown[1].text, "文件已存在，是否覆盖 [" + file + "] 文件？");
  EXPECT_EQ(content(), "old");
  EXPECT_FALSE(Shown("导出成功"));

  io.shown.clear();
  io.inputs = {file};
  io.answers = {Answer::Ok};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  EXPECT_TRUE(Shown("导出成功"));
  EXPECT_NE(content(), "old");

  io.shown.clear();  // the save dialog cancelled: nothing else happens
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "save");
  w->close();
}

// Watches the progress form: whether it was shown, and the count its bar showed each time the
// bar was painted.
class ExportProgressWatch : public QObject {
 public:
  bool shown = false;
  std::vector<std::pair<int, int>> painted;  // (completed, total) at each paint of the bar
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o->objectName() == "ProcessBar" && e->type() == QEvent::Show) shown = true;
    if (o->objectName() == "RzProgressBar" && e->type() == QEvent::Paint)
      if (auto* bar = qobject_cast<QProgressBar*>(o))
        painted.emplace_back(bar->value(), bar->maximum());
    return false;
  }
};

// Ten specialties of 3,000 bill items with detail rows (a 42 MB file): the progress form shows
// while the export runs, counting two parts a specialty (read, written) and one for the file,
// and the window is painted in the middle of the work.
TEST_F(ExportWindowTest, LargeExportShowsTheProgressFormWhileItRuns) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  constexpr int kSpecialties = 10, kBills = 3000;
  for (int i = 0; i < kSpecialties; ++i) ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  ASSERT_EQ(Root(*w)->child(0)->childCount(), kSpecialties);
  // The project node is the one on show while the specialties' files are filled.
  QTreeWidget* tree = w->TreeListProject();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Root(*w)).center());

  MemTable detail;
  CreateDetailFields(detail);
  for (int r = 0; r < 6; ++r) {
    const size_t row = detail.Append();
    detail.Set(row, 0, Value(r + 1));
    detail.Set(row, 1, Value("综合工日"));
    detail.Set(row, 2, Value("R00" + std::to_string(r)));
    detail.Set(row, 4, Value("工日"));
    detail.Set(row, 5, Value(85.5 + r));
    detail.Set(row, 6, Value(0.125 * (r + 1)));
    detail.Set(row, 7, Value(10.6875 * (r + 1)));
    detail.Set(row, 10, Value("1"));
  }
  const std::string packet = EncodeDetailPacket(detail);
  // One specialty file made with the bill items, copied over each specialty's file.
  SectionWriter bills(RecordTable::FBFX);
  for (int i = 0; i < kBills; ++i) {
    FBFXRecord rec;
    rec.UniqueCode = NewGUID();
    rec.Code = "0101010" + std::to_string(10000 + i);
    rec.Name = "挖一般土方";
    rec.SpecialDiscription = "1.土壤类别：三类土\r\n2.挖土深度：2m以内";
    rec._Unit = "m3";
    rec.iType = 1;
    rec.Amount = 1520.35;
    rec.UnitPrice = 28.66;
    rec.SumPrice = 43573.23;
    bills.Add(rec, packet);
  }
  const std::string image = bills.Finish();
  const TProjectNode* unit = w->Session().Tree.Root()->children[0].get();
  const std::string filled = env.root + "filled.ids";
  fs::copy_file(w->Session().GetNodeFileName(unit->children[0].get()), filled);
  {
    TLHSingleFile f;
    f.SetFileName(filled);
    ASSERT_TRUE(f.ReadDirectory()) << f.LastError();
    ASSERT_TRUE(f.SaveSectionWith(f.Section, [&](TLHFile& sec) {
      sec.Stream = image;
      sec.Version = FBFXRecord::kVersion;
      return sec.Save();
    })) << f.LastError();
    ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
  }
  for (const auto& spec : unit->children)
    fs::copy_file(filled, w->Session().GetNodeFileName(spec.get()),
                  fs::copy_options::overwrite_existing);

  ExportProgressWatch watch;
  qApp->installEventFilter(&watch);
  const std::string out = env.root + "large.xml";
  io.shown.clear();
  io.inputs = {out};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(Shown("导出成功"));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_GT(fs::file_size(out), uintmax_t(30) << 20);

  EXPECT_TRUE(watch.shown);
  std::vector<int> midway;
  for (const auto& [done, total] : watch.painted) {
    EXPECT_EQ(total, 2 * kSpecialties + 1);
    if (done > 0 && done < total) midway.push_back(done);
  }
  ASSERT_GE(midway.size(), 2u);
  EXPECT_TRUE(std::is_sorted(midway.begin(), midway.end()));
  EXPECT_LT(midway.front(), midway.back());
  // Gone before the result is told.
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_FALSE(top->objectName() == "ProcessBar" && top->isVisible());
  w->close();
}

}  // namespace
}  // namespace tl::test
