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
// How to use it: create one TFeeCache per session and `Install()` it: the session's hooks then
// collect fees after a load and for new nodes, roll up before a node change (plus the regional
// four-fee totals in a regional edition) and before a commit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
  // Collects `node` and recomputes and collects its parent and grandparent.
  bool RefreshNodeFees(TProjectNode* node, TProjectNode* current = nullptr);
  // RefreshNodeFees for every specialty in tree order.
  bool RefreshAllFees();
  // Every node's fee table read anew from its grid or node file, after a command that rewrote
  // them (计算's 修正). With `unitTotals` (the corrections were taken) the unit fee tables and
  // the summary are then made again from the specialties' values (RecomputeAll, the 工程总价
  // left as it is): every column beside the corrected amounts follows, and each unit's total
  // goes into its record and the unit page.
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
  TProjectNode* NodeById(const std::string& id) const;
  // RecomputeNodeSummary and CollectNodeFees of `node` and of every node above it.
  bool RecomputeUpFrom(TProjectNode* node, TProjectNode* current);
  // The summary's 工程总价 := 单位工程费用合计 + 整体措施项目费 + 其他费用, and the root's values
  // collected again.
  bool TotalFromSum();
  bool Fail(std::string message);

  TProjectSession& s_;
  std::map<TGMKey, double> values_;
  std::string error_;
};

// For the report builders: the value of (node, code) in the window's cache; false when there is
// no cache, the code is empty or the key is absent.
bool TryGetFeeValue(const TFeeCache* cache, const TProjectNode* node, const std::string& code,
                    double& value);

}  // namespace tl
