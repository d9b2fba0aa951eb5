// The section image: head, records, bill-item text area; and how damaged images are refused.
#include "tenderloom/projectfiles/records_section.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_util.h"

namespace tl {
namespace {

using test::I32At;
using test::I64At;

// An empty section is only its head: an 8-byte total size, here 12, then a 4-byte record count,
// here 0. The Open calls check which pairs of layout number and image are accepted.
TEST(SectionImage, EmptySectionIsTwelveBytes) {
  SectionWriter w(RecordTable::FBFX);
  const std::string s = w.Finish();
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(I64At(s, 0), 12);
  EXPECT_EQ(I32At(s, 8), 0);
  SectionReader r;
  std::string err;
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 11, s, &err)) << err;
  EXPECT_EQ(r.Count(), 0);
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 0, "", &err));  // Size 0 in the directory
  EXPECT_EQ(r.Count(), 0);
  // Layout 12 lies beyond 11, which the next test shows is the newest FBFX layout. With nothing
  // stored it still opens as an empty section.
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 12, "", &err));  // nothing stored: nothing to misread
  EXPECT_EQ(r.Count(), 0);
  EXPECT_FALSE(r.Open(RecordTable::FBFX, 12, s, &err));  // a stored section is refused
}

// Finish writes the head, then every fixed 4624-byte record, then the text area. Each text entry
// there is a 4-byte length followed by its bytes, and each record's int32 at offset 44 holds where
// its entry starts inside the text area.
TEST(SectionImage, BillItemsCarryTheirLongTextsInTheTextArea) {
  SectionWriter w(RecordTable::FBFX);
  FBFXRecord a, b, c;
  a.Name = "first";
  b.Name = "second";
  c.Name = "third";
  // The explicit length keeps the embedded zero byte, so the length prefix, not a terminator, has
  // to carry all 9 bytes.
  const std::string packet("\x01\x00\xFFpacket", 9);
  w.Add(a, packet);
  w.Add(b, "");
  w.Add(c, "tail");
  const std::string s = w.Finish();
  // head + 3 records + (4 + 9) + (4 + 0) + (4 + 4)
  ASSERT_EQ(s.size(), 12u + 3 * 4624 + 13 + 4 + 8);
  // The head's size counts the whole image, text area included.
  EXPECT_EQ(I64At(s, 0), static_cast<int64_t>(s.size()));
  EXPECT_EQ(I32At(s, 8), 3);
  // The entry offsets run 0, then 4 + 9 = 13, then 13 + 4 + 0 = 17.
  EXPECT_EQ(I32At(s, 12 + 44), 0);
  EXPECT_EQ(I32At(s, 12 + 4624 + 44), 13);
  EXPECT_EQ(I32At(s, 12 + 2 * 4624 + 44), 17);

  SectionReader r;
  std::string err;
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 11, s, &err)) << err;
  ASSERT_EQ(r.Count(), 3);
  EXPECT_TRUE(r.IsNewestLayout());
  const char* names[] = {"first", "second", "third"};
  const std::string texts[] = {packet, "", "tail"};
  for (int i = 0; i < 3; ++i) {
    FBFXRecord rec;
    ASSERT_TRUE(r.ReadRecord(i, rec, &err)) << err;
    EXPECT_EQ(rec.Name, names[i]);
    std::string text;
    ASSERT_TRUE(r.ReadLongText(rec.TextOffset, text, &err)) << err;
    EXPECT_EQ(text, texts[i]);
  }
  // A reader opened for FBFX will not decode into another table's record type, and index 3 is one
  // past the last of three records.
  FetchFeeRecord wrongTable;
  EXPECT_FALSE(r.ReadRecord(0, wrongTable, &err));
  FBFXRecord rec;
  EXPECT_FALSE(r.ReadRecord(3, rec, &err));
}

// A section stored in layout 9 (4608-byte records) finds its texts behind 4608-byte records.
TEST(SectionImage, OlderLayoutUsesItsOwnRecordSizeForTextPositions) {
  // The head is left zero until the image is complete, then size and count are written into it.
  std::string s(12, '\0');
  std::string rec(4608, '\0');
  std::memcpy(rec.data() + 2112, "old name", 8);
  const int32_t zero = 0;
  // TextOffset 0 sits at the same offset 44 as in the newest layout.
  std::memcpy(rec.data() + 44, &zero, 4);
  s += rec;
  const int32_t len = 3;
  s.append(reinterpret_cast<const char*>(&len), 4);
  s += "abc";
  const int64_t size = static_cast<int64_t>(s.size());
  const int32_t count = 1;
  std::memcpy(s.data(), &size, 8);
  std::memcpy(s.data() + 8, &count, 4);
  SectionReader r;
  std::string err;
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 9, s, &err)) << err;
  EXPECT_FALSE(r.IsNewestLayout());
  // The text area starts after one 4608-byte record, 12 + 4608 = 4620, not after the 4624 bytes of
  // the newest layout.
  EXPECT_EQ(r.TextAreaPosition(), 12 + 4608);
  FBFXRecord out;
  ASSERT_TRUE(r.ReadRecord(0, out, &err));
  EXPECT_EQ(out.Name, "old name");
  // Fields the old layout lacks read as their defaults: KeyReview false, UnitPriceULimit -1.
  EXPECT_FALSE(out.KeyReview);
  EXPECT_EQ(out.UnitPriceULimit, -1.0);
  std::string text;
  ASSERT_TRUE(r.ReadLongText(out.TextOffset, text, &err)) << err;
  EXPECT_EQ(text, "abc");
}

// Damaged heads, counts and text entries give a clear error instead of reading past the end.
TEST(SectionImage, DamagedImagesAreRefused) {
  // OOUnit at layout 2 is the good image: 12 + 2 x 800 = 1612 bytes.
  SectionWriter w(RecordTable::OOUnit);
  w.Add(OOUnitRecord{});
  w.Add(OOUnitRecord{});
  const std::string good = w.Finish();
  struct Case {
    const char* what;
    std::string image;
    int32_t version;
    const char* message;
  };
  // Both helpers copy the good image and overwrite one head field. For example, withCount(3) asks
  // for 3 x 800 = 2400 bytes of records where only 1600 follow the head.
  auto withCount = [&](int32_t n) {
    std::string s = good;
    std::memcpy(s.data() + 8, &n, 4);
    return s;
  };
  auto withSize = [&](int64_t n) {
    std::string s = good;
    std::memcpy(s.data(), &n, 8);
    return s;
  };
  const Case cases[] = {
      {"count beyond the section", withCount(3), 2, "do not fit"},
      {"huge count", withCount(0x7FFFFFFF), 2, "do not fit"},
      {"negative count", withCount(-1), 2, "negative record count"},
      {"head size beyond the image", withSize(5000), 2, "head gives a size"},
      {"head size below 12", withSize(4), 2, "head gives a size"},
      {"truncated head", good.substr(0, 7), 2, "too few"},
      {"records in an older, larger layout", good, 1, ""},  // 2 x 784 fits into 1612: fine
      {"newer version", good, 3, "newer than this program knows"},
  };
  for (const Case& c : cases) {
    SectionReader r;
    std::string err;
    const bool ok = r.Open(RecordTable::OOUnit, c.version, c.image, &err);
    // An empty message marks a case that must open. Every other case must fail and name its cause.
    if (*c.message == '\0') {
      EXPECT_TRUE(ok) << c.what << ": " << err;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
  }
}

TEST(SectionImage, LongTextEntriesOutsideTheSectionAreRefused) {
  SectionWriter w(RecordTable::FBFX);
  w.Add(FBFXRecord{}, "abcd");
  const std::string good = w.Finish();
  // The text area starts after the head and the single 4624-byte record.
  const size_t textPos = 12 + 4624;
  SectionReader r;
  std::string err, text;
  ASSERT_TRUE(r.Open(RecordTable::FBFX, 11, good, &err));
  EXPECT_FALSE(r.ReadLongText(-4, text, &err));
  // The text area holds only 4 + 4 = 8 bytes, so an entry head at 6 would need bytes up to 10.
  EXPECT_FALSE(r.ReadLongText(6, text, &err));  // entry head would cross the end
  EXPECT_NE(err.find("outside the section"), std::string::npos) << err;
  // The entry holds 4 bytes, so a length of 5, a negative length or the largest int32 must all be
  // refused. The reader is reopened on each altered copy.
  for (int32_t badLen : {-1, 5, 0x7FFFFFFF}) {
    std::string s = good;
    std::memcpy(s.data() + textPos, &badLen, 4);
    ASSERT_TRUE(r.Open(RecordTable::FBFX, 11, s, &err));
    EXPECT_FALSE(r.ReadLongText(0, text, &err)) << badLen;
    EXPECT_NE(err.find("does not fit"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace tl
