/*
 * Turns a text into Code 39 bar rectangles with libzint, leaving out zint's human-readable line.
 * The symbol is scaled so its full width maps to the requested width, and every bar spans the
 * requested height.
 */
#include "tenderloom/reports/engine/code39.h"

#include <zint.h>

#include <memory>

namespace tl::reports {

std::vector<Bar> Code39Bars(const std::string& text, double width, double height) {
  // The custom deleter frees the symbol on every path, including the throws below.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
  if (!s) throw EReportError("barcode: out of memory");
  s->symbology = BARCODE_CODE39;
  s->show_hrt = 0;  // the engine prints the text itself, in the report's font
  int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()));
  if (rc >= ZINT_ERROR) throw EReportError("barcode \"" + text + "\": " + s->errtxt);
  rc = ZBarcode_Buffer_Vector(s.get(), 0);
  if (rc >= ZINT_ERROR || !s->vector || s->vector->width <= 0)
    throw EReportError("barcode \"" + text + "\": " + s->errtxt);
  // For example, a symbol 100 zint units wide drawn into 50 mm gives sx 0.5, so a bar at x 10 with
  // width 2 becomes x 5 mm with width 1 mm.
  double sx = width / s->vector->width;
  std::vector<Bar> bars;
  for (zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
    bars.push_back({r->x * sx, 0, r->width * sx, height});
  return bars;
}

}  // namespace tl::reports
