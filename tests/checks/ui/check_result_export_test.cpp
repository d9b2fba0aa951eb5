// 导出到Excel of the check-result window, driven through its button and a scripted file choice;
// the workbook is read back with Python's zipfile and XML reader, not with the writer itself.
#include "tenderloom/checks/ui/check_result_export.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tests/checks/ui/run_timer.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Prints "sheets=<names>", "col<n>=<width>" per column setting and "<cell>=<text>" per cell.
constexpr const char* kDumpScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
wb = ET.fromstring(z.read('xl/workbook.xml'))
print('sheets=' + '|'.join(s.get('name') for s in wb.iter(M + 'sheet')))
ss = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(M + 'si'):
        ss.append(''.join(t.text or '' for t in si.iter(M + 't')))
ws = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for col in ws.iter(M + 'col'):
    for n in range(int(col.get('min')), int(col.get('max')) + 1):
        print('col%d=%s' % (n, col.get('width')))
for c in ws.iter(M + 'c'):
    v = c.find(M + 'v')
    if c.get('t') == 's':
        text = ss[int(v.text)]
    elif c.get('t') == 'inlineStr':
        text = ''.join(t.text or '' for t in c.iter(M + 't'))
    else:
        text = v.text if v is not None else ''
    print('%s=%s' % (c.get('r'), text))
    print('type:%s=%s' % (c.get('r'), c.get('t') or 'n'))
)PY";

// Reads the whole file in binary; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only level, file id, category and type vary between findings. Row, code, name and both values
// are fixed so the sheet's cells can be compared by position.
TCheckFinding Finding(TCheckLevel level, const std::string& fileId, int category,
                      const std::string& type) {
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
  f.Position = 4;
  return f;
}

class CheckResultExport : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SharedApp("checks_ui_tests");
    dir_ = test::MakeFreshTempFolder("tl_checkxlsx_");
    // The script lives in the temporary folder, which is why dump.py is counted in every folder
    // listing below.
    std::ofstream(dir_ + "dump.py") << kDumpScript;
  }
  void TearDown() override { test::RemoveTempFolder(dir_); }

  // Mode 1 titles the sheet 检查 and mode 0 titles it 计算, as the tests show. The project has one
  // unit with one 安装 specialty whose file id {S2} the single-level finding names, so that finding
  // is placed under it.
  TCheckResultEnv Env(uint8_t mode = 1) {
    TCheckResultEnv env;
    env.Request.AppPath = dir_;
    env.Request.Mode = mode;
    env.Request.CheckFolder = dir_ + "CGS/";
    env.Request.WorkingFolder = dir_ + "work/";
    TCheckUnitRecord u;
    u.Name = "1号楼";
    u.DataFileName = "{U1}";
    TCheckSingleRecord s;
    s.Name = "安装工程";
    s.Discipline = 3;
    s.DataFileName = "{S2}";
    u.Singles.push_back(s);
    env.Request.Project.Units.push_back(u);
    env.ShowExcelExport = true;
    env.UserIO = &io_;
    // Counts status-panel refreshes: one after a finished or failed export, none after a cancelled
    // choice.
    env.RefreshStatusPanel = [this] { ++refreshes_; };
    // The engine is replaced by a fixed result holding one whole-level finding and one
    // single-level finding.
    env.Run = [](const TCheckRunRequest&, const std::function<void(const std::string&)>&) {
      TCheckRunResult r;
      r.State = TCheckRunState::Succeeded;
      r.Findings = {Finding(TCheckLevel::Whole, "", 1, "工程项目汇总"),
                    Finding(TCheckLevel::Single, "{S2}", 1, "清单合价-工程量×综合单价")};
      return r;
    };
    return env;
  }

  // A fatal failure here returns from this helper only; the caller's later checks then fail on
  // what was not exported.
  static void ClickExport(TfrmCheckResult& form) {
    auto* button = form.findChild<QPushButton*>("btnWrite");
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::map<std::string, std::string> Dump(const std::string& xlsx) {
    std::map<std::string, std::string> out;
    // stderr is merged in, so a Python traceback appears in the failure message of the exit-code
    // check.
    const std::string command = "python3 '" + dir_ + "dump.py' '" + xlsx + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    const int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const size_t eq = line.find('=');
      // Each line is split at its first '=', so a cell text holding '=' stays whole. Cell keys
      // such as D5 and their type:D5 entries share one map.
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }

  // Filters the recorded dialogs by kind ("inform", "okcancel", "save") and keeps their order.
  std::vector<std::string> Messages(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& s : io_.shown)
      if (s.kind == kind) out.push_back(s.text);
    return out;
  }

  std::string dir_;
  ScriptedUserIO io_;
  int refreshes_ = 0;
};

TEST_F(CheckResultExport, WritesTheVisibleColumnsAndEveryNodeInTreeOrder) {
  TfrmCheckResult form(Env(1));
  form.show();
  // Findings exist only once the form's run has been fired, so export comes after it.
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  EXPECT_FALSE(form.findChild<QPushButton*>("btn1")->isEnabled()) 
      << "预览 needs the report run, which this form was not given";
  io_.inputs.push_back(dir_ + "检查结果");  // no extension: the workbook's own is added
  ClickExport(form);

  const std::string file = dir_ + "检查结果.xlsx";
  ASSERT_TRUE(fs::exists(file));
  // Success is told once, with the caption 提示.
  EXPECT_EQ(Messages("inform"), std::vector<std::string>{"导出成功"});
  EXPECT_EQ(io_.shown.back().caption, "提示");
  EXPECT_EQ(refreshes_, 1);
  EXPECT_TRUE(Messages("okcancel").empty()) << "a new file needs no confirmation";

  std::map<std::string, std::string> cells = Dump(file);
  EXPECT_EQ(cells["sheets"], "检查");
  // A1 holds the export time, matched by its shape only.
  EXPECT_TRUE(std::regex_match(cells["A1"], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << cells["A1"];
  // Row 2 holds the captions, and the tree starts on row 3 with the project. The whole-level
  // finding (row 5) sits under its group 取费项目, and the single-level one (row 9) under 1号楼, 安装工程
  // and 分部分项.
  const std::map<std::string, std::string> expected = {
      // captions of the visible columns; the hidden 序号 is not among them
      {"B2", "项目名称"},
      {"C2", "类型"},
      {"D2", "行号"},
      {"E2", "编码"},
      {"F2", "名称"},
      {"G2", "填报值"},
      {"H2", "计算值"},
      // the tree, node by node
      {"B3", "工程项目"},
      {"B4", "取费项目"},
      {"C5", "工程项目汇总"},
      {"D5", "12"},
      {"E5", "010101001001"},
      {"F5", "平整场地"},
      {"G5", "10.5"},
      {"H5", "10.51"},
      {"B6", "1号楼"},
      {"B7", "安装工程"},
      {"B8", "分部分项"},
      {"C9", "清单合价-工程量×综合单价"},
      {"F9", "平整场地"},
      {"H9", "10.51"}};
  for (const auto& [cell, text] : expected) EXPECT_EQ(cells[cell], text) << cell;
  // 行号 is a number the workbook can count with; 编码 and the values stay as written.
  EXPECT_EQ(cells["type:D5"], "n");
  // n and s are the dump's names for a cell without a type attribute and for a shared-string cell.
  EXPECT_EQ(cells["type:E5"], "s");
  EXPECT_EQ(cells["type:G5"], "s");
  EXPECT_EQ(cells["type:H5"], "s");
  EXPECT_EQ(cells.count("B5"), 0u) << "a finding row's empty 项目名称 stays blank";
  // Nothing follows the last finding on row 9.
  EXPECT_EQ(cells.count("B10"), 0u);
  for (const auto& [cell, text] : cells)
    if (cell.rfind("type:", 0) != 0)
      EXPECT_NE(cell.substr(0, 1), "I") << "nothing past the visible columns: " << cell;
  // The 名称 columns (项目名称 and 名称) are widened, the others keep the default width.
  for (const char* col : {"col2", "col6"}) {
    ASSERT_EQ(cells.count(col), 1u) << col;
    // Both widened columns must lie between 46 and 48.5. The dump prints one width for each column
    // a col element covers.
    const double width = std::stod(cells[col]);
    EXPECT_GT(width, 46.0) << col;
    EXPECT_LT(width, 48.5) << col;
  }
  // Columns without a col element keep the workbook's default width, so they must not appear in
  // the dump at all.
  for (const char* col : {"col1", "col3", "col4", "col5", "col7", "col8"})
    EXPECT_EQ(cells.count(col), 0u) << col;
  // Only the workbook is left in the folder: no temporary file.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dump.py", "检查结果.xlsx"}));
}

TEST_F(CheckResultExport, AnExistingFileIsReplacedOnlyAfterOk) {
  const std::string file = dir_ + "结果.xlsx";
  struct Case {
    Answer answer;
    bool replaced;
  } cases[] = {{Answer::Cancel, false}, {Answer::Ok, true}};
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << "old contents";
    // io_ outlives each form, so its record is cleared for each case.
    io_.shown.clear();
    TfrmCheckResult form(Env(0));
    form.show();
    ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
    io_.inputs.push_back(file);
    io_.answers.push_back(c.answer);
    ClickExport(form);
    ASSERT_EQ(Messages("okcancel"),
              std::vector<std::string>{"文件已存在，是否覆盖 [" + file + "] 文件？"});
    // Dialog 0 is the file choice and dialog 1 the overwrite question.
    EXPECT_EQ(io_.shown[1].caption, "提示");
    if (c.replaced) {
      EXPECT_EQ(Messages("inform"), std::vector<std::string>{"导出成功"});
      // Mode 0 names the sheet 计算.
      EXPECT_EQ(Dump(file)["sheets"], "计算");
    } else {
      EXPECT_TRUE(Messages("inform").empty());
      // Cancel leaves the file byte for byte as it was.
      EXPECT_EQ(ReadFile(file), "old contents");
    }
  }
}

TEST_F(CheckResultExport, ACancelledChoiceWritesNothing) {
  TfrmCheckResult form(Env(1));
  form.show();
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  ClickExport(form);  // no scripted file: the dialog is cancelled
  ASSERT_EQ(io_.shown.size(), 1u);
  // Only the save dialog was shown: no inform and no refresh.
  EXPECT_EQ(io_.shown[0].kind, "save");
  EXPECT_EQ(refreshes_, 0);
  // The folder holds only dump.py.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CheckResultExport, AFailedExportIsToldAndLeavesNoFile) {
  TfrmCheckResult form(Env(1));
  form.show();
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  // The folder does not exist, so the write fails.
  const std::string file = dir_ + "没有的文件夹/结果.xlsx";
  io_.inputs.push_back(file);
  ClickExport(form);
  const std::vector<std::string> informs = Messages("inform");
  ASSERT_EQ(informs.size(), 1u);
  // rfind at position 0 checks that the message starts with 导出失败.
  EXPECT_EQ(informs[0].rfind("导出失败", 0), 0u) << informs[0];
  EXPECT_FALSE(fs::exists(file));
  // A failed export still refreshes the status panel once.
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(CheckResultExport, AFailedWriteKeepsTheExistingFileAndLeavesNoTemporary) {
  const std::string file = dir_ + "结果.xlsx";
  std::ofstream(file, std::ios::binary) << "old contents";
  TCheckExportSheet sheet;
  sheet.Caption = "检查";
  sheet.Captions = {"名称"};
  sheet.Rows = {{std::string(40000, 'x')}};  // longer than a cell may hold
  std::string error;
  // Calls the writer directly, without the dialogs; it returns false and fills the error text.
  EXPECT_FALSE(WriteCheckResultWorkbook(file, sheet, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(file), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "dump.py and the untouched file only";
}

TEST_F(CheckResultExport, TheButtonShowsOnlyWhenTheSettingAsksForIt) {
  // Visibility follows ShowExcelExport alone; no run is fired.
  for (bool show : {false, true}) {
    TCheckResultEnv env = Env(1);
    env.ShowExcelExport = show;
    TfrmCheckResult form(std::move(env));
    form.show();
    EXPECT_EQ(form.findChild<QPushButton*>("btnWrite")->isVisible(), show);
  }
}

TEST(CheckExportNames, SheetNamesAndFileNamesTheWorkbookAccepts) {
  // Forty and thirty-one copies of one character: the limit counts characters, not UTF-8 bytes (31
  // characters are 93 bytes).
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "检";
  std::string thirtyOne;
  for (int i = 0; i < 31; ++i) thirtyOne += "检";
  const struct {
    std::string caption, sheet;
  } sheets[] = {{"检查", "检查"},   {"计算", "计算"},   {"a[b]:c*d?e/f\\g", "a_b__c_d_e_f_g"},
                {forty, thirtyOne}, {"'引号'", "引号"}, {"", "Sheet1"},
                {"''", "Sheet1"}};
  for (const auto& c : sheets) EXPECT_EQ(CheckExportSheetName(c.caption), c.sheet) << c.caption;

  const struct {
    std::string chosen, file;
  } files[] = {{"/tmp/结果", "/tmp/结果.xlsx"},
               {"/tmp/结果.xlsx", "/tmp/结果.xlsx"},
               {"/tmp/结果.XLSX", "/tmp/结果.XLSX"},
               {"/tmp/结果.xls", "/tmp/结果.xls.xlsx"},
               {"/tmp/v1.2/结果", "/tmp/v1.2/结果.xlsx"}};
  // The extension check ignores case and accepts only .xlsx, so .xls gains .xlsx. The dot in the
  // folder name v1.2 does not count as an extension.
  for (const auto& c : files) EXPECT_EQ(CheckExportFileName(c.chosen), c.file) << c.chosen;
}

}  // namespace
}  // namespace tl
