/*
 * Applies watermark texts to report output in two ways. The shared base holds the texts and
 * settings and checks, in order, that the PDF exists, that the library file exists and that a text
 * was added. The PDF variant loads the library for one call and stamps the first text. The picture
 * variant draws the first two texts with Pango onto a white Cairo surface and writes it as a JPEG
 * through WriteJpeg.
 */
#include "tenderloom/reports/report_watermarks.h"

#include <cairo.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "pdfkiln/pdfkiln.h"
#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/base/dyn_lib.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::u8path(path), ec);
}

// Windows colours are 0x00BBGGRR.
void SetWindowsColour(cairo_t* cr, uint32_t c) {
  // Red is the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

bool WriteJpeg(cairo_surface_t* s, const std::string& path, std::string& error) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // A fresh temporary file beside `path` (the whole-file writer's: never one of a fixed name a
  // link could stand at), renamed over it when whole.
  AtomicFileWriter out;
  FILE* f = out.Open(path) ? std::fopen(out.TempPath().c_str(), "wb") : nullptr;
  if (!f) {
    error = "无法写入文件 " + path;
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    // In CAIRO_FORMAT_RGB24 each pixel is a native 32-bit word with red in bits 16 to 23, green in
    // 8 to 15 and blue in 0 to 7; the top byte is unused, so three bytes per pixel are copied.
    const auto* px = reinterpret_cast<const uint32_t*>(data + cinfo.next_scanline * stride);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = (px[x] >> 16) & 0xFF;
      row[x * 3 + 1] = (px[x] >> 8) & 0xFF;
      row[x * 3 + 2] = px[x] & 0xFF;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const bool ok = std::fclose(f) == 0;
  // The temporary file is only renamed over path when both fclose and the commit succeed.
  if (!ok || !out.CommitWritten()) {
    error = "无法写入文件 " + path;
    return false;
  }
  return true;
}

}  // namespace

TReportWatermarks::TReportWatermarks(IUserIO& io, WatermarkSettings settings)
    : io_(io), settings_(std::move(settings)) {}

std::string TReportWatermarks::LibraryPath() const {
  return settings_.libraryPath.empty() ? LibraryPathInBinaryDir("Pdfkiln.dll")
                                       : settings_.libraryPath;
}

bool TReportWatermarks::CheckPDF(const std::string& pdfFile) {
  if (FileExists(pdfFile)) return true;
  io_.Inform("添加水印码失败，PDF文件不存在", "提示", MsgKind::Warning);
  return false;
}

bool TReportWatermarks::CheckLibrary() {
  if (FileExists(LibraryPath())) return true;
  io_.Inform("添加水印码失败，缺少Pdfkiln.dll", "提示", MsgKind::Warning);
  return false;
}

bool TReportWatermarks::CanExecute(const std::string& pdfFile) {
  // The short-circuit order means at most one message; an empty text list fails without any
  // message.
  return CheckPDF(pdfFile) && CheckLibrary() && HasTexts();
}

void TPDFReportWatermarks::Execute(const std::string& pdfFile) {
  if (!CanExecute(pdfFile)) return;
  DynLib lib;  // unloaded when this ends, whatever happened
  if (!lib.Load(LibraryPath())) {
    io_.Inform("加载Pdfkiln.dll失败\n" + lib.error(), "提示", MsgKind::Warning);
    return;
  }
  // PDFLastError is optional: when it is absent, a refused stamp is told with the fixed text.
  auto lastError = reinterpret_cast<const char* (*)()>(lib.Symbol("PDFLastError"));
  bool ok = true;
  if (settings_.PDFConfig) {
    auto fn = reinterpret_cast<decltype(&AddWatermarkPDF)>(lib.Symbol("AddWatermarkPDF"));
    if (!fn) {
      io_.Inform("加载Pdfkiln.dll失败", "提示", MsgKind::Warning);
      return;
    }
    // texts_.front() is valid here because CanExecute has already required at least one text.
    ok = fn(pdfFile.c_str(), texts_.front().c_str(), 20, settings_.WaterColorValue) != 0;
  } else {
    using ExFn = PdfkilnBool (*)(const char*, const char*, int32_t, int32_t, int32_t);
    auto fn = reinterpret_cast<ExFn>(lib.Symbol("AddWatermarkPDFEx"));
    if (!fn) return;  // the library offers no coloured stamp: no watermark
    ok = fn(pdfFile.c_str(), texts_.front().c_str(), 20, settings_.WaterColorValue,
            static_cast<int32_t>(settings_.WaterPrintColor)) != 0;
  }
  if (!ok) {
    std::string why = lastError ? lastError() : "";
    io_.Inform(why.empty() ? "添加水印码失败" : why, "提示", MsgKind::Warning);
  }
}

void TImageReportWatermarks::Execute(const std::string& pictureFile) {
  // This path does not call CanExecute, so neither the file nor the library is checked.
  if (texts_.size() < 2) {
    io_.Inform("添加水印码失败", "提示", MsgKind::Warning);
    return;
  }
  const int wd = std::max(Width, 1), ht = std::max(Height, 1);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, wd, ht), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  SetWindowsColour(cr.get(), settings_.WaterPrintColor);

  const int lineGap = 200;
  const double angle = 45;
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(
      pango_cairo_create_layout(cr.get()), g_object_unref);
  PangoFontDescription* fd = pango_font_description_from_string("Noto Serif CJK SC");
  pango_font_description_set_absolute_size(fd, 20 * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), fd);
  pango_font_description_free(fd);
  auto measure = [&](const std::string& s, int& w, int& h) {
    pango_layout_set_text(layout.get(), s.c_str(), -1);
    pango_layout_get_pixel_size(layout.get(), &w, &h);
  };
  int w1 = 0, w2 = 0, h = 0, ignored = 0;
  // The height of one CJK glyph at the 20-pixel size sets the line height h.
  measure("我", ignored, h);
  measure(texts_[0], w1, ignored);
  measure(texts_[1], w2, ignored);
  const int w = std::max(w1, w2), wmin = std::min(w1, w2);
  // If both texts measure zero width, nothing is drawn and a plain white picture is written.
  if (w > 0) {
    std::string u1 = texts_[0] + std::string(12, ' ');
    std::string u2 = texts_[1] + std::string(12, ' ');
    // The shorter text is padded toward the longer: widths 300 and 200 give pad = ceil(100 / 10) =
    // 10 spaces on the second text.
    const int pad = static_cast<int>(std::ceil((w - wmin) / 10.0));
    (w1 == w ? u2 : u1) += std::string(pad, ' ');
    // Enough copies to span the width: a 1000-pixel picture with w = 300 repeats each unit
    // ceil(3.33) = 4 times.
    const int n = static_cast<int>(std::ceil(static_cast<double>(wd) / w));
    std::string l1, l2;
    for (int i = 0; i < n; ++i) {
      l1 += u1;
      l2 += u2;
    }
    const double s = std::sin(angle * M_PI / 180);
    // Rows are counted along the slant: with ht = 1000, h = 27 and lineGap 200, 1000 / 0.7071 /
    // 227 ≈ 6.23 gives 7 rows.
    const int rows = static_cast<int>(std::ceil(ht / s / (lineGap + h)));
    auto draw = [&](const std::string& line, double y) {
      cairo_save(cr.get());
      cairo_translate(cr.get(), 0, y);
      // The negative angle turns the text upward to the right from its starting point on the left
      // edge.
      cairo_rotate(cr.get(), -angle * M_PI / 180);
      pango_layout_set_text(layout.get(), line.c_str(), -1);
      cairo_move_to(cr.get(), 0, 0);
      pango_cairo_show_layout(cr.get(), layout.get());
      cairo_restore(cr.get());
    };
    for (int i = 0; i < rows; ++i) {
      // Within each row the two lines are h apart in the slanted frame, and dividing by sin 45°
      // gives the vertical offset: row 1 of the first text starts at y = ceil(227 / 0.7071) = 322.
      draw(l1, std::ceil((lineGap + h) * i / s));
      draw(l2, std::ceil((h + (lineGap + h) * i) / s));
    }
  }
  // The flush makes the drawing visible in the surface's data before WriteJpeg reads that data
  // directly.
  cairo_surface_flush(surface.get());
  std::string error;
  if (!WriteJpeg(surface.get(), pictureFile, error)) io_.Inform(error, "提示", MsgKind::Error);
}

}  // namespace tl::reports
