#pragma once
// A QApplication for the window tests and small helpers: a PDF made with cairo, the session
// test folder (program folder with layouts and tabs), copying a work folder aside and back.
#include <cairo-pdf.h>
#include <cairo.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/shared_qapp.h"
#include "../session/session_env.h"

namespace tl::test {

inline QApplication& App() { return SharedApp("childwin_tests"); }

// A PDF of `pages` pages, each with one line of text.
inline void MakePdf(const std::string& path, int pages, const char* text = "Explanation") {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 300, 200);
  cairo_t* cr = cairo_create(s);
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 20, 50);
    cairo_set_font_size(cr, 18);
    cairo_show_text(cr, text);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Copies every entry of `from` into `to` (created), replacing.
inline void CopyFolder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace tl::test
