// The text routines work on the GBK bytes of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/utils.h"

namespace tl {
namespace {

TEST(GbkTexts, SplitTextSplitsTheGbkBytes) {
  std::vector<std::string> list;
  // 亅 is 81 7C in GBK: its trail byte is '|', so it is split and its lead byte alone reads '?'.
  SplitText("a亅b|c", '|', list);
  EXPECT_EQ(list, (std::vector<std::string>{"a?", "b", "c"}));
  // 能 is C4 DC, 表 B1 ED: no byte is '\\' (5C); 圳 and 丨 neither; 亅 and 倈 end in 7C.
  SplitText("能|表", '|', list);
  EXPECT_EQ(list, (std::vector<std::string>{"能", "表"}));
  // A delimiter that is no trail byte of any character in the text: the UTF-8 pieces, also of
  // characters GBK lacks.
  SplitText("中;😀;文", ';', list);
  EXPECT_EQ(list, (std::vector<std::string>{"中", "😀", "文"}));
  // The delimiter as the trail byte of the last character: the last piece is empty.
  SplitText("x倈", '|', list);
  EXPECT_EQ(list, (std::vector<std::string>{"x?", ""}));
  // A byte of 128 or more as delimiter splits the GBK bytes: D6 of 中 (D6 D0). The rest reads
  // on its own: D0 31 is no character ('?', then '1'), D0 62 is 衎.
  SplitText("a中1", char(0xD6), list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "?1"}));
  SplitText("a中b", char(0xD6), list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "衎"}));
  SplitText("", '|', list);
  EXPECT_EQ(list, (std::vector<std::string>{""}));
}

TEST(GbkTexts, TrimDanglingLeadByteDropsAnyFinalSingleHighByte) {
  const std::string zhong = Utf8ToGbk("中");
  EXPECT_EQ(TrimDanglingLeadByte(zhong + "\xD6"), zhong);
  EXPECT_EQ(TrimDanglingLeadByte(zhong + "\x80"), zhong);  // the euro sign, one byte
  EXPECT_EQ(TrimDanglingLeadByte(zhong + "\xFF"), zhong);
  EXPECT_EQ(TrimDanglingLeadByte(zhong), zhong);
  EXPECT_EQ(TrimDanglingLeadByte("ab"), "ab");
}

}  // namespace
}  // namespace tl
