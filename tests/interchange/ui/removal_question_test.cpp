// "导入标准接口数据" into a bill that holds rows the file does not carry: the import asks first,
// naming how many existing rows it would delete, and from which specialty and table. 取消 leaves
// the project as it was (its working files byte for byte, the bill grid, and after a save, a close
// and an open); 确定 keeps the import. An import that deletes nothing asks nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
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
#include "tests/common/import_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/interchange/ui/bill_project.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The code and name cells of every row the bill grid shows, after a click on its tab.
std::vector<std::string> GridRows(TFrmChild& w) {
  QTabWidget* pgc = w.PageControl("pgc_Main");
  const int tab = pgc->indexOf(w.findChild<QWidget*>("ts_SubSection"));
  EXPECT_TRUE(pgc->isTabVisible(tab));
  QTest::mouseClick(pgc->tabBar(), Qt::LeftButton, {}, pgc->tabBar()->tabRect(tab).center());
  EXPECT_EQ(pgc->currentIndex(), tab);
  std::vector<std::string> out;
  QTreeView* view = w.GridView("TreeList_Section");
  if (!view) return out;
  QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    std::string row;
    for (int c = 0; c < m->columnCount(); ++c) {
      const std::string cell = m->index(r, c).data().toString().toStdString();
      if (!cell.empty()) row += cell + "|";
    }
    out.push_back(row);
  }
  return out;
}

class RemovalQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("interchange_ui_tests");
    WriteOpenConfigs(env.app);
    SetProgramZipSignatures(env.ctx->zipSignatures);
  }

  std::unique_ptr<TFrmChild> ProjectWithBill(const std::string& name,
                                             const std::vector<BillRow>& rows) {
    return NewProjectWithBill(env, io, name, rows);
  }

  // Another project's bill of 平整场地 and 挖一般土方, exported through "导出标准接口数据".
  std::string ExportedFile() {
    auto src = ProjectWithBill("来源工程", {{levelling, "010101001001", "平整场地", 10},
                                            {NewGUID(), "010101002001", "挖一般土方", 10}});
    EXPECT_NE(src, nullptr);
    if (!src) return {};
    const std::string out = env.root + "来源.XML";
    io.inputs = {out};
    ChooseFromTreeMenu(*src, Root(*src), "N2");
    io.answers = {Answer::No};
    src->close();
    return out;
  }

  // 导入标准接口数据 on the specialty node, answering the question (if any) with `answer`.
  void Import(TFrmChild& w, const std::string& file, Answer answer) {
    io.shown.clear();
    io.answers = {answer};
    io.inputs = {file};
    ChooseFromTreeMenu(w, Root(w)->child(0)->child(0), "XML2");
    io.answers.clear();
  }

  std::vector<ScriptedUserIO::Shown> Said() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io.shown)
      if (m.kind == "inform" || m.kind == "okcancel") out.push_back(m);
    return out;
  }

  // Saved, closed and opened again, with the specialty node (the bill's) chosen.
  void Reopen(std::unique_ptr<TFrmChild>& w, const std::string& project) {
    ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, project, false, ".LH"));
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
    w.reset();
    std::string error;
    ASSERT_TRUE(UnzipFile(env.ctx->zipSignatures, project, env.ctx->WorkDir(), "", &error))
        << error;
    w = TFrmChild::Open(*env.ctx, io, nullptr, project, "2468");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ShowWithKeyboard(*w));
    QTreeWidget* tree = w->TreeListProject();
    tree->expandAll();
    QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(spec).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == spec; }));
  }

  SessionEnv env;
  ScriptedUserIO io;
  const TGUID levelling = NewGUID();  // 平整场地, in the file and in the project
};

TEST_F(RemovalQuestion, NamesTheRowsItWouldDeleteAndCancelChangesNothing) {
  const std::string xml = ExportedFile();
  ASSERT_FALSE(xml.empty());

  // The project's bill: 平整场地 (the file brings it back: updated, not removed), 砖基础 and
  // 矩形柱 (an earlier import's, the file lacks them: these two go) and 钢筋 typed by hand (kept).
  const std::string project = env.root + "目标工程.LH";
  auto w = ProjectWithBill("目标工程", {{levelling, "010101001001", "平整场地", 10},
                                        {NewGUID(), "010401001001", "砖基础", 10},
                                        {NewGUID(), "010502001001", "矩形柱", 10},
                                        {NewGUID(), "010515001001", "现浇构件钢筋", 0}});
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));
  const std::vector<std::string> bill = {"010101001001 平整场地", "010401001001 砖基础",
                                         "010502001001 矩形柱", "010515001001 现浇构件钢筋"};
  ASSERT_EQ(BillRows(SpecialtyFile(*w)), bill);
  const std::vector<std::string> grid = GridRows(*w);
  ASSERT_EQ(grid.size(), 4u);
  ASSERT_NE(grid[1].find("砖基础"), std::string::npos);
  const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  const auto before = FilesBelow(folders);
  // The two priced items that go are named first, each with its price (18.50 in the fixture).
  const std::string asked =
      "以下2条清单将被删除，其报价随之删除：\n"
      "“建筑”：010401001001 砖基础（综合单价18.50）\n"
      "“建筑”：010502001001 矩形柱（综合单价18.50）\n"
      "将导入清单2行，并删除现有的清单2行（专业工程“建筑”：清单2行），是否继续？";

  // 取消: one question counting the file's two rows and the two rows it removes, then one word
  // that nothing changed.
  Import(*w, xml, Answer::Cancel);
  const auto said = Said();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].kind, "okcancel");
  EXPECT_EQ(said[0].text, asked);
  EXPECT_EQ(said[0].caption, "提示");
  EXPECT_EQ(said[1].kind, "inform");
  EXPECT_EQ(said[1].text, "已取消导入，工程没有改动。");
  EXPECT_EQ(said[1].icon, MsgKind::Warning);
  EXPECT_TRUE(FilesBelow(folders) == before) << "the working files changed";
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);
  EXPECT_EQ(GridRows(*w), grid);
  // The project is again what was saved: 关闭 has nothing to ask.
  EXPECT_TRUE(s.UnchangedSinceSave()) << "the put-back files count as a change";

  // Saved, closed and opened again: the bill is the project's own.
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), bill);
  EXPECT_EQ(GridRows(*w), grid);

  // 确定: the import as before — 平整场地 updated in place, 挖一般土方 added, the two rows the
  // file lacks gone, the row typed by hand kept.
  Import(*w, xml, Answer::Ok);
  const auto confirmed = Said();
  ASSERT_EQ(confirmed.size(), 2u);
  EXPECT_EQ(confirmed[0].text, asked);
  EXPECT_EQ(confirmed[1].kind, "inform");
  EXPECT_EQ(confirmed[1].text.rfind("文件导入成功！", 0), 0u) << confirmed[1].text;
  // The tender side lays the file's rows out anew after the rows it keeps.
  const std::vector<std::string> imported = {"010515001001 现浇构件钢筋", "010101001001 平整场地",
                                             "010101002001 挖一般土方"};
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), imported);
  EXPECT_EQ(GridRows(*w).size(), 3u);
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), imported);
  io.answers = {Answer::No};
  w->close();
}

// The counts are in the user's words, the same in the question and in the result: a file of five
// bill items and two technical measures into a bill of four rows an earlier import brought, none
// of which the file carries, and no technical measure. Worked by hand: the bill's five rows come
// in and its four go; the two technical measures are another table's rows.
TEST_F(RemovalQuestion, CountsTheBillsRowsApartFromTheOtherTables) {
  auto src = ProjectWithBill("来源工程", {{NewGUID(), "010101001001", "平整场地", 10},
                                          {NewGUID(), "010101002001", "挖一般土方", 10},
                                          {NewGUID(), "010401001001", "砖基础", 10},
                                          {NewGUID(), "010502001001", "矩形柱", 10},
                                          {NewGUID(), "010515001001", "现浇构件钢筋", 10}});
  ASSERT_NE(src, nullptr);
  {
    TfoSingleFile f;
    f.SetFileName(SpecialtyFile(*src));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    ASSERT_EQ(f.UnitMeasureTec.Count(), 0);
    for (const char* code : {"011701001001", "011702001001"}) {
      FBFXRecord& r = f.UnitMeasureTec.GetItem(f.UnitMeasureTec.Append())->Rec;
      r.UniqueCode = NewGUID();
      r.iType = 8;
      r.Code = code;
      r.Name = "技术措施";
      r.FlagLock = 10;
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    src->Session().ReloadCurrentNode();
  }
  const std::string xml = env.root + "五行.XML";
  io.inputs = {xml};
  ChooseFromTreeMenu(*src, Root(*src), "N2");
  io.answers = {Answer::No};
  src->close();

  const std::string project = env.root + "目标工程.LH";
  auto w = ProjectWithBill("目标工程", {{NewGUID(), "010103001001", "回填方", 10},
                                        {NewGUID(), "010501001001", "垫层", 10},
                                        {NewGUID(), "010503001001", "基础梁", 10},
                                        {NewGUID(), "010505001001", "有梁板", 10}});
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  Import(*w, xml, Answer::Ok);
  const auto said = Said();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text,
            "以下4条清单将被删除，其报价随之删除：\n"
            "“建筑”：010103001001 回填方（综合单价18.50）\n"
            "“建筑”：010501001001 垫层（综合单价18.50）\n"
            "“建筑”：010503001001 基础梁（综合单价18.50）\n"
            "“建筑”：010505001001 有梁板（综合单价18.50）\n"
            "将导入清单5行，其他表2行，并删除现有的清单4行（专业工程“建筑”：清单4行），是否继续？");
  // (Through the interchange library a note on the tender's export follows.)
  const std::string result = "文件导入成功！\n共导入清单5行，其他表2行。";
  EXPECT_EQ(said[1].text.substr(0, result.size()), result);
  EXPECT_EQ(BillRows(SpecialtyFile(*w)).size(), 5u);
  io.answers = {Answer::No};
  w->close();
}

TEST_F(RemovalQuestion, AnImportThatDeletesNothingAsksNothing) {
  const std::string xml = ExportedFile();
  ASSERT_FALSE(xml.empty());
  const std::string project = env.root + "目标工程.LH";
  // 平整场地 comes back from the file; 钢筋 was typed by hand and no import takes it.
  auto w = ProjectWithBill("目标工程", {{levelling, "010101001001", "平整场地", 10},
                                        {NewGUID(), "010515001001", "现浇构件钢筋", 0}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, project, false, ".LH"));
  Import(*w, xml, Answer::Cancel);  // a question would be answered 取消 and undo the import
  const auto said = Said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].kind, "inform");
  EXPECT_EQ(said[0].text.rfind("文件导入成功！", 0), 0u) << said[0].text;
  // The tender side lays the file's rows out anew after the rows it keeps.
  const std::vector<std::string> imported = {"010515001001 现浇构件钢筋", "010101001001 平整场地",
                                             "010101002001 挖一般土方"};
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), imported);
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  EXPECT_EQ(BillRows(SpecialtyFile(*w)), imported);
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
