// What comes around the tender side's tree rebuild (导入造价枢纽接口数据, 确定 at
// "是否自动创建工程树…") and the bid file's import, met as a user meets them on a saved project
// closed and opened again: the error record only with an import that was kept, the result over
// the new tree, a unit without a document of its own whose specialties came in, the grids while
// the removal question is up, the page the bidder was on, and new units' names.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

std::vector<std::string> TreeTexts(QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
  return out;
}

class AroundTheRebuild : public ImportWindow {
 protected:
  std::unique_ptr<TFrmChild> Reopened() {
    {
      auto w = SavedProject();
      EXPECT_NE(w, nullptr);
      if (!w) return nullptr;
      io.answers = {Answer::No};
      EXPECT_TRUE(w->close());
    }
    auto w = ReopenProject(*env.ctx, io, projectFile, "2468");
    EXPECT_NE(w, nullptr);
    if (w) EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  // A bid file of two groups without a document of their own: 一号楼 with the specialty 土建
  // (Document: 平整场地 and 挖一般土方), 二号楼 with nothing.
  std::string TwoGroupsWithoutDocuments() {
    XNode idx("BudgetProject", {{"Name", "外部工程"}});
    idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}},
                  {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})}));
    idx.Add(XNode("BudgetGroup", {{"Name", "二号楼"}}));
    const std::string path = env.root + "两栋.LHGX";
    WriteBidFile(env.ctx->zipSignatures, path, idx, {{"s1.xml", ToXml(Document(false))}});
    return path;
  }

  std::string PageShown(TFrmChild& w) {
    QWidget* page = w.PageControl("pgc_Main")->currentWidget();
    return page ? page->objectName().toStdString() : std::string();
  }
};

const std::vector<std::string> kOldTree = {"教学楼工程", "单位工程", "建筑", "装饰"};
const std::vector<std::string> kNewTree = {"教学楼工程", "一号楼", "土建", "二号楼"};
const char* const kQuestion =
    "将导入清单2行，并删除现有的单位工程“单位工程”，清单4行，其他表1行（单位工程“单位工程”："
    "清单4行、"
    "组织措施1行），是否继续？";

// 取消 at the removal question: no error record (nothing was imported); while the question is
// up the focus rests on the root and a commit of the new specialty leaves its file as the
// import wrote it (the grids hold 建筑's rows, a measure typed into it among them). 确定: the
// result comes over the new tree, names 一号楼 for what its file lacked, and "导入错误记录" lists
// 二号楼 only.
TEST_F(AroundTheRebuild, TheErrorRecordAndTheResultBelongToAKeptImport) {
  const std::string bid = TwoGroupsWithoutDocuments();
  auto w = Reopened();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  Focus(*w, Root(*w)->child(0)->child(0));
  NameCell(*w, 0);                                       // 建筑's bill shown
  TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");  // and a measure of its own typed in
  org.AddTop()->SetText(size_t(org.FindColumnBySaveKey("项目名称")), "夜间施工");
  bool asked = false;
  io.onAsk = [&](const std::string& question) {
    if (question != kQuestion) return;
    asked = true;
    EXPECT_EQ(w->findChild<TImportHCError*>(), nullptr) << "the record came with the question";
    EXPECT_EQ(s.Tree.focused, s.Tree.Root());
    ASSERT_EQ(s.Tree.UnitCount(), 2u);
    TProjectNode* made = s.Tree.Unit(0)->children.at(0).get();
    const std::string imported = Bytes(s.GetNodeFileName(made));
    ASSERT_TRUE(s.SaveSingleNode(made));
    EXPECT_TRUE(Bytes(s.GetNodeFileName(made)) == imported) << "the grids went into its file";
    EXPECT_EQ(BillRows(s.GetNodeFileName(made)),
              (std::vector<std::string>{"010101001001 平整场地", "010101002001 挖一般土方"}));
  };
  io.shown.clear();
  io.answers = {Answer::Ok, Answer::Cancel};
  io.inputs = {bid};
  Trigger(*w, "N8");
  EXPECT_TRUE(asked);
  EXPECT_EQ(Said(), (std::vector<std::string>{kQuestion, "已取消导入，工程没有改动。"}));
  EXPECT_EQ(w->findChild<TImportHCError*>(), nullptr);
  EXPECT_EQ(TreeTexts(*w->TreeListProject()), kOldTree);

  std::vector<std::string> treeAtResult;
  bool updatesAtResult = false;
  io.onInform = [&](const std::string&) {
    treeAtResult = TreeTexts(*w->TreeListProject());
    updatesAtResult = w->updatesEnabled();
  };
  io.shown.clear();
  io.answers = {Answer::Ok, Answer::Ok};
  io.inputs = {bid};
  Trigger(*w, "N8");
  io.onAsk = nullptr;
  io.onInform = nullptr;
  EXPECT_EQ(Said(), (std::vector<std::string>{
                        kQuestion,
                        "文件已导入，但有1个单位工程未能导入，详见“导入错误记录”。\n"
                        "单位工程“一号楼”：文件中没有单位工程的费用表，其专业工程已导入"}));
  EXPECT_EQ(treeAtResult, kNewTree);
  EXPECT_TRUE(updatesAtResult);
  auto* errors = w->findChild<TImportHCError*>();
  ASSERT_NE(errors, nullptr);
  EXPECT_TRUE(errors->isVisible());
  ASSERT_EQ(errors->List()->topLevelItemCount(), 1);
  EXPECT_EQ(errors->List()->topLevelItem(0)->text(0), QString::fromUtf8("二号楼"));
  io.answers = {Answer::No};
  w->close();
}

// The bidder on 建筑's bill page: the bid file's prices come in, and the bill page stays.
TEST_F(AroundTheRebuild, TheBidderStaysOnThePageAfterTheImport) {
  BidFile(Document(false));
  auto w = Reopened();
  ASSERT_NE(w, nullptr);
  env.ctx->setInfo.TenderSide = false;
  Focus(*w, Root(*w)->child(0)->child(0));
  NameCell(*w, 0);
  ASSERT_EQ(PageShown(*w), "ts_SubSection");
  io.shown.clear();
  io.inputs = {env.root + "bid.LHGX"};
  Trigger(*w, "N8");
  ASSERT_FALSE(Said().empty());
  EXPECT_EQ(Said().back().rfind("文件已导入", 0), 0u) << Said().back();
  EXPECT_EQ(PageShown(*w), "ts_SubSection");
  EXPECT_EQ(w->TreeListProject()->currentItem(), Root(*w)->child(0)->child(0));
  io.answers = {Answer::No};
  w->close();
}

// New units are told apart by their offered names, as new specialties are under their unit.
TEST_F(AroundTheRebuild, NewUnitsAreOfferedNamesOfTheirOwn) {
  auto w = OpenNewProject(*env.ctx, io, "教学楼工程", "2468");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ShowWithKeyboard(*w));
  AlwaysChoose(*w, 0);  // 建筑
  for (int i = 0; i < 3; ++i) ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"教学楼工程", "单位工程", "建筑", "建筑2", "单位工程2",
                                      "单位工程3"}));
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test
