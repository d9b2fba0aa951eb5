#pragma once
// The tender side's rebuild of the project tree before a bid file of the cost product is
// imported (导入造价枢纽接口数据, 确定 at "是否自动创建工程树…"): every unit project goes, and the
// file's groups and items become the new units and specialties. The old units are kept aside
// until the import is known to be kept: a failed or declined import puts them back as they were,
// with the focus, tabs and page the user had.
//
//   TTreeRebuild rebuild(session);
//   replaced = rebuild.Replaced();   // what the units hold, asked with the import's question
//   rebuild.Rebuild(nodes, io);      // the new tree, its nodes' files made
//   ...the import writes the new nodes' files...
//   rebuild.ShowAsItWas();           // the grids hold the old rows while the question is up
//   then Kept() when the import is kept, or PutBack() when it is put back.
//
// While the question is up the focus is on the root: the grids hold the rows of a node that is
// no longer in the tree, and no commit may take them for a new node's.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/project/project_session.h"
#include "tenderloom/project/replaced_rows.h"

namespace tl {

class IUserIO;

// One node a rebuild makes, in the file's order: a unit project, or a specialty project of kind
// `kind` under the unit before it.
struct TRebuiltNode {
  bool unit = false;
  std::string name;
  int kind = 0;
};

class TTreeRebuild {
 public:
  explicit TTreeRebuild(TProjectSession& s) : s_(s) {}
  TTreeRebuild(const TTreeRebuild&) = delete;
  TTreeRebuild& operator=(const TTreeRebuild&) = delete;

  // What each unit of the tree holds beyond what a new unit starts with, counted from the
  // working files the grids were just committed into (call before Rebuild).
  std::vector<TReplacedRows> Replaced() const;
  // Takes every unit project out of the tree (their files noted for deletion at the next save,
  // as a deletion by hand does, and their summary rows deleted) and makes `nodes`; a specialty
  // of a kind the program does not know is passed over. The new nodes' files are written.
  void Rebuild(const std::vector<TRebuiltNode>& nodes, IUserIO& io);
  // The grids filled again with the rows of the node the user was on (from its working files,
  // which stay until the next save), with the focus on the root meanwhile.
  void ShowAsItWas();
  // The import is kept: the focus goes back to the node the rebuild ended on. False when no
  // tree was rebuilt.
  bool Kept();
  // Undoes Rebuild: the new units go, the old ones come back in their place with the focus,
  // tabs and pages they had; the caller reloads the grids once the files are restored. Nothing
  // when Rebuild has not run.
  void PutBack();
  // "单位工程“一号楼”" or "专业工程“一号楼/土建”" for the file of a node the rebuild made and
  // PutBack took away again; "" for any other file.
  std::string PartOf(const std::string& fileName) const;

 private:
  TProjectSession& s_;
  bool rebuilt_ = false;
  std::vector<std::unique_ptr<TProjectNode>> units_;  // the old units, while taken out
  TProjectNode* focused_ = nullptr;                   // the old focus
  TProjectNode* newFocus_ = nullptr;                  // where the rebuild ended
  size_t deletedFiles_ = 0;                           // DeletedNodeFiles' length before the rebuild
  std::map<std::string, TTabState> tabs_;
  std::map<std::string, std::string> pages_;
  // The column layout (by discipline) the grids were bound with: the new specialties switch it.
  int columnsFileNo_ = 0;
  TreeList* shownGrid_ = nullptr;                 // the grid of the page the user was on
  std::map<std::string, std::string> madeParts_;  // the parts PutBack took away, by file
};

// Holds the window's views (tree, tabs, visible page) as they are while the session changes
// under them; they are shown again when the hold ends and someone refreshes them.
class THeldViews {
 public:
  explicit THeldViews(TSessionHooks& hooks);
  ~THeldViews();
  THeldViews(const THeldViews&) = delete;
  THeldViews& operator=(const THeldViews&) = delete;

 private:
  TSessionHooks& hooks_;
  std::function<void()> views_, page_;
};

}  // namespace tl
