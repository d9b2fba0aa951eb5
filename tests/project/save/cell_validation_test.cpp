// Value checks of the project information, section levels and required rows.
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/section_levels.h"

#include <memory>

#include <gtest/gtest.h>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/set_info.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

// One row of the table: the region and the two settings the check reads, the variable and the text
// typed into its editor, then the expected acceptance, editor text and optional copy into the
// summary.
struct Case {
  const char* region;
  bool totaltoint, bidderFloat;
  const char* variable;
  const char* typed;
  bool accepted;
  const char* text;     // editor text afterwards
  const char* sumTotal; // nullptr: no copy into the summary
};

// With Totaltoint on, prices round to whole numbers with halves going to the even neighbour
// (1234.5 gives 1234, 1235.5 gives 1236), and an empty price is refused. Prj_BidderZFBH takes 39
// digits but not 40. Dates need the 年月日 form and a real day, so 29 February 2026 fails. Refused
// text always puts the stored "old" back.
TEST(CellValidation, ProjectInfoValues) {
  const Case cases[] = {
      {"", true, true, "Prj_BidderPrice", " 1234.5 ", true, "1234", "1234"},
      {"", true, true, "Prj_BidderPrice", "1235.5", true, "1236", "1236"},
      {"", true, true, "Prj_BidderPrice", "", false, "old", nullptr},
      {"", false, true, "Prj_BidderPrice", "", true, "", ""},
      {"", false, true, "Prj_BidderPrice", "12a", false, "old", nullptr},
      {"武 义", false, true, "Prj_BidderPrice", "5", true, "5", nullptr},
      {"武 义", false, true, "Prj_Qdbj", "7", true, "7", "7"},
      {"", false, true, "Prj_Qdbj", "7", true, "7", nullptr},
      {"", false, true, "Prj_Measuer", "x", false, "old", nullptr},
      {"", false, true, "Prj_BidderFloatUp", "1000001", false, "old", nullptr},
      {"", false, true, "Prj_BidderFloatUp", "-1", false, "old", nullptr},
      {"", false, true, "Prj_BidderFloatUp", "", true, "", nullptr},
      {"", false, false, "Prj_BidderFloatUp", "-1", true, "-1", nullptr},
      {"", false, true, "Prj_BidderZFBH", "123456789012345678901234567890123456789", true,
       "123456789012345678901234567890123456789", nullptr},
      {"", false, true, "Prj_BidderZFBH", "1234567890123456789012345678901234567890", false, "old",
       nullptr},
      {"", false, true, "Prj_BidderZFBH", "12a4", false, "old", nullptr},
      {"", false, true, "Prj_BidderZFBH", "", false, "old", nullptr},
      {"台州", false, true, "Prj_BidderZFBH", "", true, "", nullptr},
      {"台州", false, true, "Prj_BidderDate", "x", true, "x", nullptr},
      {"台州", false, true, "Prj_TBBZJ", "", false, "old", nullptr},
      {"台州", false, true, "Prj_TBBZJ", "-3", false, "old", nullptr},
      {"", false, true, "Prj_BidderDate", "2026年02月29日", false, "old", nullptr},
      {"", false, true, "Prj_BidderDate", "2024年2月29日", true, "2024年2月29日", nullptr},
      {"", false, true, "Prj_BidderDate", "2024-02-29", false, "old", nullptr},
      {"", false, true, "Prj_BidderTerm", "30.5", false, "old", nullptr},
      {"", false, true, "Prj_Other", "a/b", false, "old", nullptr},
      {"", false, true, "Prj_Other", "a|b", false, "old", nullptr},
      {"", false, true, "Prj_BidderPrice", "1/2", false, "old", nullptr},
  };
  // Each case builds fresh user IO, settings and project info, so nothing one case sets reaches
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " <" + c.typed + "> " + c.region);
    ScriptedUserIO io;
    AppSettings st;
    st.Totaltoint = c.totaltoint;
    st.BidderFloat = c.bidderFloat;
    TsetInfo info;
    info.Region = c.region;
    auto r = CheckProjectInfoValue(io, st, info, c.variable, c.typed, "old");
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.text, c.text);
    // Presence is compared before the value, and the value only when both sides have one, so an
    // empty optional is never dereferenced.
    EXPECT_EQ(r.sumTotal.has_value(), c.sumTotal != nullptr);
    if (c.sumTotal && r.sumTotal) {
      EXPECT_EQ(*r.sumTotal, c.sumTotal);
    }
  }
}

// The valid name shows nothing, so the single shown message belongs to the refused name containing
// a quote.
TEST(CellValidation, NameMessageIsShownOnce) {
  ScriptedUserIO io;
  EXPECT_TRUE(ValidateName(io, "普通名称"));
  EXPECT_FALSE(ValidateName(io, "a\"b"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "名称不能输入 / \\ : * ? \" < > | 等字符!");
}

// Builds a column that carries only a caption; every other field keeps its default.
TreeListColumn Col(const char* caption) {
  TreeListColumn c;
  c.caption = caption;
  return c;
}

// Column 0 stays empty; each given level becomes the 类别 text of one new top row, in order.
std::unique_ptr<TreeList> LevelGrid(std::initializer_list<const char*> levels) {
  auto g = std::make_unique<TreeList>();
  g->AddColumn(Col("a"));
  g->AddColumn(Col("类别"));
  for (const char* l : levels) g->AddTop()->SetText(1, l);
  return g;
}

// Levels 1,2,3,1,2 pass and a grid may start at level 2. In the failing grid the focus moves to
// the fourth row, level 3, which follows the empty and the 清单 row.
TEST(CellValidation, SectionLevels) {
  EXPECT_TRUE(CheckSectionLevels(*LevelGrid({"1", "2", "3", "1", "2"})));
  auto bad = LevelGrid({"1", "", "清单", "3"});
  EXPECT_FALSE(CheckSectionLevels(*bad));
  EXPECT_EQ(bad->Focused(), bad->Top(3));
  EXPECT_TRUE(CheckSectionLevels(*LevelGrid({"2", "3"})));
}

// Column 4 marks which side must fill a row, column 0 names it in the message and column 1 holds
// its content. Spaces alone count as unfilled. On the tender side the 招标人 row's empty content
// fails instead.
TEST(CellValidation, RequiredRowsBySide) {
  TreeList g;
  for (const char* c : {"名称", "内容", "变量", "FlagLock", "必填项"}) g.AddColumn(Col(c));
  auto* a = g.AddTop();
  a->SetText(0, "招标人");
  a->SetText(4, "招标");
  auto* b = g.AddTop();
  b->SetText(0, "投标人");
  b->SetText(1, "   ");
  b->SetText(4, "投标");
  ScriptedUserIO io;
  EXPECT_FALSE(RequiredFieldsFilled(io, g, false, 4, 0, 1));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "必须填写[投标人]！");
  b->SetText(1, "某公司");
  EXPECT_TRUE(RequiredFieldsFilled(io, g, false, 4, 0, 1));
  EXPECT_FALSE(RequiredFieldsFilled(io, g, true, 4, 0, 1));
}

}  // namespace
}  // namespace tl
