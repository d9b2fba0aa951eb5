// Printing every bid form of a project to PDF one by one, the way the report menu runs one form,
// against the same forms as one batch (the batch form's PDF output), measured in the same run.
//
// The program folder is the shipped one (bin/data: grid layouts, Config.ini, the report folders),
// in bid mode, so the forms are the 投标报表 folder's. The project is made through the session
// as a user makes one: one unit with one 建筑 specialty whose bill holds
// TL_BENCH_FORMS_ROWS (default 2,000) rows, a division row before every 50 bill items.
//
// One by one: for each form, what the menu item does under its window — the open node written
// to the working files (PrepareSessionForReport), the form run over every specialty in preview
// mode (PrintReportByName, mode 1), its pages written to a PDF in a run folder of its own as the
// preview does before showing it, and the node reloaded (RestoreSessionAfterReport).
// Batch: the same forms ticked in the batch form's state and printed by PrintAll into one
// merged, watermarked PDF, framed as the 报表输出 command frames it.
//
// The forms are those the report menu offers (IsReportFileAvailable) that run without a file the
// user imports (the explanation report wants its PDF). Counters: forms, ours_s (one by one),
// batch_s, ratio = one by one / batch.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/bench_support.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/print_all.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/run_folder.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/report_menu.h"
#include "tests/common/scripted_user_io.h"

namespace fs = std::filesystem;
using namespace tl;
using namespace tl::reports;

namespace {

[[noreturn]] void Die(const std::string& why) { tl::bench::Die("bench_report_forms", why); }
using tl::bench::EnvInt;
using tl::bench::Seconds;

std::string Said(const ScriptedUserIO& io) {
  std::string all;
  for (const auto& m : io.shown) all += m.caption + ": " + m.text + "; ";
  return all;
}

// The preview's output without its window: the pages written to a PDF in a run folder of its
// own under the cache folder, removed afterwards (the reader would show it in between).
class PdfPreview : public IReportPresenter {
 public:
  explicit PdfPreview(std::string cacheRoot) : cacheRoot_(std::move(cacheRoot)) {}
  void ShowDesigner(ReportEngine&, const std::string&) override { Die("designer asked for"); }
  void ShowPreview(PreparedReport pages, const std::string& reportName, bool) override {
    std::string error;
    auto folder = TRunFolder::Make(cacheRoot_ + "报表预览/", &error);
    if (!folder) Die("preview folder: " + error);
    const std::string pdf = folder->Path() + reportName + ".pdf";
    ExportPdf(pages, pdf, reportName);
    pagesWritten += pages.pages.size();
  }
  void Print(PreparedReport, const std::string&) override { Die("print asked for"); }
  size_t pagesWritten = 0;

 private:
  std::string cacheRoot_;
};

void SetCell(TreeListNode& row, const TreeList& grid, const char* caption, const std::string& v) {
  const int c = grid.FindColumnByCaption(caption);
  if (c < 0) Die(std::string("bill grid has no column ") + caption);
  row.SetText(size_t(c), v);
}

void SetInfo(TProjectSession& s, const std::string& var, const std::string& value) {
  TreeList& info = *s.Grid("TreeList_ProjectInfo");
  const int varCol = info.FindColumnByCaption("变量");
  const int valueCol = info.FindColumnByCaption("内容");
  if (varCol < 0 || valueCol < 0) Die("project information grid without 变量/内容");
  for (TreeListNode* n : info.PreOrder())
    if (n->Text(size_t(varCol)) == var) {
      n->SetText(size_t(valueCol), value);
      return;
    }
}

struct World {
  std::string root, app, cache;
  std::unique_ptr<AppContext> ctx;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> fees;  // as the project window keeps it
  std::vector<std::string> forms;

  World() {
    root = (fs::temp_directory_path() / ("tl_bench_forms_" + std::to_string(::getpid()))).string();
    fs::remove_all(root);
    app = root + "/app/";
    cache = root + "/cache/";
    fs::create_directories(app);
    fs::create_directories(cache);
    const fs::path data = fs::path(TL_BINARY_DIR) / "data";
    for (const auto& e : fs::directory_iterator(data)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("setinfo", 0) == 0) continue;  // the edition is set below: bid mode
      fs::copy(e.path(), fs::u8path(app) / e.path().filename(), fs::copy_options::recursive);
    }
    ctx = std::make_unique<AppContext>(app, cache);
    ctx->LoadAppSettings();
    ctx->setInfo.TenderSide = false;
    fs::create_directories(ctx->TempDir());
    BuildProject(EnvInt("TL_BENCH_FORMS_ROWS", 2000));
    for (const auto& e : fs::directory_iterator(fs::u8path(app + "投标报表/"))) {
      const std::string file = e.path().filename().string();
      if (file.size() < 4 || file.substr(file.size() - 4) != ".fr3") continue;
      const std::string name = file.substr(0, file.size() - 4);
      if (!IsReportFileAvailable(app, e.path().string())) continue;
      if (BuilderOfReport(*s, name, -1, false) == ReportBuilder::ExplanationReport) continue;
      forms.push_back(name);
    }
    std::sort(forms.begin(), forms.end(), ReportNameLess);
    if (forms.empty()) Die("no forms in " + app + "投标报表/");
  }
  ~World() {
    fees.reset();
    if (s) s->ClearWorkingFiles();
    s.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void BuildProject(int rows) {
    TPrjAttri attri;
    attri.ProjectName = "滨江学校教学楼工程";
    s = OpenProjectWindow(*ctx, io, nullptr, &attri, "", "");
    if (!s) Die("new project: " + Said(io));
    fees = std::make_unique<TFeeCache>(*s);
    fees->Install();
    SetInfo(*s, "Prj_ProjectName", "滨江学校教学楼工程");
    SetInfo(*s, "Prj_BuildCompany", "滨江区教育局");
    SetInfo(*s, "Prj_BidderCompany", "钱塘建设集团有限公司");
    SetInfo(*s, "Prj_BidderPrice", "7654321.5");
    TProjectNode* unit = s->NewUnitNode();
    if (!unit) Die("new unit: " + Said(io));
    s->Tree.focused = unit;
    TProjectNode* specialty = s->NewSpecialtyNode(1);
    if (!specialty) Die("new specialty: " + Said(io));
    s->Tree.focused = specialty;
    TreeList& bill = *s->Grid("TreeList_Section");
    s->GridBinder->SetTreeList(&bill);  // the bill page is the one in use, as after typing it
    const char* names[] = {"挖一般土方", "C30混凝土矩形柱", "现浇构件钢筋HRB400",
                           "M7.5水泥砂浆砌筑加气混凝土砌块墙",
                           "铝合金平开窗（含五金、玻璃、安装及塞缝）"};
    int item = 0;
    for (int r = 0; r < rows; ++r) {
      TreeListNode* row = s->AppendRow(bill);
      if (r % 51 == 0) {
        SetCell(*row, bill, "项目名称", "分部" + std::to_string(r / 51 + 1));
        continue;
      }
      ++item;
      const double quantity = 12.5 + item % 97;
      const double price = 356.25 + item % 31;
      SetCell(*row, bill, "类别", "9");
      SetCell(*row, bill, "项目编码", std::to_string(10101001001LL + item));
      SetCell(*row, bill, "项目名称", std::string(names[item % 5]) + std::to_string(item));
      SetCell(*row, bill, "计量单位", item % 3 ? "m3" : "t");
      SetCell(*row, bill, "工程量", std::to_string(quantity));
      SetCell(*row, bill, "综合单价(元)", std::to_string(price));
      char sum[32];
      std::snprintf(sum, sizeof sum, "%.2f", quantity * price);
      SetCell(*row, bill, "合价(元)", sum);
    }
    s->SectionModified = true;
    for (TProjectNode* n : s->Tree.PreOrder()) fees->CollectNodeFees(n);
    if (!PrepareSessionForReport(*s)) Die("working files: " + s->LastError());
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// Every form as the report menu runs one.
double OneByOne(World& w, size_t& ran, size_t& pages) {
  PdfPreview preview(w.cache);
  ReportServices services;
  services.presenter = &preview;
  ran = 0;
  const double t = Seconds([&] {
    for (const std::string& name : w.forms) {
      if (!PrepareSessionForReport(*w.s)) Die("working files: " + w.s->LastError());
      const std::vector<std::string> ids = AllSpecialtyIds(*w.s);
      if (PrintReportByName(*w.s, w.io, services, name, 1, &ids, -1, false)) ++ran;
      RestoreSessionAfterReport(*w.s);
    }
  });
  pages = preview.pagesWritten;
  return t;
}

// The same forms as one batch into one PDF, as 报表输出 runs it.
double Batch(World& w, size_t& ran) {
  PdfPreview preview(w.cache);
  BatchEnvironment env;
  env.io = &w.io;
  ran = 0;
  env.runReport = [&](const std::string& name, int mode, const std::vector<std::string>* list,
                      int level, const ReportServices& services) {
    const bool ok = PrintReportByName(*w.s, w.io, services, name, mode, list, level, false);
    if (ok) ++ran;
    return ok;
  };
  env.presenter = &preview;
  env.cacheRoot = w.cache;
  env.threadReportIni = w.app + "threadreport.ini";
  env.timeOut = w.ctx->settings.TimeOut;
  env.watermark.PDFConfig = w.ctx->settings.PDFConfig;
  env.watermark.WaterColorValue = static_cast<int>(w.ctx->settings.WaterColorValue);
  env.watermark.WaterPrintColor = static_cast<uint32_t>(w.ctx->settings.WaterPrintColor);
  env.watermark.libraryPath = std::string(TL_BINARY_DIR) + "/Pdfkiln.dll";
  env.pdfkilnPath = std::string(TL_BINARY_DIR) + "/Pdfkiln.dll";
  WatermarkSource src;
  src.tenderMode = false;
  src.projectName = w.s->Tree.Root()->text;
  env.watermarkText = PdfWatermarkText(src);
  const std::string target = w.cache + "批量.PDF";
  bool ok = false;
  const double t = Seconds([&] {
    if (!PrepareSessionForReport(*w.s)) Die("working files: " + w.s->LastError());
    TPrintAllSet set(w.s->Tree, BatchFolderChoice{w.app, false, false, 0}, 0);
    for (auto& r : set.Reports)
      r.ticked = std::find(w.forms.begin(), w.forms.end(), r.name) != w.forms.end();
    ok = set.PrintAll(env, target);
    RestoreSessionAfterReport(*w.s);
  });
  if (!ok) Die("batch failed: " + Said(w.io));
  std::error_code ec;
  fs::remove(fs::u8path(target), ec);
  return t;
}

void BM_FormsOneByOneVsBatch(benchmark::State& state) {
  World& w = TheWorld();
  double ours = 0, batch = 0;
  size_t ranOne = 0, ranBatch = 0, pages = 0;
  for (auto _ : state) {
    const double o = OneByOne(w, ranOne, pages);
    const double b = Batch(w, ranBatch);
    if (ranOne != ranBatch) Die("one by one ran " + std::to_string(ranOne) + " forms, the batch " +
                                std::to_string(ranBatch) + ": " + Said(w.io));
    ours += o;
    batch += b;
    state.SetIterationTime(o);
  }
  if (!w.io.shown.empty()) Die("messages: " + Said(w.io));
  const double n = double(state.iterations());
  state.counters["forms"] = double(ranOne);
  state.counters["pages"] = double(pages);
  state.counters["ours_s"] = ours / n;
  state.counters["batch_s"] = batch / n;
  state.counters["ratio"] = ours / batch;
}

}  // namespace

BENCHMARK(BM_FormsOneByOneVsBatch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// For a profiler: TL_BENCH_FORMS_PROFILE=one or =batch runs only that path
// (TL_BENCH_FORMS_RUNS times, default 1) and prints each run's seconds, no peer.
int main(int argc, char** argv) {
  if (const char* only = std::getenv("TL_BENCH_FORMS_PROFILE"); only && *only) {
    World& w = TheWorld();
    const std::string which = only;
    for (int i = 0, n = EnvInt("TL_BENCH_FORMS_RUNS", 1); i < n; ++i) {
      size_t ran = 0, pages = 0;
      const double t = which == "batch" ? Batch(w, ran) : OneByOne(w, ran, pages);
      std::printf("%s: %zu forms in %.3f s\n", which.c_str(), ran, t);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
