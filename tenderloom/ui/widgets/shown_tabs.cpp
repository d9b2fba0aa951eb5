/*
 * Keeps a page control's tab bar ending on a shown tab, and keeps its keys and wheel on shown,
 * enabled tabs. KeepLastTabShown moves the hidden pages behind the last shown tab in front of it
 * and records them in moved_. Restore puts them back at the end in that recorded order, before the
 * next show or hide. Both then have NoteEnds refresh the bar's note of its ends. The event filter
 * on the bar sends Left, Right and notched wheel turns through Step.
 */
#include "tenderloom/ui/widgets/shown_tabs.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

namespace tl {

TShownTabs::TShownTabs(QTabWidget& control) : QObject(&control), control_(control) {
  control_.tabBar()->installEventFilter(this);
}

void TShownTabs::Restore() {
  if (moved_.empty()) return;
  QTabBar* bar = control_.tabBar();
  // The page control's own signals stay quiet: the page shown does not change.
  const QSignalBlocker quiet(&control_);
  // Example: with pages A B h1 h2 C, lastPlace is 4. Moving h1 and then h2 to the end gives A B C
  // h1 h2, so NoteEnds works on h2, the hidden tab now at 4.
  const int lastPlace = control_.count() - 1;  // where the last shown tab stood
  // They stood behind it in page order: each goes to the end in that order.
  for (const QPointer<QWidget>& page : moved_)
    if (const int i = page ? control_.indexOf(page) : -1; i >= 0)
      bar->moveTab(i, control_.count() - 1);
  moved_.clear();
  NoteEnds(lastPlace);
}

void TShownTabs::KeepLastTabShown() {
  int last = -1;
  for (int i = 0; i < control_.count(); ++i)
    if (control_.isTabVisible(i)) last = i;
  // Nothing is moved when no tab is shown or when the last tab is already a shown one.
  if (last < 0 || last == control_.count() - 1) return;
  QTabBar* bar = control_.tabBar();
  const QSignalBlocker quiet(&control_);
  QWidget* lastShown = control_.widget(last);
  // The pages are collected before any move because each move shifts the indices.
  std::vector<QWidget*> behind;
  for (int i = last + 1; i < control_.count(); ++i) behind.push_back(control_.widget(i));
  for (QWidget* page : behind) {
    // Each page lands just in front of lastShown. From A B C h1 h2 (last shown is C at 2) this
    // gives A B h1 h2 C.
    bar->moveTab(control_.indexOf(page), control_.indexOf(lastShown));
    moved_.emplace_back(page);
  }
  NoteEnds(last);
}

void TShownTabs::NoteEnds(int index) {
  // A shown tab or an index out of range needs no refresh.
  if (index < 0 || index >= control_.count() || control_.isTabVisible(index)) return;
  QTabBar* bar = control_.tabBar();
  bar->setTabVisible(index, true);
  bar->setTabVisible(index, false);
}

bool TShownTabs::Step(int step) {
  // Starts from the current tab's neighbour and skips hidden or disabled tabs. It does not wrap,
  // so it stops at either end.
  for (int i = control_.currentIndex() + step; i >= 0 && i < control_.count(); i += step)
    if (control_.isTabVisible(i) && control_.isTabEnabled(i)) {
      control_.setCurrentIndex(i);
      return true;
    }
  return false;
}

bool TShownTabs::eventFilter(QObject* watched, QEvent* event) {
  QTabBar* bar = control_.tabBar();
  if (watched == bar && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
      // In a right-to-left bar, Left moves forward.
      const bool back = (key->key() == Qt::Key_Left) != bar->isRightToLeft();
      Step(back ? -1 : 1);
      // The key is consumed even when Step finds no tab, so the bar's own handling never lands on
      // a hidden tab.
      return true;
    }
  } else if (watched == bar && event->type() == QEvent::Wheel &&
             bar->style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, bar)) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // A wheel with pixel steps scrolls the strip (no tab is chosen); one with notches chooses
    // the next tab, a notch a step.
    if (wheel->device() &&
        wheel->device()->capabilities().testFlag(QInputDevice::Capability::PixelScroll))
      return false;
    // Partial turns add up until one reaches a step. Two deltas of 60 give 120/120 = 1 on y, so
    // the step is -1 (back) and the sum is reset.
    wheel_ += wheel->angleDelta();
    const int x = wheel_.x() / QWheelEvent::DefaultDeltasPerStep;
    const int y = wheel_.y() / QWheelEvent::DefaultDeltasPerStep;
    int step = 0;
    if (x > 0 || y > 0)
      step = -1;
    else if (x < 0 || y < 0)
      step = 1;
    if (step != 0) wheel_ = QPoint();
    if (step != 0) Step(step);
    // Consumed even below a full step, so the bar never scrolls or steps by itself.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tl
