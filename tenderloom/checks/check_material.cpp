/*
 * Wraps resource-table rows in TMaterial check objects whose boolean rule properties compare a row
 * with several sources: its own table, breakdown rows parsed from bill items and technical
 * measures, the provisional-material list of the linked other-items adapter, and a reference table
 * kept in the rule context. Breakdown searches stop at the first hit. The file also registers the
 * five CGS classes with the factory.
 */
#include "tenderloom/checks/check_material.h"

#include <cmath>
#include <stdexcept>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/checks/check_section.h"

namespace tl {
namespace {

// Under BillStandard "0", types 8 and 9 carry a breakdown; otherwise any type above 9 except 255
// does. A null context takes the second branch.
bool CarriesBreakdown(const TCheckContext* ctx, uint8_t kind) {
  const bool national = ctx && ctx->BillStandard == "0";
  return national ? (kind == 8 || kind == 9) : (kind > 9 && kind != 255);
}

// Visits the breakdown rows of a list until `fn` returns true; true when it did.
template <class F>
bool SearchBreakdowns(TCheckContext* ctx, const TLHFBFXDataList* list, F fn) {
  if (!list) throw std::runtime_error("No bill-item list bound to the resource table");
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHFBFXData* d = list->GetItem(i);
    if (!CarriesBreakdown(ctx, d->Rec.iType) || d->LongText.empty()) continue;
    for (const TBreakdownRow& row : BreakdownOf(ctx, *d))
      if (fn(row)) return true;
  }
  return false;
}

// trim applies to spec and to every piece; ignoreCase switches the match to SameText.
bool InPieces(const std::string& spec, const std::string& specs, bool ignoreCase, bool trim) {
  const std::string s = trim ? TrimControlsAndSpaces(spec) : spec;
  for (const std::string& piece : SpecPieces(specs)) {
    const std::string p = trim ? TrimControlsAndSpaces(piece) : piece;
    if (ignoreCase ? SameText(p, s) : p == s) return true;
  }
  return false;
}

}  // namespace

// For example, "a||b" gives "a", "", "b"; "a|" gives only "a"; and an empty text gives no pieces.
std::vector<std::string> SpecPieces(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    out.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // "|" at the start or "||" give empty pieces; the loop above misses an empty text only.
  return out;
}

// The nudge away from zero makes 2.0005 round to 2.001 and -2.0005 round to -2.001, before
// rounding to a multiple of 0.001.
double RoundPrice3(double x) {
  x = x >= 0 ? x + 0.0000001 : x - 0.0000001;
  return std::nearbyint(x / 0.001) * 0.001;
}

TMaterial::TMaterial(TLHRCJUnitData* data, TMaterialAdapter* adapter, int32_t index)
    : TRCJ(data), ICheckRow(data, adapter, index), FAdapter(adapter) {}

bool TMaterial::GetHasSameCode() const {
  const TLHRCJUnitDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(i) != FData && list->GetItem(i)->Rec.Code == Rec()->Code) return true;
  return false;
}

bool TMaterial::ZyClSameCode() const {
  return Rec()->CLType == "主" && GetHasSameCode();
}

// The first row with a given name, code and unit records its price in the context's MaterialRefs
// and returns false. Later rows are compared with that recorded price, so results depend on row
// order. This throws when no run has set MaterialRefs.
bool TMaterial::GetSameDiffPrice() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (!ctx || !ctx->MaterialRefs) throw std::runtime_error("No rule run in progress");
  const RCJUnitRecord& r = *Rec();
  for (const auto& ref : *ctx->MaterialRefs)
    if (ref.Name == r.Name && ref.Code == r.Code && ref.Unit == r._Unit)
      return ref.UnitPrice != r.UnitPrice;
  ctx->MaterialRefs->push_back({r.Code, r.Name, r._Unit, r.UnitPrice});
  return false;
}

// Searches the bill items first, then the technical measures, comparing prices exactly. An unbound
// list throws, but a hit in the first list returns before the second list is searched.
bool TMaterial::CompareZimuDiffPrice() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  const RCJUnitRecord& r = *Rec();
  auto differs = [&](const TBreakdownRow& b) {
    return b.Name == r.Name && b.Code == r.Code && b.Unit == r._Unit && b.UnitPrice != r.UnitPrice;
  };
  if (SearchBreakdowns(ctx, FAdapter ? FAdapter->FBFXList : nullptr, differs)) return true;
  return SearchBreakdowns(ctx, FAdapter ? FAdapter->TecList : nullptr, differs);
}

bool TMaterial::ExistsInBreakdowns() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  const RCJUnitRecord& r = *Rec();
  auto names = [&](const TBreakdownRow& b) {
    return b.Name == r.Name && b.Code == r.Code && b.Unit == r._Unit;
  };
  if (SearchBreakdowns(ctx, FAdapter ? FAdapter->FBFXList : nullptr, names)) return true;
  return SearchBreakdowns(ctx, FAdapter ? FAdapter->TecList : nullptr, names);
}

// Only the first provisional row with this row's name and unit (and code, unless byNameAndUnit is
// set) decides the result. When matching by code, 12.3451 and 12.3449 both round to 12.345 and
// give false.
bool TMaterial::HasMatchZGPrice(bool byNameAndUnit) const {
  const TOtherAdapter* zg = FAdapter ? FAdapter->CLLimitedAdapter() : nullptr;
  const TLHOOUnitDataList* list = zg ? zg->DataList() : nullptr;
  if (!list) return false;
  const RCJUnitRecord& r = *Rec();
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const OOUnitRecord& o = list->GetItem(i)->Rec;
    if (o._Unit != r._Unit || o.Name != r.Name) continue;
    if (!byNameAndUnit && o.Code != r.Code) continue;
    if (byNameAndUnit) return RuleD(o.UnitPrice) != RuleD(r.UnitPrice);
    return RoundPrice3(RuleD(o.UnitPrice)) != RoundPrice3(RuleD(r.UnitPrice));
  }
  return false;
}

// Specs is parsed as the lower limit and LimitPrice is the upper limit, with 0.000001 tolerance.
// With limits 10 and 20, prices 9 and 25 give true and 15 gives false.
bool TMaterial::IsUnitPriceBetweenCLSXX() const {
  const RCJUnitRecord& r = *Rec();
  if (r.UnitPrice <= 0) return false;
  if (r.Specs.empty() && r.LimitPrice <= 0) return false;
  double L = 0;
  if (!TryStrToFloat(TrimControlsAndSpaces(r.Specs), L))
    throw EConvertError("'" + r.Specs + "' is not a valid floating point value");
  if (r.UnitPrice - L < -0.000001) return true;
  return r.UnitPrice - r.LimitPrice > 0.000001;
}

namespace {
int NonEmptyPieces(const std::string& spec) {
  int n = 0;
  for (const std::string& p : SpecPieces(spec))
    if (!p.empty()) ++n;
  return n;
}
bool Locked6To10(const RCJUnitRecord& r) { return r.FlagLock >= 6 && r.FlagLock <= 10; }
}  // namespace

TL_DEFINE_CLASS(TMaterial, TRCJ) {
  using S = TMaterial;
  auto boolProp = [&b](const char* name, std::function<bool(const S&)> f) {
    b.Custom(name, PropKind::Bool, [f](const S& s) { return Value(f(s)); }, {});
  };
  boolProp("CompareZimuDiffPrice", [](const S& s) { return s.CompareZimuDiffPrice(); });
  boolProp("IsPriceEmpty", [](const S& s) { return IsEmptyDouble(RuleD(s.Rec()->UnitPrice)); });
  boolProp("IsSumPriceEmpty", [](const S& s) { return IsEmptyDouble(RuleD(s.Rec()->SumPrice)); });
  boolProp("IsAmountEmpty", [](const S& s) { return IsEmptyDouble(RuleD(s.Rec()->Amount)); });
  boolProp("HasSameCode", [](const S& s) { return s.GetHasSameCode(); });
  // Matches case-insensitively without trimming, whereas IsGGInBXGG matches case-sensitively after
  // trimming.
  boolProp("ErrorSpec", [](const S& s) {
    return !TrimControlsAndSpaces(s.Rec()->Specs).empty() &&
           !InPieces(s.Rec()->Spec, s.Rec()->Specs, true, false);
  });
  boolProp("HasMatchZGPrice", [](const S& s) { return s.HasMatchZGPrice(false); });
  boolProp("HasMatchZGPricebyJH", [](const S& s) { return s.HasMatchZGPrice(true); });
  boolProp("IsCodeEmpty", [](const S& s) { return TrimControlsAndSpaces(s.Rec()->Code).empty(); });
  boolProp("IsGGInBXGG", [](const S& s) {
    return !TrimControlsAndSpaces(s.Rec()->Specs).empty() &&
           !InPieces(s.Rec()->Spec, s.Rec()->Specs, false, true);
  });
  boolProp("SameCLDiffPrice", [](const S& s) { return s.GetSameDiffPrice(); });
  boolProp("SameRGDiffPrice", [](const S& s) { return s.GetSameDiffPrice(); });
  boolProp("SameJXDiffPrice", [](const S& s) { return s.GetSameDiffPrice(); });
  boolProp("CompareExistRCJStrRGCLJX", [](const S& s) { return !s.ExistsInBreakdowns(); });
  boolProp("CompareExistRCJStrRGCLJXByJH", [](const S& s) { return !s.ExistsInBreakdowns(); });
  // When there is no Specs list, only an empty Spec gives true.
  boolProp("MainCLGGXXCheck", [](const S& s) {
    const RCJUnitRecord& r = *s.Rec();
    if (r.CLType == "暂" || r.CLType == "甲供") return false;
    if (TrimControlsAndSpaces(r.Specs).empty()) return TrimControlsAndSpaces(r.Spec).empty();
    return !InPieces(r.Spec, r.Specs, false, true);
  });
  // One or two non-empty Spec pieces give true here when Sbz is blank, and in NotThreeISBZ when it
  // is not.
  boolProp("MainCLGGXXIsThree", [](const S& s) {
    int n = NonEmptyPieces(s.Rec()->Spec);
    return (n == 1 || n == 2) && TrimControlsAndSpaces(s.Rec()->Sbz).empty();
  });
  boolProp("MainCLGGXXNotThreeISBZ", [](const S& s) {
    int n = NonEmptyPieces(s.Rec()->Spec);
    return (n == 1 || n == 2) && !TrimControlsAndSpaces(s.Rec()->Sbz).empty();
  });
  boolProp("IsUnitPriceBetweenCLSXX", [](const S& s) { return s.IsUnitPriceBetweenCLSXX(); });
  boolProp("MainCLResponseZB", [](const S& s) { return RuleD(s.Rec()->UnitPrice) == 0.0; });
  // -1.0 is matched exactly, and only on rows with FlagLock 6 to 10.
  boolProp("IsEmptyPrice", [](const S& s) {
    const RCJUnitRecord& r = *s.Rec();
    return Locked6To10(r) && (r.Amount == -1.0 || r.UnitPrice == -1.0 || r.SumPrice == -1.0);
  });
  boolProp("IsZgClPriceEmpty",
           [](const S& s) { return s.Rec()->CLType == "暂" && s.Rec()->UnitPrice == -1.0; });
  boolProp("ZyClSameCode", [](const S& s) { return s.ZyClSameCode(); });
  boolProp("IsResponseZBRGCLJX",
           [](const S& s) { return Locked6To10(*s.Rec()) && s.Rec()->UnitPrice == -1.0; });
}

std::unique_ptr<TList> TMaterialAdapter::GetAllRows() const {
  auto out = std::make_unique<TList>();
  out->OwnsObjects = true;
  if (!FDataList) return out;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i)
    out->Add(new TMaterial(FDataList->GetItem(i), const_cast<TMaterialAdapter*>(this), i));
  return out;
}

TL_DEFINE_CLASS(TCGSMaterial, TCGSCheckObject) {}

void RegisterCheckObjectClasses(TCGSFactory& factory) {
  factory.Register<TCGSSection>();
  factory.Register<TCGSInfomation>();
  factory.Register<TCGSOther>();
  factory.Register<TCGSMeasure>();
  factory.Register<TCGSMaterial>();
}

}  // namespace tl
