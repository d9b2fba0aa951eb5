/*
 * Draws a prepared report page by page onto a cairo PDF surface and puts the file in place only
 * when every page is done. ExportPdf opens an AtomicFileWriter and points the surface at its
 * temporary path. For each page it sets the page size, paints an optional background, then draws
 * each item by kind: text with fill and frame through PangoText, pictures from a per-export cache,
 * barcodes from their prepared bars, and lines. Geometry is held in millimetres and converted to
 * points when drawn. On an exception the surface is finished and released, and the writer is not
 * committed.
 */
#include "tenderloom/reports/engine/pdf_export.h"

#include <cairo-pdf.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/reports/engine/pango_text.h"

namespace tl::reports {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// mgr is the first member, so the error pointer libjpeg passes back to error_exit can be cast to
// the whole struct to reach the jump target.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

cairo_surface_t* LoadJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Replaces libjpeg's default fatal-error exit with a jump back to the setjmp below, so a corrupt
  // file makes LoadJpeg return null.
  err.mgr.error_exit = [](j_common_ptr c) {
    longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
  };
  // It is volatile because it is assigned after setjmp, so after the longjmp it still holds the
  // last value stored.
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Asking for RGB output gives three bytes per pixel even for greyscale JPEGs, which the row copy
  // below relies on.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  int w = cinfo.output_width, h = cinfo.output_height;
  // Images over 100 million pixels are refused before a surface is allocated.
  if (w <= 0 || h <= 0 || static_cast<long>(w) * h > 100L * 1000 * 1000) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return nullptr;
  }
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* rp = row.data();
    int y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &rp, 1);
    // cairo RGB24 keeps each pixel as a native-order 32-bit word 0xXXRRGGBB, and rows are stride
    // bytes apart, which may be more than 4*w.
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      out[x] = 0xFF000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
  }
  // Tells cairo its pixel data was written directly.
  cairo_surface_mark_dirty(surface);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return surface;
}

// Loads each picture path once per export and owns the surfaces until it is destroyed, so a
// background repeated on every page is decoded once.
class Pictures {
 public:
  ~Pictures() {
    for (auto& [k, s] : cache_) cairo_surface_destroy(s);
  }
  cairo_surface_t* Get(const std::string& path) {
    auto f = cache_.find(path);
    if (f != cache_.end()) return f->second;
    cairo_surface_t* s = nullptr;
    // The format is chosen from the first bytes, not the file name: FF D8 selects JPEG and 0x89
    // 'P' selects PNG.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    unsigned char magic[8] = {};
    size_t got = probe ? std::fread(magic, 1, sizeof magic, probe) : 0;
    if (probe) std::fclose(probe);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8) {
      s = LoadJpeg(path);
    } else if (got >= 8 && magic[0] == 0x89 && magic[1] == 'P') {
      s = cairo_image_surface_create_from_png(path.c_str());
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
      }
    }
    // Unreadable, unknown and failed files all throw, and nothing is cached for that path.
    if (!s) throw EReportError("picture \"" + path + "\" cannot be read (PNG or JPEG expected)");
    cache_[path] = s;
    return s;
  }

 private:
  std::map<std::string, cairo_surface_t*> cache_;
};

// Scales the image to fill the box. With keepAspect it uses the smaller of the two scales and
// centres the image; for example, a 200x100 image in a 100x100 box gets scale 0.5 and is moved 25
// down.
void DrawPicture(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h,
                 bool keepAspect) {
  double iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
  double sx = w / iw, sy = h / ih;
  double ox = x, oy = y;
  if (keepAspect) {
    double k = std::min(sx, sy);
    ox += (w - iw * k) / 2;
    oy += (h - ih * k) / 2;
    sx = sy = k;
  }
  // Save and restore keep this translation and scale from reaching later items.
  cairo_save(cr);
  cairo_translate(cr, ox, oy);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Takes 0xRRGGBB, the same layout PangoText::Draw reads.
void SetColor(cairo_t* cr, unsigned c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

// Strokes only the sides that are switched on, in black at the frame's width in mm; square caps
// make the sides meet fully at the corners.
void DrawFrame(cairo_t* cr, const PreparedItem& it) {
  if (!it.frame.Any()) return;
  double x0 = it.x * kPtPerMm, y0 = it.y * kPtPerMm;
  double x1 = (it.x + it.w) * kPtPerMm, y1 = (it.y + it.h) * kPtPerMm;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, it.frame.width * kPtPerMm);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  if (it.frame.left) cairo_move_to(cr, x0, y0), cairo_line_to(cr, x0, y1);
  if (it.frame.right) cairo_move_to(cr, x1, y0), cairo_line_to(cr, x1, y1);
  if (it.frame.top) cairo_move_to(cr, x0, y0), cairo_line_to(cr, x1, y0);
  if (it.frame.bottom) cairo_move_to(cr, x0, y1), cairo_line_to(cr, x1, y1);
  // One stroke draws all the separate segments at once and clears the path.
  cairo_stroke(cr);
}

}  // namespace

// Throws EReportError for a report with no pages and for create or write failures, and rethrows
// anything thrown while drawing. When set, onPage gets the 1-based number of the page just
// finished and the total.
void ExportPdf(const PreparedReport& report, const std::string& path, const std::string& title,
               const std::function<void(int pagesDone, int pagesTotal)>& onPage) {
  if (report.pages.empty()) throw EReportError(path + ": the report has no pages to draw");
  // Drawn into a fresh temporary file beside `path` (the whole-file writer's, never one of a
  // fixed name a link could stand at) and renamed over it when whole.
  AtomicFileWriter out;
  std::string openError;
  if (!out.Open(path, &openError)) throw EReportError(path + ": cannot create the PDF file");
  const std::string tmp = out.TempPath();
  // The first page's size is the surface's initial size; each page sets its own size below.
  double w0 = report.pages.empty() ? 210 : report.pages[0].width;
  double h0 = report.pages.empty() ? 297 : report.pages[0].height;
  SurfacePtr surface(cairo_pdf_surface_create(tmp.c_str(), w0 * kPtPerMm, h0 * kPtPerMm),
                     cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw EReportError(path + ": cannot create the PDF file");
  if (!title.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tenderloom");
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> crHold(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = crHold.get();
  PangoText text;
  text.Bind(cr);  // the transformation stays the identity: user units are points throughout
  Pictures pictures;
  try {
    for (const PreparedPage& pg : report.pages) {
      // Set before anything is drawn on the page, because cairo's PDF surface applies a size
      // change to the page that starts after it.
      cairo_pdf_surface_set_size(surface.get(), pg.width * kPtPerMm, pg.height * kPtPerMm);
      if (!pg.background.empty())
        DrawPicture(cr, pictures.Get(pg.background), 0, 0, pg.width * kPtPerMm,
                    pg.height * kPtPerMm, false);
      for (const PreparedItem& it : pg.items) {
        double x = it.x * kPtPerMm, y = it.y * kPtPerMm, w = it.w * kPtPerMm, h = it.h * kPtPerMm;
        switch (it.kind) {
          case ObjectKind::Text:
            // 0xFFFFFFFF means no fill; any other value is painted as 0xRRGGBB under the text.
            if (it.fill != 0xFFFFFFFF) {
              SetColor(cr, it.fill);
              cairo_rectangle(cr, x, y, w, h);
              cairo_fill(cr);
            }
            text.Draw(cr, it);
            DrawFrame(cr, it);
            break;
          case ObjectKind::Picture:
            if (!it.picture.empty())
              DrawPicture(cr, pictures.Get(it.picture), x, y, w, h, it.keepAspect);
            DrawFrame(cr, it);
            break;
          case ObjectKind::Barcode: {
            cairo_set_source_rgb(cr, 0, 0, 0);
            // Keeps the height of the last bar drawn; the text then uses the part of the box below
            // that height.
            double barH = 0;
            for (const Bar& b : it.bars) {
              cairo_rectangle(cr, x + b.x * kPtPerMm, y + b.y * kPtPerMm, b.w * kPtPerMm,
                              b.h * kPtPerMm);
              barH = b.h;
            }
            // All bars are added as rectangles first and filled in one call.
            cairo_fill(cr);
            if (!it.text.empty()) {
              // A copy, so the item itself stays unchanged; the text is drawn centred on one line
              // under the bars.
              PreparedItem t = it;
              t.y = it.y + barH;
              t.h = it.h - barH;
              t.halign = HAlign::Center;
              t.wrap = false;
              text.Draw(cr, t);
            }
            break;
          }
          case ObjectKind::Line:
            SetColor(cr, it.color);
            cairo_set_line_width(cr, it.lineWidth * kPtPerMm);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + w, y + h);
            cairo_stroke(cr);
            break;
        }
      }
      // Ends this page; the next iteration starts a new page with its own size.
      cairo_show_page(cr);
      // The page number comes from the element's position in the pages vector.
      if (onPage)
        onPage(static_cast<int>(&pg - report.pages.data()) + 1,
               static_cast<int>(report.pages.size()));
    }
  } catch (...) {
    // Releases the context and finishes the surface before rethrowing, so nothing still writes to
    // the temporary file afterwards.
    crHold.reset();
    cairo_surface_finish(surface.get());
    surface.reset();
    throw;  // the writer removes its temporary file
  }
  crHold.reset();
  // Finishing flushes the PDF, and write errors only show in the status afterwards, so it is read
  // before the surface is released.
  cairo_surface_finish(surface.get());
  cairo_status_t st = cairo_surface_status(surface.get());
  surface.reset();
  if (st != CAIRO_STATUS_SUCCESS)
    throw EReportError(path + ": writing the PDF failed: " + cairo_status_to_string(st));
  // Only after a complete, error-free write is the temporary file renamed over path.
  if (!out.CommitWritten()) throw EReportError(path + ": cannot put the PDF in place");
}

}  // namespace tl::reports
