// "导入标准接口数据" of a project whose units hold 建筑 into one whose units hold 装饰: the file's
// specialties are paired with the project's by position, so the 建筑 rows would land in the 装饰
// specialties. The question before the import is kept says so (through the interchange library,
// whose file names each specialty's kind; a standard-interface file names none), and names what
// the import removes by specialty and table. Both units hold a specialty called 装饰: each is
// named with its unit. 取消 leaves the project as it was, also after 保存, 关闭 and 打开; 确定
// keeps the import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/xchgio_build.h"
#include "tests/common/import_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

struct Row {
  const char* code;
  const char* name;
};

class OtherKind : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("interchange_ui_tests");
    WriteOpenConfigs(env.app);
    // The specialties' columns open for 装饰 as well as for 建筑.
    TfoConfigs cfg;
    for (int t = 0; t < 16; ++t) {
      auto* table = static_cast<TfoTable*>(cfg.AddNew());
      table->Active = table->ZBActive = table->TBActive = true;
      for (int i = 0; i < 40; ++i) {
        auto* col = static_cast<TfoColumn*>(table->AddNew());
        col->ztVisible = col->ttVisible = col->zaVisible = col->taVisible = true;
      }
    }
    std::string error;
    ASSERT_TRUE(WriteColumnConfigs(env.app, ColumnConfigLevel::Specialty, cfg, &error)) << error;
    SetProgramZipSignatures(env.ctx->zipSignatures);
  }

  // A new project of the units 教学楼 and 食堂, each with one specialty of `discipline` (0 建筑,
  // 1 装饰), made and named through the tree's menu and its name editor.
  std::unique_ptr<TFrmChild> NewProject(const std::string& name, int discipline) {
    auto w = OpenNewProject(*env.ctx, io, name, "2468", "某建设单位");
    if (!w) return w;
    AlwaysChoose(*w, discipline);
    EXPECT_TRUE(ShowWithKeyboard(*w));
    for (const char* unit : {"教学楼", "食堂"}) {
      ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
      const int u = Root(*w)->childCount() - 1;
      Rename(*w, u, unit);
      ChooseFromTreeMenu(*w, Root(*w)->child(u), "MenNewUnitA");
    }
    return w;
  }

  // The unit `u` renamed in the tree's name editor (the tree's items are made anew as the
  // window refreshes: each is looked up when it is needed).
  static void Rename(TFrmChild& w, int u, const char* name) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(Root(w)->child(u)).center());
    QTest::keyClick(tree, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible() && !editor) editor = e;
      return editor != nullptr;
    }));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    for (QChar ch : QString::fromUtf8(name))
      QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Root(w)->child(u)->text(0).toStdString(), name);
  }

  // The section file of unit `u`'s specialty.
  static std::string FileOf(TFrmChild& w, size_t u) {
    TProjectSession& s = w.Session();
    return s.GetNodeFileName(s.Tree.Unit(u)->children.at(0).get());
  }

  // Appends bill items (and technical measures) to unit `u`'s specialty as an earlier import left
  // them (lock flag 10: an import that does not bring them removes them).
  static void Fill(TFrmChild& w, size_t u, const std::vector<Row>& bills,
                   const std::vector<Row>& measures = {}) {
    w.Session().CommitCurrentNode();
    TfoSingleFile f;
    f.SetFileName(FileOf(w, u));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    auto add = [](auto& list, const Row& row) {
      FBFXRecord& r = list.GetItem(list.Append())->Rec;
      r.UniqueCode = NewGUID();
      r.iType = 8;
      r.Code = row.code;
      r.Name = row.name;
      r._Unit = "m3";
      r.Amount = 12.5;
      r.UnitPrice = 18.5;
      r.FlagLock = 10;
    };
    for (const Row& r : bills) add(f.Section, r);
    for (const Row& r : measures) add(f.UnitMeasureTec, r);
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    w.Session().ReloadCurrentNode();
  }

  // The bill and technical measures of unit `u`'s specialty, as its section file holds them.
  static std::vector<std::string> Held(TFrmChild& w, size_t u) {
    std::vector<std::string> out = BillRows(FileOf(w, u));
    TfoSingleFile f;
    f.SetFileName(FileOf(w, u));
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (int i = 0; i < f.UnitMeasureTec.Count(); ++i)
      out.push_back("措施 " + f.UnitMeasureTec.GetItem(i)->Rec.Code);
    return out;
  }

  // 导入标准接口数据 from the root, answering the question (if any) with `answer`.
  void Import(TFrmChild& w, const std::string& file, Answer answer) {
    io.shown.clear();
    io.answers = {answer};
    io.inputs = {file};
    ChooseFromTreeMenu(w, Root(w), "XML2");
    io.answers.clear();
  }

  std::vector<ScriptedUserIO::Shown> Said() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io.shown)
      if (m.kind == "inform" || m.kind == "okcancel") out.push_back(m);
    return out;
  }

  void Reopen(std::unique_ptr<TFrmChild>& w, const std::string& project) {
    ASSERT_TRUE(SaveProject(w->Session(), w->SaveServices, false, false, project, false, ".LH"));
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
    w.reset();
    w = ReopenProject(*env.ctx, io, project, "2468");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ShowWithKeyboard(*w));
    w->TreeListProject()->expandAll();
  }

  SessionEnv env;
  ScriptedUserIO io;
};

TEST_F(OtherKind, TheQuestionNamesTheKindsAndWhatGoesBySpecialtyAndTable) {
  // The file: 教学楼 and 食堂 of 建筑, one bill item each, exported from the root.
  auto src = NewProject("来源工程", 0);
  ASSERT_NE(src, nullptr);
  ASSERT_NO_FATAL_FAILURE(Fill(*src, 0, {{"010101001001", "平整场地"}}));
  ASSERT_NO_FATAL_FAILURE(Fill(*src, 1, {{"010401001001", "砖基础"}}));
  const std::string xml = env.root + "建筑.XML";
  io.inputs = {xml};
  ChooseFromTreeMenu(*src, Root(*src), "N2");
  io.answers = {Answer::No};
  src->close();

  // The project: 教学楼 and 食堂 of 装饰, each specialty called 装饰, holding rows an earlier
  // import brought that the file does not carry: 教学楼's two bill items and one technical
  // measure, 食堂's one bill item.
  const std::string project = env.root + "装饰工程.LH";
  auto w = NewProject("装饰工程", 1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Session().Tree.Unit(1)->children.at(0)->text, "装饰");
  ASSERT_NO_FATAL_FAILURE(Fill(*w, 0, {{"011102001001", "石材楼地面"}, {"011105001001", "踢脚线"}},
                               {{"011701001001", "综合脚手架"}}));
  ASSERT_NO_FATAL_FAILURE(Fill(*w, 1, {{"011204001001", "石材墙面"}}));
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  const std::vector<std::string> teaching = {"011102001001 石材楼地面", "011105001001 踢脚线",
                                             "措施 011701001001"};
  const std::vector<std::string> canteen = {"011204001001 石材墙面"};
  ASSERT_EQ(Held(*w, 0), teaching);
  ASSERT_EQ(Held(*w, 1), canteen);
  TProjectSession& s = w->Session();
  const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  const auto before = FilesBelow(folders);

  // Worked by hand: two bill items come in (one per unit); 教学楼/装饰 loses its two bill items
  // and its technical measure, 食堂/装饰 its bill item.
  const std::string kinds = kWithLibrary ? "文件的专业为建筑，将导入到“教学楼/装饰”。\n"
                                           "文件的专业为建筑，将导入到“食堂/装饰”。\n"
                                         : "";
  // Each priced item that goes is named with its price (every row of the fixture at 18.50).
  const std::string question =
      kinds +
      "以下4条清单将被删除，其报价随之删除：\n"
      "“教学楼/装饰”：011102001001 石材楼地面（综合单价18.50）\n"
      "“教学楼/装饰”：011105001001 踢脚线（综合单价18.50）\n"
      "“教学楼/装饰”：011701001001 综合脚手架（综合单价18.50）\n"
      "“食堂/装饰”：011204001001 石材墙面（综合单价18.50）\n"
      "将导入清单2行，并删除现有的清单3行，其他表1行（专业工程“教学楼/装饰”：清单2行、技术措施1行；"
      "专业工程“食堂/装饰”：清单1行），是否继续？";

  // 取消: the question, then the word that nothing changed; the files are as saved.
  Import(*w, xml, Answer::Cancel);
  auto said = Said();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].kind, "okcancel");
  EXPECT_EQ(said[0].text, question);
  EXPECT_EQ(said[1].text, "已取消导入，工程没有改动。");
  EXPECT_TRUE(FilesBelow(folders) == before) << "the working files changed";
  EXPECT_TRUE(s.UnchangedSinceSave());
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  EXPECT_EQ(Held(*w, 0), teaching);
  EXPECT_EQ(Held(*w, 1), canteen);

  // 确定: the file's 建筑 rows are in the 装饰 specialties, also after 保存 and 打开.
  Import(*w, xml, Answer::Ok);
  said = Said();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text, question);
  EXPECT_EQ(said[1].text.rfind("文件导入成功！\n共导入清单2行", 0), 0u) << said[1].text;
  ASSERT_NO_FATAL_FAILURE(Reopen(w, project));
  EXPECT_EQ(Held(*w, 0), (std::vector<std::string>{"010101001001 平整场地"}));
  EXPECT_EQ(Held(*w, 1), (std::vector<std::string>{"010401001001 砖基础"}));
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
