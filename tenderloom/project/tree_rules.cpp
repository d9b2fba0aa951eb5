// The project tree's rules: tabs by level, node change, context menu, new, delete and rename of
// nodes, the same-count boxes and the close question.
#include <cstdio>
#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/set_info.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

// A grid's column by its caption, else by its save key; -1.
int SessionColumn(const TreeList& grid, std::string_view name) {
  int c = grid.FindColumnByCaption(name);
  if (c < 0) c = grid.FindColumnBySaveKey(name);
  return c;
}

namespace {

constexpr const char* kUnitNodeText = "单位工程";

bool RegionHidesStandardExport(const std::string& region) {
  return region.find("温州市瓯海区") != std::string::npos ||
         region.find("温州市龙湾区") != std::string::npos;
}

// The checks of a node name: none of / \ : * ? " < > | (one message names them all).
bool ValidateName(IUserIO& io, const std::string& text) {
  for (char c : std::string_view("/\\:*?\"<>|")) {
    if (text.find(c) != std::string::npos) {
      io.Inform(std::string("名称不能输入 / \\ : * ? ") + "\"" + " < > | 等字符!", "提示",
                MsgKind::Warning);
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tabs
// ---------------------------------------------------------------------------------------------

bool TProjectSession::SheetVisibleAt(std::string_view sheet, int level) const {
  IniFile ini(ConfigIniPath(AppPath()));
  if (ini.ReadString("TabControl", sheet, "") != LevelName(level)) return false;
  return ini.ReadBool(TenderSide() ? "ZVisible" : "TVisible", sheet, true);
}

bool TProjectSession::TabVisible(std::string_view sheet) const {
  auto it = TabStates.find(std::string(sheet));
  return it != TabStates.end() && it->second.visible;
}

void TProjectSession::ApplyTabVisibility(TProjectNode* node) {
  if (!node) return;
  Tree.focused = node;
  const std::string level = LevelName(node->level);
  IniFile ini(ConfigIniPath(AppPath()));
  const char* sideSection = TenderSide() ? "ZVisible" : "TVisible";
  for (const TPageInfo& p : ProjectPages()) {
    TTabState& st = TabStates[p.sheet];
    st.visible = ini.ReadString("TabControl", p.sheet, "") == level &&
                 ini.ReadBool(sideSection, p.sheet, true);
    st.caption = ini.ReadString("TabCaption", p.sheet, "");
  }
  auto firstVisible = [&](const char* control) {
    for (const TPageInfo* p : PagesOf(control))
      if (TabStates[p->sheet].visible) {
        ActivePages[control] = p->sheet;
        return;
      }
  };
  if (node->level == 0) {
    firstVisible("pc_AllOrg");
    firstVisible("pc_AllOther");
    firstVisible("pc_AllRCJ");
    ActivePages["pgc_Main"] = "ts_PrjInfo";
  } else if (node->level == 1) {
    firstVisible("pgc_Main");
  } else {
    firstVisible("pc_UnitRCJ");
    firstVisible("pgc_Main");
  }
  if (hooks.PageChanged) hooks.PageChanged();
  NotifyViews();
}

// ---------------------------------------------------------------------------------------------
// Node change
// ---------------------------------------------------------------------------------------------

bool TProjectSession::SwitchNode(TProjectNode* oldNode, TProjectNode* node) {
  if (oldNode && hooks.RefreshNodeFees) hooks.RefreshNodeFees(oldNode);
  if (oldNode && oldNode != node) {
    if (oldNode->level == 1) {
      SaveMonomialNode(oldNode);
    } else if (oldNode->level == 2) {
      if (!SaveSingleNode(oldNode)) {
        Tree.focused = oldNode;
        return false;
      }
      SaveMonomialNode(oldNode->parent);
    }
  }
  if (!node) return true;
  ApplyTabVisibility(node);
  const bool regional = IsRegionalEdition(ctx_.setInfo);
  if (regional && oldNode && hooks.SumRegionalUnitFees) hooks.SumRegionalUnitFees(oldNode);
  if (node->level == 0) {
    GridBinder->SetColumnsFileNo(0);
  } else if (node->level == 1) {
    LoadMonomialNode(node);
    GridBinder->SetColumnsFileNo(0);
  } else if (node->specialty) {
    LocationBoxItems.clear();
    if (regional) {
      LocationBoxItems = {"非市区", "市区一般"};
      if (node->text != "市政土建" && node->text != "市政安装")
        LocationBoxItems.push_back("市区临街");
    }
    GridBinder->SetColumnsFileNo(node->specialty->SpecialtyType);
    LoadSingleNode(node, false);
    LoadMonomialNode(node->parent);
  }
  NotifyViews();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Context menu
// ---------------------------------------------------------------------------------------------

namespace {

// The menu a node's level gives (`tender`: the edition), as NodeContextMenu opens it.
TContextMenuState MenuOfLevel(int level, bool tender, bool bySingle, bool region);

}  // namespace

std::optional<TContextMenuState> TProjectSession::NodeContextMenu(TProjectNode* node) const {
  if (!node || node != Tree.focused || ctx_.IsFinalState()) return std::nullopt;
  return MenuOfLevel(node->level, TenderSide(), ctx_.settings.ImportBySingle,
                     RegionHidesStandardExport(ctx_.setInfo.Region));
}

bool TProjectSession::BidFileImportOffered() const {
  const TProjectNode* root = Tree.Root();
  if (!root || !Tree.focused || ctx_.IsFinalState()) return false;
  const TContextMenuState m = MenuOfLevel(root->level, TenderSide(), ctx_.settings.ImportBySingle,
                                          RegionHidesStandardExport(ctx_.setInfo.Region));
  return m.N8.visible && m.N8.enabled;
}

namespace {

TContextMenuState MenuOfLevel(int level, bool tender, bool bySingle, bool region) {
  TContextMenuState m;
  m.N2.visible = m.XML2.visible = !bySingle;
  m.N8.visible = m.N9.visible = false;
  if (tender) {
    if (level == 0) {
      m.MenNewProgram.enabled = true;
      m.MenNewUnitA.enabled = false;
      m.MenDelNode.enabled = false;
      m.N8.visible = true;
      m.N2.enabled = m.XML2.enabled = true;
    } else if (level == 1) {
      m.MenNewProgram.enabled = m.MenNewUnitA.enabled = m.MenDelNode.enabled = true;
    } else {
      m.MenNewProgram.enabled = false;
      m.MenNewUnitA.enabled = m.MenDelNode.enabled = true;
    }
  } else {
    if (level == 0) {
      m.N2.enabled = m.XML2.enabled = true;
      m.N8.visible = true;
    }
    m.MenNewProgram.visible = m.MenNewUnitA.visible = m.MenDelNode.visible = false;
    m.MenPrjProperty.visible = m.Rename.visible = false;
  }
  if (level == 0 && region) {
    m.N2 = m.XML2 = TMenuItemState{false, false};
  } else if (level == 2 && bySingle) {
    if (region)
      m.N2 = m.XML2 = TMenuItemState{false, false};
    else
      m.N2.visible = m.XML2.visible = true;
  }
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// New nodes
// ---------------------------------------------------------------------------------------------

void TProjectSession::SeedFeeRow(TreeList& grid, const char* countCaption, const std::string& text,
                                 const std::string& guid, TreeListNode* at) {
  GridBinder->SetTreeList(&grid);
  // The project summary lists its units before the rows that add them up (the first row with a
  // variable: 单位工程费用合计, then the other fees and 工程总价); a row given goes before `at`.
  TreeListNode* before = at;
  const int variable = SessionColumn(grid, "变量");
  if (&grid == Grid("TreeList_WorkPrjInfo") && variable >= 0)
    for (size_t i = 0; i < grid.TopCount() && !before; ++i)
      if (grid.Top(i)->Text(size_t(variable)).find_first_not_of(" \t") != std::string::npos)
        before = grid.Top(i);
  if (before) grid.SetFocused(before);
  TreeListNode* row = before ? InsertRow(grid) : AppendRow(grid, false);
  if (!row) return;
  const std::pair<const char*, std::string> cells[] = {
      {countCaption, "1"}, {"内容", text}, {"GUID", guid}, {"FlagLock", "2"}};
  for (const auto& [name, value] : cells) {
    int c = SessionColumn(grid, name);
    if (c >= 0) row->SetText(size_t(c), value);
  }
}

void TProjectSession::KeepOwnChildRows(TreeList& grid, const TProjectNode* node) {
  const bool units = node && node->level == 0 && &grid == Grid("TreeList_WorkPrjInfo");
  if (!node || !(units || (node->level == 1 && &grid == Grid("TreeList_MFee")))) return;
  const int col = SessionColumn(grid, "GUID");
  if (col < 0) return;
  // A child's row is known by its id: a specialty's file id, a unit's id.
  auto idOf = [units](const TProjectNode& c) -> std::string {
    if (units) return c.unit ? c.unit->UnitId : std::string();
    return c.specialty ? c.specialty->FileId : std::string();
  };
  std::set<std::string> own, shown;
  // A child without an id cannot be told by its row: the rows stay as they are.
  for (const auto& c : node->children)
    if (idOf(*c).empty()) return;
  for (const auto& c : node->children) own.insert(idOf(*c));
  std::vector<TreeListNode*> foreign;
  for (TreeListNode* row : grid.PreOrder()) {
    const std::string guid = row->Text(size_t(col));
    if (guid.empty()) continue;
    // The first row of each own child stays; another's row, or a second one, goes.
    if (!own.count(guid) || !shown.insert(guid).second) foreign.push_back(row);
  }
  for (auto it = foreign.rbegin(); it != foreign.rend(); ++it) grid.Delete(*it);
  // A child without a row gets one in its place in the tree: before the row of the next child
  // that has one (none: where the rows of the children end).
  const auto& children = node->children;
  bool seeded = false;
  for (size_t i = 0; i < children.size(); ++i) {
    const std::string id = idOf(*children[i]);
    if (id.empty() || shown.count(id)) continue;
    TreeListNode* at = nullptr;
    for (size_t j = i + 1; j < children.size() && !at; ++j)
      if (shown.count(idOf(*children[j])))
        at = FindNodeByText(grid, size_t(col), idOf(*children[j]));
    SeedFeeRow(grid, units ? "相同栋数" : "相同工程数", children[i]->text, id, at);
    shown.insert(id);
    seeded = true;
  }
  // The summary's rows are numbered 1 to n without a gap.
  if (units && (seeded || !foreign.empty()) && grid.First())
    TTreeListRW::RenumberSequence(grid.First());
}

bool TProjectSession::AddTreeNode(int Kind, TProjectNode* node,
                                  std::unique_ptr<TUnitAttri> specialtyRecord,
                                  std::unique_ptr<TProgramAttri> unitRecord, int specialtyType,
                                  std::string& Message) {
  TProjectNode* added = nullptr;
  bool ok = true;
  try {
    if (!node) throw std::runtime_error("no node");
    if (Kind == 1) {
      if (!unitRecord) throw std::runtime_error("no record");
      if (node->level == 2) node = node->parent;  // from a specialty: its unit's level
      const std::string guid = unitRecord->UnitId;
      // The node shows the record's name (a unit a file brings is named by the file).
      const std::string text = unitRecord->UnitName.empty() ? kUnitNodeText : unitRecord->UnitName;
      added = Tree.AddUnit(text, std::move(unitRecord));
      if (!added) throw std::runtime_error("tree");
      // Every unit grid starts empty, so a missing template never leaves the previous unit's
      // rows in the new one.
      ClearUnitGrids();
      for (const TTemplateUse& t : UnitTemplates()) LoadTemplate(*Grid(t.grid), t.file);
      unitGridsOwner_ = guid;  // the unit grids hold the new unit's rows: its templates
      Tree.focused = added;
      SeedFeeRow(*Grid("TreeList_WorkPrjInfo"), "相同栋数", added->text, guid);
      // The unit boxes show the new unit's own record: its name, one building and no bid
      // total yet (not the total of the unit shown before).
      ShowUnitEdits(*added->unit);
    } else if (Kind == 2) {
      if (!specialtyRecord) throw std::runtime_error("no record");
      TProjectNode* unit = node->level == 1 ? node : node->level == 2 ? node->parent : nullptr;
      if (!unit) throw std::runtime_error("no unit");
      specialtyRecord->SpecialtyType = specialtyType;
      const std::string text = specialtyRecord->SpecialtyName;
      const std::string guid = specialtyRecord->FileId;
      const uint8_t priceMode = specialtyRecord->PriceMode;
      added = Tree.AddSpecialty(unit, text, std::move(specialtyRecord));
      if (!added) throw std::runtime_error("tree");
      ClearSpecialtyGrids();
      cd_RCJ.Clear();
      for (const TTemplateUse& t : SpecialtyTemplates(specialtyType))
        LoadTemplate(*Grid(t.grid), t.file);
      // The specialty grids, the bill's too, hold the new node's rows: its templates.
      specialtyGridsOwner_ = billGridOwner_ = guid;
      Tree.focused = added;
      SeedFeeRow(*Grid("TreeList_MFee"), "相同工程数", added->text, guid);
      // The name box shows the node's own name (a numbered one, or a file's), so leaving the
      // box keeps it.
      NodeEdits.specialtyName = text;
      NodeEdits.specialtySameCount = 1;
      NodeEdits.unitPriceMode = priceMode == 0;
    } else {
      throw std::runtime_error("kind");
    }
  } catch (const std::exception&) {
    Message = "创建失败！";
    ok = false;
  }
  if (added) {
    ApplyTabVisibility(added);
    if (Kind == 2) GridBinder->SetColumnsFileNo(specialtyType);
    if (hooks.CollectNodeFees) hooks.CollectNodeFees(added);
  }
  SectionModified = Kind == 2;
  NotifyViews();
  return ok;
}

namespace {

// The name a new child of `parent` is offered: `base`, or, taken by a sibling, `base` with the
// first number from 2 no sibling uses yet (a second 建筑 becomes 建筑2, a third 建筑3), so that
// the children of one node are told apart by their names.
std::string FreeChildName(const TProjectNode& parent, const std::string& base) {
  auto taken = [&parent](const std::string& name) {
    for (const auto& c : parent.children)
      if (c->text == name) return true;
    return false;
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + std::to_string(n);
  return name;
}

}  // namespace

TProjectNode* TProjectSession::NewUnitNode() {
  CommitCurrentNode();
  auto record = std::make_unique<TProgramAttri>();
  record->SameCount = 1;
  record->UnitId = TTreeListRW::NewGUIDString();
  // The record's name and the node's text start the same, so the index file and the tree
  // agree before the first rename too; a second new unit is 单位工程2.
  record->UnitName = FreeChildName(*Tree.Root(), kUnitNodeText);
  TProjectNode* focused = Tree.focused ? Tree.focused : Tree.Root();
  const size_t before = Tree.UnitCount();
  std::string message;
  if (!AddTreeNode(1, focused, nullptr, std::move(record), -1, message)) {
    io_.Inform(message, "提示", MsgKind::Warning);
    return nullptr;
  }
  return Tree.UnitCount() > before ? Tree.Unit(Tree.UnitCount() - 1) : nullptr;
}

TProjectNode* TProjectSession::NewSpecialtyNode(int t) {
  if (t < 1 || t > 7) return nullptr;  // dialog cancelled
  CommitCurrentNode();
  TProjectNode* focused = Tree.focused;
  if (!focused || focused->level == 0) return nullptr;
  TProjectNode* unit = focused->level == 1 ? focused : focused->parent;
  auto record = std::make_unique<TUnitAttri>();
  record->FileId = TTreeListRW::NewGUIDString();
  record->SameCount = 1;
  record->PriceMode = 0;
  record->SpecialtyName = FreeChildName(*unit, DisciplineName(t));
  std::string message;
  const bool ok = AddTreeNode(2, unit, std::move(record), nullptr, t, message);
  if (!ok) {
    io_.Inform(message, "提示", MsgKind::Warning);
    return nullptr;
  }
  TProjectNode* added = unit->children.empty() ? nullptr : unit->children.back().get();
  if (ctx_.settings.UpDateOrgCode && added) UpDateOrgCode(t);
  return added;
}

void TProjectSession::UpDateOrgCode(int t) {
  auto paired = [t](int other) {
    if (other == t) return true;
    auto pair = [](int a, int b, int x, int y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(t, other, 1, 2) || pair(t, other, 4, 5);
  };
  int n = 0;
  for (TProjectNode* node : Tree.PreOrder())
    if (node->level == 2 && node->specialty && paired(node->specialty->SpecialtyType)) ++n;
  std::string iniPath = AppPath() + "组织措施编码检查.ini";
  if (auto p = FindFileNoCase(AppPath(), "组织措施编码检查.ini")) iniPath = *p;
  IniFile ini(iniPath);
  std::vector<std::string> codes;
  SplitText(ini.ReadString("Org", std::to_string(t), ""), ';', codes);
  TreeList* grid = Grid("TreeList_Unit_Measure_Org");
  if (!grid) return;
  const int varCol = SessionColumn(*grid, "变量");
  const int codeCol = SessionColumn(*grid, "序号");
  if (varCol < 0 || codeCol < 0) return;
  for (TreeListNode* row : grid->PreOrder()) {
    const std::string var = TrimControlsAndSpaces(row->Text(size_t(varCol)));
    if (var.empty()) continue;
    bool listed = false;
    for (const std::string& c : codes) listed = listed || TrimControlsAndSpaces(c) == var;
    if (!listed) continue;
    // Character positions are those of the stored (GBK) text.
    const std::string code = Utf8ToGbk(TrimControlsAndSpaces(row->Text(size_t(codeCol))));
    if (code.size() <= 9) continue;
    int64_t serial = 0;
    if (!TryStrToInt(code.substr(9, 3), serial)) continue;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(serial + n - 1));
    row->SetText(size_t(codeCol), GbkToUtf8(code.substr(0, 9)) + digits);
  }
  NotifyViews();
}

// ---------------------------------------------------------------------------------------------
// Delete and rename
// ---------------------------------------------------------------------------------------------

namespace {

// Deletes the row of `grid` whose GUID cell is `guid` and renumbers from the row after it.
void DeleteFeeRow(TreeList& grid, const std::string& guid) {
  const int col = SessionColumn(grid, "GUID");
  if (col < 0 || guid.empty()) return;
  TreeListNode* row = FindNodeByText(grid, size_t(col), guid);
  if (!row) return;
  TreeListNode* next = row->NextSibling();
  grid.Delete(row);
  if (next) TTreeListRW::RenumberSequence(next);
}

}  // namespace

bool TProjectSession::AskDeleteNode(TProjectNode* node) {
  if (!node || node->level == 0) return false;
  const std::string name = node->text;
  if (node->level == 1) {
    const bool hasChildren = !node->children.empty();
    const std::string q = hasChildren ? "将一起删除[" + name + "]存在的专业工程,确定删除"
                                      : "将删除[" + name + "],确定删除";
    if (!io_.AskYesNo(q, "确认删除")) return false;
    DeletedNodeFiles.push_back(node->unit->UnitId);
    for (auto& c : node->children)
      if (c->specialty) DeletedNodeFiles.push_back(c->specialty->FileId);
    DeleteFeeRow(*Grid("TreeList_WorkPrjInfo"), node->unit->UnitId);
  } else {
    if (!io_.AskYesNo("确定删除[" + name + "]? ", "确认删除")) return false;
    DeletedNodeFiles.push_back(node->specialty->FileId);
    DeleteFeeRow(*Grid("TreeList_MFee"), node->specialty->FileId);
    SaveMonomialNode(node->parent);
  }
  if (Tree.focused == node || (Tree.focused && Tree.focused->parent == node))
    Tree.focused = nullptr;
  TProjectNode* parent = node->parent;
  Tree.Remove(node);
  if (!Tree.focused) Tree.focused = Tree.Root();
  // The totals above the deleted node follow at once, as they follow a new one: the parent's
  // fee table (a unit's) and the project summary add up the children that are left.
  if (hooks.RecomputeFeesFrom) hooks.RecomputeFeesFrom(parent);
  ReloadCurrentNode();
  ApplyTabVisibility(Tree.focused);
  NotifyViews();
  return true;
}

bool TProjectSession::NodeRenameAllowed() const {
  return TenderSide();
}

std::optional<std::string> TProjectSession::ValidateNodeName(TProjectNode* node, std::string text) {
  if (!node) return std::nullopt;
  text = TrimControlsAndSpaces(text);
  if (text.empty()) text = node->text;
  if (!ValidateName(io_, text)) return std::nullopt;
  if (node->level == 0) {
    if (TreeList* info = Grid("TreeList_ProjectInfo")) {
      const int var = SessionColumn(*info, "变量");
      const int content = SessionColumn(*info, "内容");
      if (var >= 0 && content >= 0)
        if (TreeListNode* row = FindNodeByText(*info, size_t(var), "Prj_ProjectName"))
          row->SetText(size_t(content), text);
    }
    node->project->ProjectName = text;
    Caption = text;
  } else if (node->level == 1) {
    // What leaving the unit's name boxes does: the summary row, the record and the boxes.
    NodeEdits.unitName = text;
    if (TreeList* sum = Grid("TreeList_WorkPrjInfo")) {
      const int g = SessionColumn(*sum, "GUID"), c = SessionColumn(*sum, "内容");
      if (g >= 0 && c >= 0)
        if (TreeListNode* row = FindNodeByText(*sum, size_t(g), node->unit->UnitId))
          row->SetText(size_t(c), text);
    }
    node->unit->UnitName = text;
  } else {
    NodeEdits.specialtyName = text;
    if (TreeList* fee = Grid("TreeList_MFee")) {
      const int g = SessionColumn(*fee, "GUID"), c = SessionColumn(*fee, "内容");
      if (g >= 0 && c >= 0)
        if (TreeListNode* row = FindNodeByText(*fee, size_t(g), node->specialty->FileId))
          row->SetText(size_t(c), text);
    }
    node->specialty->SpecialtyName = text;
  }
  node->text = text;
  NotifyViews();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Same-count boxes, closing
// ---------------------------------------------------------------------------------------------

bool TProjectSession::SameCountKeyAccepted(char32_t key) {
  return (key >= U'0' && key <= U'9') || key == U'\b';
}

std::string TProjectSession::StoreSameCount(const std::string& text, bool specialtyBox) {
  int64_t v = 0;
  if (!TryStrToInt(TrimControlsAndSpaces(text), v) || v <= 0) v = 1;
  if (v > INT32_MAX) v = INT32_MAX;
  TProjectNode* n = Tree.focused;
  int32_t* count = n && n->unit        ? &n->unit->SameCount
                   : n && n->specialty ? &n->specialty->SameCount
                                       : nullptr;
  const bool changed = count && *count != int32_t(v);
  if (count) *count = int32_t(v);
  if (specialtyBox)
    NodeEdits.specialtySameCount = int(v);
  else
    NodeEdits.unitSameCount = std::to_string(v);
  FeeModified = true;
  // The totals above the node follow the count at once, the 工程总价 with them when it was
  // their sum (a typed one stays), as after a deleted node.
  if (changed && hooks.RecomputeFeesFrom) hooks.RecomputeFeesFrom(n);
  return std::to_string(v);
}

TCloseAnswer TProjectSession::AskClose() {
  if (ctx_.IsFinalState()) return TCloseAnswer::CloseWithoutSaving;
  // Working files an import could not put back cannot be saved: closing without saving keeps
  // the last saved project file whole.
  if (!putBackFailed_.empty()) {
    return io_.AskYesNo("导入时工程的工作文件未能全部恢复（" + JoinedParts(putBackFailed_) +
                            "），当前工程不能保存。是否不保存而关闭工程？上次保存的工程文件"
                            "没有改动。",
                        "提示")
               ? TCloseAnswer::CloseWithoutSaving
               : TCloseAnswer::KeepOpen;
  }
  // Right after a save there is nothing to save: the project file holds all of it.
  if (UnchangedSinceSave()) return TCloseAnswer::CloseWithoutSaving;
  switch (io_.AskYesNoCancel("是否保存 [" + Caption + "] 工程？", "提示")) {
    case Answer::Yes:
      if (!hooks.SaveProjectForClose) {
        io_.Inform("保存工程的功能尚未提供，工程未保存。", "提示", MsgKind::Warning);
        return TCloseAnswer::KeepOpen;
      }
      return hooks.SaveProjectForClose() ? TCloseAnswer::CloseSaved : TCloseAnswer::KeepOpen;
    case Answer::No:
      return TCloseAnswer::CloseWithoutSaving;
    default:
      return TCloseAnswer::KeepOpen;
  }
}

void TProjectSession::ClearWorkingFiles() {
  // A link, another user's file or a file bound at a place of the program's files is not the
  // program's to remove: the save refused to write through it, and the close leaves it as well,
  // in the work folder and in its Temp/.
  ClearFolderKeepingNotOwn(WorkDir(), AppPath());
  const std::string extra = AppPath() + "TempDir/";
  // Only the program's own: a link or another user's folder in its place is left as it is, and
  // so is a file in it that an open refused to copy over.
  RemoveStagingFolder(extra, AppPath());
  ctx_.OpenedFilePath.clear();
}

}  // namespace tl
