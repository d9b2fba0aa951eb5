#pragma once
// The project window over a saved project for the import tests of the project window
// (tests/costhub/): a unit 教学楼 with the specialties 建筑 and 装饰 holding bill rows, saved, with
// the window's menu items, its grids and the cost product's files at hand. The program folder holds
// this build's CostHub configuration, and the budget-data library lies beside the test program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/costhub/costhub_fixture.h"
#include "tests/interchange/ui/bill_project.h"
#include "tests/project/session/session_env.h"

namespace tl::test {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

inline TGUID GuidOf(int n) {
  TGUID g{};
  EXPECT_TRUE(TryStrToGUID(G(n), g));
  return g;
}

inline std::string Bytes(const std::string& path) {
  std::string b;
  ReadWholeFile(path, b);
  return b;
}

// A scripted user whose answer to an OK/Cancel question may first do something (the test's
// hand in the middle of a command), and who may look at the window when a message comes.
struct MeddlingUserIO : ScriptedUserIO {
  std::function<void(const std::string& question)> onAsk;
  std::function<void(const std::string& text)> onInform;  // a message, before it is shown
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    if (onAsk) onAsk(text);
    return ScriptedUserIO::AskOkCancel(text, caption);
  }
  void Inform(const std::string& text, const std::string& caption, MsgKind kind) override {
    if (onInform) onInform(text);
    ScriptedUserIO::Inform(text, caption, kind);
  }
};

// The bill rows (GUID number, code, name, FlagLock) written into a specialty's section file.
struct Row {
  int guid;
  const char* code;
  const char* name;
  int flag;  // 10: brought by an earlier import; 6: added by the user on the tender side
};

class ImportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("costhub_window_tests");
    PrepareCostHubFolder(env.app);
    SetProgramZipSignatures(env.ctx->zipSignatures);
    projectFile = env.root + "教学楼工程.LH";
    earlierFile = env.root + "教学楼工程（早先）.LH";
  }

  static void WriteBill(const std::string& file, const std::vector<Row>& rows) {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (const Row& r : rows) {
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      TryStrToGUID(G(r.guid), b.UniqueCode);
      b.iType = 8;
      b.Code = r.code;
      b.Name = r.name;
      b._Unit = "m3";
      b.Amount = 12.5;
      b.UnitPrice = 18.5;
      b.FlagLock = uint8_t(r.flag);
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }

  TProjectNode* Specialty(TFrmChild& w, size_t i) const {
    return w.Session().Tree.Unit(0)->children.at(i).get();
  }
  std::string FileOf(TFrmChild& w, size_t i) const {
    return w.Session().GetNodeFileName(Specialty(w, i));
  }

  // Unit 教学楼 with the specialties 建筑 (its bill: 平整场地 and 砖基础, both brought by an
  // earlier import, and 现浇构件钢筋 typed by hand) and 装饰 (挖一般土方), saved. The same project
  // without 砖基础 was saved before as the earlier project a supplement merges.
  std::unique_ptr<TFrmChild> SavedProject() {
    auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
    if (!w) return w;
    EXPECT_TRUE(ShowWithKeyboard(*w));
    AlwaysChoose(*w, 0);  // 建筑
    ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    AlwaysChoose(*w, 1);  // 装饰
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    TProjectSession& s = w->Session();
    EXPECT_EQ(s.Tree.Unit(0)->children.size(), 2u);
    Focus(*w, Root(*w));
    WriteBill(FileOf(*w, 0),
              {{2, "010101001001", "平整场地", 10}, {702, "010515001001", "现浇构件钢筋", 6}});
    WriteBill(FileOf(*w, 1), {{703, "011101001001", "水泥砂浆楼地面", 6}});
    EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
    std::filesystem::copy_file(projectFile, earlierFile,
                               std::filesystem::copy_options::overwrite_existing);
    // 砖基础 comes from an import made after: the files of the other roads lack it too.
    TfoSingleFile f;
    f.SetFileName(FileOf(*w, 0));
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    FBFXRecord& b = f.Section.GetItem(f.Section.Insert(1))->Rec;
    TryStrToGUID(G(701), b.UniqueCode);
    b.iType = 8;
    b.Code = "010401001001";
    b.Name = "砖基础";
    b.FlagLock = 10;
    for (TfoTableList* l : f.Lists()) EXPECT_TRUE(f.RewriteTable(*l)) << f.LastError();
    EXPECT_TRUE(f.WriteHeader()) << f.LastError();
    EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
    return w;
  }

  void Focus(TFrmChild& w, QTreeWidgetItem* item) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == item; }));
  }

  // The specialty's bill page shown, and the cell 项目名称 of its row `row`.
  QModelIndex NameCell(TFrmChild& w, int row) {
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    QApplication::processEvents();
    const TreeList& bill = *w.Session().Grid("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(w.GridView("TreeList_Section")->model());
    const TreeListNode* n = bill.AbsoluteNode(size_t(row));
    EXPECT_NE(n, nullptr);
    return n ? model->IndexOf(const_cast<TreeListNode*>(n), bill.FindColumnBySaveKey("项目名称"))
             : QModelIndex();
  }
  std::string NameInGrid(TFrmChild& w, int row) {
    const TreeList& bill = *w.Session().Grid("TreeList_Section");
    const TreeListNode* n = bill.AbsoluteNode(size_t(row));
    return n ? n->Text(size_t(bill.FindColumnBySaveKey("项目名称"))) : std::string();
  }

  // What the user types and does not save: 装饰's row named anew (confirmed), then, back on
  // 建筑, its first row (confirmed) and its third row (the editor left open).
  void TypeAndLeaveUnsaved(TFrmChild& w) {
    Focus(w, Root(w)->child(0)->child(1));
    QTreeView* view = w.GridView("TreeList_Section");
    ASSERT_NE(TypeIntoCell(view, NameCell(w, 0), Q("水泥砂浆楼地面（改）")), nullptr);
    Focus(w, Root(w)->child(0)->child(0));
    ASSERT_NE(TypeIntoCell(view, NameCell(w, 0), Q("平整场地（改）")), nullptr);
    QLineEdit* open = TypeIntoCell(view, NameCell(w, 2), Q("现浇构件钢筋（改）"), true);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    ASSERT_EQ(NameInGrid(w, 0), "平整场地（改）");
  }

  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (const auto& m : io.shown)
      if ((m.kind == "inform" || m.kind == "okcancel") &&
          m.text.rfind("是否自动创建工程树", 0) != 0)
        out.push_back(m.text);
    return out;
  }

  // The standard-interface file of another project: 平整场地 (the same GUID as ours) and
  // 挖一般土方, exported through "导出标准接口数据".
  std::string StandardInterfaceFile() {
    auto src = NewProjectWithBill(env, io, "来源工程",
                                  {{GuidOf(2), "010101001001", "平整场地", 10},
                                   {GuidOf(704), "010101002001", "挖一般土方", 10}});
    EXPECT_NE(src, nullptr);
    const std::string out = env.root + "来源.XML";
    io.inputs = {out};
    ChooseFromTreeMenu(*src, Root(*src), "N2");
    io.answers = {Answer::No};
    src->close();
    return Bytes(out);
  }

  // A budget document of one specialty: 平整场地 (our GUID) priced, and 挖一般土方; with
  // `repeated`, both rows carry one GUID, which fails the import once it has begun.
  static XNode Document(bool repeated) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                   Bill(G(repeated ? 2 : 704), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
    return doc;
  }
  // The cost product's bid file: the whole project and one unit empty, its one specialty
  // `specialty`.
  std::string BidFile(const XNode& specialty) {
    XNode idx("BudgetProject", {{"Name", "外部工程"}, {"BudgetData", "whole.xml"}});
    idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                  {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})}));
    const std::string path = env.root + "bid.LHGX";
    WriteBidFile(env.ctx->zipSignatures, path, idx,
                 {{"whole.xml", ToXml(XNode("SingleProject"))},
                  {"u1.xml", ToXml(XNode("SingleProject"))},
                  {"s1.xml", ToXml(specialty)}});
    return Bytes(path);
  }

  void Trigger(TFrmChild& w, const char* action) {
    QAction* a = w.PopMenu()->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();  // a menu item: the grid keeps the focus and its editor
  }

  SessionEnv env;
  MeddlingUserIO io;
  std::string projectFile, earlierFile;
};

}  // namespace tl::test
