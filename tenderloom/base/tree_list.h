#pragma once
// TreeList: the headless model of the project window's tree-list grids. Rows form a tree
// (top-level rows, each with ordered children); columns carry the layout settings the grid
// binder applies; each row holds one Value per column. Loading, saving, binding, validation and
// totals work on it; windows show it through a Qt item-model adapter that follows the
// TreeListObserver notifications.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/value.h"

namespace tl {

class TreeList;

struct TreeListColumn {
  std::string name;     // component name, e.g. "TreeList_SectionColumn3"
  std::string caption;  // header text
  std::string saveKey;  // binding name from the layout (the "_FlagSave" text)
  int tag = 0;          // free tag of the column (the page code uses it for its own marks)
  bool visible = true;
  int width = 80;
  bool readOnly = false;  // editor disabled: the cell cannot be edited at all
  // Column type from the layout's "_Type": 0 text, 1 integer, 2 floating,
  // 3 automatic sequence, 4 text with special handling.
  int typeTag = 0;
  bool locked = false;  // the column's lock flag (edits allowed or refused by row flag)
  bool popup = false;   // a popup-editor column (the popup always opens; its editor may be read-only)
  int alignment = 0;    // 0 left, 1 right, 2 centre
  int vAlignment = 0;   // 0 top, 1 bottom, 2 centre

  // A column with the other settings at their defaults (the struct stays an aggregate).
  static TreeListColumn Named(std::string name, std::string caption = "",
                              std::string saveKey = "") {
    TreeListColumn c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.saveKey = std::move(saveKey);
    return c;
  }
};

// Grid-wide display settings the grid binder applies from the layout and style settings; views
// read them on reset and on AppearanceChanged. Colours are 0x00BBGGRR values as the settings
// store them.
struct TreeListAppearance {
  int treeLineStyle = 0;  // 0 solid, 1 dotted
  int paintStyle = 0;     // 0 standard, 1 Outlook
  uint32_t treeLineColor = 0;
  uint32_t gridLineColor = 0;
  uint32_t groupNodeColor = 0;
  uint32_t highlightColor = 0;
  int rowHeight = 0;          // 0: the view's default
  bool hasPopupMenu = false;  // false: no context menu opens
};

class TreeListNode {
 public:
  TreeListNode(const TreeListNode&) = delete;
  TreeListNode& operator=(const TreeListNode&) = delete;

  TreeList* Owner() const { return owner_; }
  TreeListNode* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  bool HasChildren() const { return !children_.empty(); }
  TreeListNode* Child(size_t i) const;  // nullptr when out of range
  TreeListNode* FirstChild() const { return Child(0); }
  TreeListNode* LastChild() const;
  int Level() const;     // 0 for top-level rows
  size_t Index() const { return index_; }  // among its siblings
  TreeListNode* PrevSibling() const;
  TreeListNode* NextSibling() const;
  // Pre-order neighbours: first child, else next sibling, else the next sibling of the nearest
  // ancestor that has one; nullptr at the end (GetPrev: the reverse walk).
  TreeListNode* GetNext() const;
  TreeListNode* GetPrev() const;
  bool IsAncestorOf(const TreeListNode* other) const;

  // Cells by column index; a cell never set (or beyond the columns) is empty.
  const Value& Get(size_t col) const;
  std::string Text(size_t col) const { return Get(col).AsText(); }
  void Set(size_t col, Value v);           // notifies CellChanged when the value differs
  void SetText(size_t col, std::string s) { Set(col, Value(std::move(s))); }
  // Room for `columns` cells at once, for a row about to be filled cell by cell (a bulk load).
  void ReserveCells(size_t columns) { cells_.reserve(columns); }

  bool expanded = false;
  int64_t tag = 0;  // free data for the page code

 private:
  friend class TreeList;
  explicit TreeListNode(TreeList* owner) : owner_(owner) {}

  TreeList* owner_;
  TreeListNode* parent_ = nullptr;
  size_t index_ = 0;
  std::vector<std::unique_ptr<TreeListNode>> children_;
  std::vector<Value> cells_;
};

// Change notifications for views. "AboutTo" calls come before the change, the others after.
// Between BeginUpdate and the matching EndUpdate no fine-grained calls are made: the outermost
// BeginUpdate sends ModelAboutToReset and the outermost EndUpdate sends ModelReset.
class TreeListObserver {
 public:
  virtual ~TreeListObserver() = default;
  virtual void ModelAboutToReset() {}
  virtual void ModelReset() {}
  // Rows first..last (sibling indexes) under parent (nullptr = top level).
  virtual void RowsAboutToBeInserted(TreeListNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
  virtual void RowsInserted(TreeListNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
  virtual void RowsAboutToBeRemoved(TreeListNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
  virtual void RowsRemoved(TreeListNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
  virtual void CellChanged(TreeListNode* /*node*/, size_t /*col*/) {}
  // Columns added, removed, moved or their settings changed through TreeList.
  virtual void ColumnsAboutToChange() {}
  virtual void ColumnsChanged() {}
  virtual void FocusChanged(TreeListNode* /*node*/, int /*col*/) {}
  virtual void AppearanceChanged() {}
};

class TreeList {
 public:
  TreeList() = default;
  explicit TreeList(std::string componentName) : name(std::move(componentName)) {}
  TreeList(const TreeList&) = delete;
  TreeList& operator=(const TreeList&) = delete;
  ~TreeList();

  std::string name;  // the grid's component name, e.g. "TreeList_FBFX"
  // Display settings; call AppearanceUpdated() after changing them so views follow.
  TreeListAppearance appearance;
  void AppearanceUpdated();

  // Columns. Adding or removing a column keeps each row's cells with their columns.
  size_t AddColumn(TreeListColumn col);
  size_t ColumnCount() const { return columns_.size(); }
  // Direct access for reading and adjusting settings; call ColumnsUpdated() after changes made
  // outside BeginUpdate/EndUpdate so views follow.
  TreeListColumn& Column(size_t i);
  const TreeListColumn& Column(size_t i) const;
  void ColumnsUpdated();
  // Moves the column at `from` to position `to`; every row's cells move with it.
  void MoveColumn(size_t from, size_t to);
  void DeleteColumn(size_t i);
  void ClearColumns();  // removes every column and every cell (rows stay)
  int FindColumnBySaveKey(std::string_view key) const;  // ASCII case-insensitive, -1
  int FindColumnByName(std::string_view name) const;    // ASCII case-insensitive, -1
  // Exact caption, or ASCII case-insensitive when caseInsensitive; -1.
  int FindColumnByCaption(std::string_view caption, bool caseInsensitive = false) const;
  // First column whose typeTag is t, -1.
  int FindColumnByType(int t) const;

  // Rows.
  void Clear();  // rows only
  TreeListNode* AddTop();                            // last top-level row
  TreeListNode* AddChild(TreeListNode* parent);      // last child (parent nullptr: AddTop)
  TreeListNode* InsertChild(TreeListNode* parent, size_t index);  // at index under parent
  TreeListNode* InsertBefore(TreeListNode* sibling);  // same parent, just before
  TreeListNode* InsertAfter(TreeListNode* sibling);   // same parent, just after
  // Removes node with all its children. Focus on a removed row is dropped (nullptr).
  void Delete(TreeListNode* node);

  size_t TopCount() const { return top_.size(); }
  TreeListNode* Top(size_t i) const;  // nullptr when out of range
  TreeListNode* First() const { return Top(0); }
  TreeListNode* Last() const;  // the last row in pre-order
  size_t Count() const { return count_; }  // all rows
  // How often rows were taken away (Delete, Clear). While it stays the same, a row pointer kept
  // from before still names that row: no row was freed whose memory a new one could reuse.
  uint64_t Removals() const { return removals_; }
  std::vector<TreeListNode*> PreOrder() const;
  TreeListNode* AbsoluteNode(size_t i) const;         // i-th row in pre-order, nullptr
  int AbsoluteIndex(const TreeListNode* node) const;  // -1 when not a row of this grid
  void FullExpand();
  // First row in pre-order whose cell text in col equals text (ASCII case-insensitive); nullptr.
  TreeListNode* FindNodeByText(size_t col, std::string_view text) const;

  // Focus: one row and one column (-1 none).
  TreeListNode* Focused() const { return focused_; }
  void SetFocused(TreeListNode* node);
  int FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(int col);

  // Painting lock. Nested calls count; the outermost pair sends ModelAboutToReset/ModelReset.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }

  // Observers are not owned; remove one before it is destroyed.
  void AddObserver(TreeListObserver* o);
  void RemoveObserver(TreeListObserver* o);

 private:
  friend class TreeListNode;
  TreeListNode* InsertAt(TreeListNode* parent, size_t index);
  std::vector<std::unique_ptr<TreeListNode>>& SiblingsOf(TreeListNode* parent);
  void NotifyCell(TreeListNode* node, size_t col);
  template <class F>
  void Notify(F f);
  void ColumnsAboutToChange();
  void ColumnsDone();

  std::vector<TreeListColumn> columns_;
  std::vector<std::unique_ptr<TreeListNode>> top_;
  size_t count_ = 0;
  uint64_t removals_ = 0;
  TreeListNode* focused_ = nullptr;
  int focusedColumn_ = -1;
  int updateDepth_ = 0;
  std::vector<TreeListObserver*> observers_;
};

}  // namespace tl
