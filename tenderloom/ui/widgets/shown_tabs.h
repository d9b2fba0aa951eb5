#pragma once
// The tab bar of a page control whose tabs are shown and hidden with the node shown.
//
// The tab bar of this Qt version takes its last tab for the end of the strip even when that tab
// is hidden: the strip then cannot scroll to its last shown tabs (the right arrow stays off and
// the tab at the bar's edge shows cut under it), and a tab chosen is scrolled to the bar's right
// end. Its keys (Left and Right) and its wheel step onto hidden tabs, showing a page that does not
// belong to the node.
//
// TShownTabs keeps a page control clear of both. The keys and the wheel move between shown
// (and enabled) tabs only and stop at the ends. After tabs were shown or hidden,
// KeepLastTabShown puts the hidden tabs behind the last shown one in front of it, where, hidden,
// they take no room: the bar's last tab is a shown one. Restore puts them back in their places,
// in front of the next change and for whoever lists the pages in order.
// Only hidden tabs are moved, so the page shown never changes.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <vector>

class QTabWidget;

namespace tl {

class TShownTabs : public QObject {
 public:
  // Watches the keys and the wheel of `control`'s tab bar; a child of `control`.
  explicit TShownTabs(QTabWidget& control);
  // The tabs moved by KeepLastTabShown back in their places (they are still hidden).
  void Restore();
  // The hidden tabs behind the last shown tab put in front of it.
  void KeepLastTabShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The next shown and enabled tab in the direction of `step` (-1, 1) made current; false when
  // there is none.
  bool Step(int step);
  // moveTab leaves the bar's note of its first and last shown tab where it was: showing and
  // hiding the hidden tab now at `index` makes the bar note them anew.
  void NoteEnds(int index);

  QTabWidget& control_;
  std::vector<QPointer<QWidget>> moved_;  // pages put in front of the last shown, in page order
  QPoint wheel_;                          // the wheel's turn not yet a step
};

}  // namespace tl
