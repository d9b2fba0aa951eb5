#include "tenderloom/ui/widgets/view_folds.h"

#include "tenderloom/ui/widgets/tree_list_model.h"

#include <memory>

namespace tl {

namespace {

std::vector<size_t> PlaceOf(const TreeListNode* n) {
  std::vector<size_t> place;
  for (; n; n = n->Parent()) place.insert(place.begin(), n->Index());
  return place;
}

}  // namespace

void KeepFoldsThroughResets(QTreeView& view, TTreeListModel& model) {
  struct Open {
    std::vector<TreeListNode*> rows;
    uint64_t removals = 0;
    bool taken = false;
  };
  auto open = std::make_shared<Open>();
  // Before the reset the view's open rows are among the model's persistent indexes, and the
  // grid still holds the rows they point at.
  QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &view, [&view, &model, open] {
    open->rows.clear();
    open->removals = model.Grid().Removals();
    open->taken = true;
    for (TreeListNode* n : model.PersistentRows())
      if (n->HasChildren() && view.isExpanded(model.IndexOf(n, 0))) open->rows.push_back(n);
  });
  QObject::connect(&model, &QAbstractItemModel::modelReset, &view, [&view, &model, open] {
    std::vector<TreeListNode*> rows;
    rows.swap(open->rows);
    const bool same = open->taken && model.Grid().Removals() == open->removals;
    open->taken = false;
    if (!same) return;  // rows were taken away: the pointers may name other rows now
    for (TreeListNode* n : rows)
      if (n->HasChildren()) view.setExpanded(model.IndexOf(n, 0), true);
  });
}

TViewFolds TViewFolds::Take(const QTreeView& view, const TTreeListModel& model, const KeyOf& key) {
  TViewFolds folds;
  for (TreeListNode* n : model.Grid().PreOrder()) {
    if (!n->HasChildren()) continue;
    const bool open = view.isExpanded(model.IndexOf(n, 0));
    if (const std::string k = key ? key(*n) : std::string(); !k.empty()) folds.byKey_[k] = open;
    folds.byPlace_[PlaceOf(n)] = open;
  }
  return folds;
}

void TViewFolds::Apply(QTreeView& view, const TTreeListModel& model, const KeyOf& key) const {
  std::vector<std::pair<TreeListNode*, std::string>> divisions;
  bool anyKnown = false;  // some division came back under its identity
  for (TreeListNode* n : model.Grid().PreOrder()) {
    if (!n->HasChildren()) continue;
    divisions.emplace_back(n, key ? key(*n) : std::string());
    anyKnown = anyKnown || byKey_.count(divisions.back().second) > 0;
  }
  for (const auto& [n, k] : divisions) {
    if (anyKnown) {
      // The rows kept their identities: one the grid did not hold before is new.
      if (const auto known = byKey_.find(k); known != byKey_.end())
        view.setExpanded(model.IndexOf(n, 0), known->second);
      continue;
    }
    // Every row made anew (or none has an identity): as the division in its place was.
    if (const auto there = byPlace_.find(PlaceOf(n)); there != byPlace_.end())
      view.setExpanded(model.IndexOf(n, 0), there->second);
  }
}

}  // namespace tl
