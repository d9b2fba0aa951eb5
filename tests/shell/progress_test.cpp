// The progress form's state without a window.
#include <gtest/gtest.h>

#include "tenderloom/shell/process_bar_model.h"

namespace tl {
namespace {

// A percent outside 0..100 (-5, 101, 150, -1) sets completed to the full 100 of 100; in-range
// values are taken directly.
TEST(Progress, SetPercentOutsideTheRangeMeansFull) {
  ProcessBarModel p("导入");
  p.SetTotal(100);
  struct Case {
    int in, completed;
  } cases[] = {{-5, 100}, {150, 100}, {0, 0}, {100, 100}, {37, 37}, {101, 100}, {-1, 100}};
  for (const Case& c : cases) {
    p.SetPercent(c.in);
    EXPECT_EQ(p.Completed(), c.completed) << c.in;
  }
}

TEST(Progress, PercentSetsPartsNotAShare) {
  ProcessBarModel p;
  p.SetTotal(500);
  // The percent is taken as a count of parts: 100 of a total of 500 gives 0.2, not 1.0.
  p.SetPercent(100);
  EXPECT_DOUBLE_EQ(p.Fraction(), 0.2);
}

TEST(Progress, TotalStepsAndRestart) {
  ProcessBarModel p("检查");
  EXPECT_FALSE(p.Shown());
  p.SetTotal(4);
  EXPECT_TRUE(p.Shown());
  // StepIt adds one and Step(n) adds n: 1 + 2 = 3 of 4 gives 0.75.
  p.StepIt();
  p.Step(2);
  EXPECT_EQ(p.Completed(), 3);
  EXPECT_DOUBLE_EQ(p.Fraction(), 0.75);
  p.Step(5);
  EXPECT_DOUBLE_EQ(p.Fraction(), 1.0);  // beyond the total shows full
  p.SetTotal(10);                       // restarts without hiding
  EXPECT_EQ(p.Completed(), 0);
  EXPECT_TRUE(p.Shown());
}

TEST(Progress, CaptionRules) {
  ProcessBarModel hidden("");
  // Whether the caption shows is fixed by an empty or non-empty caption at creation; a hidden
  // caption also ignores SetCaption.
  EXPECT_FALSE(hidden.CaptionVisible());
  hidden.SetCaption("正在导入");
  EXPECT_EQ(hidden.Caption(), "");
  EXPECT_FALSE(hidden.CaptionVisible());

  ProcessBarModel shown("开始");
  EXPECT_TRUE(shown.CaptionVisible());
  shown.SetCaption("正在导入清单");
  EXPECT_EQ(shown.Caption(), "正在导入清单");
  shown.SetCaption("");
  EXPECT_TRUE(shown.CaptionVisible());  // visibility is decided at creation only
}

}  // namespace
}  // namespace tl
