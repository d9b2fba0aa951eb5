/*
 * Checks ByteWriter and ByteReader against each other. The writer appends little-endian numbers,
 * length-prefixed text, capacity-bound text and fixed-width text to a caller's std::string, and
 * the reader takes them back in the same order. A reader that runs short or seeks out of range
 * becomes failed, returns zero from later reads and names the offset in its error.
 */
#include "tenderloom/base/byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

TEST(ByteStream, NumbersAreLittleEndianAndRoundTrip) {
  std::string buf;
  ByteWriter w(buf);
  w.U8(0xAB);
  w.U16(0x1234);
  w.I16(-2);
  w.U32(0x89ABCDEF);
  w.I32(-1);
  w.I64(-1234567890123LL);
  w.U64(0x0102030405060708ULL);
  w.F32(1.5f);
  w.F64(-0.1);
  EXPECT_EQ(w.size(), 1u + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);
  // Low byte first: 0xAB, then 0x1234 as 34 12, then -2 as FE FF, then the first two bytes of
  // 0x89ABCDEF as EF CD.
  EXPECT_EQ(buf.substr(0, 7), std::string("\xAB\x34\x12\xFE\xFF\xEF\xCD", 7));

  ByteReader r(buf);
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U32(), 0x89ABCDEFu);
  EXPECT_EQ(r.I32(), -1);
  EXPECT_EQ(r.I64(), -1234567890123LL);
  EXPECT_EQ(r.U64(), 0x0102030405060708ULL);
  EXPECT_EQ(r.F32(), 1.5f);
  EXPECT_EQ(r.F64(), -0.1);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteStream, OverrunFailsAndStaysFailed) {
  const std::string data("\x01\x02\x03", 3);
  ByteReader r(data);
  EXPECT_EQ(r.U16(), 0x0201);
  // At offset 2 only one byte remains, so the 4-byte read fails and returns 0. The position stays
  // at 2, as checked below.
  EXPECT_EQ(r.U32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("offset 2"), std::string::npos) << r.error();
  EXPECT_EQ(r.U8(), 0);  // later reads give nothing even though a byte remains
  EXPECT_EQ(r.pos(), 2u);
}

TEST(ByteStream, LengthPrefixedRejectsBadLengths) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string value;
  } cases[] = {
      {std::string("\x03\0\0\0abc", 7), true, "abc"},
      {std::string("\0\0\0\0", 4), true, ""},
      {std::string("\x04\0\0\0abc", 7), false, ""},           // longer than the data
      {std::string("\xFF\xFF\xFF\xFF" "abc", 7), false, ""},  // negative
      {std::string("\xFF\xFF\xFF\x7F", 4), false, ""},        // huge
      {std::string("\x01\0", 2), false, ""},                  // truncated length
  };
  // The length is a 4-byte little-endian count. 0xFFFFFFFF read as signed is negative, 0x7FFFFFFF
  // is far beyond the data, and two bytes cannot hold a length. Each of these fails and yields an
  // empty string.
  for (const Case& c : cases) {
    ByteReader r(c.bytes);
    EXPECT_EQ(r.LenPrefixed32(), c.value);
    EXPECT_EQ(r.ok(), c.ok);
  }
  std::string out;
  ByteWriter(out).LenPrefixed32("xyz");
  EXPECT_EQ(out, std::string("\x03\0\0\0xyz", 7));
}

TEST(ByteStream, ShortStringKeepsCapacityAndCutsOnCharacters) {
  const std::string gbk = Utf8ToGbk("a中文");  // 5 bytes
  std::string out;
  ByteWriter w(out);
  // One length byte, then a field of 4 bytes. GBK "a中文" takes 1+2+2 bytes, so 4 bytes would split
  // 文. Only 3 are kept, the length byte is 3 and the fourth byte is a NUL pad, 5 bytes in all.
  w.ShortString(4, gbk);  // room for "a中" only: never half of 文
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 3);
  EXPECT_EQ(out.substr(1, 3), gbk.substr(0, 3));
  EXPECT_EQ(out[4], '\0');

  ByteReader r(out);
  EXPECT_EQ(r.ShortString(4), gbk.substr(0, 3));
  EXPECT_EQ(r.pos(), 5u);

  // A damaged length byte larger than the capacity is clamped, never read past the field.
  const std::string damaged("\x09" "abcd" "Z", 6);
  ByteReader r2(damaged);
  // The length 9 is cut to the capacity 4. The reader takes exactly 1+4 bytes, so the next byte
  // read is 'Z'.
  EXPECT_EQ(r2.ShortString(4), "abcd");
  EXPECT_EQ(r2.U8(), 'Z');
  EXPECT_TRUE(r2.ok());
}

TEST(ByteStream, FixedCharsZeroPaddedAndEndAtNul) {
  std::string out;
  ByteWriter w(out);
  w.FixedChars(6, "abc");
  w.FixedChars(3, Utf8ToGbk("中文"));  // 4 bytes into 3: only 中
  w.Zeros(2);
  // "abc" is padded to 6 with NULs, 中 fills 2 of 3 bytes plus a NUL, and Zeros adds 2: 6+3+2 = 11
  // bytes.
  EXPECT_EQ(out, std::string("abc\0\0\0\xD6\xD0\0\0\0", 11));
  ByteReader r(out);
  EXPECT_EQ(r.FixedChars(6), "abc");
  EXPECT_EQ(r.FixedChars(3), "\xD6\xD0");
  EXPECT_EQ(r.FixedChars(2), "");
  EXPECT_TRUE(r.ok());
  ByteReader full(std::string_view("abcd"));
  EXPECT_EQ(full.FixedChars(4), "abcd");  // no NUL: all bytes
}

TEST(ByteStream, SeekAndSkipStayInRange) {
  ByteReader r(std::string_view("abcdef"));
  // Seeking to the end, offset 6, is allowed; 7 is past it. Skip(3) from 2 lands on 5, which is
  // 'f'.
  r.Seek(6);
  EXPECT_TRUE(r.ok());
  r.Seek(2);
  r.Skip(3);
  EXPECT_EQ(r.U8(), 'f');
  r.Seek(7);
  EXPECT_FALSE(r.ok());
  ByteReader r2(std::string_view("ab"));
  r2.Skip(3);
  EXPECT_FALSE(r2.ok());
}

}  // namespace
}  // namespace tl
