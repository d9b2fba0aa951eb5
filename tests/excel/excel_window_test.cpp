// The project window's 导入Excel and 导出到Excel buttons on the whole project's other-items page
// (an inner page: 其他项目 inside 6.整体其他项目), clicked through the real widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/ui/project_window/childwin_env.h"
#include "tests/common/project_window_driver.h"

namespace tl::test {
namespace {

std::vector<ColumnSpec> ExcelColumnsOf(const std::string& grid) {
  if (grid == "TreeList_AllOther")
    return {{"序号", "序号"}, {"项目名称", "项目名称"}, {"单位", "单位"}, {"金额(元)", "金额", 2}};
  return ColumnsOf(grid);
}

class ExcelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  std::unique_ptr<TFrmChild> Open() {
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "123456", "某建设单位");
    if (w) EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }
  void ClickTab(TFrmChild& w, const char* control, const char* sheet) {
    QTabWidget* tabs = w.PageControl(control);
    ASSERT_NE(tabs, nullptr);
    const int i = tabs->indexOf(tabs->findChild<QWidget*>(sheet));
    ASSERT_GE(i, 0) << sheet;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    ASSERT_EQ(tabs->currentIndex(), i) << sheet;
  }
  TreeList* ShowOtherItems(TFrmChild& w) {
    ClickTab(w, "pgc_Main", "ts_ztqtxm");
    ClickTab(w, "pc_AllOther", "ts_AllOther");
    TreeList* grid = w.Session().Grid("TreeList_AllOther");
    EXPECT_EQ(w.Session().GridBinder->GetTreeList(), grid);
    return grid;
  }

  ProgramFolderEnv env{{&ExcelColumnsOf, "tl_excelwin_", true, true}, true};
  ScriptedUserIO io;
};

TEST_F(ExcelWindowTest, ExportWritesTheGridUnderTheTabsName) {
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TreeList* grid = ShowOtherItems(*w);
  ASSERT_NE(grid, nullptr);
  grid->Clear();
  TreeListNode* row = grid->AddTop();
  row->SetText(0, "1");
  row->SetText(1, "暂列金额");
  const std::string path = env.root + "导出.xlsx";
  io.inputs.push_back(path);
  auto* button = w->findChild<QPushButton*>("ts_AllOther_ExportExcel");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "导出成功");

  std::string error;
  auto wb = excel::OpenWorkbook(path, &error);
  ASSERT_TRUE(wb) << error;
  EXPECT_EQ(wb->SheetName(0), "其他项目_6.整体其他项目_");
  EXPECT_EQ(wb->Text(0, 2, 2), "序号");
  EXPECT_EQ(wb->Text(0, 2, 3), "项目名称");
  EXPECT_EQ(wb->Text(0, 3, 3), "暂列金额");

  // An existing file: the overwrite question; Cancel keeps the file as it was.
  grid->First()->SetText(1, "改过的名称");
  io.inputs.push_back(path);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(io.shown.back().kind, "okcancel");
  EXPECT_EQ(io.shown.back().text, "文件已存在，是否覆盖 [" + path + "] 文件？");
  EXPECT_EQ(excel::OpenWorkbook(path, &error)->Text(0, 3, 3), "暂列金额");
}

TEST_F(ExcelWindowTest, ImportButtonFollowsTheSettingAndFillsTheGrid) {
  {
    IniFile config(env.app + "Config.ini");
    config.WriteInteger("Excel", "ts_AllOther", 3);
    config.UpdateFile();
  }
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TreeList* grid = ShowOtherItems(*w);
  ASSERT_NE(grid, nullptr);
  auto* button = w->findChild<QPushButton*>("ts_AllOther_ImportExcel");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->property("tag").toInt(), 200);

  // A missing file.
  io.inputs.push_back(env.root + "没有的文件.xls");
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "文件不存在！");

  // The bill workbook: 项目名称 and 单位 mapped by hand (double clicks on the sample columns C
  // and D); with no row-kind column every row that passes the filters becomes a new row.
  io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/bill.xls");
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    auto* list = f->findChild<QTableWidget*>("lvMapping");
    auto* sample = f->findChild<QTableWidget*>("sgSample");
    auto dbl = [&](int row, int col) {
      list->setCurrentCell(row, 2);
      QRect cell = sample->visualRect(sample->model()->index(0, col));
      QTest::mouseClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::mouseDClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
    };
    dbl(1, 2);  // 项目名称 <- C
    dbl(2, 3);  // 单位 <- D
    f->findChild<QSpinBox*>("edBeginRow")->setValue(4);
    QTimer::singleShot(0, [&] {
      auto* p = qobject_cast<excel::TfrmExcelProgress*>(QApplication::activeModalWidget());
      ASSERT_NE(p, nullptr);
      auto* ok = p->findChild<QPushButton*>("btnOk");
      QTest::mouseClick(ok, Qt::LeftButton);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  std::vector<std::string> names;
  for (TreeListNode* n : grid->PreOrder()) names.push_back(n->Text(1));
  // The first grid column (序号, unmapped) serves as serial and unit: both empty, so a row is
  // skipped only for 本页小计 or 合计 (also 回填方 合计, whose serial in the sheet is not read).
  EXPECT_EQ(names, (std::vector<std::string>{"土石方工程", "平整场地", "人工平整", "挖一般土方",
                                             "不导入的行", "序号为零", "砌筑工程", "砖基础"}));
  EXPECT_EQ(grid->First()->GetNext()->Text(2), "m2");
  IniFile saved(env.app + "ExcelFormat.ini");
  EXPECT_EQ(saved.ReadString("TreeList_AllOther", "项目名称_1", ""), "C");
  EXPECT_EQ(saved.ReadInteger("TreeList_AllOther", "BeginRow", 0), 4);
}

// The 9,000 Chinese characters of calc.xls(x) B3 (tests/fixtures/excel/make_workbooks.py).
std::string LongText() {
  std::string out;
  for (int i = 0; i < 9000; ++i) {
    const unsigned c = 0x4E00 + unsigned(i * 7919) % 20000;
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}

// Workbooks made by LibreOffice, imported with the other-items page's 导入Excel: the form's
// sample columns double-clicked for 项目名称 (B), 单位 (C) and 金额(元) (D), 起始行 2, then 确定
// and 确定 in the progress dialog.
TEST_F(ExcelWindowTest, LibreOfficeWorkbooksImportWholeOrAreRefusedWithTheirCause) {
  {
    IniFile config(env.app + "Config.ini");
    config.WriteInteger("Excel", "ts_AllOther", 3);
    config.UpdateFile();
  }
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TreeList* grid = ShowOtherItems(*w);
  ASSERT_NE(grid, nullptr);
  auto* button = w->findChild<QPushButton*>("ts_AllOther_ImportExcel");
  ASSERT_NE(button, nullptr);

  auto import = [&](const char* file) {
    grid->Clear();
    io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/" + file);
    bool formShown = false;
    QTimer::singleShot(0, [&] {
      auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
      if (!f) return;  // refused before the form opens
      formShown = true;
      auto* list = f->findChild<QTableWidget*>("lvMapping");
      auto* sample = f->findChild<QTableWidget*>("sgSample");
      auto dbl = [&](int row, int col) {
        list->setCurrentCell(row, 2);
        QRect cell = sample->visualRect(sample->model()->index(0, col));
        QTest::mouseClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(sample->viewport(), Qt::LeftButton, {}, cell.center());
      };
      for (int row = 0; row < list->rowCount(); ++row) {  // positions of an earlier import
        list->setCurrentCell(row, 2);
        QTest::keyClick(list, Qt::Key_Delete);
      }
      dbl(1, 1);  // 项目名称 <- B
      dbl(2, 2);  // 单位 <- C
      dbl(3, 3);  // 金额(元) <- D
      f->findChild<QSpinBox*>("edBeginRow")->setValue(2);
      QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<excel::TfrmExcelProgress*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        auto* ok = p->findChild<QPushButton*>("btnOk");
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
      });
      QTest::mouseClick(f->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return formShown;
  };
  auto rows = [&] {
    std::vector<std::vector<std::string>> out;
    for (TreeListNode* n : grid->PreOrder()) out.push_back({n->Text(1), n->Text(2), n->Text(3)});
    return out;
  };

  for (const char* file : {"calc.xls", "calc.xlsx"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(import(file));
    auto got = rows();
    ASSERT_GE(got.size(), 3u);
    // 数量 =2*3.5 gives 7, =1/3 its 15 digits, the 9,000-character name arrives whole.
    EXPECT_EQ(got[0], (std::vector<std::string>{"平整场地", "m2", "7"}));
    EXPECT_EQ(got[1], (std::vector<std::string>{LongText(), "m3", "0.333333333333333"}));
    EXPECT_EQ(got[2], (std::vector<std::string>{"挖一般土方", "m3", "120.5"}));
  }

  ASSERT_TRUE(import("inline.xlsx"));
  auto got = rows();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"平整场地 & <特征>", "m2", "120.5"}));
  EXPECT_EQ(got[1], (std::vector<std::string>{"挖一般土方", "m3", "7"}));

  // A password-protected workbook: refused with its cause before the form opens; the grid
  // keeps its rows.
  const size_t shownBefore = io.shown.size();
  io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/password.xls");
  bool formOpened = false;
  QTimer::singleShot(0, [&] {
    if (auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget())) {
      formOpened = true;
      f->reject();
    }
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(formOpened);
  ASSERT_GT(io.shown.size(), shownBefore);
  EXPECT_EQ(io.shown.back().text,
            "不能读取Excel文件：工作簿已加密（设有密码保护），不能读取。请在 Excel "
            "中取消密码保护并保存后再导入");
  EXPECT_EQ(io.shown.back().caption, "提示");
  EXPECT_EQ(rows().size(), 2u);
}

// The bill page's 导入Excel is a menu button: its face imports with the page's form, its
// drop-down offers 计价表, 计算表, 分析表 (the analysis-sheet form) and 标准格式 (the row-kind form).
TEST_F(ExcelWindowTest, BillPageDropDownChoosesTheImportForm) {
  {
    IniFile config(env.app + "Config.ini");
    config.WriteInteger("Excel", "ts_SubSection", 3);
    config.UpdateFile();
  }
  auto w = Open();
  ASSERT_NE(w, nullptr);
  w->ChooseDiscipline = [](int& index) {
    index = 0;
    return true;
  };
  // A unit with one specialty, through the tree's commands, then its bill page.
  QTreeWidget* tree = w->TreeListProject();
  auto choose = [&](QTreeWidgetItem* item, const char* name) {
    tree->setCurrentItem(item);
    const QPoint pos = tree->visualItemRect(item).center();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &ev);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) {
        QAction* a = m->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
      }
    QApplication::processEvents();
  };
  choose(tree->topLevelItem(0), "MenNewProgram");
  choose(tree->topLevelItem(0)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec = tree->topLevelItem(0)->child(0)->child(0);
  ASSERT_NE(spec, nullptr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(spec).center());
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  auto* button = w->findChild<QToolButton*>("ts_SubSection_ImportExcel");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  ASSERT_NE(button->menu(), nullptr);
  EXPECT_EQ(button->menu()->objectName(), "ExcelMenuList");

  // Opens the import with `pick` (an action of the drop-down, or the face when empty) and
  // reports which form came up; the form is cancelled.
  auto formOf = [&](const char* pick) {
    excel::ImportForm seen = excel::ImportForm::Key;
    bool opened = false;
    io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/bill.xls");
    QTimer::singleShot(0, [&] {
      if (*pick) {
        QMenu* m = button->menu();
        EXPECT_TRUE(m->isVisible());
        QAction* a = m->findChild<QAction*>(pick);
        EXPECT_NE(a, nullptr) << pick;
        if (!a) return;
        QTimer::singleShot(0, [&] {
          if (auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget())) {
            opened = true;
            seen = f->Form();
            f->reject();
          }
        });
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
      } else if (auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget())) {
        opened = true;
        seen = f->Form();
        f->reject();
      }
    });
    if (*pick)  // the arrow at the button's right edge opens the drop-down
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
    else
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    EXPECT_TRUE(opened) << pick;
    return seen;
  };
  const struct {
    const char* pick;
    excel::ImportForm form;
  } cases[] = {{"", excel::ImportForm::Standard},
               {"ExcelAct1", excel::ImportForm::Standard},
               {"ExcelAct2", excel::ImportForm::Standard},
               {"ExcelAct3", excel::ImportForm::Analysis},
               {"ExcelActStd", excel::ImportForm::RowKind}};
  for (const auto& c : cases) EXPECT_EQ(formOf(c.pick), c.form) << c.pick;
  // Every import marks the fee totals for recomputing, cancelled or not.
  EXPECT_TRUE(w->Session().FeeModified);
}

}  // namespace
}  // namespace tl::test
