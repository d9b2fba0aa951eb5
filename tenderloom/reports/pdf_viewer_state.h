#pragma once
// The rules of the PDF reader's commands, without a window: which page the page buttons go to,
// how zooming steps, how rotation wraps, which layout each layout command sets, and when a search
// click starts a new search rather than finding the next match. The reader window asks these
// and applies the answer to its viewer; headless tests check the rules directly.
#include <optional>
#include <string>

namespace tl::reports {

inline constexpr int kViewerZoomActualSize = 0;
inline constexpr int kViewerZoomFitPage = 1;
inline constexpr int kViewerZoomFitWidth = 2;
inline constexpr int kViewerMinZoomPercent = 10;
inline constexpr int kViewerMaxZoomPercent = 6400;
inline constexpr int kViewerZoomStep = 10;

// Page commands (pages from 0): nullopt when the command does nothing.
std::optional<int> FirstPageTarget(int pageCount);
std::optional<int> PreviousPageTarget(int curPage, int pageCount);
std::optional<int> NextPageTarget(int curPage, int pageCount);
std::optional<int> LastPageTarget(int pageCount);

// 放大 / 缩小: from `zoomLevel`, or, for a whole-page mode (below kViewerMinZoomPercent), from
// the scale that mode shows (`shownPercent`), by one step; nullopt past the limits.
std::optional<int> ZoomInTarget(int zoomLevel, double shownPercent);
std::optional<int> ZoomOutTarget(int zoomLevel, double shownPercent);

// Quarter turns 0..3; clockwise 3 wraps to 0, counter-clockwise 0 wraps to 3.
int RotateClockwise(int rotate);
int RotateCounterClockwise(int rotate);

// The layouts of 单页, 连续, 对开, 连续对开.
struct ViewerLayout {
  bool continuous = true;
  int pagesAcross = 1;
};
enum class LayoutCommand { SinglePage, ContinuousPage, Facing, ContinuousFacing };
ViewerLayout LayoutOf(LayoutCommand c);

// The search box: a changed text, a changed option or a newly opened document makes the next
// 向上搜索 / 向下搜索 start a new search; later clicks find the next match in their direction.
class SearchState {
 public:
  // The box's text as the user left it (on a change or when the box loses focus).
  void TextEdited(const std::string& text);
  // The hint was cleared by a click: the last text is forgotten.
  void HintCleared() { last_.clear(); }
  void OptionsChanged() { newSearch_ = true; }
  void DocumentOpened() { newSearch_ = true; }
  // A click of a search button: true when it starts a new search (the flag is cleared).
  bool StartsNewSearch();
  bool NewSearch() const { return newSearch_; }
  const std::string& LastText() const { return last_; }

 private:
  bool newSearch_ = true;
  std::string last_;
};

}  // namespace tl::reports
