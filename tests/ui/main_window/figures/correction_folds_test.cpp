// 修正 fills the project window's grids anew from the corrected files: the bill's divisions come
// back as the user had them, open or folded, on both sides.
#include <QTreeView>

#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tests/common/project_window_driver.h"
#include "tests/ui/main_window/price/bid_road.h"

namespace tl::test {
namespace {

class CorrectionFolds : public HeadlinePriceRoad {
 protected:
  // A bill row written into the section file: its depth, kind (1 一级分部, 2 二级分部, 8 清单),
  // and for a 清单 its 工程量 × 综合单价, whose 合价 is left for the calculation.
  struct Line {
    int level, kind;
    const char* code;
    const char* name;
    double quantity = 0, price = 0;
  };

  // 实验楼's 建筑 with two 一级分部: 土石方工程 (土方工程 and 回填, each with a 清单) and 砌筑工程
  // (砖基础); written into the specialty's working file while the project node is focused, then
  // saved as `file`.
  void MakeProject(TfrmMain& w, const std::string& file) {
    TFrmChild* child = NewProjectWithSpecialty(w, "实验楼", "468");
    ASSERT_NE(child, nullptr);
    QTreeWidget* tree = child->TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
    TProjectSession& s = child->Session();
    TfoSingleFile f;
    f.SetFileName(s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get()));
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    const Line lines[] = {{0, 1, "0101", "土石方工程"},
                          {1, 2, "010101", "土方工程"},
                          {2, 8, "010101001001", "平整场地", 1200, 3.5},
                          {1, 2, "010103", "回填"},
                          {2, 8, "010103001001", "回填方", 80, 18.75},
                          {0, 1, "0104", "砌筑工程"},
                          {1, 8, "010401001001", "砖基础", 8, 520}};
    for (const Line& l : lines) {
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = NewGUID();
      b.NodeLevel = l.level;
      b.iType = uint8_t(l.kind);
      b.Code = l.code;
      b.Name = l.name;
      if (l.kind == 8) {
        b._Unit = "m3";
        b.Amount = l.quantity;
        b.UnitPrice = l.price;
      }
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    FillRequired(s, "招标");
    io_.inputs = {file};
    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }

  static const TreeListNode* RowCoded(const TreeList& bill, const std::string& code) {
    const int column = bill.FindColumnByCaption("项目编码");
    for (const TreeListNode* n : bill.PreOrder())
      if (n->Text(size_t(column)) == code) return n;
    return nullptr;
  }
  // Ctrl+Right on the division `code`, as the user opens it.
  static void Open(TFrmChild& c, const char* code) {
    const TreeList& bill = *c.Session().Grid("TreeList_Section");
    const TreeListNode* n = RowCoded(bill, code);
    ASSERT_NE(n, nullptr) << code;
    QTreeView* view = c.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    view->setFocus();
    view->setCurrentIndex(
        model->IndexOf(const_cast<TreeListNode*>(n), bill.FindColumnByCaption("项目名称")));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
  }
  // "code open" or "code folded", division by division in the bill's order.
  static std::vector<std::string> Folds(TFrmChild& c) {
    QTreeView* view = c.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const TreeList& bill = *c.Session().Grid("TreeList_Section");
    const int code = bill.FindColumnByCaption("项目编码");
    std::vector<std::string> out;
    for (TreeListNode* n : bill.PreOrder())
      if (n->HasChildren())
        out.push_back(n->Text(size_t(code)) +
                      (view->isExpanded(model->IndexOf(n, 0)) ? " open" : " folded"));
    return out;
  }
};

// The bill shown with 土石方工程 and its 回填 opened, 土方工程 and 砌筑工程 folded; then 计算 and
// 修正, which fills in the 合价 the rows were written without (回填方 80 × 18.75 = 1,500.00): the
// divisions stay as they were, and the row's 合价 is the computed one.
TEST_F(CorrectionFolds, CorrectionKeepsTheDivisionsAsTheUserHadThem) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string file = root_ + "实验楼.LH";
  ASSERT_NO_FATAL_FAILURE(MakeProject(w, file));
  const std::vector<std::string> had = {"0101 open", "010101 folded", "010103 open", "0104 folded"};
  for (const bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "招标" : "投标");
    TFrmChild* child = OpenProject(w, file, "468");
    ASSERT_NE(child, nullptr);
    // The other side's rules over the same bill (the bid side prices what the tender listed).
    r.ctx->setInfo.TenderSide = tender;
    ShowBill(*child);
    for (const char* code : {"0101", "010103"}) ASSERT_NO_FATAL_FAILURE(Open(*child, code));
    ASSERT_EQ(Folds(*child), had);
    const TreeList& bill = *child->Session().Grid("TreeList_Section");
    EXPECT_TRUE(CalculateAndCorrect(w).correctable);
    EXPECT_EQ(Folds(*child), had);
    EXPECT_EQ(RowCoded(bill, "010103001001")->Text(size_t(bill.FindColumnByCaption("合价(元)"))),
              "1500");
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }
  r.ctx->setInfo.TenderSide = true;
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
