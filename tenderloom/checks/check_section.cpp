/*
 * Builds the check objects of bill-item and technical-measure rows, and the lists a rule walks
 * between them. Each TSection wraps one record of the adapter's data list by index. The adapter's
 * builders cut a row's subtree out of the pre-order list with Range and wrap the rows of the
 * wanted kind, and row objects build their child lists through those builders on first read.
 * Cross-row answers come from the shared TCheckContext: the run's breakdown cache, bill-code
 * counts, valid units and unit-price references. The TL_DEFINE_CLASS blocks publish every property
 * to the rule language by name.
 */
#include "tenderloom/checks/check_section.h"

#include <stdexcept>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl {
namespace {

bool IsBillKind(uint8_t k) { return k == 8 || k == 9; }
bool IsQuotaKind(uint8_t k) { return k > 9 && k != 255; }
bool IsDivisionKind(uint8_t k) { return k >= 1 && k <= 5; }
// -1.0 is the stored marker for an absent number, so 0 counts as present.
bool Present(double x) { return x != -1.0; }

template <class T>
T* MakeRow(const TSectionAdapter* a, int32_t i) {
  // The const_cast is needed because row objects keep a non-const adapter pointer. The data-list
  // index i becomes the row's own index, which Range and HasDEByQD rely on.
  return new T(a->DataList()->GetItem(i), const_cast<TSectionAdapter*>(a), i);
}

std::unique_ptr<TList> NewList() {
  auto l = std::make_unique<TList>();
  // The list deletes the row objects added to it, which is why the builders hand back the list and
  // keep no copy.
  l->OwnsObjects = true;
  return l;
}

// Declares a read-only Boolean check property.
template <class C, class F>
void BoolProp(ClassBuilder<C>& b, const char* name, F f) {
  b.Custom(name, PropKind::Bool, [f](const C& s) { return Value(bool(f(s))); }, {});
}
template <class C, class F>
void FloatProp(ClassBuilder<C>& b, const char* name, F f) {
  b.Custom(name, PropKind::Float, [f](const C& s) { return Value(double(f(s))); }, {});
}

// A lazily built list as a read-only object property.
template <class C>
void ListProp(ClassBuilder<C>& b, const char* name, TList* (C::*getter)() const) {
  PropInfo p;
  (void)p;
  // Custom is given a placeholder Integer getter only to create the property entry. The lines
  // below turn that entry into an object property of class TList.
  auto h = b.Custom(name, PropKind::Integer, [](const C&) { return Value(); }, {});
  PropInfo& info = h.info();
  info.kind = PropKind::Object;
  info.typeName = "TList";
  info.objectClass = &TList::StaticClassInfo();
  // With get cleared, the engine can read the value only through getObject. That returns the row's
  // lazily built list, still owned by the row.
  info.get = nullptr;
  info.getObject = [getter](const TObject& o) -> TObject* {
    return (static_cast<const C&>(o).*getter)();
  };
}

}  // namespace

// Decodes the packet into a memory table and keeps columns 1, 2, 4 and 5. At least six fields are
// required because column 5 is read. Columns 0 and 3 are ignored.
std::vector<TBreakdownRow> ReadBreakdown(const std::string& longText) {
  MemTable t;
  std::string error;
  if (!DecodeDetailPacket(longText, t, &error))
    throw std::runtime_error("Missing data provider or data packet: " + error);
  if (t.FieldCount() < 6)
    throw std::runtime_error("Field index out of range: the detail rows have too few fields");
  std::vector<TBreakdownRow> rows;
  rows.reserve(t.RowCount());
  for (size_t r = 0; r < t.RowCount(); ++r) {
    TBreakdownRow row;
    row.Name = t.Get(r, 1).AsText();
    row.Code = t.Get(r, 2).AsText();
    row.Unit = t.Get(r, 4).AsText();
    const Value& p = t.Get(r, 5);
    // An empty or null price cell becomes 0 instead of failing the conversion.
    row.UnitPrice = p.IsEmptyOrNull() ? 0.0 : p.AsDouble();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Without a context, the result lives in a thread-local scratch vector that the next context-free
// call on the same thread overwrites. With a context, the rows are cached by record address and
// parsed only once.
const std::vector<TBreakdownRow>& BreakdownOf(TCheckContext* context, const TLHFBFXData& data) {
  if (!context) {
    static thread_local std::vector<TBreakdownRow> scratch;
    scratch = ReadBreakdown(data.LongText);
    return scratch;
  }
  auto it = context->BreakdownCache.find(&data);
  if (it == context->BreakdownCache.end())
    it = context->BreakdownCache.emplace(&data, ReadBreakdown(data.LongText)).first;
  return it->second;
}

// --- TSection ---------------------------------------------------------------------------

TSection::TSection(TLHFBFXData* data, TSectionAdapter* adapter, int32_t index)
    : TFBFX(data), ICheckRow(data, adapter, index), FAdapter(adapter) {}

// Scans every other record of the list, of any kind, and compares codes exactly, so case matters.
// Identity is checked by record pointer, so the row never matches itself. Each call is linear in
// the list.
bool TSection::GetHasSameCode() const {
  const TLHFBFXDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHFBFXData* d = list->GetItem(i);
    if (d != FData && d->Rec.Code == Rec()->Code) return true;
  }
  return false;
}

// Only other quota rows count as duplicates. The row's own kind is not checked.
bool TSectionDE::GetHasSameCode() const {
  const TLHFBFXDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHFBFXData* d = list->GetItem(i);
    if (d != FData && IsQuotaKind(d->Rec.iType) && d->Rec.Code == Rec()->Code) return true;
  }
  return false;
}

// Waits for the shared code counts before reading them. The key is the upper-cased code, so "a01"
// and "A01" share a count. Count above 1 means this item plus at least one other.
bool TSectionQD::GetHasSameCode() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (ctx && ctx->AwaitCodeCounts) ctx->AwaitCodeCounts();
  if (!ctx || !ctx->BillCodeCounts) return false;
  auto it = ctx->BillCodeCounts->find(AsciiUpper(Rec()->Code));
  return it != ctx->BillCodeCounts->end() && it->second.Count > 1;
}

// Throws rather than answering when the run has no unit list. The unit is trimmed and compared
// with SameText against each valid unit, so an empty unit is "not a unit" unless the list holds an
// empty entry.
bool TSection::IsNotUnit() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (!ctx || !ctx->ValidUnits) throw std::runtime_error("No list of valid units");
  const std::string unit = TrimControlsAndSpaces(Rec()->_Unit);
  for (const std::string& u : *ctx->ValidUnits)
    if (SameText(u, unit)) return false;
  return true;
}

bool TSection::HasSameGuoCode() const {
  const TLHFBFXDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return false;
  // -1 and 0 are treated as the same GuoCode. A row with -1 therefore matches another row with 0.
  auto g = [](int32_t v) { return v == -1 ? 0 : v; };
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHFBFXData* d = list->GetItem(i);
    if (d != FData && g(d->Rec.GuoCode) == g(Rec()->GuoCode)) return true;
  }
  return false;
}

// True means a bill item has no quota row directly after it, including when it is the last row.
// Rows that are not bill items always answer false.
bool TSection::HasDEByQD() const {
  if (!IsBillKind(Kind())) return false;
  const TLHFBFXDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list || FRowIndex + 1 >= list->GetCount()) return true;
  return !IsQuotaKind(list->GetItem(FRowIndex + 1)->Rec.iType);
}

namespace {
template <class List>
std::string SubRows(TCheckContext* ctx, const TLHFBFXData* data, const List* list) {
  // The "RowList:-1;" prefix is returned alone when there is no long text or no list, so a row
  // without a breakdown parses nothing.
  std::string out = "RowList:-1;";
  if (data->LongText.empty() || !list) return out;
  const std::vector<TBreakdownRow>& rows = BreakdownOf(ctx, *data);
  for (size_t r = 0; r < rows.size(); ++r) {
    const TBreakdownRow& b = rows[r];
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const auto& rec = list->GetItem(i)->Rec;
      // A breakdown row matches a list record only when code, name and unit are all equal. A
      // matching record with the same price does not end the search, so a later match can still
      // report a difference.
      if (rec.Code == b.Code && rec.Name == b.Name && rec._Unit == b.Unit) {
        double diff = rec.UnitPrice - b.UnitPrice;
        if (diff > 0.0000001 || diff < -0.0000001) {
          // Appends the 1-based breakdown position, name and breakdown price. For example, a
          // second breakdown row priced 300 against a list record priced 310 adds "2,<name>,<300
          // as FloatToStr writes it>;". The break keeps each breakdown row to at most one entry.
          out += IntToStr(int64_t(r) + 1) + "," + b.Name + "," + FloatToStr(b.UnitPrice) + ";";
          break;
        }
      }
    }
  }
  return out;
}
}  // namespace

// Compares against the resource list.
std::string TSection::GetSubRows() const {
  return SubRows(FAdapter ? FAdapter->Context() : nullptr, Data(),
                 FAdapter ? FAdapter->RCJList() : nullptr);
}
// Compares against the limited-material list instead.
std::string TSection::GetSubRowsCLLimited() const {
  return SubRows(FAdapter ? FAdapter->Context() : nullptr, Data(),
                 FAdapter ? FAdapter->CLLimitedList() : nullptr);
}

bool TSection::ISUnitPriceSX() const {
  const FBFXRecord& r = *Rec();
  // A row with a limited price is never range-checked.
  if (Present(r.LimitedPrice)) return false;
  // L is the lower bound and U the upper; a positive value means the bound is set. For example,
  // L=10, U=20, P=25 gives true, and L=10, U=-1, P=5 gives true. A bound of exactly 0 matches no
  // branch, so the answer is false.
  const double L = r.ControlSumPrice, U = r.ControlPrice, P = r.UnitPrice;
  if (L > 0 && U > 0) return P < L || P > U;
  if (L > 0 && U < 0) return P < L;
  if (L < 0 && U > 0) return P > U;
  return false;
}

// The first row seen with a given key stores its price as the reference and answers false. Later
// rows with the same key answer whether their price differs. The result therefore depends on the
// order rows are read in a run.
bool TSection::QDNoSameUnitPrice() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (!ctx) return false;
  const FBFXRecord& r = *Rec();
  const std::string code = Utf8ToGbk(r.Code);
  // The key is the code converted to GBK and fitted to 9 bytes, followed by name, description and
  // unit. Each part is joined by \x01 so that adjacent fields cannot run together.
  std::string key = FitGbk(code, 9);
  key += '\x01' + r.Name + '\x01' + r.SpecialDiscription + '\x01' + r._Unit;
  for (const auto& ref : ctx->UnitPriceRefs)
    if (ref.Key == key) return ref.UnitPrice != r.UnitPrice;
  ctx->UnitPriceRefs.push_back({std::move(key), r.UnitPrice});
  return false;
}

double TSection::UnitPriceComponent() const {
  const FBFXRecord& r = *Rec();
  // With a limited price, the unit price itself is the component. Otherwise the component is the
  // sum of the six fee parts.
  if (Present(r.LimitedPrice)) return RuleD(r.UnitPrice);
  return RuleD(r.RGF) + RuleD(r.CLF) + RuleD(r.JXF) + RuleD(r.GLF) + RuleD(r.Profit) +
         RuleD(r.Risk);
}

TL_DEFINE_CLASS(TSection, TFBFX) {
  using S = TSection;
  // Reading this property has a side effect: a row of kind 255 sets the context's EmptyItemType
  // flag.
  BoolProp(b, "IsItypeEmpty", [](const S& s) {
    if (s.Kind() != 255) return false;
    if (TCheckContext* c = s.Adapter() ? s.Adapter()->Context() : nullptr) c->EmptyItemType = true;
    return true;
  });
  BoolProp(b, "HasSameCode", [](const S& s) { return s.GetHasSameCode(); });
  BoolProp(b, "IsPriceEmpty", [](const S& s) {
    return IsEmptyDouble(RuleD(s.Rec()->UnitPrice)) && IsEmptyDouble(RuleD(s.Rec()->SumPrice));
  });
  BoolProp(b, "IsAmountEmpty", [](const S& s) { return IsEmptyDouble(RuleD(s.Rec()->Amount)); });
  BoolProp(b, "IsAmountBelowZero", [](const S& s) { return RuleD(s.Rec()->Amount) < -0.000001; });
  BoolProp(b, "IsUnitEmpty",
           [](const S& s) { return TrimControlsAndSpaces(s.Rec()->_Unit).empty(); });
  BoolProp(b, "IsNotUnit", [](const S& s) { return s.IsNotUnit(); });
  BoolProp(b, "IsCodeEmpty",
           [](const S& s) { return TrimControlsAndSpaces(s.Rec()->Code).empty(); });
  BoolProp(b, "IsNameEmpty",
           [](const S& s) { return TrimControlsAndSpaces(s.Rec()->Name).empty(); });
  BoolProp(b, "IsSpecialDiscriptionEmpty",
           [](const S& s) { return TrimControlsAndSpaces(s.Rec()->SpecialDiscription).empty(); });
  BoolProp(b, "HasSameGuoCode", [](const S& s) { return s.HasSameGuoCode(); });
  // Each property reads its field only on the matching side. Rows with FlagLock 10 or less feed
  // the ...AtZhaoBiao properties, and the others feed ...AtTouBiao. For example, with FlagLock 12,
  // SumPriceAtTouBiao gives SumPrice and SumPriceAtZhaoBiao gives 0.
  auto side = [](double FBFXRecord::*m, bool tender) {
    return [m, tender](const S& s) {
      bool isTender = s.Rec()->FlagLock <= 10;
      return isTender == tender ? RuleD(s.Rec()->*m) : 0.0;
    };
  };
  FloatProp(b, "SumPriceAtZhaoBiao", side(&FBFXRecord::SumPrice, true));
  FloatProp(b, "SumRGFAtZhaoBiao", side(&FBFXRecord::SumRGF, true));
  FloatProp(b, "SumJXFAtZhaoBiao", side(&FBFXRecord::SumJXF, true));
  FloatProp(b, "SumPriceAtTouBiao", side(&FBFXRecord::SumPrice, false));
  FloatProp(b, "SumRGFAtTouBiao", side(&FBFXRecord::SumRGF, false));
  FloatProp(b, "SumJXFAtTouBiao", side(&FBFXRecord::SumJXF, false));
  BoolProp(b, "ZDDJCompareZHDJ", [](const S& s) {
    // An absent SumCLF (-1) never counts as a difference.
    return Present(s.Rec()->SumCLF) && s.Rec()->SumCLF != s.Rec()->UnitPrice;
  });
  BoolProp(b, "LimitePriceDiffUnitePrice", [](const S& s) {
    return Present(s.Rec()->LimitedPrice) && s.Rec()->LimitedPrice != s.Rec()->UnitPrice;
  });
  BoolProp(b, "IsControlPrice", [](const S& s) { return Present(s.Rec()->ControlPrice); });
  BoolProp(b, "IsControlSumPrice", [](const S& s) { return Present(s.Rec()->ControlSumPrice); });
  BoolProp(b, "IsLimitSumPrice", [](const S& s) { return Present(s.Rec()->LimitedSumPrice); });
  BoolProp(b, "IsLimitUnitPrice", [](const S& s) { return Present(s.Rec()->LimitedPrice); });
  BoolProp(b, "IsLimitCL", [](const S& s) { return Present(s.Rec()->CLLimitedPrice); });
  BoolProp(b, "HasDEByQD", [](const S& s) { return s.HasDEByQD(); });
  BoolProp(b, "HasRCJByQD",
           [](const S& s) { return IsBillKind(s.Kind()) && s.Data()->LongText.empty(); });
  BoolProp(b, "IsUnitPrice", [](const S& s) {
    // True when the unit price is absent (-1) or exactly 0.
    return !Present(s.Rec()->UnitPrice) || s.Rec()->UnitPrice == 0.0;
  });
  BoolProp(b, "IsUnitPriceBelEquZero", [](const S& s) {
    return Present(s.Rec()->UnitPrice) && s.Rec()->UnitPrice <= 0;
  });
  BoolProp(b, "IsSumPriceBelEquZero", [](const S& s) {
    return Present(s.Rec()->SumPrice) && s.Rec()->SumPrice <= 0;
  });
  b.Custom("GetSubRows", PropKind::String, [](const S& s) { return Value(s.GetSubRows()); }, {});
  BoolProp(b, "ISUnitPriceSX", [](const S& s) { return s.ISUnitPriceSX(); });
  b.Custom("GetSubRowsCLLimited", PropKind::String,
           [](const S& s) { return Value(s.GetSubRowsCLLimited()); }, {});
  BoolProp(b, "IsUnitPriceBetweenSX", [](const S& s) {
    const FBFXRecord& r = *s.Rec();
    // The limits are compared as stored, with no absent (-1) test. The answer is true when
    // UnitPrice lies outside [UnitPriceLLimit, UnitPriceULimit].
    return r.UnitPrice > r.UnitPriceULimit || r.UnitPrice < r.UnitPriceLLimit;
  });
  BoolProp(b, "IsSelectPS", [](const S& s) {
    const FBFXRecord& r = *s.Rec();
    // Only rows marked for key review with a positive limited price different from the unit price
    // answer true.
    return r.KeyReview && r.LimitedPrice > 0 && r.LimitedPrice != r.UnitPrice;
  });
  BoolProp(b, "QDNoSameUnitPrice", [](const S& s) { return s.QDNoSameUnitPrice(); });
  FloatProp(b, "UnitPriceComponent", [](const S& s) { return s.UnitPriceComponent(); });
}

TL_DEFINE_CLASS(TSectionDE, TSection) {}

// --- TSectionQD, TSectionFB -------------------------------------------------------------

TList* TSectionQD::DE() const {
  // Built once and cached for the object's lifetime, so later changes to the data list are not
  // seen. Without an adapter, the answer is an empty owned list.
  if (!FDE) FDE = FAdapter ? FAdapter->GetDEList(this) : NewList();
  return FDE.get();
}

bool TSectionQD::IsUnNormalCode() const {
  // Length is measured in GBK bytes, so each double-byte character counts twice. Only 5 or 12
  // bytes is normal.
  size_t n = Utf8ToGbk(Rec()->Code).size();
  return n != 5 && n != 12;
}

// Only 5-byte codes are judged. The second byte must be B (either case) and the trimmed last three
// bytes must be digits. For example, "5B003" gives false, "5C003" gives true and "5B0X3" gives
// true.
bool TSectionQD::BCQDcodeIsRequired() const {
  const std::string code = Utf8ToGbk(Rec()->Code);
  if (code.size() != 5) return false;
  if (AsciiUpper(code.substr(1, 1)) != "B") return true;
  const std::string digits = TrimControlsAndSpaces(code.substr(2, 3));
  for (char c : digits)
    if (c < '0' || c > '9') return true;
  return false;
}

TL_DEFINE_CLASS(TSectionQD, TSection) {
  // Exposes the item's quota rows as an object-valued list property.
  ListProp<TSectionQD>(b, "DE", &TSectionQD::DE);
  BoolProp(b, "IsUnNormalCode", [](const TSectionQD& s) { return s.IsUnNormalCode(); });
  BoolProp(b, "BCQDcodeIsRequired", [](const TSectionQD& s) { return s.BCQDcodeIsRequired(); });
}

TL_DEFINE_CLASS(TSectionTecQD, TSectionQD) {}

TList* TSectionFB::QD() const {
  // Both lists are cached in the same way as DE. The bill items come from the whole subtree, not
  // only the direct children.
  if (!FQD) FQD = FAdapter ? FAdapter->GetQDList(this) : NewList();
  return FQD.get();
}
TList* TSectionFB::FB() const {
  if (!FFB) FFB = FAdapter ? FAdapter->GetFBList(this) : NewList();
  return FFB.get();
}

TL_DEFINE_CLASS(TSectionFB, TSectionQD) {
  ListProp<TSectionFB>(b, "QD", &TSectionFB::QD);
  ListProp<TSectionFB>(b, "FB", &TSectionFB::FB);
}

// --- adapters ---------------------------------------------------------------------------

uint8_t TSectionAdapter::KindAt(int32_t index) const {
  // The caller must have bound a data list and pass a valid index; there is no check here.
  return FDataList->GetItem(index)->Rec.iType;
}

// A null row means the whole list; otherwise it means the rows after the row while their kind is
// greater than its own. For example, with kinds [1,2,8,10,10,8,1], row 0 gives [1,6) and row 2
// gives [3,5).
std::pair<int32_t, int32_t> TSectionAdapter::Range(const TSection* row) const {
  const int32_t n = FDataList ? FDataList->GetCount() : 0;
  if (!row) return {0, n};
  const int32_t begin = row->RowIndex() + 1;
  const uint8_t k = row->Kind();
  int32_t end = begin;
  while (end < n && KindAt(end) > k) ++end;
  return {begin, end};
}

std::unique_ptr<TList> TSectionAdapter::GetAllRows() const {
  auto out = NewList();
  if (!FDataList) return out;
  // Every row is wrapped as a plain TSection whatever its kind.
  for (int32_t i = 0; i < FDataList->GetCount(); ++i) out->Add(MakeRow<TSection>(this, i));
  return out;
}

std::unique_ptr<TList> TSectionAdapter::GetFBList(const TSection* division) const {
  auto out = NewList();
  // Kind 5 and non-division rows cannot contain sub-divisions, so they get an empty list.
  if (!FDataList || (division && division->Kind() >= 5)) return out;
  auto [b, e] = Range(division);
  uint8_t smallest = 255;
  for (int32_t i = b; i < e; ++i)
    if (IsDivisionKind(KindAt(i)) && KindAt(i) < smallest) smallest = KindAt(i);
  // Taking the smallest division kind in the range picks the immediate sub-divisions. For example,
  // kinds [2,3,2] under a kind-1 row yield both kind-2 rows, and their kind-3 child is skipped.
  for (int32_t i = b; i < e; ++i)
    if (KindAt(i) == smallest) out->Add(MakeRow<TSectionFB>(this, i));
  return out;
}

std::unique_ptr<TList> TSectionAdapter::BuildQD(const TSection* division, bool tec) const {
  auto out = NewList();
  // Any row above kind 5 (bill items and quotas) answers empty. Bill items at every depth of the
  // division are collected.
  if (!FDataList || (division && division->Kind() > 5)) return out;
  auto [b, e] = Range(division);
  for (int32_t i = b; i < e; ++i)
    if (IsBillKind(KindAt(i)))
      out->Add(tec ? MakeRow<TSectionTecQD>(this, i) : MakeRow<TSectionQD>(this, i));
  return out;
}

std::unique_ptr<TList> TSectionAdapter::GetQDList(const TSection* division) const {
  return BuildQD(division, false);
}
// In the base adapter this is the same list as GetQDList; only the technical-measure adapter
// differs.
std::unique_ptr<TList> TSectionAdapter::GetQDListAlt(const TSection* division) const {
  return BuildQD(division, false);
}

std::unique_ptr<TList> TSectionAdapter::GetDEList(const TSection* item) const {
  auto out = NewList();
  // A quota row gets an empty list. A bill item or division collects every quota row of its range.
  if (!FDataList || (item && item->Kind() > 9)) return out;
  auto [b, e] = Range(item);
  for (int32_t i = b; i < e; ++i)
    if (IsQuotaKind(KindAt(i))) out->Add(MakeRow<TSectionDE>(this, i));
  return out;
}

std::unique_ptr<TList> TTecSectionAdapter::GetQDList(const TSection* division) const {
  // Technical-measure bill items are wrapped as TSectionTecQD.
  return BuildQD(division, true);
}

std::unique_ptr<TList> TTecSectionAdapter::GetQDListAlt(const TSection* division) const {
  auto out = NewList();
  if (!FDataList || (division && division->Kind() > 5)) return out;
  auto [b, e] = Range(division);
  std::string seen;
  for (int32_t i = b; i < e; ++i) {
    if (!IsBillKind(KindAt(i))) continue;
    // Brackets delimit each code inside the seen text, so "[A1]" does not match inside "[A12]".
    // Codes compare exactly.
    const std::string bracketed = "[" + FDataList->GetItem(i)->Rec.Code + "]";
    // Only repeats are added. For example, codes A, B, A, A yield the third and fourth rows, which
    // are wrapped as TSectionQD.
    if (seen.find(bracketed) != std::string::npos) out->Add(MakeRow<TSectionQD>(this, i));
    seen += bracketed;
  }
  return out;
}

std::unique_ptr<TList> TTecSectionAdapter::GetQDListBySide(const TSection* division,
                                                           bool tenderSide) const {
  auto out = NewList();
  if (!FDataList || (division && division->Kind() > 5)) return out;
  auto [b, e] = Range(division);
  for (int32_t i = b; i < e; ++i) {
    if (!IsBillKind(KindAt(i))) continue;
    // The side test is the same FlagLock threshold as the ...AtZhaoBiao properties: 10 or less is
    // the tender side.
    const bool tender = FDataList->GetItem(i)->Rec.FlagLock <= 10;
    if (tender == tenderSide) out->Add(MakeRow<TSectionQD>(this, i));
  }
  return out;
}

TL_DEFINE_CLASS(TCGSSection, TCGSCheckObject) {}

ICheckRow* TCGSSection::Row() const {
  // The factory gives this adapter to bill-item and measure rows; a class that says it is one
  // derives from TSection.
  if (FObject && FObject->InheritsFrom(TSection::StaticClassInfo()))
    return static_cast<TSection*>(FObject);
  // Objects that do not derive from TSection are answered by the base adapter.
  return TCGSCheckObject::Row();
}

}  // namespace tl
