// The pure rules behind the watermark layout and the page-range lists.
#include "pdfkiln/page_range.h"
#include "pdfkiln/pdf_overlay.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tl::pdfkiln;

// For three letters with four-blank gaps, 14 copies make 42 + 52 = 94 characters, which is under
// 100. 15 copies make 45 + 56 = 101. Text already at least 100 long is returned as it is.
TEST(WatermarkLayout, ThreeLettersRepeatUntilAtLeastHundredUnits) {
  std::u16string line = WatermarkLine(u"abc");
  EXPECT_EQ(line.size(), 101u);  // 15 copies and 14 gaps of four blanks
  EXPECT_EQ(line.substr(0, 10), u"abc    abc");
  EXPECT_EQ(line.substr(98), u"abc");
  EXPECT_EQ(WatermarkLine(u""), u"");
  EXPECT_EQ(WatermarkLine(std::u16string(120, u'x')).size(), 120u);  // long enough alone
}

// A blank follows each surrogate pair, the last one included. Text without pairs is unchanged.
TEST(WatermarkLayout, SpacedTextOnlySeparatesSurrogatePairs) {
  EXPECT_EQ(SpacedText(u"招标ABC"), u"招标ABC");
  EXPECT_EQ(SpacedText(u"a\U00020000b"), u"a\U00020000 b");
  EXPECT_EQ(SpacedText(u"\U0001F600\U0001F600"), u"\U0001F600 \U0001F600 ");
}

// 842 stays 842, and integer division by 4 gives a step of 210. The nine starts are 10 plus 0 to 4
// steps and 10 minus 1 to 4 steps. 843.5 rounds to 844, giving a step of 211; 3 gives a step of 0.
TEST(WatermarkLayout, NineLinesStepAQuarterOfTheRoundedHeight) {
  const std::vector<double> a4 = {10, 220, 430, 640, 850, -200, -410, -620, -830};
  EXPECT_EQ(WatermarkLineStarts(842), a4);
  EXPECT_EQ(WatermarkLineStarts(841.6), a4);
  EXPECT_EQ(WatermarkLineStarts(842.5), a4);  // halves go to the even number
  EXPECT_EQ(WatermarkLineStarts(843.5)[1], 10 + 844 / 4);
  EXPECT_EQ(WatermarkLineStarts(3)[1], 10);  // a step of 0
}

TEST(WatermarkLayout, Utf16RoundTrip) {
  const std::string text = "工程 水印 \xF0\xA0\x80\x80 abc";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  // The invalid byte 0xFF decodes to U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

// Each result holds one flag per page. Blanks around numbers are allowed, and overlapping or
// repeated pages are fine.
TEST(PageRanges, AcceptedLists) {
  struct Case {
    const char* ranges;
    std::vector<bool> keep;
  } cases[] = {
      {"2-3", {false, true, true, false, false}},
      {"1,5", {true, false, false, false, true}},
      {" 1 - 2 , 4 ", {true, true, false, true, false}},
      {"3-3,3", {false, false, true, false, false}},
      {"1-5", {true, true, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePageRanges(c.ranges, 5), c.keep) << c.ranges;
}

TEST(PageRanges, RejectedLists) {
  for (const char* bad : {"", " ", "0", "6", "3-2", "1-6", "1,,2", "a", "1;2", "2-", "-2", "1 2", "99999999999"}) {
    EXPECT_THROW(ParsePageRanges(bad, 5), std::runtime_error) << bad;
  }
}
