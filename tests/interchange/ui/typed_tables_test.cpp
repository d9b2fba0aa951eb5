// "导入标准接口数据" over a value the user typed into 组织措施 and did not save, in a project made
// from the shipped program folder (its templates: the first row 安全文明施工费(基本费) at 6.82,
// then 提前竣工增加费 without a rate). The files are the program's own exports. Whatever the file
// does to the bill, the question names the typed table it writes over; 取消 keeps the typed
// value, also through 保存 + 打开; a file that brings the typed value back asks nothing. Built
// twice: without the interchange library the typed value is 提前竣工增加费's rate (the first
// row's rate is the 取费 table's, which the calculation every import now runs puts back);
// through it the tender side's file carries no rate (the result says so, and a typed rate
// stays), so there the typed value is the first row's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/xchgio_build.h"
#include "tests/common/grid_typing.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/interchange/ui/bill_project.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

// The cell of 组织措施 typed into: its row (counted from 0), its column, the value there before,
// what is typed and what the grid then shows.
struct TypedCell {
  size_t row;
  const char* caption;
  const char* before;
  const char* typed;
  const char* shown;
};
const TypedCell kTyped = kWithLibrary
                             ? TypedCell{0, "项目名称", "安全文明施工费(基本费)",
                                         "安全文明施工费（按实计算）", "安全文明施工费（按实计算）"}
                             : TypedCell{1, "费率(%)", "", "7", "7.00"};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class TypedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("interchange_ui_tests");
    UseShippedData(env);
    SetProgramZipSignatures(env.ctx->zipSignatures);
    project = env.root + "目标工程.LH";
  }

  // The values the tender side must fill into the project information before a save, filled.
  static void FillRequiredInfo(TFrmChild& w) {
    TreeList& info = *w.Session().Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : info.PreOrder())
      if (n->Text(4) == "招标" && n->Text(1).empty()) n->SetText(1, "1");
  }

  // The specialty of the first unit chosen in the tree.
  void FocusSpecialty(TFrmChild& w) {
    QTreeWidget* tree = w.TreeListProject();
    tree->expandAll();
    QTreeWidgetItem* spec = Root(w)->child(0)->child(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(spec).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == spec; }));
  }

  // The typed cell of 组织措施, its page shown.
  static QModelIndex TypedIndex(TFrmChild& w) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_Measure_org"));
    QApplication::processEvents();
    const TreeList& org = *w.Session().Grid("TreeList_Unit_Measure_Org");
    auto* model = qobject_cast<TTreeListModel*>(w.GridView("TreeList_Unit_Measure_Org")->model());
    if (!model || org.TopCount() <= kTyped.row) return {};
    return model->IndexOf(org.Top(kTyped.row), org.FindColumnByCaption(kTyped.caption));
  }
  std::string Value(TFrmChild& w) {
    FocusSpecialty(w);
    const QModelIndex cell = TypedIndex(w);
    return cell.isValid() ? cell.data().toString().toStdString() : std::string("(none)");
  }

  // "导出标准接口数据" of the project into `name` (the grids committed first, as the command does).
  std::string Export(TFrmChild& w, const std::string& name) {
    const std::string out = env.root + name;
    io.inputs = {out};
    ChooseFromTreeMenu(w, Root(w), "N2");
    return out;
  }

  // 导入标准接口数据 from the specialty, the question (if any) answered `answer`: what was asked
  // and said.
  std::vector<std::string> Import(TFrmChild& w, const std::string& file, Answer answer) {
    io.shown.clear();
    io.answers = {answer};
    io.inputs = {file};
    ChooseFromTreeMenu(w, Root(w)->child(0)->child(0), "XML2");
    io.answers.clear();
    std::vector<std::string> said;
    for (const auto& m : io.shown)
      if (m.kind == "inform" || m.kind == "okcancel") said.push_back(m.kind + ":" + m.text);
    return said;
  }

  void Reopen(std::unique_ptr<TFrmChild>& w) {
    ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, project, false, ".LH"))
        << w->Session().LastError();
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
    w.reset();
    w = ReopenProject(*env.ctx, io, project, "2468");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ShowWithKeyboard(*w));
  }

  SessionEnv env;
  ScriptedUserIO io;
  std::string project;
  const TGUID levelling = NewGUID(), digging = NewGUID();
};

TEST_F(TypedTables, AValueTypedAndNotSavedIsNamedByEveryFileThatWritesOverIt) {
  // The project's bill: 平整场地 and 挖一般土方, brought by an earlier import; saved. Its own
  // export is the file of the same bill; its export without 挖一般土方 (taken out of the working
  // file and not saved) the file one row short.
  auto w = NewProjectWithBill(
      env, io, "目标工程",
      {{levelling, "010101001001", "平整场地", 10}, {digging, "010101002001", "挖一般土方", 10}});
  ASSERT_NE(w, nullptr);
  FillRequiredInfo(*w);
  const std::string same = Export(*w, "同一清单.XML");
  ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, project, false, ".LH"));
  {
    TfoSingleFile f;
    f.SetFileName(SpecialtyFile(*w));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    ASSERT_EQ(f.Section.Count(), 2);
    f.Section.Delete(1);
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    w->Session().ReloadCurrentNode();
  }
  const std::string shorter = Export(*w, "少一行.XML");
  io.answers = {Answer::No};
  ASSERT_TRUE(w->close());
  w = ReopenProject(*env.ctx, io, project, "2468");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ShowWithKeyboard(*w));
  ASSERT_NO_FATAL_FAILURE(Reopen(w));
  ASSERT_EQ(Value(*w), kTyped.before);
  ASSERT_NE(TypeIntoCell(w->GridView("TreeList_Unit_Measure_Org"), TypedIndex(*w),
                         QString::fromUtf8(kTyped.typed)),
            nullptr);
  ASSERT_EQ(Value(*w), kTyped.shown);

  // The file of the same bill removes nothing: the question names the table alone. 取消.
  const std::string named = "（专业工程“建筑”：组织措施（已修改）），是否继续？";
  std::vector<std::string> said = Import(*w, same, Answer::Cancel);
  ASSERT_EQ(said.size(), 2u) << said[0];
  EXPECT_EQ(said[0].rfind("okcancel:将导入清单2行", 0), 0u) << said[0];
  EXPECT_TRUE(EndsWith(said[0], "，并改写现有的数据" + named)) << said[0];
  EXPECT_EQ(said[1], "inform:已取消导入，工程没有改动。");
  EXPECT_EQ(Value(*w), kTyped.shown);

  // The file one row short: the row it removes and the table, on the specialty's line. 取消.
  said = Import(*w, shorter, Answer::Cancel);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].rfind("okcancel:以下1条清单将被删除，其报价随之删除：\n“建筑”：010101002001 "
                          "挖一般土方（综合单价18.50）\n将导入清单1行",
                          0),
            0u)
      << said[0];
  EXPECT_TRUE(
      EndsWith(said[0],
               "，并删除现有的清单1行，改写现有的数据（专业工程“建筑”：清单1行、组织措施（已"
               "修改）），是否继续？"))
      << said[0];
  EXPECT_EQ(said[1], "inform:已取消导入，工程没有改动。");
  EXPECT_EQ(Value(*w), kTyped.shown);
  ASSERT_NO_FATAL_FAILURE(Reopen(w));
  EXPECT_EQ(Value(*w), kTyped.shown) << "after 保存 + 打开";

  // A file that brings the typed value back (the project's export now) writes nothing over it:
  // no question.
  const std::string typed = Export(*w, "已改.XML");
  said = Import(*w, typed, Answer::Cancel);
  ASSERT_EQ(said.size(), 1u) << said[0];
  EXPECT_EQ(said[0].rfind("inform:文件导入成功！", 0), 0u) << said[0];
  EXPECT_EQ(Value(*w), kTyped.shown);

  // 确定 over the file of the same bill: its value, also after 保存 + 打开.
  said = Import(*w, same, Answer::Ok);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(EndsWith(said[0], "，并改写现有的数据" + named)) << said[0];
  EXPECT_EQ(said[1].rfind("inform:文件导入成功！", 0), 0u) << said[1];
  EXPECT_EQ(Value(*w), kTyped.before);
  ASSERT_NO_FATAL_FAILURE(Reopen(w));
  EXPECT_EQ(Value(*w), kTyped.before) << "after 保存 + 打开";
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
