/*
 * Implements the grid model's row tree and column list, and reports every change to the registered
 * observers. Each row is owned by a unique_ptr, held either in the grid's top_ vector or in its
 * parent's children_ vector. A row also keeps a parent pointer and its position index_, which
 * InsertAt and Delete renumber, so sibling and pre-order walks never search. Changes go through
 * Notify, which sends an "about to" call before the change and a done call after it, and sends
 * nothing while a BeginUpdate is open. Column moves and deletions walk every row in pre-order so
 * that each row's cells stay lined up with columns_.
 */
#include "tenderloom/base/tree_list.h"

#include <algorithm>
#include <stdexcept>

#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {
// A function-local static lets Get return a reference for a missing cell without each row storing
// one. It is built once, on the first call.
const Value& EmptyValue() {
  static const Value empty{};
  return empty;
}
}  // namespace

// ---- TreeListNode ----

TreeListNode* TreeListNode::Child(size_t i) const {
  // Bounds-checked: an index past the last child gives nullptr rather than throwing.
  return i < children_.size() ? children_[i].get() : nullptr;
}

TreeListNode* TreeListNode::LastChild() const {
  return children_.empty() ? nullptr : children_.back().get();
}

// Counts parent links on every call, since nothing is cached. A top-level row has no parent and
// gives 0; a grandchild of a top row gives 2.
int TreeListNode::Level() const {
  int level = 0;
  for (const TreeListNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

TreeListNode* TreeListNode::PrevSibling() const {
  if (index_ == 0) return nullptr;
  // Top-level rows have no parent, so their sibling list is the owner's top_. Indexing by index_
  // relies on InsertAt and Delete keeping index_ equal to the row's position.
  const auto& sib = parent_ ? parent_->children_ : owner_->top_;
  return sib[index_ - 1].get();
}

TreeListNode* TreeListNode::NextSibling() const {
  const auto& sib = parent_ ? parent_->children_ : owner_->top_;
  return index_ + 1 < sib.size() ? sib[index_ + 1].get() : nullptr;
}

// If the row has no children, the loop climbs from the row itself through its ancestors and
// returns the first next sibling it finds. Starting at this covers the plain next-sibling case.
// For the last grandchild under the last child of top row 0, it climbs twice and returns top row
// 1.
TreeListNode* TreeListNode::GetNext() const {
  if (!children_.empty()) return children_.front().get();
  for (const TreeListNode* n = this; n; n = n->parent_)
    if (TreeListNode* s = n->NextSibling()) return s;
  return nullptr;
}

// Walks the reverse of GetNext: it takes the deepest last descendant of the previous sibling. When
// there is no previous sibling it returns the parent, which is nullptr for the first top row.
TreeListNode* TreeListNode::GetPrev() const {
  TreeListNode* p = PrevSibling();
  if (!p) return parent_;
  while (p->HasChildren()) p = p->LastChild();
  return p;
}

bool TreeListNode::IsAncestorOf(const TreeListNode* other) const {
  // Starts from other's parent, so a row is never its own ancestor, and a null other gives false.
  // Delete therefore checks equality separately.
  for (const TreeListNode* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

const Value& TreeListNode::Get(size_t col) const {
  return col < cells_.size() ? cells_[col] : EmptyValue();
}

// Writing an empty value past the stored cells is dropped without growing cells_ or notifying,
// because Get already reports empty there. Otherwise cells_ grows to col+1. Example: a row holding
// 2 cells gets Set(4, "x"), which resizes cells_ to 5, stores the value and notifies
// CellChanged(row, 4).
void TreeListNode::Set(size_t col, Value v) {
  if (col >= cells_.size()) {
    if (v.IsEmpty()) return;  // nothing to store
    cells_.resize(col + 1);
  }
  // Value::operator== also requires the same kind, so storing an Int64 5 over an Int32 5 still
  // counts as a change and notifies.
  if (cells_[col] == v) return;
  cells_[col] = std::move(v);
  owner_->NotifyCell(this, col);
}

// ---- TreeList ----

TreeList::~TreeList() {
  // Children before parents keeps destruction shallow for deep trees.
  while (!top_.empty()) {
    // Each top row's subtree is moved onto an explicit stack. A popped row gives up its children
    // to the stack before it is freed at the end of the iteration, so no destructor ever has
    // children left to free recursively.
    std::vector<std::unique_ptr<TreeListNode>> stack;
    stack.push_back(std::move(top_.back()));
    top_.pop_back();
    while (!stack.empty()) {
      auto n = std::move(stack.back());
      stack.pop_back();
      for (auto& c : n->children_) stack.push_back(std::move(c));
    }
  }
}

template <class F>
void TreeList::Notify(F f) {
  // While an update is open, every fine-grained call is dropped; the ModelAboutToReset/ModelReset
  // pair from BeginUpdate/EndUpdate stands in for them. Observers added during a notification are
  // not told about the current change.
  if (updateDepth_ > 0) return;
  // A copy: an observer may remove itself while being told.
  std::vector<TreeListObserver*> obs = observers_;
  for (TreeListObserver* o : obs) f(o);
}

void TreeList::NotifyCell(TreeListNode* node, size_t col) {
  Notify([&](TreeListObserver* o) { o->CellChanged(node, col); });
}

void TreeList::ColumnsAboutToChange() {
  Notify([](TreeListObserver* o) { o->ColumnsAboutToChange(); });
}

void TreeList::ColumnsDone() {
  Notify([](TreeListObserver* o) { o->ColumnsChanged(); });
}

size_t TreeList::AddColumn(TreeListColumn col) {
  // Existing rows get no cells for the new column; Get reports them as empty until they are Set.
  // The return value is the new column's index.
  ColumnsAboutToChange();
  columns_.push_back(std::move(col));
  ColumnsDone();
  return columns_.size() - 1;
}

TreeListColumn& TreeList::Column(size_t i) {
  // Unlike the row accessors, which return nullptr, a bad column index throws std::out_of_range.
  if (i >= columns_.size()) throw std::out_of_range("column " + std::to_string(i) + " out of range");
  return columns_[i];
}

const TreeListColumn& TreeList::Column(size_t i) const {
  if (i >= columns_.size()) throw std::out_of_range("column " + std::to_string(i) + " out of range");
  return columns_[i];
}

void TreeList::AppearanceUpdated() {
  Notify([](TreeListObserver* o) { o->AppearanceChanged(); });
}

void TreeList::ColumnsUpdated() {
  // Sends the change pair without touching columns_, for settings edited in place through
  // Column().
  ColumnsAboutToChange();
  ColumnsDone();
}

void TreeList::MoveColumn(size_t from, size_t to) {
  if (from >= columns_.size() || to >= columns_.size())
    throw std::out_of_range("column move out of range");
  if (from == to) return;
  ColumnsAboutToChange();
  // Shifts a single element by rotating the range between the two positions. Example: from=1, to=3
  // on [A,B,C,D,E] gives [A,C,D,B,E]; from=3, to=1 gives [A,D,B,C,E].
  auto rotate = [from, to](auto& v) {
    if (from < to)
      std::rotate(v.begin() + static_cast<std::ptrdiff_t>(from),
                  v.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                  v.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    else
      std::rotate(v.begin() + static_cast<std::ptrdiff_t>(to),
                  v.begin() + static_cast<std::ptrdiff_t>(from),
                  v.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  };
  rotate(columns_);
  const size_t n = columns_.size();
  for (TreeListNode* node : PreOrder()) {
    // Rows with fewer cells than columns are padded with empty values first, so the rotation acts
    // on the same positions as in columns_. As a result every row's cells_ ends up n long.
    if (node->cells_.size() < n) node->cells_.resize(n);
    rotate(node->cells_);
  }
  // The focus index follows its column. The moved column lands at `to`, and columns in between
  // shift one step toward the gap it left. With from=1 and to=3, a focus on 3 becomes 2 and a
  // focus on 1 becomes 3.
  if (focusedColumn_ >= 0) {
    size_t f = static_cast<size_t>(focusedColumn_);
    if (f == from)
      f = to;
    else if (from < to && f > from && f <= to)
      --f;
    else if (to < from && f >= to && f < from)
      ++f;
    focusedColumn_ = static_cast<int>(f);
  }
  ColumnsDone();
}

void TreeList::DeleteColumn(size_t i) {
  if (i >= columns_.size()) throw std::out_of_range("column " + std::to_string(i) + " out of range");
  ColumnsAboutToChange();
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
  // Rows whose cells stop before column i have nothing to erase. In longer rows, the cells to the
  // right shift left, staying with their columns.
  for (TreeListNode* node : PreOrder())
    if (i < node->cells_.size()) node->cells_.erase(node->cells_.begin() + static_cast<std::ptrdiff_t>(i));
  // Focus on the deleted column is cleared to -1; focus on a column to its right moves down by
  // one.
  if (focusedColumn_ == static_cast<int>(i))
    focusedColumn_ = -1;
  else if (focusedColumn_ > static_cast<int>(i))
    --focusedColumn_;
  ColumnsDone();
}

void TreeList::ClearColumns() {
  ColumnsAboutToChange();
  columns_.clear();
  for (TreeListNode* node : PreOrder()) node->cells_.clear();
  focusedColumn_ = -1;
  ColumnsDone();
}

int TreeList::FindColumnBySaveKey(std::string_view key) const {
  // Every Find* function returns the first matching column index, or -1 when none matches.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i].saveKey, key)) return static_cast<int>(i);
  return -1;
}

int TreeList::FindColumnByName(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int TreeList::FindColumnByCaption(std::string_view caption, bool caseInsensitive) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (caseInsensitive ? SameText(columns_[i].caption, caption) : columns_[i].caption == caption)
      return static_cast<int>(i);
  return -1;
}

int TreeList::FindColumnByType(int t) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].typeTag == t) return static_cast<int>(i);
  return -1;
}

std::vector<std::unique_ptr<TreeListNode>>& TreeList::SiblingsOf(TreeListNode* parent) {
  return parent ? parent->children_ : top_;
}

// An empty grid returns without any notification. Otherwise all top rows are announced as the
// single range 0..last under a nullptr parent.
void TreeList::Clear() {
  if (top_.empty()) return;
  size_t last = top_.size() - 1;
  Notify([&](TreeListObserver* o) { o->RowsAboutToBeRemoved(nullptr, 0, last); });
  TreeListNode* oldFocus = focused_;
  // Focus is cleared before the rows are freed, so no observer reads a pointer to a freed row.
  // FocusChanged is sent only if a row was focused.
  focused_ = nullptr;
  std::vector<std::unique_ptr<TreeListNode>> doomed;
  doomed.swap(top_);
  count_ = 0;
  // Bumping removals_ tells holders of row pointers (see Removals()) that rows were freed.
  ++removals_;
  // Flatten before destroying so very deep trees do not recurse.
  for (size_t i = 0; i < doomed.size(); ++i)
    for (auto& c : doomed[i]->children_) doomed.push_back(std::move(c));
  doomed.clear();
  Notify([&](TreeListObserver* o) { o->RowsRemoved(nullptr, 0, last); });
  if (oldFocus) Notify([&](TreeListObserver* o) { o->FocusChanged(nullptr, focusedColumn_); });
}

TreeListNode* TreeList::InsertAt(TreeListNode* parent, size_t index) {
  // Refuses a parent from another grid, whose children would otherwise be counted and renumbered
  // here.
  if (parent && parent->owner_ != this) throw std::invalid_argument("row of another grid");
  auto& sib = SiblingsOf(parent);
  // An index past the end is clamped to an append. With 3 siblings, index 10 becomes 3.
  if (index > sib.size()) index = sib.size();
  Notify([&](TreeListObserver* o) { o->RowsAboutToBeInserted(parent, index, index); });
  std::unique_ptr<TreeListNode> node(new TreeListNode(this));
  node->parent_ = parent;
  TreeListNode* raw = node.get();
  sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
  // Every sibling from the insertion point onward moves up one place, so their index_ values are
  // rewritten.
  for (size_t i = index; i < sib.size(); ++i) sib[i]->index_ = i;
  ++count_;
  Notify([&](TreeListObserver* o) { o->RowsInserted(parent, index, index); });
  return raw;
}

TreeListNode* TreeList::AddTop() { return InsertAt(nullptr, top_.size()); }

TreeListNode* TreeList::AddChild(TreeListNode* parent) {
  // Appends after the parent's current last child, or after the last top row when parent is
  // nullptr.
  return InsertAt(parent, parent ? parent->children_.size() : top_.size());
}

TreeListNode* TreeList::InsertChild(TreeListNode* parent, size_t index) {
  return InsertAt(parent, index);
}

TreeListNode* TreeList::InsertBefore(TreeListNode* sibling) {
  // A null sibling appends at the end of the top level; it does not insert at the front.
  if (!sibling) return AddTop();
  if (sibling->owner_ != this) throw std::invalid_argument("row of another grid");
  return InsertAt(sibling->parent_, sibling->index_);
}

TreeListNode* TreeList::InsertAfter(TreeListNode* sibling) {
  if (!sibling) return AddTop();
  if (sibling->owner_ != this) throw std::invalid_argument("row of another grid");
  return InsertAt(sibling->parent_, sibling->index_ + 1);
}

void TreeList::Delete(TreeListNode* node) {
  if (!node) return;
  if (node->owner_ != this) throw std::invalid_argument("row of another grid");
  TreeListNode* parent = node->parent_;
  auto& sib = SiblingsOf(parent);
  size_t index = node->index_;
  // Checks that the row really sits where its index_ says before any notification, so broken links
  // throw without observers seeing a half change.
  if (index >= sib.size() || sib[index].get() != node) throw std::logic_error("tree links broken");
  Notify([&](TreeListObserver* o) { o->RowsAboutToBeRemoved(parent, index, index); });
  // Focus is dropped when it is on the deleted row or anywhere in its subtree.
  bool focusLost = focused_ && (focused_ == node || node->IsAncestorOf(focused_));
  if (focusLost) focused_ = nullptr;
  std::vector<std::unique_ptr<TreeListNode>> doomed;
  doomed.push_back(std::move(sib[index]));
  sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = index; i < sib.size(); ++i) sib[i]->index_ = i;
  for (size_t i = 0; i < doomed.size(); ++i)
    for (auto& c : doomed[i]->children_) doomed.push_back(std::move(c));
  // After flattening, doomed holds the row and all its descendants. A row with 2 children and 1
  // grandchild lowers count_ by 4.
  count_ -= doomed.size();
  ++removals_;
  doomed.clear();
  Notify([&](TreeListObserver* o) { o->RowsRemoved(parent, index, index); });
  if (focusLost) Notify([&](TreeListObserver* o) { o->FocusChanged(nullptr, focusedColumn_); });
}

TreeListNode* TreeList::Top(size_t i) const { return i < top_.size() ? top_[i].get() : nullptr; }

// Returns the deepest last descendant of the last top row, which is the final row of GetNext's
// walk.
TreeListNode* TreeList::Last() const {
  if (top_.empty()) return nullptr;
  TreeListNode* n = top_.back().get();
  while (n->HasChildren()) n = n->LastChild();
  return n;
}

// Returns a snapshot of the rows in pre-order. Column operations loop over it while changing
// cells, but never rows.
std::vector<TreeListNode*> TreeList::PreOrder() const {
  std::vector<TreeListNode*> out;
  out.reserve(count_);
  for (TreeListNode* n = First(); n; n = n->GetNext()) out.push_back(n);
  return out;
}

TreeListNode* TreeList::AbsoluteNode(size_t i) const {
  // Linear walk of i GetNext steps. An index of count_ or more returns nullptr without walking.
  if (i >= count_) return nullptr;
  TreeListNode* n = First();
  for (size_t k = 0; k < i && n; ++k) n = n->GetNext();
  return n;
}

int TreeList::AbsoluteIndex(const TreeListNode* node) const {
  // Linear walk from the first row. A row of another grid returns -1 without walking.
  if (!node || node->owner_ != this) return -1;
  int i = 0;
  for (TreeListNode* n = First(); n; n = n->GetNext(), ++i)
    if (n == node) return i;
  return -1;
}

void TreeList::FullExpand() {
  // Sets expanded on every row without sending any notification.
  for (TreeListNode* n = First(); n; n = n->GetNext()) n->expanded = true;
}

// Compares the cell's AsText form, so a numeric cell matches its text. An Int32 5 matches "5".
TreeListNode* TreeList::FindNodeByText(size_t col, std::string_view text) const {
  for (TreeListNode* n = First(); n; n = n->GetNext())
    if (SameText(n->Text(col), text)) return n;
  return nullptr;
}

void TreeList::SetFocused(TreeListNode* node) {
  if (node && node->owner_ != this) throw std::invalid_argument("row of another grid");
  // nullptr clears the focus. Focusing the already focused row sends nothing.
  if (focused_ == node) return;
  focused_ = node;
  Notify([&](TreeListObserver* o) { o->FocusChanged(focused_, focusedColumn_); });
}

void TreeList::SetFocusedColumn(int col) {
  // Out-of-range values become -1 (none) rather than throwing. With 5 columns, 7 becomes -1.
  if (col < -1 || col >= static_cast<int>(columns_.size())) col = -1;
  if (focusedColumn_ == col) return;
  focusedColumn_ = col;
  Notify([&](TreeListObserver* o) { o->FocusChanged(focused_, focusedColumn_); });
}

void TreeList::BeginUpdate() {
  // ModelAboutToReset is sent before the depth rises, because Notify drops every call once
  // updateDepth_ is above zero.
  if (updateDepth_ == 0) Notify([](TreeListObserver* o) { o->ModelAboutToReset(); });
  ++updateDepth_;
}

void TreeList::EndUpdate() {
  if (updateDepth_ == 0) return;  // unbalanced: ignore rather than underflow
  // ModelReset is sent only after the depth is back at zero, for the same reason. Only the
  // outermost EndUpdate sends it.
  if (--updateDepth_ == 0) Notify([](TreeListObserver* o) { o->ModelReset(); });
}

void TreeList::AddObserver(TreeListObserver* o) {
  // Null and duplicate observers are ignored, so each observer is told once per change.
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end())
    observers_.push_back(o);
}

void TreeList::RemoveObserver(TreeListObserver* o) {
  // Removes every copy of the pointer; removing an unknown observer does nothing.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace tl
