#pragma once
// The fee cache of a project window and the roll-up of fees from specialty to unit to project.
//
// Every fee row that carries a variable code is cached under (node, code): the node by its
// stable id in the project tree, the code compared byte for byte (letter case counts). Parent
// fee tables are recomputed from the cache: a unit's fee table has one row per specialty, the
// project summary one row per unit, and formula rows sum a code over the children times their
// same-count.
//
// Only the focused node's tables are grids. Every other node's fee table is read from its node
// file into a scratch grid (and, for a unit, written back) for the length of one call.
//
// One roll-up (RollUp) serves every road: the idle refresh, a node change, the commit before a
// save or a check, 计算's 修正, a deleted node, a changed count and the imports. Each node above
// what changed is made once, from the level below it, and two rules decide what follows:
//  - a total made of the children (a formula row: a unit's 单位工程造价, the summary's
//    单位工程费用合计) follows them when it held what its child rows added up to when the table
//    was last collected; a total typed over (the unit page's 投标总价, a 金额 typed in free
//    editing) stays, until 修正 makes every total its parts' sum again;
//  - the summary's 工程总价 follows 单位工程费用合计 + 整体措施项目费 + 其他费用 when it held that
//    sum before the command (TotalIsTheSum); a typed price stays.
//
// How to use it: create one TFeeCache per session and `Install()` it: the session's hooks then
// collect fees after a load and for new nodes, roll up before a node change (plus the regional
// four-fee totals in a regional edition) and before a commit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/project/project_session.h"

namespace tl {

struct TGMKey {
  TProjectTree::NodeId node = 0;
  std::string code;
  bool operator<(const TGMKey& o) const {
    if (node != o.node) return node < o.node;
    return code < o.code;  // byte-wise, letter case counts
  }
};

// A project summary's amounts that its 工程总价 is made of (by the rows' 变量).
struct TSummaryAmounts {
  bool hasUnits = false;        // there is a 单位工程费用合计 row (Prj_Mon_Total)
  std::optional<double> total;  // 工程总价 (Prj_Sum_Total); none: no row or an empty amount
  double units = 0;             // 单位工程费用合计
  double measures = 0;          // 整体措施项目费 (Prj_Other)
  double other = 0;             // 其他费用 (Prj_OtherFee)
};
// Whether the 工程总价 holds 单位工程费用合计 + 整体措施项目费 + 其他费用, to the cent as every
// form shows money. A command that changes the units takes the 工程总价 along then; a typed price
// that differs from the sum stays as typed, for the checks before output to name.
bool TotalIsTheSum(const TSummaryAmounts& a);
// The same of the session's summary (3.工程项目汇总) as its grid holds it now.
bool SummaryTotalIsTheSum(TProjectSession& s);
// 单位工程费用合计 + 整体措施项目费 + 其他费用 as the summary shows them; none when it has no
// 单位工程费用合计 row.
std::optional<double> SummaryPartsSum(TProjectSession& s);
// The summary's 工程总价 := 单位工程费用合计 + 整体措施项目费 + 其他费用; true when the figure
// changed (one already the sum to the cent is left as it is written).
bool SummaryTotalFromParts(TProjectSession& s);

// Figures typed where the roll-up fills them from another table go into the table the roll-up
// reads them from, so that they stay and every table that shows them follows:
//  - TypeNodeFee: `value` as the amount (报价合计) of the row whose 变量 is `code` in `node`'s own
//    fee table (its grid when the window shows it, else its node file). None: nothing typed any
//    more, the amount follows its parts again (a unit's or the summary's formula row gets what
//    its child rows add up to; another row is emptied). False (with `error` when a file could not
//    be read or written) when the table has no such row; nothing changed then.
//  - TypeChildRowCell: a cell of a child's row typed in its parent's fee table (a specialty's row
//    of TreeList_MFee, a unit's row of TreeList_WorkPrjInfo) is the child's figure: 单价 /
//    单栋报价 its total, 金额 / 合计报价 and the three charges that figure divided by its count,
//    the count its record's SameCount (a whole number, at least 1). The figure goes into the
//    child and the roll-up runs from it at once (hooks.RecomputeFeesFrom). False when the cell is
//    none of these or the child's table could not take it: the caller then does what it did
//    before.
bool TypeNodeFee(TProjectSession& s, TProjectNode* node, const std::string& code,
                 std::optional<double> value, std::string* error = nullptr);
bool TypeChildRowCell(TProjectSession& s, const TreeList& table, TreeListNode* row, int column);

// The amount (报价合计 / 金额) of the row whose 变量 is `code` in `node`'s own fee table as it
// stands (its grid when the window shows it, else its node file); none when the table cannot be
// read, has no such row or its amount is empty or no number.
std::optional<double> NodeFeeFigure(TProjectSession& s, TProjectNode* node,
                                    const std::string& code);

// A total the roll-up makes of a node's children (a unit's 单位工程造价, the summary's
// 单位工程费用合计) that holds another figure than its table's child rows add up to: typed over,
// as the roll-up keeps it. Read from each table as it stands now (its grid, else its node file);
// a table that lacks the row of some child says nothing of its totals (a part just added or
// replaced has no row yet, and its total is not known to be typed).
struct TTypedFee {
  TProjectNode* node = nullptr;
  TProjectTree::NodeId id = 0;  // the node's, which outlives a node taken out of the tree
  std::string code;  // the row's 变量 ("Single_Total", "Prj_Mon_Total")
  double value = 0;
};
std::vector<TTypedFee> TypedFeeTotals(TProjectSession& s);

// A command that calculates and rolls the fees up more than once (an import: the calculation
// with its corrections, the roll-up, the typed totals put back, the roll-up again) holds the
// node files' fee tables in memory: from the construction on, the corrected files of the units
// the window does not show stay in the check folder (TakeCorrectedUnitFile), and from Hold on
// every fee table the roll-up, TypeNodeFee and TypedFeeTotals read from a node file is read once
// and kept. What they change is written when the holding ends (Write, or the destruction), each
// node file once and only when its bytes change. What reads the node files themselves (the
// regional four-fee totals) runs after that. Only the outermost holding of a session writes.
class THeldFeeTables {
 public:
  explicit THeldFeeTables(TProjectSession& s);
  ~THeldFeeTables();
  // Every fee table held from now on (before: only the corrected unit files).
  void Hold();
  THeldFeeTables(const THeldFeeTables&) = delete;
  THeldFeeTables& operator=(const THeldFeeTables&) = delete;
  // Writes what is held and ends the holding; false (with `error`) when a file could not be
  // written (the others are written all the same).
  bool Write(std::string* error = nullptr);

 private:
  TProjectSession& s_;
  bool holding_ = false;
};

// Inside a holding, 修正's copy-back of the calculation's corrected file `name` (in
// `checkFolder`): a unit file whose fee table the window does not show is taken (true), read
// from there by the roll-up and put in place once when the holding ends, the check folder then
// removed (below the work folder). False outside a holding and for any other file.
bool TakeCorrectedUnitFile(TProjectSession& s, const std::string& checkFolder,
                           const std::string& name);

class TFeeCache {
 public:
  explicit TFeeCache(TProjectSession& session) : s_(session) {}

  // Connects the session's fee hooks to this cache.
  void Install();

  // Stores the number of `valueText` (0 when it is not a number), replacing a stored value.
  void SetFeeValue(const TProjectNode* node, const std::string& code, std::string_view valueText);
  // The stored value; 0 when absent.
  double GetFeeValue(const TProjectNode* node, const std::string& code) const;
  // False for an empty code or an absent key.
  bool TryGetFeeValue(const TProjectNode* node, const std::string& code, double& value) const;

  // Caches every coded row of the node's fee table. `current` null means the focused node.
  // False (with LastError) when a node file could not be read; what was cached stays.
  bool CollectNodeFees(TProjectNode* node, TProjectNode* current = nullptr);
  // Recomputes the fee table of the root or of a unit from the cache (nothing for a specialty).
  bool RecomputeNodeSummary(TProjectNode* node);
  // Collects `node` and recomputes and collects its parent and grandparent (the roll-up).
  bool RefreshNodeFees(TProjectNode* node, TProjectNode* current = nullptr);
  // The roll-up from every specialty at once: each is collected, each unit and the summary made
  // once from them.
  bool RefreshAllFees();
  // Every node's fee table read anew from its grid or node file, after a command that rewrote
  // them (计算's 修正). With `unitTotals` (the corrections were taken) the unit fee tables and
  // the summary are then made again from the specialties' values by the roll-up: every column
  // beside the corrected amounts follows, each unit's total goes into its record and the unit
  // page, and the 工程总价 follows when the corrections left it their sum.
  bool CollectAll(bool unitTotals);
  // Recomputes and collects the fee table of `node` and of every node above it: after one of
  // its children was deleted, its totals follow the children that are left. The summary's
  // 工程总价 becomes 单位工程费用合计 + 整体措施项目费 + 其他费用 when it held that sum before; a
  // typed price that differs from it stays.
  bool RecomputeFrom(TProjectNode* node);
  // Whether the summary's 工程总价 holds 单位工程费用合计 + 整体措施项目费 + 其他费用, to the cent
  // as every form shows money: a command that changes the units takes it along then.
  bool TotalIsTheSum() const;
  // Every fee table from the node files up, after a command that replaced or added units: each
  // specialty's values, each unit's fee table (one without specialties too) and the summary.
  // With `totalWasSum` (TotalIsTheSum before the command) the 工程总价 becomes the new sum, as
  // RecomputeFrom takes it along.
  bool RecomputeAll(bool totalWasSum);
  // The idle handler: the roll-up from the focused node when FeeModified, which it clears.
  void RefreshIfFeesModified();
  // Regional editions: the four-fee totals of every unit file's "Single_Total" row and, unless
  // `node` is the root, of the project summary and Temp.ids. Nothing for a null node.
  bool SumRegionalUnitFees(TProjectNode* node);

  // Sum over the direct children of `node` of the child's value times its same-count.
  double SumChildFees(const TProjectNode* node, const std::string& code) const;
  // Same-count of a node: the record's SameCount for units and specialties, 1 for the root.
  static double NodeCount(const TProjectNode* node);

  size_t size() const { return values_.size(); }
  const std::string& LastError() const { return error_; }

 private:
  // The one roll-up. Each node of `changed` is collected (with `remakeChanged` a unit or the
  // root among them is first made again from its children); then every node above them, once
  // each and level by level from the specialties up, is made again (RecomputeNodeSummary) and
  // collected, and each unit's total goes into its record. The 工程总价 follows its parts when
  // `totalWasSum` says it held their sum (none: TotalIsTheSum, asked before anything moves).
  // `current`: the node whose grids hold its tables (null: the focused one).
  // `keepTyped` false: every total made of the children follows them (after 修正).
  bool RollUp(const std::vector<TProjectNode*>& changed, TProjectNode* current, bool remakeChanged,
              std::optional<bool> totalWasSum, bool keepTyped = true);
  // What the child rows of a unit's or the summary's `table` add up to, per formula row, as the
  // table is collected: what its totals held when they were their children's sum.
  void NoteChildRowSums(const TProjectNode* node, const TreeList& table);
  // Every unit and specialty, in tree order.
  std::vector<TProjectNode*> EveryNode() const;
  // The summary's 工程总价 := 单位工程费用合计 + 整体措施项目费 + 其他费用, and the root's values
  // collected again.
  bool TotalFromSum();
  bool Fail(std::string message);

  TProjectSession& s_;
  std::map<TGMKey, double> values_;
  // By (node, the code its formula row sums): what the child rows added up to when the node's
  // table was last collected.
  std::map<TGMKey, double> made_;
  bool keepTyped_ = true;
  std::string error_;
};

// For the report builders: the value of (node, code) in the window's cache; false when there is
// no cache, the code is empty or the key is absent.
bool TryGetFeeValue(const TFeeCache* cache, const TProjectNode* node, const std::string& code,
                    double& value);

}  // namespace tl
