// "导入标准接口数据" with a file that breaks off part-way (through the interchange library when it
// is beside the program, through the standard-interface reader when not): one message in
// Chinese that names the line where the file breaks off, and the project as it was — its
// working files byte for byte, its bill, and after a save, a close and an open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/common/import_env.h"
#include "tests/interchange/ui/bill_project.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class CutOffImport : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("interchange_ui_tests");
    WriteOpenConfigs(env.app);
    SetProgramZipSignatures(env.ctx->zipSignatures);
  }

  std::unique_ptr<TFrmChild> ProjectWithBill(
      const std::string& name, const std::vector<std::pair<const char*, const char*>>& rows) {
    std::vector<BillRow> bill;
    for (const auto& [code, text] : rows) bill.push_back({NewGUID(), code, text});
    return NewProjectWithBill(env, io, name, bill);
  }

  // The bytes of another project with `rows`, exported through "导出标准接口数据" ("" when none).
  std::string Exported(const std::vector<std::pair<const char*, const char*>>& rows) {
    auto src = ProjectWithBill("来源工程", rows);
    EXPECT_NE(src, nullptr);
    if (!src) return {};
    const std::string out = env.root + "来源.XML";
    io.inputs = {out};
    ChooseFromTreeMenu(*src, Root(*src), "N2");
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(out, bytes));
    io.answers = {Answer::No};
    src->close();
    return bytes;
  }

  SessionEnv env;
  ScriptedUserIO io;
};

TEST_F(CutOffImport, OneChineseMessageWithTheLineAndNothingChanged) {
  // The file: another project's data, exported through "导出标准接口数据".
  const std::string whole = Exported({{"010101001001", "平整场地"},
                                      {"010101002001", "挖一般土方"},
                                      {"010103001001", "回填方"}});
  ASSERT_FALSE(whole.empty());
  const size_t lines = size_t(std::count(whole.begin(), whole.end(), '\n'));
  ASSERT_GT(lines, 4u) << "a file of one line shows no line to name";

  const std::string project = env.root + "目标工程.LH";
  auto w = ProjectWithBill("目标工程", {{"010401001001", "砖基础"}, {"010502001001", "矩形柱"}});
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));
  const std::vector<std::string> bill = {"010401001001 砖基础", "010502001001 矩形柱"};
  ASSERT_EQ(BillRows(SpecialtyFile(*w)), bill);
  const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  ASSERT_TRUE(s.UnchangedSinceSave());

  // Cut off after a third, after half, and before the last line: the message names the line the
  // file ends in (the reader stops where the file stops).
  for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.rfind('\n', whole.size() - 2)}) {
    const std::string part = whole.substr(0, cut);
    const size_t line = size_t(std::count(part.begin(), part.end(), '\n')) + 1;
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + ", line " + std::to_string(line));
    const std::string file = env.root + "断开.XML";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << part;
    const auto before = FilesBelow(folders);
    io.shown.clear();
    io.inputs = {file};
    ChooseFromTreeMenu(*w, Root(*w)->child(0)->child(0), "XML2");
    std::vector<ScriptedUserIO::Shown> informed;
    for (const auto& m : io.shown)
      if (m.kind == "inform") informed.push_back(m);
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, "文件导入失败！\n文件已损坏：第" + std::to_string(line) +
                                    "行的XML格式有误（文件不完整或内容有误），不能导入。\n"
                                    "工程没有改动。");
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    EXPECT_TRUE(FilesBelow(folders) == before) << "the working files changed";
    EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);
    // Nothing changed: 关闭 has nothing to ask.
    EXPECT_TRUE(s.UnchangedSinceSave()) << "the put-back files count as a change";
  }

  // A change made before a failed import stays a change: 关闭 still asks.
  const std::string stray = s.WorkDir() + "ZBSM.pdf";
  std::ofstream(stray, std::ios::binary) << "%PDF-1.4\n";
  ASSERT_FALSE(s.UnchangedSinceSave());
  {
    const std::string file = env.root + "断开.XML";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    io.shown.clear();
    io.inputs = {file};
    ChooseFromTreeMenu(*w, Root(*w)->child(0)->child(0), "XML2");
    ASSERT_FALSE(io.shown.empty());
    EXPECT_EQ(io.shown.back().text.rfind("文件导入失败！", 0), 0u) << io.shown.back().text;
  }
  EXPECT_FALSE(s.UnchangedSinceSave()) << "the failed import took the change for the saved state";
  fs::remove(stray);

  // Saved, closed and opened again: the bill is the project's own.
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));
  io.answers = {Answer::No};
  ASSERT_TRUE(w->close());
  w.reset();
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, project, env.ctx->WorkDir(), "", &error)) << error;
  auto again = TFrmChild::Open(*env.ctx, io, nullptr, project, "2468");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Session().Tree.UnitCount(), 1u);
  EXPECT_EQ(BillRows(SpecialtyFile(*again)), bill);
  io.answers = {Answer::No};
  again->close();
}

// Names typed into the bill and not saved — one confirmed, one still in its cell editor — then a
// file that breaks off: the grid still shows both, 关闭 asks, and 保存 then 打开 hold them. With
// the library beside the program the import runs through it; the way back is the same.
TEST_F(CutOffImport, WhatWasTypedSurvivesTheFailedImport) {
  const std::string whole =
      Exported({{"010101001001", "平整场地"}, {"010101002001", "挖一般土方"}});
  ASSERT_FALSE(whole.empty());
  const std::string file = env.root + "断开.XML";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);

  const std::string project = env.root + "目标工程.LH";
  // Rows the user added on the tender side (flag 6), which the grid lets them rename.
  auto w = NewProjectWithBill(env, io, "目标工程",
                              {{NewGUID(), "010401001001", "砖基础", 6},
                               {NewGUID(), "010502001001", "矩形柱", 6}});
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));

  // The specialty focused with a click, its bill page shown, and the two names typed.
  QTreeWidget* tree = w->TreeListProject();
  QTreeWidgetItem* specialty = Root(*w)->child(0)->child(0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(specialty).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == specialty; }));
  QTabWidget* pgc = w->PageControl("pgc_Main");
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
  QApplication::processEvents();
  const TreeList& bill = *s.Grid("TreeList_Section");
  const size_t nameCol = size_t(bill.FindColumnBySaveKey("项目名称"));
  auto nameAt = [&](size_t row) {
    const TreeListNode* n = bill.AbsoluteNode(row);
    return n ? n->Text(nameCol) : std::string();
  };
  QTreeView* view = w->GridView("TreeList_Section");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  ASSERT_NE(model, nullptr);
  auto cell = [&](size_t row) {
    return model->IndexOf(const_cast<TreeListNode*>(bill.AbsoluteNode(row)), int(nameCol));
  };
  ASSERT_TRUE(cell(0).isValid());
  ASSERT_TRUE(view->isVisible());
  ASSERT_NE(TypeIntoCell(view, cell(0), QString::fromUtf8("砖基础（改）")), nullptr);
  QLineEdit* open = TypeIntoCell(view, cell(1), QString::fromUtf8("矩形柱（改）"), true);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible());
  ASSERT_EQ(nameAt(0), "砖基础（改）");

  io.shown.clear();
  io.inputs = {file};
  ChooseFromTreeMenu(*w, specialty, "XML2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text.rfind("文件导入失败！", 0), 0u) << io.shown.back().text;
  EXPECT_EQ(nameAt(0), "砖基础（改）");
  EXPECT_EQ(nameAt(1), "矩形柱（改）");

  // 关闭 asks (取消 keeps the window open).
  io.shown.clear();
  io.answers = {Answer::Cancel};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "yesnocancel");

  // Saved, closed and opened again: both names are in the project file.
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));
  io.shown.clear();
  ASSERT_TRUE(w->close());
  EXPECT_TRUE(io.shown.empty()) << "asked after the save";
  w.reset();
  std::string error;
  ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, project, env.ctx->WorkDir(), "", &error)) << error;
  auto again = TFrmChild::Open(*env.ctx, io, nullptr, project, "2468");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BillRows(SpecialtyFile(*again)),
            (std::vector<std::string>{"010401001001 砖基础（改）", "010502001001 矩形柱（改）"}));
  io.answers = {Answer::No};
  again->close();
}

}  // namespace
}  // namespace tl::test
