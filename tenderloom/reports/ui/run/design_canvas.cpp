/*
 * Draws a report template as a column of bands, each a caption strip above a white body the width
 * of its page. Each band's objects are painted from sampled engine data or, without an engine,
 * from their own text. Rebuild lays out boxes_ once per design change, and painting and every hit
 * test read those boxes, so Rebuild must run after the design changes and before the canvas is
 * painted or clicked. The canvas never edits the design: clicks select objects or bands, while
 * drags and arrow keys emit requests for a new geometry, another band or a deletion, in
 * millimetres snapped to half a millimetre.
 */
#include "tenderloom/reports/ui/run/design_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <cmath>
#include "tenderloom/base/qt_text.h"

namespace tl::reports {

namespace {

constexpr int kCaptionPx = 18;   // the caption strip above each band
constexpr int kMinBandPx = 8;    // a band of height 0 still takes clicks
constexpr int kPageGapPx = 24;   // between pages
constexpr int kHandlePx = 7;     // the resize handle
// Font sizes are in points and are turned into millimetres by this factor before scaling to
// pixels.
constexpr double kPtToMm = 0.3528;

using ::tl::Q;

// Reads c as 0xRRGGBB and ignores bits above the low 24; e.g. 0x1E5AD6 gives (30, 90, 214).
QColor Rgb(unsigned c) {
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The caption is the band kind, then the name, dataset and condition when each is set.
QString BandCaption(const Band& b) {
  QString kind;
  switch (b.kind) {
    case BandKind::ReportTitle:
      kind = "报表标题";
      break;
    case BandKind::PageHeader:
      kind = "页眉";
      break;
    case BandKind::ColumnHeader:
      kind = "列标题";
      break;
    case BandKind::GroupHeader:
      kind = "分组头";
      break;
    case BandKind::MasterData:
      kind = "主数据";
      break;
    case BandKind::DetailData:
      kind = "明细数据";
      break;
    case BandKind::GroupFooter:
      kind = "分组尾";
      break;
    case BandKind::Summary:
      kind = "报表合计";
      break;
    case BandKind::PageFooter:
      kind = "页脚";
      break;
  }
  QString s = kind;
  if (!b.name.empty()) s += " " + Q(b.name);
  if (!b.dataset.empty()) s += "：" + Q(b.dataset);
  if (!b.conditionText.empty()) s += "  条件 " + Q(b.conditionText);
  return s;
}

}  // namespace

// Keyboard focus is needed for arrow-key nudging and Delete. Without mouse tracking, move events
// arrive only while a button is held, which is when drags happen.
TDesignCanvas::TDesignCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("DesignCanvas");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xB0, 0xB0, 0xB0));
  setPalette(pal);
}

// The canvas keeps both pointers without owning them; they must stay valid until replaced by
// another SetDesign.
void TDesignCanvas::SetDesign(const TemplateDesign* design, ReportEngine* engine) {
  design_ = design;
  engine_ = engine;
  Rebuild();
}

// Layout in pixels: bands stack from y = 10, each with an 18 px caption, a body of at least 8 px,
// 2 px between bands and 24 px after each page. E.g. a 20 mm band at a scale_ of 3 has its caption
// at 10, its body from 28 to 88, and the next caption at 90.
void TDesignCanvas::Rebuild() {
  boxes_.clear();
  width_ = height_ = 0;
  if (design_ && design_->IsOpen()) {
    const ReportTemplate& t = design_->Template();
    int y = 10;
    for (size_t p = 0; p < t.pages.size(); ++p) {
      const ReportPageDesign& page = t.pages[p];
      // The canvas is as wide as the widest page plus 20 px, which leaves 10 px on each side of
      // the page.
      width_ = std::max(width_, int(std::ceil(page.width * scale_)) + 20);
      for (size_t b = 0; b < page.bands.size(); ++b) {
        BandBox box;
        box.ref = {int(p), int(b)};
        box.captionTop = y;
        box.top = y + kCaptionPx;
        box.height = std::max(kMinBandPx, int(std::lround(page.bands[b].height * scale_)));
        box.pageLeftPx = 10;
        if (engine_) {
          // DrawObject and ShownText read these samples by object index.
          box.samples = engine_->SampleBand(p, b);
        } else {
          // No data: the objects show their content as written.
          for (const ReportObject& o : page.bands[b].objects) {
            SampledObject s;
            // Without data, barcodes are shown as their written text, and x includes the page's
            // left margin.
            s.item.kind = o.kind == ObjectKind::Barcode ? ObjectKind::Text : o.kind;
            s.item.x = page.marginLeft + o.left;
            s.item.y = o.top;
            s.item.w = o.width;
            s.item.h = o.height;
            s.item.text = o.text;
            s.item.font = o.font;
            s.item.size = o.size;
            s.item.bold = o.bold;
            s.item.italic = o.italic;
            s.item.wrap = o.wrap;
            s.item.halign = o.halign;
            s.item.valign = o.valign;
            s.item.color = o.color;
            s.item.fill = o.fill;
            s.item.frame = o.frame;
            s.item.lineWidth = o.frame.width;
            box.samples.push_back(std::move(s));
          }
        }
        y = box.top + box.height + 2;
        boxes_.push_back(std::move(box));
      }
      y += kPageGapPx;
    }
    height_ = y;
  }
  // References to an object or band that the rebuilt design no longer has are cleared, so later
  // lookups don't reach missing items.
  if (!design_ || !design_->Object(selected_)) selected_ = {};
  if (!design_ || !design_->BandAt(band_)) band_ = {};
  // The widget follows the layout's size but never shrinks below 200×200.
  setMinimumSize(sizeHint());
  resize(sizeHint());
  update();
}

QSize TDesignCanvas::sizeHint() const {
  return QSize(std::max(width_, 200), std::max(height_, 200));
}

const TDesignCanvas::BandBox* TDesignCanvas::BoxOf(BandRef b) const {
  for (const BandBox& box : boxes_)
    if (box.ref == b) return &box;
  return nullptr;
}

// A band's hit area includes its caption strip. The 2 px gaps between bands and the gaps between
// pages belong to no band.
const TDesignCanvas::BandBox* TDesignCanvas::BoxAt(QPoint p) const {
  for (const BandBox& box : boxes_)
    if (p.y() >= box.captionTop && p.y() < box.top + box.height) return &box;
  return nullptr;
}

// Object coordinates are relative to the page's left margin and the band body's top, in
// millimetres; scale_ turns them into pixels.
QRectF TDesignCanvas::ObjectRectF(const BandBox& box, const ReportObject& o) const {
  const ReportPageDesign* page = design_->Page(box.ref.page);
  const double x = box.pageLeftPx + (page->marginLeft + o.left) * scale_;
  const double y = box.top + o.top * scale_;
  return QRectF(x, y, o.width * scale_, o.height * scale_);
}

QRect TDesignCanvas::ObjectRect(ObjectRef o) const {
  const BandBox* box = BoxOf(TemplateDesign::BandOf(o));
  const ReportObject* obj = design_ ? design_->Object(o) : nullptr;
  if (!box || !obj) return {};
  return ObjectRectF(*box, *obj).toAlignedRect();
}

QRect TDesignCanvas::BandRect(BandRef b) const {
  const BandBox* box = BoxOf(b);
  const ReportPageDesign* page = design_ ? design_->Page(b.page) : nullptr;
  if (!box || !page) return {};
  return QRect(int(box->pageLeftPx), box->top, int(std::lround(page->width * scale_)),
               box->height);
}

QRect TDesignCanvas::CaptionRect(BandRef b) const {
  const BandBox* box = BoxOf(b);
  const ReportPageDesign* page = design_ ? design_->Page(b.page) : nullptr;
  if (!box || !page) return {};
  return QRect(int(box->pageLeftPx), box->captionTop, int(std::lround(page->width * scale_)),
               kCaptionPx);
}

QString TDesignCanvas::ShownText(ObjectRef o) const {
  const BandBox* box = BoxOf(TemplateDesign::BandOf(o));
  if (!box || o.object < 0 || size_t(o.object) >= box->samples.size()) return {};
  return Q(box->samples[size_t(o.object)].item.text);
}

// A click in the caption strip picks no object, only the band through BoxAt.
ObjectRef TDesignCanvas::ObjectAt(QPoint p) const {
  const BandBox* box = BoxAt(p);
  if (!box || p.y() < box->top) return {};
  const Band* band = design_->BandAt(box->ref);
  // The last drawn is on top.
  for (size_t i = band->objects.size(); i-- > 0;) {
    QRectF r = ObjectRectF(*box, band->objects[i]);
    // Lines and thin objects are hard to hit: give them a few pixels.
    if (r.width() < 6) r.adjust(-3, 0, 3, 0);
    if (r.height() < 6) r.adjust(0, -3, 0, 3);
    if (r.contains(p)) return {box->ref.page, box->ref.band, int(i)};
  }
  return {};
}

// A kHandlePx square centred on the selected object's bottom-right corner; null when nothing is
// selected.
QRect TDesignCanvas::HandleRect() const {
  const QRect r = ObjectRect(selected_);
  if (r.isNull()) return {};
  return QRect(r.right() - kHandlePx / 2, r.bottom() - kHandlePx / 2, kHandlePx, kHandlePx);
}

// Selecting an object also selects its band. An invalid reference clears the object selection but
// leaves the band.
void TDesignCanvas::Select(ObjectRef o) {
  selected_ = design_ && design_->Object(o) ? o : ObjectRef{};
  if (selected_.Valid()) band_ = TemplateDesign::BandOf(selected_);
  update();
}

void TDesignCanvas::SelectBand(BandRef b) {
  band_ = design_ && design_->BandAt(b) ? b : BandRef{};
  selected_ = {};
  update();
}

// Rounds to the nearest half: 1.26 becomes 1.5, and 1.2 becomes 1.0.
double TDesignCanvas::Snap(double mm) {
  return std::round(mm * 2) / 2;
}

// A line is drawn as a diagonal from the top-left to the bottom-right of its rect, at least 1 px
// wide. A fill of 0xFFFFFFFF paints nothing and leaves the white body.
void TDesignCanvas::DrawObject(QPainter& p, const BandBox& box, size_t i) const {
  const Band* band = design_->BandAt(box.ref);
  const ReportObject& o = band->objects[i];
  const QRectF r = ObjectRectF(box, o);
  const PreparedItem* it = i < box.samples.size() ? &box.samples[i].item : nullptr;
  if (o.kind == ObjectKind::Line) {
    QPen pen(Rgb(o.color));
    pen.setWidthF(std::max(1.0, o.frame.width * scale_));
    p.setPen(pen);
    p.drawLine(r.topLeft(), r.bottomRight());
    return;
  }
  if (o.fill != 0xFFFFFFFF) p.fillRect(r, Rgb(o.fill));
  if (o.kind == ObjectKind::Picture) {
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(r);
    p.drawText(r, Qt::AlignCenter, "图片 " + Q(o.name));
  } else if (o.kind == ObjectKind::Barcode && it && !it->bars.empty()) {
    for (const Bar& bar : it->bars)
      p.fillRect(QRectF(r.left() + bar.x * scale_, r.top() + bar.y * scale_, bar.w * scale_,
                        bar.h * scale_),
                 Qt::black);
  }
  if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
    QFont f(Q(o.font));
    // E.g. 10 pt is 3.528 mm, which at a scale_ of 4 gives a 14 px font; tiny sizes still get at
    // least 1 px.
    f.setPixelSize(std::max(1, int(std::lround(o.size * kPtToMm * scale_))));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    p.setFont(f);
    p.setPen(Rgb(o.color));
    int flags = 0;
    flags |= o.halign == HAlign::Center  ? Qt::AlignHCenter
             : o.halign == HAlign::Right ? Qt::AlignRight
                                         : Qt::AlignLeft;
    flags |= o.valign == VAlign::Center   ? Qt::AlignVCenter
             : o.valign == VAlign::Bottom ? Qt::AlignBottom
                                          : Qt::AlignTop;
    if (o.wrap) flags |= Qt::TextWordWrap;
    // The text is inset by half a millimetre on each side.
    const QRectF inner = r.adjusted(0.5 * scale_, 0, -0.5 * scale_, 0);
    const std::string& text = it ? it->text : o.text;
    if (o.kind == ObjectKind::Barcode) {
      // A barcode's text is drawn only when the barcode has no bars.
      if (!it || it->bars.empty()) p.drawText(inner, flags, Q(text));
    } else {
      p.save();
      // Text is clipped to its rect plus 1 px, so long text doesn't spill over neighbouring
      // objects.
      p.setClipRect(r.adjusted(-1, -1, 1, 1));
      p.drawText(inner, flags, Q(text));
      p.restore();
    }
  }
  // Framed sides are drawn one by one. An unframed object gets a light dotted outline so it stays
  // visible.
  if (o.frame.Any()) {
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, o.frame.width * scale_));
    p.setPen(pen);
    if (o.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frame.top) p.drawLine(r.topLeft(), r.topRight());
    if (o.frame.right) p.drawLine(r.topRight(), r.bottomRight());
    if (o.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
  } else {
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1, Qt::DotLine));
    p.drawRect(r);
  }
}

void TDesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!design_ || !design_->IsOpen()) return;
  // The objects that ColumnOf returns for the selection get a light-blue background in their
  // bands. It is painted before the objects, so they are drawn on top of it.
  const std::vector<ObjectRef> column =
      selected_.Valid() ? design_->ColumnOf(selected_) : std::vector<ObjectRef>{};
  for (const BandBox& box : boxes_) {
    const ReportPageDesign* page = design_->Page(box.ref.page);
    const Band* band = design_->BandAt(box.ref);
    const double w = page->width * scale_;
    const QRectF caption(box.pageLeftPx, box.captionTop, w, kCaptionPx);
    // The selected band's caption is tinted blue.
    p.fillRect(caption, box.ref == band_ ? QColor(0xC9, 0xDA, 0xF8) : QColor(0xE8, 0xE8, 0xE8));
    p.setPen(Qt::black);
    QFont cf = font();
    cf.setPixelSize(12);
    p.setFont(cf);
    p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               BandCaption(*band) + QString("  (%1 mm)").arg(band->height));
    const QRectF body(box.pageLeftPx, box.top, w, box.height);
    p.fillRect(body, Qt::white);
    // The margins of the sheet.
    p.setPen(QPen(QColor(0x9A, 0xB8, 0xE0), 1, Qt::DashLine));
    // Dashed lines mark the left and right margins inside the body.
    const double ml = box.pageLeftPx + page->marginLeft * scale_;
    const double mr = box.pageLeftPx + (page->width - page->marginRight) * scale_;
    p.drawLine(QPointF(ml, body.top()), QPointF(ml, body.bottom()));
    p.drawLine(QPointF(mr, body.top()), QPointF(mr, body.bottom()));
    for (const ObjectRef& c : column)
      if (TemplateDesign::BandOf(c) == box.ref)
        p.fillRect(ObjectRectF(box, band->objects[size_t(c.object)]), QColor(0xDD, 0xEB, 0xFF));
    for (size_t i = 0; i < band->objects.size(); ++i) DrawObject(p, box, i);
  }
  if (selected_.Valid()) {
    QRectF r = ObjectRect(selected_);
    // During a drag the outline follows the pending rect. The object itself stays drawn at its
    // design position until a request changes the design.
    if (drag_ != Drag::None) r = dragRect_;
    p.setPen(QPen(QColor(0x1E, 0x5A, 0xD6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.fillRect(QRectF(r.right() - kHandlePx / 2.0, r.bottom() - kHandlePx / 2.0, kHandlePx,
                      kHandlePx),
               QColor(0x1E, 0x5A, 0xD6));
  }
}

// Press order: the selected object's resize handle wins, then any object under the pointer, then a
// band.
void TDesignCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() != Qt::LeftButton || !design_) return;
  const QPoint pos = e->position().toPoint();
  // The handle's hit area is 2 px larger on every side than the square that is drawn.
  if (selected_.Valid() && HandleRect().adjusted(-2, -2, 2, 2).contains(pos)) {
    drag_ = Drag::Resize;
  } else {
    const ObjectRef hit = ObjectAt(pos);
    if (hit.Valid()) {
      const bool changed = hit != selected_;
      Select(hit);
      // objectSelected fires only for a new selection; pressing the selected object again just
      // starts a move.
      if (changed) emit objectSelected(hit);
      drag_ = Drag::Move;
    } else if (const BandBox* box = BoxAt(pos)) {
      const ReportPageDesign* page = design_->Page(box->ref.page);
      // The click point in millimetres, relative to the left margin and the band body's top (a
      // caption click gives 0), snapped to half a millimetre.
      lastPoint_ = QPointF(
          Snap((pos.x() - box->pageLeftPx) / scale_ - page->marginLeft),
          Snap(std::max(0.0, double(pos.y() - box->top)) / scale_));
      SelectBand(box->ref);
      emit bandSelected(box->ref);
      drag_ = Drag::None;
      return;
    } else {
      drag_ = Drag::None;
      return;
    }
  }
  // Both kinds of drag measure from this press point against the object's rect at press time.
  pressAt_ = pos;
  dragRect_ = ObjectRect(selected_);
}

void TDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (drag_ == Drag::None || !selected_.Valid()) return;
  const QPointF d = e->position() - QPointF(pressAt_);
  const QRectF start = ObjectRect(selected_);
  // The pixel delta is snapped in millimetres and turned back into pixels, so the preview moves in
  // the same steps the release will request.
  const double dx = Snap(d.x() / scale_) * scale_, dy = Snap(d.y() / scale_) * scale_;
  if (drag_ == Drag::Move)
    dragRect_ = start.translated(dx, dy);
  else
    dragRect_ = QRectF(start.topLeft(), QSizeF(std::max(0.0, start.width() + dx),
                                               std::max(0.0, start.height() + dy)));
  update();
}

void TDesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (drag_ == Drag::None || !selected_.Valid()) {
    drag_ = Drag::None;
    return;
  }
  const Drag drag = drag_;
  drag_ = Drag::None;
  const QPointF d = e->position() - QPointF(pressAt_);
  // The release uses the same snapped delta. A drag under a quarter millimetre rounds to zero and
  // requests nothing.
  const double dx = Snap(d.x() / scale_), dy = Snap(d.y() / scale_);
  update();
  if (dx == 0 && dy == 0) return;
  const ReportObject o = *design_->Object(selected_);
  if (drag == Drag::Resize) {
    emit geometryRequested(selected_, o.left, o.top, std::max(0.0, o.width + dx),
                           std::max(0.0, o.height + dy));
    return;
  }
  // Moved: into the band under the object's new top edge when that is another band of the page.
  const BandBox* from = BoxOf(TemplateDesign::BandOf(selected_));
  const QRectF moved = QRectF(ObjectRect(selected_)).translated(dx * scale_, dy * scale_);
  // BoxAt also accepts the caption strip, so dropping the top edge over another band's caption
  // moves the object into that band at top 0.
  const BandBox* to = BoxAt(QPoint(int(moved.left()), int(std::floor(moved.top()))));
  // Only a different band of the same page takes the object. Any other drop, including on empty
  // space, is a plain move within the object's band, with the top kept at 0 or more.
  if (to && from && to->ref.page == from->ref.page && !(to->ref == from->ref)) {
    const double top = Snap(std::max(0.0, (moved.top() - to->top) / scale_));
    emit bandMoveRequested(selected_, to->ref, o.left + dx, top);
    return;
  }
  emit geometryRequested(selected_, o.left + dx, std::max(0.0, o.top + dy), o.width, o.height);
}

// Without a selection, every key goes to the base class.
void TDesignCanvas::keyPressEvent(QKeyEvent* e) {
  if (!selected_.Valid() || !design_) return QWidget::keyPressEvent(e);
  double dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Delete:
      emit deleteRequested(selected_);
      e->accept();
      return;
    case Qt::Key_Left:
      dx = -0.5;
      break;
    case Qt::Key_Right:
      dx = 0.5;
      break;
    case Qt::Key_Up:
      dy = -0.5;
      break;
    case Qt::Key_Down:
      dy = 0.5;
      break;
    default:
      return QWidget::keyPressEvent(e);
  }
  const ReportObject o = *design_->Object(selected_);
  // Shift resizes by half a millimetre per key instead of moving; the size and the top stay at 0
  // or more.
  if (e->modifiers() & Qt::ShiftModifier)
    emit geometryRequested(selected_, o.left, o.top, std::max(0.0, o.width + dx),
                           std::max(0.0, o.height + dy));
  else
    emit geometryRequested(selected_, o.left + dx, std::max(0.0, o.top + dy), o.width, o.height);
  e->accept();
}

}  // namespace tl::reports
