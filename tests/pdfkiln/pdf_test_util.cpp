/*
 * Shared helpers for the pdfkiln tests. Cairo and Pango build test PDFs with known text and
 * outlines, and poppler and qpdf command-line tools are run through a shell to read page text,
 * page counts and check reports. Small file helpers and a TempDir that removes itself on
 * destruction keep each test's files apart. Pdfkiln opens the built library with dlopen and
 * resolves each export by name into a member function pointer.
 */
#include "pdf_test_util.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dlfcn.h>
#include <sys/wait.h>

namespace pdftest {

namespace fs = std::filesystem;

void MakePdf(const std::string& path, const std::vector<PageDef>& pages, const std::vector<OutlineDef>& outlines) {
  // The surface takes the first page's size, and pages.at(0) throws std::out_of_range on an empty
  // list. Every page sets its own size again before drawing.
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), pages.at(0).width, pages.at(0).height);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* fd = pango_font_description_from_string("Noto Sans CJK SC");
  pango_font_description_set_absolute_size(fd, 14 * PANGO_SCALE);
  pango_layout_set_font_description(layout, fd);
  for (const PageDef& p : pages) {
    cairo_pdf_surface_set_size(s, p.width, p.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 40, 40);
    pango_layout_set_text(layout, p.text.c_str(), -1);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    cairo_show_page(cr);
  }
  std::vector<int> ids;
  for (const OutlineDef& o : outlines) {
    // parent 0 means the root. Any other value is the 1-based position of an outline defined
    // earlier, and ids.at throws if it names a later one.
    int parent = o.parent == 0 ? CAIRO_PDF_OUTLINE_ROOT : ids.at(size_t(o.parent - 1));
    std::string link = "page=" + std::to_string(o.page);
    ids.push_back(cairo_pdf_surface_add_outline(s, parent, o.title.c_str(), link.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN));
  }
  pango_font_description_free(fd);
  g_object_unref(layout);
  cairo_destroy(cr);
  // The surface is finished before its status is read, so errors from writing the file show up in
  // the check.
  cairo_surface_finish(s);
  cairo_status_t st = cairo_surface_status(s);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo failed for " + path);
}

void MakeSimplePdf(const std::string& path, int pages, const std::string& prefix) {
  std::vector<PageDef> defs;
  for (int k = 1; k <= pages; ++k) defs.push_back({595, 842, prefix + " page " + std::to_string(k)});
  MakePdf(path, defs);
}

// Wraps the text in single quotes for the shell, turning each ' into '\'' so that any path passes
// as one word.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// stderr is discarded. The return value is the exit code, or -1 when popen fails or the command
// did not exit normally. stdout is stored even when the command fails.
int Shell(const std::string& command, std::string* out) {
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string PageText(const std::string& pdf, int page) {
  std::string range = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
  std::string out;
  Shell("pdftotext -q " + range + Quote(pdf) + " -", &out);
  return out;
}

int InfoPages(const std::string& pdf) {
  std::string out;
  if (Shell("pdfinfo " + Quote(pdf), &out) != 0) return -1;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Parses the number after "Pages:". Without that line, or when pdfinfo fails, the result is
    // -1.
    if (line.rfind("Pages:", 0) == 0) return std::atoi(line.substr(6).c_str());
  }
  return -1;
}

bool QpdfCheckClean(const std::string& pdf, std::string* report) {
  std::string out;
  int rc = Shell("qpdf --check " + Quote(pdf), &out);
  if (report) *report = out;
  // Clean means qpdf exits with 0 and prints no WARNING line.
  return rc == 0 && out.find("WARNING") == std::string::npos;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // Uses the error_code overload, so a path that cannot be examined counts as absent instead of
  // throwing.
  return fs::exists(path, ec);
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/pdfkiln-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access.
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are swallowed, since a destructor must not throw.
  fs::remove_all(dir_, ec);
}

std::string LibraryPath() {
  const char* env = std::getenv("TL_BINARY_DIR");
  // TL_BINARY_DIR from the environment wins when it is set and non-empty; otherwise the
  // compile-time value is used.
  std::string dir = env && *env ? env : TL_BINARY_DIR;
  return dir + "/Pdfkiln.dll";
}

Pdfkiln::Pdfkiln() {
  // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here and
  // error holds dlerror's text.
  handle = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = ::dlerror();
    return;
  }
// Pastes, for example, SplitPDF_ = reinterpret_cast<SplitPDFFn>(Symbol("SplitPDF")). A missing
// export leaves that member null.
#define PK_RESOLVE(name) name##_ = reinterpret_cast<name##Fn>(Symbol(#name))
  PK_RESOLVE(SplitPDF);
  PK_RESOLVE(MergePDF);
  PK_RESOLVE(AddWatermarkPDF);
  PK_RESOLVE(AddPageNumberPDF);
  PK_RESOLVE(GetPDFPageCount);
  PK_RESOLVE(BeginBookMark);
  PK_RESOLVE(ClearBookMark);
  PK_RESOLVE(AddBookMark);
  PK_RESOLVE(SaveBookMark);
  PK_RESOLVE(InitBookMark);
  PK_RESOLVE(GetBookCount);
  PK_RESOLVE(GetBookMark);
  PK_RESOLVE(FinBookMark);
  PK_RESOLVE(InitPrinter);
  PK_RESOLVE(CallBackPrinterDone);
  PK_RESOLVE(CheckPrinterBusy);
  PK_RESOLVE(AddPrinterTask);
  PK_RESOLVE(PDFPrintName);
  PK_RESOLVE(PDFLastError);
#undef PK_RESOLVE
}

Pdfkiln::~Pdfkiln() {
  if (handle) ::dlclose(handle);
}

// Returns null both when the library failed to load and when dlsym finds no such name.
void* Pdfkiln::Symbol(const char* name) const { return handle ? ::dlsym(handle, name) : nullptr; }

}  // namespace pdftest
