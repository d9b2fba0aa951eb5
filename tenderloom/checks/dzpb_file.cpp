/*
 * Registers the named, typed properties of each record view with the reflection builder. The
 * helpers PropD, PropR, PropI, PropB and PropS each turn a pointer-to-member into a getter and
 * setter pair that reaches the field through the view's Rec(). Getters map absent sentinels to 0
 * where the rule asks for it, while setters store the value or cut text to a GBK width. Each
 * TL_DEFINE_CLASS body registers one record type's properties in order. The constructors pass
 * their record through NotNull, so Rec() is never null inside a getter or setter.
 */
#include "tenderloom/checks/dzpb_file.h"

#include <stdexcept>

#include "tenderloom/base/number_text.h"

namespace tl {
namespace {

template <class V>
using B = ClassBuilder<V>;

// D: the sentinel -1.0 reads as 0.
template <class V, class R>
void PropD(B<V>& b, const char* name, double R::*m) {
  // Only the exact sentinel reads as 0; any other value, NaN included, reads as stored. Writing 0
  // stores 0, after which the field no longer holds the sentinel.
  b.Custom(
      name, PropKind::Float,
      [m](const V& v) {
        double d = v.Rec()->*m;
        return Value(d == kEmptyDouble ? 0.0 : d);
      },
      [m](V& v, const Value& x) { v.Rec()->*m = x.AsDouble(); });
}

// R: as stored.
template <class V, class R>
void PropR(B<V>& b, const char* name, double R::*m) {
  // Used where a rule must see the sentinel itself, so -1 reads as -1.
  b.Custom(
      name, PropKind::Float, [m](const V& v) { return Value(v.Rec()->*m); },
      [m](V& v, const Value& x) { v.Rec()->*m = x.AsDouble(); });
}

// I: -1 reads as 0.
template <class V, class R>
void PropI(B<V>& b, const char* name, int32_t R::*m) {
  // The integer sentinel reads as 0; writes are converted through ValueToInt32.
  b.Custom(
      name, PropKind::Integer,
      [m](const V& v) {
        int32_t i = v.Rec()->*m;
        return Value(i == kEmptyInt ? int32_t(0) : i);
      },
      [m](V& v, const Value& x) { v.Rec()->*m = ValueToInt32(x); });
}

// B: a byte as stored.
template <class V, class R>
void PropB(B<V>& b, const char* name, uint8_t R::*m) {
  b.Custom(
       name, PropKind::Integer, [m](const V& v) { return Value::FromByte(v.Rec()->*m); },
       [m](V& v, const Value& x) {
         // For example, writing 256 throws EConvertError naming 256 and leaves the byte unchanged.
         int64_t i = x.AsInt64();
         if (i < 0 || i > 255)
           throw EConvertError(IntToStr(i) + " is out of the range of a byte (0..255)");
         v.Rec()->*m = static_cast<uint8_t>(i);
       })
      .TypeName("Byte");
}

// S(n) and Z: texts cut to a GBK byte width when written.
template <class V, class R>
void PropS(B<V>& b, const char* name, std::string R::*m, size_t width) {
  // Reads return the text as stored; only writes are cut. The width is counted in GBK bytes, not
  // in characters.
  b.Custom(
      name, PropKind::String, [m](const V& v) { return Value(v.Rec()->*m); },
      [m, width](V& v, const Value& x) { v.Rec()->*m = CutToGbkWidth(x.AsText(), width); });
}
// The write width of the long-text properties, which are TFBFX's Name and SpecialDiscription.
constexpr size_t kLongTextWrite = 511;

// MarkCode: derived from the UID when the stored one is empty.
template <class V, class R>
void PropMarkCode(B<V>& b) {
  // Reads fall back to the derived code while the stored code is empty, so writing an empty text
  // brings the derived value back. Writes are cut to 30 bytes.
  b.Custom(
      "MarkCode", PropKind::String,
      [](const V& v) {
        const R& r = *v.Rec();
        return Value(r.MarkCode.empty() ? DerivedMarkCode(r.UniqueCode) : r.MarkCode);
      },
      [](V& v, const Value& x) { v.Rec()->MarkCode = CutToGbkWidth(x.AsText(), 30); });
}

template <class R>
R* NotNull(R* rec) {
  // Throws std::invalid_argument, so no view can exist over a null record.
  if (!rec) throw std::invalid_argument("record view without a record");
  return rec;
}

}  // namespace

std::string DerivedMarkCode(const TGUID& uid) {
  std::string out;
  // Only upper-case A to F survive; digits, braces and dashes are dropped. For example, the text
  // {0A1B2C3D-0000-0000-0000-00000000000E} gives "ABCDE".
  for (char c : GUIDToString(uid))
    if (c >= 'A' && c <= 'F') out += c;
  return out;
}

TL_DEFINE_CLASS(TDZPBBase, TObject) {}

TFBFX::TFBFX(FBFXRecord* rec) : FRec(NotNull(rec)) {}
TFee::TFee(FetchFeeRecord* rec) : FRec(NotNull(rec)) {}
TOO::TOO(OOUnitRecord* rec) : FRec(NotNull(rec)) {}
TRCJ::TRCJ(RCJUnitRecord* rec) : FRec(NotNull(rec)) {}
TOrg::TOrg(OrganiseMeasureRecord* rec) : FRec(NotNull(rec)) {}

TL_DEFINE_CLASS(TFBFX, TDZPBBase) {
  using R = FBFXRecord;
  PropI(b, "Id", &R::Id);
  PropS(b, "Code", &R::Code, 20);
  PropB(b, "iType", &R::iType);
  PropS(b, "Special", &R::Special, 10);
  PropS(b, "Name", &R::Name, kLongTextWrite);
  PropS(b, "_Unit", &R::_Unit, 20);
  PropD(b, "Amount", &R::Amount);
  PropD(b, "UnitPrice", &R::UnitPrice);
  PropD(b, "SumPrice", &R::SumPrice);
  PropD(b, "RGF", &R::RGF);
  PropD(b, "CLF", &R::CLF);
  PropD(b, "JXF", &R::JXF);
  PropD(b, "GLF", &R::GLF);
  PropD(b, "Profit", &R::Profit);
  PropD(b, "Risk", &R::Risk);
  PropD(b, "AZF", &R::AZF);
  PropS(b, "BZ", &R::BZ, 100);
  PropI(b, "GuoCode", &R::GuoCode);
  PropD(b, "SumRGF", &R::SumRGF);
  PropD(b, "SumCLF", &R::SumCLF);
  PropD(b, "SumJXF", &R::SumJXF);
  PropD(b, "SumGLF", &R::SumGLF);
  PropD(b, "SumProfit", &R::SumProfit);
  PropD(b, "SumRisk", &R::SumRisk);
  PropD(b, "SumAZF", &R::SumAZF);
  PropS(b, "GGXH", &R::GGXH, 100);
  PropD(b, "LimitedPrice", &R::LimitedPrice);
  PropD(b, "CLLimitedPrice", &R::CLLimitedPrice);
  PropS(b, "SpecialDiscription", &R::SpecialDiscription, kLongTextWrite);
  PropD(b, "LimitedSumPrice", &R::LimitedSumPrice);
  // These four limit and control figures use PropR, so their -1 sentinel stays visible to rules.
  PropR(b, "ControlPrice", &R::ControlPrice);
  PropR(b, "ControlSumPrice", &R::ControlSumPrice);
  PropR(b, "UnitPriceULimit", &R::UnitPriceULimit);
  PropR(b, "UnitPriceLLimit", &R::UnitPriceLLimit);
  // An item under a limited price carries no separately reported labour/machinery sums.
  auto bjf = [](double R::*m) {
    return [m](const TFBFX& v) {
      const R& r = *v.Rec();
      // If either limited field holds a value other than the sentinel, the property reads 0. For
      // example, with CLLimitedPrice at 12.5, BJFSumRGF reads 0 while SumRGF still reads its
      // stored value.
      if (r.CLLimitedPrice != kEmptyDouble || r.LimitedSumPrice != kEmptyDouble) return Value(0.0);
      double d = r.*m;
      return Value(d == kEmptyDouble ? 0.0 : d);
    };
  };
  // The setter writes the same SumRGF field that the plain SumRGF property uses, whatever the
  // limited fields hold.
  b.Custom("BJFSumRGF", PropKind::Float, bjf(&R::SumRGF),
           [](TFBFX& v, const Value& x) { v.Rec()->SumRGF = x.AsDouble(); });
  b.Custom("BJFSumJXF", PropKind::Float, bjf(&R::SumJXF),
           [](TFBFX& v, const Value& x) { v.Rec()->SumJXF = x.AsDouble(); });
}

TL_DEFINE_CLASS(TFee, TDZPBBase) {
  using R = FetchFeeRecord;
  PropS(b, "Code", &R::Code, 64);
  PropS(b, "Name", &R::Name, 255);
  PropS(b, "Expression", &R::Expression, 255);
  PropS(b, "CalExpresstion", &R::CalExpresstion, 255);
  PropD(b, "Fee", &R::Fee);
  PropD(b, "Price", &R::Price);
  PropI(b, "SameCount", &R::SameCount);
  PropD(b, "SumPrice", &R::SumPrice);
  PropD(b, "RGF", &R::RGF);
  PropD(b, "CLF", &R::CLF);
  PropD(b, "JXF", &R::JXF);
  PropS(b, "Sbz", &R::Sbz, 255);
  PropMarkCode<TFee, R>(b);
  PropD(b, "AnZhuang", &R::AnZhuang);
  PropS(b, "GUID", &R::GUID, 40);
  PropR(b, "SEFee", &R::SEFee);
  PropR(b, "GF", &R::GF);
  PropR(b, "Limited", &R::Limited);
  PropR(b, "CheckSYF", &R::CheckSYF);
}

TL_DEFINE_CLASS(TOO, TDZPBBase) {
  using R = OOUnitRecord;
  PropI(b, "Id", &R::Id);
  PropS(b, "Code", &R::Code, 64);
  PropS(b, "Name", &R::Name, 255);
  PropS(b, "_Unit", &R::_Unit, 20);
  PropD(b, "Amount", &R::Amount);
  // BZEX reads Sbz as a number, giving 0 when Sbz is not a number, so "3.5" reads 3.5 and "备注"
  // reads 0. Writing BZEX replaces Sbz with the formatted number, cut to 100 bytes, so BZEX and
  // Sbz share one field.
  b.Custom(
      "BZEX", PropKind::Float,
      [](const TOO& v) {
        double d = 0;
        if (!TryStrToFloat(v.Rec()->Sbz, d)) d = 0;
        return Value(d);
      },
      [](TOO& v, const Value& x) { v.Rec()->Sbz = CutToGbkWidth(FloatToStr(x.AsDouble()), 100); });
  PropD(b, "UnitPrice", &R::UnitPrice);
  PropD(b, "SumPrice", &R::SumPrice);
  PropS(b, "Sbz", &R::Sbz, 100);
  PropMarkCode<TOO, R>(b);
  PropS(b, "sWorkArea", &R::sWorkArea, 255);
}

TL_DEFINE_CLASS(TRCJ, TDZPBBase) {
  using R = RCJUnitRecord;
  PropI(b, "Id", &R::Id);
  PropS(b, "Code", &R::Code, 64);
  PropS(b, "Name", &R::Name, 255);
  PropS(b, "Spec", &R::Spec, 100);
  PropS(b, "Specs", &R::Specs, 255);
  PropS(b, "_Unit", &R::_Unit, 10);
  PropD(b, "Amount", &R::Amount);
  PropD(b, "UnitPrice", &R::UnitPrice);
  PropD(b, "SumPrice", &R::SumPrice);
  PropS(b, "Sbz", &R::Sbz, 100);
  // Here iType is a 32-bit integer read through PropI, unlike TFBFX's byte-sized iType.
  PropI(b, "iType", &R::iType);
  PropI(b, "JGType", &R::JGType);
  PropR(b, "LimitPrice", &R::LimitPrice);
  PropS(b, "CLType", &R::CLType, 10);
}

TL_DEFINE_CLASS(TOrg, TDZPBBase) {
  using R = OrganiseMeasureRecord;
  PropD(b, "Amount", &R::Amount);
  PropS(b, "Code", &R::Code, 64);
  PropI(b, "Id", &R::Id);
  PropMarkCode<TOrg, R>(b);
  PropS(b, "Name", &R::Name, 255);
  PropS(b, "Sbz", &R::Sbz, 100);
  PropD(b, "SumPrice", &R::SumPrice);
  PropD(b, "UnitPrice", &R::UnitPrice);
  PropS(b, "_Unit", &R::_Unit, 20);
  PropD(b, "CLF", &R::CLF);
  PropD(b, "GLF", &R::GLF);
  PropD(b, "JXF", &R::JXF);
  PropD(b, "Profit", &R::Profit);
  PropD(b, "RGF", &R::RGF);
  PropD(b, "Risk", &R::Risk);
  PropD(b, "Fee", &R::Fee);
  PropR(b, "ControlPrice", &R::ControlPrice);
}

}  // namespace tl
