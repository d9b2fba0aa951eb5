/*
 * Holds the project tree in owning `unique_ptr` chains from the root down: units under the root,
 * specialties under units. Each node gets its id from `nextId_`, which only grows, even across
 * `Clear`, so an id is never reused within one tree. `focused` is a plain pointer into the tree;
 * `Clear` and `Remove` move it to keep it off freed nodes. `RebuildLists` copies the tree order
 * into the records' borrowed pointer lists, and `NodeHandle`/`NodeByHandle` turn a node's position
 * into a number and back.
 */
#include "tenderloom/projectfiles/project_tree.h"

#include <algorithm>

namespace tl {

void TProjectTree::Clear() {
  root_.reset();
  // `focused` would otherwise point into the freed tree.
  focused = nullptr;
}

TProjectTree::Node* TProjectTree::SetRoot(std::string text, std::unique_ptr<TPrjAttri> record) {
  Clear();
  root_ = std::make_unique<Node>();
  root_->id = nextId_++;
  root_->level = 0;
  root_->imageIndex = 0;
  root_->text = std::move(text);
  // A null record is replaced by an empty one, so the root always carries a project record;
  // `RebuildLists` relies on that.
  root_->project = record ? std::move(record) : std::make_unique<TPrjAttri>();
  return root_.get();
}

TProjectTree::Node* TProjectTree::AddUnit(std::string text, std::unique_ptr<TProgramAttri> record) {
  // A unit needs a root; without one nothing is created.
  if (!root_) return nullptr;
  auto n = std::make_unique<Node>();
  n->id = nextId_++;
  n->level = 1;
  n->imageIndex = 1;
  n->text = std::move(text);
  n->parent = root_.get();
  n->unit = record ? std::move(record) : std::make_unique<TProgramAttri>();
  root_->children.push_back(std::move(n));
  return root_->children.back().get();
}

TProjectTree::Node* TProjectTree::AddSpecialty(Node* unit, std::string text,
                                               std::unique_ptr<TUnitAttri> record) {
  // Accepts only a level-1 node whose parent is this tree's root, so a unit of another tree, a
  // specialty or the root gives null.
  if (!unit || unit->level != 1 || unit->parent != root_.get()) return nullptr;
  auto n = std::make_unique<Node>();
  n->id = nextId_++;
  n->level = 2;
  n->imageIndex = 2;
  n->text = std::move(text);
  n->parent = unit;
  n->specialty = record ? std::move(record) : std::make_unique<TUnitAttri>();
  unit->children.push_back(std::move(n));
  return unit->children.back().get();
}

bool TProjectTree::Remove(Node* node) {
  // The root has no parent and is refused here.
  if (!node || !node->parent) return false;
  auto& sib = node->parent->children;
  auto it = std::find_if(sib.begin(), sib.end(), [&](const auto& p) { return p.get() == node; });
  if (it == sib.end()) return false;
  // The tree is two levels deep, so the removed node and its direct children are all the nodes
  // that can be focused inside it. For example, removing a unit while one of its specialties is
  // focused moves the focus to the root.
  if (focused && (focused == node || focused->parent == node)) focused = node->parent;
  // Erasing the owning pointer destroys the node and its whole subtree.
  sib.erase(it);
  return true;
}

// Pre-order: each parent comes before its children, and children keep their insertion order.
void TProjectTree::Collect(Node* n, std::vector<Node*>& out) const {
  out.push_back(n);
  for (auto& c : n->children) Collect(c.get(), out);
}

std::vector<TProjectTree::Node*> TProjectTree::PreOrder() const {
  std::vector<Node*> out;
  if (root_) Collect(root_.get(), out);
  return out;
}

// A linear search that builds a fresh pre-order list on every call.
TProjectTree::Node* TProjectTree::Find(NodeId id) const {
  for (Node* n : PreOrder())
    if (n->id == id) return n;
  return nullptr;
}

TProjectTree::Node* TProjectTree::Unit(size_t i) const {
  return root_ && i < root_->children.size() ? root_->children[i].get() : nullptr;
}

// Replaces the borrowed pointer lists with the current order of units and specialties. After a
// node is added or removed they are stale until this is called again.
void TProjectTree::RebuildLists() {
  if (!root_) return;
  root_->project->Units.clear();
  for (auto& u : root_->children) {
    root_->project->Units.push_back(u->unit.get());
    u->unit->Specialties.clear();
    for (auto& s : u->children) u->unit->Specialties.push_back(s->specialty.get());
  }
}

// For example, the third specialty of the second unit gives 2*1000+3 = 2003, and that unit itself
// gives 2000. The root is never among the children searched, so it gives -1.
int TProjectTree::NodeHandle(const Node* node) const {
  if (!node || !root_) return -1;
  for (size_t u = 0; u < root_->children.size(); ++u) {
    const Node* un = root_->children[u].get();
    if (un == node) return int(u + 1) * 1000;
    for (size_t s = 0; s < un->children.size(); ++s)
      if (un->children[s].get() == node) return int(u + 1) * 1000 + int(s + 1);
  }
  return -1;
}

TProjectTree::Node* TProjectTree::NodeByHandle(int handle) const {
  // This also rejects -1 and any other handle below the first unit's 1000.
  if (handle < 1000) return nullptr;
  // For example, 2003 gives unit index 2003/1000-1 = 1 and remainder 3, so it is the third child
  // of that unit.
  Node* u = Unit(size_t(handle / 1000 - 1));
  if (!u) return nullptr;
  int m = handle % 1000;
  if (m == 0) return u;
  // A remainder larger than the unit's specialty count gives null.
  return size_t(m) <= u->children.size() ? u->children[size_t(m - 1)].get() : nullptr;
}

}  // namespace tl
