// The report settings form "报表设置" and the bid-letter template form offscreen, through their
// controls: typing into cells, Delete on a row, the data-source and column buttons, 应用 / 确定 /
// 取消, the side choice reloading the other folder without saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/ui/frm_report_set.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

// Uses the same application name as the batch-print tests.
QApplication& App() {
  return test::SharedApp("report_settings_ui_tests");
}

// Writes a placeholder .fr3 and a .rpm ini holding each (section, key, value) triple; a report is
// listed through these two files.
void WriteRpm(const std::string& folder, const std::string& name,
              const std::vector<std::array<std::string, 3>>& values) {
  fs::create_directories(fs::u8path(folder));
  WriteFileAtomic(folder + name + ".fr3", "<report/>");
  IniFile ini(folder + name + ".rpm");
  for (const auto& v : values) ini.WriteString(v[0], v[1], v[2]);
  ini.UpdateFile();
}

// Gives two reports on the 投标 side and one on the 控制价 side; the choosers are replaced so no dialog
// opens.
struct ReportSetForm : ::testing::Test {
  void SetUp() override {
    App();
    app = testing::ScratchDir("rsetui") + "/";
    WriteRpm(app + "投标报表/", "分部分项工程量清单",
             {{{"插页", "数据源", "TreeList_Section"},
               {"插页", "数据源名称", "分部分项"},
               {"工程类型", "类型", "1"}}});
    WriteRpm(app + "投标报表/", "措施项目清单", {});
    WriteRpm(app + "控制价报表/", "控制价汇总", {});
    // Every data-source choice answers TreeList_Unit_Measure_Org / 组织措施 and counts the calls.
    choosers.SelectDataSource = [this](std::string& name, std::string& display) {
      ++dataSourceAsked;
      name = "TreeList_Unit_Measure_Org";
      display = "组织措施";
      return true;
    };
    // Records the arguments as grid|text|display; with answerColumns false it reports a cancel and
    // leaves text as it was.
    choosers.SelectColumns = [this](const std::string& grid, std::string& text,
                                    const std::string& display) {
      columnsAsked = grid + "|" + text + "|" + display;
      if (!answerColumns) return false;
      text = columnsAnswer;
      return true;
    };
  }
  void TearDown() override { fs::remove_all(fs::u8path(app)); }

  std::string Rpm(const std::string& name, const char* section, const char* key) {
    return IniFile(app + "投标报表/" + name + ".rpm").ReadString(section, key, "<none>");
  }

  std::string app;
  ScriptedUserIO io;
  ReportSetChoosers choosers;
  int dataSourceAsked = 0;
  std::string columnsAsked;
  bool answerColumns = true;
  std::string columnsAnswer = "项目编码;项目名称;";
};

TEST_F(ReportSetForm, EditsThroughTheGridAndAppliesThem) {
  TFrmu_ReportSet form(app, false, io, choosers);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "报表设置");
  QTreeWidget* g = form.dxTreeList3;
  // Only the 投标 side is listed, so there are two rows.
  ASSERT_EQ(g->topLevelItemCount(), 2);
  QTreeWidgetItem* row0 = g->topLevelItem(0);  // 分部分项工程量清单 (byte order)
  ASSERT_EQ(row0->text(TFrmu_ReportSet::cReport), "分部分项工程量清单");
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cName), "TreeList_Section");
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cProjectType), "1");
  EXPECT_EQ(g->headerItem()->text(6), "汇总关键字");

  // 空行: F2 on the cell, type, Enter.
  g->setFocus();
  g->setCurrentItem(row0, TFrmu_ReportSet::cEmptyRows);
  // F2 opens the cell editor, which is a QLineEdit inside the viewport.
  QTest::keyClick(g, Qt::Key_F2);
  QLineEdit* editor = g->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "3");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits on a queued call
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cEmptyRows), "3");

  // 循环: Space on the tick column.
  g->setCurrentItem(row0, TFrmu_ReportSet::cLoop);
  QTest::keyClick(g, Qt::Key_Space);
  EXPECT_EQ(row0->checkState(TFrmu_ReportSet::cLoop), Qt::Checked);

  // The column buttons: the chooser gets the row's grid, the cell and the display name; the
  // answer loses its last ";".
  QTest::mouseClick(form.CellButton(0, TFrmu_ReportSet::cSummaryKeys), Qt::LeftButton);
  // The empty middle part shows the cell was empty before, e.g. "TreeList_Section" + "|" + "" +
  // "|" + "分部分项".
  EXPECT_EQ(columnsAsked, "TreeList_Section||分部分项");
  // "项目编码;项目名称;" loses its trailing ";".
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cSummaryKeys), "项目编码;项目名称");
  answerColumns = false;  // cancelled: unchanged
  QTest::mouseClick(form.CellButton(0, TFrmu_ReportSet::cSummaryKeys), Qt::LeftButton);
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cSummaryKeys), "项目编码;项目名称");
  answerColumns = true;
  columnsAnswer = "";  // nothing ticked: the cell empties
  QTest::mouseClick(form.CellButton(0, TFrmu_ReportSet::cSummaryEmptyFields), Qt::LeftButton);
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cSummaryEmptyFields), "");
  columnsAnswer = "合价;";
  QTest::mouseClick(form.CellButton(0, TFrmu_ReportSet::cSummaryFields), Qt::LeftButton);
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cSummaryFields), "合价");

  // Nothing is written before 应用.
  EXPECT_EQ(Rpm("分部分项工程量清单", "空行", "行数"), "<none>");
  QTest::mouseClick(form.BitBtnApply, Qt::LeftButton);
  // 应用 saves and reports success with exactly one message.
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "保存成功!");
  EXPECT_EQ(Rpm("分部分项工程量清单", "空行", "行数"), "3");
  EXPECT_EQ(Rpm("分部分项工程量清单", "循环", "专业工程"), "1");
  EXPECT_EQ(Rpm("分部分项工程量清单", "汇总打印", "关键字"), "项目编码;项目名称");
  EXPECT_EQ(Rpm("分部分项工程量清单", "汇总打印", "字段"), "合价");
  EXPECT_EQ(Rpm("措施项目清单", "工程类型", "类型"), "0");  // every row is written

  // Delete on the second row clears its data source; the data-source button fills the first.
  QTreeWidgetItem* row1 = g->topLevelItem(1);
  // The data source is set directly so the Delete below has something to clear.
  row1->setText(TFrmu_ReportSet::cName, "TreeList_X");
  row1->setText(TFrmu_ReportSet::cDataSourceName, "某页");
  g->setFocus();
  g->setCurrentItem(row1, TFrmu_ReportSet::cReport);
  // Delete clears the row's data-source name and display, with the cursor on the report column.
  QTest::keyClick(g, Qt::Key_Delete);
  EXPECT_EQ(row1->text(TFrmu_ReportSet::cName), "");
  EXPECT_EQ(row1->text(TFrmu_ReportSet::cDataSourceName), "");
  // The button asks the chooser once and fills both cells of row 0.
  QTest::mouseClick(form.CellButton(0, TFrmu_ReportSet::cDataSourceName), Qt::LeftButton);
  EXPECT_EQ(dataSourceAsked, 1);
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cName), "TreeList_Unit_Measure_Org");
  EXPECT_EQ(row0->text(TFrmu_ReportSet::cDataSourceName), "组织措施");

  // 确定 writes without a message and closes; empty data sources stay as keys.
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  // 确定 adds no message: the count stays at the one from 应用.
  EXPECT_EQ(io.shown.size(), 1u);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Rpm("分部分项工程量清单", "插页", "数据源"), "TreeList_Unit_Measure_Org");
  EXPECT_EQ(Rpm("措施项目清单", "插页", "数据源"), "");
  EXPECT_EQ(Rpm("措施项目清单", "插页", "数据源名称"), "");
}

TEST_F(ReportSetForm, SideChoiceReloadsWithoutSavingAndCancelWritesNothing) {
  TFrmu_ReportSet form(app, false, io, choosers);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.rbTB->isChecked());
  // An unsaved edit, made only to show that switching sides drops it.
  form.dxTreeList3->topLevelItem(0)->setText(TFrmu_ReportSet::cEmptyRows, "9");
  QTest::mouseClick(form.rbZBKZ, Qt::LeftButton);
  // The control-price side lists its single report.
  ASSERT_EQ(form.dxTreeList3->topLevelItemCount(), 1);
  EXPECT_EQ(form.dxTreeList3->topLevelItem(0)->text(TFrmu_ReportSet::cReport), "控制价汇总");
  QTest::mouseClick(form.rbTB, Qt::LeftButton);
  // Switching back reloads from the file, so the unsaved 9 is gone and the saved 0 shows.
  EXPECT_EQ(form.dxTreeList3->topLevelItem(0)->text(TFrmu_ReportSet::cEmptyRows), "0");
  form.dxTreeList3->topLevelItem(0)->setText(TFrmu_ReportSet::cEmptyRows, "9");
  // Cancel closes without writing the second unsaved 9 and without a message.
  QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Rpm("分部分项工程量清单", "空行", "行数"), "<none>");
  EXPECT_TRUE(io.shown.empty());

  // Tender mode lists 招标报表 and hides the side choice.
  WriteRpm(app + "招标报表/", "招标封面", {});
  TFrmu_ReportSet tender(app, true, io, choosers);
  tender.show();
  // In tender mode the side choice is hidden.
  EXPECT_FALSE(tender.RadioGroup1->isVisible());
  ASSERT_EQ(tender.dxTreeList3->topLevelItemCount(), 1);
  EXPECT_EQ(tender.dxTreeList3->topLevelItem(0)->text(TFrmu_ReportSet::cReport), "招标封面");
}

TEST_F(ReportSetForm, AFileThatCannotBeWrittenIsToldAndTheFormStays) {
  TFrmu_ReportSet form(app, false, io, choosers);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The second report's settings file became a folder after the list was read.
  const std::string rpm = app + "投标报表/措施项目清单.rpm";
  // Replacing the .rpm with a non-empty folder makes writing it fail.
  fs::remove(fs::u8path(rpm));
  fs::create_directories(fs::u8path(rpm + "/x"));
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  ASSERT_EQ(io.shown.size(), 1u);
  // rfind(..., 0) == 0 checks that the message starts with 保存失败：.
  EXPECT_EQ(io.shown[0].text.rfind("保存失败：", 0), 0u) << io.shown[0].text;
  // A failed save keeps the form open.
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(fs::is_directory(fs::u8path(rpm)));
}

TEST(BidLetterForm, StoresTheChosenTemplate) {
  App();
  const std::string app = testing::ScratchDir("tbhui") + "/";
  ScriptedUserIO io;
  {
    IniFile ini(app + "Config.ini");
    // The stored template number the form opens on.
    ini.WriteInteger("Other", "SetReportTbh", 2);
    ini.UpdateFile();
  }
  TForm1 form(app, io);
  form.show();
  EXPECT_EQ(form.windowTitle(), "选择投标函");
  ASSERT_EQ(form.cbbComboBox1->count(), 6);
  EXPECT_EQ(form.cbbComboBox1->currentText(), "投标函（市政1-1）");
  form.cbbComboBox1->setFocus();
  QTest::keyClick(form.cbbComboBox1, Qt::Key_Down);
  QTest::keyClick(form.cbbComboBox1, Qt::Key_Down);
  // Two Down presses reach index 4, so the stored 2 opened at index 2.
  EXPECT_EQ(form.cbbComboBox1->currentIndex(), 4);
  // 取消 closes without storing, so the file still holds 2.
  QTest::mouseClick(form.btn2, Qt::LeftButton);  // 取消: nothing stored
  EXPECT_EQ(IniFile(app + "Config.ini").ReadInteger("Other", "SetReportTbh", 0), 2);
  form.show();
  // The form is shown again, and 确认 (btnReport1) stores the current index 4 and closes.
  QTest::mouseClick(form.btnReport1, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(IniFile(app + "Config.ini").ReadInteger("Other", "SetReportTbh", 0), 4);
  // The scratch folder is removed by hand because this test has no fixture.
  fs::remove_all(fs::u8path(app));
}

}  // namespace
}  // namespace tl::reports
