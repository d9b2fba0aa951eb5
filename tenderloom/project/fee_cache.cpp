#include "tenderloom/project/fee_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "tenderloom/base/folder_rules.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

constexpr const char* kSummaryGrid = "TreeList_WorkPrjInfo";
constexpr const char* kUnitGrid = "TreeList_MFee";
constexpr const char* kSpecialtyGrid = "TreeList_QF";

double TextNumber(std::string_view t) {
  double v;
  return TryStrToFloat(t, v) ? v : 0.0;
}

// The fee-table columns the roll-up uses, from a grid's binding (-1 when unbound).
struct FeeCols {
  int var, price, count, total, guid, formula, civil, rule, limited, test;
  FeeCols(const TProjectSession& s, const char* grid)
      : var(FeeColumnOf(s, grid, &FetchFeeColumns::VariableColumn)),
        price(FeeColumnOf(s, grid, &FetchFeeColumns::UnitQuoteColumn)),
        count(FeeColumnOf(s, grid, &FetchFeeColumns::SameCountColumn)),
        total(FeeColumnOf(s, grid, &FetchFeeColumns::TotalColumn)),
        guid(FeeColumnOf(s, grid, &FetchFeeColumns::GuidColumn)),
        formula(FeeColumnOf(s, grid, &FetchFeeColumns::InnerFormulaColumn)),
        civil(FeeColumnOf(s, grid, &FetchFeeColumns::InstallCivilFeeColumn)),
        rule(FeeColumnOf(s, grid, &FetchFeeColumns::StatutoryFeeColumn)),
        limited(FeeColumnOf(s, grid, &FetchFeeColumns::ProvisionalPriceColumn)),
        test(FeeColumnOf(s, grid, &FetchFeeColumns::TestFeeColumn)) {}
};

std::string Cell(const TreeListNode* n, int col) { return col >= 0 ? n->Text(size_t(col)) : ""; }
void Put(TreeListNode* n, int col, Value v) {
  if (col >= 0) n->Set(size_t(col), std::move(v));
}

TProjectNode* Focused(TProjectSession& s) { return s.Tree.focused; }

// The unit's total into its record, and into the unit page's 投标总价 box when the page shows
// that unit (the focused unit, or the unit of the focused specialty): the box follows the total
// whenever the summary's row does. A stored text that reads as the same number stays as it is
// (another program writes 34749.20 where this one writes 34749.2): a roll-up that changed no
// total changes no record, and 关闭 has nothing to ask.
void StoreUnitFee(TProjectSession& s, TProjectNode& node, double total) {
  if (!node.unit) return;
  TProgramAttri& unit = *node.unit;
  double stored = 0;
  if (!TryStrToFloat(unit.UnitFee, stored) || FloatToStr(stored) != FloatToStr(total))
    unit.UnitFee = FloatToStr(total);
  const TProjectNode* focused = s.Tree.focused;
  if (focused && (focused == &node || focused->parent == &node)) s.NodeEdits.unitFee = unit.UnitFee;
}

// Reads the fee section of a node file into `scratch`. `file` empty: no file, false.
template <class Container>
bool ReadFeeSection(Container& c, const std::string& file, TLHFile& section, TreeList& scratch,
                    std::string& error) {
  if (file.empty()) {
    error = "The node has no section file yet.";
    return false;
  }
  c.SetFileName(file);
  if (!c.ReadDirectory()) {
    error = c.LastError();
    return false;
  }
  if (!section.LoadToTreeList(scratch)) {
    error = section.LastError();
    return false;
  }
  return true;
}

// The node whose id (the root's ProjectId, a unit's UnitId, a specialty's FileId) is `id`: the
// first in tree order; null for an empty id or none.
TProjectNode* NodeOfId(const TProjectTree& tree, const std::string& id) {
  if (id.empty()) return nullptr;
  for (TProjectNode* n : tree.PreOrder()) {
    const std::string* nid = n->project     ? &n->project->ProjectId
                             : n->unit      ? &n->unit->UnitId
                             : n->specialty ? &n->specialty->FileId
                                            : nullptr;
    if (nid && *nid == id) return n;
  }
  return nullptr;
}

const char* FeeGridOf(const TProjectNode* node) {
  return node->level == 0 ? kSummaryGrid : node->level == 1 ? kUnitGrid : kSpecialtyGrid;
}

// Whether the window shows `node`'s fee table in its grid: the summary always, the node
// `current` (the focused one, or the node being left on a node change), and the unit of the
// focused specialty.
bool FeeTableOnDisplay(TProjectSession& s, const TProjectNode* node, const TProjectNode* current) {
  const TProjectNode* focused = s.Tree.focused;
  return node->level == 0 || node == current ||
         (node->level == 1 && focused && focused->parent == node);
}

// The fee tables of node files a command holds in memory (THeldFeeTables), by node file: the
// table as the command's roll-ups and typed totals left it, and whether one of them changed it.
struct HeldFeeTable {
  bool unit = false;
  bool changed = false;
  std::unique_ptr<TreeList> rows;
  // The calculation's corrected file, left in its check folder: what the node file is to hold,
  // with the table's changes, when the holding ends.
  std::string corrected;
};
struct HeldFeeTables {
  // The tables are held from Hold on; before it only the corrected unit files are.
  bool holding = false;
  std::map<std::string, HeldFeeTable> byFile;
  std::string checkFolder;  // holding corrected files, removed when the holding ends
  // What reads the node files themselves (the regional four-fee totals), run once they are
  // written.
  std::vector<std::function<void()>> afterWrite;
};
// The held tables of each session holding them (the window's commands run on one thread).
std::map<const TProjectSession*, HeldFeeTables>& HeldBySession() {
  static std::map<const TProjectSession*, HeldFeeTables> held;
  return held;
}
HeldFeeTables* HeldOf(const TProjectSession& s) {
  auto& all = HeldBySession();
  const auto it = all.find(&s);
  return it == all.end() ? nullptr : &it->second;
}

// Writes one fee table into its node file: only a file whose bytes change is written.
bool SaveFeeSection(TProjectSession& s, const std::string& file, bool unit, TreeList& rows,
                    std::string& error) {
  if (unit) {
    TLHMonomialFile f;
    f.AssignColumns(s.Slots().MonomialFileColumns());
    f.SetFileName(file);
    if (f.ReadDirectory() && f.SaveSection(f.MFee, rows)) return true;
    error = f.LastError();
    return false;
  }
  TLHSingleFile f;
  f.AssignColumns(s.Slots().SingleFileColumns());
  f.SetFileName(file);
  if (f.ReadDirectory() && f.SaveSection(f.QF, rows)) return true;
  error = f.LastError();
  return false;
}

// A node's fee table for the length of one call: its grid when the window shows it, else the fee
// section of its node file in a scratch grid, which Save writes back into the file. While a
// command holds the fee tables (THeldFeeTables) the scratch grid is the held one: read from the
// file once, and Save only notes that it changed.
class TNodeFeeTable {
 public:
  TNodeFeeTable(TProjectSession& s, TProjectNode* node, const TProjectNode* current)
      : s_(s), name_(FeeGridOf(node)) {
    TreeList* grid = s.Grid(name_);
    if (!grid) {
      error_ = std::string("The window has no grid ") + name_ + ".";
      return;
    }
    if (FeeTableOnDisplay(s, node, current)) {
      rows_ = grid;
      return;
    }
    unit_ = node->level == 1;
    file_ = unit_ ? s.GetMonomialFileName(node) : s.GetNodeFileName(node);
    HeldFeeTables* held = HeldOf(s);
    std::string source = file_;
    if (held) {
      // A unit file the calculation corrected is read from the correction until it is written.
      if (const auto it = unit_ ? held->byFile.find(s.WorkingCopyPlace(node->unit->UnitId))
                                : held->byFile.end();
          it != held->byFile.end() && !it->second.corrected.empty())
        file_ = it->first;
      else if (!held->holding)
        held = nullptr;
    }
    if (held) {
      if (const auto it = held->byFile.find(file_); it != held->byFile.end()) {
        held_ = &it->second;
        rows_ = held_->rows.get();
        if (rows_) return;
        source = held_->corrected;
      }
    }
    if (file_.empty()) held = nullptr;
    scratch_ = CopyTreeListColumns(*grid, 3);
    scratch_->name = name_;
    if (unit_) {
      TLHMonomialFile f;
      f.AssignColumns(s.Slots().MonomialFileColumns());
      if (!ReadFeeSection(f, source, f.MFee, *scratch_, error_)) return;
    } else {
      TLHSingleFile f;
      f.AssignColumns(s.Slots().SingleFileColumns());
      if (!ReadFeeSection(f, source, f.QF, *scratch_, error_)) return;
    }
    rows_ = scratch_.get();
    if (held) {
      held_ = &held->byFile[file_];
      held_->unit = unit_;
      held_->rows = std::move(scratch_);
    }
  }
  // The rows; null when the node file could not be read (Error says why).
  TreeList* Rows() const { return rows_; }
  const std::string& Error() const { return error_; }
  // A scratch table back into its node file (nothing for a grid; a held table is written when
  // the command's holding ends).
  bool Save() {
    if (held_) {
      held_->changed = true;
      return true;
    }
    if (!rows_ || !scratch_) return rows_ != nullptr;
    s_.NoteFileBeforeRewrite(file_);
    return SaveFeeSection(s_, file_, unit_, *scratch_, error_);
  }

 private:
  TProjectSession& s_;
  const char* name_;
  TreeList* rows_ = nullptr;
  std::unique_ptr<TreeList> scratch_;
  HeldFeeTable* held_ = nullptr;
  bool unit_ = false;
  std::string file_, error_;
};

// The regional four-fee totals of each unit the window does not show, summed on its held fee
// table, so that the held write puts them into the unit file with the rest: SumRegionalUnitFees,
// which runs after that write, then finds the file as it would leave it and does not write it
// again. A unit on display, or a unit table without the four columns, is left to it as before.
void SumRegionalFeesOnHeldTables(TProjectSession& s) {
  TProjectNode* root = s.Tree.Root();
  const FeeCols c(s, kUnitGrid);
  const int columns[] = {c.civil, c.rule, c.limited, c.test};
  if (!root || c.var < 0 || *std::min_element(std::begin(columns), std::end(columns)) < 0) return;
  // As SumRegionalUnitFees reads the records: an empty figure (-1) adds nothing.
  auto number = [](const TreeListNode* row, int column) {
    double d = 0;
    if (!row->Get(size_t(column)).TryAsDouble(d)) return 0.0;
    return d == -1.0 ? 0.0 : d;
  };
  for (auto& u : root->children) {
    if (!u->unit || FeeTableOnDisplay(s, u.get(), s.Tree.focused)) continue;
    TNodeFeeTable table(s, u.get(), s.Tree.focused);
    if (!table.Rows()) continue;
    TreeListNode* total = nullptr;
    double sums[4] = {};
    for (TreeListNode* row : table.Rows()->PreOrder()) {
      if (Cell(row, c.var) == "Single_Total") {
        if (!total) total = row;
        continue;
      }
      for (size_t k = 0; k < 4; ++k) sums[k] += number(row, columns[k]);
    }
    if (!total) continue;
    bool changed = false;
    for (size_t k = 0; k < 4; ++k) {
      if (total->Get(size_t(columns[k])).IsEmptyOrNull() || number(total, columns[k]) != sums[k]) {
        Put(total, columns[k], Value(sums[k]));
        changed = true;
      }
    }
    if (changed) table.Save();
  }
}

}  // namespace

bool TFeeCache::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

void TFeeCache::Install() {
  s_.hooks.CollectNodeFees = [this](TProjectNode* n) { CollectNodeFees(n, nullptr); };
  s_.hooks.RefreshNodeFees = [this](TProjectNode* n) {
    RefreshNodeFees(n, n);
    if (IsRegionalEdition(s_.Context().setInfo)) SumRegionalUnitFees(n);
  };
  s_.hooks.RefreshAllFees = [this] { RefreshAllFees(); };
  // The regional four-fee totals of the units and the summary. SumRegionalUnitFees sums every
  // unit and leaves the summary out only when called for the root: any unit stands for the
  // whole here (with no unit left there is nothing to sum).
  auto regional = [this](TProjectNode* n) {
    if (!n || !IsRegionalEdition(s_.Context().setInfo)) return;
    if (n->level == 0 && !n->children.empty()) n = n->children.front().get();
    if (n->level != 0) SumRegionalUnitFees(n);
  };
  s_.hooks.RecomputeFeesFrom = [this, regional](TProjectNode* n) {
    RecomputeFrom(n);
    regional(n);
  };
  s_.hooks.TotalIsTheSum = [this] { return TotalIsTheSum(); };
  s_.hooks.RecomputeAllFees = [this, regional](bool totalWasSum) {
    RecomputeAll(totalWasSum);
    // The four-fee totals read the unit files: while a command holds the fee tables they run
    // once, after the tables are written.
    if (HeldFeeTables* held = HeldOf(s_); held && held->holding) {
      if (IsRegionalEdition(s_.Context().setInfo)) SumRegionalFeesOnHeldTables(s_);
      if (held->afterWrite.empty())
        held->afterWrite.push_back([this, regional] { regional(s_.Tree.Root()); });
      return;
    }
    regional(s_.Tree.Root());
  };
}

void TFeeCache::SetFeeValue(const TProjectNode* node, const std::string& code,
                            std::string_view valueText) {
  if (!node) return;
  values_[TGMKey{node->id, code}] = TextNumber(valueText);
}

double TFeeCache::GetFeeValue(const TProjectNode* node, const std::string& code) const {
  double v = 0;
  TryGetFeeValue(node, code, v);
  return v;
}

bool TFeeCache::TryGetFeeValue(const TProjectNode* node, const std::string& code,
                               double& value) const {
  if (!node || code.empty()) return false;
  auto it = values_.find(TGMKey{node->id, code});
  if (it == values_.end()) return false;
  value = it->second;
  return true;
}

bool TryGetFeeValue(const TFeeCache* cache, const TProjectNode* node, const std::string& code,
                    double& value) {
  return cache && cache->TryGetFeeValue(node, code, value);
}

double TFeeCache::NodeCount(const TProjectNode* node) {
  if (!node) return 0;
  if (node->unit) return node->unit->SameCount;
  if (node->specialty) return node->specialty->SameCount;
  return 1;
}

double TFeeCache::SumChildFees(const TProjectNode* node, const std::string& code) const {
  double sum = 0;
  if (!node) return sum;
  for (auto& c : node->children) sum += GetFeeValue(c.get(), code) * NodeCount(c.get());
  return sum;
}

bool TFeeCache::CollectNodeFees(TProjectNode* node, TProjectNode* current) {
  if (!node) return true;
  if (!current) current = Focused(s_);
  TNodeFeeTable table(s_, node, current);
  if (!table.Rows()) return Fail(table.Error());
  const FeeCols cols(s_, FeeGridOf(node));
  if (cols.var < 0) return true;
  for (TreeListNode* row : table.Rows()->PreOrder()) {
    const std::string code = Cell(row, cols.var);
    if (!code.empty()) SetFeeValue(node, code, Cell(row, cols.total));
  }
  NoteChildRowSums(node, *table.Rows());
  return true;
}

namespace {

// The codes a child's row in its parent's fee table is filled from, column by column: its own
// total (the row's price; times its count the row's amount) and its three charges.
struct ChildFeeCodes {
  const char* total;
  const char* civil;
  const char* rule;
  const char* test;
};
constexpr ChildFeeCodes kSpecialtyCodes{"Unit_Total", "Unit_Org_Environment", "Unit_RuleFee",
                                        "Unit_Org_Jysyf"};
constexpr ChildFeeCodes kUnitCodes{"Single_Total", "Single_FourFee", "Single_RuleFee",
                                   "Single_Tax"};
const ChildFeeCodes& ChildCodesOf(const TProjectNode* parent) {
  return parent->level == 0 ? kUnitCodes : kSpecialtyCodes;
}

// A child's row: its total as the price, its same-count, and the total and the three charge
// columns each times that count.
void PutChildRow(const TFeeCache& cache, TreeListNode* row, const FeeCols& c,
                 const TProjectNode* child, const ChildFeeCodes& k) {
  const double count = TFeeCache::NodeCount(child);
  const double v = cache.GetFeeValue(child, k.total);
  Put(row, c.price, Value(v));
  Put(row, c.count, Value(count));
  Put(row, c.total, Value(count * v));
  Put(row, c.civil, Value(count * cache.GetFeeValue(child, k.civil)));
  Put(row, c.rule, Value(count * cache.GetFeeValue(child, k.rule)));
  Put(row, c.test, Value(count * cache.GetFeeValue(child, k.test)));
}

// The column of a child's row that holds `code` times the child's count; -1 for a code the
// child rows do not show.
int ChildColumnOf(const std::string& code, const FeeCols& c, const ChildFeeCodes& k) {
  if (code == k.total) return c.total;
  if (code == k.civil) return c.civil;
  if (code == k.rule) return c.rule;
  if (code == k.test) return c.test;
  return -1;
}

// The row of `table` that is `child`'s (its GUID cell holds the child's id), or null.
TreeListNode* ChildRow(const TreeList& table, const FeeCols& c, const TProjectNode* child) {
  const std::string* id = child->unit        ? &child->unit->UnitId
                          : child->specialty ? &child->specialty->FileId
                                             : nullptr;
  return id && !id->empty() ? FindRowByCell(table, c.guid, *id) : nullptr;
}

}  // namespace

namespace {

// What the child rows of `table` (a unit's or the summary's) add up to in the column of the
// children's code `f`, as they stand: a child without a row counts what the cache holds for it.
// None for a code the child rows do not show.
std::optional<double> ChildRowsSum(const TFeeCache& cache, const TProjectNode* parent,
                                   const TreeList& table, const FeeCols& c, const std::string& f) {
  const int column = ChildColumnOf(f, c, ChildCodesOf(parent));
  if (column < 0) return std::nullopt;
  double sum = 0;
  for (const auto& child : parent->children) {
    const TreeListNode* r = ChildRow(table, c, child.get());
    sum += r ? TextNumber(Cell(r, column))
             : cache.GetFeeValue(child.get(), f) * TFeeCache::NodeCount(child.get());
  }
  return sum;
}

// One rule for every total the roll-up makes of a node's children, the formula rows (a unit's
// 单位工程造价, the summary's 单位工程费用合计): a total follows its children's sum when it held
// what their rows added up to when the table was last collected (`made`; not known: what they
// add up to now, before they are filled anew); a total that differs from that was typed over (the
// unit page's 投标总价, a 金额 typed in free editing) and stays, unless `keepTyped` is false. An
// empty total follows.
void FormulaRows(const TFeeCache& cache, const TProjectNode* parent, TreeList& table,
                 const FeeCols& c, const std::map<TGMKey, double>& made, bool keepTyped) {
  if (c.formula < 0) return;
  for (TreeListNode* row : table.PreOrder()) {
    const std::string f = Cell(row, c.formula);
    if (f.empty()) continue;
    const std::string shown = Cell(row, c.total);
    if (keepTyped && !shown.empty()) {
      std::optional<double> before;
      if (const auto it = made.find(TGMKey{parent->id, f}); it != made.end())
        before = it->second;
      else
        before = ChildRowsSum(cache, parent, table, c, f);
      if (before && RoundMoney(TextNumber(shown)) != RoundMoney(*before)) continue;  // typed
    }
    Put(row, c.total, Value(cache.SumChildFees(parent, f)));
  }
}

// Every row of a child of `parent` (by its GUID) filled from the child's values; a stale row
// (its GUID names no node) keeps its values.
void FillChildRows(const TFeeCache& cache, const TProjectTree& tree, const TProjectNode* parent,
                   TreeList& table, const FeeCols& c) {
  for (TreeListNode* row : table.PreOrder()) {
    const std::string guid = Cell(row, c.guid);
    if (guid.empty()) continue;
    if (const TProjectNode* r = NodeOfId(tree, guid))
      PutChildRow(cache, row, c, r, ChildCodesOf(parent));
  }
}

}  // namespace

void TFeeCache::NoteChildRowSums(const TProjectNode* node, const TreeList& table) {
  if (node->level == 2) return;
  const FeeCols c(s_, FeeGridOf(node));
  if (c.formula < 0) return;
  for (const TreeListNode* row : table.PreOrder()) {
    const std::string f = Cell(row, c.formula);
    if (f.empty()) continue;
    if (const std::optional<double> sum = ChildRowsSum(*this, node, table, c, f))
      made_[TGMKey{node->id, f}] = *sum;
  }
}

bool TFeeCache::RecomputeNodeSummary(TProjectNode* node) {
  if (!node || node->level == 2) return true;
  if (node->level == 0) {
    TreeList* grid = s_.Grid(kSummaryGrid);
    if (!grid) return true;
    const FeeCols c(s_, kSummaryGrid);
    auto hasCode = [&](int col, const char* code) {
      if (col < 0) return false;
      for (TreeListNode* r : grid->PreOrder())
        if (r->Text(size_t(col)) == code) return true;
      return false;
    };
    const bool fourFee = hasCode(c.civil, "Single_FourFee");
    const bool ruleFee = hasCode(c.rule, "Single_RuleFee");
    FormulaRows(*this, node, *grid, c, made_, keepTyped_);
    FillChildRows(*this, s_.Tree, node, *grid, c);
    // The rows' 序号 run 1, 2, 3… whatever road took a unit's row out (a deleted node, a merge or
    // an import that removed a unit): a gap left there is closed.
    if (const int seq = grid->FindColumnByType(3); seq >= 0 && grid->First()) {
      int64_t expected = 1;
      bool gap = false;
      for (TreeListNode* r = grid->First(); r && !gap; r = r->GetNext())
        gap = r->Text(size_t(seq)) != IntToStr(expected++);
      if (gap) TTreeListRW::RenumberSequence(grid->First());
    }
    if (TreeListNode* sum = FindRowByCell(*grid, c.var, "Prj_Sum_Total");
        sum && Cell(sum, c.guid).empty()) {
      if (fourFee) Put(sum, c.civil, Value(SumChildFees(node, "Single_FourFee")));
      if (ruleFee) Put(sum, c.rule, Value(SumChildFees(node, "Single_RuleFee")));
    }
    return true;
  }

  // A unit project: its own fee table (written back into its node file when the window does not
  // show it), and the specialty rows of the grid in every case.
  TreeList* grid = s_.Grid(kUnitGrid);
  if (!grid) return true;
  const FeeCols c(s_, kUnitGrid);
  bool ok = true;
  const TProjectNode* focused = Focused(s_);
  if (s_.GetMonomialFileName(node).empty() && !FeeTableOnDisplay(s_, node, focused)) {
    // A unit never saved has no fee table to make.
  } else {
    TNodeFeeTable table(s_, node, focused);
    if (!table.Rows()) {
      ok = Fail(table.Error());
    } else {
      FormulaRows(*this, node, *table.Rows(), c, made_, keepTyped_);
      FillChildRows(*this, s_.Tree, node, *table.Rows(), c);
      if (!table.Save()) ok = Fail(table.Error());
    }
  }
  FillChildRows(*this, s_.Tree, node, *grid, c);
  StoreUnitFee(s_, *node, GetFeeValue(node, "Single_Total"));
  return ok;
}

bool TFeeCache::RollUp(const std::vector<TProjectNode*>& changed, TProjectNode* current,
                       bool remakeChanged, std::optional<bool> totalWasSum, bool keepTyped) {
  keepTyped_ = keepTyped;
  // Asked before anything moves: the 工程总价 follows its parts only when it was their sum.
  const bool followSum = totalWasSum ? *totalWasSum : TotalIsTheSum();
  std::set<const TProjectNode*> remake, collect;
  for (TProjectNode* n : changed) {
    if (!n) continue;
    (remakeChanged && n->level < 2 ? remake : collect).insert(n);
    for (const TProjectNode* p = n->parent; p; p = p->parent) remake.insert(p);
  }
  if (remake.empty() && collect.empty()) return true;
  bool ok = true;
  // Level by level from the specialties up, each node once, in tree order: a table is made
  // from the values of the level below it as they now are.
  const std::vector<TProjectNode*> nodes = s_.Tree.PreOrder();
  for (int level = 2; level >= 0; --level) {
    for (TProjectNode* n : nodes) {
      if (n->level != level) continue;
      const bool make = remake.count(n) > 0;
      if (!make && !collect.count(n)) continue;
      if (make) ok = RecomputeNodeSummary(n) && ok;
      ok = CollectNodeFees(n, current) && ok;
      // The unit page shows the total just collected, not the one of the previous roll-up; a
      // unit only collected (its own table changed) that has no figure yet keeps its empty box.
      const double total = GetFeeValue(n, "Single_Total");
      if (make || !n->unit || !n->unit->UnitFee.empty() || total != 0) StoreUnitFee(s_, *n, total);
    }
  }
  if (followSum) ok = TotalFromSum() && ok;
  keepTyped_ = true;
  return ok;
}

bool TFeeCache::RefreshNodeFees(TProjectNode* node, TProjectNode* current) {
  return RollUp({node}, current, false, std::nullopt);
}

namespace {

// The summary's rows the 工程总价 is made of, from its grid.
struct SummaryTotals {
  TreeList* grid;
  FeeCols c;
  explicit SummaryTotals(TProjectSession& s) : grid(s.Grid(kSummaryGrid)), c(s, kSummaryGrid) {}
  TreeListNode* Row(const char* variable) const {
    return grid && c.var >= 0 && c.total >= 0 ? FindRowByCell(*grid, c.var, variable) : nullptr;
  }
  double Amount(const TreeListNode* r) const { return r ? TextNumber(Cell(r, c.total)) : 0.0; }
  // 单位工程费用合计 + 整体措施项目费 + 其他费用.
  double Sum() const {
    return Amount(Row("Prj_Mon_Total")) + Amount(Row("Prj_Other")) + Amount(Row("Prj_OtherFee"));
  }
};

}  // namespace

bool TotalIsTheSum(const TSummaryAmounts& a) {
  // 工程总价 is what 计算 made of 单位工程费用合计 + 整体措施项目费 + 其他费用, or a price typed
  // over it (the headline price writes that cell too).
  return a.hasUnits && a.total &&
         RoundMoney(*a.total) == RoundMoney(a.units + a.measures + a.other);
}

bool SummaryTotalIsTheSum(TProjectSession& s) {
  const SummaryTotals t(s);
  TSummaryAmounts a;
  a.hasUnits = t.Row("Prj_Mon_Total") != nullptr;
  if (const TreeListNode* sum = t.Row("Prj_Sum_Total"); sum && !Cell(sum, t.c.total).empty())
    a.total = t.Amount(sum);
  a.units = t.Amount(t.Row("Prj_Mon_Total"));
  a.measures = t.Amount(t.Row("Prj_Other"));
  a.other = t.Amount(t.Row("Prj_OtherFee"));
  return TotalIsTheSum(a);
}

std::optional<double> SummaryPartsSum(TProjectSession& s) {
  const SummaryTotals t(s);
  if (!t.Row("Prj_Mon_Total")) return std::nullopt;
  return t.Sum();
}

bool SummaryTotalFromParts(TProjectSession& s) {
  const SummaryTotals t(s);
  TreeListNode* sum = t.Row("Prj_Sum_Total");
  if (!sum) return false;
  // Already the sum to the cent: the figure stays as it is written (a roll-up that changed no
  // part changes nothing).
  if (!Cell(sum, t.c.total).empty() && RoundMoney(t.Amount(sum)) == RoundMoney(t.Sum()))
    return false;
  Put(sum, t.c.total, Value(t.Sum()));
  return true;
}

bool TFeeCache::TotalIsTheSum() const {
  return SummaryTotalIsTheSum(s_);
}

bool TFeeCache::TotalFromSum() {
  if (!SummaryTotalFromParts(s_)) return true;
  return CollectNodeFees(s_.Tree.Root(), nullptr);
}

bool TFeeCache::RecomputeFrom(TProjectNode* node) {
  return RollUp({node}, nullptr, true, std::nullopt);
}

bool TFeeCache::RecomputeAll(bool totalWasSum) {
  if (!s_.Tree.Root()) return true;
  return RollUp(EveryNode(), nullptr, true, totalWasSum);
}

std::vector<TProjectNode*> TFeeCache::EveryNode() const {
  std::vector<TProjectNode*> all;
  for (TProjectNode* n : s_.Tree.PreOrder())
    if (n->level > 0) all.push_back(n);
  return all;
}

bool TFeeCache::CollectAll(bool unitTotals) {
  // The corrections rewrite the amounts, not every figure beside them (a unit fee table's
  // 单价 and 金额 of its specialty rows, the summary's 单栋报价): the tables above the
  // specialties are made again from the values the corrections left, by the one roll-up, and
  // the 工程总价 follows them when the corrections left it their sum. 修正 takes every
  // correction: no total is typed over any more, each follows its parts.
  if (unitTotals) return RollUp(EveryNode(), nullptr, true, std::nullopt, false);
  bool ok = true;
  for (TProjectNode* n : s_.Tree.PreOrder()) ok = CollectNodeFees(n, nullptr) && ok;
  return ok;
}

bool TFeeCache::RefreshAllFees() {
  std::vector<TProjectNode*> specialties;
  for (TProjectNode* n : s_.Tree.PreOrder())
    if (n->level == 2) specialties.push_back(n);
  return RollUp(specialties, nullptr, false, std::nullopt);
}

void TFeeCache::RefreshIfFeesModified() {
  if (!s_.FeeModified) return;
  RefreshNodeFees(Focused(s_), nullptr);
  s_.FeeModified = false;
}

bool TFeeCache::SumRegionalUnitFees(TProjectNode* node) {
  if (!node) return true;
  TProjectNode* root = s_.Tree.Root();
  if (!root) return true;
  struct UnitSums {
    double civil = 0, rule = 0, limited = 0, test = 0;
  };
  std::map<const TProjectNode*, UnitSums> sums;
  auto val = [](double v) { return v == -1.0 ? 0.0 : v; };
  for (auto& u : root->children) {
    TfoMonFile f;
    const std::string file = s_.GetMonomialFileName(u.get());
    if (file.empty()) return Fail("The unit \"" + u->text + "\" has no section file.");
    f.SetFileName(file);
    if (!f.ReadHeader() || !f.LoadTables()) return Fail(f.LastError());
    UnitSums total;
    TLHFetchFeeData* target = nullptr;
    for (int32_t i = 0; i < f.MFee.GetCount(); ++i) {
      FetchFeeRecord& r = f.MFee.GetItem(i)->Rec;
      if (r.MarkCode == "Single_Total") {
        if (!target) target = f.MFee.GetItem(i);
        continue;
      }
      total.civil += val(r.SEFee);
      total.rule += val(r.GF);
      total.limited += val(r.Limited);
      total.test += val(r.CheckSYF);
    }
    if (target) {
      target->Rec.SEFee = total.civil;
      target->Rec.GF = total.rule;
      target->Rec.Limited = total.limited;
      target->Rec.CheckSYF = total.test;
      sums[u.get()] = total;
    } else {
      sums[u.get()] = UnitSums{};
    }
    s_.NoteFileBeforeRewrite(file);
    if (!f.RewriteTable(f.MFee) || !f.WriteHeader()) return Fail(f.LastError());
  }
  if (node->level == 0) return true;

  TreeList* grid = s_.Grid(kSummaryGrid);
  if (!grid) return true;
  const FeeCols c(s_, kSummaryGrid);
  grid->BeginUpdate();
  for (auto& u : root->children) {
    if (!u->unit) continue;
    TreeListNode* row = FindRowByCell(*grid, c.guid, u->unit->UnitId);
    if (!row) continue;
    const UnitSums& us = sums[u.get()];
    const double count = u->unit->SameCount;
    Put(row, c.test, Value(us.test * count));
    Put(row, c.civil, Value(us.civil * count));
    Put(row, c.rule, Value(us.rule * count));
    Put(row, c.limited, Value(us.limited * count));
  }
  TreeListNode* mon = FindRowByCell(*grid, c.var, "Prj_Mon_Total");
  if (mon) {
    for (int col : {c.test, c.civil, c.rule, c.limited}) {
      if (col < 0) continue;
      double sum = 0;
      for (TreeListNode* row : grid->PreOrder())
        if (row != mon) sum += TextNumber(row->Text(size_t(col)));
      mon->Set(size_t(col), Value(sum));
    }
  }
  grid->EndUpdate();

  const std::string temp = s_.ProjectWorkingFile();
  struct stat st {};
  if (mon && ::stat(temp.c_str(), &st) == 0) {
    TfoProjectFile p;
    p.SetFileName(temp);
    if (!p.ReadHeader() || !p.LoadTables()) return Fail(p.LastError());
    for (int32_t i = 0; i < p.WorkPrjInfo.GetCount(); ++i) {
      FetchFeeRecord& r = p.WorkPrjInfo.GetItem(i)->Rec;
      if (r.MarkCode != "Prj_Mon_Total") continue;
      r.CheckSYF = c.test >= 0 ? TextNumber(mon->Text(size_t(c.test))) : 0;
      r.SEFee = c.civil >= 0 ? TextNumber(mon->Text(size_t(c.civil))) : 0;
    }
    s_.NoteFileBeforeRewrite(temp);
    if (!p.RewriteTable(p.WorkPrjInfo) || !p.WriteHeader()) return Fail(p.LastError());
  }
  return true;
}

bool TypeNodeFee(TProjectSession& s, TProjectNode* node, const std::string& code,
                 std::optional<double> value, std::string* error) {
  if (!node) return false;
  TNodeFeeTable table(s, node, s.Tree.focused);
  if (!table.Rows()) {
    if (error) *error = table.Error();
    return false;
  }
  const FeeCols c(s, FeeGridOf(node));
  TreeListNode* row = FindRowByCell(*table.Rows(), c.var, code);
  if (!row || c.total < 0) return false;
  if (value) {
    Put(row, c.total, Value(*value));
  } else if (const int column =
                 node->level < 2 ? ChildColumnOf(Cell(row, c.formula), c, ChildCodesOf(node)) : -1;
             column >= 0) {
    // What the child rows add up to: the formula row follows them again from the next roll-up.
    double sum = 0;
    for (const auto& child : node->children)
      if (const TreeListNode* r = ChildRow(*table.Rows(), c, child.get()))
        sum += TextNumber(Cell(r, column));
    Put(row, c.total, Value(sum));
  } else {
    Put(row, c.total, Value(std::string()));
  }
  if (!table.Save()) {
    if (error) *error = table.Error();
    return false;
  }
  return true;
}

std::optional<double> NodeFeeFigure(TProjectSession& s, TProjectNode* node,
                                    const std::string& code) {
  if (!node) return std::nullopt;
  TNodeFeeTable table(s, node, s.Tree.focused);
  if (!table.Rows()) return std::nullopt;
  const FeeCols c(s, FeeGridOf(node));
  const TreeListNode* row = c.total >= 0 ? FindRowByCell(*table.Rows(), c.var, code) : nullptr;
  const std::string shown = row ? TrimControlsAndSpaces(Cell(row, c.total)) : std::string();
  double v = 0;
  if (shown.empty() || !TryStrToFloat(shown, v)) return std::nullopt;
  return v;
}

std::vector<TTypedFee> TypedFeeTotals(TProjectSession& s) {
  std::vector<TTypedFee> out;
  for (TProjectNode* node : s.Tree.PreOrder()) {
    if (node->level == 2 || node->children.empty()) continue;
    TNodeFeeTable table(s, node, s.Tree.focused);
    if (!table.Rows()) continue;
    const FeeCols c(s, FeeGridOf(node));
    if (c.formula < 0 || c.var < 0 || c.total < 0) continue;
    const ChildFeeCodes& k = ChildCodesOf(node);
    for (const TreeListNode* row : table.Rows()->PreOrder()) {
      const std::string f = Cell(row, c.formula);
      const int column = ChildColumnOf(f, c, k);
      const std::string shown = Cell(row, c.total);
      if (column < 0 || TrimControlsAndSpaces(shown).empty()) continue;
      double sum = 0;
      bool everyChild = true;
      for (const auto& child : node->children) {
        const TreeListNode* r = ChildRow(*table.Rows(), c, child.get());
        if (!r) everyChild = false;
        if (r) sum += TextNumber(Cell(r, column));
      }
      if (everyChild && RoundMoney(TextNumber(shown)) != RoundMoney(sum))
        out.push_back(TTypedFee{node, node->id, Cell(row, c.var), TextNumber(shown)});
    }
  }
  return out;
}

THeldFeeTables::THeldFeeTables(TProjectSession& s) : s_(s) {
  // Nested: the outer holding writes.
  holding_ = HeldBySession().emplace(&s, HeldFeeTables()).second;
}

THeldFeeTables::~THeldFeeTables() {
  Write();
}

namespace {

// The correction `from` put in the working file `to` when it is the program's; a link, another
// user's file or a file bound at its place is neither written through nor replaced (`why` names
// it with the way out). A file that holds the correction already is left as it is.
bool CopyCorrectionToOwnPlace(TProjectSession& s, const std::string& from, const std::string& to,
                              std::string& why) {
  std::string bytes;
  if (!ReadWholeFile(from, bytes, &why)) return false;
  PlaceRefusal refused;
  if (WriteToOwnPlace(to, bytes, s.WorkDir(), {}, &refused, &why)) return true;
  if (refused) why = refused.Text("TENDERLOOM_HOME", "修正");
  return false;
}

}  // namespace

void THeldFeeTables::Hold() {
  if (HeldFeeTables* held = holding_ ? HeldOf(s_) : nullptr) held->holding = true;
}

bool THeldFeeTables::Write(std::string* error) {
  if (!holding_) return true;
  holding_ = false;
  auto& all = HeldBySession();
  const auto it = all.find(&s_);
  if (it == all.end()) return true;
  HeldFeeTables held = std::move(it->second);
  all.erase(it);
  bool ok = true;
  for (auto& [file, table] : held.byFile) {
    std::string why;
    if (table.corrected.empty()) {
      if (!table.changed) continue;
      s_.NoteFileBeforeRewrite(file);
      if (SaveFeeSection(s_, file, table.unit, *table.rows, why)) continue;
    } else {
      // The correction with the table's changes (made in the check folder), put in place once,
      // and not at all when the node file holds it already.
      s_.NoteFileBeforeRewrite(file);
      if ((!table.changed || !table.rows ||
           SaveFeeSection(s_, table.corrected, table.unit, *table.rows, why)) &&
          CopyCorrectionToOwnPlace(s_, table.corrected, file, why))
        continue;
    }
    if (ok && error) *error = why;
    ok = false;
  }
  if (!held.checkFolder.empty()) DeleteFolderTree(held.checkFolder, s_.WorkDir(), nullptr);
  for (const std::function<void()>& f : held.afterWrite) f();
  return ok;
}

bool TakeCorrectedUnitFile(TProjectSession& s, const std::string& checkFolder,
                           const std::string& name) {
  HeldFeeTables* held = HeldOf(s);
  if (!held) return false;
  for (TProjectNode* n : s.Tree.PreOrder()) {
    if (n->level != 1 || !n->unit || n->unit->UnitId != name) continue;
    if (FeeTableOnDisplay(s, n, s.Tree.focused)) return false;
    HeldFeeTable& table = held->byFile[s.WorkingCopyPlace(name)];
    table.unit = true;
    table.corrected = checkFolder + name;
    held->checkFolder = checkFolder;
    return true;
  }
  return false;
}

bool TypeChildRowCell(TProjectSession& s, const TreeList& table, TreeListNode* row, int column) {
  if (!row || column < 0) return false;
  const bool summary = table.name == kSummaryGrid;
  if (!summary && table.name != kUnitGrid) return false;
  const FeeCols c(s, summary ? kSummaryGrid : kUnitGrid);
  TProjectNode* child = NodeOfId(s.Tree, Cell(row, c.guid));
  if (!child || child->level != (summary ? 1 : 2) || !child->parent) return false;
  const std::string text = TrimControlsAndSpaces(Cell(row, column));
  double typed = 0;
  if (!text.empty() && !TryStrToFloat(text, typed)) return false;
  const double count = TFeeCache::NodeCount(child);
  if (column == c.count) {
    int32_t& stored = child->unit ? child->unit->SameCount : child->specialty->SameCount;
    stored = int32_t(std::clamp(std::floor(typed), 1.0, double(INT32_MAX)));
  } else {
    const ChildFeeCodes& k = ChildCodesOf(child->parent);
    const char* code = column == c.price   ? k.total
                       : column == c.total ? k.total
                       : column == c.civil ? k.civil
                       : column == c.rule  ? k.rule
                       : column == c.test  ? k.test
                                           : nullptr;
    if (!code) return false;
    // The row shows the child's figure again until the roll-up fills it from the child: the
    // totals above it compare what the child rows held with what they add up to, and the figure
    // typed here is the child's, not a row of its own.
    TNodeFeeTable own(s, child, s.Tree.focused);
    if (!own.Rows()) return false;
    const FeeCols oc(s, FeeGridOf(child));
    const TreeListNode* figure = FindRowByCell(*own.Rows(), oc.var, code);
    if (!figure) return false;
    const double before = TextNumber(Cell(figure, oc.total));
    Put(row, column, Value(column == c.price ? before : before * count));
    std::optional<double> value;
    if (!text.empty()) value = column == c.price ? typed : typed / count;
    if (!TypeNodeFee(s, child, code, value)) return false;
  }
  if (s.hooks.RecomputeFeesFrom) s.hooks.RecomputeFeesFrom(child);
  return true;
}

}  // namespace tl
