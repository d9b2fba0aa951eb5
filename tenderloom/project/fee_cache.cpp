#include "tenderloom/project/fee_cache.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/cell_validation.h"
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

TProjectNode* TFeeCache::NodeById(const std::string& id) const {
  if (id.empty()) return nullptr;
  for (TProjectNode* n : s_.Tree.PreOrder()) {
    const std::string* nid = n->project     ? &n->project->ProjectId
                             : n->unit      ? &n->unit->UnitId
                             : n->specialty ? &n->specialty->FileId
                                            : nullptr;
    if (nid && *nid == id) return n;
  }
  return nullptr;
}

bool TFeeCache::CollectNodeFees(TProjectNode* node, TProjectNode* current) {
  if (!node) return true;
  if (!current) current = Focused(s_);
  const TProjectNode* focused = Focused(s_);
  const char* gridName = node->level == 0 ? kSummaryGrid : node->level == 1 ? kUnitGrid
                                                                            : kSpecialtyGrid;
  TreeList* grid = s_.Grid(gridName);
  if (!grid) return Fail(std::string("The window has no grid ") + gridName + ".");
  const FeeCols cols(s_, gridName);
  std::unique_ptr<TreeList> scratch;
  TreeList* source = grid;
  const bool onDisplay = node->level == 0 || node == current ||
                         (node->level == 1 && focused && focused->parent == node);
  if (!onDisplay) {
    scratch = CopyTreeListColumns(*grid, 3);
    scratch->name = gridName;
    std::string error;
    bool ok;
    if (node->level == 1) {
      TLHMonomialFile c;
      c.AssignColumns(s_.Slots().MonomialFileColumns());
      ok = ReadFeeSection(c, s_.GetMonomialFileName(node), c.MFee, *scratch, error);
    } else {
      TLHSingleFile c;
      c.AssignColumns(s_.Slots().SingleFileColumns());
      ok = ReadFeeSection(c, s_.GetNodeFileName(node), c.QF, *scratch, error);
    }
    if (!ok) return Fail(error);
    source = scratch.get();
  }
  if (cols.var < 0) return true;
  for (TreeListNode* row : source->PreOrder()) {
    const std::string code = Cell(row, cols.var);
    if (!code.empty()) SetFeeValue(node, code, Cell(row, cols.total));
  }
  return true;
}

namespace {

// Formula rows: the total of every row with an inner formula is the children's sum of it.
void FormulaRows(const TFeeCache& cache, const TProjectNode* parent, TreeList& grid,
                 const FeeCols& c) {
  if (c.formula < 0) return;
  for (TreeListNode* row : grid.PreOrder()) {
    const std::string f = Cell(row, c.formula);
    if (!f.empty()) Put(row, c.total, Value(cache.SumChildFees(parent, f)));
  }
}

// The codes a child's row in its parent's fee table is filled from.
struct ChildFeeCodes {
  const char* total;
  const char* civil;
  const char* rule;
  const char* test;
};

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

}  // namespace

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
    for (TreeListNode* row : grid->PreOrder()) {
      const std::string guid = Cell(row, c.guid);
      if (!guid.empty()) {
        TProjectNode* r = NodeById(guid);
        if (!r) continue;  // a stale row keeps its values
        PutChildRow(*this, row, c, r,
                    {"Single_Total", "Single_FourFee", "Single_RuleFee", "Single_Tax"});
      } else if (Cell(row, c.var) == "Prj_Sum_Total") {
        if (fourFee) Put(row, c.civil, Value(SumChildFees(node, "Single_FourFee")));
        if (ruleFee) Put(row, c.rule, Value(SumChildFees(node, "Single_RuleFee")));
      }
    }
    FormulaRows(*this, node, *grid, c);
    return true;
  }

  // A unit project.
  TreeList* grid = s_.Grid(kUnitGrid);
  if (!grid) return true;
  const FeeCols c(s_, kUnitGrid);
  auto fillSpecialtyRows = [&](TreeList& g) {
    for (TreeListNode* row : g.PreOrder()) {
      const std::string guid = Cell(row, c.guid);
      if (guid.empty()) continue;
      TProjectNode* r = NodeById(guid);
      if (!r) continue;
      PutChildRow(*this, row, c, r,
                  {"Unit_Total", "Unit_Org_Environment", "Unit_RuleFee", "Unit_Org_Jysyf"});
    }
  };
  const TProjectNode* focused = Focused(s_);
  bool ok = true;
  if (node != focused && !(focused && focused->parent == node)) {
    const std::string file = s_.GetMonomialFileName(node);
    if (!file.empty()) {
      auto scratch = CopyTreeListColumns(*grid, 3);
      scratch->name = kUnitGrid;
      TLHMonomialFile f;
      f.AssignColumns(s_.Slots().MonomialFileColumns());
      std::string error;
      if (!ReadFeeSection(f, file, f.MFee, *scratch, error)) {
        ok = Fail(error);
      } else {
        fillSpecialtyRows(*scratch);
        FormulaRows(*this, node, *scratch, c);
        s_.NoteFileBeforeRewrite(file);
        if (!f.SaveSection(f.MFee, *scratch)) ok = Fail(f.LastError());
      }
    }
  } else {
    FormulaRows(*this, node, *grid, c);
  }
  fillSpecialtyRows(*grid);
  StoreUnitFee(s_, *node, GetFeeValue(node, "Single_Total"));
  return ok;
}

bool TFeeCache::RefreshNodeFees(TProjectNode* node, TProjectNode* current) {
  if (!node) return true;
  const bool ok = CollectNodeFees(node, current);
  return RecomputeUpFrom(node->parent, current) && ok;
}

bool TFeeCache::RecomputeUpFrom(TProjectNode* node, TProjectNode* current) {
  bool ok = true;
  for (TProjectNode* p = node; p; p = p->parent) {
    ok = RecomputeNodeSummary(p) && ok;
    ok = CollectNodeFees(p, current) && ok;
    // The unit page shows the total just collected, not the one of the previous roll-up.
    StoreUnitFee(s_, *p, GetFeeValue(p, "Single_Total"));
  }
  return ok;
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

bool TFeeCache::TotalIsTheSum() const {
  const SummaryTotals t(s_);
  TSummaryAmounts a;
  a.hasUnits = t.Row("Prj_Mon_Total") != nullptr;
  if (const TreeListNode* sum = t.Row("Prj_Sum_Total"); sum && !Cell(sum, t.c.total).empty())
    a.total = t.Amount(sum);
  a.units = t.Amount(t.Row("Prj_Mon_Total"));
  a.measures = t.Amount(t.Row("Prj_Other"));
  a.other = t.Amount(t.Row("Prj_OtherFee"));
  return ::tl::TotalIsTheSum(a);
}

bool TFeeCache::TotalFromSum() {
  const SummaryTotals t(s_);
  TreeListNode* sum = t.Row("Prj_Sum_Total");
  if (!sum) return true;
  Put(sum, t.c.total, Value(t.Sum()));
  return CollectNodeFees(s_.Tree.Root(), nullptr);
}

bool TFeeCache::RecomputeFrom(TProjectNode* node) {
  const bool totalWasSum = TotalIsTheSum();
  bool ok = RecomputeUpFrom(node, nullptr);
  if (totalWasSum) ok = TotalFromSum() && ok;
  return ok;
}

bool TFeeCache::RecomputeAll(bool totalWasSum) {
  bool ok = true;
  TProjectNode* root = s_.Tree.Root();
  if (!root) return true;
  for (auto& unit : root->children) {
    for (auto& specialty : unit->children) ok = CollectNodeFees(specialty.get(), nullptr) && ok;
    ok = RecomputeNodeSummary(unit.get()) && ok;
    ok = CollectNodeFees(unit.get(), nullptr) && ok;
    StoreUnitFee(s_, *unit, GetFeeValue(unit.get(), "Single_Total"));
  }
  ok = RecomputeNodeSummary(root) && ok;
  ok = CollectNodeFees(root, nullptr) && ok;
  if (totalWasSum) ok = TotalFromSum() && ok;
  return ok;
}

bool TFeeCache::CollectAll(bool unitTotals) {
  // The corrections rewrite the amounts, not every figure beside them (a unit fee table's
  // 单价 and 金额 of its specialty rows, the summary's 单栋报价): the tables above the
  // specialties are made again from the values the corrections left, as the roll-up makes them.
  // The 工程总价 stays as the corrections made it.
  if (unitTotals) return RecomputeAll(false);
  bool ok = true;
  for (TProjectNode* n : s_.Tree.PreOrder()) ok = CollectNodeFees(n, nullptr) && ok;
  return ok;
}

bool TFeeCache::RefreshAllFees() {
  bool ok = true;
  for (TProjectNode* n : s_.Tree.PreOrder())
    if (n->level == 2) ok = RefreshNodeFees(n, nullptr) && ok;
  return ok;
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

  const std::string temp = s_.TempDir() + "Temp.ids";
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

}  // namespace tl
