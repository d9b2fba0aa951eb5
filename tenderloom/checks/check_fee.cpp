/*
 * Wraps each row of the fee, other-item and measure lists in a check object and exposes values
 * computed from it as read-only rule properties. Each adapter's GetAllRows passes itself and the
 * row index to every object it builds. Each property getter recomputes its value from the
 * adapter's lists on every read, so nothing is cached. Fee properties total rows picked by
 * MarkCode or variable name, and the safety-measure ones open every specialty data file.
 * Other-item properties compare a row with the resource list or total ranges between marker rows,
 * and measure properties test codes against the context's measure-code list.
 */
#include "tenderloom/checks/check_fee.h"

#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/checks/check_project.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {
namespace {

// The result list is flagged OwnsObjects, and the GetAllRows methods fill it with rows created by
// new.
std::unique_ptr<TList> NewList() {
  auto l = std::make_unique<TList>();
  l->OwnsObjects = true;
  return l;
}

// Registers a read-only property whose getter casts f's result to bool (or, in FloatProp, to
// double) and wraps it in a Value.
template <class C, class F>
void BoolProp(ClassBuilder<C>& b, const char* name, F f) {
  b.Custom(name, PropKind::Bool, [f](const C& s) { return Value(bool(f(s))); }, {});
}
template <class C, class F>
void FloatProp(ClassBuilder<C>& b, const char* name, F f) {
  b.Custom(name, PropKind::Float, [f](const C& s) { return Value(double(f(s))); }, {});
}

// The first row of a fee list with that variable name, as the list's own search finds it;
// the platform's list-index error when there is none.
TLHFetchFeeData* FirstByVariable(TLHFetchFeeDataList& list, const char* name) {
  auto found = list.FindByVariable(name);
  if (found.empty()) throw std::out_of_range("List index out of bounds (0)");
  return found.front();
}

// Parses the text after trimming, and falls back to 0 instead of failing: " 12.5\r" gives 12.5,
// and "abc" gives 0.
double TextNumberOrZero(const std::string& s) {
  double d = 0;
  return TryStrToFloat(TrimControlsAndSpaces(s), d) ? d : 0.0;
}

}  // namespace

// --- TInfomation ------------------------------------------------------------------------

TInfomation::TInfomation(TLHFetchFeeData* data, TInfomationAdapter* adapter, int32_t index)
    : TFee(data), ICheckRow(data, adapter, index), FAdapter(adapter) {}

// Adds the numbers held in the Name text of the Prj_Qdbj, Prj_Zdxmj and Prj_Zlj rows. A later row
// with the same mark overwrites an earlier one, and a missing or non-numeric one counts 0. For
// example, "1000", "200" and "x" give 1200.
double TInfomation::BidderSums() const {
  const TLHFetchFeeDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return 0;
  double q = 0, z = 0, l = 0;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const FetchFeeRecord& r = list->GetItem(i)->Rec;
    if (r.MarkCode == "Prj_Qdbj") q = TextNumberOrZero(r.Name);
    else if (r.MarkCode == "Prj_Zdxmj") z = TextNumberOrZero(r.Name);
    else if (r.MarkCode == "Prj_Zlj") l = TextNumberOrZero(r.Name);
  }
  return q + z + l;
}

// Unlike BidderSums, a missing list or any missing one of the five variables throws the list-index
// error instead of counting 0.
double TInfomation::Taxjsjc() const {
  TLHFetchFeeDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) throw std::out_of_range("List index out of bounds (0)");
  double sum = 0;
  for (const char* v : {"Unit_Section_Total", "Unit_Measuer", "Unit_Other", "Unit_RuleFee",
                        "Unit_FourFee"})
    sum += RuleD(FirstByVariable(*list, v)->Rec.SumPrice);
  return sum;
}

double TInfomation::UnitRGJXfee() const {
  TLHFetchFeeDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) throw std::out_of_range("List index out of bounds (0)");
  // A copy, so that the search's sort leaves the list's own order alone.
  TLHFetchFeeDataList copy;
  list->CopyTo(&copy);
  double sum = 0;
  for (const char* v : {"Unit_Section_WorkFee", "Unit_Tec_WorkFee", "Unit_Section_MachineFee",
                        "Unit_Tec_MachineFee"})
    sum += RuleD(FirstByVariable(copy, v)->Rec.SumPrice);
  return sum;
}

// T is the SumPrice of the first Prj_Mon_Total row (0 when there is none), M is the number in this
// row's Sbz, and F is its Fee, taken as a percentage of T. With F 1.5, T 200000 and M 5000, the
// result is max(3000, 5000) = 5000.
double TInfomation::ZBDLF() const {
  double T = 0;
  if (const TLHFetchFeeDataList* list = FAdapter ? FAdapter->DataList() : nullptr)
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (list->GetItem(i)->Rec.MarkCode == "Prj_Mon_Total") {
        T = list->GetItem(i)->Rec.SumPrice;
        break;
      }
  double M = 0;
  // Sbz is parsed before Fee is tested, so a non-numeric Sbz throws even on a row whose Fee is 0.
  if (!TryStrToFloat(TrimControlsAndSpaces(Rec()->Sbz), M))
    throw EConvertError("'" + Rec()->Sbz + "' is not a valid floating point value");
  const double F = Rec()->Fee;
  if (F > 0) return std::max(F * T / 100.0, M);
  return 0;
}

double SafetyMeasureTotal(const TCheckProjectWindow& window, const TCheckProjectRecord& project) {
  namespace fs = std::filesystem;
  double S = 0;
  for (const TCheckUnitRecord& unit : project.Units)
    for (const TCheckSingleRecord& single : unit.Singles) {
      std::string path = window.TempDir + single.DataFileName;
      std::error_code ec;
      // TempDir is preferred. HeldDir is used only when it is set, the name is not empty, the
      // TempDir copy is missing and the HeldDir copy exists. The error_code overloads report
      // failures as false instead of throwing.
      if (!window.HeldDir.empty() && !single.DataFileName.empty() &&
          !fs::is_regular_file(path, ec) &&
          fs::is_regular_file(window.HeldDir + single.DataFileName, ec))
        path = window.HeldDir + single.DataFileName;
      // ProjectDir is the last fallback and is not checked here; if the file is absent there too,
      // ReadDirectory fails and the call throws.
      if (single.DataFileName.empty() || !fs::is_regular_file(path, ec))
        path = window.ProjectDir + single.DataFileName;
      TLHSingleFile file;
      file.SetFileName(path);
      if (!file.ReadDirectory()) throw std::runtime_error(file.LastError());
      TLHFetchFeeDataList qf(path, file.QF.Offset, file.QF.Size, file.QF.Version);
      if (!qf.LoadRecords(true)) throw std::runtime_error(qf.LastError());
      // A file without a Unit_Org_Environment row adds nothing, and only the first match counts.
      auto found = qf.FindByVariable("Unit_Org_Environment");
      if (!found.empty()) S += RuleD(found.front()->Rec.SumPrice);
    }
  return S;
}

namespace {
struct SafetyValues {
  double K, A, S;
};
// Each of the three values stays 0 when its source is absent: K comes from the Prj_Aqwm_Kzj text,
// A from the Fee of the first prj_aqwm_stdf row, and S from SafetyMeasureTotal. The adapter and
// its window are dereferenced unchecked, so callers test both first.
SafetyValues SafetyOf(const TInfomation& row) {
  const TInfomationAdapter* a = row.Adapter();
  const TCheckProjectWindow* w = a->ProjectWindow();
  SafetyValues v{0, 0, 0};
  if (w->ProjectInfoValue) v.K = RuleD(TextNumberOrZero(w->ProjectInfoValue("Prj_Aqwm_Kzj")));
  if (TLHFetchFeeDataList* info = a->ProjectInfoList()) {
    auto found = info->FindByVariable("prj_aqwm_stdf");
    if (!found.empty()) v.A = RuleD(found.front()->Rec.Fee);
  }
  const TCheckContext* ctx = a->Context();
  if (ctx && ctx->Project) v.S = SafetyMeasureTotal(*w, *ctx->Project);
  return v;
}
}  // namespace

// The result is true when S is below K. For example, K 50000 and S 42000 give true.
bool TInfomation::AqwmKZJ() const {
  if (!FAdapter || !FAdapter->ProjectWindow()) return false;
  SafetyValues v = SafetyOf(*this);
  return v.S < v.K;
}

std::string TInfomation::AqwmXX() const {
  if (!FAdapter || !FAdapter->ProjectWindow()) return "";
  SafetyValues v = SafetyOf(*this);
  // The result is flag&A&S, with A and S in FloatToStr form. The flag is "1" only when A exceeds S
  // by at least 0.000001, so equal values give "0".
  return std::string(v.A - v.S >= 0.000001 ? "1" : "0") + "&" + FloatToStr(v.A) + "&" +
         FloatToStr(v.S);
}

// Exceptions from Taxjsjc, UnitRGJXfee and ZBDLF pass out of the property read, and AqwmKZJ and
// AqwmXX reread every specialty file on each read.
TL_DEFINE_CLASS(TInfomation, TFee) {
  using S = TInfomation;
  FloatProp(b, "BidderSums", [](const S& s) { return s.BidderSums(); });
  FloatProp(b, "Taxjsjc", [](const S& s) { return s.Taxjsjc(); });
  FloatProp(b, "UnitRGJXfee", [](const S& s) { return s.UnitRGJXfee(); });
  FloatProp(b, "ZBDLF", [](const S& s) { return s.ZBDLF(); });
  BoolProp(b, "AqwmKZJ", [](const S& s) { return s.AqwmKZJ(); });
  b.Custom("AqwmXX", PropKind::String, [](const S& s) { return Value(s.AqwmXX()); }, {});
}

// Without a list, the result is empty. Item i becomes row i, and const_cast lets the rows keep the
// non-const adapter pointer they are built with.
std::unique_ptr<TList> TInfomationAdapter::GetAllRows() const {
  auto out = NewList();
  if (!FDataList) return out;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i)
    out->Add(new TInfomation(FDataList->GetItem(i), const_cast<TInfomationAdapter*>(this), i));
  return out;
}

TL_DEFINE_CLASS(TCGSInfomation, TCGSCheckObject) {}

// --- TOther -----------------------------------------------------------------------------

TOther::TOther(TLHOOUnitData* data, TOtherAdapter* adapter, int32_t index)
    : TOO(data), ICheckRow(data, adapter, index), FAdapter(adapter) {}

// The result is false at the first resource row whose trimmed code, name and unit all equal this
// row's. It is true when none matches or no resource list is bound.
bool TOther::ZGCLCompareZYCL() const {
  const TLHRCJUnitDataList* rcj = FAdapter ? FAdapter->RCJList() : nullptr;
  if (!rcj) return true;
  const std::string code = TrimControlsAndSpaces(Rec()->Code),
                    name = TrimControlsAndSpaces(Rec()->Name),
                    unit = TrimControlsAndSpaces(Rec()->_Unit);
  for (int32_t i = 0; i < rcj->GetCount(); ++i) {
    const RCJUnitRecord& r = rcj->GetItem(i)->Rec;
    if (TrimControlsAndSpaces(r.Code) == code && TrimControlsAndSpaces(r.Name) == name &&
        TrimControlsAndSpaces(r._Unit) == unit)
      return false;
  }
  return true;
}

// Matches on name and unit alone, compared untrimmed and exactly, so a resource with a different
// code still gives false.
bool TOther::ZGCLCompareZYCLJH() const {
  const TLHRCJUnitDataList* rcj = FAdapter ? FAdapter->RCJList() : nullptr;
  if (!rcj) return true;
  for (int32_t i = 0; i < rcj->GetCount(); ++i) {
    const RCJUnitRecord& r = rcj->GetItem(i)->Rec;
    if (r.Name == Rec()->Name && r._Unit == Rec()->_Unit) return false;
  }
  return true;
}

// All four fields must be equal, and UnitPrice is compared as an exact double.
bool TOther::MainClResponseZgCl() const {
  const TLHRCJUnitDataList* rcj = FAdapter ? FAdapter->RCJList() : nullptr;
  if (!rcj) return true;
  for (int32_t i = 0; i < rcj->GetCount(); ++i) {
    const RCJUnitRecord& r = rcj->GetItem(i)->Rec;
    if (r.Code == Rec()->Code && r.Name == Rec()->Name && r._Unit == Rec()->_Unit &&
        r.UnitPrice == Rec()->UnitPrice)
      return false;
  }
  return true;
}

// Marker rows (with a non-empty MarkCode) give 0. The last rows carrying the two marks bound the
// range, and this row is found by pointer identity. With begin at 2 and total at 6, only rows 3 to
// 5 return their SumPrice.
double TOther::Between(const char* beginMark, const char* totalMark) const {
  if (!Rec()->MarkCode.empty()) return 0;
  const TLHOOUnitDataList* list = FAdapter ? FAdapter->DataList() : nullptr;
  if (!list) return 0;
  int32_t begin = -1, total = -1, self = -1;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHOOUnitData* d = list->GetItem(i);
    if (d->Rec.MarkCode == beginMark) begin = i;
    if (d->Rec.MarkCode == totalMark) total = i;
    if (d == FData) self = i;
  }
  if (begin < 0 || total < 0 || self < 0) return 0;
  return (self > begin && self < total) ? RuleD(Rec()->SumPrice) : 0.0;
}

// Only a mark containing TOTAL gets a subtotal. It sums RuleD(SumPrice) upward from the row above
// this one until the row with the matching BEGIN mark is reached, or down to row 0 if there is
// none. A row missing from the list leaves self at -1, which gives 0.
double TOtherAdapter::SubTotalOf(const TOther& row) const {
  const std::string mark = AsciiUpper(row.Rec()->MarkCode);
  if (mark.find("TOTAL") == std::string::npos || !FDataList) return 0;
  std::string begin = mark;
  // Each TOTAL becomes BEGIN, which has the same length, so UNIT_WORKFEETOTAL becomes
  // UNIT_WORKFEEBEGIN.
  for (size_t p = begin.find("TOTAL"); p != std::string::npos; p = begin.find("TOTAL", p + 5))
    begin.replace(p, 5, "BEGIN");
  int32_t self = -1;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i)
    if (FDataList->GetItem(i) == row.DataObject()) self = i;
  double sum = 0;
  for (int32_t i = self - 1; i >= 0; --i) {
    const OOUnitRecord& r = FDataList->GetItem(i)->Rec;
    if (AsciiUpper(r.MarkCode) == begin) break;
    sum += RuleD(r.SumPrice);
  }
  return sum;
}

TL_DEFINE_CLASS(TOther, TOO) {
  using S = TOther;
  // These properties accept a written value and drop it.
  auto ignore = [](S&, const Value&) {};
  b.Custom("SubTotal", PropKind::Float,
           [](const S& s) { return Value(s.Adapter() ? s.Adapter()->SubTotalOf(s) : 0.0); },
           ignore);
  BoolProp(b, "ZGCLCompareZYCL", [](const S& s) { return s.ZGCLCompareZYCL(); });
  BoolProp(b, "ZGCLCompareZYCLJH", [](const S& s) { return s.ZGCLCompareZYCLJH(); });
  BoolProp(b, "MainClResponseZgCl", [](const S& s) { return s.MainClResponseZgCl(); });
  b.Custom("RGXJ", PropKind::Float,
           [](const S& s) { return Value(s.Between("Unit_WorkFeeBegin", "Unit_WorkFeeTotal")); },
           ignore);
  b.Custom(
      "CLXJ", PropKind::Float,
      [](const S& s) { return Value(s.Between("Unit_MaterialFeeBegin", "Unit_MaterialFeeTotal")); },
      ignore);
  b.Custom(
      "JXXJ", PropKind::Float,
      [](const S& s) { return Value(s.Between("Unit_MachineFeeBegin", "Unit_MachineFeeTotal")); },
      ignore);
}

std::unique_ptr<TList> TOtherAdapter::GetAllRows() const {
  auto out = NewList();
  if (!FDataList) return out;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i)
    out->Add(new TOther(FDataList->GetItem(i), const_cast<TOtherAdapter*>(this), i));
  return out;
}

TL_DEFINE_CLASS(TCGSOther, TCGSCheckObject) {}

// --- TMeasure ---------------------------------------------------------------------------

TMeasure::TMeasure(TLHOrganiseMeasureData* data, TMeasureAdapter* adapter, int32_t index)
    : TOrg(data), ICheckRow(data, adapter, index), FAdapter(adapter) {}

namespace {
// Rows without a stored mark code use one derived from UniqueCode instead.
std::string ViewMarkCode(const OrganiseMeasureRecord& r) {
  return r.MarkCode.empty() ? DerivedMarkCode(r.UniqueCode) : r.MarkCode;
}
}  // namespace

bool TMeasure::InMeasureCodeList() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (!ctx) return false;
  return ctx->IsMeasureCode(ctx->CurrentDiscipline, ViewMarkCode(*Rec()));
}

// Only a listed row can report a duplicate. Another row counts when it is a different object with
// an exactly equal Code and its own mark code is also listed.
bool TMeasure::HasSameCode() const {
  if (!InMeasureCodeList()) return false;
  TCheckContext* ctx = FAdapter->Context();
  const TLHOrganiseMeasureDataList* list = FAdapter->DataList();
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const TLHOrganiseMeasureData* d = list->GetItem(i);
    if (d != FData && d->Rec.Code == Rec()->Code &&
        ctx->IsMeasureCode(ctx->CurrentDiscipline, ViewMarkCode(d->Rec)))
      return true;
  }
  return false;
}

// Reads the context's per-code counts, keyed by the ASCII upper-cased Code, and a Count above 1
// means a duplicate. AwaitCodeCounts, when set, runs before the map is read.
bool TMeasure::HasSameCodeEx() const {
  TCheckContext* ctx = FAdapter ? FAdapter->Context() : nullptr;
  if (ctx && ctx->AwaitCodeCounts) ctx->AwaitCodeCounts();
  if (!ctx || !ctx->MeasureCodeCounts) return false;
  auto it = ctx->MeasureCodeCounts->find(AsciiUpper(Rec()->Code));
  return it != ctx->MeasureCodeCounts->end() && it->second.Count > 1;
}

TL_DEFINE_CLASS(TMeasure, TOrg) {
  using S = TMeasure;
  BoolProp(b, "HasSameCode", [](const S& s) { return s.HasSameCode(); });
  BoolProp(b, "IsEmptyCode", [](const S& s) {
    return s.InMeasureCodeList() && TrimControlsAndSpaces(s.Rec()->Code).empty();
  });
  BoolProp(b, "IsUnNormalCode", [](const S& s) {
    // Length is counted in GBK bytes, one per ASCII character, so a 12-character ASCII code
    // passes.
    return s.InMeasureCodeList() && Utf8ToGbk(s.Rec()->Code).size() != 12;
  });
  BoolProp(b, "HasSameCodeEx", [](const S& s) { return s.HasSameCodeEx(); });
}

std::unique_ptr<TList> TMeasureAdapter::GetAllRows() const {
  auto out = NewList();
  if (!FDataList) return out;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i)
    out->Add(new TMeasure(FDataList->GetItem(i), const_cast<TMeasureAdapter*>(this), i));
  return out;
}

// Unlike InMeasureCodeList, this tests only the stored MarkCode and skips empty ones. It also uses
// the given discipline, and each row keeps its position in the full list as its index.
std::unique_ptr<TList> TMeasureAdapter::GetListedRows(int32_t discipline) const {
  auto out = NewList();
  if (!FDataList || !FContext) return out;
  for (int32_t i = 0; i < FDataList->GetCount(); ++i) {
    TLHOrganiseMeasureData* d = FDataList->GetItem(i);
    if (!d->Rec.MarkCode.empty() && FContext->IsMeasureCode(discipline, d->Rec.MarkCode))
      out->Add(new TMeasure(d, const_cast<TMeasureAdapter*>(this), i));
  }
  return out;
}

TL_DEFINE_CLASS(TCGSMeasure, TCGSCheckObject) {}

}  // namespace tl
