// The import form and its progress dialog, driven through their real widgets (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/excel/workbook.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"

namespace tl::excel {
namespace {

std::string Fixture(const char* name) {
  return std::string(TL_FIXTURES_DIR) + "/excel/" + name;
}

// The bill grid of these tests (序号, 项目编码, 项目名称, 单位, 数量, 类型, FlagLock) and the
// target over it on the tender side under the bill template `templateType`.
void MakeBillGrid(TreeList& grid, ImportTarget& t, const char* templateType) {
  for (const char* c : {"序号", "项目编码", "项目名称", "单位", "数量", "类型", "FlagLock"})
    grid.AddColumn(TreeListColumn::Named(c, c));
  t.grid = &grid;
  t.tenderSide = true;
  t.templateType = templateType;
  t.serialColumn = 0;
  t.codeColumn = 1;
  t.itemCodeColumn = 1;
  t.nameColumn = 2;
  t.unitColumn = 3;
  t.quantityColumn = 4;
  t.typeColumn = 5;
  t.flagLockColumn = 6;
}

struct FormTest : ::testing::Test {
  void SetUp() override {
    test::SharedApp("excel_ui_tests");
    std::string error;
    wb = OpenWorkbook(Fixture("bill.xlsx"), &error);
    ASSERT_TRUE(wb) << error;
    MakeBillGrid(grid, t, "0");
    ImportSettings s;
    s.mapping = MappingRowsOf(grid);
    form = std::make_unique<TfrmImport>(nullptr, ImportForm::Standard, *wb, s, t, io, false);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    list = form->findChild<QTableWidget*>("lvMapping");
    ASSERT_TRUE(list);
  }
  QString Position(int row) { return list->item(row, 2)->text(); }
  QString Number(int row) { return list->item(row, 3)->text(); }
  QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
  void TypePosition(int row, const char* text) {
    list->setFocus();
    list->setCurrentCell(row, 2);
    QTest::keyClick(list, Qt::Key_F2);  // opens the cell's editor
    QLineEdit* editor = nullptr;
    for (auto* e : list->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits the edit through a queued call
  }

  std::unique_ptr<Workbook> wb;
  TreeList grid;
  ImportTarget t;
  ScriptedUserIO io;
  std::unique_ptr<TfrmImport> form;
  QTableWidget* list = nullptr;
};

TEST_F(FormTest, AutoMapThenConfirmImportsTheSheet) {
  QTest::mouseClick(Button(form.get(), "btnAuto"), Qt::LeftButton);
  EXPECT_EQ(Position(0), "A");
  EXPECT_EQ(Position(4), "E");
  EXPECT_EQ(Number(4), "5");
  EXPECT_EQ(Position(5), "");
  EXPECT_EQ(form->findChild<QSpinBox*>("edBeginRow")->value(), 4);

  bool sawProgress = false;
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<TfrmExcelProgress*>(QApplication::activeModalWidget());
    ASSERT_TRUE(p);
    sawProgress = true;
    QPushButton* ok = Button(p, "btnOk");
    QTest::mouseClick(ok, Qt::LeftButton);  // confirm: the import runs
    EXPECT_EQ(ok->text(), "确定");
    auto* imported = p->findChild<QLabel*>("lbImported");
    EXPECT_TRUE(imported->text().startsWith("导入的行数:7   时间为："));
    QTest::mouseClick(ok, Qt::LeftButton);  // close: result 2
  });
  QTest::mouseClick(Button(form.get(), "btnOk"), Qt::LeftButton);
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(grid.Count(), 7u);
  EXPECT_EQ(grid.First()->Text(2), "土石方工程");
  EXPECT_EQ(form->Settings().beginRow, 4);
}

TEST_F(FormTest, NotConfirmingLeavesTheFormOpenAndTheGridEmpty) {
  QTest::mouseClick(Button(form.get(), "btnAuto"), Qt::LeftButton);
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<TfrmExcelProgress*>(QApplication::activeModalWidget());
    ASSERT_TRUE(p);
    QTest::mouseClick(Button(p, "btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(Button(form.get(), "btnOk"), Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(grid.Count(), 0u);
}

TEST_F(FormTest, CancellingDuringTheImportAsksAndLeavesTheGridAsItWas) {
  grid.AddTop()->SetText(2, "原有的行");
  QTest::mouseClick(Button(form.get(), "btnAuto"), Qt::LeftButton);
  io.answers.push_back(Answer::Yes);
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<TfrmExcelProgress*>(QApplication::activeModalWidget());
    ASSERT_TRUE(p);
    QPushButton* ok = Button(p, "btnOk");
    // Runs while the import reports its first rows: the button now reads 取消.
    QTimer::singleShot(0, [ok] {
      EXPECT_EQ(ok->text(), "取消");
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QTest::mouseClick(Button(form.get(), "btnOk"), Qt::LeftButton);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "取消导入操作吗？");
  EXPECT_EQ(io.shown.back().kind, "yesno");
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->Result().status, ImportResult::Cancelled);
  ASSERT_EQ(grid.Count(), 1u);
  EXPECT_EQ(grid.First()->Text(2), "原有的行");
}

// A user who takes a while over the removal question.
struct SlowUserIO : ScriptedUserIO {
  qint64 ms = 0;
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.elapsed() >= ms; }, int(ms) + 5000));
    return ScriptedUserIO::AskOkCancel(text, caption);
  }
};

// A bill of a heading and eight bill items, and a sheet of the same nine rows, on the tender side
// under 非国标: the question names the one row that comes in, the eight that do not and the nine
// it removes, before anything is kept; 取消 leaves the grid as it was; 确定 keeps the import, and
// its time counts the work, not the two seconds the question waited.
TEST(ExcelQuestion, NamesBothCountsAndItsWaitIsNotTheImportsTime) {
  test::SharedApp("excel_ui_tests");
  std::vector<std::vector<std::string>> rows = {{"序号", "项目编码", "项目名称", "单位", "数量"},
                                                {"", "", "土石方工程"}};
  for (int i = 1; i <= 8; ++i)
    rows.push_back({std::to_string(i), "01010100100" + std::to_string(i), "项" + std::to_string(i),
                    "m3", "10"});
  Workbook wb;
  auto& sheet = *wb.AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      wb.Put(sheet, uint32_t(r + 1), uint32_t(c + 1), rows[r][c]);
  wb.Finish();
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "确定" : "取消");
    TreeList grid;
    ImportTarget t;
    MakeBillGrid(grid, t, "1");
    t.billItemGrid = true;
    for (size_t r = 1; r < rows.size(); ++r) {
      TreeListNode* n = grid.AddTop();
      for (size_t c = 0; c < rows[r].size(); ++c) n->SetText(c, rows[r][c]);
    }
    ImportSettings s;
    s.mapping = MappingRowsOf(grid);
    SlowUserIO io;
    io.ms = 2000;
    io.answers = {keep ? Answer::Ok : Answer::Cancel};
    TfrmImport form(nullptr, ImportForm::Standard, wb, s, t, io, false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QPushButton*>("btnAuto"), Qt::LeftButton);
    std::string shownTime;
    QTimer::singleShot(0, [&] {
      auto* p = qobject_cast<TfrmExcelProgress*>(QApplication::activeModalWidget());
      ASSERT_TRUE(p);
      QPushButton* ok = p->findChild<QPushButton*>("btnOk");
      QTest::mouseClick(ok, Qt::LeftButton);  // confirm: the import runs and asks
      if (!p->isVisible()) return;
      shownTime = p->findChild<QLabel*>("lbImported")->text().toStdString();
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(form.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    ASSERT_EQ(io.shown.size(), 1u);
    EXPECT_EQ(io.shown[0].kind, "okcancel");
    // The rows left out are named with why: the sheet's eight bill items (rows 3 to 10).
    EXPECT_EQ(
        io.shown[0].text,
        "将导入1行（8行不导入），并删除现有的9行，是否继续？\n不导入的行：\n"
        "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和单位都为空）"
        "和编码为整数的子目（有单位、无序号）：第3、4、5、6、7、8、9、10行");
    if (!keep) {
      EXPECT_EQ(form.Result().status, ImportResult::Cancelled);
      ASSERT_EQ(grid.Count(), 9u);
      EXPECT_EQ(grid.AbsoluteNode(3)->Text(2), "项3");
      continue;
    }
    EXPECT_EQ(form.Result().status, ImportResult::Completed);
    ASSERT_EQ(grid.Count(), 1u);
    EXPECT_EQ(grid.First()->Text(2), "土石方工程");
    const std::string prefix = "导入的行数:1   时间为：";
    ASSERT_EQ(shownTime.rfind(prefix, 0), 0u) << shownTime;
    const int ms = std::stoi(shownTime.substr(prefix.size()));
    EXPECT_LT(ms, 2000) << shownTime;
  }
}

TEST_F(FormTest, TypedPositionsAndClearing) {
  TypePosition(2, "AB");
  EXPECT_EQ(Position(2), "AB");
  EXPECT_EQ(Number(2), "28");
  TypePosition(2, "1x");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "列范围只能是：A-Z");
  EXPECT_EQ(io.shown.back().caption, "提示");
  EXPECT_EQ(Position(2), "AB");  // the edit is undone
  EXPECT_EQ(Number(2), "28");
  list->setFocus();
  list->setCurrentCell(2, 1);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Position(2), "");
  EXPECT_EQ(Number(2), "");
}

TEST_F(FormTest, DoubleClickOnASampleColumnMapsTheFocusedRow) {
  list->setFocus();
  list->setCurrentCell(1, 2);
  auto* sample = form->findChild<QTableWidget*>("sgSample");
  ASSERT_TRUE(sample);
  QRect cell = sample->visualRect(sample->model()->index(2, 3));
  // A user's double click: the first click's press and release, then the double click.
  QTest::mouseClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Position(1), "D");
  EXPECT_EQ(Number(1), "4");
  EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(FormTest, AutoMapFailureIsReported) {
  // Only three captions of a grid with different names are in the sheet.
  TreeList other;
  for (const char* c : {"序号", "项目名称", "单位", "甲", "乙"})
    other.AddColumn(TreeListColumn::Named(c, c));
  ImportTarget ot;
  ot.grid = &other;
  ImportSettings s;
  s.mapping = MappingRowsOf(other);
  TfrmImport f(nullptr, ImportForm::Standard, *wb, s, ot, io, false);
  f.show();
  QTest::mouseClick(Button(&f, "btnAuto"), Qt::LeftButton);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "自动对应失败，请手工对应字段关系");
}

TEST_F(FormTest, TheMappingIsSavedOnlyAfterACompletedImport) {
  form->hide();
  auto iniPath = std::filesystem::temp_directory_path() / "tl_excel_ExcelFormat.ini";
  std::filesystem::remove(iniPath);
  IniFile ini(iniPath.string());
  const std::string section = SectionName("TreeList_Section", "Btn3");

  // Cancelled form: nothing written.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TfrmImport*>(QApplication::activeModalWidget());
    ASSERT_TRUE(f);
    QTest::mouseClick(Button(f, "btnAuto"), Qt::LeftButton);
    QTest::mouseClick(Button(f, "btnCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(
      ShowExcelImport(nullptr, ImportForm::Standard, Fixture("bill.xls"), t, ini, section, io));
  EXPECT_FALSE(ini.SectionExists(section));
  EXPECT_FALSE(std::filesystem::exists(iniPath));
  EXPECT_EQ(grid.Count(), 0u);

  // Completed import: every key written back, the file saved.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TfrmImport*>(QApplication::activeModalWidget());
    ASSERT_TRUE(f);
    QTest::mouseClick(Button(f, "btnAuto"), Qt::LeftButton);
    QTimer::singleShot(0, [&] {
      auto* p = qobject_cast<TfrmExcelProgress*>(QApplication::activeModalWidget());
      ASSERT_TRUE(p);
      QTest::mouseClick(Button(p, "btnOk"), Qt::LeftButton);
      QTest::mouseClick(Button(p, "btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Button(f, "btnOk"), Qt::LeftButton);
  });
  EXPECT_TRUE(
      ShowExcelImport(nullptr, ImportForm::Standard, Fixture("bill.xls"), t, ini, section, io));
  EXPECT_EQ(grid.Count(), 7u);
  IniFile saved(iniPath.string());
  EXPECT_EQ(saved.ReadInteger(section, "BeginRow", -1), 4);
  EXPECT_EQ(saved.ReadString(section, "EndRow", ""), "0");
  EXPECT_EQ(saved.ReadString(section, "项目名称_1", ""), "C");
  EXPECT_EQ(saved.ReadString(section, "项目名称_1_Col", ""), "3");
  EXPECT_TRUE(saved.ValueExists(section, "类型_1"));  // empty values are written too
  std::filesystem::remove(iniPath);
}

}  // namespace
}  // namespace tl::excel
