// Texts too long for their record field, named by table, row and column.
#include "tenderloom/projectfiles/text_cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace tl {
namespace {

TEST(TextCuts, FitCutsOnACharacterBoundaryAndNamesTheCell) {
  struct Case {
    const char* text;
    size_t width;
    const char* kept;
    bool noted;
    size_t bytes;  // GBK bytes of the whole text, worked out by hand (a Chinese character: 2)
  } cases[] = {
      {"一二三", 6, "一二三", false, 6},    // exactly the width
      {"一二三", 5, "一二", true, 6},       // never half a character
      {"ab一二", 5, "ab一", true, 6},
      {"abcdef", 6, "abcdef", false, 6},
      {"abcdefg", 6, "abcdef", true, 7},
      {"", 0, "", false, 0},
  };
  for (const Case& c : cases) {
    TTextCuts cuts;
    EXPECT_EQ(cuts.Fit(c.text, c.width, "分部分项", 3, "备注"), c.kept) << c.text << "/" << c.width;
    ASSERT_EQ(cuts.Count(), c.noted ? 1u : 0u) << c.text << "/" << c.width;
    if (!c.noted) continue;
    EXPECT_EQ(cuts.Items()[0].bytes, c.bytes) << c.text;
    EXPECT_EQ(cuts.Lines()[0], "分部分项 第3行 备注：" + std::to_string(c.bytes) + "字节，超过" +
                                   std::to_string(c.width) + "字节");
  }
}

// What a cut paste keeps is what typing keeps: whole characters as they are, a character GBK
// lacks (𠮷, U+20BB7) counted as the one byte "?" it becomes on the save, and left itself.
TEST(TextCuts, KeepWithinKeepsTheCharactersAsTyped) {
  struct Case {
    const char* text;
    size_t width;
    const char* kept;
  } cases[] = {
      {"𠮷一二", 3, "𠮷一"},  // 1 + 2 bytes
      {"𠮷一二", 4, "𠮷一"},  // never half of 二
      {"𠮷一二", 5, "𠮷一二"},  {"a𠮷b", 2, "a𠮷"}, {"一二三", 5, "一二"},
      {"abcdefg", 6, "abcdef"}, {"一", 1, ""},      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TTextCuts::KeepWithin(c.text, c.width), c.kept) << c.text << "/" << c.width;
}

TEST(TextCuts, MessageShowsTwentyLinesThenHowManyMore) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 22; ++i) lines.push_back("行" + std::to_string(i));
  const std::string text = TextCutsMessage("以下文字超过工程字段的长度，导入时被截断：", lines);
  EXPECT_EQ(text.rfind("以下文字超过工程字段的长度，导入时被截断：\n行1\n行2\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n行20\n……另有2处"), std::string::npos) << text;
  EXPECT_EQ(text.find("行21"), std::string::npos) << text;
}

// The bill's remark (ShortString[100]), code (ShortString[20], trimmed) and quantity (a number).
TEST(TextCuts, GridCellsAreMeasuredAgainstTheFieldOfTheirColumn) {
  TLHFBFXFile sec;
  TreeList tree{"TreeList_Section"};
  auto add = [&](const char* caption) {
    TreeListColumn c;
    c.name = std::string("c").append(std::to_string(tree.ColumnCount()));
    c.caption = caption;
    return tree.AddColumn(c);
  };
  const size_t code = add("项目编码"), remark = add("备注"), amount = add("工程量");
  sec.ItemCodeColumn = int32_t(code);
  sec.RemarkColumn = int32_t(remark);
  sec.QuantityColumn = int32_t(amount);
  EXPECT_EQ(BoundTextWidth(sec, int32_t(remark)), 100u);
  EXPECT_EQ(BoundTextWidth(sec, int32_t(code)), 20u);
  EXPECT_EQ(BoundTextWidth(sec, int32_t(amount)), 0u);
  EXPECT_EQ(BoundTextWidth(sec, 100), 0u);  // the unbound marker

  std::string fifty(50, 'x');
  std::string fiftyOneChinese;
  for (int i = 0; i < 51; ++i) fiftyOneChinese += "备";  // 102 GBK bytes
  TreeListNode* r1 = tree.AddTop();
  r1->SetText(remark, fifty);
  r1->SetText(code, "   010101001001      ");  // long only with the blanks the field trims
  r1->SetText(amount, std::string(200, '1'));  // a number: no text field
  TreeListNode* r2 = tree.AddTop();
  r2->SetText(remark, fiftyOneChinese);
  r2->SetText(code, "0101010010010101010101");  // 22 bytes

  TTextCuts cuts;
  CheckGridTexts(sec, tree, "分部分项工程量清单", cuts);
  EXPECT_EQ(cuts.Lines(), (std::vector<std::string>{
                              "分部分项工程量清单 第2行 项目编码：22字节，超过20字节",
                              "分部分项工程量清单 第2行 备注：102字节，超过100字节",
                          }));
}

}  // namespace
}  // namespace tl
