/*
 * Encodes and decodes the six record types to and from fixed-size little-endian byte layouts whose
 * text fields are stored as GBK. Each record type has one static binding table that pairs a
 * field's name, kind, byte offset and width with a pointer to the matching member. EncodeWith,
 * DecodeWith, ComparePlan and RecordFields all walk that same table, so an entry added there
 * changes encoding, decoding, comparison and the published field descriptions together. Text goes
 * from UTF-8 to GBK and is cut to the field width on a character boundary through GbkFitLength.
 * The field-level helpers further down let callers read or patch one field of a raw record buffer
 * without decoding the whole record.
 */
#include "tenderloom/projectfiles/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

namespace tl {

namespace {

// ---- little-endian primitives over a record buffer -------------------------------------------

void PutI32(char* d, size_t off, int32_t v) {
  // The value is cast to unsigned so the shifts are well defined for negatives; byte i takes bits
  // 8i..8i+7, so -2 (0xFFFFFFFE) is written FE FF FF FF whatever the host byte order.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) d[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
// The bytes are reassembled lowest first. The unsigned char cast stops a byte of 0x80 or more from
// sign-extending and setting every higher bit of u.
int32_t GetI32(const char* s, size_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  return static_cast<int32_t>(u);
}
// memcpy moves the double's bits into an integer without an aliasing cast; they are then written
// least significant byte first, so a stored double is its IEEE bit pattern in little-endian order.
void PutF64(char* d, size_t off, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) d[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
// Exact inverse of PutF64, bit for bit, so -0.0 and NaN bit patterns come back unchanged.
double GetF64(const char* s, size_t off) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// Any byte of 0x80 or more makes the text non-ASCII; an empty text counts as ASCII. Callers use
// this to skip the GBK conversion.
bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// ShortString[cap]: length byte then the text, cut on a character boundary.
void PutShort(char* d, size_t off, size_t cap, std::string_view utf8) {
  // ASCII text is its own GBK form: stored from the view without a copy.
  const bool ascii = IsAscii(utf8);
  const std::string converted = ascii ? std::string() : Utf8ToGbk(utf8);
  // gbk views either the caller's text or `converted`, so `converted` must stay alive for as long
  // as gbk is used.
  const std::string_view gbk = ascii ? utf8 : std::string_view(converted);
  // n is the longest prefix of at most cap bytes that ends on a whole GBK character. Because the
  // length byte holds n and n never exceeds cap, caps must stay at or below 255; the tables use
  // 255 at most.
  const size_t n = GbkFitLength(gbk, cap);
  // Bytes after the n text bytes are left as they are; EncodeWith zeroes the whole record first,
  // so in an encoded record they read as zero.
  d[off] = static_cast<char>(n);
  std::memcpy(d + off + 1, gbk.data(), n);
}
// Char[n]: the text, then zero bytes; a text of n bytes fills the field without terminator.
void PutChars(char* d, size_t off, size_t n, std::string_view utf8) {
  const bool ascii = IsAscii(utf8);
  const std::string converted = ascii ? std::string() : Utf8ToGbk(utf8);
  const std::string_view gbk = ascii ? utf8 : std::string_view(converted);
  // A zero byte inside the text would end it early on reading; store only what reads back.
  const size_t nul = gbk.find('\0');
  // Example: "ab\0cd" stores only "ab", which is exactly what AssignChars gives back.
  const std::string_view text = nul == std::string_view::npos ? gbk : gbk.substr(0, nul);
  // len may equal n; the field then has no zero byte and AssignChars reads all n bytes as text.
  const size_t len = GbkFitLength(text, n);
  std::memcpy(d + off, text.data(), len);
}

// GBK text into an existing string as UTF-8, reusing its room: decoding record after record
// into one record object then allocates only for texts longer than any before.
void AssignFromGbk(std::string_view gbk, std::string& out) {
  // assign and clear keep the string's capacity, so room from earlier records is reused.
  if (IsAscii(gbk)) {
    out.assign(gbk);
  } else {
    out.clear();
    AppendGbkAsUtf8(gbk, out);
  }
}
void AssignShort(const char* s, size_t off, size_t cap, std::string& out) {
  // A length byte above cap, which only damaged or foreign data can hold, is clamped so the read
  // never runs past the field's cap text bytes.
  size_t n = static_cast<unsigned char>(s[off]);
  if (n > cap) n = cap;
  AssignFromGbk(std::string_view(s + off + 1, n), out);
}
void AssignChars(const char* s, size_t off, size_t n, std::string& out) {
  // The text ends at the first zero byte, or is all n bytes when there is none.
  const void* z = std::memchr(s + off, 0, n);
  const size_t len = z ? static_cast<size_t>(static_cast<const char*>(z) - (s + off)) : n;
  AssignFromGbk(std::string_view(s + off, len), out);
}

// ---- field bindings: one table per record type is the single source of the layout ----------

template <class R>
struct Binding {
  // d describes the stored field; exactly one of the member pointers below is set, the one
  // matching d.kind, and the code dereferences only that one.
  FieldDesc d;
  TGUID R::*g = nullptr;
  int32_t R::*i = nullptr;
  uint8_t R::*b = nullptr;
  bool R::*z = nullptr;
  double R::*f = nullptr;
  std::string R::*s = nullptr;
};

// G, I, B, Z and D build non-text bindings with width 0 and the Keep rule; only the text builders
// S and C take a width and a rule.
template <class R>
Binding<R> G(const char* n, uint16_t off, TGUID R::*m) {
  Binding<R> x{{n, FieldKind::Guid, off, 0, TextFieldRule::Keep}};
  x.g = m;
  return x;
}
template <class R>
Binding<R> I(const char* n, uint16_t off, int32_t R::*m) {
  Binding<R> x{{n, FieldKind::Int32, off, 0, TextFieldRule::Keep}};
  x.i = m;
  return x;
}
template <class R>
Binding<R> B(const char* n, uint16_t off, uint8_t R::*m) {
  Binding<R> x{{n, FieldKind::Byte, off, 0, TextFieldRule::Keep}};
  x.b = m;
  return x;
}
template <class R>
Binding<R> Z(const char* n, uint16_t off, bool R::*m) {
  Binding<R> x{{n, FieldKind::Bool, off, 0, TextFieldRule::Keep}};
  x.z = m;
  return x;
}
template <class R>
Binding<R> D(const char* n, uint16_t off, double R::*m) {
  Binding<R> x{{n, FieldKind::Double, off, 0, TextFieldRule::Keep}};
  x.f = m;
  return x;
}
// cap counts text bytes only; the field takes cap + 1 bytes because its length byte comes first
// (see FieldByteSize). FBFX's Code at offset 20 with cap 20 spans bytes 20..40.
template <class R>
Binding<R> S(const char* n, uint16_t off, uint16_t cap, std::string R::*m,
             TextFieldRule rule = TextFieldRule::Keep) {
  Binding<R> x{{n, FieldKind::ShortString, off, cap, rule}};
  x.s = m;
  return x;
}
// size is the whole field width; Char fields have no length byte.
template <class R>
Binding<R> C(const char* n, uint16_t off, uint16_t size, std::string R::*m,
             TextFieldRule rule = TextFieldRule::Keep) {
  Binding<R> x{{n, FieldKind::Chars, off, size, rule}};
  x.s = m;
  return x;
}

// Shorthands for the text rules in the tables below.
constexpr TextFieldRule kKeep = TextFieldRule::Keep;
constexpr TextFieldRule kTrim = TextFieldRule::Trim;

using F = FBFXRecord;
const std::vector<Binding<F>>& FBFXBindings() {
  // Built on first call and shared afterwards. The offsets are positions in the stored newest
  // layout, not in memory: Code ends at byte 40 and TextOffset starts at 44, so bytes 41..43 are
  // padding that EncodeWith leaves zero. Table order is also the order RecordFields reports.
  static const std::vector<Binding<F>> t = {
      G<F>("UniqueCode", 0, &F::UniqueCode),
      I<F>("Id", 16, &F::Id),
      S<F>("Code", 20, 20, &F::Code, kTrim),
      I<F>("TextOffset", 44, &F::TextOffset),
      I<F>("NodeLevel", 48, &F::NodeLevel),
      B<F>("iType", 52, &F::iType),
      S<F>("Special", 53, 10, &F::Special, kTrim),
      C<F>("SpecialDiscription", 64, 2048, &F::SpecialDiscription, kKeep),
      C<F>("Name", 2112, 2048, &F::Name, kTrim),
      S<F>("_Unit", 4160, 20, &F::_Unit, TextFieldRule::UnitLineBreaks),
      D<F>("Amount", 4184, &F::Amount),
      D<F>("UnitPrice", 4192, &F::UnitPrice),
      D<F>("LimitedPrice", 4200, &F::LimitedPrice),
      D<F>("ControlPrice", 4208, &F::ControlPrice),
      D<F>("SumPrice", 4216, &F::SumPrice),
      D<F>("ControlSumPrice", 4224, &F::ControlSumPrice),
      D<F>("LimitedSumPrice", 4232, &F::LimitedSumPrice),
      D<F>("CLLimitedPrice", 4240, &F::CLLimitedPrice),
      D<F>("RGF", 4248, &F::RGF),
      D<F>("CLF", 4256, &F::CLF),
      D<F>("JXF", 4264, &F::JXF),
      D<F>("GLF", 4272, &F::GLF),
      D<F>("Profit", 4280, &F::Profit),
      D<F>("Risk", 4288, &F::Risk),
      D<F>("AZF", 4296, &F::AZF),
      S<F>("BZ", 4304, 100, &F::BZ),
      D<F>("Reserved1", 4408, &F::Reserved1),
      D<F>("Reserved2", 4416, &F::Reserved2),
      B<F>("FlagLock", 4424, &F::FlagLock),
      D<F>("Reserved3", 4432, &F::Reserved3),
      I<F>("GuoCode", 4440, &F::GuoCode),
      D<F>("SumRGF", 4448, &F::SumRGF),
      D<F>("SumCLF", 4456, &F::SumCLF),
      D<F>("SumJXF", 4464, &F::SumJXF),
      D<F>("SumGLF", 4472, &F::SumGLF),
      D<F>("SumProfit", 4480, &F::SumProfit),
      D<F>("SumRisk", 4488, &F::SumRisk),
      D<F>("SumAZF", 4496, &F::SumAZF),
      S<F>("GGXH", 4504, 100, &F::GGXH),
      Z<F>("KeyReview", 4605, &F::KeyReview),
      D<F>("UnitPriceULimit", 4608, &F::UnitPriceULimit),
      D<F>("UnitPriceLLimit", 4616, &F::UnitPriceLLimit),
  };
  return t;
}

using FF = FetchFeeRecord;
const std::vector<Binding<FF>>& FetchFeeBindings() {
  // Text fields here sit back to back: Code at 24 with cap 64 ends at byte 88, and Name starts at
  // 89.
  static const std::vector<Binding<FF>> t = {
      G<FF>("UniqueCode", 0, &FF::UniqueCode),
      I<FF>("TextOffset", 16, &FF::TextOffset),
      I<FF>("NodeLevel", 20, &FF::NodeLevel),
      S<FF>("Code", 24, 64, &FF::Code),
      S<FF>("Name", 89, 255, &FF::Name),
      S<FF>("Expression", 345, 255, &FF::Expression),
      S<FF>("CalExpresstion", 601, 255, &FF::CalExpresstion),
      D<FF>("Fee", 864, &FF::Fee),
      D<FF>("Price", 872, &FF::Price),
      I<FF>("SameCount", 880, &FF::SameCount),
      D<FF>("SumPrice", 888, &FF::SumPrice),
      D<FF>("RGF", 896, &FF::RGF),
      D<FF>("CLF", 904, &FF::CLF),
      D<FF>("JXF", 912, &FF::JXF),
      S<FF>("Sbz", 920, 255, &FF::Sbz),
      D<FF>("CalcResult", 1176, &FF::CalcResult),
      S<FF>("MarkCode", 1184, 30, &FF::MarkCode),
      D<FF>("AnZhuang", 1216, &FF::AnZhuang),
      S<FF>("GUID", 1224, 40, &FF::GUID),
      B<FF>("FlagLock", 1265, &FF::FlagLock),
      D<FF>("SEFee", 1272, &FF::SEFee),
      D<FF>("GF", 1280, &FF::GF),
      D<FF>("Limited", 1288, &FF::Limited),
      D<FF>("CheckSYF", 1296, &FF::CheckSYF),
  };
  return t;
}

using OO = OOUnitRecord;
const std::vector<Binding<OO>>& OOUnitBindings() {
  // OOUnit layout; Name, _Unit and sWorkArea are trimmed when prepared, the other texts are kept
  // as given.
  static const std::vector<Binding<OO>> t = {
      G<OO>("UniqueCode", 0, &OO::UniqueCode),
      I<OO>("TextOffset", 16, &OO::TextOffset),
      I<OO>("NodeLevel", 20, &OO::NodeLevel),
      I<OO>("Id", 24, &OO::Id),
      S<OO>("Code", 28, 64, &OO::Code),
      S<OO>("Name", 93, 255, &OO::Name, kTrim),
      S<OO>("_Unit", 349, 20, &OO::_Unit, kTrim),
      D<OO>("Amount", 376, &OO::Amount),
      D<OO>("UnitPrice", 384, &OO::UnitPrice),
      D<OO>("SumPrice", 392, &OO::SumPrice),
      S<OO>("Sbz", 400, 100, &OO::Sbz),
      D<OO>("ExtraValue", 504, &OO::ExtraValue),
      B<OO>("FlagLock", 512, &OO::FlagLock),
      S<OO>("MarkCode", 513, 30, &OO::MarkCode),
      S<OO>("sWorkArea", 544, 255, &OO::sWorkArea, kTrim),
  };
  return t;
}

using OM = OrganiseMeasureRecord;
const std::vector<Binding<OM>>& OrganiseMeasureBindings() {
  // OrganiseMeasure layout, with texts of caps 20 to 255 and two single-byte fields, FlagLock at
  // 711 and Review at 813.
  static const std::vector<Binding<OM>> t = {
      G<OM>("UniqueCode", 0, &OM::UniqueCode),
      I<OM>("TextOffset", 16, &OM::TextOffset),
      I<OM>("NodeLevel", 20, &OM::NodeLevel),
      I<OM>("Id", 24, &OM::Id),
      S<OM>("Code", 28, 64, &OM::Code),
      S<OM>("Name", 93, 255, &OM::Name),
      S<OM>("Expression", 349, 100, &OM::Expression),
      D<OM>("Fee", 456, &OM::Fee),
      S<OM>("_Unit", 464, 20, &OM::_Unit),
      D<OM>("Amount", 488, &OM::Amount),
      D<OM>("UnitPrice", 496, &OM::UnitPrice),
      D<OM>("SumPrice", 504, &OM::SumPrice),
      D<OM>("ControlPrice", 512, &OM::ControlPrice),
      D<OM>("RGF", 520, &OM::RGF),
      D<OM>("CLF", 528, &OM::CLF),
      D<OM>("JXF", 536, &OM::JXF),
      D<OM>("GLF", 544, &OM::GLF),
      D<OM>("Profit", 552, &OM::Profit),
      D<OM>("Risk", 560, &OM::Risk),
      S<OM>("Sbz", 568, 100, &OM::Sbz),
      D<OM>("ExtraValue", 672, &OM::ExtraValue),
      S<OM>("MarkCode", 680, 30, &OM::MarkCode),
      B<OM>("FlagLock", 711, &OM::FlagLock),
      S<OM>("CalExpresstion", 712, 100, &OM::CalExpresstion),
      Z<OM>("Review", 813, &OM::Review),
  };
  return t;
}

using RC = RCJUnitRecord;
const std::vector<Binding<RC>>& RCJUnitBindings() {
  // RCJUnit layout; Spec ends at byte 449 and Specs begins at 450 with no gap.
  static const std::vector<Binding<RC>> t = {
      G<RC>("UniqueCode", 0, &RC::UniqueCode),
      I<RC>("TextOffset", 16, &RC::TextOffset),
      I<RC>("NodeLevel", 20, &RC::NodeLevel),
      I<RC>("Id", 24, &RC::Id),
      S<RC>("Code", 28, 64, &RC::Code, kTrim),
      S<RC>("Name", 93, 255, &RC::Name, kTrim),
      S<RC>("Spec", 349, 100, &RC::Spec, kTrim),
      S<RC>("Specs", 450, 255, &RC::Specs),
      S<RC>("_Unit", 706, 10, &RC::_Unit, kTrim),
      D<RC>("Amount", 720, &RC::Amount),
      D<RC>("UnitPrice", 728, &RC::UnitPrice),
      D<RC>("LimitPrice", 736, &RC::LimitPrice),
      D<RC>("SumPrice", 744, &RC::SumPrice),
      S<RC>("Sbz", 752, 100, &RC::Sbz),
      D<RC>("ExtraValue", 856, &RC::ExtraValue),
      B<RC>("FlagLock", 864, &RC::FlagLock),
      I<RC>("iType", 868, &RC::iType),
      I<RC>("JGType", 872, &RC::JGType),
      S<RC>("CLType", 876, 10, &RC::CLType),
      Z<RC>("Review", 887, &RC::Review),
  };
  return t;
}

using FC = FeeCalRecord;
const std::vector<Binding<FC>>& FeeCalBindings() {
  // FeeCal layout, the shortest table, with FlagLock placed straight after the GUID and the
  // integers.
  static const std::vector<Binding<FC>> t = {
      G<FC>("UniqueCode", 0, &FC::UniqueCode),
      I<FC>("Id", 16, &FC::Id),
      I<FC>("TextOffset", 20, &FC::TextOffset),
      I<FC>("NodeLevel", 24, &FC::NodeLevel),
      B<FC>("FlagLock", 28, &FC::FlagLock),
      S<FC>("SpecialName", 29, 30, &FC::SpecialName),
      S<FC>("FeeName", 60, 100, &FC::FeeName),
      S<FC>("CalcBase", 161, 255, &FC::CalcBase),
      D<FC>("TenderRate", 424, &FC::TenderRate),
      D<FC>("Fee", 432, &FC::Fee),
      D<FC>("SumPrice", 440, &FC::SumPrice),
      S<FC>("Sbz", 448, 255, &FC::Sbz),
  };
  return t;
}

// dest must hold R::kSize bytes and every binding offset must lie inside it. The whole record is
// zeroed first, so padding and the unused tail of each text field come out as zero bytes.
template <class R>
void EncodeWith(const std::vector<Binding<R>>& t, const R& r, char* dest) {
  std::memset(dest, 0, R::kSize);
  for (const Binding<R>& x : t) {
    const size_t off = x.d.offset;
    switch (x.d.kind) {
      case FieldKind::Guid: {
        uint8_t b[16];
        // The GUID is turned into its 16 stored bytes by GUIDToBytes and copied whole.
        GUIDToBytes(r.*(x.g), b);
        std::memcpy(dest + off, b, 16);
        break;
      }
      case FieldKind::Int32: PutI32(dest, off, r.*(x.i)); break;
      case FieldKind::Byte: dest[off] = static_cast<char>(r.*(x.b)); break;
      // A bool is always stored as exactly 1 or 0.
      case FieldKind::Bool: dest[off] = (r.*(x.z)) ? 1 : 0; break;
      case FieldKind::Double: PutF64(dest, off, r.*(x.f)); break;
      case FieldKind::ShortString: PutShort(dest, off, x.d.width, r.*(x.s)); break;
      case FieldKind::Chars: PutChars(dest, off, x.d.width, r.*(x.s)); break;
    }
  }
}

// Field-by-field equality compiled once per record type: fields that lie next to each other in
// the record with no gap are compared as one run of bytes (numbers bit for bit, as below), the
// texts one by one after them.
template <class R>
struct ComparePlan {
  // A byte range inside the in-memory R object, not inside the stored record.
  struct Run {
    size_t offset, size;
  };
  std::vector<Run> runs;
  std::vector<std::string R::*> texts;

  // Offsets come from the members' addresses in a probe object, so they follow the compiler's
  // layout of R rather than the stored one. The static_assert makes sure a TGUID has no padding
  // bits, so comparing its bytes compares its value. Doubles are compared bit for bit, so 0.0 and
  // -0.0 differ while equal NaN bit patterns match.
  explicit ComparePlan(const std::vector<Binding<R>>& t) {
    static_assert(sizeof(TGUID) == 16 && std::has_unique_object_representations_v<TGUID>);
    // Default-constructed once; only the addresses of its members are used, never their values.
    static const R probe{};
    const char* base = reinterpret_cast<const char*>(&probe);
    auto at = [base](const auto& field) {
      return size_t(reinterpret_cast<const char*>(&field) - base);
    };
    std::vector<Run> fields;
    for (const Binding<R>& x : t) {
      switch (x.d.kind) {
        case FieldKind::Guid: fields.push_back({at(probe.*(x.g)), sizeof(TGUID)}); break;
        case FieldKind::Int32: fields.push_back({at(probe.*(x.i)), sizeof(int32_t)}); break;
        case FieldKind::Byte: fields.push_back({at(probe.*(x.b)), sizeof(uint8_t)}); break;
        case FieldKind::Bool: fields.push_back({at(probe.*(x.z)), sizeof(bool)}); break;
        case FieldKind::Double: fields.push_back({at(probe.*(x.f)), sizeof(double)}); break;
        case FieldKind::ShortString:
        case FieldKind::Chars: texts.push_back(x.s); break;
      }
    }
    // Members are sorted by address so that neighbours can be merged into runs.
    std::sort(fields.begin(), fields.end(),
              [](const Run& l, const Run& r) { return l.offset < r.offset; });
    // A field that starts exactly where the last run ends extends it; for example, int32s at 16
    // and 20 make the one run 16..24. A field after a gap opens a new run, so padding between
    // members is never compared. A field that starts inside the last run, as a member bound twice
    // would, adds nothing.
    for (const Run& f : fields) {
      if (!runs.empty() && runs.back().offset + runs.back().size == f.offset)
        runs.back().size += f.size;
      else if (runs.empty() || runs.back().offset + runs.back().size <= f.offset)
        runs.push_back(f);
    }
  }
  // The cheap memcmp runs are checked first, then the texts by string equality; the first
  // difference returns false.
  bool Same(const R& a, const R& b) const {
    const char* pa = reinterpret_cast<const char*>(&a);
    const char* pb = reinterpret_cast<const char*>(&b);
    for (const Run& r : runs)
      if (std::memcmp(pa + r.offset, pb + r.offset, r.size) != 0) return false;
    for (std::string R::*s : texts)
      if (a.*s != b.*s) return false;
    return true;
  }
};

template <class R>
bool DecodeWith(const std::vector<Binding<R>>& t, std::string_view bytes, R& out) {
  // Input shorter than the newest record size returns false and leaves out untouched; extra bytes
  // past kSize are ignored.
  if (bytes.size() < R::kSize) return false;
  const char* s = bytes.data();
  // The bindings cover every member of the record, so it is decoded in place: its texts keep
  // their room instead of being built in a temporary record and moved over.
  R& r = out;
  for (const Binding<R>& x : t) {
    const size_t off = x.d.offset;
    switch (x.d.kind) {
      case FieldKind::Guid: {
        uint8_t b[16];
        std::memcpy(b, s + off, 16);
        // GUIDFromBytes rebuilds the GUID from its 16 stored bytes.
        r.*(x.g) = GUIDFromBytes(b);
        break;
      }
      case FieldKind::Int32: r.*(x.i) = GetI32(s, off); break;
      case FieldKind::Byte: r.*(x.b) = static_cast<uint8_t>(s[off]); break;
      // Any non-zero byte reads as true.
      case FieldKind::Bool: r.*(x.z) = s[off] != 0; break;
      case FieldKind::Double: r.*(x.f) = GetF64(s, off); break;
      case FieldKind::ShortString: AssignShort(s, off, x.d.width, r.*(x.s)); break;
      case FieldKind::Chars: AssignChars(s, off, x.d.width, r.*(x.s)); break;
    }
  }
  return true;
}

// Copies the descriptors in table order, which is the order RecordFields hands out.
template <class R>
std::vector<FieldDesc> DescsOf(const std::vector<Binding<R>>& t) {
  std::vector<FieldDesc> v;
  v.reserve(t.size());
  for (const auto& x : t) v.push_back(x.d);
  return v;
}

}  // namespace

void EncodeRecordTo(const FBFXRecord& r, char* d) { EncodeWith(FBFXBindings(), r, d); }
void EncodeRecordTo(const FetchFeeRecord& r, char* d) { EncodeWith(FetchFeeBindings(), r, d); }
void EncodeRecordTo(const OOUnitRecord& r, char* d) { EncodeWith(OOUnitBindings(), r, d); }
void EncodeRecordTo(const OrganiseMeasureRecord& r, char* d) {
  EncodeWith(OrganiseMeasureBindings(), r, d);
}
void EncodeRecordTo(const RCJUnitRecord& r, char* d) { EncodeWith(RCJUnitBindings(), r, d); }
void EncodeRecordTo(const FeeCalRecord& r, char* d) { EncodeWith(FeeCalBindings(), r, d); }

bool DecodeRecord(std::string_view b, FBFXRecord& r) { return DecodeWith(FBFXBindings(), b, r); }
bool SameFields(const FBFXRecord& a, const FBFXRecord& b) {
  // The plan is built on the first call and reused for every later comparison.
  static const ComparePlan<FBFXRecord> plan(FBFXBindings());
  return plan.Same(a, b);
}
bool DecodeRecord(std::string_view b, FetchFeeRecord& r) {
  return DecodeWith(FetchFeeBindings(), b, r);
}
bool DecodeRecord(std::string_view b, OOUnitRecord& r) { return DecodeWith(OOUnitBindings(), b, r); }
bool DecodeRecord(std::string_view b, OrganiseMeasureRecord& r) {
  return DecodeWith(OrganiseMeasureBindings(), b, r);
}
bool DecodeRecord(std::string_view b, RCJUnitRecord& r) {
  return DecodeWith(RCJUnitBindings(), b, r);
}
bool DecodeRecord(std::string_view b, FeeCalRecord& r) { return DecodeWith(FeeCalBindings(), b, r); }

// The spans point into static vectors built on first call, so they stay valid for the rest of the
// program. An out-of-range table value gives an empty span.
std::span<const FieldDesc> RecordFields(RecordTable table) {
  static const std::vector<FieldDesc> fbfx = DescsOf(FBFXBindings());
  static const std::vector<FieldDesc> fetch = DescsOf(FetchFeeBindings());
  static const std::vector<FieldDesc> oo = DescsOf(OOUnitBindings());
  static const std::vector<FieldDesc> om = DescsOf(OrganiseMeasureBindings());
  static const std::vector<FieldDesc> rcj = DescsOf(RCJUnitBindings());
  static const std::vector<FieldDesc> fc = DescsOf(FeeCalBindings());
  switch (table) {
    case RecordTable::FBFX: return fbfx;
    case RecordTable::FetchFee: return fetch;
    case RecordTable::OOUnit: return oo;
    case RecordTable::OrganiseMeasure: return om;
    case RecordTable::RCJUnit: return rcj;
    case RecordTable::FeeCal: return fc;
  }
  return {};
}

// Linear search for an exact match on the binding name, such as "UniqueCode". It returns a pointer
// into the static descriptors, or null when no field has that name.
const FieldDesc* FindRecordField(RecordTable table, std::string_view name) {
  for (const FieldDesc& f : RecordFields(table))
    if (name == f.name) return &f;
  return nullptr;
}

// A ShortString adds its length byte, so a Name of cap 255 takes 256 bytes; a Char field takes
// exactly its width.
size_t FieldByteSize(const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::Guid: return 16;
    case FieldKind::Int32: return 4;
    case FieldKind::Byte:
    case FieldKind::Bool: return 1;
    case FieldKind::Double: return 8;
    case FieldKind::ShortString: return size_t(f.width) + 1;
    case FieldKind::Chars: return f.width;
  }
  return 0;
}

size_t NewestRecordSize(RecordTable table) {
  switch (table) {
    case RecordTable::FBFX: return FBFXRecord::kSize;
    case RecordTable::FetchFee: return FetchFeeRecord::kSize;
    case RecordTable::OOUnit: return OOUnitRecord::kSize;
    case RecordTable::OrganiseMeasure: return OrganiseMeasureRecord::kSize;
    case RecordTable::RCJUnit: return RCJUnitRecord::kSize;
    case RecordTable::FeeCal: return FeeCalRecord::kSize;
  }
  return 0;
}

int32_t NewestVersion(RecordTable table) {
  switch (table) {
    case RecordTable::FBFX: return FBFXRecord::kVersion;
    case RecordTable::FetchFee: return FetchFeeRecord::kVersion;
    case RecordTable::OOUnit: return OOUnitRecord::kVersion;
    case RecordTable::OrganiseMeasure: return OrganiseMeasureRecord::kVersion;
    case RecordTable::RCJUnit: return RCJUnitRecord::kVersion;
    case RecordTable::FeeCal: return FeeCalRecord::kVersion;
  }
  return 0;
}

// "?" covers an out-of-range table value.
const char* RecordTableName(RecordTable table) {
  switch (table) {
    case RecordTable::FBFX: return "FBFX";
    case RecordTable::FetchFee: return "FetchFee";
    case RecordTable::OOUnit: return "OOUnit";
    case RecordTable::OrganiseMeasure: return "OrganiseMeasure";
    case RecordTable::RCJUnit: return "RCJUnit";
    case RecordTable::FeeCal: return "FeeCal";
  }
  return "?";
}

// ASCII text is cut by bytes. Other text is converted to GBK, cut on a character boundary and
// converted back, so the result is UTF-8 whose GBK form fits; two Chinese characters of 2 GBK
// bytes each, with width 3, keep only the first.
std::string CutToGbkWidth(std::string_view utf8, size_t widthBytes) {
  if (IsAscii(utf8)) return std::string(utf8.substr(0, std::min(utf8.size(), widthBytes)));
  const std::string gbk = Utf8ToGbk(utf8);
  return GbkToUtf8(std::string_view(gbk).substr(0, GbkFitLength(gbk, widthBytes)));
}

// Returns the UTF-8 text as it would read back after being stored in the field under the field's
// rule.
std::string PrepareFieldText(std::string_view utf8, const FieldDesc& field) {
  const size_t w = field.width;
  switch (field.rule) {
    case TextFieldRule::Keep: return CutToGbkWidth(utf8, w);
    case TextFieldRule::Trim:
      return CutToGbkWidth(TrimControlsAndSpaces(utf8), w);
    // Carriage returns are removed, then the text is cut, then line feeds are removed, then it is
    // trimmed and cut again. The first cut counts line feeds against the width: with width 2,
    // "m\n2" is cut to "m\n" and ends as "m".
    case TextFieldRule::UnitLineBreaks: {
      std::string s;
      for (char c : utf8)
        if (c != '\r') s.push_back(c);
      s = CutToGbkWidth(s, w);
      std::string t;
      for (char c : s)
        if (c != '\n') t.push_back(c);
      return CutToGbkWidth(TrimControlsAndSpaces(t), w);
    }
  }
  return CutToGbkWidth(utf8, w);
}

// Reads one text field straight from raw record bytes into utf8, which is cleared first. It
// applies the same length rules as AssignShort and AssignChars but always goes through
// AppendGbkAsUtf8; any kind other than ShortString is read by the Chars rule.
void ReadFieldText(const char* record, const FieldDesc& field, std::string& utf8) {
  utf8.clear();
  std::string_view gbk;
  if (field.kind == FieldKind::ShortString) {
    size_t n = static_cast<unsigned char>(record[field.offset]);
    if (n > field.width) n = field.width;
    gbk = std::string_view(record + field.offset + 1, n);
  } else {
    const char* p = record + field.offset;
    const void* z = std::memchr(p, 0, field.width);
    gbk = std::string_view(p, z ? size_t(static_cast<const char*>(z) - p) : field.width);
  }
  AppendGbkAsUtf8(gbk, utf8);
}

// scratch is a buffer the caller passes in and may reuse; it is cleared on entry and holds the GBK
// text afterwards.
void WriteFieldText(char* record, const FieldDesc& field, std::string_view utf8,
                    std::string& scratch) {
  // The same bytes as PrepareFieldText followed by EncodeRecordTo: trimming works on the UTF-8
  // text as there, and cutting a UTF-8 text by its GBK width and converting it again gives the
  // GBK prefix of whole characters that GbkFitLength finds.
  scratch.clear();
  switch (field.rule) {
    case TextFieldRule::Keep: AppendUtf8AsGbk(utf8, scratch); break;
    case TextFieldRule::Trim: {
      // Bytes at or below space, which covers the controls and the space itself, are dropped from
      // both ends. UTF-8 continuation and lead bytes are all 0x80 or more, so a character is never
      // split.
      size_t b = 0, e = utf8.size();
      while (b < e && static_cast<unsigned char>(utf8[b]) <= ' ') ++b;
      while (e > b && static_cast<unsigned char>(utf8[e - 1]) <= ' ') --e;
      AppendUtf8AsGbk(utf8.substr(b, e - b), scratch);
      break;
    }
    case TextFieldRule::UnitLineBreaks:
      // PrepareFieldText has already removed the line breaks, trimmed the text and cut it to the
      // width.
      AppendUtf8AsGbk(PrepareFieldText(utf8, field), scratch);
      break;
  }
  std::string_view gbk = scratch;
  if (field.kind == FieldKind::Chars) {
    // A zero byte inside the text would end it early on reading; store only what reads back.
    const size_t nul = gbk.find('\0');
    if (nul != std::string_view::npos) gbk = gbk.substr(0, nul);
    // GbkFitLength cuts the stored bytes to the field width on a whole-character boundary, as
    // PutChars does.
    const size_t len = GbkFitLength(gbk, field.width);
    std::memcpy(record + field.offset, gbk.data(), len);
  } else {
    const size_t n = GbkFitLength(gbk, field.width);
    // The length byte comes first, as in PutShort, and n never exceeds the field width.
    record[field.offset] = static_cast<char>(n);
    std::memcpy(record + field.offset + 1, gbk.data(), n);
  }
}

// Encoded default records are built once; each pointer stays valid for the program's lifetime and
// covers that table's kSize bytes. An out-of-range table value gets the FBFX bytes.
const char* EmptyRecordBytes(RecordTable table) {
  static const std::string fbfx = EncodeRecord(FBFXRecord());
  static const std::string fetch = EncodeRecord(FetchFeeRecord());
  static const std::string oo = EncodeRecord(OOUnitRecord());
  static const std::string om = EncodeRecord(OrganiseMeasureRecord());
  static const std::string rcj = EncodeRecord(RCJUnitRecord());
  static const std::string fc = EncodeRecord(FeeCalRecord());
  switch (table) {
    case RecordTable::FBFX: return fbfx.data();
    case RecordTable::FetchFee: return fetch.data();
    case RecordTable::OOUnit: return oo.data();
    case RecordTable::OrganiseMeasure: return om.data();
    case RecordTable::RCJUnit: return rcj.data();
    case RecordTable::FeeCal: return fc.data();
  }
  return fbfx.data();
}

// Public wrappers over the little-endian primitives; off is a byte offset into a stored record.
int32_t ReadRecordI32(const char* record, size_t off) { return GetI32(record, off); }
double ReadRecordF64(const char* record, size_t off) { return GetF64(record, off); }
void WriteRecordI32(char* record, size_t off, int32_t v) { PutI32(record, off, v); }
void WriteRecordF64(char* record, size_t off, double v) { PutF64(record, off, v); }

// An absent number is stored as kEmptyDouble. When dealMinusOne is set, an exact -1.0 is stored as
// -1.000001 and every other value is stored unchanged.
double EncodeDealMinusOne(std::optional<double> number, bool dealMinusOne) {
  if (!number) return kEmptyDouble;
  if (dealMinusOne && *number == -1.0) return -1.0 - 0.000001;
  return *number;
}

std::optional<double> DecodeDealMinusOne(double stored, bool dealMinusOne) {
  // Any stored value within 1e-8 of -1.000001 maps back to -1, and this test runs before the empty
  // test. With dealMinusOne off, -1.000001 decodes as itself.
  if (dealMinusOne && std::fabs(stored + 1.0 + 0.000001) < 1e-8) return -1.0;
  if (stored == kEmptyDouble) return std::nullopt;
  return stored;
}

}  // namespace tl
