// The bill's divisions after the imports that reload the project window's grids from the working
// files, on a filled project saved, closed and opened again: each division the user had open is
// open again and each one folded stays folded, known by its GUID wherever the import put it; a
// division the file brings new shows as the grid shows a new row. And the grids' divisions
// through what refills a grid with the same rows (a page shown again, a row added or deleted).
//
// Built twice: into the tests folder, where 导入标准接口数据 runs the standard-interface importer,
// and into the binary folder beside XchgIO.Dll, where it runs the interchange library.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tests/common/xchgio_build.h"
#include "tests/common/excel_import_driver.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

class BillFolds : public ImportWindow {
 protected:
  // The shipped column layout: the bill shows (hidden) each row's GUID in 唯一编码.
  void SetUp() override {
    ImportWindow::SetUp();
    ASSERT_TRUE(LibraryAsBuilt());
    std::filesystem::copy_file(ShippedData() + "GridColumns.ini", env.app + "GridColumns.ini",
                               std::filesystem::copy_options::overwrite_existing);
    OneSpecialtyAtATime(false);
  }

  // XchgIO.ini [Import] ImportBySingle: 导入标准接口数据 (and its export) on the focused specialty
  // alone, offered on the specialty's menu.
  void OneSpecialtyAtATime(bool on) {
    IniFile ini(env.app + "XchgIO.ini");
    ini.WriteString("Import", "ImportBySingle", on ? "1" : "0");
    ASSERT_TRUE(ini.UpdateFile());
    env.ctx->settings.ImportBySingle = on;
  }

  // Written with the bill when set: 建筑's 技术措施 holds 施工技术措施项目 (综合脚手架, and 模板工程
  // with 基础模板).
  bool withMeasures = false;

  // A bill row written into the section file: its depth, kind (1 一级分部, 2 二级分部, 8 清单).
  struct Line {
    int guid, level, kind;
    const char* code;
    const char* name;
  };

  // Unit 教学楼 with 建筑, whose bill holds two 一级分部: 土石方工程 (with 土方工程 and 回填, each
  // holding a 清单) and 砌筑工程 (with 砖基础); saved, closed and opened again on the tender side.
  std::unique_ptr<TFrmChild> Project() {
    env.ctx->setInfo.TenderSide = true;
    {
      auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
      if (!w) return w;
      EXPECT_TRUE(ShowWithKeyboard(*w));
      AlwaysChoose(*w, 0);  // 建筑
      ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
      ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
      Focus(*w, Root(*w));
      TProjectSession& s = w->Session();
      TfoSingleFile f;
      f.SetFileName(s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get()));
      EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
      const Line lines[] = {
          {501, 0, 1, "0101", "土石方工程"},     {502, 1, 2, "010101", "土方工程"},
          {2, 2, 8, "010101001001", "平整场地"}, {503, 1, 2, "010103", "回填"},
          {3, 2, 8, "010103001001", "回填方"},   {504, 0, 1, "0104", "砌筑工程"},
          {4, 1, 8, "010401001001", "砖基础"}};
      for (const Line& l : lines) {
        FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
        TryStrToGUID(G(l.guid), b.UniqueCode);
        b.NodeLevel = l.level;
        b.iType = uint8_t(l.kind);
        b.Code = l.code;
        b.Name = l.name;
        b.FlagLock = 10;  // brought by an earlier import
        if (l.kind == 8) {
          b._Unit = "m3";
          b.Amount = 12.5;
          b.UnitPrice = 18.5;
        }
      }
      const Line measures[] = {{611, 0, 1, "", "施工技术措施项目"},
                               {612, 1, 8, "011701001001", "综合脚手架"},
                               {613, 1, 2, "", "模板工程"},
                               {614, 2, 8, "011702001001", "基础模板"}};
      for (const Line& l : measures) {
        if (!withMeasures) break;
        FBFXRecord& b = f.UnitMeasureTec.GetItem(f.UnitMeasureTec.Append())->Rec;
        TryStrToGUID(G(l.guid), b.UniqueCode);
        b.NodeLevel = l.level;
        b.iType = uint8_t(l.kind);
        b.Code = l.code;
        b.Name = l.name;
        b.FlagLock = 6;
      }
      for (TfoTableList* l : f.Lists()) EXPECT_TRUE(f.RewriteTable(*l)) << f.LastError();
      EXPECT_TRUE(f.WriteHeader()) << f.LastError();
      EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
      io.answers = {Answer::No};
      w->close();
    }
    auto w = ReopenProject(*env.ctx, io, projectFile, "2468");
    if (w) {
      EXPECT_TRUE(ShowWithKeyboard(*w));
    }
    return w;
  }

  void ShowPage(TFrmChild& w, const char* sheet) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>(sheet));
    QApplication::processEvents();
  }

  // A row of `grid` is named by its 项目编码, or by its 项目名称 when it has no code.
  static std::string NameOf(const TreeList& grid, const TreeListNode& n) {
    const std::string code = n.Text(size_t(grid.FindColumnBySaveKey("项目编码")));
    return code.empty() ? n.Text(size_t(grid.FindColumnBySaveKey("项目名称"))) : code;
  }

  // Focuses the row `name` of `grid` (its name cell), as the user clicks it.
  TreeListNode* FocusRow(TFrmChild& w, const std::string& name,
                         const char* grid = "TreeList_Section") {
    QTreeView* view = w.GridView(grid);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const TreeList& g = *w.Session().Grid(grid);
    for (TreeListNode* n : g.PreOrder())
      if (NameOf(g, *n) == name) {
        view->setFocus();
        view->setCurrentIndex(model->IndexOf(n, g.FindColumnBySaveKey("项目名称")));
        return n;
      }
    ADD_FAILURE() << "no row " << name << " in " << grid;
    return nullptr;
  }

  // Ctrl+Right on the division `name` (its code, else its name), as the user opens it.
  void OpenByKey(TFrmChild& w, const std::string& name, const char* grid = "TreeList_Section") {
    TreeListNode* n = FocusRow(w, name, grid);
    if (!n) return;
    EXPECT_TRUE(n->HasChildren()) << name << " is no division";
    QTest::keyClick(w.GridView(grid), Qt::Key_Right, Qt::ControlModifier);
  }

  // "name open" or "name folded", division by division in the grid's order.
  std::vector<std::string> Folds(TFrmChild& w, const char* grid = "TreeList_Section") {
    QTreeView* view = w.GridView(grid);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const TreeList& g = *w.Session().Grid(grid);
    std::vector<std::string> out;
    for (TreeListNode* n : g.PreOrder())
      if (n->HasChildren())
        out.push_back(NameOf(g, *n) +
                      (view->isExpanded(model->IndexOf(n, 0)) ? " open" : " folded"));
    return out;
  }

  // The bill page's 导出Excel into a workbook, then 导入Excel of it: 自动设置 and 确定 in the
  // import form, 确定 in the progress dialog and once the import ran (the removal question of the
  // tender side answered 确定). Every row of the bill is made anew, with a new GUID.
  void ImportOwnWorkbook(TFrmChild& w) {
    const std::string workbook = env.root + "清单.xlsx";
    const std::vector<std::string> guids = DivisionGuids(w);
    io.inputs = {workbook};
    auto* exportButton = w.findChild<QPushButton*>("ts_SubSection_ExportExcel");
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::is_regular_file(workbook));
    auto* importButton = w.findChild<QToolButton*>("ts_SubSection_ImportExcel");
    io.inputs = {workbook};
    io.answers = {Answer::Ok};
    ASSERT_NO_FATAL_FAILURE(ImportThroughForm(importButton));
    io.answers.clear();
    const std::vector<std::string> anew = DivisionGuids(w);
    ASSERT_EQ(anew.size(), guids.size());
    for (size_t i = 0; i < anew.size(); ++i) EXPECT_NE(anew[i], guids[i]) << "not made anew";
  }
  // The GUIDs of the bill's divisions, in the bill's order.
  std::vector<std::string> DivisionGuids(TFrmChild& w) {
    const TreeList& bill = *w.Session().Grid("TreeList_Section");
    const int column = bill.FindColumnBySaveKey("唯一编码");
    std::vector<std::string> out;
    for (TreeListNode* n : bill.PreOrder())
      if (n->HasChildren()) out.push_back(column >= 0 ? n->Text(size_t(column)) : "");
    return out;
  }

  // 建筑's budget document: the bill as it stands (our GUIDs), priced; `newFirst` puts a
  // division of its own (石方工程, a GUID the bill lacks) before it.
  static XNode Document(bool newFirst) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    std::vector<XNode> bill;
    if (newFirst)
      bill.push_back(Bill(G(600), 2, "0102", "石方工程", {},
                          {Bill(G(601), 3, "010102001001", "挖一般石方", {{"dj", "60"}})}));
    bill.push_back(Bill(G(501), 2, "0101", "土石方工程", {},
                        {Bill(G(502), 2, "010101", "土方工程", {},
                              {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}})}),
                         Bill(G(503), 2, "010103", "回填", {},
                              {Bill(G(3), 3, "010103001001", "回填方", {{"dj", "18.75"}})})}));
    bill.push_back(Bill(G(504), 2, "0104", "砌筑工程", {},
                        {Bill(G(4), 3, "010401001001", "砖基础", {{"dj", "412.3"}})}));
    doc.Add(XNode("QD", {{"Tag", "FBFX"}}, std::move(bill)));
    return doc;
  }
};

// Every road that reloads the bill after an import, on the project opened again with 建筑's bill
// shown, 土石方工程 and its 回填 opened by the user, 土方工程 and 砌筑工程 left folded.
TEST_F(BillFolds, TheDivisionsAreAsTheUserHadThemAfterEveryImport) {
  const std::vector<std::string> had = {"0101 open", "010101 folded", "010103 open", "0104 folded"};
  struct Case {
    const char* name;
    bool tender;
    const char* pageDuring;  // the page shown while importing
    std::function<void(TFrmChild&)> import;
    std::string said;
    std::vector<std::string> after;
    std::function<void(TFrmChild&)> before = nullptr;  // done to the bill before the user opens
    const char* pageAfter = nullptr;  // a page looked at after the import, before the bill
  };
  const std::string xml = env.root + "本工程.XML";
  // 导出标准接口数据 and 导入标准接口数据 from the specialty's tree menu.
  auto exportXml = [&](TFrmChild& w) {
    io.inputs = {xml};
    ChooseFromTreeMenu(w, Root(w)->child(0)->child(0), "N2");
  };
  auto importXml = [&](TFrmChild& w) {
    io.inputs = {xml};
    io.answers = {Answer::Ok};
    ChooseFromTreeMenu(w, Root(w)->child(0)->child(0), "XML2");
  };
  const Case cases[] = {
      {"导入造价枢纽接口数据, the bidder's prices", false, "ts_SubSection",
       [&](TFrmChild& w) {
         io.inputs = {env.root + "bid.LHGX"};
         BidFile(Document(false));
         Trigger(w, "N8");
       },
       "文件导入成功！", had},
      {"导入造价枢纽接口数据, a file of another bill refused and put back", false, "ts_SubSection",
       [&](TFrmChild& w) {
         XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
         doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                       {Bill(G(901), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
         BidFile(doc);
         io.inputs = {env.root + "bid.LHGX"};
         Trigger(w, "N8");
       },
       "文件导入失败！", had},
      {"导入造价枢纽接口数据 while another page is shown", false, "ts_Measure_org",
       [&](TFrmChild& w) {
         BidFile(Document(false));
         io.inputs = {env.root + "bid.LHGX"};
         Trigger(w, "N8");
       },
       "文件导入成功！", had},
      // The tender side's own tree (the rebuild declined): the bill is the file's, a division
      // of its own first; ours are known by their GUIDs in their new places.
      {"导入造价枢纽接口数据 into the tender side's tree",
       true,
       "ts_SubSection",
       [&](TFrmChild& w) {
         BidFile(Document(true));
         io.inputs = {env.root + "bid.LHGX"};
         io.answers = {Answer::Cancel, Answer::Ok};
         Trigger(w, "N8");
       },
       "文件导入成功！",
       {"0102 folded", "0101 open", "010101 folded", "010103 open", "0104 folded"}},
      {"导入造价枢纽接口数据, the tree rebuilt and 取消 at the removal question", true,
       "ts_SubSection",
       [&](TFrmChild& w) {
         BidFile(Document(true));
         io.inputs = {env.root + "bid.LHGX"};
         io.answers = {Answer::Ok, Answer::Cancel};
         Trigger(w, "N8");
       },
       "已取消导入，工程没有改动。", had},
      {"导入造价枢纽 of 建筑's document",
       true,
       "ts_SubSection",
       [&](TFrmChild& w) {
         const std::string doc = env.root + "建筑.xml";
         WriteXml(doc, Document(true));
         io.inputs = {doc};
         io.answers = {Answer::Ok};
         Trigger(w, "N9");
       },
       "",
       {"0102 folded", "0101 open", "010101 folded", "010103 open", "0104 folded"}},
      {"导入标准接口数据 of the project's own export", true, "ts_SubSection",
       [&](TFrmChild& w) {
         const std::string xml = env.root + "本工程.XML";
         io.inputs = {xml};
         Trigger(w, "N2");
         io.inputs = {xml};
         io.answers = {Answer::Ok};
         Trigger(w, "XML2");
       },
       "文件导入成功！", had},
      // The bill's rows made anew by 导入Excel of its own workbook (new GUIDs) before the user
      // opens its divisions; the export carries the rows' own identities, which come back.
      {"导入标准接口数据 on a bill 导入Excel made anew", true, "ts_SubSection",
       [&](TFrmChild& w) {
         const std::string xml = env.root + "本工程.XML";
         io.inputs = {xml};
         Trigger(w, "N2");
         io.inputs = {xml};
         io.answers = {Answer::Ok};
         Trigger(w, "XML2");
       },
       "文件导入成功！", had, [&](TFrmChild& w) { ImportOwnWorkbook(w); }},
      // The file written before 导入Excel made the rows anew: no division of the grid is in it,
      // every row goes (the removal question answered 确定) and the file's come in their places.
      {"导入标准接口数据 of a file written before 导入Excel made the rows anew", true,
       "ts_SubSection", importXml, "文件导入成功！", had,
       [&](TFrmChild& w) {
         exportXml(w);
         ImportOwnWorkbook(w);
       }},
      {"导入标准接口数据 one specialty at a time on a bill 导入Excel made anew", true,
       "ts_SubSection",
       [&](TFrmChild& w) {
         ASSERT_NO_FATAL_FAILURE(OneSpecialtyAtATime(true));
         exportXml(w);
         importXml(w);
       },
       "文件导入成功！", had, [&](TFrmChild& w) { ImportOwnWorkbook(w); }},
      // The user looks at the result on another page, then at the bill again.
      {"导入标准接口数据 on a bill 导入Excel made anew, 专业工程信息 looked at after", true,
       "ts_SubSection",
       [&](TFrmChild& w) {
         exportXml(w);
         importXml(w);
       },
       "文件导入成功！", had, [&](TFrmChild& w) { ImportOwnWorkbook(w); }, "ts_Qf"},
      {"导入标准接口数据 on the bid side, 措施项目 looked at after", false, "ts_SubSection",
       [&](TFrmChild& w) {
         exportXml(w);
         importXml(w);
       },
       "文件导入成功！", had, nullptr, "ts_Measure_tec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(xml);
    auto w = Project();
    ASSERT_NE(w, nullptr);
    env.ctx->setInfo.TenderSide = c.tender;
    Focus(*w, Root(*w)->child(0)->child(0));
    ShowPage(*w, "ts_SubSection");
    if (c.before) {
      ASSERT_NO_FATAL_FAILURE(c.before(*w));
    }
    for (const char* code : {"0101", "010103"}) ASSERT_NO_FATAL_FAILURE(OpenByKey(*w, code));
    ASSERT_EQ(Folds(*w), had);
    ShowPage(*w, c.pageDuring);
    io.shown.clear();
    c.import(*w);
    io.answers.clear();
    ASSERT_FALSE(io.shown.empty());
    if (c.pageAfter) ShowPage(*w, c.pageAfter);
    ShowPage(*w, "ts_SubSection");
    std::string said;  // the first line of the last message: the result
    for (const auto& m : io.shown)
      if (m.kind == "inform") said = m.text.substr(0, m.text.find('\n'));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(Folds(*w), c.after);
    io.answers = {Answer::No};
    w->close();
    ASSERT_NO_FATAL_FAILURE(OneSpecialtyAtATime(false));
  }
}

// What refills a grid with the rows it holds leaves its divisions as the user has them: the
// bill's and the 技术措施's, on the project opened again. Rows loaded anew (the node left and
// focused again) show folded, as a grid shows rows it was not told to open.
TEST_F(BillFolds, TheDivisionsStayAsTheUserHasThemThroughPagesAndRowCommands) {
  withMeasures = true;
  const std::vector<std::string> bill = {"0101 open", "010101 folded", "010103 open",
                                         "0104 folded"};
  const std::vector<std::string> measures = {"施工技术措施项目 open", "模板工程 open"};
  struct Case {
    const char* name;
    const char* grid;
    const char* page;
    std::function<void(TFrmChild&)> command;
    std::vector<std::string> after;
  };
  const char* const kBill = "TreeList_Section";
  const char* const kMeasures = "TreeList_Unit_Measure_Tec";
  auto action = [](TFrmChild& w, const char* name) {
    QAction* a = w.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  };
  const Case cases[] = {
      {"专业工程信息 shown, then the bill", kBill, "ts_SubSection",
       [&](TFrmChild& w) {
         ShowPage(w, "ts_Qf");
         ShowPage(w, "ts_SubSection");
       },
       bill},
      {"the bill shown, then 技术措施项目清单", kMeasures, "ts_Measure_tec",
       [&](TFrmChild& w) {
         ShowPage(w, "ts_SubSection");
         ShowPage(w, "ts_Measure_tec");
       },
       measures},
      // The new row takes the focus: the rows holding it are opened anyway, so it goes where no
      // division the user opened holds it.
      {"插入 on 砌筑工程", kBill, "ts_SubSection",
       [&](TFrmChild& w) {
         FocusRow(w, "0104");
         action(w, "actTreeListInsert");
       },
       bill},
      {"追加 on 砌筑工程", kBill, "ts_SubSection",
       [&](TFrmChild& w) {
         FocusRow(w, "0104");
         action(w, "actTreeListAppend");
       },
       bill},
      // 回填 holds no row any more: it is no division.
      {"删除 of 回填方", kBill, "ts_SubSection",
       [&](TFrmChild& w) {
         FocusRow(w, "010103001001");
         io.answers = {Answer::Yes};
         action(w, "actTreeListDelete");
       },
       {"0101 open", "010101 folded", "0104 folded"}},
      {"插入 on 综合脚手架", kMeasures, "ts_Measure_tec",
       [&](TFrmChild& w) {
         FocusRow(w, "011701001001", "TreeList_Unit_Measure_Tec");
         action(w, "actTreeListInsert");
       },
       measures},
      {"the unit focused, then 建筑 again", kBill, "ts_SubSection",
       [&](TFrmChild& w) {
         Focus(w, Root(w)->child(0));
         Focus(w, Root(w)->child(0)->child(0));
         ShowPage(w, "ts_SubSection");
       },
       {"0101 folded", "010101 folded", "010103 folded", "0104 folded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = Project();
    ASSERT_NE(w, nullptr);
    Focus(*w, Root(*w)->child(0)->child(0));
    ShowPage(*w, "ts_SubSection");
    for (const char* code : {"0101", "010103"}) ASSERT_NO_FATAL_FAILURE(OpenByKey(*w, code));
    ASSERT_EQ(Folds(*w), bill);
    ShowPage(*w, "ts_Measure_tec");
    for (const char* name : {"施工技术措施项目", "模板工程"})
      ASSERT_NO_FATAL_FAILURE(OpenByKey(*w, name, kMeasures));
    ASSERT_EQ(Folds(*w, kMeasures), measures);
    ShowPage(*w, c.page);
    ASSERT_NO_FATAL_FAILURE(c.command(*w));
    io.answers.clear();
    EXPECT_EQ(Folds(*w, c.grid), c.after);
    io.answers = {Answer::No};
    w->close();
  }
}

}  // namespace
}  // namespace tl::test
