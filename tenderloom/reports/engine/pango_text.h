#pragma once
// PangoText: measures and draws text objects with pango over cairo. The layout pass and the
// PDF writer use the same font map settings (72 units per inch, no hinting), so a height
// measured while laying out is the height drawn.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <unordered_map>

#include "tenderloom/reports/engine/prepared_report.h"

namespace tl::reports {

constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kPadX = 0.6, kPadY = 0.4;  // mm between a text and its box

class PangoText {
 public:
  PangoText();
  ~PangoText();
  PangoText(const PangoText&) = delete;
  PangoText& operator=(const PangoText&) = delete;

  // Height in mm that the item's text needs at its width (padding included).
  double NeededHeight(const PreparedItem& item);
  // Takes the drawing target's settings once; Draw then reuses the shaping caches.
  void Bind(cairo_t* cr);
  // Draws the item's text inside its box; cairo's user unit is the point.
  void Draw(cairo_t* cr, const PreparedItem& item);

 private:
  void Setup(const PreparedItem& item);
  PangoFontMap* map_ = nullptr;
  PangoContext* ctx_ = nullptr;
  PangoLayout* layout_ = nullptr;
  std::unordered_map<std::string, PangoFontDescription*> fonts_;
  std::unordered_map<std::string, double> heights_;  // measured heights by key
};

}  // namespace tl::reports
