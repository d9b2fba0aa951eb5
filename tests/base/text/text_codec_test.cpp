#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl {
namespace {

// GBK forms of a few characters. 中 (D6 D0) has a trail byte inside the lead-byte range, so a
// cut judged by looking backwards would go wrong on it.
const std::string kZhong = "\xD6\xD0";  // 中
const std::string kWen = "\xCE\xC4";    // 文
const std::string kGuo = "\xB9\xFA";    // 国

TEST(TextCodec, RoundTripsChineseAndAscii) {
  const std::string utf8 = "工程ABC 清单-123 招标文件";
  const std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.size(), 8u * 2 + 9);  // 8 Chinese characters of 2 bytes, 9 ASCII bytes
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk("中"), kZhong);
  EXPECT_EQ(GbkToUtf8(kWen + kGuo), "文国");
}

TEST(TextCodec, GbkCoversCharactersBeyondGb2312) {
  // 堃 and 镕 are used in personal and company names; GB2312 proper lacks them.
  for (const std::string s : {"堃", "镕", "喆"}) {
    const std::string gbk = Utf8ToGbk(s);
    EXPECT_EQ(gbk.size(), 2u) << s;
    EXPECT_EQ(GbkToUtf8(gbk), s);
  }
}

TEST(TextCodec, ReplacementsAreOnePerCharacter) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a😀b", "a?b"},                  // outside GBK: one '?' for the whole character
      {"m³ m² x¹", "m3 m2 x1"},         // superscript digits keep the unit readable
      {"x\xFFy", "x?y"},                // broken UTF-8 byte
      {"\xE4\xB8", "?" "?"},              // truncated sequence at the end
      {"中\xC0\xAF文", "\xD6\xD0?" "?\xCE\xC4"},  // overlong encoding of '/'
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToGbk(c.in), c.out) << c.in;
}

TEST(TextCodec, InvalidGbkBytesBecomeQuestionMarks) {
  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a?b");
  EXPECT_EQ(GbkToUtf8("ab\xD6"), "ab?");           // lone lead byte at the end
  EXPECT_EQ(GbkToUtf8("\xD6" "0" + kWen), "?0文");  // lead byte followed by a non-trail byte
}

struct FitCase {
  std::string gbk;
  size_t max;
  size_t expected;
};

TEST(TextCodec, FitNeverSplitsACharacter) {
  const std::string mix = "a" + kZhong + "b" + kWen + "cd" + kGuo;  // widths 1 2 1 2 1 1 2
  const std::string wide = kZhong + kZhong + kWen;                  // widths 2 2 2
  const std::vector<FitCase> cases = {
      {mix, 0, 0}, {mix, 1, 1},  {mix, 2, 1},  {mix, 3, 3},  {mix, 4, 4},  {mix, 5, 4},
      {mix, 6, 6}, {mix, 7, 7},  {mix, 8, 8},  {mix, 9, 8},  {mix, 10, 10}, {mix, 11, 10},
      {wide, 0, 0}, {wide, 1, 0}, {wide, 2, 2}, {wide, 3, 2}, {wide, 4, 4}, {wide, 5, 4},
      {wide, 6, 6}, {wide, 100, 6},
      {"abc", 2, 2}, {"", 5, 0},
      {"ab\xD6", 3, 2},           // a dangling lead byte is never kept
      {kZhong + "\xD6", 3, 2},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(GbkFitLength(c.gbk, c.max), c.expected) << "cut at " << c.max;
    EXPECT_EQ(FitGbk(c.gbk, c.max), c.gbk.substr(0, c.expected));
  }
}

TEST(TextCodec, FitOfEveryCutDecodesCleanly) {
  // Every prefix FitGbk yields is whole characters: it decodes without replacement and is a
  // prefix of the original text.
  const std::string utf8 = "1中a文国bc清单项目编码x";
  const std::string gbk = Utf8ToGbk(utf8);
  for (size_t cut = 0; cut <= gbk.size() + 1; ++cut) {
    const std::string fit = FitGbk(gbk, cut);
    ASSERT_LE(fit.size(), cut);
    const std::string back = GbkToUtf8(fit);
    EXPECT_EQ(back.find('?'), std::string::npos) << "cut " << cut;
    EXPECT_EQ(utf8.compare(0, back.size(), back), 0) << "cut " << cut;
    // Longest: one more byte would not be a boundary (or the text ended).
    if (fit.size() < gbk.size() && fit.size() + 1 <= cut) {
      EXPECT_TRUE(IsGbkLeadByte(static_cast<unsigned char>(gbk[fit.size()])));
    }
  }
}

TEST(TextCodec, TrimDanglingLeadByte) {
  EXPECT_EQ(TrimDanglingLeadByte("ab\xD6"), "ab");
  EXPECT_EQ(TrimDanglingLeadByte(kZhong), kZhong);  // D0 is a trail here, not a lone lead
  EXPECT_EQ(TrimDanglingLeadByte(kZhong + "\xD6"), kZhong);
  EXPECT_EQ(TrimDanglingLeadByte(""), "");
  // Any single byte of 128 or more that ends the text goes, also 0x80 and 0xFF.
  EXPECT_EQ(TrimDanglingLeadByte("ab\x80"), "ab");
  EXPECT_EQ(TrimDanglingLeadByte("ab\xFF"), "ab");
  EXPECT_EQ(TrimDanglingLeadByte(kZhong + "\xFF"), kZhong);
  EXPECT_EQ(TrimDanglingLeadByte("\x80"), "");
  EXPECT_EQ(TrimDanglingLeadByte("\x81\x80"), "\x81\x80");  // 80 is the trail of 81 here
  EXPECT_EQ(TrimDanglingLeadByte("\xD6\xD0\xD6\xD0"), "\xD6\xD0\xD6\xD0");
  EXPECT_EQ(TrimDanglingLeadByte("abc"), "abc");
}

TEST(TextCodec, LeadBytes) {
  EXPECT_FALSE(IsGbkLeadByte(0x80));
  EXPECT_TRUE(IsGbkLeadByte(0x81));
  EXPECT_TRUE(IsGbkLeadByte(0xFE));
  EXPECT_FALSE(IsGbkLeadByte(0xFF));
  EXPECT_FALSE(IsGbkLeadByte('A'));
}

TEST(TextCodec, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(AsciiUpper("abc中Z"), "ABC中Z");
  EXPECT_EQ(AsciiLower("GridColumns.INI"), "gridcolumns.ini");
  // GBK bytes in the letter range of a trail byte must not change: 中 is D6 D0, 啊 is B0 A1.
  const std::string gbk = Utf8ToGbk("啊a");
  EXPECT_EQ(AsciiUpper(gbk), gbk.substr(0, 2) + "A");
  EXPECT_TRUE(SameText("Zb_New", "zb_new"));
  EXPECT_FALSE(SameText("Zb_New", "Zb_New "));
  EXPECT_FALSE(SameText("ä", "Ä"));  // only ASCII letters fold
  EXPECT_EQ(CompareText("abc", "ABD"), -1);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_EQ(CompareText("abc", "ab"), 1);
  EXPECT_EQ(CompareText("_", "a"), -1);  // '_' (0x5F) sorts before letters once folded
}

TEST(TextCodec, TheTwoTrimsStripWhatTheirNamesSay) {
  struct Case {
    std::string text, controlsAndSpaces, whitespace;
  };
  const Case cases[] = {
      {"  工程 A\t\r\n", "工程 A", "工程 A"},
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"\x01\x1F 单价\v\f", "单价", "\x01\x1F 单价\v\f"},
      {std::string("\0a\0", 3), "a", std::string("\0a\0", 3)},
      {"a b", "a b", "a b"},                    // inner blanks stay
      {"\xA1\xA1x", "\xA1\xA1x", "\xA1\xA1x"},  // bytes of 0x80 and above are text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimControlsAndSpaces(c.text), c.controlsAndSpaces);
    EXPECT_EQ(TrimWhitespace(c.text), c.whitespace);
  }
}

// A name longer than its room keeps its start and its end with "…" between, the room's count of
// characters in all, and is cut between characters only (a cut inside 中's three bytes would
// leave text no message box can show).
TEST(TextCodec, ALongNameIsShortenedInItsMiddle) {
  struct Case {
    std::string name;
    size_t room;
    std::string shown;
  };
  const Case cases[] = {
      {"学校.LH", 7, "学校.LH"},         // shorter than the room
      {"abcdefghij", 10, "abcdefghij"},  // exactly the room
      // 11 characters in a room of 10: 5 from the start, "…", 4 from the end.
      {"abcdefghijk", 10, "abcde…hijk"},
      {"一二三四五六七八九十.LH", 9, "一二三四…十.LH"},
      // A character of four bytes (U+20000) counts as one.
      {"\xF0\xA0\x80\x80\xF0\xA0\x80\x80xyz", 4, "\xF0\xA0\x80\x80\xF0\xA0\x80\x80…z"},
      {std::string(300, 'a') + ".ids", 40,
       std::string(20, 'a') + "…" + std::string(15, 'a') + ".ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortenedInMiddle(c.name, c.room), c.shown);
  }
}

TEST(TextCodec, AppendUtf8WritesOneToFourBytes) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},  // é
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x4E2D, "\xE4\xB8\xAD"},  // 中
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(uint32_t(c.c));
    std::string out = "x";
    AppendUtf8(c.c, out);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}

TEST(TextCodec, WellFormedUtf8) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xE5\x9C\x9F\xE7\x9F\xB3\xE6\x96\xB9", true},  // 土石方
      {"\xF0\x9F\x98\x80", true},                      // U+1F600
      {"\xCD\xC1\xCA\xAF\xB7\xBD", false},             // 土石方 in GBK
      {"\x80", false},                                 // stray continuation byte
      {"\xC0\xAF", false},                             // overlong '/'
      {"\xE0\x80\xAF", false},                         // overlong
      {"\xED\xA0\x80", false},                         // a surrogate
      {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
      {"\xE5\x9C", false},                             // cut off
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace tl
