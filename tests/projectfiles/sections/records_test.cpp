// Byte layouts of the six record types: a record with a distinct value in every field lands at
// the documented offsets, decodes back to itself, and texts are cut on GBK character boundaries.
#include "tenderloom/projectfiles/records.h"

#include <gtest/gtest.h>

#include "tenderloom/base/text_codec.h"
#include "test_util.h"

namespace tl {
namespace {

using test::CharsAt;
using test::F64At;
using test::I32At;
using test::ShortAt;
using test::U8At;

// The first three groups of the GUID text are stored little-endian (01234567 becomes 67 45 23 01)
// and the last eight bytes in text order.
const TGUID kGuid = GuidLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}");
const std::string kGuidBytes("\x67\x45\x23\x01\xAB\x89\xEF\xCD\x01\x23\x45\x67\x89\xAB\xCD\xEF", 16);

// Doubles are checked by offset: value i + 0.5 for the i-th entry of each table.
struct DoubleAt {
  size_t offset;
  double value;
};

// What a field's bytes hold at its offset, read as its type lays it out.
struct Held {
  enum Kind { Int32, Byte, Short, Double, Chars } kind;
  size_t offset;
  int64_t number = 0;  // Int32, Byte
  double real = 0;     // Double
  // A Chars field is compared over its full 2048-byte array.
  std::string text;    // Short, Chars (a 2048-byte array)
};
// These helpers fill the aggregate in member order and leave the members their kind does not use
// at zero or empty.
Held I32(size_t offset, int32_t v) {
  return {Held::Int32, offset, v, 0, ""};
}
Held U8(size_t offset, int v) {
  return {Held::Byte, offset, v, 0, ""};
}
Held Short(size_t offset, std::string v) {
  return {Held::Short, offset, 0, 0, std::move(v)};
}
Held Chars(size_t offset, std::string v) {
  return {Held::Chars, offset, 0, 0, std::move(v)};
}
Held F64(size_t offset, double v) {
  return {Held::Double, offset, 0, v, ""};
}

// `r` encoded: `size` bytes, kGuid's bytes first, then every field of `fields` and each of
// `doubles` where it lands; decoded (into `back` when given), it encodes to the same bytes.
template <class Record>
void ExpectLayout(const Record& r, size_t size, const std::vector<Held>& fields,
                  const std::vector<DoubleAt>& doubles = {}, Record* back = nullptr) {
  // The record is encoded, its size and leading GUID are checked, then each listed field. It is
  // decoded and encoded again, and the result must be the same bytes.
  const std::string b = EncodeRecord(r);
  ASSERT_EQ(b.size(), size);
  EXPECT_EQ(b.substr(0, 16), kGuidBytes);
  for (const Held& h : fields) {
    SCOPED_TRACE(h.offset);
    switch (h.kind) {
      case Held::Int32:
        EXPECT_EQ(I32At(b, h.offset), h.number);
        break;
      case Held::Byte:
        EXPECT_EQ(U8At(b, h.offset), h.number);
        break;
      case Held::Short:
        EXPECT_EQ(ShortAt(b, h.offset), h.text);
        break;
      case Held::Chars:
        EXPECT_EQ(CharsAt(b, h.offset, 2048), h.text);
        break;
      case Held::Double:
        EXPECT_EQ(F64At(b, h.offset), h.real);
        break;
    }
  }
  for (const DoubleAt& d : doubles) EXPECT_EQ(F64At(b, d.offset), d.value) << d.offset;
  Record read;
  // A caller-supplied record receives the decoded values so the test can inspect them afterwards.
  Record& decoded = back ? *back : read;
  ASSERT_TRUE(DecodeRecord(b, decoded));
  EXPECT_EQ(EncodeRecord(decoded), b);
}

TEST(RecordLayout, FBFXFieldsLandAtTheirOffsets) {
  FBFXRecord r;
  r.UniqueCode = kGuid;
  r.Id = 101;
  r.Code = "010101001001";
  r.TextOffset = 77;
  r.NodeLevel = 3;
  r.iType = 9;
  r.Special = "SP";
  r.SpecialDiscription = "special item text";
  r.Name = "土方开挖";
  r._Unit = "m3";
  // The gaps in this run, such as between 4296 and 4408, hold the string and byte fields listed
  // below.
  const DoubleAt doubles[] = {
      {4184, 1.5},  {4192, 2.5},  {4200, 3.5},  {4208, 4.5},  {4216, 5.5},  {4224, 6.5},
      {4232, 7.5},  {4240, 8.5},  {4248, 9.5},  {4256, 10.5}, {4264, 11.5}, {4272, 12.5},
      {4280, 13.5}, {4288, 14.5}, {4296, 15.5}, {4408, 16.5}, {4416, 17.5}, {4432, 18.5},
      {4448, 19.5}, {4456, 20.5}, {4464, 21.5}, {4472, 22.5}, {4480, 23.5}, {4488, 24.5},
      {4496, 25.5}, {4608, 26.5}, {4616, 27.5}};
  double* fields[] = {&r.Amount,    &r.UnitPrice, &r.LimitedPrice,    &r.ControlPrice,
                      &r.SumPrice,  &r.ControlSumPrice, &r.LimitedSumPrice, &r.CLLimitedPrice,
                      &r.RGF,       &r.CLF,       &r.JXF,             &r.GLF,
                      &r.Profit,    &r.Risk,      &r.AZF,             &r.Reserved1,
                      &r.Reserved2, &r.Reserved3, &r.SumRGF,          &r.SumCLF,
                      &r.SumJXF,    &r.SumGLF,    &r.SumProfit,       &r.SumRisk,
                      &r.SumAZF,    &r.UnitPriceULimit, &r.UnitPriceLLimit};
  // The two arrays are paired by index, so they must stay the same length and in the same order.
  static_assert(std::size(doubles) == std::size(fields));
  // The i-th double field gets the value that doubles[i] expects at its offset.
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = doubles[i].value;
  r.BZ = "remark";
  r.FlagLock = 13;
  r.GuoCode = 4242;
  r.GGXH = "C30";
  r.KeyReview = true;

  FBFXRecord back;
  // ASSERT_NO_FATAL_FAILURE is needed because an ASSERT inside ExpectLayout returns only from that
  // helper, not from the test.
  ASSERT_NO_FATAL_FAILURE(ExpectLayout(
      r, 4624,
      {I32(16, 101), Short(20, "010101001001"), I32(44, 77), I32(48, 3), U8(52, 9), Short(53, "SP"),
       Chars(64, "special item text"), Chars(2112, Utf8ToGbk("土方开挖")), Short(4160, "m3"),
       Short(4304, "remark"), U8(4424, 13), I32(4440, 4242), Short(4504, "C30"), U8(4605, 1)},
      {std::begin(doubles), std::end(doubles)}, &back));
  // Name is stored as GBK at 2112 and comes back as UTF-8.
  EXPECT_EQ(back.Name, "土方开挖");
  EXPECT_EQ(back.UniqueCode, kGuid);
}

TEST(RecordLayout, FetchFeeFieldsLandAtTheirOffsets) {
  FetchFeeRecord r;
  r.UniqueCode = kGuid;
  r.TextOffset = 5;
  r.NodeLevel = 1;
  r.Code = "1.1";
  r.Name = "分部分项工程费";
  r.Expression = "A+B";
  r.CalExpresstion = "[A]+[B]";
  r.Fee = 1.5;
  r.Price = 2.5;
  r.SameCount = 7;
  r.SumPrice = 3.5;
  r.RGF = 4.5;
  r.CLF = 5.5;
  r.JXF = 6.5;
  r.Sbz = "note";
  r.CalcResult = 7.5;
  r.MarkCode = "Single_Total";
  r.AnZhuang = 8.5;
  r.GUID = "{GUIDTEXT}";
  r.FlagLock = 10;
  r.SEFee = 9.5;
  r.GF = 10.5;
  r.Limited = 11.5;
  r.CheckSYF = 12.5;
  const std::vector<DoubleAt> doubles = {{864, 1.5},  {872, 2.5},   {888, 3.5},   {896, 4.5},
                                         {904, 5.5},  {912, 6.5},   {1176, 7.5},  {1216, 8.5},
                                         {1272, 9.5}, {1280, 10.5}, {1288, 11.5}, {1296, 12.5}};
  // String fields sit at odd offsets such as 89 and 345. Text is packed without padding, while
  // doubles stay on multiples of 8.
  ExpectLayout(r, 1304,
               {I32(16, 5), I32(20, 1), Short(24, "1.1"), Short(89, Utf8ToGbk("分部分项工程费")),
                Short(345, "A+B"), Short(601, "[A]+[B]"), I32(880, 7), Short(920, "note"),
                Short(1184, "Single_Total"), Short(1224, "{GUIDTEXT}"), U8(1265, 10)},
               doubles);
}

TEST(RecordLayout, OOUnitFieldsLandAtTheirOffsets) {
  OOUnitRecord r;
  r.UniqueCode = kGuid;
  r.TextOffset = 5;
  r.NodeLevel = 2;
  r.Id = 33;
  r.Code = "1";
  r.Name = "暂列金额";
  r._Unit = "项";
  r.Amount = 1.5;
  r.UnitPrice = 2.5;
  r.SumPrice = 3.5;
  r.Sbz = "remark";
  r.ExtraValue = 4.5;
  r.FlagLock = 13;
  r.MarkCode = "ZLJE";
  r.sWorkArea = "work";
  ExpectLayout(
      r, 800,
      {I32(16, 5), I32(20, 2), I32(24, 33), Short(28, "1"), Short(93, Utf8ToGbk("暂列金额")),
       Short(349, Utf8ToGbk("项")), F64(376, 1.5), F64(384, 2.5), F64(392, 3.5),
       Short(400, "remark"), F64(504, 4.5), U8(512, 13), Short(513, "ZLJE"), Short(544, "work")});
}

TEST(RecordLayout, OrganiseMeasureFieldsLandAtTheirOffsets) {
  OrganiseMeasureRecord r;
  r.UniqueCode = kGuid;
  r.TextOffset = 5;
  r.NodeLevel = 1;
  r.Id = 44;
  r.Code = "2";
  r.Name = "安全文明施工费";
  r.Expression = "RGF*0.1";
  r.Fee = 1.5;
  r._Unit = "项";
  r.Amount = 2.5;
  r.UnitPrice = 3.5;
  r.SumPrice = 4.5;
  r.ControlPrice = 5.5;
  r.RGF = 6.5;
  r.CLF = 7.5;
  r.JXF = 8.5;
  r.GLF = 9.5;
  r.Profit = 10.5;
  r.Risk = 11.5;
  r.Sbz = "remark";
  r.ExtraValue = 12.5;
  r.MarkCode = "AQWM";
  r.FlagLock = 10;
  r.CalExpresstion = "[RGF]*0.1";
  r.Review = true;
  const std::vector<DoubleAt> doubles = {{456, 1.5}, {488, 2.5},  {496, 3.5},  {504, 4.5},
                                         {512, 5.5}, {520, 6.5},  {528, 7.5},  {536, 8.5},
                                         {544, 9.5}, {552, 10.5}, {560, 11.5}, {672, 12.5}};
  ExpectLayout(
      r, 816,
      {I32(16, 5), I32(20, 1), I32(24, 44), Short(28, "2"), Short(93, Utf8ToGbk("安全文明施工费")),
       Short(349, "RGF*0.1"), Short(464, Utf8ToGbk("项")), Short(568, "remark"), Short(680, "AQWM"),
       U8(711, 10), Short(712, "[RGF]*0.1"), U8(813, 1)},
      doubles);
}

TEST(RecordLayout, RCJUnitFieldsLandAtTheirOffsets) {
  RCJUnitRecord r;
  r.UniqueCode = kGuid;
  r.TextOffset = 5;
  r.NodeLevel = 1;
  r.Id = 55;
  r.Code = "00010001";
  r.Name = "综合工日";
  r.Spec = "spec";
  r.Specs = "alt specs";
  r._Unit = "工日";
  r.Amount = 1.5;
  r.UnitPrice = 2.5;
  r.LimitPrice = 3.5;
  r.SumPrice = 4.5;
  r.Sbz = "remark";
  r.ExtraValue = 5.5;
  r.FlagLock = 13;
  r.iType = 2;
  r.JGType = 3;
  r.CLType = "mark";
  r.Review = true;
  ExpectLayout(
      r, 888,
      {I32(16, 5), I32(20, 1), I32(24, 55), Short(28, "00010001"), Short(93, Utf8ToGbk("综合工日")),
       Short(349, "spec"), Short(450, "alt specs"), Short(706, Utf8ToGbk("工日")), F64(720, 1.5),
       F64(728, 2.5), F64(736, 3.5), F64(744, 4.5), Short(752, "remark"), F64(856, 5.5),
       U8(864, 13), I32(868, 2), I32(872, 3), Short(876, "mark"), U8(887, 1)});
}

TEST(RecordLayout, FeeCalFieldsLandAtTheirOffsets) {
  FeeCalRecord r;
  r.UniqueCode = kGuid;
  r.Id = 66;
  r.TextOffset = 5;
  r.NodeLevel = 1;
  r.FlagLock = 10;
  r.SpecialName = "special";
  r.FeeName = "税金";
  r.CalcBase = "A+B+C";
  r.TenderRate = 1.5;
  r.Fee = 2.5;
  r.SumPrice = 3.5;
  r.Sbz = "remark";
  // In this record Id comes before TextOffset and NodeLevel, unlike the other five types.
  ExpectLayout(r, 704,
               {I32(16, 66), I32(20, 5), I32(24, 1), U8(28, 10), Short(29, "special"),
                Short(60, Utf8ToGbk("税金")), Short(161, "A+B+C"), F64(424, 1.5), F64(432, 2.5),
                F64(440, 3.5), Short(448, "remark")});
}

// A default record stores -1 in its int32 and double fields, 255 in byte fields, 0 in bools and
// zeros for empty text.
TEST(RecordLayout, DefaultRecordHoldsTheEmptyValues) {
  const std::string b = EncodeRecord(FBFXRecord{});
  EXPECT_EQ(I32At(b, 16), -1);          // Id
  EXPECT_EQ(U8At(b, 52), 255);          // iType
  EXPECT_EQ(U8At(b, 4424), 255);        // FlagLock
  EXPECT_EQ(I32At(b, 4440), -1);        // GuoCode
  EXPECT_EQ(F64At(b, 4184), -1.0);      // Amount
  EXPECT_EQ(F64At(b, 4408), -1.0);      // Reserved1
  EXPECT_EQ(F64At(b, 4616), -1.0);      // UnitPriceLLimit
  EXPECT_EQ(U8At(b, 4605), 0);          // KeyReview
  EXPECT_EQ(U8At(b, 20), 0);            // Code empty
  EXPECT_EQ(std::string(2048, '\0'), b.substr(2112, 2048));  // Name all zero
  const std::string r = EncodeRecord(RCJUnitRecord{});
  EXPECT_EQ(I32At(r, 868), -1);  // iType has no column; the writer stores -1
  EXPECT_EQ(U8At(r, 864), 255);
  EXPECT_EQ(U8At(r, 887), 0);
  EXPECT_EQ(U8At(EncodeRecord(FeeCalRecord{}), 28), 255);
  EXPECT_EQ(F64At(EncodeRecord(FeeCalRecord{}), 424), -1.0);
}

// Fields are walked in table order. Each must start at or after the previous field's end, doubles
// must sit on multiples of 8 and int32s on multiples of 4, and the last field must end within 8
// bytes of the record size. For FBFX, the double at 4616 ends exactly at 4624.
TEST(RecordLayout, FieldTablesMatchTheRecordSizes) {
  for (RecordTable t : {RecordTable::FBFX, RecordTable::FetchFee, RecordTable::OOUnit,
                        RecordTable::OrganiseMeasure, RecordTable::RCJUnit, RecordTable::FeeCal}) {
    size_t end = 0;
    for (const FieldDesc& f : RecordFields(t)) {
      EXPECT_GE(f.offset, end) << RecordTableName(t) << "." << f.name << " overlaps";
      if (f.kind == FieldKind::Double) {
        EXPECT_EQ(f.offset % 8, 0) << f.name;
      }
      if (f.kind == FieldKind::Int32) {
        EXPECT_EQ(f.offset % 4, 0) << f.name;
      }
      end = f.offset + FieldByteSize(f);
    }
    EXPECT_LE(end, NewestRecordSize(t));
    EXPECT_GT(end + 8, NewestRecordSize(t)) << "trailing gap in " << RecordTableName(t);
  }
}

// Field widths are GBK byte widths: a cut never leaves half a double-byte character.
TEST(RecordText, CutsNeverSplitADoubleByteCharacter) {
  struct Case {
    std::string text;
    size_t storedBytes;
  } cases[] = {
      {"a" + std::string("一二三四五六七八九十"), 19},  // 21 bytes -> the lone lead byte goes
      {"一二三四五六七八九十", 20},                     // exactly 20 bytes: whole
      {"abcdefghijklmnopqrstuvwxyz", 20},               // ASCII: plain cut
      {"", 0},
  };
  for (const Case& c : cases) {
    FBFXRecord r;
    r.Code = c.text;
    const std::string b = EncodeRecord(r);
    // The byte at 20 is the length byte of the Code ShortString.
    EXPECT_EQ(U8At(b, 20), c.storedBytes) << c.text;
    FBFXRecord back;
    ASSERT_TRUE(DecodeRecord(b, back));
    // Compared in GBK, because the stored width counts GBK bytes.
    EXPECT_EQ(Utf8ToGbk(back.Code), Utf8ToGbk(c.text).substr(0, c.storedBytes));
  }
}

TEST(RecordText, LongNameFillsItsArrayWithoutTerminator) {
  FBFXRecord r;
  r.Name = std::string(3000, 'x');
  std::string special = "a";
  for (int i = 0; i < 1100; ++i) special += "汉";
  r.SpecialDiscription = special;
  const std::string b = EncodeRecord(r);
  // Name is a Chars array, so 2048 ASCII bytes fill it exactly with no terminating zero.
  EXPECT_EQ(b.substr(2112, 2048), std::string(2048, 'x'));
  EXPECT_EQ(U8At(b, 4160), 0);  // the next field is untouched by the long name
  // 1 ASCII byte + 1100 two-byte characters: 2201 bytes, cut to 2047 (2048 would split one).
  const std::string sd = CharsAt(b, 64, 2048);
  EXPECT_EQ(sd.size(), 2047u);
  FBFXRecord back;
  ASSERT_TRUE(DecodeRecord(b, back));
  // Without a terminator the decoder still stops at the array's end: 2048 characters.
  EXPECT_EQ(back.Name.size(), 2048u);
}

TEST(RecordText, ShortStringLengthAboveCapacityIsClamped) {
  std::string b = EncodeRecord(FBFXRecord{});
  // The length byte claims 200 though the field holds 10, so the decoder must read only the 10
  // bytes the field has.
  b[53] = static_cast<char>(200);  // Special is ShortString[10]
  std::memset(b.data() + 54, 'z', 10);
  FBFXRecord r;
  ASSERT_TRUE(DecodeRecord(b, r));
  EXPECT_EQ(r.Special, std::string(10, 'z'));
  // 100 bytes are too few for a whole FBFX record, so decoding fails.
  EXPECT_FALSE(DecodeRecord(b.substr(0, 100), r));
}

TEST(RecordText, FieldRulesTrimWhereTheWritersTrim) {
  // FindRecordField looks up a field's descriptor, and PrepareFieldText applies that field's
  // trimming and width rules. Some fields are trimmed and others keep the text as typed.
  auto prep = [](RecordTable t, const char* field, std::string_view text) {
    const FieldDesc* f = FindRecordField(t, field);
    EXPECT_NE(f, nullptr) << field;
    return f ? PrepareFieldText(text, *f) : std::string();
  };
  EXPECT_EQ(prep(RecordTable::RCJUnit, "Spec", "  C30  "), "C30");
  EXPECT_EQ(prep(RecordTable::RCJUnit, "Specs", "  C30  "), "  C30  ");
  EXPECT_EQ(prep(RecordTable::FBFX, "Code", " 0101 "), "0101");
  EXPECT_EQ(prep(RecordTable::FBFX, "BZ", " r "), " r ");
  EXPECT_EQ(prep(RecordTable::FBFX, "Name", "\t名称 "), "名称");
  EXPECT_EQ(prep(RecordTable::FBFX, "SpecialDiscription", " x "), " x ");
  EXPECT_EQ(prep(RecordTable::OOUnit, "Name", " n "), "n");
  EXPECT_EQ(prep(RecordTable::OOUnit, "Code", " 1 "), " 1 ");
  EXPECT_EQ(prep(RecordTable::FetchFee, "Name", " n "), " n ");
  // Unit: carriage returns go first, then the cut, then line feeds and blanks.
  EXPECT_EQ(prep(RecordTable::FBFX, "_Unit", " m\r\n3 "), "m3");
  // 19 'a' + line feed + "bcd" is 23 bytes. The cut to 20 keeps the 19 'a' and the line feed, and
  // the feed is then trimmed.
  EXPECT_EQ(prep(RecordTable::FBFX, "_Unit", std::string(19, 'a') + "\n" + "bcd"), std::string(19, 'a'));
  // 'a' plus ten two-byte characters is 21 bytes. A 20-byte cut would split the tenth, so 'a' and
  // nine characters remain.
  EXPECT_EQ(prep(RecordTable::OOUnit, "_Unit", "a一二三四五六七八九十"), "a一二三四五六七八九");
}

// With the setting on, a typed -1 is stored as -1.000001 and reads back as -1, while a stored -1
// stays the empty marker.
TEST(RecordValues, DealMinusOneMarksATypedMinusOne) {
  struct Case {
    std::optional<double> typed;
    bool on;
    double stored;
    std::optional<double> shown;
  } cases[] = {
      {-1.0, true, -1.000001, -1.0},
      {std::nullopt, true, -1.0, std::nullopt},
      {5.0, true, 5.0, 5.0},
      {-1.0, false, -1.0, std::nullopt},  // without the setting a typed -1 reads as empty
      {5.0, false, 5.0, 5.0},
  };
  for (const Case& c : cases) {
    const double stored = EncodeDealMinusOne(c.typed, c.on);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(DecodeDealMinusOne(stored, c.on), c.shown);
  }
  // With the setting off, -1.000001 is shown unchanged.
  EXPECT_EQ(DecodeDealMinusOne(-1.000001, false), -1.000001);
  // A value a tiny step away from -1.000001 still reads as -1.
  EXPECT_EQ(DecodeDealMinusOne(-1.0000010000001, true), -1.0);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// SameFields answers for every field: a record read from bytes that differ in any one field
// is not the same, and records that are the same encode to the same bytes.
TEST(RecordCompare, EveryFieldCountsAndNumbersCompareBitForBit) {
  FBFXRecord base;
  base.UniqueCode = kGuid;
  base.Id = 7;
  base.Code = "010101001001";
  base.iType = 9;
  base.Name = "挖一般土方";
  base._Unit = "m3";
  base.Amount = 12.5;
  // An explicit 0.0 sets up the -0.0 comparison at the end.
  base.SumPrice = 0.0;
  base.KeyReview = true;
  const std::string bytes = EncodeRecord(base);
  FBFXRecord read;
  ASSERT_TRUE(DecodeRecord(bytes, read));
  FBFXRecord copy = read;
  EXPECT_TRUE(SameFields(read, copy));

  // For each FBFX field the encoded bytes are altered at the field's offset by a change that fits
  // its kind. The altered bytes must still decode, and the result must differ from the original
  // both by SameFields and by re-encoding.
  for (const FieldDesc& f : RecordFields(RecordTable::FBFX)) {
    std::string changed = bytes;
    char* at = changed.data() + f.offset;
    switch (f.kind) {
      case FieldKind::Guid:
      case FieldKind::Int32:
      // XOR on the second byte changes the value of any multi-byte number without touching its
      // first byte.
      case FieldKind::Double: at[1] = char(at[1] ^ 0x5a); break;
      case FieldKind::Byte: at[0] = char(at[0] ^ 0x01); break;
      case FieldKind::Bool: at[0] = at[0] ? 0 : 1; break;
      // A length of 1 followed by 'Q' differs both from an empty string and from "010101001001".
      case FieldKind::ShortString: at[0] = 1, at[1] = 'Q'; break;
      // The zero after 'Q' ends the text, so Name reads as "Q".
      case FieldKind::Chars: at[0] = 'Q', at[1] = 0; break;
    }
    FBFXRecord other;
    ASSERT_TRUE(DecodeRecord(changed, other));
    EXPECT_FALSE(SameFields(read, other)) << f.name;
    EXPECT_NE(EncodeRecord(read), EncodeRecord(other)) << f.name;
  }

  // -0.0 equals 0.0 as a number but is stored differently: not the same.
  copy.SumPrice = -0.0;
  EXPECT_FALSE(SameFields(read, copy));
  EXPECT_NE(EncodeRecord(read), EncodeRecord(copy));
}

}  // namespace
}  // namespace tl
