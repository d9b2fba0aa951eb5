/*
 * Tests for the GUID helpers and the MD5 digest. A GUID built at compile time from text is checked
 * field by field, then round-tripped through its text and 16-byte forms. Random GUIDs are checked
 * for their version and variant bits, for uniqueness and for a text round trip, and comparison
 * order is checked across fields. MD5Hex is checked against known digests and shown to hash the
 * bytes it is given, not the text they spell.
 */
#include <gtest/gtest.h>

#include <set>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

// Every byte of kSample differs from the others, so a field placed or ordered wrongly changes the
// text or binary result.
constexpr TGUID kSample = GuidLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}");
static_assert(kSample.D1 == 0x00112233 && kSample.D2 == 0x4455 && kSample.D3 == 0x6677);
static_assert(kSample.D4[0] == 0x88 && kSample.D4[7] == 0xFF);

TEST(Guid, TextFormUpperCaseBraced) {
  EXPECT_EQ(GUIDToString(kSample), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  TGUID g;
  // The parser accepts lower-case hex, while GUIDToString writes upper case.
  ASSERT_TRUE(TryStrToGUID("{00112233-4455-6677-8899-aabbccddeeff}", g));
  EXPECT_EQ(g, kSample);
}

TEST(Guid, ParseRejectsMalformedTextAndLeavesOutput) {
  const char* bad[] = {
      "",
      "00112233-4455-6677-8899-AABBCCDDEEFF",     // no braces
      "{00112233-4455-6677-8899-AABBCCDDEEF}",    // short
      "{00112233-4455-6677-8899-AABBCCDDEEFFF}",  // long
      "{00112233-4455-6677-8899_AABBCCDDEEFF}",   // wrong separator
      "{0011223G-4455-6677-8899-AABBCCDDEEFF}",   // not hex
      "{00112233-4455-6677-8899-AABBCCDDEEFF} ",  // trailing space
  };
  for (const char* t : bad) {
    // g starts as kSample, so the check after each rejected parse shows that a failed parse leaves
    // the output untouched.
    TGUID g = kSample;
    EXPECT_FALSE(TryStrToGUID(t, g)) << t;
    EXPECT_EQ(g, kSample);
  }
}

TEST(Guid, BinaryFormIsLittleEndianFieldsThenBytes) {
  uint8_t b[16];
  GUIDToBytes(kSample, b);
  // D1, D2 and D3 are written least significant byte first, so 00112233 becomes 33 22 11 00; the
  // eight D4 bytes are copied in order.
  const uint8_t expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 16),
            std::string(reinterpret_cast<const char*>(expected), 16));
  EXPECT_EQ(GUIDFromBytes(expected), kSample);
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const TGUID g = NewGUID();
    // The version is the top four bits of D3; the variant check needs the top two bits of D4[0] to
    // be 10.
    EXPECT_EQ(g.D3 >> 12, 4);
    EXPECT_EQ(g.D4[0] & 0xC0, 0x80);
    EXPECT_FALSE(IsNullGUID(g));
    const std::string s = GUIDToString(g);
    EXPECT_EQ(s.size(), 38u);
    TGUID back;
    ASSERT_TRUE(TryStrToGUID(s, back));
    EXPECT_EQ(back, g);
    seen.insert(s);
  }
  // Any repeated GUID among the 200 would leave the set smaller than 200.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(IsNullGUID(TGUID{}));
}

TEST(Guid, Ordering) {
  constexpr TGUID a = GuidLiteral("{00000001-0000-0000-0000-000000000000}");
  constexpr TGUID b = GuidLiteral("{00000000-FFFF-0000-0000-000000000000}");
  constexpr TGUID c = GuidLiteral("{00000000-0000-0000-0000-000000000001}");
  // D1 is compared first, so b (D1 0) sorts before a (D1 1) despite its larger D2. Then c < b is
  // decided by D2 (0 < FFFF) before c's last byte is reached.
  EXPECT_TRUE(b < a);
  EXPECT_TRUE(c < b);
  EXPECT_FALSE(a < a);
  EXPECT_NE(a, b);
}

TEST(Md5, KnownVectors) {
  // RFC 1321 test suite.
  EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(MD5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  // The length constructor makes a one-byte string holding a zero byte, which a plain C string
  // literal could not express.
  EXPECT_EQ(MD5Hex(std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

TEST(Md5, HashesTheGivenBytes) {
  // The GBK and UTF-8 forms of the same text are different bytes and hash differently.
  EXPECT_NE(MD5Hex(Utf8ToGbk("中文")), MD5Hex("中文"));
  // The converted text hashes the same as the four raw bytes, so MD5Hex works on bytes as given.
  EXPECT_EQ(MD5Hex(Utf8ToGbk("中文")), MD5Hex("\xD6\xD0\xCE\xC4"));
}

}  // namespace
}  // namespace tl
