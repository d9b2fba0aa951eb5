// The reader window's command rules without a window: page steps at the ends, zoom steps and
// limits (from a whole-page mode's shown scale), rotation wrapping, layouts, and when a search
// click starts a new search.
#include "tenderloom/reports/pdf_viewer_state.h"

#include <gtest/gtest.h>

namespace tl::reports {
namespace {

TEST(PdfViewerState, PageCommandsStopAtTheEnds) {
  struct Case {
    int cur, count;
    std::optional<int> first, prev, next, last;
  } cases[] = {
      {0, 5, 0, std::nullopt, 1, 4},
      {4, 5, 0, 3, std::nullopt, 4},
      {2, 5, 0, 1, 3, 4},
      {0, 1, 0, std::nullopt, std::nullopt, 0},
      {0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cur) + "/" + std::to_string(c.count));
    EXPECT_EQ(FirstPageTarget(c.count), c.first);
    EXPECT_EQ(PreviousPageTarget(c.cur, c.count), c.prev);
    EXPECT_EQ(NextPageTarget(c.cur, c.count), c.next);
    EXPECT_EQ(LastPageTarget(c.count), c.last);
  }
}

TEST(PdfViewerState, ZoomStepsWithinTheLimits) {
  EXPECT_EQ(ZoomInTarget(6390, 0), 6400);
  EXPECT_EQ(ZoomInTarget(6395, 0), std::nullopt);  // 6405 is past the limit
  EXPECT_EQ(ZoomInTarget(100, 0), 110);
  EXPECT_EQ(ZoomOutTarget(20, 0), 10);
  EXPECT_EQ(ZoomOutTarget(15, 0), std::nullopt);
  // Whole-page modes step from the scale they show.
  EXPECT_EQ(ZoomInTarget(kViewerZoomFitPage, 57.4), 67);
  EXPECT_EQ(ZoomOutTarget(kViewerZoomFitWidth, 143.6), 134);
  EXPECT_EQ(ZoomInTarget(kViewerZoomActualSize, 100.0), 110);
  EXPECT_EQ(ZoomOutTarget(kViewerZoomFitPage, 12.0), std::nullopt);
}

TEST(PdfViewerState, RotationWrapsAndLayouts) {
  int r = 2;
  for (int i = 0; i < 4; ++i) r = RotateClockwise(r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(RotateClockwise(3), 0);
  EXPECT_EQ(RotateCounterClockwise(0), 3);
  EXPECT_EQ(RotateCounterClockwise(1), 0);
  EXPECT_FALSE(LayoutOf(LayoutCommand::SinglePage).continuous);
  EXPECT_EQ(LayoutOf(LayoutCommand::SinglePage).pagesAcross, 1);
  EXPECT_TRUE(LayoutOf(LayoutCommand::ContinuousPage).continuous);
  EXPECT_EQ(LayoutOf(LayoutCommand::Facing).pagesAcross, 2);
  EXPECT_FALSE(LayoutOf(LayoutCommand::Facing).continuous);
  EXPECT_TRUE(LayoutOf(LayoutCommand::ContinuousFacing).continuous);
  EXPECT_EQ(LayoutOf(LayoutCommand::ContinuousFacing).pagesAcross, 2);
}

TEST(PdfViewerState, SearchStartsAgainAfterAChange) {
  SearchState s;
  s.TextEdited("工程");
  EXPECT_TRUE(s.StartsNewSearch());   // first click: a new search
  EXPECT_FALSE(s.StartsNewSearch());  // second click: the next match
  s.TextEdited("工程");               // the same text again changes nothing
  EXPECT_FALSE(s.StartsNewSearch());
  s.TextEdited("清单");
  EXPECT_TRUE(s.StartsNewSearch());
  s.OptionsChanged();
  EXPECT_TRUE(s.StartsNewSearch());
  s.DocumentOpened();
  EXPECT_TRUE(s.NewSearch());
  s.HintCleared();
  EXPECT_EQ(s.LastText(), "");
  s.TextEdited("");  // cleared box, same as the forgotten text: no change of its own
  EXPECT_TRUE(s.StartsNewSearch());
}

}  // namespace
}  // namespace tl::reports
