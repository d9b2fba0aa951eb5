/*
 * Renders an open Poppler document into a scroll area of QLabel pixmaps, one per shown page,
 * beside a bookmark tree filled from the document outline. Every change of page set, zoom,
 * rotation, layout, highlight or selection goes through Relayout, which deletes the page labels
 * and draws them again, so a pointer into labels_ is only good until the next Relayout.
 * eventFilter watches the page labels and turns presses and drags into panning, zoom steps, text
 * selection or snapshots, depending on the current tool name. ShowPage moves cur_, records the
 * view history and emits PageChanged; in continuous layout the scroll bar handler also updates
 * cur_ as the user scrolls.
 */
#include "tenderloom/reports/ui/pdf_reader_view.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tl {

namespace {

// A page is never drawn larger than this many pixels on its longer side, whatever the zoom:
// 6400 % of a large page would otherwise ask for gigabytes. The pages shown together share a
// budget of pixels too, so a long document in a continuous layout stays within memory.
constexpr double kMaxPagePixels = 6000.0;
// Worked through DpiFor: with one page shown, sqrt(120e6) ≈ 10954 px, so the 6000 cap rules; with
// 100 pages in continuous layout, sqrt(1.2e6) ≈ 1095 px is the limit on each page's longer side.
constexpr double kPixelBudget = 120e6;

// Maps the view's quarter turns (0..3, kept in that range by SetRotate) onto Poppler's rotation
// enum; any other value draws the page upright.
Poppler::Page::Rotation PopplerRotation(int quarterTurns) {
  switch (quarterTurns) {
    case 1:
      return Poppler::Page::Rotate90;
    case 2:
      return Poppler::Page::Rotate180;
    case 3:
      return Poppler::Page::Rotate270;
    default:
      return Poppler::Page::Rotate0;
  }
}

// A rectangle in points of the unrotated page, turned and scaled into pixels of the drawn page.
QRectF ToImage(const QRectF& r, const QSizeF& pagePts, int quarterTurns, double scale) {
  const double w = pagePts.width(), h = pagePts.height();
  // A clockwise quarter turn moves a point (x, y) of a w×h page to (h − y, x) on the h×w result;
  // e.g. the top-left corner (0, 0) lands at (h, 0), the top-right of the turned page.
  auto turn = [&](QPointF p) -> QPointF {
    switch (quarterTurns) {
      case 1:
        return {h - p.y(), p.x()};
      case 2:
        return {w - p.x(), h - p.y()};
      case 3:
        return {p.y(), w - p.x()};
      default:
        return p;
    }
  };
  // The corners are turned separately and may swap order, so normalized() restores a positive
  // width and height before scaling from points to pixels (scale is dpi / 72).
  const QRectF turned = QRectF(turn(r.topLeft()), turn(r.bottomRight())).normalized();
  return {turned.x() * scale, turned.y() * scale, turned.width() * scale, turned.height() * scale};
}

// The inverse: a rectangle in pixels of the drawn page back to points of the unrotated page.
QRectF FromImage(const QRectF& r, const QSizeF& pagePts, int quarterTurns, double scale) {
  const double w = pagePts.width(), h = pagePts.height();
  // Each case undoes the matching case of ToImage: for one quarter turn, (X, Y) = (h − y, x) gives
  // back x = Y and y = h − X.
  auto unturn = [&](QPointF q) -> QPointF {
    // Dividing by scale first takes pixels back to points, so the rotation is undone in point
    // units.
    q /= scale;
    switch (quarterTurns) {
      case 1:
        return {q.y(), h - q.x()};
      case 2:
        return {w - q.x(), h - q.y()};
      case 3:
        return {w - q.y(), q.x()};
      default:
        return q;
    }
  };
  return QRectF(unturn(r.topLeft()), unturn(r.bottomRight())).normalized();
}

}  // namespace

// The splitter holds the outline tree on the left and the page scroll area on the right. Only the
// scroll area stretches, and the outline stays hidden until ShowNavigationPanel shows it.
TPdfReaderView::TPdfReaderView(QWidget* parent) : QWidget(parent) {
  setObjectName("PDFReader");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  outline_ = new QTreeWidget(splitter_);
  outline_->setObjectName("OutlinePanel");
  outline_->setHeaderLabel("书签");
  scroll_ = new QScrollArea(splitter_);
  scroll_->setObjectName("PdfPages");
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignHCenter);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({160, 600});
  layout->addWidget(splitter_);
  outline_->hide();

  // Both a click and keyboard activation jump to the bookmark's page. FillOutline stores −1 for
  // bookmarks without a usable destination, and these handlers ignore them.
  connect(outline_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    const int page = item->data(0, Qt::UserRole).toInt();
    if (page >= 0) GoToPage(page);
  });
  connect(outline_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    const int page = item->data(0, Qt::UserRole).toInt();
    if (page >= 0) GoToPage(page);
  });
  // This runs in continuous layout only. In single or facing layout the labels cover just the
  // current pages, and ShowPage sets cur_.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!continuous_ || labels_.empty()) return;
    // The current page is the one at the top of the view.
    for (size_t i = 0; i < labels_.size(); ++i) {
      // labels_ is in page order, so the first label whose bottom lies more than 4 px below the
      // scroll position is the top page. The 4 px matches the offset that ShowPage and Relayout
      // scroll to, so a page they scroll to counts as current.
      if (labels_[i]->geometry().bottom() > value + 4) {
        const int page = static_cast<int>(i);
        if (page != cur_) {
          cur_ = page;
          emit PageChanged(cur_);
        }
        break;
      }
    }
  });
}

TPdfReaderView::~TPdfReaderView() = default;

bool TPdfReaderView::HasDocument() const {
  return doc_ != nullptr;
}

int TPdfReaderView::PageCount() const {
  return doc_ ? doc_->numPages() : 0;
}

// Nothing of the current document changes until the new one has loaded, been unlocked and shown at
// least one page. Any failure returns early and leaves the open document as it was.
TPdfReaderView::OpenResult TPdfReaderView::OpenFile(const QString& file, const QString& password) {
  if (!QFileInfo(file).isFile()) return OpenResult::Missing;
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
  if (!doc) return OpenResult::Damaged;
  if (doc->isLocked()) {
    // A supplied password is tried first. If it fails, retry is true on the first request, so the
    // prompt can say the password was wrong. Without a password, the loop asks straight away with
    // retry false.
    bool unlocked = !password.isEmpty() && !doc->unlock(QByteArray(), password.toUtf8());
    bool retry = !password.isEmpty();
    while (!unlocked) {
      std::string typed;
      // Having no PasswordRequest handler, or the user giving up, ends the open as Locked.
      if (!PasswordRequest || !PasswordRequest(typed, retry)) return OpenResult::Locked;
      const QByteArray bytes = QByteArray::fromStdString(typed);
      // Poppler's unlock answers whether the document is still locked.
      unlocked = !doc->unlock(bytes, bytes);
      retry = true;
    }
  }
  // A document that loads but has no pages counts as damaged.
  if (doc->numPages() <= 0) return OpenResult::Damaged;
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  // The old document is closed only here, once the new one is known to be good.
  CloseDocument();
  doc_ = std::move(doc);
  file_ = file;
  cur_ = 0;
  // A fresh history holds only the first page, with the position on it, so neither back nor
  // forward is possible yet.
  views_ = {0};
  viewPos_ = 0;
  FillOutline();
  Relayout();
  emit PageChanged(cur_);
  return OpenResult::Opened;
}

// Resets all per-document state, including matches, selection, highlight and history; with
// viewPos_ at −1, both HasPreviousView and HasNextView are false. labels_ is emptied before the
// widget that owns the labels is deleted.
void TPdfReaderView::CloseDocument() {
  doc_.reset();
  file_.clear();
  cur_ = 0;
  matches_.clear();
  matchPos_ = -1;
  selected_.clear();
  highlightPage_ = -1;
  views_.clear();
  viewPos_ = -1;
  outline_->clear();
  labels_.clear();
  delete scroll_->takeWidget();
}

void TPdfReaderView::FillOutline() {
  outline_->clear();
  if (!doc_) return;
  // Recurses through the outline and puts each bookmark under its parent node. The outer call
  // passes a null parent, which adds top-level items to the tree.
  std::function<void(const QList<Poppler::OutlineItem>&, QTreeWidgetItem*)> add =
      [&](const QList<Poppler::OutlineItem>& items, QTreeWidgetItem* parent) {
        for (const Poppler::OutlineItem& item : items) {
          auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(outline_);
          node->setText(0, item.name());
          int page = -1;
          // Poppler destinations count pages from 1. A destination outside 1..numPages, or none at
          // all, leaves −1 so the click handlers skip it.
          if (auto dest = item.destination();
              dest && dest->pageNumber() >= 1 && dest->pageNumber() <= doc_->numPages())
            page = dest->pageNumber() - 1;
          node->setData(0, Qt::UserRole, page);
          if (item.hasChildren()) add(item.children(), node);
        }
      };
  add(doc_->outline(), nullptr);
  outline_->expandAll();
}

// Percent values are returned as stored. For fit modes the scale comes from the current page,
// turned when rotated by an odd quarter, measured against the viewport less 24 px. E.g. a 595 pt
// wide page in an 800 px viewport with one page across gives 776 / 595 × 100 ≈ 130 %. Fit page
// also takes the height ratio and uses the smaller one. The result is never below 1 %.
double TPdfReaderView::EffectiveZoomPercent() const {
  if (zoom_ >= kMinZoomPercent) return zoom_;
  if (zoom_ == kZoomActualSize || !doc_) return 100.0;
  std::unique_ptr<Poppler::Page> page = doc_->page(cur_);
  if (!page) return 100.0;
  QSizeF pts = page->pageSizeF();
  if (rotate_ % 2) pts.transpose();
  const QSize room = scroll_->viewport()->size() - QSize(24, 24);
  const double across = std::max(1, across_);
  const double byWidth = room.width() / across / std::max(1.0, pts.width()) * 100.0;
  const double byHeight = room.height() / std::max(1.0, pts.height()) * 100.0;
  const double fit = zoom_ == kZoomFitWidth ? byWidth : std::min(byWidth, byHeight);
  return std::max(1.0, fit);
}

// At 100 % a page renders at 72 dpi, one pixel per point. The dpi is then lowered so the longer
// side fits the smaller of kMaxPagePixels and the page's share of kPixelBudget. E.g. an 842 pt
// page at 800 % would be 6736 px, so it is scaled by 6000 / 6736 to about 513 dpi.
double TPdfReaderView::DpiFor(int page, int pagesShown) const {
  double dpi = 72.0 * EffectiveZoomPercent() / 100.0;
  if (std::unique_ptr<Poppler::Page> p = doc_->page(page)) {
    const QSizeF pts = p->pageSizeF();
    const double limit =
        std::min(kMaxPagePixels, std::sqrt(kPixelBudget / std::max(1, pagesShown)));
    const double longest = std::max(pts.width(), pts.height()) * dpi / 72.0;
    if (longest > limit) dpi *= limit / longest;
  }
  return dpi;
}

// Both lookups scan the current labels in order. A page not drawn by the last Relayout gives null
// here, and PageAt gives −1 for any object that is not a page label.
QLabel* TPdfReaderView::PageLabel(int page) const {
  for (QLabel* label : labels_)
    if (label->property("page").toInt() == page) return label;
  return nullptr;
}

int TPdfReaderView::PageAt(QObject* label) const {
  for (QLabel* l : labels_)
    if (l == label) return l->property("page").toInt();
  return -1;
}

// Deleting the scroll area's widget destroys every label with it, so labels_ is cleared first and
// holds no stale pointers.
void TPdfReaderView::Relayout() {
  labels_.clear();
  delete scroll_->takeWidget();
  if (!doc_) return;
  const int n = doc_->numPages();
  std::vector<int> shown;
  // Continuous layout draws all pages. Otherwise only the current page is drawn, or in facing
  // layout the even-indexed page of its pair and the next one; e.g. cur_ 5 shows pages 4 and 5.
  if (continuous_) {
    for (int i = 0; i < n; ++i) shown.push_back(i);
  } else {
    const int first = across_ == 2 ? cur_ - cur_ % 2 : cur_;
    for (int i = first; i < std::min(n, first + across_); ++i) shown.push_back(i);
  }
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  int k = 0;
  for (int i : shown) {
    std::unique_ptr<Poppler::Page> page = doc_->page(i);
    // A page that cannot be loaded or rendered is skipped. k counts only drawn labels, so the grid
    // cells stay packed and PageLabel returns null for the missing page.
    if (!page) continue;
    const double dpi = DpiFor(i, static_cast<int>(shown.size()));
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, PopplerRotation(rotate_));
    if (image.isNull()) continue;
    // The match or selection is painted into the image itself in translucent yellow, turned with
    // the page, so moving it needs another Relayout.
    if (i == highlightPage_ && !highlight_.isEmpty()) {
      QPainter painter(&image);
      painter.fillRect(ToImage(highlight_, page->pageSizeF(), rotate_, dpi / 72.0),
                       QColor(255, 200, 0, 110));
    }
    auto* label = new QLabel;
    label->setObjectName(QString("PdfPage%1").arg(i + 1));
    // The page index and the dpi used are stored on the label. PageLabel and PageAt find pages by
    // the index; SelectRect uses the dpi to turn pixels back into points.
    label->setProperty("page", i);
    label->setProperty("dpi", dpi);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFrameShape(QFrame::Box);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    label->installEventFilter(this);
    grid->addWidget(label, k / across_, k % across_);
    labels_.push_back(label);
    ++k;
  }
  scroll_->setWidget(box);
  box->adjustSize();
  if (continuous_) {
    // The scroll position is restored to the current page with the scroll bar's signals blocked.
    // Otherwise the constructor's handler would recompute cur_ from an intermediate position.
    if (QLabel* label = PageLabel(cur_)) {
      QSignalBlocker block(scroll_->verticalScrollBar());
      scroll_->verticalScrollBar()->setValue(label->geometry().top() - 4);
    }
  }
}

// Pages outside 0..PageCount−1 are ignored. With remember, forward history past viewPos_ is
// dropped and the page is appended unless it repeats the last entry; e.g. views 3, 7, 9 at
// position 1, then going to 4, gives 3, 7, 4. History moves pass false so they leave the list as
// it is.
void TPdfReaderView::ShowPage(int page, bool remember) {
  if (!doc_ || page < 0 || page >= doc_->numPages()) return;
  const bool inView = PageLabel(page) != nullptr;
  cur_ = page;
  if (remember) {
    views_.resize(viewPos_ + 1);
    if (views_.empty() || views_.back() != page) views_.push_back(page);
    viewPos_ = static_cast<int>(views_.size()) - 1;
  }
  // Only a continuous layout that already shows the page can just scroll; otherwise the labels are
  // rebuilt around the new cur_.
  if (continuous_ && inView) {
    QSignalBlocker block(scroll_->verticalScrollBar());
    scroll_->verticalScrollBar()->setValue(PageLabel(page)->geometry().top() - 4);
  } else {
    Relayout();
  }
  emit PageChanged(cur_);
}

void TPdfReaderView::GoToPage(int page) {
  ShowPage(page, true);
}

void TPdfReaderView::GoToNextView() {
  if (!HasNextView()) return;
  ++viewPos_;
  ShowPage(views_[viewPos_], false);
}

void TPdfReaderView::GoToPreviousView() {
  if (!HasPreviousView()) return;
  --viewPos_;
  ShowPage(views_[viewPos_], false);
}

void TPdfReaderView::SetZoomLevel(int zoom) {
  zoom_ = zoom;
  Relayout();
}

void TPdfReaderView::SetRotate(int quarterTurns) {
  // Reduced into 0..3 even for negative turns: −1 becomes 3.
  rotate_ = ((quarterTurns % 4) + 4) % 4;
  Relayout();
}

void TPdfReaderView::SetLayout(bool continuous, int pagesAcross) {
  continuous_ = continuous;
  // Any value other than 2 means one page across.
  across_ = pagesAcross == 2 ? 2 : 1;
  Relayout();
}

// Every page is searched up front, and all matches are kept in page order. An empty text or no
// document clears the search and returns false.
bool TPdfReaderView::FindFirst(const QString& text, bool matchCase, bool wholeWord) {
  matches_.clear();
  matchPos_ = -1;
  if (!doc_ || text.isEmpty()) return false;
  Poppler::Page::SearchFlags flags;
  if (!matchCase) flags |= Poppler::Page::IgnoreCase;
  if (wholeWord) flags |= Poppler::Page::WholeWords;
  const int n = doc_->numPages();
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<Poppler::Page> page = doc_->page(i);
    if (!page) continue;
    for (const QRectF& r : page->search(text, flags)) matches_.push_back({i, r});
  }
  // When nothing matches, the old highlight is cleared and the pages are redrawn so it disappears.
  if (matches_.empty()) {
    highlightPage_ = -1;
    selected_.clear();
    Relayout();
    return false;
  }
  // The first match on or after the current page, else the first of the document.
  matchPos_ = 0;
  for (size_t i = 0; i < matches_.size(); ++i)
    if (matches_[i].page >= cur_) {
      matchPos_ = static_cast<int>(i);
      break;
    }
  const Match& m = matches_[matchPos_];
  highlightPage_ = m.page;
  highlight_ = m.rect;
  // The selection is the page text under the match rect; when Poppler returns none there, it falls
  // back to the search text.
  selected_ = doc_->page(m.page)->text(m.rect).trimmed();
  if (selected_.isEmpty()) selected_ = text;
  cur_ = m.page;
  // Relayout draws the highlight. ShowPage then scrolls to the page, or lays out again when the
  // page isn't among the drawn labels, and records it in the history.
  Relayout();
  ShowPage(m.page, true);
  return true;
}

bool TPdfReaderView::FindNext(bool downward) {
  if (!doc_ || matches_.empty()) return false;
  const int n = static_cast<int>(matches_.size());
  // Steps one match down or up and wraps at either end: from index 0 of 5 going up, (−1 % 5 + 5) %
  // 5 gives 4.
  matchPos_ = ((matchPos_ + (downward ? 1 : -1)) % n + n) % n;
  const Match& m = matches_[matchPos_];
  highlightPage_ = m.page;
  highlight_ = m.rect;
  selected_ = doc_->page(m.page)->text(m.rect).trimmed();
  cur_ = m.page;
  Relayout();
  ShowPage(m.page, true);
  return true;
}

bool TPdfReaderView::ShowNavigationPanel(bool shown) {
  outline_->setVisible(shown);
  return true;
}

bool TPdfReaderView::NavigationPanelShown() const {
  return !outline_->isHidden();
}

QString TPdfReaderView::DocumentInfo() const {
  if (!doc_) return {};
  QString info;
  info += "文件：" + QFileInfo(file_).fileName() + "\n";
  info += "标题：" + doc_->info("Title") + "\n";
  info += "作者：" + doc_->info("Author") + "\n";
  info += "生成工具：" + doc_->info("Producer") + "\n";
  info += QString("页数：%1").arg(doc_->numPages());
  return info;
}

// rectOnLabel is in label coordinates. The pixmap is centred inside a possibly larger label and
// the rect is clipped to the image, so a drag entirely beside the page does nothing.
void TPdfReaderView::SelectRect(int page, const QRect& rectOnLabel, bool snapshot) {
  QLabel* label = PageLabel(page);
  if (!label || !doc_) return;
  // The pixmap sits centred in its label.
  const QSize pix = label->pixmap().size();
  const QPoint offset((label->width() - pix.width()) / 2, (label->height() - pix.height()) / 2);
  const QRect onImage = rectOnLabel.translated(-offset).intersected(QRect(QPoint(0, 0), pix));
  if (onImage.isEmpty()) return;
  if (snapshot) {
    // Snapshot copies the drawn pixels to the clipboard and leaves the text selection and
    // highlight unchanged.
    QApplication::clipboard()->setImage(label->pixmap().copy(onImage).toImage());
    return;
  }
  std::unique_ptr<Poppler::Page> p = doc_->page(page);
  if (!p) return;
  const double dpi = label->property("dpi").toDouble();
  // Pixels are turned back into unrotated page points with the dpi the label was drawn at, so the
  // highlight lines up after any rotation.
  const QRectF pts = FromImage(onImage, p->pageSizeF(), rotate_, dpi / 72.0);
  selected_ = p->text(pts).trimmed();
  highlightPage_ = page;
  highlight_ = pts;
  Relayout();
}

// Mouse presses, moves and releases on page labels are all consumed here; other objects and other
// event types go to the base filter.
bool TPdfReaderView::eventFilter(QObject* watched, QEvent* event) {
  const int page = PageAt(watched);
  if (page < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      // A right click only signals the owner to offer copying; it starts no drag.
      if (me->button() == Qt::RightButton) {
        emit ContextCopyRequested();
        return true;
      }
      // The press point, in the label's coordinates, and the scroll positions are kept so a
      // hand-tool drag can compute offsets from where it started.
      pressPos_ = me->position().toPoint();
      pressScroll_ = {scroll_->horizontalScrollBar()->value(),
                      scroll_->verticalScrollBar()->value()};
      pressPage_ = page;
      if (tool_ == "ZoomIn Tool" || tool_ == "ZoomOut Tool") {
        // Zoom tools step by 10 percentage points from the displayed zoom, so a fit mode becomes a
        // plain percentage; e.g. fit width at 130.4 % zooms in to 140 %. A step that would leave
        // 10..6400 is dropped.
        const int step = tool_ == "ZoomIn Tool" ? 10 : -10;
        const int from = static_cast<int>(std::lround(EffectiveZoomPercent()));
        const int to = from + step;
        // The pages are redrawn after this event: redrawing replaces the label it is for.
        if (to >= kMinZoomPercent && to <= kMaxZoomPercent)
          QMetaObject::invokeMethod(
              this, [this, to] { SetZoomLevel(to); }, Qt::QueuedConnection);
        // A zoom click ends the gesture, so the move and release that follow do nothing.
        pressPage_ = -1;
      }
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      // Only the hand tool pans. It moves both scroll bars against the drag so the page follows
      // the pointer.
      if (pressPage_ < 0 || tool_ != "Hand Tool") return true;
      const QPoint delta = me->position().toPoint() - pressPos_;
      scroll_->horizontalScrollBar()->setValue(pressScroll_.x() - delta.x());
      scroll_->verticalScrollBar()->setValue(pressScroll_.y() - delta.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      // A selection counts only when released over the label it started on. It runs queued for the
      // same reason as the zoom step: SelectRect redraws and replaces this label.
      if (pressPage_ == page &&
          (tool_ == "Select Text Tool" || tool_ == "Snapshot Tool" || tool_ == "Find Text Tool")) {
        const QRect rect = QRect(pressPos_, me->position().toPoint()).normalized();
        const bool snapshot = tool_ == "Snapshot Tool";
        QMetaObject::invokeMethod(
            this, [this, page, rect, snapshot] { SelectRect(page, rect, snapshot); },
            Qt::QueuedConnection);
      }
      pressPage_ = -1;
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

// Percent zooms keep their size; only fit modes depend on the viewport and need redrawing.
void TPdfReaderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (doc_ && (zoom_ == kZoomFitPage || zoom_ == kZoomFitWidth)) Relayout();
}

}  // namespace tl
