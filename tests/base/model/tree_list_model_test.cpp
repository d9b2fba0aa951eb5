// A minimal QAbstractItemModel over TreeList, driven only by TreeListObserver, checked by Qt's
// own model tester through inserts, removals, cell edits, column changes and batched updates.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "tenderloom/base/tree_list.h"

namespace tl {
namespace {

// Adapts a TreeList to Qt's item model by turning each TreeListObserver callback into the matching
// begin/end call. Every valid index carries its TreeListNode as the internal pointer, and its row
// is that node's Index() within its parent.
class TreeListModel : public QAbstractItemModel, public TreeListObserver {
 public:
  // The model holds the tree by reference and registers with it for its whole life, so the tree
  // must outlive the model; the destructor unregisters so no callback reaches a destroyed model.
  explicit TreeListModel(TreeList& tree) : tree_(tree) { tree_.AddObserver(this); }
  ~TreeListModel() override { tree_.RemoveObserver(this); }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    // Negative rows or columns and columns past the tree's column count give an invalid index,
    // which is what the tester expects for out-of-range requests.
    if (row < 0 || column < 0 || column >= columnCount(parent)) return {};
    TreeListNode* p = Node(parent);
    // A null parent node stands for the invisible root, so top-level rows come from Top(); a null
    // node coming back gives an invalid index.
    TreeListNode* n = p ? p->Child(size_t(row)) : tree_.Top(size_t(row));
    return n ? createIndex(row, column, n) : QModelIndex();
  }
  QModelIndex parent(const QModelIndex& child) const override {
    TreeListNode* n = Node(child);
    TreeListNode* p = n ? n->Parent() : nullptr;
    // A parent index always uses column 0 and the parent's own position among its siblings.
    return p ? createIndex(int(p->Index()), 0, p) : QModelIndex();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // Only column-0 items have children, as Qt models are expected to report.
    if (parent.column() > 0) return 0;
    TreeListNode* p = Node(parent);
    return int(p ? p->ChildCount() : tree_.TopCount());
  }
  int columnCount(const QModelIndex& = {}) const override { return int(tree_.ColumnCount()); }
  QVariant data(const QModelIndex& idx, int role) const override {
    TreeListNode* n = Node(idx);
    // Only the display and edit roles carry the cell text; any other role gets an empty QVariant.
    if (!n || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return QString::fromStdString(n->Text(size_t(idx.column())));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
      return {};
    return QString::fromStdString(tree_.Column(size_t(section)).caption);
  }

  // TreeListObserver
  void ModelAboutToReset() override { beginResetModel(); }
  void ModelReset() override { endResetModel(); }
  void RowsAboutToBeInserted(TreeListNode* p, size_t f, size_t l) override {
    // The node and row bounds are passed straight through, so TreeList's f and l are used as Qt's
    // inclusive first and last rows.
    beginInsertRows(IndexOf(p), int(f), int(l));
  }
  // The end calls ignore their arguments and rely on each About-to notification being followed by
  // its matching one.
  void RowsInserted(TreeListNode*, size_t, size_t) override { endInsertRows(); }
  void RowsAboutToBeRemoved(TreeListNode* p, size_t f, size_t l) override {
    beginRemoveRows(IndexOf(p), int(f), int(l));
  }
  void RowsRemoved(TreeListNode*, size_t, size_t) override { endRemoveRows(); }
  void CellChanged(TreeListNode* n, size_t col) override {
    QModelIndex i = createIndex(int(n->Index()), int(col), n);
    emit dataChanged(i, i);
  }
  // A column change is handled as a full reset, so every index a view held is dropped rather than
  // moved.
  void ColumnsAboutToChange() override { beginResetModel(); }
  void ColumnsChanged() override { endResetModel(); }

  QModelIndex IndexOf(TreeListNode* n) const {
    return n ? createIndex(int(n->Index()), 0, n) : QModelIndex();
  }

 private:
  // An invalid index maps to null, which index(), rowCount() and parent() treat as the root.
  static TreeListNode* Node(const QModelIndex& i) {
    return i.isValid() ? static_cast<TreeListNode*>(i.internalPointer()) : nullptr;
  }
  TreeList& tree_;
};

// Collects every message above debug and info level so the test can fail on any tester complaint.
QStringList g_warnings;
void Collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}

TEST(TreeListModel, FollowsEveryKindOfChangeConsistently) {
  int argc = 1;
  char arg0[] = "base_model_tests";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  g_warnings.clear();
  QtMessageHandler old = qInstallMessageHandler(Collect);

  TreeList tree("TreeList_Section");
  tree.AddColumn(TreeListColumn::Named("C0", "序号", "序号"));
  tree.AddColumn(TreeListColumn::Named("C1", "项目名称", "项目名称"));
  {
    TreeListModel model(tree);
    // In Warning mode the tester reports each broken model rule as a Qt warning instead of
    // aborting, and Collect gathers it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    TreeListNode* a = tree.AddTop();
    a->SetText(1, "土石方工程");
    TreeListNode* a1 = tree.AddChild(a);
    a1->SetText(1, "挖一般土方");
    tree.AddChild(a1)->SetText(1, "定额");
    TreeListNode* b = tree.InsertBefore(a);
    tree.InsertAfter(a1);
    tree.InsertChild(a, 0);
    // Trace: b sits before a at the top, giving 2 rows; a holds the child inserted at 0, a1 and
    // the row after a1, giving 3, so a1 is row 1 and column 1 holds its text.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.IndexOf(a)), 3);
    EXPECT_EQ(model.data(model.index(1, 1, model.IndexOf(a)), Qt::DisplayRole).toString(),
              QString("挖一般土方"));
    // a1 goes together with its own child, leaving a with 2 rows.
    tree.Delete(a1);
    EXPECT_EQ(model.rowCount(model.IndexOf(a)), 2);
    tree.Delete(b);
    tree.MoveColumn(1, 0);
    // After moving column 1 to 0, the second caption heads the first column.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("项目名称"));
    tree.AddColumn(TreeListColumn::Named("C2", "单位"));
    tree.DeleteColumn(2);

    tree.BeginUpdate();  // a section load: many rows, one reset
    tree.Clear();
    for (int i = 0; i < 50; ++i) {
      TreeListNode* n = tree.AddTop();
      n->SetText(0, "行" + std::to_string(i));
      tree.AddChild(n)->SetText(1, std::to_string(i));
    }
    tree.EndUpdate();
    EXPECT_EQ(model.rowCount(), 50);
    tree.Clear();
    EXPECT_EQ(model.rowCount(), 0);
  }
  // The previous handler comes back only after the block, so the model's and tester's teardown
  // still report into g_warnings.
  qInstallMessageHandler(old);
  EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

}  // namespace
}  // namespace tl
