// The layout version chain: every stored version of every table reaches the newest layout with
// its values carried over and the added fields at their defaults.
#include "tenderloom/projectfiles/record_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "test_util.h"

namespace tl {
namespace {

using test::CharsAt;
using test::F64At;
using test::I32At;
using test::ShortAt;
using test::U8At;

// The six tables that have version chains. Each test below walks all of them.
const RecordTable kTables[] = {RecordTable::FBFX,    RecordTable::FetchFee,
                               RecordTable::OOUnit,  RecordTable::OrganiseMeasure,
                               RecordTable::RCJUnit, RecordTable::FeeCal};

// The counter is shared by pointer, so copies of the generator continue one sequence. The first
// GUID drawn has D1 = 0xA0000001, which is what the upgrade test expects in a newly added GUID
// field.
GuidGenerator CountingGuids() {
  auto n = std::make_shared<uint32_t>(0);
  return [n] {
    TGUID g{};
    g.D1 = 0xA0000000u + ++*n;
    return g;
  };
}

// How a field was stored in an older layout (only the bill-item names ever changed shape).
FieldDesc ShapeIn(RecordTable t, const FieldDesc& f, int layout) {
  // For FBFX, Name is ShortString[255] in layouts 0..3 and Chars[513] in 4..6, and
  // SpecialDiscription is Chars[513] up to layout 8. Every other field, and these two in later
  // layouts, keeps its newest shape.
  FieldDesc s = f;
  if (t == RecordTable::FBFX && std::string(f.name) == "Name") {
    if (layout <= 3) {
      s.kind = FieldKind::ShortString;
      s.width = 255;
    } else if (layout <= 6) {
      s.kind = FieldKind::Chars;
      s.width = 513;
    }
  }
  if (t == RecordTable::FBFX && std::string(f.name) == "SpecialDiscription" && layout <= 8) {
    s.kind = FieldKind::Chars;
    s.width = 513;
  }
  return s;
}

// A distinct value per field, as the bytes a field of that shape holds.
std::string ValueBytes(const FieldDesc& shape, size_t i) {
  // The buffer is zero-filled to the field's size, so a Chars text ends with a zero inside its
  // field. Values follow the field index i: for i = 3 an Int32 holds 103, a Double 1003.25, and a
  // ShortString the length byte 2 followed by "f3". Bool always holds 1.
  std::string b(FieldByteSize(shape), '\0');
  switch (shape.kind) {
    case FieldKind::Guid:
      for (size_t k = 0; k < 16; ++k) b[k] = static_cast<char>(0x30 + k + i);
      break;
    case FieldKind::Int32: {
      const int32_t v = static_cast<int32_t>(100 + i);
      std::memcpy(b.data(), &v, 4);
      break;
    }
    case FieldKind::Byte: b[0] = static_cast<char>(10 + i); break;
    case FieldKind::Bool: b[0] = 1; break;
    case FieldKind::Double: {
      const double v = 1000.25 + static_cast<double>(i);
      std::memcpy(b.data(), &v, 8);
      break;
    }
    case FieldKind::ShortString: {
      const std::string t = "f" + std::to_string(i);
      b[0] = static_cast<char>(t.size());
      std::memcpy(b.data() + 1, t.data(), t.size());
      break;
    }
    case FieldKind::Chars: {
      const std::string t = "text of field " + std::to_string(i);
      std::memcpy(b.data(), t.data(), t.size());
      break;
    }
  }
  return b;
}

// The value a newest-layout field holds after the upgrade, normalised for comparison.
std::string FieldValue(const std::string& rec, const FieldDesc& f) {
  // Texts are compared by content behind an "S:" or "C:" tag, so the bytes after a text don't
  // matter but its kind does. Other kinds are compared as raw bytes.
  switch (f.kind) {
    case FieldKind::ShortString: return "S:" + ShortAt(rec, f.offset);
    case FieldKind::Chars: return "C:" + CharsAt(rec, f.offset, f.width);
    default: return rec.substr(f.offset, FieldByteSize(f));
  }
}
// When the old shape was a ShortString and the newest is Chars, the expected value is the old text
// under the "C:" tag.
std::string ExpectedValue(const FieldDesc& shapeOld, const FieldDesc& f, size_t i) {
  const std::string b = ValueBytes(shapeOld, i);
  if (f.kind == FieldKind::ShortString) return "S:" + ShortAt(b, 0);
  if (f.kind == FieldKind::Chars)
    return "C:" + (shapeOld.kind == FieldKind::ShortString ? ShortAt(b, 0) : CharsAt(b, 0, b.size()));
  return b;
}
std::string DefaultValue(const FieldDesc& f) {
  // Added Doubles default to -1.0, Bools to false and texts to empty. Any other added kind is
  // compared against the placeholder "?". Added GUIDs are checked separately.
  switch (f.kind) {
    case FieldKind::Double: {
      std::string b(8, '\0');
      const double v = -1.0;
      std::memcpy(b.data(), &v, 8);
      return b;
    }
    case FieldKind::Bool: return std::string(1, '\0');
    case FieldKind::ShortString: return "S:";
    case FieldKind::Chars: return "C:";
    default: return "?";
  }
}

// The version whose upgrade step adds each field (fields not listed exist in layout 0).
const std::map<std::string, int>& AddedBy(RecordTable t) {
  // A field is present in layout l exactly when l is at least its number here. FBFX's KeyReview
  // (10), for example, is absent from layouts 0..9.
  static const std::map<std::string, int> fbfx = {
      {"UniqueCode", 6},      {"SpecialDiscription", 5}, {"LimitedPrice", 5},
      {"ControlPrice", 8},    {"ControlSumPrice", 8},    {"LimitedSumPrice", 5},
      {"CLLimitedPrice", 8},  {"AZF", 2},                {"SumCLF", 1},
      {"SumGLF", 1},          {"SumProfit", 1},          {"SumRisk", 1},
      {"SumAZF", 2},          {"GGXH", 3},               {"KeyReview", 10},
      {"UnitPriceULimit", 11}, {"UnitPriceLLimit", 11}};
  static const std::map<std::string, int> fetch = {
      {"UniqueCode", 2}, {"SEFee", 1}, {"GF", 1}, {"Limited", 1}, {"CheckSYF", 3}};
  static const std::map<std::string, int> oo = {{"UniqueCode", 2}, {"sWorkArea", 1}};
  static const std::map<std::string, int> om = {
      {"UniqueCode", 1}, {"ControlPrice", 2}, {"Review", 3}};
  static const std::map<std::string, int> rcj = {
      {"UniqueCode", 1}, {"Specs", 2}, {"LimitPrice", 4}, {"CLType", 3}, {"Review", 5}};
  static const std::map<std::string, int> fc = {{"TenderRate", 1}};
  switch (t) {
    case RecordTable::FBFX: return fbfx;
    case RecordTable::FetchFee: return fetch;
    case RecordTable::OOUnit: return oo;
    case RecordTable::OrganiseMeasure: return om;
    case RecordTable::RCJUnit: return rcj;
    case RecordTable::FeeCal: return fc;
  }
  return fbfx;
}

TEST(VersionChain, RecordSizesByVersion) {
  // Each vector gives one size per layout, indexed by layout number, so FBFX has 12 layouts. Its
  // layouts 9 and 10 are both 4608 bytes.
  const std::map<RecordTable, std::vector<size_t>> sizes = {
      {RecordTable::FBFX, {560, 912, 608, 712, 968, 1496, 1512, 3048, 3072, 4608, 4608, 4624}},
      {RecordTable::FetchFee, {1256, 1280, 1296, 1304}},
      {RecordTable::OOUnit, {528, 784, 800}},
      {RecordTable::OrganiseMeasure, {792, 808, 816, 816}},
      {RecordTable::RCJUnit, {600, 616, 872, 880, 888, 888}},
      {RecordTable::FeeCal, {696, 704}}};
  for (const auto& [t, v] : sizes) {
    ASSERT_EQ(LayoutCount(t), static_cast<int32_t>(v.size()));
    for (size_t l = 0; l < v.size(); ++l)
      EXPECT_EQ(LayoutRecordSize(t, static_cast<int32_t>(l)), v[l]) << RecordTableName(t) << l;
  }
  // The chain's selection rule, including the numbers no file should carry.
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, 11), 4624u);
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, 10), 4608u);
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, 9), 4608u);
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, 0), 560u);
  // Stored numbers outside 0..11 fall back to the oldest size.
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, 12), 560u);
  EXPECT_EQ(SizeOfVersion(RecordTable::FBFX, -1), 560u);
  // FetchFee: stored 1 is the 1296-byte layout, stored 2 the oldest one.
  EXPECT_EQ(SizeOfVersion(RecordTable::FetchFee, 1), 1296u);
  // The FetchFee sizes match the layout mapping {0, 2, 0, 3} checked in the upgrade test.
  EXPECT_EQ(SizeOfVersion(RecordTable::FetchFee, 2), 1256u);
  EXPECT_EQ(SizeOfVersion(RecordTable::FetchFee, 3), 1304u);
}

// Every layout's fields lie inside the record, do not overlap and keep their alignment; the
// newest layout is the one the record encoder writes.
TEST(VersionChain, LayoutsAreConsistent) {
  // Checks per table that the newest layout's offsets equal those of RecordFields.
  for (RecordTable t : kTables) {
    const int32_t n = LayoutCount(t);
    for (const FieldDesc& f : RecordFields(t))
      EXPECT_EQ(LayoutFieldOffset(t, f.name, n - 1), f.offset) << f.name;
    for (int32_t l = 0; l < n; ++l) {
      std::vector<std::pair<int32_t, size_t>> spans;
      for (const FieldDesc& f : RecordFields(t)) {
        const int32_t off = LayoutFieldOffset(t, f.name, l);
        const auto added = AddedBy(t).find(f.name);
        // Whether the field should exist in layout l follows from AddedBy.
        const bool expected = added == AddedBy(t).end() || l >= added->second;
        EXPECT_EQ(off >= 0, expected) << RecordTableName(t) << " v" << l << " " << f.name;
        if (off < 0) continue;
        // Alignment and span size use the field's shape in that layout, so a text that changed
        // width is measured correctly.
        const FieldDesc s = ShapeIn(t, f, l);
        if (s.kind == FieldKind::Double) {
          EXPECT_EQ(off % 8, 0) << f.name << " v" << l;
        }
        if (s.kind == FieldKind::Int32) {
          EXPECT_EQ(off % 4, 0) << f.name << " v" << l;
        }
        spans.push_back({off, FieldByteSize(s)});
      }
      // After sorting by offset, each span must start no earlier than the end of the one before
      // it.
      std::sort(spans.begin(), spans.end());
      size_t end = 0;
      for (const auto& [off, size] : spans) {
        EXPECT_GE(static_cast<size_t>(off), end) << RecordTableName(t) << " v" << l << " @" << off;
        end = off + size;
      }
      const size_t size = LayoutRecordSize(t, l);
      EXPECT_LE(end, size) << RecordTableName(t) << " v" << l;
      // Only FBFX layout 1 carries unnamed data at its end (40 Doubles dropped by the next step).
      if (!(t == RecordTable::FBFX && l == 1)) {
        EXPECT_LT(size - end, 8u) << RecordTableName(t) << l;
      }
    }
  }
}

// A record stored under each version number reaches the newest layout: every field it had keeps
// its value, every field added later gets the step's default.
TEST(VersionChain, EveryStoredVersionUpgradesWithTheDocumentedDefaults) {
  for (RecordTable t : kTables) {
    // Stored numbers run from 0 to NewestVersion. For FetchFee they map to layouts through the
    // table below, and for every other table they equal the layout.
    for (int32_t stored = 0; stored <= NewestVersion(t); ++stored) {
      const int32_t layout = LayoutOfStoredVersion(t, stored);
      if (t == RecordTable::FetchFee) {
        const int32_t expected[] = {0, 2, 0, 3};
        EXPECT_EQ(layout, expected[stored]) << stored;
      } else {
        EXPECT_EQ(layout, stored);
      }
      std::string old(LayoutRecordSize(t, layout), '\xCC');  // pad bytes hold anything
      const auto fields = RecordFields(t);
      for (size_t i = 0; i < fields.size(); ++i) {
        const int32_t off = LayoutFieldOffset(t, fields[i].name, layout);
        if (off < 0) continue;
        const std::string v = ValueBytes(ShapeIn(t, fields[i], layout), i);
        // Writes each field present in the old layout at its old offset, in its old shape.
        old.replace(static_cast<size_t>(off), v.size(), v);
      }
      std::string newest, err;
      ASSERT_TRUE(UpgradeRecord(t, stored, old, newest, &err, CountingGuids())) << err;
      ASSERT_EQ(newest.size(), NewestRecordSize(t));
      for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& f = fields[i];
        const std::string got = FieldValue(newest, f);
        // Three outcomes: a field the old layout had must carry its value, an added GUID must be
        // the generator's first, and any other added field must hold its default.
        if (LayoutFieldOffset(t, f.name, layout) >= 0) {
          EXPECT_EQ(got, ExpectedValue(ShapeIn(t, f, layout), f, i))
              << RecordTableName(t) << " stored " << stored << " field " << f.name;
        } else if (f.kind == FieldKind::Guid) {
          EXPECT_EQ(I32At(newest, f.offset), static_cast<int32_t>(0xA0000001u))
              << RecordTableName(t) << " stored " << stored << ": one new GUID";
        } else {
          EXPECT_EQ(got, DefaultValue(f))
              << RecordTableName(t) << " stored " << stored << " added field " << f.name;
        }
      }
    }
  }
}

TEST(VersionChain, FetchFeeStoredOneGainsOnlyTheTestFee) {
  std::string old(1296, '\0');
  const double fee = 12.5, limited = 7.25;
  // Offsets in the 1296-byte layout: Doubles at 864 and 1288, and a ShortString of length 3 at
  // 1184. The upgrade only appends the Double at 1296, set to -1.
  std::memcpy(old.data() + 864, &fee, 8);
  std::memcpy(old.data() + 1288, &limited, 8);
  old[1184] = 3;
  std::memcpy(old.data() + 1185, "ABC", 3);
  std::string rec, err;
  ASSERT_TRUE(UpgradeRecord(RecordTable::FetchFee, 1, old, rec, &err));
  EXPECT_EQ(F64At(rec, 864), 12.5);
  EXPECT_EQ(F64At(rec, 1288), 7.25);
  EXPECT_EQ(ShortAt(rec, 1184), "ABC");
  EXPECT_EQ(F64At(rec, 1296), -1.0);
  EXPECT_EQ(rec.substr(0, 16), old.substr(0, 16));  // the GUID is kept, not renewed
}

TEST(VersionChain, NewestLayoutIsCopiedUnchanged) {
  FBFXRecord r;
  r.Name = "unchanged";
  r.KeyReview = true;
  const std::string b = EncodeRecord(r);
  std::string out, err;
  // For the newest stored version the output must be the input bytes unchanged.
  ASSERT_TRUE(UpgradeRecord(RecordTable::FBFX, 11, b, out, &err));
  EXPECT_EQ(out, b);
}

TEST(VersionChain, NewerOrNegativeVersionsAreRefused) {
  for (RecordTable t : kTables) {
    std::string err;
    // One past the newest version is refused with a message saying so, -1 is refused, and 0 is
    // accepted.
    EXPECT_FALSE(CheckStoredVersion(t, NewestVersion(t) + 1, &err));
    EXPECT_NE(err.find("newer than this program knows"), std::string::npos) << err;
    EXPECT_FALSE(CheckStoredVersion(t, -1, &err));
    EXPECT_TRUE(CheckStoredVersion(t, 0, &err));
    std::string out;
    // A newer version is refused even when the buffer is large enough.
    EXPECT_FALSE(UpgradeRecord(t, NewestVersion(t) + 1, std::string(5000, '\0'), out, &err));
  }
  std::string out, err;
  // Stored 9 needs 4608 bytes, and the error names that size.
  EXPECT_FALSE(UpgradeRecord(RecordTable::FBFX, 9, std::string(100, '\0'), out, &err));
  EXPECT_NE(err.find("needs 4608"), std::string::npos) << err;
}

// Names longer than the 513-byte arrays of the middle layouts survive the widening, and one
// record's text never leaks into the next record converted by the same chain.
TEST(VersionChain, WidenedTextsCarryNoLeftovers) {
  // The upgrader reads layout 8 (3072 bytes) and writes the newest FBFX layout (4624 bytes).
  RecordUpgrader up(RecordTable::FBFX, 8);
  ASSERT_TRUE(up.ok());
  ASSERT_EQ(up.StoredSize(), 3072u);
  std::string first(3072, '\0'), second(3072, '\0');
  std::memset(first.data() + 577, 'L', 1500);   // layout 8: Name is 2048 bytes at 577
  // The 513 bytes are filled with no zero after them, so the text ends only at the field's end.
  std::memset(first.data() + 64, 'S', 513);     // SpecialDiscription fills its 513 bytes
  std::memcpy(second.data() + 577, "short", 5);
  std::string a(4624, '\0'), b(4624, '\0');
  up.Convert(first.data(), a.data());
  // The second record is converted after the first, so any leftover of the long texts would appear
  // in b.
  up.Convert(second.data(), b.data());
  // In the newest layout Name lies at 2112 and SpecialDiscription at 64, both 2048 bytes wide.
  EXPECT_EQ(CharsAt(a, 2112, 2048), std::string(1500, 'L'));
  EXPECT_EQ(CharsAt(a, 64, 2048), std::string(513, 'S'));
  EXPECT_EQ(CharsAt(b, 2112, 2048), "short");
  EXPECT_EQ(CharsAt(b, 64, 2048), "");
}

TEST(VersionChain, OldestBillItemPassesThroughEveryStep) {
  std::string v0(560, '\0');
  // In layout 0 Name is a ShortString at 48 (length byte 4) and RGF a Double at 352.
  v0[48] = 4;
  std::memcpy(v0.data() + 49, "Name", 4);
  const double rgf = 3.5;
  std::memcpy(v0.data() + 352, &rgf, 8);
  std::string rec, err;
  // No generator is passed here, yet the added UniqueCode must still come out non-null.
  ASSERT_TRUE(UpgradeRecord(RecordTable::FBFX, 0, v0, rec, &err));
  FBFXRecord r;
  ASSERT_TRUE(DecodeRecord(rec, r));
  EXPECT_FALSE(IsNullGUID(r.UniqueCode));
  EXPECT_EQ(r.Name, "Name");
  EXPECT_EQ(r.RGF, 3.5);
  EXPECT_EQ(r.LimitedPrice, -1.0);
  EXPECT_EQ(r.ControlPrice, -1.0);
  EXPECT_EQ(r.SumCLF, -1.0);
  EXPECT_EQ(r.UnitPriceULimit, -1.0);
  EXPECT_FALSE(r.KeyReview);
  EXPECT_EQ(r.GGXH, "");
  EXPECT_EQ(r.SpecialDiscription, "");
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(VersionChainMembers, MembersReportTheirVersionsAndSizes) {
  EXPECT_EQ(TFBFXVerControlVer11().Version(), 11);
  EXPECT_EQ(TFBFXVerControlVer11().RecordSize(), 4624);
  EXPECT_EQ(TFetchFeeVerControlVer3().RecordSize(), 1304);
  EXPECT_EQ(TOOUnitVerControlVer2().RecordSize(), 800);
  EXPECT_EQ(TOrganiseMeasureVerControlVer3().RecordSize(), 816);
  EXPECT_EQ(TRCJUnitVerControlVer5().RecordSize(), 888);
  EXPECT_EQ(TFeeCalVerControlVer1().RecordSize(), 704);
  EXPECT_EQ(TFetchFeeVerControlVer1().Version(), 1);
  // FetchFee's Ver2 member reports 1, which matches SizeOfVersion(FetchFee, 1) giving that
  // member's 1296 bytes.
  EXPECT_EQ(TFetchFeeVerControlVer2().Version(), 1);  // the chain's numbering quirk
  EXPECT_EQ(TFetchFeeVerControlVer3().Version(), 3);
  TFBFXVerControlVer11 top;
  // The member's SizeOfVersion follows the same rule as the free function, including the fallback
  // to 560 for 12 and -1.
  for (auto [stored, size] : {std::pair{11, 4624}, {10, 4608}, {9, 4608}, {0, 560}, {12, 560},
                              {-1, 560}})
    EXPECT_EQ(top.SizeOfVersion(stored), size) << stored;
}

TEST(VersionChainMembers, ConvertIntoAMiddleMember) {
  TRCJUnitVerControlVer2 mid;  // 872 bytes: has Specs, lacks CLType and LimitPrice
  // out is filled with 0xAB, so a field that Convert left unwritten would show it.
  std::string v0(600, '\0'), out(872, '\xAB');
  v0[77] = 3;
  std::memcpy(v0.data() + 78, "abc", 3);
  // Convert takes the destination, the source and the stored version. The layout-0 ShortString at
  // 77 moves to 93, and Specs at 450 is written as an empty text.
  ASSERT_TRUE(mid.Convert(out.data(), v0.data(), 0));
  EXPECT_EQ(ShortAt(out, 93), "abc");
  EXPECT_EQ(ShortAt(out, 450), "");  // Specs added as an empty text
  // Stored 3 is newer than this member's layout, so Convert refuses.
  EXPECT_FALSE(mid.Convert(out.data(), v0.data(), 3));  // newer than this member
  std::string same(872, 'z'), copy(872, '\0');
  // A source already in the member's own layout is copied byte for byte.
  ASSERT_TRUE(mid.Convert(copy.data(), same.data(), 2));
  EXPECT_EQ(copy, same);
}

}  // namespace
}  // namespace tl
