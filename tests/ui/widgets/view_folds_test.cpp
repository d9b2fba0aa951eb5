// A view keeps the divisions the user opened through a reset of its model (the grid's painting
// lock) while the rows stay; rows taken away meanwhile never open a row that came in their place.
#include "tenderloom/ui/widgets/view_folds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/shared_qapp.h"

namespace tl {
namespace {

QApplication& App() {
  return test::SharedApp("binder_ui_tests");
}

// Divisions A (open, holding a1 open, holding a11) and B (folded, holding b1).
struct FoldsFixture {
  QApplication& app = App();  // before the view
  TreeList grid{"TreeList_Section"};
  TTreeListModel model{grid};
  QTreeView view;

  FoldsFixture() {
    grid.AddColumn(TreeListColumn::Named("C0", "项目名称"));
    TreeListNode* a = Row(nullptr, "A");
    Row(Row(a, "a1"), "a11");
    Row(Row(nullptr, "B"), "b1");
    view.setModel(&model);
    KeepFoldsThroughResets(view, model);
    view.show();
    for (const char* name : {"A", "a1"}) view.setExpanded(model.IndexOf(Find(name)), true);
    QApplication::processEvents();
  }
  ~FoldsFixture() { view.setModel(nullptr); }

  TreeListNode* Row(TreeListNode* parent, const char* name) {
    TreeListNode* n = grid.AddChild(parent);
    n->SetText(0, name);
    return n;
  }
  TreeListNode* Find(const std::string& name) const {
    for (TreeListNode* n : grid.PreOrder())
      if (n->Text(0) == name) return n;
    return nullptr;
  }
  // "name open" or "name folded", division by division.
  std::vector<std::string> Folds() const {
    std::vector<std::string> out;
    for (TreeListNode* n : grid.PreOrder())
      if (n->HasChildren())
        out.push_back(n->Text(0) + (view.isExpanded(model.IndexOf(n)) ? " open" : " folded"));
    return out;
  }
};

TEST(ViewFolds, TheOpenDivisionsStayOpenThroughAResetThatKeepsTheRows) {
  struct Case {
    const char* name;
    std::function<void(FoldsFixture&)> during;  // inside the painting lock
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"nothing changed (a page shown again)", [](FoldsFixture&) {},
       {"A open", "a1 open", "B folded"}},
      {"a cell written", [](FoldsFixture& f) { f.Find("b1")->SetText(0, "b2"); },
       {"A open", "a1 open", "B folded"}},
      {"a row added under B", [](FoldsFixture& f) { f.Row(f.Find("B"), "b3"); },
       {"A open", "a1 open", "B folded"}},
      // Rows taken away: the rows kept show as a grid shows rows it was not told to open, and
      // the new ones (which may lie where the old ones lay in memory) are not opened either.
      {"A deleted and new divisions added",
       [](FoldsFixture& f) {
         f.grid.Delete(f.Find("A"));
         f.Row(f.Row(f.Row(nullptr, "C"), "c1"), "c11");
       },
       {"B folded", "C folded", "c1 folded"}},
      {"every row loaded anew",
       [](FoldsFixture& f) {
         f.grid.Clear();
         f.Row(f.Row(f.Row(nullptr, "A"), "a1"), "a11");
       },
       {"A folded", "a1 folded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldsFixture f;
    ASSERT_EQ(f.Folds(), (std::vector<std::string>{"A open", "a1 open", "B folded"}));
    f.grid.BeginUpdate();
    c.during(f);
    f.grid.EndUpdate();
    QApplication::processEvents();
    EXPECT_EQ(f.Folds(), c.after);
  }
}

}  // namespace
}  // namespace tl
