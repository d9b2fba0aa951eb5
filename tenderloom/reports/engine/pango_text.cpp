/*
 * Measures and draws report text items with one reusable pango layout per instance. Setup loads an
 * item's font, wrap width, alignment and text into that layout. Each distinct font description is
 * created once and kept in fonts_ until destruction. NeededHeight runs Setup only when its height
 * cache misses, so equal cells are shaped once; Draw always runs Setup and places the layout
 * inside the item's padded box. Bind takes the cairo target's settings before drawing and switches
 * hinting off again afterwards.
 */
#include "tenderloom/reports/engine/pango_text.h"

#include <algorithm>

namespace tl::reports {

namespace {

// Turns off glyph-metric and outline hinting so text sizes do not snap to device pixels, which
// keeps a measured height equal to the drawn one.
void NoHinting(PangoContext* ctx) {
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(ctx, fo);
  cairo_font_options_destroy(fo);
}

}  // namespace

PangoText::PangoText() {
  // A font map of our own per instance: render slots on other threads never share one.
  map_ = pango_cairo_font_map_new();
  ctx_ = pango_font_map_create_context(map_);
  // At 72 dpi one pango point is one cairo user unit, matching the kPtPerMm conversions.
  pango_cairo_context_set_resolution(ctx_, 72);
  NoHinting(ctx_);
  layout_ = pango_layout_new(ctx_);
}

PangoText::~PangoText() {
  for (auto& [k, f] : fonts_) pango_font_description_free(f);
  g_object_unref(layout_);
  g_object_unref(ctx_);
  g_object_unref(map_);
}

// Font descriptions are keyed by family, bold, italic and size in hundredths; for example, family
// F in bold at 10.5 pt gives the key F|b|1050.
void PangoText::Setup(const PreparedItem& it) {
  std::string key = it.font;
  key += it.bold ? "|b" : "|";
  key += it.italic ? "i|" : "|";
  key += std::to_string(static_cast<long>(it.size * 100));
  // The reference into the map lets a new entry be filled in place; a null value means the entry
  // was just created.
  PangoFontDescription*& fd = fonts_[key];
  if (!fd) {
    fd = pango_font_description_new();
    pango_font_description_set_family(fd, it.font.c_str());
    pango_font_description_set_weight(fd, it.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(fd, it.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_size(fd, static_cast<int>(it.size * PANGO_SCALE));
  }
  pango_layout_set_font_description(layout_, fd);
  // The wrapping width leaves out the padding on both sides and never goes below zero; for
  // example, a 20 mm box wraps at 18.8 mm, about 53.3 points.
  double inner = std::max(0.0, it.w - 2 * kPadX);
  if (it.wrap) {
    pango_layout_set_width(layout_, static_cast<int>(inner * kPtPerMm * PANGO_SCALE));
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  } else {
    // With width -1 there is no limit, so unwrapped text stays on one line apart from its own line
    // breaks; Draw places it within the box by an x offset.
    pango_layout_set_width(layout_, -1);
  }
  pango_layout_set_alignment(layout_, it.halign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                      : it.halign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout_, it.text.data(), static_cast<int>(it.text.size()));
}

double PangoText::NeededHeight(const PreparedItem& it) {
  // Empty text needs no height, not even padding.
  if (it.text.empty()) return 0;
  // Rows of a bill repeat their texts; the second layout pass repeats the first's.
  std::string key = std::to_string(static_cast<long>(it.w * 1000)) + "|" + it.font + "|" +
                    std::to_string(static_cast<long>(it.size * 100)) + (it.bold ? "b" : "") +
                    (it.italic ? "i" : "") + (it.wrap ? "w|" : "|") + it.text;
  // The key covers width in thousandths of a mm, font, size, style, wrap and the text, so items
  // that agree on all of these share one measurement.
  if (auto f = heights_.find(key); f != heights_.end()) return f->second;
  Setup(it);
  int w = 0, h = 0;
  pango_layout_get_size(layout_, &w, &h);
  // Pango units divided by PANGO_SCALE give points, and dividing by kPtPerMm gives mm, plus top
  // and bottom padding; for example, 28.35 pt of text is 10 mm, or 10.8 mm with padding.
  double mm = h / static_cast<double>(PANGO_SCALE) / kPtPerMm + 2 * kPadY;
  // The whole cache is dropped past 200000 entries to bound its memory.
  if (heights_.size() > 200000) heights_.clear();
  heights_.emplace(std::move(key), mm);
  return mm;
}

// Updating from the target can bring its font options, so hinting is switched off again and the
// layout is told its context changed.
void PangoText::Bind(cairo_t* cr) {
  pango_cairo_update_context(cr, ctx_);
  NoHinting(ctx_);
  pango_layout_context_changed(layout_);
}

void PangoText::Draw(cairo_t* cr, const PreparedItem& it) {
  if (it.text.empty()) return;
  Setup(it);
  int w = 0, h = 0;
  pango_layout_get_size(layout_, &w, &h);
  double tw = w / static_cast<double>(PANGO_SCALE), th = h / static_cast<double>(PANGO_SCALE);
  // Item geometry is in mm, converted to points; the start is the top-left corner inside the
  // padding.
  double x = (it.x + kPadX) * kPtPerMm, y = (it.y + kPadY) * kPtPerMm;
  double boxW = (it.w - 2 * kPadX) * kPtPerMm, boxH = (it.h - 2 * kPadY) * kPtPerMm;
  // Pango aligns wrapped text within its width. Unwrapped text is shifted here, and it moves left
  // of the box when wider than it.
  if (!it.wrap) {
    if (it.halign == HAlign::Center) x += (boxW - tw) / 2;
    if (it.halign == HAlign::Right) x += boxW - tw;
  }
  if (it.valign == VAlign::Center) y += (boxH - th) / 2;
  if (it.valign == VAlign::Bottom) y += boxH - th;
  // Only text that overflows its box needs a clip; most cells fit and skip the cost.
  bool clip = th > boxH + 2 * kPadY * kPtPerMm + 0.01 || (!it.wrap && tw > boxW + 0.01);
  // The clip is the full box including padding, and save and restore keep it from affecting later
  // drawing.
  if (clip) {
    cairo_save(cr);
    cairo_rectangle(cr, it.x * kPtPerMm, it.y * kPtPerMm, it.w * kPtPerMm, it.h * kPtPerMm);
    cairo_clip(cr);
  }
  // color is 0xRRGGBB; for example, 0x336699 gives 0.2, 0.4 and 0.6.
  cairo_set_source_rgb(cr, ((it.color >> 16) & 255) / 255.0, ((it.color >> 8) & 255) / 255.0,
                       (it.color & 255) / 255.0);
  // The layout's top-left corner goes at the current point.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
  if (clip) cairo_restore(cr);
}

}  // namespace tl::reports
