// The check-result window's 预览 through its button: the result tree handed to the report run has
// the window's eight columns and, on level nodes, the record's name, identifier and level.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tests/checks/ui/run_timer.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// The check run returns one finding whose LevelFileId "{S2}" matches the single's DataFileName,
// and the test records what PrintCheckReport receives when 预览 is clicked.
TEST(CheckReportPreview, ButtonHandsTheResultTreeWithTheLevelRecords) {
  test::SharedApp("report_run_ui_tests");
  const std::string dir = test::MakeFreshTempFolder("tl_checkreport_");
  ScriptedUserIO io;
  TCheckResultEnv env;
  env.Request.AppPath = dir;
  env.Request.Mode = 1;
  env.Request.CheckFolder = dir + "CGS/";
  env.Request.WorkingFolder = dir + "work/";
  env.Request.Project.Name = "滨江学校";
  TCheckUnitRecord u;
  u.Name = "1号楼";
  u.DataFileName = "{U1}";
  TCheckSingleRecord s;
  s.Name = "安装工程";
  s.DataFileName = "{S2}";
  u.Singles.push_back(s);
  env.Request.Project.Units.push_back(u);
  env.UserIO = &io;
  env.Run = [](const TCheckRunRequest&, const std::function<void(const std::string&)>&) {
    TCheckFinding f;
    f.Level = TCheckLevel::Single;
    f.LevelFileId = "{S2}";
    f.Category = 1;
    f.TypeText = "清单合价-工程量×综合单价";
    f.RowText = "12";
    f.NameText = "平整场地";
    TCheckRunResult r;
    r.State = TCheckRunState::Succeeded;
    r.Findings = {f};
    return r;
  };
  std::vector<std::vector<std::string>> rows;
  size_t columns = 0;
  // Flattens the tree in pre-order into one row of column texts per node, so the checks below can
  // find nodes by a column's text without knowing the tree's shape.
  env.PrintCheckReport = [&](const TreeList& tree) {
    columns = tree.ColumnCount();
    for (const TreeListNode* n : tree.PreOrder()) {
      std::vector<std::string> row;
      for (size_t c = 0; c < tree.ColumnCount(); ++c) row.push_back(n->Text(c));
      rows.push_back(row);
    }
  };
  TfrmCheckResult form(env);
  form.show();
  // The run timer must fire first, so that the run has produced its result before the button is
  // used.
  ASSERT_NO_FATAL_FAILURE(test::FireRunTimer(form));
  QPushButton* preview = form.findChild<QPushButton*>("btn1");
  ASSERT_TRUE(preview->isEnabled());
  QTest::mouseClick(preview, Qt::LeftButton);

  // Columns 8, 9 and 10 hold name, identifier and level; for example the root has level "0", the
  // unit "1" and the single "2".
  EXPECT_EQ(columns, 11u);
  // Returns the first row whose column `at` equals the text, or nullptr; the pointers stay valid
  // because `rows` is not changed after the click.
  auto find = [&](const std::string& col0, size_t at) -> const std::vector<std::string>* {
    for (const auto& r : rows)
      if (r[at] == col0) return &r;
    return nullptr;
  };
  const auto* root = find("工程项目", 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ((*root)[8], "滨江学校");
  EXPECT_EQ((*root)[10], "0");
  const auto* unit = find("1号楼", 0);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ((*unit)[9], "{U1}");
  EXPECT_EQ((*unit)[10], "1");
  const auto* single = find("安装工程", 0);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ((*single)[9], "{S2}");
  EXPECT_EQ((*single)[10], "2");
  // The finding row is found by its name in column 4, and its columns 0 and 10 are left empty.
  const auto* finding = find("平整场地", 4);
  ASSERT_NE(finding, nullptr);
  EXPECT_EQ((*finding)[0], "");
  EXPECT_EQ((*finding)[10], "");
  test::RemoveTempFolder(dir);
}

}  // namespace
}  // namespace tl
