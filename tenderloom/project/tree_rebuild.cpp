#include "tenderloom/project/tree_rebuild.h"

#include <utility>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

int SessionColumn(const TreeList& grid, std::string_view name);  // tree_rules.cpp

std::vector<TReplacedRows> TTreeRebuild::Replaced() const {
  std::vector<TReplacedRows> out;
  for (size_t i = 0; i < s_.Tree.UnitCount(); ++i) out.push_back(RowsOfUnit(s_, *s_.Tree.Unit(i)));
  return out;
}

void TTreeRebuild::Rebuild(const std::vector<TRebuiltNode>& nodes, IUserIO& io) {
  focused_ = s_.Tree.focused;
  deletedFiles_ = s_.DeletedNodeFiles.size();
  tabs_ = s_.TabStates;
  pages_ = s_.ActivePages;
  columnsFileNo_ = s_.GridBinder->ColumnsFileNo;
  shownGrid_ = s_.GridBinder->GetTreeList();
  rebuilt_ = true;
  TreeList* summary = s_.Grid("TreeList_WorkPrjInfo");
  TProjectNode* root = s_.Tree.Root();
  while (s_.Tree.UnitCount() > 0) {
    TProjectNode* unit = s_.Tree.Unit(0);
    s_.DeletedNodeFiles.push_back(unit->unit->UnitId);
    for (auto& c : unit->children)
      if (c->specialty) s_.DeletedNodeFiles.push_back(c->specialty->FileId);
    const int col = summary ? SessionColumn(*summary, "GUID") : -1;
    if (TreeListNode* row =
            col >= 0 ? FindNodeByText(*summary, size_t(col), unit->unit->UnitId) : nullptr) {
      TreeListNode* next = row->NextSibling();
      summary->Delete(row);
      if (next) TTreeListRW::RenumberSequence(next);
    }
    units_.push_back(std::move(root->children.front()));
    root->children.erase(root->children.begin());
  }
  s_.Tree.focused = root;
  for (const TRebuiltNode& n : nodes) {
    std::string message;
    bool ok = true;
    if (n.unit) {
      s_.CommitCurrentNode();
      auto record = std::make_unique<TProgramAttri>();
      record->UnitName = n.name;
      record->SameCount = 1;
      record->UnitId = TTreeListRW::NewGUIDString();
      ok = s_.AddTreeNode(1, s_.Tree.Root(), nullptr, std::move(record), -1, message);
    } else {
      // A kind the program does not know makes no specialty (the import refuses such a file
      // before the rebuild).
      if (*DisciplineName(n.kind) == '\0') continue;
      TProjectNode* parent = s_.Tree.focused;
      if (parent && parent->level == 2) parent = parent->parent;
      if (!parent || parent->level != 1) continue;
      s_.CommitCurrentNode();
      auto record = std::make_unique<TUnitAttri>();
      record->SpecialtyName = n.name;
      record->SameCount = 1;
      record->SpecialtyType = n.kind;
      record->FileId = TTreeListRW::NewGUIDString();
      ok = s_.AddTreeNode(2, parent, std::move(record), nullptr, n.kind, message);
    }
    if (!ok) io.Inform("创建失败！", "提示", MsgKind::Warning);
  }
  newFocus_ = s_.Tree.focused;
  s_.SaveGridsToTemp();
  s_.CommitCurrentNode();
  s_.ApplyTabVisibility(s_.Tree.focused);
}

void TTreeRebuild::ShowAsItWas() {
  if (!rebuilt_) return;
  // The new nodes loaded their templates into the shared grids (and bound their fee grids): the
  // node the user was on fills them again, the page's grid with them. Its files stay until the
  // next save, so this reads nothing the import wrote. That node is no longer in the tree: the
  // focus rests on the root, whose grids no commit takes for a node's.
  s_.Tree.focused = s_.Tree.Root();
  s_.GridBinder->SetTreeList(shownGrid_);
  s_.ReloadNode(focused_);
}

bool TTreeRebuild::Kept() {
  if (!rebuilt_) return false;
  if (newFocus_) s_.Tree.focused = newFocus_;
  return true;
}

void TTreeRebuild::PutBack() {
  if (!rebuilt_) return;
  rebuilt_ = false;
  TProjectNode* root = s_.Tree.Root();
  for (const auto& unit : root->children) {
    madeParts_[unit->unit->UnitId] = "单位工程“" + unit->text + "”";
    for (const auto& c : unit->children)
      if (c->specialty)
        madeParts_[c->specialty->FileId] = "专业工程“" + unit->text + "/" + c->text + "”";
  }
  root->children.clear();
  for (auto& u : units_) root->children.push_back(std::move(u));
  units_.clear();
  newFocus_ = nullptr;
  s_.Tree.focused = focused_ ? focused_ : root;
  s_.DeletedNodeFiles.resize(deletedFiles_);
  s_.TabStates = tabs_;
  s_.ActivePages = pages_;
  s_.GridBinder->SetColumnsFileNo(columnsFileNo_);
  s_.Tree.RebuildLists();
  s_.ForgetGridsOfGoneNodes();
}

std::string TTreeRebuild::PartOf(const std::string& fileName) const {
  auto it = madeParts_.find(fileName);
  return it == madeParts_.end() ? std::string() : it->second;
}

THeldViews::THeldViews(TSessionHooks& hooks)
    : hooks_(hooks),
      views_(std::exchange(hooks.ViewsChanged, nullptr)),
      page_(std::exchange(hooks.PageChanged, nullptr)) {}

THeldViews::~THeldViews() {
  hooks_.ViewsChanged = std::move(views_);
  hooks_.PageChanged = std::move(page_);
}

}  // namespace tl
