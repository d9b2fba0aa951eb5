#pragma once
// TDesignCanvas: the report designer's drawing of a template. Each page's bands are stacked as
// the design lays them out (a caption strip above each band, the band at its design height), and
// each object is drawn where and as it prints, with the filled report's data (the engine's
// one-band sample: the first row of each dataset). Objects are selected with a click, moved by
// dragging (into another band too) and resized by the handle at their lower right corner; the
// arrow keys move the selection by half a millimetre, with Shift they resize it; Delete removes
// it. Every change is asked for through a signal; the designer applies it to the document and
// redraws.
#include <QWidget>
#include <vector>

#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/template_design.h"

namespace tl::reports {

class TDesignCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TDesignCanvas(QWidget* parent = nullptr);

  // The design to draw and, when there is one, the engine that evaluates its objects.
  void SetDesign(const TemplateDesign* design, ReportEngine* engine);
  // Lays the design out again and evaluates every band (after each change).
  void Rebuild();

  void Select(ObjectRef o);
  void SelectBand(BandRef b);
  ObjectRef Selected() const { return selected_; }
  BandRef SelectedBand() const { return band_; }
  // Where the last click in a band was, in millimetres from the band's left margin and top.
  QPointF LastBandPoint() const { return lastPoint_; }

  // Pixels per millimetre.
  double Scale() const { return scale_; }
  // Widget rectangles of an object, of a band's body and of a band's caption strip (empty when
  // there is none): for tests and for scrolling to the selection.
  QRect ObjectRect(ObjectRef o) const;
  QRect BandRect(BandRef b) const;
  QRect CaptionRect(BandRef b) const;
  // The sampled text an object shows (its raw text when it could not be evaluated).
  QString ShownText(ObjectRef o) const;

  QSize sizeHint() const override;

 signals:
  void objectSelected(tl::reports::ObjectRef o);
  void bandSelected(tl::reports::BandRef b);
  void geometryRequested(tl::reports::ObjectRef o, double left, double top, double width,
                         double height);
  void bandMoveRequested(tl::reports::ObjectRef o, tl::reports::BandRef to, double left,
                         double top);
  void deleteRequested(tl::reports::ObjectRef o);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  struct BandBox {
    BandRef ref;
    int captionTop = 0, top = 0, height = 0;  // pixels
    double pageLeftPx = 0;                    // the sheet's left edge
    std::vector<SampledObject> samples;
  };
  enum class Drag { None, Move, Resize };

  const BandBox* BoxOf(BandRef b) const;
  const BandBox* BoxAt(QPoint p) const;
  ObjectRef ObjectAt(QPoint p) const;
  QRectF ObjectRectF(const BandBox& box, const ReportObject& o) const;
  QRect HandleRect() const;
  void DrawObject(QPainter& p, const BandBox& box, size_t i) const;
  static double Snap(double mm);

  const TemplateDesign* design_ = nullptr;
  ReportEngine* engine_ = nullptr;
  std::vector<BandBox> boxes_;
  int width_ = 0, height_ = 0;
  double scale_ = 4.0;
  ObjectRef selected_;
  BandRef band_;
  QPointF lastPoint_;
  Drag drag_ = Drag::None;
  QPoint pressAt_;
  QRectF dragRect_;  // the dragged object's rectangle while dragging (pixels)
};

}  // namespace tl::reports
