// The rule editor window driven as its user does: toolbar buttons, the rule list, the editors
// and radio groups, offscreen. File dialogs and questions are answered by the test.
#include "roles/ui/role_editor.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "roles/ui/field_view.h"
#include "roles_test_support.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

using Dialog = TRoleEditor::FileDialog;

// Types text as a user does: ASCII through key presses, Chinese through the input method's
// commit (as a Chinese input method delivers it).
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 128) {
      QTest::keyClicks(w, QString(c));
    } else {
      QInputMethodEvent ime;
      ime.setCommitString(QString(c));
      QApplication::sendEvent(w, &ime);
    }
  }
}

struct Editor {
  QApplication& app = test::SharedApp("roles_tests");
  test::TempFolder tmp{"tl_roles_ui_"};
  TRoleEditor w;
  std::vector<Dialog> asked;
  QString nextFile;
  int questions = 0;
  int answer = 0;
  std::vector<QString> errors;

  Editor() : w(QString::fromStdString(tmp.path())) {
    w.ChooseFile = [this](Dialog d) {
      asked.push_back(d);
      return nextFile;
    };
    w.AskSave = [this](const QString&) {
      ++questions;
      return answer;
    };
    w.ShowError = [this](const QString& t) { errors.push_back(t); };
    w.resize(1200, 800);
    w.show();
  }
  template <class T>
  T* Find(const char* name) {
    T* t = w.findChild<T*>(name);
    EXPECT_NE(t, nullptr) << name;
    return t;
  }
  void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
  void ClickRadio(const char* name) {
    auto* rb = Find<QRadioButton>(name);
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(5, rb->height() / 2));
  }
  void SelectRow(int row) {
    auto* list = Find<QListWidget>("RoleCheckList");
    QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center() + QPoint(20, 0));
  }
  void TypeName(const QString& text) {
    auto* e = Find<QLineEdit>("NameEditor");
    e->selectAll();
    Type(e, text);
  }
  void TypeExpression(const QString& text) {
    auto* e = Find<QPlainTextEdit>("ExceprionEditor");
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    Type(e, text);
  }
  QStringList Lines() {
    QStringList out;
    auto* list = Find<QListWidget>("RoleCheckList");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

TEST(RoleEditor, TheWindowShowsItsControls) {
  Editor e;
  EXPECT_EQ(e.w.windowTitle(), "脚本管理");
  auto* tab = e.Find<QTabBar>("ProjectTab");
  ASSERT_EQ(tab->count(), 3);
  EXPECT_EQ(tab->tabText(0), "整体工程");
  EXPECT_EQ(tab->tabText(2), "单位工程");
  EXPECT_TRUE(e.Find<QWidget>("SGroup")->isVisible());
  EXPECT_FALSE(e.Find<QWidget>("MGroup")->isVisible());
  EXPECT_FALSE(e.Find<QWidget>("BtnExecute1")->isVisible());
  EXPECT_FALSE(e.Find<QWidget>("NameEditor")->isEnabled());
  EXPECT_EQ(e.Find<QLabel>("CountPane")->text(), "共 0 项");
  EXPECT_EQ(e.Find<QLabel>("StatePane")->text(), "数据未加载");
  QTest::mouseClick(tab, Qt::LeftButton, {}, tab->tabRect(2).center());
  EXPECT_TRUE(e.Find<QWidget>("SSingleGroup")->isVisible());
  EXPECT_FALSE(e.Find<QWidget>("SGroup")->isVisible());

  // The screenshot of the documentation, taken when asked for.
  if (const char* shot = std::getenv("TL_ROLES_SCREENSHOT")) {
    e.Click("BtnInsertRecord");
    e.Click("BtnInsertRecord");
    e.SelectRow(0);
    e.TypeName("合价-计算");
    e.ClickRadio("SSingleGroup_16");
    e.ClickRadio("SectionGroup_2");
    e.TypeExpression("SumPrice := Amount * UnitPrice");
    QApplication::processEvents();  // pending layouts, before the picture
    e.w.grab().save(QString::fromUtf8(shot));
  }
}

TEST(RoleEditor, EditSaveAndReopenRoundTrip) {
  Editor e;
  const QString path = QString::fromStdString(e.tmp.path() + "rules.rol");
  e.Click("BtnInsertRecord");
  e.Click("BtnInsertRecord");
  EXPECT_EQ(e.Find<QLabel>("CountPane")->text(), "共 2 项");
  e.SelectRow(1);
  ASSERT_TRUE(e.Find<QLineEdit>("NameEditor")->isEnabled());
  e.TypeName("清单合价");
  e.ClickRadio("SGroup_4");  // 技术措施: the section choice applies
  e.ClickRadio("SectionGroup_2");
  e.TypeExpression("SumPrice := Amount * UnitPrice");
  auto* digit = e.Find<QSpinBox>("DigitEditor");
  digit->selectAll();
  QTest::keyClicks(digit, "3");
  auto* fields = e.Find<QLineEdit>("FieldEditor");
  fields->selectAll();
  QTest::keyClicks(fields, "Id;;Name;");
  QTest::mouseClick(e.Find<QCheckBox>("rbCdLimited"), Qt::LeftButton);
  auto* list = e.Find<QListWidget>("RoleCheckList");
  EXPECT_EQ(list->item(1)->text(), "清单合价");
  list->item(1)->setCheckState(Qt::Checked);  // the tick box of the line

  e.nextFile = path;
  e.Click("BtnSave");
  ASSERT_EQ(e.asked, std::vector<Dialog>{Dialog::SaveRules});
  EXPECT_FALSE(e.w.IsModified());

  e.Click("BtnNew");
  EXPECT_TRUE(e.Lines().isEmpty());
  e.Click("BtnOpen2");
  ASSERT_EQ(e.Lines(), (QStringList{"新建项目", "清单合价"}));
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  e.SelectRow(1);
  const TGroup* g = e.w.CurrentRule();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Domain, 4);
  EXPECT_EQ(g->Section, 2);
  EXPECT_EQ(g->Expression, "SumPrice := Amount * UnitPrice");
  EXPECT_EQ(g->Digit, 3);
  EXPECT_EQ(g->Field1, "Id");
  EXPECT_EQ(g->Field2, "");
  EXPECT_EQ(g->Field3, "Name");
  EXPECT_EQ(g->Checked, 1);
  EXPECT_EQ(g->CdLimited, 1);
  EXPECT_TRUE(e.Find<QRadioButton>("SGroup_4")->isChecked());
  EXPECT_TRUE(e.Find<QRadioButton>("SectionGroup_2")->isChecked());
  EXPECT_EQ(e.Find<QPlainTextEdit>("ExceprionEditor")->toPlainText(),
            "SumPrice := Amount * UnitPrice");
  EXPECT_EQ(e.Find<QLineEdit>("FieldEditor")->text(), "Id;;Name;");
}

TEST(RoleEditor, SaveAfterNewAsksForANameInsteadOfOverwritingTheOpenedFile) {
  Editor e;
  const std::string opened = e.tmp.path() + "opened.rol";
  TGroup g;
  g.Name = "原有";
  ASSERT_TRUE(WriteAllRuleFile(opened, {g}, {}, {}));
  e.nextFile = QString::fromStdString(opened);
  e.Click("BtnOpen2");
  ASSERT_EQ(e.Lines(), QStringList{"原有"});
  e.Click("BtnNew");
  e.Click("BtnInsertRecord");
  e.asked.clear();
  e.nextFile.clear();  // the user cancels the save dialog
  e.Click("BtnSave");
  EXPECT_EQ(e.asked, std::vector<Dialog>{Dialog::SaveRules});
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(opened, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Name, "原有");
}

TEST(RoleEditor, ARefusedOpenLeavesThePreviousFileAsTheSaveTarget) {
  Editor e;
  const std::string good = e.tmp.path() + "good.rol";
  const std::string damaged = e.tmp.path() + "damaged.rol";
  TGroup g;
  g.Name = "原有";
  ASSERT_TRUE(WriteAllRuleFile(good, {g}, {}, {}));
  // A rule count of 1000 over a file of a few bytes.
  const std::string damagedBytes = std::string("\xE8\x03\x00\x00", 4) + "xyz";
  {
    std::ofstream(damaged, std::ios::binary) << damagedBytes;
  }
  e.nextFile = QString::fromStdString(good);
  e.Click("BtnOpen2");
  ASSERT_EQ(e.Lines(), QStringList{"原有"});

  e.nextFile = QString::fromStdString(damaged);
  e.Click("BtnOpen2");
  ASSERT_EQ(e.errors.size(), 1u);
  EXPECT_EQ(e.errors[0],
            "规则文件“damaged.rol”已损坏或不是规则文件，未能打开。\n当前仍为规则文件“good.rol”。");
  EXPECT_EQ(e.Lines(), QStringList{"原有"});

  // 保存 writes the rules on screen into the file they came from; the damaged file keeps its
  // bytes and no dialog is needed.
  e.asked.clear();
  e.SelectRow(0);
  e.TypeName("改过");
  e.Click("BtnSave");
  EXPECT_TRUE(e.asked.empty());
  std::ifstream in(damaged, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damagedBytes);
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(good, back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Name, "改过");
}

TEST(RoleEditor, UnsavedEditsAreNotDiscardedSilently) {
  Editor e;
  e.Click("BtnInsertRecord");
  // 打开 with unsaved edits asks; Cancel keeps everything and opens nothing.
  e.answer = -1;
  e.Click("BtnOpen2");
  EXPECT_EQ(e.questions, 1);
  EXPECT_TRUE(e.asked.empty());
  EXPECT_EQ(e.Lines().size(), 1);
  // 退出 asks too; Cancel keeps the window open.
  e.Click("BtnExit");
  EXPECT_EQ(e.questions, 2);
  EXPECT_TRUE(e.w.isVisible());
  // Answering No discards and closes.
  e.answer = 0;
  e.Click("BtnExit");
  EXPECT_EQ(e.questions, 3);
  EXPECT_FALSE(e.w.isVisible());
}

TEST(RoleEditor, ListCommands) {
  Editor e;
  EXPECT_FALSE(e.Find<QWidget>("BtnPaste")->isEnabled());
  e.Click("BtnInsertRecord");
  e.SelectRow(0);
  e.TypeName("A");
  EXPECT_FALSE(e.Find<QWidget>("BtnPaste")->isEnabled());  // nothing copied yet
  e.Click("BtnInsertRecord1");                             // before A, selected
  e.TypeName("B");
  EXPECT_EQ(e.Lines(), (QStringList{"B", "A"}));
  EXPECT_FALSE(e.Find<QWidget>("BtnUp")->isEnabled());
  EXPECT_TRUE(e.Find<QWidget>("BtnDown")->isEnabled());
  e.Click("BtnDown");
  EXPECT_EQ(e.Lines(), (QStringList{"A", "B"}));
  EXPECT_EQ(e.w.CurrentRule()->Name, "B");
  e.Click("BtnUp");
  EXPECT_EQ(e.Lines(), (QStringList{"B", "A"}));
  e.Click("BtnCopy");
  EXPECT_TRUE(e.Find<QWidget>("BtnPaste")->isEnabled());
  e.SelectRow(1);
  e.Click("BtnPaste");
  EXPECT_EQ(e.Lines(), (QStringList{"B", "B"}));
  EXPECT_EQ(e.Find<QLineEdit>("NameEditor")->text(), "B");

  // Popup menu: select all, cancel all, invert.
  auto* list = e.Find<QListWidget>("RoleCheckList");
  list->findChild<QAction*>("MenuSelectAll")->trigger();
  EXPECT_EQ(e.w.CurrentRules()[0].Checked, 1);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  list->findChild<QAction*>("MenuCancelAll")->trigger();
  EXPECT_EQ(e.w.CurrentRules()[1].Checked, 0);
  list->item(0)->setCheckState(Qt::Checked);
  list->findChild<QAction*>("MenuInvert")->trigger();
  EXPECT_EQ(e.w.CurrentRules()[0].Checked, 0);
  EXPECT_EQ(e.w.CurrentRules()[1].Checked, 1);

  // Deleting every rule leaves the editors empty and disabled.
  e.Click("BtnDeleteRecord");
  e.Click("BtnDeleteRecord");
  EXPECT_TRUE(e.Lines().isEmpty());
  EXPECT_FALSE(e.Find<QWidget>("NameEditor")->isEnabled());
  EXPECT_TRUE(e.Find<QLineEdit>("NameEditor")->text().isEmpty());
  EXPECT_FALSE(e.Find<QWidget>("BtnDeleteRecord")->isEnabled());
  EXPECT_EQ(e.Find<QLabel>("CountPane")->text(), "共 0 项");
}

TEST(RoleEditor, ExportWritesTheTickedRulesOfTheTab) {
  Editor e;
  auto* tab = e.Find<QTabBar>("ProjectTab");
  QTest::mouseClick(tab, Qt::LeftButton, {}, tab->tabRect(1).center());
  e.Click("BtnInsertRecord");
  e.Click("BtnInsertRecord");
  e.Find<QListWidget>("RoleCheckList")->item(1)->setCheckState(Qt::Checked);
  e.nextFile = QString::fromStdString(e.tmp.path() + "export.rol");
  e.Click("BtnExport");
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(e.tmp.path() + "export.rol", back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].LevelTag, 5.0f);
  EXPECT_TRUE(e.w.RuleFilePath().isEmpty());  // the rule file does not change
}

// A specialty project with three bill items, a rule of the specialty tab written in the window.
struct TrialEditor : Editor {
  TrialEditor() {
    roles_test::WriteSingle(tmp.path() + "S1", {roles_test::Bill("010101001001", 2, 3.5),
                                                roles_test::Bill("010101001002", 10, 1.25)});
    auto* tab = Find<QTabBar>("ProjectTab");
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->tabRect(2).center());
    nextFile = QString::fromStdString(tmp.path() + "S1");
    Click("BtnOpen1");
    Click("BtnInsertRecord");
    SelectRow(0);
  }
  QStringList Log() {
    QStringList out;
    auto* log = Find<QListWidget>("RZLog");
    for (int i = 0; i < log->count(); ++i) out << log->item(i)->text().section(' ', 1);
    return out;
  }
};

TEST(RoleEditor, ExecuteTracesWhatTheRuleWrites) {
  TrialEditor e;
  EXPECT_EQ(e.Find<QLabel>("StatePane")->text(), "整体工程未加载");
  e.ClickRadio("SSingleGroup_13");
  e.TypeExpression("SumPrice := Amount * UnitPrice / 3");
  int dialogs = 0;
  e.w.RunFieldDialog = [&](TObject*, TGroup&) {
    ++dialogs;
    return false;
  };
  e.Click("BtnExecute");
  EXPECT_EQ(dialogs, 1);  // ShowField is ticked: one dialog per write
  QStringList log = e.Log();
  ASSERT_EQ(log.size(), 1);
  // Member names reach the trace as the rule language hands them over: upper-cased.
  EXPECT_TRUE(log[0].startsWith("TSection.SUMPRICE as [")) << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith("<< [2.33]")) << log[0].toStdString();

  // A second run sees what the first one wrote; without ShowField no dialog opens.
  QTest::mouseClick(e.Find<QCheckBox>("ShowField"), Qt::LeftButton);
  e.Click("BtnExecute");
  EXPECT_EQ(dialogs, 1);
  log = e.Log();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1], "TSection.SUMPRICE as [2.33] << [2.33]");

  e.TypeExpression("1 \\ 0");
  e.Click("BtnExecute");
  log = e.Log();
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log[2], "表达式[1 \\ 0]执行时发生错误 ^_^!");

  // The timed run logs one line with the time taken.
  e.TypeExpression("Amount * 2");
  e.w.findChild<QToolButton*>("BtnExecute1")->click();
  log = e.Log();
  EXPECT_TRUE(log.last().startsWith("表达式[Amount * 2]执行1000次，耗时"))
      << log.last().toStdString();
  EXPECT_TRUE(log.last().endsWith("毫秒。"));
}

// "Modified" is a difference from the rules last saved: a trial run whose field dialog is
// confirmed unchanged leaves the file as it was, a changed field does not, and an edit typed
// back to what was saved is no change.
TEST(RoleEditor, TheModifiedFlagFollowsRealEditsOnly) {
  TrialEditor e;
  e.ClickRadio("SSingleGroup_13");
  e.TypeExpression("SumPrice := Amount * UnitPrice");
  const std::string path = e.tmp.path() + "r.rol";
  e.nextFile = QString::fromStdString(path);
  e.Click("BtnSave");
  ASSERT_FALSE(e.w.IsModified());
  e.w.RunFieldDialog = [](TObject*, TGroup&) { return true; };  // OK, nothing chosen anew
  e.Click("BtnExecute");
  EXPECT_FALSE(e.w.IsModified());
  e.Click("BtnExit");
  EXPECT_EQ(e.questions, 0);  // closing asks nothing
  e.w.show();

  e.w.RunFieldDialog = [](TObject*, TGroup& rule) {
    rule.Field2 = "Code";
    return true;
  };
  e.Click("BtnExecute");
  EXPECT_TRUE(e.w.IsModified());
  auto* fields = e.Find<QLineEdit>("FieldEditor");
  fields->selectAll();
  QTest::keyClicks(fields, ";;;");  // the fields typed back as saved
  EXPECT_FALSE(e.w.IsModified());
  e.TypeName("清单合价2");
  EXPECT_TRUE(e.w.IsModified());
}

TEST(RoleEditor, LabelsAreChineseAndADamagedFileIsNamedInChinese) {
  Editor e;
  EXPECT_EQ(e.Find<QGroupBox>("SectionGroup")->title(), "项目范围");
  EXPECT_EQ(e.Find<QCheckBox>("ShowField")->text(), "写入时选择字段");
  const std::string path = e.tmp.path() + "坏的.rol";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string("\x05\x00\x00\x00garbage", 11);
  }
  e.nextFile = QString::fromStdString(path);
  e.Click("BtnOpen2");
  ASSERT_EQ(e.errors.size(), 1u);
  EXPECT_TRUE(e.errors[0].contains(QString::fromUtf8("坏的.rol"))) << e.errors[0].toStdString();
  EXPECT_FALSE(e.errors[0].contains("Damaged"));
}

TEST(RoleEditor, MemberTreeIsRebuiltTwoSecondsAfterTheLastChange) {
  TrialEditor e;
  auto* tree = e.Find<QTreeWidget>("PathList");
  // The tree waits for a pause in the changes: each change starts the two-second timer afresh
  // and only its time-out fills the tree. The test watches the timer rather than the clock.
  auto* timer = e.w.findChild<QTimer*>("DelayTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 2000);
  timer->stop();  // the tree of the first showing is not needed
  tree->clear();
  e.ClickRadio("SSingleGroup_3");
  ASSERT_TRUE(timer->isActive());
  for (const char* radio : {"SSingleGroup_4", "SSingleGroup_0"}) {
    // Part of the pause has gone by; the next change starts it again from two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer->remainingTime() <= 1500; }));
    EXPECT_EQ(tree->topLevelItemCount(), 0) << radio;
    e.ClickRadio(radio);
    EXPECT_GT(timer->remainingTime(), 1600) << radio;
  }
  EXPECT_EQ(tree->topLevelItemCount(), 0);  // not before the time-out
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  EXPECT_FALSE(timer->isActive());
  ASSERT_GT(tree->topLevelItemCount(), 0);
  QTreeWidgetItem* fbfx = nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == "FBFX（列表）") fbfx = tree->topLevelItem(i);
  ASSERT_NE(fbfx, nullptr);
  ASSERT_GT(fbfx->childCount(), 0);
  QTreeWidgetItem* row = fbfx->child(0);
  ASSERT_GT(row->childCount(), 0);
  QTreeWidgetItem* member = row->child(0);
  fbfx->setExpanded(true);
  row->setExpanded(true);
  tree->scrollToItem(member);
  tree->setCurrentItem(member);
  e.TypeExpression("");
  const QPoint at = tree->visualItemRect(member).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  const QString expect =
      "FBFX." + row->text(0).section("（", 0, 0) + "." + member->text(0).section("（", 0, 0);
  EXPECT_EQ(e.Find<QPlainTextEdit>("ExceprionEditor")->toPlainText(), expect);
  EXPECT_EQ(e.w.CurrentRule()->Expression, expect.toStdString());
}

// The window's title names the rule file open (and saved into); 新建 takes the name away.
TEST(RoleEditor, TheTitleNamesTheOpenRuleFile) {
  Editor e;
  const std::string opened = e.tmp.path() + "土建规则.rol";
  TGroup g;
  g.Name = "原有";
  ASSERT_TRUE(WriteAllRuleFile(opened, {g}, {}, {}));
  struct Step {
    const char* button;
    std::string file;  // what the file dialog answers
    const char* title;
  } steps[] = {
      {"BtnOpen2", opened, "脚本管理 - 土建规则.rol"},
      {"BtnNew", "", "脚本管理"},
      {"BtnSave", e.tmp.path() + "新规则.rol", "脚本管理 - 新规则.rol"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    e.nextFile = QString::fromStdString(s.file);
    e.Click(s.button);
    EXPECT_EQ(e.w.windowTitle(), QString::fromUtf8(s.title));
  }
}

// The member tree and the field dialog name each member with its type in words; the path the
// tree inserts and the field a rule keeps are the member's name.
TEST(RoleEditor, MembersShowTheirTypeInWords) {
  TrialEditor e;
  e.ClickRadio("SSingleGroup_0");
  auto* timer = e.w.findChild<QTimer*>("DelayTimer");
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  auto* tree = e.Find<QTreeWidget>("PathList");
  QStringList top;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) top << tree->topLevelItem(i)->text(0);
  EXPECT_TRUE(top.contains("FBFX（列表）")) << top.join(' ').toStdString();
  for (const QString& t : top) EXPECT_FALSE(t.contains('@')) << t.toStdString();
  // Under a bill item: its members with words for their types.
  QTreeWidgetItem* fbfx = nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == "FBFX（列表）") fbfx = tree->topLevelItem(i);
  ASSERT_NE(fbfx, nullptr);
  ASSERT_GT(fbfx->childCount(), 0);
  QStringList members;
  for (int i = 0; i < fbfx->child(0)->childCount(); ++i)
    members << fbfx->child(0)->child(i)->text(0);
  for (const char* m : {"Amount（小数）", "Code（文本）"})
    EXPECT_TRUE(members.contains(QString::fromUtf8(m)))
        << m << ": " << members.join(' ').toStdString();
  for (const QString& m : members) EXPECT_FALSE(m.contains('@')) << m.toStdString();
}

TEST(FieldView, ChoosingNoneEmptiesTheChoice) {
  test::SharedApp("roles_tests");
  TRoleTrial trial;
  TFieldView v;
  v.SetChoice(1, "Code");
  TStringList named;  // an object whose members are its entries
  TList list;
  named.AddObject("Code", &list);
  named.AddObject("Name", &list);
  v.SetObject(&named, trial.Factory());
  v.show();
  ASSERT_EQ(v.FieldNames(), (QStringList{"Code", "Name"}));
  // Each named with its type in words; the rule keeps the name.
  EXPECT_EQ(v.findChild<QRadioButton*>("Field_Code")->text(), "Code（列表）");
  QTest::mouseClick(v.findChild<QRadioButton*>("PathList_1"), Qt::LeftButton);
  EXPECT_TRUE(v.findChild<QRadioButton*>("Field_Code")->isChecked());
  QTest::mouseClick(v.findChild<QRadioButton*>("Field_无"), Qt::LeftButton);
  EXPECT_EQ(v.Choice(1), "");
  QTest::mouseClick(v.findChild<QRadioButton*>("PathList_2"), Qt::LeftButton);
  QTest::mouseClick(v.findChild<QRadioButton*>("Field_Name"), Qt::LeftButton);
  EXPECT_EQ(v.Choice(2), "Name");
}

}  // namespace
}  // namespace tl
