// Merging 100 ten-page PDFs with Pdfkiln, against `qpdf --empty --pages ... --` on the same
// files in the same run. The counters report both times and their ratio (Pdfkiln / qpdf).
#include "pdfkiln/lh_pdf_operate.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 100 files of ten A4 pages with a little text and line art each, made once.
struct Corpus {
  std::string dir;
  std::vector<std::string> files;

  Corpus() {
    // mkdtemp writes the unique name over the six X's in place, so the template has to be a
    // writable char array rather than a string literal; `dir` then keeps the created folder, and
    // the destructor removes it with all files in it.
    char tmpl[] = "/tmp/pdfkiln-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    for (int f = 0; f < 100; ++f) {
      std::string path = dir + "/report" + std::to_string(f) + ".pdf";
      // 595 x 842 points is A4 portrait; every file gets 10 such pages of 40 stroked rectangles,
      // each with one line of 9-point text.
      cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 595, 842);
      cairo_t* cr = cairo_create(s);
      cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, 9);
      for (int p = 0; p < 10; ++p) {
        for (int row = 0; row < 40; ++row) {
          // Rows are 18 points apart from y = 60, so the last row (39) spans 762 to 780 and stays
          // inside the 842-point page.
          double y = 60 + row * 18;
          cairo_rectangle(cr, 40, y, 515, 18);
          cairo_stroke(cr);
          cairo_move_to(cr, 44, y + 13);
          std::string line = "Report " + std::to_string(f) + " page " + std::to_string(p + 1) + " row " +
                             std::to_string(row) + "  1234.56  789.00";
          cairo_show_text(cr, line.c_str());
        }
        // cairo_show_page closes the page and starts the next on the same surface; the file itself
        // is completed when the surface is destroyed below.
        cairo_show_page(cr);
      }
      cairo_destroy(cr);
      cairo_surface_destroy(s);
      files.push_back(path);
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Function-local static: the 100 files are generated on the first call only, so later runs reuse
// them, and they are removed at program exit.
Corpus& Files() {
  static Corpus corpus;
  return corpus;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_Merge100TenPagePdfs(benchmark::State& state) {
  Corpus& c = Files();
  std::string ours = c.dir + "/merged-pdfkiln.pdf";
  std::string theirs = c.dir + "/merged-qpdf.pdf";
  // The qpdf command line is built once, outside the timed loop; each path is wrapped in single
  // quotes so the shell passes it as one argument.
  std::string command = "qpdf --empty --pages";
  for (const std::string& f : c.files) command += " '" + f + "'";
  command += " -- '" + theirs + "'";
  double oursTotal = 0, qpdfTotal = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    tl::pdfkiln::TLHPDFOperate op;
    for (const std::string& f : c.files) op.AddFile(f);
    if (!op.Merge(ours)) state.SkipWithError("merge failed");
    double mine = Seconds(t0);

    auto t1 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("qpdf failed");
    double peer = Seconds(t1);

    // Under manual time only the Pdfkiln merge counts as the iteration's time; the qpdf time
    // reaches the report only through the counters.
    state.SetIterationTime(mine);
    oursTotal += mine;
    qpdfTotal += peer;
  }
  double n = double(state.iterations());
  state.counters["pdfkiln_ms"] = 1000 * oursTotal / n;
  state.counters["qpdf_ms"] = 1000 * qpdfTotal / n;
  // A qpdf total of zero yields a ratio of 0 instead of a division by zero; for example, 2.0 s
  // against 1.0 s gives 2.
  state.counters["ratio_vs_qpdf"] = qpdfTotal > 0 ? oursTotal / qpdfTotal : 0;
}
BENCHMARK(BM_Merge100TenPagePdfs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
