/*
 * Describes every stored record layout of six record tables as a chain of record sizes and
 * per-field byte offsets, and lifts a record stored in an older layout into a newer one.
 * `SelectLayout` maps a stored version number to a member of the chain. `Lift` then calls `Step`
 * once per boundary between neighbouring layouts, and each `Step` copies the fields both layouts
 * have, reshaping text where `ShapeAt` says its type changed, and fills fields new to the later
 * layout with empty values or a fresh GUID. `RecordUpgrader` converts to the newest layout,
 * `TVerControl` to a layout fixed when it is built, and `UpgradeRecord` converts one record
 * through a `RecordUpgrader`.
 */
#include "tenderloom/projectfiles/record_versions.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace tl {

namespace {

// FBFX uses all 12 slots, so the `off`, `size` and `reported` arrays must hold at least this many.
constexpr int kMaxLayouts = 12;

// One field of a table across its layouts: byte offset per layout, -1 where absent.
struct ChainField {
  const char* name;
  // Indexed by layout, with X (-1) where the layout lacks the field.
  int16_t off[kMaxLayouts];
};

// Shape of a field in one layout (the newest shape unless a layout stored it differently).
struct Shape {
  FieldKind kind;
  uint16_t width;
};

struct ChainTable {
  RecordTable table;
  int layouts;                     // number of layouts (newest = layouts - 1)
  int16_t size[kMaxLayouts];       // record size per layout
  int16_t reported[kMaxLayouts];   // version number each member of the chain stands for
  // Entry k pairs with entry k of `DescsOfChain` for the same table, so this order must not differ
  // from the one that list is built in.
  std::vector<ChainField> fields;
};

// A negative offset is how `Step` knows a layout lacks a field: it drops such a field, or fills it
// with a default.
constexpr int16_t X = -1;

const ChainTable& FBFXChain() {
  // Built on first call and kept. Here `reported` equals the layout index, so stored version n
  // selects layout n. `Name`, for example, lies at 48 in layouts 0 to 4, at 561 in layout 5 and at
  // 2112 from layout 9 on.
  static const ChainTable t{
      RecordTable::FBFX,
      12,
      {560, 912, 608, 712, 968, 1496, 1512, 3048, 3072, 4608, 4608, 4624},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
      {
          {"UniqueCode", {X, X, X, X, X, X, 0, 0, 0, 0, 0, 0}},
          {"Id", {0, 0, 0, 0, 0, 0, 16, 16, 16, 16, 16, 16}},
          {"Code", {4, 4, 4, 4, 4, 4, 20, 20, 20, 20, 20, 20}},
          {"TextOffset", {28, 28, 28, 28, 28, 28, 44, 44, 44, 44, 44, 44}},
          {"NodeLevel", {32, 32, 32, 32, 32, 32, 48, 48, 48, 48, 48, 48}},
          {"iType", {36, 36, 36, 36, 36, 36, 52, 52, 52, 52, 52, 52}},
          {"Special", {37, 37, 37, 37, 37, 37, 53, 53, 53, 53, 53, 53}},
          {"SpecialDiscription", {X, X, X, X, X, 48, 64, 64, 64, 64, 64, 64}},
          {"Name", {48, 48, 48, 48, 48, 561, 577, 577, 577, 2112, 2112, 2112}},
          {"_Unit", {304, 304, 304, 304, 561, 1074, 1090, 2625, 2625, 4160, 4160, 4160}},
          {"Amount", {328, 328, 328, 328, 584, 1096, 1112, 2648, 2648, 4184, 4184, 4184}},
          {"UnitPrice", {336, 336, 336, 336, 592, 1104, 1120, 2656, 2656, 4192, 4192, 4192}},
          {"LimitedPrice", {X, X, X, X, X, 1112, 1128, 2664, 2664, 4200, 4200, 4200}},
          {"ControlPrice", {X, X, X, X, X, X, X, X, 2672, 4208, 4208, 4208}},
          {"SumPrice", {344, 344, 344, 344, 600, 1120, 1136, 2672, 2680, 4216, 4216, 4216}},
          {"ControlSumPrice", {X, X, X, X, X, X, X, X, 2688, 4224, 4224, 4224}},
          {"LimitedSumPrice", {X, X, X, X, X, 1128, 1144, 2680, 2696, 4232, 4232, 4232}},
          {"CLLimitedPrice", {X, X, X, X, X, X, X, X, 2704, 4240, 4240, 4240}},
          {"RGF", {352, 352, 352, 352, 608, 1136, 1152, 2688, 2712, 4248, 4248, 4248}},
          {"CLF", {360, 360, 360, 360, 616, 1144, 1160, 2696, 2720, 4256, 4256, 4256}},
          {"JXF", {368, 368, 368, 368, 624, 1152, 1168, 2704, 2728, 4264, 4264, 4264}},
          {"GLF", {376, 376, 376, 376, 632, 1160, 1176, 2712, 2736, 4272, 4272, 4272}},
          {"Profit", {384, 384, 384, 384, 640, 1168, 1184, 2720, 2744, 4280, 4280, 4280}},
          {"Risk", {392, 392, 392, 392, 648, 1176, 1192, 2728, 2752, 4288, 4288, 4288}},
          {"AZF", {X, X, 400, 400, 656, 1184, 1200, 2736, 2760, 4296, 4296, 4296}},
          {"BZ", {400, 400, 408, 408, 664, 1192, 1208, 2744, 2768, 4304, 4304, 4304}},
          {"Reserved1", {504, 504, 512, 512, 768, 1296, 1312, 2848, 2872, 4408, 4408, 4408}},
          {"Reserved2", {512, 512, 520, 520, 776, 1304, 1320, 2856, 2880, 4416, 4416, 4416}},
          {"FlagLock", {520, 520, 528, 528, 784, 1312, 1328, 2864, 2888, 4424, 4424, 4424}},
          {"Reserved3", {528, 528, 536, 536, 792, 1320, 1336, 2872, 2896, 4432, 4432, 4432}},
          {"GuoCode", {536, 536, 544, 544, 800, 1328, 1344, 2880, 2904, 4440, 4440, 4440}},
          {"SumRGF", {544, 544, 552, 552, 808, 1336, 1352, 2888, 2912, 4448, 4448, 4448}},
          {"SumCLF", {X, 552, 560, 560, 816, 1344, 1360, 2896, 2920, 4456, 4456, 4456}},
          {"SumJXF", {552, 560, 568, 568, 824, 1352, 1368, 2904, 2928, 4464, 4464, 4464}},
          {"SumGLF", {X, 568, 576, 576, 832, 1360, 1376, 2912, 2936, 4472, 4472, 4472}},
          {"SumProfit", {X, 576, 584, 584, 840, 1368, 1384, 2920, 2944, 4480, 4480, 4480}},
          {"SumRisk", {X, 584, 592, 592, 848, 1376, 1392, 2928, 2952, 4488, 4488, 4488}},
          {"SumAZF", {X, X, 600, 600, 856, 1384, 1400, 2936, 2960, 4496, 4496, 4496}},
          {"GGXH", {X, X, X, 608, 864, 1392, 1408, 2944, 2968, 4504, 4504, 4504}},
          {"KeyReview", {X, X, X, X, X, X, X, X, X, X, 4605, 4605}},
          {"UnitPriceULimit", {X, X, X, X, X, X, X, X, X, X, X, 4608}},
          {"UnitPriceLLimit", {X, X, X, X, X, X, X, X, X, X, X, 4616}},
      }};
  return t;
}

const ChainTable& FetchFeeChain() {
  // The member for the 1296-byte layout reports version 1: files carry that layout under the
  // number 1, and a stored 2 falls through to the oldest layout.
  static const ChainTable t{RecordTable::FetchFee,
                            4,
                            {1256, 1280, 1296, 1304},
                            {0, 1, 1, 3},
                            {
                                {"UniqueCode", {X, X, 0, 0}},
                                {"TextOffset", {0, 0, 16, 16}},
                                {"NodeLevel", {4, 4, 20, 20}},
                                {"Code", {8, 8, 24, 24}},
                                {"Name", {73, 73, 89, 89}},
                                {"Expression", {329, 329, 345, 345}},
                                {"CalExpresstion", {585, 585, 601, 601}},
                                {"Fee", {848, 848, 864, 864}},
                                {"Price", {856, 856, 872, 872}},
                                {"SameCount", {864, 864, 880, 880}},
                                {"SumPrice", {872, 872, 888, 888}},
                                {"RGF", {880, 880, 896, 896}},
                                {"CLF", {888, 888, 904, 904}},
                                {"JXF", {896, 896, 912, 912}},
                                {"Sbz", {904, 904, 920, 920}},
                                {"CalcResult", {1160, 1160, 1176, 1176}},
                                {"MarkCode", {1168, 1168, 1184, 1184}},
                                {"AnZhuang", {1200, 1200, 1216, 1216}},
                                {"GUID", {1208, 1208, 1224, 1224}},
                                {"FlagLock", {1249, 1249, 1265, 1265}},
                                {"SEFee", {X, 1256, 1272, 1272}},
                                {"GF", {X, 1264, 1280, 1280}},
                                {"Limited", {X, 1272, 1288, 1288}},
                                {"CheckSYF", {X, X, X, 1296}},
                            }};
  return t;
}

const ChainTable& OOUnitChain() {
  // `UniqueCode` exists only in layout 2, so lifting 1 to 2 moves every shared field 16 bytes on,
  // for example `Name` from 77 to 93, and generates a GUID at 0.
  static const ChainTable t{RecordTable::OOUnit,
                            3,
                            {528, 784, 800},
                            {0, 1, 2},
                            {
                                {"UniqueCode", {X, X, 0}},
                                {"TextOffset", {0, 0, 16}},
                                {"NodeLevel", {4, 4, 20}},
                                {"Id", {8, 8, 24}},
                                {"Code", {12, 12, 28}},
                                {"Name", {77, 77, 93}},
                                {"_Unit", {333, 333, 349}},
                                {"Amount", {360, 360, 376}},
                                {"UnitPrice", {368, 368, 384}},
                                {"SumPrice", {376, 376, 392}},
                                {"Sbz", {384, 384, 400}},
                                {"ExtraValue", {488, 488, 504}},
                                {"FlagLock", {496, 496, 512}},
                                {"MarkCode", {497, 497, 513}},
                                {"sWorkArea", {X, 528, 544}},
                            }};
  return t;
}

const ChainTable& OrganiseMeasureChain() {
  // Layouts 2 and 3 are both 816 bytes; the only field that differs between them is `Review`, at
  // 813 in layout 3.
  static const ChainTable t{RecordTable::OrganiseMeasure,
                            4,
                            {792, 808, 816, 816},
                            {0, 1, 2, 3},
                            {
                                {"UniqueCode", {X, 0, 0, 0}},
                                {"TextOffset", {0, 16, 16, 16}},
                                {"NodeLevel", {4, 20, 20, 20}},
                                {"Id", {8, 24, 24, 24}},
                                {"Code", {12, 28, 28, 28}},
                                {"Name", {77, 93, 93, 93}},
                                {"Expression", {333, 349, 349, 349}},
                                {"Fee", {440, 456, 456, 456}},
                                {"_Unit", {448, 464, 464, 464}},
                                {"Amount", {472, 488, 488, 488}},
                                {"UnitPrice", {480, 496, 496, 496}},
                                {"SumPrice", {488, 504, 504, 504}},
                                {"ControlPrice", {X, X, 512, 512}},
                                {"RGF", {496, 512, 520, 520}},
                                {"CLF", {504, 520, 528, 528}},
                                {"JXF", {512, 528, 536, 536}},
                                {"GLF", {520, 536, 544, 544}},
                                {"Profit", {528, 544, 552, 552}},
                                {"Risk", {536, 552, 560, 560}},
                                {"Sbz", {544, 560, 568, 568}},
                                {"ExtraValue", {648, 664, 672, 672}},
                                {"MarkCode", {656, 672, 680, 680}},
                                {"FlagLock", {687, 703, 711, 711}},
                                {"CalExpresstion", {688, 704, 712, 712}},
                                {"Review", {X, X, X, 813}},
                            }};
  return t;
}

const ChainTable& RCJUnitChain() {
  // `Specs`, added in layout 2 at 450, pushes `_Unit` from 450 to 706, and every later field moves
  // 256 bytes with it.
  static const ChainTable t{RecordTable::RCJUnit,
                            6,
                            {600, 616, 872, 880, 888, 888},
                            {0, 1, 2, 3, 4, 5},
                            {
                                {"UniqueCode", {X, 0, 0, 0, 0, 0}},
                                {"TextOffset", {0, 16, 16, 16, 16, 16}},
                                {"NodeLevel", {4, 20, 20, 20, 20, 20}},
                                {"Id", {8, 24, 24, 24, 24, 24}},
                                {"Code", {12, 28, 28, 28, 28, 28}},
                                {"Name", {77, 93, 93, 93, 93, 93}},
                                {"Spec", {333, 349, 349, 349, 349, 349}},
                                {"Specs", {X, X, 450, 450, 450, 450}},
                                {"_Unit", {434, 450, 706, 706, 706, 706}},
                                {"Amount", {448, 464, 720, 720, 720, 720}},
                                {"UnitPrice", {456, 472, 728, 728, 728, 728}},
                                {"LimitPrice", {X, X, X, X, 736, 736}},
                                {"SumPrice", {464, 480, 736, 736, 744, 744}},
                                {"Sbz", {472, 488, 744, 744, 752, 752}},
                                {"ExtraValue", {576, 592, 848, 848, 856, 856}},
                                {"FlagLock", {584, 600, 856, 856, 864, 864}},
                                {"iType", {588, 604, 860, 860, 868, 868}},
                                {"JGType", {592, 608, 864, 864, 872, 872}},
                                {"CLType", {X, X, X, 868, 876, 876}},
                                {"Review", {X, X, X, X, X, 887}},
                            }};
  return t;
}

const ChainTable& FeeCalChain() {
  // `TenderRate`, added at 424 in layout 1, moves `Fee` and the fields after it on by 8 bytes.
  static const ChainTable t{RecordTable::FeeCal,
                            2,
                            {696, 704},
                            {0, 1},
                            {
                                {"UniqueCode", {0, 0}},
                                {"Id", {16, 16}},
                                {"TextOffset", {20, 20}},
                                {"NodeLevel", {24, 24}},
                                {"FlagLock", {28, 28}},
                                {"SpecialName", {29, 29}},
                                {"FeeName", {60, 60}},
                                {"CalcBase", {161, 161}},
                                {"TenderRate", {X, 424}},
                                {"Fee", {424, 432}},
                                {"SumPrice", {432, 440}},
                                {"Sbz", {440, 448}},
                            }};
  return t;
}

const ChainTable& ChainOf(RecordTable table) {
  switch (table) {
    case RecordTable::FBFX: return FBFXChain();
    case RecordTable::FetchFee: return FetchFeeChain();
    case RecordTable::OOUnit: return OOUnitChain();
    case RecordTable::OrganiseMeasure: return OrganiseMeasureChain();
    case RecordTable::RCJUnit: return RCJUnitChain();
    case RecordTable::FeeCal: return FeeCalChain();
  }
  // A value outside the six tables falls back to the FBFX chain.
  return FBFXChain();
}

// The shape of `field` in `layout`. Only the bill-item names changed type over the layouts:
// `Name` was a ShortString[255] up to layout 3, a 513-byte array in layouts 4 to 6;
// `SpecialDiscription` a 513-byte array in layouts 5 to 8.
Shape ShapeAt(RecordTable table, const FieldDesc& field, int layout) {
  if (table == RecordTable::FBFX) {
    if (std::strcmp(field.name, "Name") == 0) {
      // In layout 0, `Name` runs from 48 to `_Unit` at 304, which is 256 bytes: a length byte and
      // 255 characters.
      if (layout <= 3) return {FieldKind::ShortString, 255};
      if (layout <= 6) return {FieldKind::Chars, 513};
    } else if (std::strcmp(field.name, "SpecialDiscription") == 0) {
      // `SpecialDiscription` is absent before layout 5, so only the upper bound needs checking.
      if (layout <= 8) return {FieldKind::Chars, 513};
    }
  }
  return {field.kind, field.width};
}

// Stores `v` in little-endian order whatever the host's byte order.
void PutI32(char* d, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
// The double's bit pattern, stored in little-endian order.
void PutF64(char* d, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) d[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Copies one field from its place in the older layout to its place in the newer one. `dst` is
// zero-filled beforehand, so tails of widened text arrays are zero.
void CopyField(const char* src, Shape from, char* dst, Shape to) {
  if (from.kind == FieldKind::ShortString && to.kind == FieldKind::ShortString) {
    size_t n = static_cast<unsigned char>(src[0]);
    // The length byte is clipped to both widths. A 200-character name stays 200, and the bytes
    // after the text keep their zeros.
    n = std::min<size_t>({n, from.width, to.width});
    dst[0] = static_cast<char>(n);
    std::memcpy(dst + 1, src + 1, n);
    return;
  }
  if (from.kind == FieldKind::ShortString && to.kind == FieldKind::Chars) {
    // The characters followed by one zero byte.
    size_t n = std::min<size_t>(static_cast<unsigned char>(src[0]), from.width);
    // The last byte of the array is kept for the terminator. Lifting `Name` from layout 3 to 4
    // (255 into 513) is never clipped, so 200 characters are copied and `dst[200]` is 0.
    if (n >= to.width) n = to.width - 1;
    std::memcpy(dst, src + 1, n);
    dst[n] = '\0';
    return;
  }
  if (from.kind == FieldKind::Chars && to.kind == FieldKind::Chars) {
    // Copies the shorter width; when the array widens, its tail stays as zeroed by `Step`.
    std::memcpy(dst, src, std::min(from.width, to.width));
    return;
  }
  // For every other kind the shape is the same on both sides, and the new shape's byte size is
  // copied unchanged.
  FieldDesc tmp{"", to.kind, 0, to.width, TextFieldRule::Keep};
  std::memcpy(dst, src, FieldByteSize(tmp));
}

// Writes the value a field gets when the newer layout adds it: the program's empty markers for
// numbers, false, empty text, or a new GUID.
void PutDefault(char* dst, const FieldDesc& field, const GuidGenerator& newGuid) {
  switch (field.kind) {
    case FieldKind::Guid: {
      uint8_t b[16];
      // The generator passed to the converter is used when it is set; otherwise `NewGUID` supplies
      // the GUID.
      GUIDToBytes(newGuid ? newGuid() : NewGUID(), b);
      std::memcpy(dst, b, 16);
      break;
    }
    case FieldKind::Int32: PutI32(dst, kEmptyInt); break;
    case FieldKind::Byte: dst[0] = static_cast<char>(kEmptyByte); break;
    case FieldKind::Bool: dst[0] = 0; break;
    case FieldKind::Double: PutF64(dst, kEmptyDouble); break;
    case FieldKind::ShortString: dst[0] = 0; break;   // empty text
    case FieldKind::Chars: break;                      // zero bytes
  }
}

// Resolved field list of a chain: the newest description next to each chain entry.
const std::vector<const FieldDesc*>& DescsOfChain(RecordTable table) {
  // Six slots, one per table, indexed by the table's enum value.
  static std::vector<const FieldDesc*> cache[6];
  // The lambda runs once, on the first call; initialising a function-local static is thread-safe
  // in C++.
  static const bool filled = [] {
    for (RecordTable t : {RecordTable::FBFX, RecordTable::FetchFee, RecordTable::OOUnit,
                          RecordTable::OrganiseMeasure, RecordTable::RCJUnit,
                          RecordTable::FeeCal}) {
      auto& v = cache[static_cast<int>(t)];
      // Looks up each chain field by name among the newest descriptions, in chain order, so that
      // entry k matches `fields[k]`.
      for (const ChainField& f : ChainOf(t).fields) v.push_back(FindRecordField(t, f.name));
    }
    return true;
  }();
  (void)filled;
  return cache[static_cast<int>(table)];
}

// Lifts `src` (layout n-1) to `dst` (layout n).
void Step(RecordTable table, int n, const char* src, char* dst, const GuidGenerator& newGuid) {
  const ChainTable& c = ChainOf(table);
  const auto& descs = DescsOfChain(table);
  // The whole new record is zeroed first, so bytes between fields, and tails of widened text, are
  // zero.
  std::memset(dst, 0, static_cast<size_t>(c.size[n]));
  for (size_t k = 0; k < c.fields.size(); ++k) {
    const ChainField& f = c.fields[k];
    const FieldDesc& d = *descs[k];
    const int16_t to = f.off[n];
    // A field that the newer layout lacks is dropped.
    if (to < 0) continue;
    const int16_t from = f.off[n - 1];
    // Each side's shape comes from its own layout, which is how `Name` turns from a
    // length-prefixed string into a character array at layout 4.
    if (from >= 0)
      CopyField(src + from, ShapeAt(table, d, n - 1), dst + to, ShapeAt(table, d, n));
    else
      PutDefault(dst + to, d, newGuid);
  }
}

}  // namespace

size_t LayoutRecordSize(RecordTable table, int32_t layout) {
  const ChainTable& c = ChainOf(table);
  // Out-of-range layouts give 0, never an index past the chain.
  if (layout < 0 || layout >= c.layouts) return 0;
  return static_cast<size_t>(c.size[layout]);
}

int32_t LayoutFieldOffset(RecordTable table, std::string_view field, int32_t layout) {
  const ChainTable& c = ChainOf(table);
  if (layout < 0 || layout >= c.layouts) return -1;
  // Gives -1 for an unknown name, and also for a field the layout lacks, since the table stores X
  // (-1) there.
  for (const ChainField& f : c.fields)
    if (field == f.name) return f.off[layout];
  return -1;
}

int32_t LayoutCount(RecordTable table) { return ChainOf(table).layouts; }

namespace {
// Walk down from member `top`: each member takes the stored number when it lies in 1 .. its own
// number, else 0, and claims the record when that equals its own number.
int32_t SelectLayout(RecordTable table, int32_t storedVersion, int32_t top) {
  const ChainTable& c = ChainOf(table);
  // For FetchFee (`reported` 0, 1, 1, 3), stored 1 is claimed by member 2, the 1296-byte layout.
  // Stored 2 is too large for members 2 and 1 and does not equal 3 at member 3, so it reaches
  // member 0.
  for (int m = top; m >= 0; --m) {
    const int32_t v = (storedVersion >= 1 && storedVersion <= c.reported[m]) ? storedVersion : 0;
    if (v == c.reported[m]) return m;
  }
  return 0;
}

// Lifts `src` stored in layout `from` to layout `to` (> from) in `dest`, through the scratch
// buffers `a` and `b`.
void Lift(RecordTable table, int32_t from, int32_t to, const char* src, char* dest,
          std::string& a, std::string& b, const GuidGenerator& newGuid) {
  // 4624 is the largest record size in the chains (the newest FBFX layout). The buffers are sized
  // once and reused.
  if (a.size() < 4624) a.assign(4624, '\0');
  if (b.size() < 4624) b.assign(4624, '\0');
  const char* cur = src;
  for (int32_t n = from + 1; n <= to; ++n) {
    // Odd steps write into `a` and even steps into `b`, so no step reads and writes the same
    // buffer, and the last step writes straight into `dest`. For example, lifting from 2 to 5 goes
    // through `a` (3), then `b` (4), then `dest` (5).
    char* out = (n == to) ? dest : ((n % 2) ? a.data() : b.data());
    Step(table, n, cur, out, newGuid);
    cur = out;
  }
}
}  // namespace

int32_t LayoutOfStoredVersion(RecordTable table, int32_t storedVersion) {
  // Searches the whole chain, from the newest member down.
  return SelectLayout(table, storedVersion, ChainOf(table).layouts - 1);
}

size_t SizeOfVersion(RecordTable table, int32_t storedVersion) {
  return LayoutRecordSize(table, LayoutOfStoredVersion(table, storedVersion));
}

bool CheckStoredVersion(RecordTable table, int32_t storedVersion, std::string* error) {
  const int32_t newest = NewestVersion(table);
  // A version newer than this program knows is refused rather than read with a wrong size.
  if (storedVersion > newest) {
    if (error)
      *error = std::string("The section's ") + RecordTableName(table) +
               " records are stored in layout version " + std::to_string(storedVersion) +
               ", newer than this program knows (" + std::to_string(newest) +
               "). Open the project with a newer version of the program.";
    return false;
  }
  if (storedVersion < 0) {
    if (error)
      *error = std::string("The section's ") + RecordTableName(table) +
               " records carry an invalid layout version (" + std::to_string(storedVersion) +
               "); the file is damaged.";
    return false;
  }
  return true;
}

RecordUpgrader::RecordUpgrader(RecordTable table, int32_t storedVersion, GuidGenerator newGuid)
    : table_(table), newGuid_(std::move(newGuid)) {
  // Set before the check, so `NewestSize()` is valid even when construction fails; `ok_` becomes
  // true only after the version passed.
  newestSize_ = NewestRecordSize(table);
  if (!CheckStoredVersion(table, storedVersion, &error_)) return;
  layout_ = LayoutOfStoredVersion(table, storedVersion);
  storedSize_ = LayoutRecordSize(table, layout_);
  ok_ = true;
}

// `src` must hold `StoredSize()` bytes and `dest` room for `NewestSize()`. At the newest layout
// this is a plain copy.
void RecordUpgrader::Convert(const char* src, char* dest) {
  const int32_t newest = ChainOf(table_).layouts - 1;
  if (layout_ == newest) {
    std::memcpy(dest, src, newestSize_);
    return;
  }
  Lift(table_, layout_, newest, src, dest, a_, b_, newGuid_);
}

TVerControl::TVerControl(RecordTable table, int32_t layout, GuidGenerator newGuid)
    : table_(table),
      layout_(std::clamp<int32_t>(layout, 0, ChainOf(table).layouts - 1)),
      newGuid_(std::move(newGuid)) {}

// The number this layout stands for, not its index: FetchFee's layout 2 reports 1.
int32_t TVerControl::Version() const { return ChainOf(table_).reported[layout_]; }

int32_t TVerControl::RecordSize() const { return ChainOf(table_).size[layout_]; }

int32_t TVerControl::SizeOfVersion(int32_t storedVersion) const {
  // The search starts at this object's layout, so a stored number above it falls to a lower
  // member; at worst it falls to layout 0.
  return ChainOf(table_).size[SelectLayout(table_, storedVersion, layout_)];
}

bool TVerControl::Convert(char* dest, const char* src, int32_t storedVersion) {
  // Only versions from 0 up to this layout's own number are converted; anything else returns false
  // and `dest` is left unchanged.
  if (storedVersion < 0 || storedVersion > Version()) return false;
  const int32_t from = SelectLayout(table_, storedVersion, layout_);
  if (from == layout_) {
    CopyRecord(dest, src);
    return true;
  }
  Lift(table_, from, layout_, src, dest, a_, b_, newGuid_);
  return true;
}

void TVerControl::CopyRecord(char* dest, const char* src) const {
  std::memcpy(dest, src, static_cast<size_t>(RecordSize()));
}

bool UpgradeRecord(RecordTable table, int32_t storedVersion, std::string_view stored,
                   std::string& newest, std::string* error, GuidGenerator newGuid) {
  RecordUpgrader up(table, storedVersion, std::move(newGuid));
  if (!up.ok()) {
    if (error) *error = up.error();
    return false;
  }
  // A shorter record is refused; bytes beyond the stored size are ignored.
  if (stored.size() < up.StoredSize()) {
    if (error)
      *error = std::string("A stored ") + RecordTableName(table) + " record is " +
               std::to_string(stored.size()) + " bytes long; layout version " +
               std::to_string(storedVersion) + " needs " + std::to_string(up.StoredSize()) + ".";
    return false;
  }
  // `newest` is first filled with zeros at the newest size, and the conversion then writes into
  // it.
  newest.assign(up.NewestSize(), '\0');
  up.Convert(stored.data(), newest.data());
  return true;
}

}  // namespace tl
