// The check-result window, driven as a user does: it runs once after opening, lists findings
// under their level and category, locates a row on double-click, and copies corrected files
// back only when a calculation is closed with 修正.
#include "tenderloom/checks/ui/frm_check_result.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "tenderloom/base/user_io.h"
#include "tests/checks/ui/run_timer.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Builds one unit, 1号楼, with two specialties: 建筑工程 (discipline 1, file {S1}) and 安装工程 (discipline
// 3, file {S2}). Findings name these file ids, so the window hangs each finding under the matching
// unit and specialty.
TCheckProjectRecord SampleProject() {
  TCheckProjectRecord p;
  p.Name = "示例工程";
  TCheckUnitRecord u;
  u.Name = "1号楼";
  u.DataFileName = "{U1}";
  TCheckSingleRecord s;
  s.Name = "建筑工程";
  s.Discipline = 1;
  s.DataFileName = "{S1}";
  u.Singles.push_back(s);
  // The same record is reused for the second specialty. push_back has already stored a copy of the
  // first, so overwriting the fields here leaves 建筑工程 intact.
  s.Name = "安装工程";
  s.Discipline = 3;
  s.DataFileName = "{S2}";
  u.Singles.push_back(s);
  p.Units.push_back(u);
  return p;
}

// Only level, file id, category, kind and position vary between findings. Row "12", code, name and
// both values are fixed, so the tests can compare displayed columns against these constants.
TCheckFinding Finding(TCheckLevel level, const std::string& fileId, int category,
                      const std::string& type, int32_t position) {
  TCheckFinding f;
  f.Level = level;
  f.LevelFileId = fileId;
  f.Category = category;
  f.TypeText = type;
  f.RowText = "12";
  f.CodeText = "010101001001";
  f.NameText = "平整场地";
  f.OldValue = "10.5";
  f.CalcValue = "10.51";
  f.Position = position;
  return f;
}

// Each environment routes the window's callbacks into the counters and lists below, so a test
// checks what the window did by reading these fields after it closes.
class CheckResultWindow : public ::testing::Test {
 protected:
  // Both rule folders exist by default. Mode 1 looks for RuleSpecial/投标/ (the missing-folder test
  // removes it) and mode 0 passes Rule/投标/ to the run. A test that removes one folder sees the
  // window refuse to open.
  void SetUp() override {
    test::SharedApp("checks_ui_tests");
    app_ = test::MakeFreshTempFolder("tl_checkui_");
    fs::create_directories(app_ + "RuleSpecial/投标");
    fs::create_directories(app_ + "Rule/投标");
  }
  void TearDown() override { test::RemoveTempFolder(app_); }

  // The fake run counts its calls, records the rule folder it was handed, reports one status line
  // and returns the canned result. CopyBack records "from -> to" and fails when failCopy_ is set.
  TCheckResultEnv Env(uint8_t mode, TCheckRunResult result) {
    TCheckResultEnv env;
    env.Request.AppPath = app_;
    env.Request.Mode = mode;
    env.Request.CheckFolder = app_ + "CGS/";
    env.Request.WorkingFolder = app_ + "work/";
    env.Request.Project = SampleProject();
    env.UserIO = &io_;
    // result is captured by value, so each form gets its own copy. this is captured too, which is
    // fine because the fixture outlives every form a test makes.
    env.Run = [this, result](const TCheckRunRequest& req,
                             const std::function<void(const std::string&)>& onStatus) {
      ++runs_;
      ruleFolder_ = req.RuleFolder;
      onStatus("建筑工程");
      return result;
    };
    env.CopyBack = [this](const std::string& from, const std::string& to, const std::string&,
                          std::string* error) {
      copied_.push_back(from + " -> " + to);
      // On failure the message goes through the error pointer; the window shows it to the user
      // instead of "修正完成", as the copy-back failure test expects.
      if (failCopy_ && error) *error = "复制失败: 磁盘已满";
      return !failCopy_;
    };
    // Reloads are counted so tests can prove the project grids are reloaded only after a
    // successful copy-back, never after cancel or a failed copy.
    env.ReloadProjectGrids = [this] { ++reloads_; };
    // Each double-clicked finding appends its target here, so an empty list proves a double-click
    // located nothing.
    env.LocateRow = [this](const TLocate& l) { located_.push_back(l); };
    return env;
  }

  // The state pane reads "完成" after a successful run and shows the run's message, or the thrown
  // text, after a failure.
  static QString State(TfrmCheckResult& form) {
    return form.findChild<QLabel*>("StatePane")->text();
  }
  static void Click(TfrmCheckResult& form, const char* button) {
    QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
  }
  // A double-click as the mouse delivers it: press and release, then the double-click.
  static void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* item) {
    QPoint at = tree->visualItemRect(item).center();
    // The click first selects the item under the pointer, so the double-click that follows lands
    // on a current item, as it would with a real mouse.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }
  // Matches on column 0 and returns the first child with that name. A null item yields null, so
  // chained lookups end in a single ASSERT_NE instead of crashing midway.
  static QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& name) {
    for (int i = 0; item && i < item->childCount(); ++i)
      if (item->child(i)->text(0) == name) return item->child(i);
    return nullptr;
  }

  // Paths are built by appending to this folder, e.g. app_ + "CGS/", so it is used as a prefix
  // that already ends in a separator.
  std::string app_;
  ScriptedUserIO io_;
  int runs_ = 0, reloads_ = 0;
  bool failCopy_ = false;
  std::string ruleFolder_;
  std::vector<std::string> copied_;
  std::vector<TLocate> located_;
};

// Of the four findings, the one with category 42 is dropped, so three rows are shown. 建筑工程 has no
// findings and disappears, leaving 1号楼 with 安装工程 only.
TEST_F(CheckResultWindow, ListsFindingsUnderLevelAndCategoryAndDropsEmptyBranches) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  r.Findings = {Finding(TCheckLevel::Single, "{S2}", 1, "清单合价-工程量×综合单价", 4),
                Finding(TCheckLevel::Single, "{S2}", 1, "清单合价-工程量×综合单价", 7),
                Finding(TCheckLevel::Whole, "", 1, "工程项目汇总", 0),
                // a category index the level does not have: no row
                Finding(TCheckLevel::Unit, "{U1}", 42, "x", 0)};
  TfrmCheckResult form(Env(1, r));
  form.show();
  EXPECT_EQ(form.windowTitle(), "检查");
  // Fires the window's start-up timer by hand so the run happens exactly once, before the
  // assertions below.
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(State(form), "完成");
  // "3", not "4": the out-of-range category produces no row and is not counted.
  EXPECT_EQ(form.findChild<QLabel*>("FieldStatus")->text(), "3");
  EXPECT_FALSE(form.findChild<QPushButton*>("BtnUpDate")->isEnabled()) << "mode 1 never";

  auto* tree = form.findChild<QTreeWidget*>("CheckList");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* whole = tree->topLevelItem(0);
  EXPECT_EQ(whole->text(0), "工程项目");
  ASSERT_EQ(whole->childCount(), 2);  // 取费项目 and the unit; other categories are gone
  QTreeWidgetItem* fee = Child(whole, "取费项目");
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->child(0)->text(1), "工程项目汇总");
  QTreeWidgetItem* unit = Child(whole, "1号楼");
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->childCount(), 1) << "the unit keeps only its specialty with findings";
  QTreeWidgetItem* bill = Child(Child(unit, "安装工程"), "分部分项");
  ASSERT_NE(bill, nullptr);
  ASSERT_EQ(bill->childCount(), 2);
  QTreeWidgetItem* row = bill->child(0);
  // Column 0 is empty on a finding row because group names fill that column only on branch rows.
  // The position "4" sits in column 7, which is hidden.
  EXPECT_EQ(row->text(0), "");
  EXPECT_EQ(row->text(1), "清单合价-工程量×综合单价") << "类型 shows the rule's whole name";
  EXPECT_EQ(row->text(2), "12");
  EXPECT_EQ(row->text(3), "010101001001");
  EXPECT_EQ(row->text(5), "10.5");
  EXPECT_EQ(row->text(6), "10.51");
  EXPECT_EQ(row->text(7), "4");
  EXPECT_TRUE(tree->isColumnHidden(7));
}

// The group names (each at its depth) and a finding's kind are read whole without widening a
// column by hand.
TEST_F(CheckResultWindow, GroupNamesAndKindsShowWhole) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  r.Findings = {
      Finding(TCheckLevel::Single, "{S2}", 1, "分部分项-类别为空或无效(该行不参与计算)", 4),
      Finding(TCheckLevel::Whole, "", 1, "工程项目汇总", 0)};
  TfrmCheckResult form(Env(1, r));
  form.resize(1000, 600);
  form.show();
  // Here the run is left to the window's own timer; the test waits for RunDone so the columns are
  // measured after the rows exist.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.RunDone(); }));
  ASSERT_EQ(State(form), "完成");
  auto* tree = form.findChild<QTreeWidget*>("CheckList");
  const QFontMetrics metrics(tree->font());
  // Each named group: its indentation (the top level's included) and its name fit the column.
  struct Group {
    const char* name;
    int depth;  // 0 for 工程项目
  } groups[] = {{"工程项目", 0}, {"1号楼", 1}, {"安装工程", 2}, {"分部分项", 3}, {"取费项目", 1}};
  // Required width is one indentation per depth level plus the top level, plus the text. For
  // example, 分部分项 at depth 3 needs 4 × indentation plus its own advance.
  for (const Group& g : groups)
    EXPECT_GE(tree->columnWidth(0), tree->indentation() * (g.depth + 1) +
                                        metrics.horizontalAdvance(QString::fromUtf8(g.name)))
        << g.name;
  EXPECT_GE(tree->columnWidth(1),
            metrics.horizontalAdvance(QString::fromUtf8("分部分项-类别为空或无效(该行不参与计算)")))
      << "类型";
  // 行号, 编码 and the values stay in sight.
  EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
}

// At the window's own size (it opens at 760 x 502) a finding with a long kind and a long name
// still shows 行号, 编码 and both values whole inside the list: 计算值 is what 修正 writes.
TEST_F(CheckResultWindow, EveryValueColumnIsInSightAtTheStartSize) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  TCheckFinding f = Finding(TCheckLevel::Single, "{S2}", 1,
                            "分部分项-清单合价不等于工程量乘以综合单价(含暂估价与计日工的计算)", 4);
  f.NameText = "现浇钢筋混凝土矩形柱（C30商品混凝土，含模板制作安装及拆除，泵送）";
  f.OldValue = "1234567.89";
  f.CalcValue = "1234568.12";
  r.Findings = {f,
                Finding(TCheckLevel::Whole, "", 1, "工程项目汇总-合计报价不等于各单位工程之和", 0)};
  TfrmCheckResult form(Env(0, r));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The size is checked before the run so that the layout being measured is the one the window
  // opens with, not one enlarged by a test.
  ASSERT_EQ(form.size(), QSize(760, 502));
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  ASSERT_EQ(State(form), "完成");
  auto* tree = form.findChild<QTreeWidget*>("CheckList");
  const QHeaderView* header = tree->header();
  const QFontMetrics metrics(tree->font());
  const int visible = tree->viewport()->width();
  struct Column {
    int index;
    const char* caption;
    const char* longest;  // the longest text the column shows
  } columns[] = {{2, "行号", "12"},
                 {3, "编码", "010101001001"},
                 {5, "填报值", "1234567.89"},
                 {6, "计算值", "1234568.12"}};
  for (const Column& c : columns) {
    ASSERT_EQ(tree->headerItem()->text(c.index), QString::fromUtf8(c.caption));
    // A negative left edge would mean the column is scrolled out on the left. The next check, left
    // + size ≤ viewport width, means the column ends inside the visible area.
    const int left = header->sectionViewportPosition(c.index);
    EXPECT_GE(left, 0) << c.caption;
    EXPECT_LE(left + header->sectionSize(c.index), visible) << c.caption << " ends beyond the edge";
    EXPECT_GE(header->sectionSize(c.index), metrics.horizontalAdvance(QString::fromUtf8(c.longest)))
        << c.caption << " is cut";
  }
  // The name and the kind may be cut to make room; their tooltips hold them whole.
  QTreeWidgetItem* bill =
      Child(Child(Child(tree->topLevelItem(0), "1号楼"), "安装工程"), "分部分项");
  ASSERT_NE(bill, nullptr);
  ASSERT_EQ(bill->childCount(), 1);
  // Column 4 holds the name and column 1 the kind. Their tooltips must carry the full texts even
  // when the cells are cut.
  EXPECT_EQ(bill->child(0)->toolTip(4), QString::fromUtf8(f.NameText.c_str()));
  EXPECT_EQ(bill->child(0)->toolTip(1), QString::fromUtf8(f.TypeText.c_str()));
}

TEST_F(CheckResultWindow, DoubleClickOnAFindingLocatesItsRowInTheProjectWindow) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  // Category 6 at the single level is shown as 主要人工, and locating it targets the grid
  // TreeList_Unit_WorkerPrice at the finding's position 3.
  r.Findings = {Finding(TCheckLevel::Single, "{S1}", 6, "人工-单价为空", 3)};
  TfrmCheckResult form(Env(1, r));
  form.show();
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  auto* tree = form.findChild<QTreeWidget*>("CheckList");
  QTreeWidgetItem* category =
      Child(Child(Child(tree->topLevelItem(0), "1号楼"), "建筑工程"), "主要人工");
  ASSERT_NE(category, nullptr);
  // A category node is no finding: nothing to locate.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(category).center());
  EXPECT_TRUE(located_.empty());
  DoubleClick(tree, category->child(0));
  ASSERT_EQ(located_.size(), 1u);
  EXPECT_EQ(located_[0].Level, TCheckLevel::Single);
  EXPECT_EQ(located_[0].FileId, "{S1}");
  EXPECT_EQ(located_[0].Grid, "TreeList_Unit_WorkerPrice");
  EXPECT_EQ(located_[0].Row, 3);
}

TEST_F(CheckResultWindow, AFailedRunShowsItsMessageAndNeverEnablesCorrection) {
  TCheckRunResult r;
  r.State = TCheckRunState::Failed;
  r.Message = "清单合价(SumPrice := Amount * UnitPrice) >> [AMOUNT] Not Find Or Cannot Get.";
  TfrmCheckResult form(Env(0, r));
  form.show();
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  // The failure message is shown verbatim, expression text included, and the pane is styled red.
  EXPECT_EQ(State(form).toStdString(), r.Message);
  EXPECT_NE(form.findChild<QLabel*>("StatePane")->styleSheet().indexOf("red"), -1);
  EXPECT_FALSE(form.findChild<QPushButton*>("BtnUpDate")->isEnabled());
}

TEST_F(CheckResultWindow, ARunThatThrowsIsAFailureNotAnEmptyResult) {
  // The canned result is empty, but Run is replaced by one that throws. The window must turn the
  // exception text into a failure state instead of listing zero findings.
  TCheckResultEnv env = Env(0, {});
  env.Run = [](const TCheckRunRequest&,
               const std::function<void(const std::string&)>&) -> TCheckRunResult {
    throw std::runtime_error("数据准备失败。");
  };
  TfrmCheckResult form(std::move(env));
  form.show();
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  EXPECT_EQ(State(form), "数据准备失败。");
  EXPECT_FALSE(form.findChild<QPushButton*>("BtnUpDate")->isEnabled());
}

TEST_F(CheckResultWindow, CorrectionAfterACalculationCopiesTheFilesBackAndReloads) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;  // no findings: 修正 is still offered
  // The callback runs once the modal window has finished its run. Mode 0 titles the window "计算"
  // and offers 修正 even with an empty result.
  test::WhenRunShown([](TfrmCheckResult& form) {
    EXPECT_EQ(form.windowTitle(), "计算");
    EXPECT_TRUE(form.findChild<QTreeWidget*>("CheckList")->topLevelItemCount() == 0);
    ASSERT_TRUE(form.findChild<QPushButton*>("BtnUpDate")->isEnabled());
    Click(form, "BtnUpDate");
  });
  // true only when the copy-back succeeded. Exactly one copy goes from the check folder to the
  // working folder, followed by one reload and the "修正完成" message.
  EXPECT_TRUE(ShowCheckResult(Env(0, r)));
  EXPECT_EQ(ruleFolder_, app_ + "Rule/投标/");
  ASSERT_EQ(copied_.size(), 1u);
  EXPECT_EQ(copied_[0], app_ + "CGS/ -> " + app_ + "work/");
  EXPECT_EQ(reloads_, 1);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "修正完成");
}

TEST_F(CheckResultWindow, ClosingLeavesTheProjectUnchanged) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  r.Findings = {Finding(TCheckLevel::Single, "{S1}", 0, "取费-税金", 9)};
  // BtnCancel closes without copying or reloading, so ShowCheckResult returns false.
  test::WhenRunShown([](TfrmCheckResult& form) { Click(form, "BtnCancel"); });
  EXPECT_FALSE(ShowCheckResult(Env(0, r)));
  EXPECT_TRUE(copied_.empty());
  EXPECT_EQ(reloads_, 0);
}

TEST_F(CheckResultWindow, AFailedCopyBackIsReportedAndNothingIsReloaded) {
  TCheckRunResult r;
  r.State = TCheckRunState::Succeeded;
  // With failCopy_ set, the returned error text becomes the last message shown, the dialog returns
  // false, and no reload happens.
  failCopy_ = true;
  test::WhenRunShown([](TfrmCheckResult& form) { Click(form, "BtnUpDate"); });
  EXPECT_FALSE(ShowCheckResult(Env(0, r)));
  EXPECT_EQ(reloads_, 0);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "复制失败: 磁盘已满");
}

TEST_F(CheckResultWindow, AMissingRuleFolderIsToldAndNoWindowOpens) {
  fs::remove_all(app_ + "RuleSpecial");
  // With RuleSpecial removed, mode 1 stops before the run: exactly one message naming the full
  // missing folder, captioned 提示.
  EXPECT_FALSE(ShowCheckResult(Env(1, {})));
  EXPECT_EQ(runs_, 0);
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "缺少[" + app_ + "RuleSpecial/投标/]文件夹");
  EXPECT_EQ(io_.shown[0].caption, "提示");
}

TEST_F(CheckResultWindow, TheCalculationNoteShowsOnlyForControlPriceReportsInMode0) {
  struct Case {
    uint8_t mode;
    int reportType;
    bool visible;
  } cases[] = {{0, 2, true}, {0, 0, false}, {1, 2, false}};
  for (const Case& c : cases) {
    TCheckResultEnv env = Env(c.mode, {});
    env.ReportType = c.reportType;
    TfrmCheckResult form(std::move(env));
    // show() comes first because isVisible is false for any child of a window that has not been
    // shown.
    form.show();
    EXPECT_EQ(form.findChild<QWidget*>("Panel2")->isVisible(), c.visible);
    EXPECT_EQ(form.findChild<QPushButton*>("btnWrite")->isVisible(), false);
  }
}

}  // namespace
}  // namespace tl
