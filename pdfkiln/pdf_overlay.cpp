/*
 * Draws stamp text into a standalone PDF and converts text between UTF-8 and UTF-16.
 * RenderOverlayPdf reuses one pango layout and one font description for every text on every page,
 * drawing through cairo into a PDF stream that AppendToString collects in a string. With outline
 * set, OutlineText reopens those bytes with qpdf and puts a stroke prefix in front of each page's
 * content. The watermark helpers build the repeated line text and its nine y positions, and
 * FontFamilyAvailable asks fontconfig whether a family resolves to itself. The deleters let
 * unique_ptr release cairo, pango and glib objects on every exit, thrown ones included.
 */
#include "pdfkiln/pdf_overlay.h"

#include "pdfkiln/pdf_file_io.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Buffer.hh>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <strings.h>

namespace tl::pdfkiln {

namespace {

constexpr double kPi = 3.14159265358979323846;

// cairo's write callback: `closure` is the std::string handed to
// cairo_pdf_surface_create_for_stream, so the whole PDF builds up in that string; it always
// reports success.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDescDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

// Stroked letters keep the font and the Unicode map (unlike glyph outlines turned into paths):
// the text render mode of the overlay content is switched to "stroke" and the stroke colour set
// to the fill colour. cairo itself never sets a render mode, so one prefix per page is enough.
std::string OutlineText(const std::string& pdf, const OverlayStyle& style) {
  // `pdf` is a caller's string that lives until this function returns, and the document is
  // destroyed before then, which keeps OpenPdfMemory's rule that the bytes outlive the result.
  auto doc = OpenPdfMemory("overlay", pdf);
  char prefix[128];
  std::snprintf(prefix, sizeof prefix, "%.4f %.4f %.4f RG 1 Tr\n", style.red, style.green, style.blue);
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*doc).getAllPages()) {
    // The true argument puts the prefix in front of the page's existing content streams, so the
    // colour and render mode are already in force when cairo's text operators run.
    page.addPageContents(doc->newStream(prefix), true);
  }
  QPDFWriter w(*doc);
  w.setOutputMemory();
  w.write();
  // The written PDF lives in qpdf's buffer and is copied out byte for byte, so the string stays
  // valid after the writer and document are gone.
  std::shared_ptr<Buffer> buf = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

}  // namespace

bool FontFamilyAvailable(const std::string& family) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Substitution and defaults are applied before matching, as fontconfig expects; FcFontMatch then
  // returns a best face even when the family is absent, so a match alone proves nothing.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  bool found = false;
  if (match) {
    FcChar8* name = nullptr;
    // A matched face can list several family names (index 0, 1, ...); any one equal to the
    // request, ignoring case, counts as found.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) {
        found = true;
        break;
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

std::string RenderOverlayPdf(const std::vector<OverlayPage>& pages, const OverlayStyle& style) {
  if (pages.empty()) throw std::runtime_error("no overlay pages");
  std::string out;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(AppendToString, &out, pages[0].width, pages[0].height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create the overlay drawing surface");
  }
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
  std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_cairo_create_layout(cr.get()));
  std::unique_ptr<PangoFontDescription, FontDescDeleter> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), style.fontFamily.c_str());

  for (size_t i = 0; i < pages.size(); ++i) {
    const OverlayPage& page = pages[i];
    // Written with negations so that NaN fails too; sizes above 200000 points are refused.
    if (!(page.width > 0) || !(page.height > 0) || page.width > 200000 || page.height > 200000) {
      throw std::runtime_error("bad page size for the overlay");
    }
    // Must come before any drawing on the page, since it sets the size of the page about to be
    // drawn.
    cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
    cairo_set_source_rgba(cr.get(), style.red, style.green, style.blue, style.opacity);
    for (const OverlayText& t : page.texts) {
      if (t.text.empty()) continue;
      // A size of zero or below is drawn at 1 point; pango wants the absolute size in pango units.
      double size = t.size > 0 ? t.size : 1;
      pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
      pango_layout_set_font_description(layout.get(), font.get());
      pango_layout_set_text(layout.get(), t.text.c_str(), static_cast<int>(t.text.size()));
      // Pango places a layout by its top-left corner; moving up by the baseline puts the first
      // line's baseline on the caller's point.
      double baseline = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
      cairo_save(cr.get());
      // cairo's y axis runs downward; the caller's runs upward from the bottom edge.
      cairo_translate(cr.get(), t.x, page.height - t.y);
      // Negative because cairo's y runs down: a positive angle then turns counter-clockwise as the
      // page is seen, e.g. 45 becomes -π/4.
      cairo_rotate(cr.get(), -t.angle * kPi / 180.0);
      cairo_move_to(cr.get(), 0, -baseline);
      // The layout must be told about the current transformation before it is shown, or it is laid
      // out for the old one.
      pango_cairo_update_layout(cr.get(), layout.get());
      pango_cairo_show_layout(cr.get(), layout.get());
      cairo_restore(cr.get());
    }
    cairo_show_page(cr.get());
  }
  // The context holds a reference to the surface; it is released before finish so that finish
  // flushes the whole document into `out`.
  cr.reset();
  cairo_surface_finish(surface.get());
  // Write errors only show up once the surface is finished, so the status is checked again here.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot draw the overlay: ") +
                             cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  surface.reset();
  return style.outline ? OutlineText(out, style) : out;
}

std::u16string SpacedText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Any unit in the surrogate range carries the next unit with it before the blank. Example:
    // u"a😀b" (a, D83D, DE00, b) gives a, D83D, DE00, blank, b.
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
      out.push_back(u' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string WatermarkLine(const std::u16string& text) {
  std::u16string piece = SpacedText(text);
  if (piece.empty()) return piece;
  std::u16string line = piece;
  while (line.size() < 100) line += u"    " + piece;
  return line;
}

std::vector<double> WatermarkLineStarts(double pageHeight) {
  // Halves round to even, as the numbers of the original layout were computed.
  int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  long long h = std::llrint(pageHeight);
  std::fesetround(saved);
  long long step = h / 4;
  std::vector<double> ys;
  // Example: a 841.89-point page gives h 842 and step 210, so y = 10, 220, 430, 640, 850, -200,
  // -410, -620, -830.
  for (int k : {0, 1, 2, 3, 4, -1, -2, -3, -4}) ys.push_back(10.0 + double(k * step));
  return ys;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      // The lead byte keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4. Example: C3 A9 gives
      // 0x03, then (0x03 << 6) | 0x29 = 0xE9 (é).
      char32_t v = c & (0xFF >> (len + 1));
      for (size_t k = 1; ok && k < len; ++k) {
        unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (cc & 0x3F);
      }
      // Refuses overlong 3- and 4-byte forms, values past U+10FFFF and encoded surrogates.
      if (ok && ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
                 (v >= 0xD800 && v <= 0xDFFF))) {
        ok = false;
      }
      if (ok) {
        cp = v;
      } else {
        // Only the lead byte becomes U+FFFD; the loop then meets each continuation byte on its
        // own, and each of those also becomes U+FFFD.
        len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Example: U+1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 =
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate followed by a low one joins into one code point; any other surrogate, lone
    // or out of order, becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace tl::pdfkiln
