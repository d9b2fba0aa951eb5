#include "tenderloom/project/typed_totals.h"

#include <cmath>
#include <map>
#include <set>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"

namespace tl {

namespace {

// The totals a typed figure goes into, by level; the summary's 工程总价 (Price) is typed over
// everything else.
enum class Total { None, Specialty, Unit, Summary, Price };

Total TotalOf(const TCheckFinding& f) {
  const std::string code = TrimControlsAndSpaces(f.CodeText);
  if (f.Level == TCheckLevel::Single && f.Grid == "TreeList_QF" && code == "Unit_Total")
    return Total::Specialty;
  if (f.Level == TCheckLevel::Unit && f.Grid == "TreeList_MFee" && code == "Single_Total")
    return Total::Unit;
  if (f.Level == TCheckLevel::Whole && f.Grid == "TreeList_WorkPrjInfo" && code == "Prj_Mon_Total")
    return Total::Summary;
  if (f.Level == TCheckLevel::Whole && f.Grid == "TreeList_WorkPrjInfo" && code == "Prj_Sum_Total")
    return Total::Price;
  return Total::None;
}

// Whether `text` is the side's headline price (投标总价, 招标控制价) to the cent: a 工程总价 typed
// through that price is named with it, in the price's own words beside the typed totals.
bool IsTheHeadlinePrice(TProjectSession& s, const std::string& text) {
  const std::optional<THeadlinePrice> p = HeadlinePriceOf(s);
  double price = 0, total = 0;
  return p && TryStrToFloat(p->value, price) && std::isfinite(price) &&
         TryStrToFloat(TrimControlsAndSpaces(text), total) && std::isfinite(total) &&
         RoundMoney(price) == RoundMoney(total);
}

// A figure of a finding as the forms print money; the text itself when it is no number.
std::string Money(const std::string& text) {
  const std::string t = TrimControlsAndSpaces(text);
  double v = 0;
  if (t.empty() || !TryStrToFloat(t, v) || !std::isfinite(v)) return t;
  return FormatMoney(v);
}

}  // namespace

TTypedTotals TypedTotalsOf(TProjectSession& s, const std::vector<TCheckFinding>& findings) {
  // The totals typed over as the roll-up keeps them (not what their tables' rows add up to):
  // typed whatever else the calculation corrects, a typed part below them included.
  std::set<std::string> typedUnits;
  bool typedSummary = false;
  const bool typedPrice = !SummaryTotalIsTheSum(s);
  for (const TTypedFee& t : TypedFeeTotals(s)) {
    if (t.node->unit && t.code == "Single_Total") typedUnits.insert(t.node->unit->UnitId);
    if (t.node->level == 0 && t.code == "Prj_Mon_Total") typedSummary = true;
  }
  // Each specialty's unit (by the ids the findings carry), and the unit's name.
  std::map<std::string, std::string> unitOfSpecialty, unitName;
  if (const TProjectTree::Node* root = s.Tree.Root())
    for (const auto& u : root->children) {
      if (!u->unit) continue;
      unitName[u->unit->UnitId] = u->text;
      for (const auto& sp : u->children)
        if (sp->specialty) unitOfSpecialty[sp->specialty->FileId] = u->unit->UnitId;
    }
  // What the calculation corrects below each total.
  std::map<std::string, int> perSpecialty;  // findings of each specialty
  std::set<std::string> unitsWithSpecialtyFindings;
  bool lowerTotals = false;  // a specialty's or a unit's total corrected
  for (const TCheckFinding& f : findings) {
    if (f.Level == TCheckLevel::Single) {
      ++perSpecialty[f.LevelFileId];
      if (const auto u = unitOfSpecialty.find(f.LevelFileId); u != unitOfSpecialty.end())
        unitsWithSpecialtyFindings.insert(u->second);
    }
    const Total t = TotalOf(f);
    if (t == Total::Specialty || t == Total::Unit) lowerTotals = true;
  }

  TTypedTotals out;
  std::vector<bool> typed(findings.size(), false);
  std::set<std::string> unitsAddingTyped;  // units whose total adds a typed one in (or is one)
  bool typedBelowPrice = false;            // a typed total that the summary's rows add in
  for (size_t i = 0; i < findings.size(); ++i) {
    const TCheckFinding& f = findings[i];
    const std::string name = f.NameText.empty() ? TrimControlsAndSpaces(f.CodeText) : f.NameText;
    std::string where;
    switch (TotalOf(f)) {
      case Total::None:
        continue;
      case Total::Specialty: {
        if (perSpecialty[f.LevelFileId] != 1) continue;
        const auto u = unitOfSpecialty.find(f.LevelFileId);
        if (u != unitOfSpecialty.end()) {
          unitsAddingTyped.insert(u->second);
          where = "单位工程“" + unitName[u->second] + "”中";
        }
        where += "专业工程“" + f.LevelName + "”的";
        break;
      }
      case Total::Unit:
        if (unitsWithSpecialtyFindings.count(f.LevelFileId) && !typedUnits.count(f.LevelFileId))
          continue;
        unitsAddingTyped.insert(f.LevelFileId);
        where = "单位工程“" + f.LevelName + "”的";
        break;
      case Total::Summary:
        if (lowerTotals && !typedSummary) continue;
        where = "工程项目汇总的";
        break;
      case Total::Price:
        // A 工程总价 that is not what the summary's rows add up to was typed over them (every
        // road that changes the rows takes a 工程总价 that was their sum along); one that is
        // their sum follows a typed figure below it.
        if (!typedPrice || TrimControlsAndSpaces(f.OldValue).empty() ||
            IsTheHeadlinePrice(s, f.OldValue))
          continue;
        where = "工程项目汇总的";
        break;
    }
    typed[i] = true;
    if (TotalOf(f) != Total::Price) typedBelowPrice = true;
    out.at.push_back(i);
    out.named.push_back(where + name + "填写为" + Money(f.OldValue) + "，计算值为" +
                        Money(f.CalcValue));
  }
  if (out.named.empty()) return out;
  for (size_t i = 0; i < findings.size(); ++i) {
    const TCheckFinding& f = findings[i];
    if (typed[i]) continue;
    if ((f.Level == TCheckLevel::Unit && f.Grid == "TreeList_MFee" &&
         unitsAddingTyped.count(f.LevelFileId)) ||
        (typedBelowPrice && f.Level == TCheckLevel::Whole && f.Grid == "TreeList_WorkPrjInfo"))
      ++out.addedUp;
  }
  return out;
}

}  // namespace tl
