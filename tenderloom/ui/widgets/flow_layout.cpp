/*
 * Implements a wrapping QLayout that owns its items and keeps them in insertion order. A single
 * routine, Arrange, both measures the height a width needs (for heightForWidth) and places the
 * items in setGeometry, so the two always agree. The size hint is one line of all items and the
 * minimum is the widest item.
 */
#include "tenderloom/ui/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace tl {

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize TFlowLayout::minimumSize() const {
  // The widest single item: anything wider wraps.
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const {
  // One line of every item.
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    width += (width > 0 ? spacing_ : 0) + s.width();
    height = std::max(height, s.height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    // Wraps only when the line already holds an item, so an item wider than the area still gets a
    // line of its own; right()+1 is the area's end. With width 100, items 60 wide and spacing 4,
    // the second item would end at 124, so it starts a new line.
    if (x > area.x() && x + s.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + spacing_;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), s));
    x += s.width() + spacing_;
    lineHeight = std::max(lineHeight, s.height());
  }
  const QMargins m = contentsMargins();
  // The height is measured from the rect's top, so it counts the top margin through area.y() and
  // then adds the bottom margin.
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace tl
