#pragma once
// Which divisions (rows with child rows) a tree grid's view shows open and which folded, taken
// before the grid is filled anew and given back after: a reload builds new rows, and a view
// shows every row it has not been told to open folded.
//
// A row is known by its identity, `key` (a GUID), when the rows kept theirs (some division of
// the grid now has one the grid held before); when every row was made anew (a sheet imported
// again gives new GUIDs) or the grid shows none, by its position (the sibling indexes from the
// top). A division that was not there before is left as the view shows a new row.
#include <QTreeView>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"

namespace tl {

class TTreeListModel;

// Keeps what `view` shows open through every reset of `model` that leaves the grid's rows in
// place: the grid's painting lock (BeginUpdate/EndUpdate: a page shown again binds its detail
// grid, a row added or deleted renumbers the 序号 column) and column changes reset the model,
// and a reset view shows every row folded. The rows open before the reset are opened again when
// no row was taken away meanwhile (TreeList::Removals); a grid filled anew (a node's rows
// loaded, an import) shows as the view shows new rows, or as TViewFolds gives them back.
void KeepFoldsThroughResets(QTreeView& view, TTreeListModel& model);

class TViewFolds {
 public:
  using KeyOf = std::function<std::string(const TreeListNode&)>;  // "" when the row has none

  // The view's divisions as it shows them now; `key` may be empty.
  static TViewFolds Take(const QTreeView& view, const TTreeListModel& model, const KeyOf& key);
  bool Empty() const { return byKey_.empty() && byPlace_.empty(); }
  // Opens or folds each division of the grid now shown that was there when taken.
  void Apply(QTreeView& view, const TTreeListModel& model, const KeyOf& key) const;

 private:
  std::map<std::string, bool> byKey_;
  std::map<std::vector<size_t>, bool> byPlace_;
};

}  // namespace tl
