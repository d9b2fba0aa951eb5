#pragma once
// The project tree without a window: the whole project (root, level 0), its unit projects
// (level 1) and their specialty projects (level 2), each node with its record. Nodes keep a
// stable id for their whole life, so views and callers can hold on to a node across edits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tl {

struct TUnitAttri;
struct TProgramAttri;

// Record of the root (whole project).
struct TPrjAttri {
  std::string BuildCompany;
  std::string ProjectName;
  std::string PasswordDigest;         // lower-case MD5 hex of the project password
  std::string LockDigest;             // lower-case MD5 hex of the bill-lock password
  std::string WatermarkCode;          // braced GUID once the bid file is generated, else empty
  std::string ProjectId;              // braced GUID; after a save also the project's file stem
  std::string Fingerprint;            // machine fingerprint written with the last index file
  std::vector<TProgramAttri*> Units;  // rebuilt by TProjectTree::RebuildLists; not stored
};

// Record of a unit project node.
struct TProgramAttri {
  std::string UnitName;
  int32_t SameCount = 0;  // number of identical units, at least 1 in real projects
  std::string UnitFee;
  std::string UnitId;                    // GUID text: the unit's section-file name
  std::vector<TUnitAttri*> Specialties;  // rebuilt with Units; not stored
};

// Record of a specialty project node.
struct TUnitAttri {
  std::string SpecialtyName;
  int32_t SameCount = 0;
  int32_t SpecialtyType = 0;  // 1 建筑 ... 7 人防; also N of GridColumns<N>.ini
  std::string FileId;         // GUID text: the specialty's section-file name
  uint8_t PriceMode = 0;      // 0 provisional unit price, 1 provisional total
};

class TProjectTree {
 public:
  using NodeId = uint64_t;

  struct Node {
    NodeId id = 0;
    int level = 0;       // 0 root, 1 unit project, 2 specialty project
    std::string text;    // displayed text
    int imageIndex = 0;  // 0 root, 1 unit, 2 specialty
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Exactly one record, by level.
    std::unique_ptr<TPrjAttri> project;
    std::unique_ptr<TProgramAttri> unit;
    std::unique_ptr<TUnitAttri> specialty;
  };

  TProjectTree() = default;
  TProjectTree(TProjectTree&&) noexcept = default;
  TProjectTree& operator=(TProjectTree&&) noexcept = default;

  void Clear();
  // Replaces the whole tree by a root carrying `record`.
  Node* SetRoot(std::string text, std::unique_ptr<TPrjAttri> record);
  Node* Root() const { return root_.get(); }
  // Appends a unit under the root / a specialty under a unit. Null when the parent is wrong.
  Node* AddUnit(std::string text, std::unique_ptr<TProgramAttri> record);
  Node* AddSpecialty(Node* unit, std::string text, std::unique_ptr<TUnitAttri> record);
  // Removes a unit or specialty node with its children (the root cannot be removed this way).
  bool Remove(Node* node);
  Node* Find(NodeId id) const;

  size_t UnitCount() const { return root_ ? root_->children.size() : 0; }
  Node* Unit(size_t i) const;
  // All nodes in tree order.
  std::vector<Node*> PreOrder() const;

  // Fills TPrjAttri::Units and TProgramAttri::Specialties from the tree order.
  void RebuildLists();

  // Node handles of the data-provider calls: n*1000 for the n-th unit, n*1000+m for its m-th
  // specialty (both from 1); -1 for the root and for nodes of another tree.
  int NodeHandle(const Node* node) const;
  Node* NodeByHandle(int handle) const;

  Node* focused = nullptr;  // the node the project window shows

 private:
  void Collect(Node* n, std::vector<Node*>& out) const;
  std::unique_ptr<Node> root_;
  NodeId nextId_ = 1;
};

}  // namespace tl
