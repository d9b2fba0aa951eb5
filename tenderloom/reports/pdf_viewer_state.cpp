/*
 * Answers the PDF reader's commands as small functions of their inputs; SearchState keeps a
 * new-search flag that edits, option changes and newly opened documents raise and the next search
 * click consumes.
 */
#include "tenderloom/reports/pdf_viewer_state.h"

#include <cmath>

namespace tl::reports {

std::optional<int> FirstPageTarget(int pageCount) {
  if (pageCount <= 0) return std::nullopt;
  return 0;
}

std::optional<int> PreviousPageTarget(int curPage, int pageCount) {
  if (pageCount <= 0 || curPage - 1 < 0) return std::nullopt;
  return curPage - 1;
}

std::optional<int> NextPageTarget(int curPage, int pageCount) {
  if (curPage + 1 > pageCount - 1) return std::nullopt;
  return curPage + 1;
}

std::optional<int> LastPageTarget(int pageCount) {
  if (pageCount <= 0) return std::nullopt;
  return pageCount - 1;
}

namespace {

// Levels below the minimum are whole-page modes that step from the scale shown: fit page at 37.6%
// rounds to 38, so zoom in gives 48.
int ZoomBase(int zoomLevel, double shownPercent) {
  return zoomLevel >= kViewerMinZoomPercent ? zoomLevel
                                            : static_cast<int>(std::lround(shownPercent));
}

}  // namespace

std::optional<int> ZoomInTarget(int zoomLevel, double shownPercent) {
  const int to = ZoomBase(zoomLevel, shownPercent) + kViewerZoomStep;
  if (to > kViewerMaxZoomPercent) return std::nullopt;
  return to < kViewerMinZoomPercent ? kViewerMinZoomPercent : to;
}

std::optional<int> ZoomOutTarget(int zoomLevel, double shownPercent) {
  const int to = ZoomBase(zoomLevel, shownPercent) - kViewerZoomStep;
  if (to < kViewerMinZoomPercent) return std::nullopt;
  // A shown scale of 7000 steps to 6990 and is capped at 6400.
  return to > kViewerMaxZoomPercent ? kViewerMaxZoomPercent : to;
}

int RotateClockwise(int rotate) {
  // Adding 4 makes a negative remainder positive: -1 gives (-1+4+1)%4 = 0.
  return ((rotate % 4) + 4 + 1) % 4;
}
int RotateCounterClockwise(int rotate) {
  return ((rotate % 4) + 4 + 3) % 4;
}

ViewerLayout LayoutOf(LayoutCommand c) {
  switch (c) {
    case LayoutCommand::SinglePage:
      return {false, 1};
    case LayoutCommand::ContinuousPage:
      return {true, 1};
    case LayoutCommand::Facing:
      return {false, 2};
    case LayoutCommand::ContinuousFacing:
      return {true, 2};
  }
  return {};
}

void SearchState::TextEdited(const std::string& text) {
  // Leaving the box again with the same text keeps the current search going.
  if (text == last_) return;
  newSearch_ = true;
  last_ = text;
}

bool SearchState::StartsNewSearch() {
  // Reading clears the flag, so only the first click after a change starts over.
  const bool start = newSearch_;
  newSearch_ = false;
  return start;
}

}  // namespace tl::reports
