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
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/ui/project_window/childwin_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/temp_folder.h"
#include "tests/common/scripted_user_io.h"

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

// What the progress dialog showed when the import ended.
struct Shown {
  std::string processed, imported, notes;
};

// Answers the import form (`setUp` fills it) and the progress dialog (确定, then 确定 at the end,
// noting what it shows), from a queued step after `click` opened the form.
bool RunImportForm(const std::function<void()>& click,
                   const std::function<void(excel::TfrmImport&)>& setUp, Shown& shown) {
  bool formShown = false;
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
    if (!f) return;
    formShown = true;
    setUp(*f);
    QTimer::singleShot(0, [&] {
      auto* p = qobject_cast<excel::TfrmExcelProgress*>(QApplication::activeModalWidget());
      ASSERT_NE(p, nullptr);
      auto* ok = p->findChild<QPushButton*>("btnOk");
      QTest::mouseClick(ok, Qt::LeftButton);
      shown.processed = p->findChild<QLabel*>("lbProcessed")->text().toStdString();
      shown.imported = p->findChild<QLabel*>("lbImported")->text().toStdString();
      auto* notes = p->findChild<QPlainTextEdit*>("mmNotes");
      if (notes->isVisible()) shown.notes = notes->toPlainText().toStdString();
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  click();
  return formShown;
}

// LibreOffice workbooks whose 备注 (F) holds text formulas, imported with the key form (the
// page's MH setting) over rows the user typed: a text made of constants arrives as the sheet
// shows it; =D3&"土方", whose result the .xls stores as 0 and the .xlsx not at all, leaves the
// typed cell and is named.
TEST_F(ExcelWindowTest, TextFormulasGiveTheirTextOrLeaveTheCellAndAreNamed) {
  {
    IniFile config(env.app + "Config.ini");
    config.WriteInteger("Excel", "ts_AllOther", 3);
    config.WriteBool("ZMH", "ts_AllOther", true);
    config.UpdateFile();
  }
  auto w = Open();
  ASSERT_NE(w, nullptr);
  TreeList* grid = ShowOtherItems(*w);
  ASSERT_NE(grid, nullptr);
  auto* button = w->findChild<QPushButton*>("ts_AllOther_ImportExcel");
  ASSERT_NE(button, nullptr);
  for (const char* file : {"formulas.xls", "formulas.xlsx"}) {
    SCOPED_TRACE(file);
    grid->Clear();
    for (const char* n : {"1", "2", "3"}) {
      TreeListNode* row = grid->AddTop();
      row->SetText(0, n);
      row->SetText(1, std::string("用户填的") + n);
      row->SetText(3, "100");
    }
    io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/" + file);
    Shown shown;
    ASSERT_TRUE(RunImportForm(
        [&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&](excel::TfrmImport& f) {
          EXPECT_EQ(f.Form(), excel::ImportForm::Key);
          auto* list = f.findChild<QTableWidget*>("lvMapping");
          // 序号 <- A, the key; 项目名称 <- F (备注); 金额(元) <- E (数量)
          for (auto [row, letters] : {std::pair{0, "A"}, {1, "F"}, {2, ""}, {3, "E"}})
            list->item(row, 2)->setText(letters);
          list->item(0, 4)->setCheckState(Qt::Checked);
          f.findChild<QSpinBox*>("edBeginRow")->setValue(2);
          f.findChild<QSpinBox*>("edEndRow")->setValue(4);
        },
        shown));
    std::vector<std::vector<std::string>> rows;
    for (TreeListNode* n : grid->PreOrder()) rows.push_back({n->Text(1), n->Text(3)});
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"含模板", "120.5"}, {"用户填的2", "7"}, {"M5水泥砂浆", "10"}}));
    EXPECT_EQ(shown.imported.substr(0, std::string("导入的行数:3   时间为：").size()),
              "导入的行数:3   时间为：");
    EXPECT_EQ(shown.imported.substr(shown.imported.size() - std::string("毫秒").size()), "毫秒");
    EXPECT_EQ(shown.notes,
              "以下单元格是公式，工作簿没有保存表格显示的结果，未导入，原内容不变：\n"
              "第3行F列（项目名称）");
  }
}

// The tender edition over the shipped program folder, whose bill standard is 非国标: the bill
// page's 导入Excel with a sheet under the page's own captions, 自动设置 and 确定. The heading
// lands; the bill items and the lines are skipped by the rules of the bill standard, and the
// result says which rows and why.
TEST(ExcelWindowShipped, TenderBillSaysWhichRowsTheBillStandardSkips) {
  App();
  namespace fs = std::filesystem;
  const std::string data = std::string(TL_BINARY_DIR) + "/data/";
  ASSERT_TRUE(fs::exists(data + "GridColumns.ini")) << data;  // made by the build
  const std::string root = MakeFreshTempFolder("tl_excelship_", true);
  const std::string app = root + "app/";
  CopyFolder(data, app);
  {
    AppContext ctx(app, root + "cache");
    ctx.setInfo.TenderSide = true;
    ctx.LoadAppSettings();
    ASSERT_EQ(ctx.setInfo.BillStandard, "1");
    fs::create_directories(ctx.TempDir());
    ScriptedUserIO io;
    TPrjAttri attri;
    attri.ProjectName = "城东综合楼工程";
    attri.BuildCompany = "城东建设投资有限公司";
    attri.PasswordDigest = PasswordDigestOf("1");
    auto w = TFrmChild::Open(ctx, io, &attri, "", "");
    ASSERT_NE(w, nullptr);
    w->ChooseDiscipline = [](int& i) {
      i = 0;
      return true;
    };
    w->resize(1280, 760);
    w->show();
    w->ActNewProgramExecute();
    w->ActNewUnitAExecute();
    ASSERT_EQ(w->Session().Tree.focused->level, 2);
    QTabWidget* pgc = w->PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    auto* button = w->findChild<QToolButton*>("ts_SubSection_ImportExcel");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/tender_bill.xls");
    Shown shown;
    ASSERT_TRUE(RunImportForm(
        [&] { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2)); },
        [&](excel::TfrmImport& f) {
          EXPECT_EQ(f.Form(), excel::ImportForm::Standard);
          QTest::mouseClick(f.findChild<QPushButton*>("btnAuto"), Qt::LeftButton);
          EXPECT_EQ(f.findChild<QSpinBox*>("edBeginRow")->value(), 3);
          // 综合单价 in the sheet is the column 综合单价(元)
          const auto& m = f.Settings().mapping;
          auto it = std::find_if(m.begin(), m.end(),
                                 [](const excel::MappingRow& r) { return r.caption == "综合单价(元)"; });
          ASSERT_NE(it, m.end());
          EXPECT_EQ(it->position, "H");
        },
        shown));
    TreeList& bill = *w->Session().Grid("TreeList_Section");
    auto col = [&](const char* key) { return size_t(bill.FindColumnBySaveKey(key)); };
    std::vector<std::vector<std::string>> rows;
    for (TreeListNode* n : bill.PreOrder()) rows.push_back({n->Text(col("项目名称")), n->Text(col("类型"))});
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"土石方工程", "1"}}));
    // Rows 3 to 7 (the 50 empty rows read after them are not counted).
    EXPECT_EQ(shown.processed, "处理的行数:5");
    EXPECT_EQ(shown.imported.substr(0, std::string("导入的行数:1   时间为：").size()),
              "导入的行数:1   时间为：");
    EXPECT_EQ(shown.notes,
              "以下行未导入：\n"
              "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和单位都为空）"
              "和编码为整数的子目（有单位、无序号）：第4、7行\n"
              "子目（有单位、无序号）的[编码]（该列没有对应的Excel列，读为空）不是整数，"
              "非国标清单下招标方不导入：第5、6行");
    io.answers = {Answer::No};
    w->close();
  }
  RemoveTempFolder(root);
}

// On the bid side the bill page's form lists the sub-item fields (人材机数据) as the detail grid
// heads them; the fields' own names (Code, Name, ...) are not shown.
TEST_F(ExcelWindowTest, BidSideSubItemListNamesTheFieldsInChinese) {
  {
    IniFile config(env.app + "Config.ini");
    config.WriteInteger("Excel", "ts_SubSection", 3);
    config.UpdateFile();
  }
  env.ctx->setInfo.TenderSide = false;
  auto w = Open();
  ASSERT_NE(w, nullptr);
  w->ChooseDiscipline = [](int& index) {
    index = 0;
    return true;
  };
  w->ActNewProgramExecute();
  w->ActNewUnitAExecute();
  ASSERT_EQ(w->Session().Tree.focused->level, 2);
  ClickTab(*w, "pgc_Main", "ts_SubSection");
  auto* button = w->findChild<QToolButton*>("ts_SubSection_ImportExcel");
  ASSERT_NE(button, nullptr);
  io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/bill.xls");
  std::vector<std::string> captions, headers, latin;
  bool listShown = false;
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
    if (!f) return;
    if (auto* list = f->findChild<QTableWidget*>("lvSubItems")) {
      listShown = list->isVisible();
      for (int r = 0; r < list->rowCount(); ++r)
        captions.push_back(list->item(r, 1)->text().toStdString());
      // What the list shows: the headers and cells of its visible columns.
      for (int c = 0; c < list->columnCount(); ++c) {
        if (list->isColumnHidden(c)) continue;
        headers.push_back(list->horizontalHeaderItem(c)->text().toStdString());
        for (int r = 0; r < list->rowCount(); ++r) {
          const QString t = list->item(r, c) ? list->item(r, c)->text() : QString();
          if (t.contains(QRegularExpression("[A-Za-z]"))) latin.push_back(t.toStdString());
        }
      }
    }
    f->reject();
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
  EXPECT_TRUE(listShown);
  EXPECT_EQ(captions, (std::vector<std::string>{"序号", "名称", "编码", "规格型号", "单位", "单价",
                                                "数量", "合价", "备注", "定额单位数", "类别",
                                                "暂估单价", "暂估合价"}));
  EXPECT_EQ(headers, (std::vector<std::string>{"索引", "名称", "对应位置", "列数"}));
  EXPECT_EQ(latin, std::vector<std::string>{});
}

// The 732 characters make_workbooks.py puts into long_note.xls!B2 (GBK: two bytes each).
std::string LongNote(size_t chars = 732) {
  std::string out;
  for (size_t i = 0; i < chars; ++i) {
    const unsigned c = 0x4E00 + unsigned(i * 7919) % 20000;
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}

// The shipped program folder with the key form on the bill page (its MH setting), the tender
// edition: a 备注 of 732 characters through 导入Excel keyed on 项目编码. The bill record keeps
// 100 bytes of 备注 (50 Chinese characters): the import cuts it there and says so, and what the
// grid shows then is what the saved project reopens with.
TEST(ExcelWindowShipped, LongNoteIsCutOnImportNamedAndReopensAsShown) {
  App();
  namespace fs = std::filesystem;
  const std::string data = std::string(TL_BINARY_DIR) + "/data/";
  ASSERT_TRUE(fs::exists(data + "GridColumns.ini")) << data;  // made by the build
  const std::string root = MakeFreshTempFolder("tl_excelnote_", true);
  const std::string app = root + "app/";
  CopyFolder(data, app);
  {
    IniFile config(app + "Config.ini");
    config.WriteBool("ZMH", "ts_SubSection", true);
    ASSERT_TRUE(config.UpdateFile());
  }
  const std::string file = root + "城东综合楼.LH";
  const std::string cut = LongNote(50);
  {
    AppContext ctx(app, root + "cache");
    ctx.setInfo.TenderSide = true;
    ctx.LoadAppSettings();
    fs::create_directories(ctx.TempDir());
    ScriptedUserIO io;
    auto open = [&](const std::string& name, TPrjAttri* attri) {
      auto w = TFrmChild::Open(ctx, io, attri, name, name.empty() ? "" : "1");
      if (!w) return w;
      w->ChooseDiscipline = [](int& i) {
        i = 0;
        return true;
      };
      w->resize(1280, 760);
      w->show();
      return w;
    };
    auto showBill = [](TFrmChild& w) {
      QTabWidget* pgc = w.PageControl("pgc_Main");
      pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
      QApplication::processEvents();
    };
    auto noteOf = [](TreeList& bill, const char* code) {
      const size_t codeCol = size_t(bill.FindColumnBySaveKey("项目编码"));
      const size_t noteCol = size_t(bill.FindColumnBySaveKey("备注"));
      for (TreeListNode* n : bill.PreOrder())
        if (n->Text(codeCol) == code) return n->Text(noteCol);
      return std::string("(no row)");
    };
    {
      TPrjAttri attri;
      attri.ProjectName = "城东综合楼";
      attri.BuildCompany = "城东建设投资有限公司";
      attri.PasswordDigest = PasswordDigestOf("1");
      auto w = open("", &attri);
      ASSERT_NE(w, nullptr);
      w->ActNewProgramExecute();
      w->ActNewUnitAExecute();
      ASSERT_EQ(w->Session().Tree.focused->level, 2);
      showBill(*w);
      TProjectSession& s = w->Session();
      TreeList& bill = *s.Grid("TreeList_Section");
      ASSERT_EQ(s.GridBinder->GetTreeList(), &bill);
      for (const char* code : {"010101001001", "010101002001"}) {
        TreeListNode* row = s.AppendRow(bill);
        ASSERT_NE(row, nullptr);
        row->SetText(size_t(bill.FindColumnBySaveKey("项目编码")), code);
        row->SetText(size_t(bill.FindColumnBySaveKey("项目名称")), "平整场地");
        row->SetText(size_t(bill.FindColumnBySaveKey("单位")), "m2");
      }
      auto* button = w->findChild<QToolButton*>("ts_SubSection_ImportExcel");
      ASSERT_NE(button, nullptr);
      io.inputs.push_back(std::string(TL_FIXTURES_DIR) + "/excel/long_note.xls");
      Shown shown;
      ASSERT_TRUE(RunImportForm(
          [&] { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2)); },
          [&](excel::TfrmImport& f) {
            EXPECT_EQ(f.Form(), excel::ImportForm::Key);
            auto* list = f.findChild<QTableWidget*>("lvMapping");
            for (int r = 0; r < list->rowCount(); ++r) {
              const std::string caption = list->item(r, 1)->text().toStdString();
              if (caption == "项目编码") {
                list->item(r, 2)->setText("A");
                list->item(r, 4)->setCheckState(Qt::Checked);
              } else if (caption == "备注") {
                list->item(r, 2)->setText("B");
              }
            }
            f.findChild<QSpinBox*>("edBeginRow")->setValue(2);
            f.findChild<QSpinBox*>("edEndRow")->setValue(3);
          },
          shown));
      EXPECT_EQ(shown.notes,
                "以下文字超过工程字段的长度，导入时被截断：\n"
                "第2行B列（备注）：732个字（1464字节）超过该列的100字节，只保留了前50个字");
      EXPECT_EQ(noteOf(bill, "010101001001"), cut);
      EXPECT_EQ(noteOf(bill, "010101002001"), "M5水泥砂浆");
      ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, file, false, ".LH"));
      io.answers = {Answer::No};
      ASSERT_TRUE(w->close());
    }
    std::string error;
    ASSERT_TRUE(UnzipFile(ctx.zipSignatures, file, ctx.WorkDir(), "", &error)) << error;
    auto w = open(file, nullptr);
    ASSERT_NE(w, nullptr);
    w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0)->child(0));
    ASSERT_EQ(w->Session().Tree.focused->level, 2);
    showBill(*w);
    TreeList& bill = *w->Session().Grid("TreeList_Section");
    EXPECT_EQ(noteOf(bill, "010101001001"), cut);
    EXPECT_EQ(noteOf(bill, "010101002001"), "M5水泥砂浆");
    io.answers = {Answer::No};
    w->close();
  }
  RemoveTempFolder(root);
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
