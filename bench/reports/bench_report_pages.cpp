// Pages per second of the report engine on one core: a bill report of about 500 pages
// (title, page header with page numbers, column header, one group per specialty, bordered
// rows, group footers and a summary) laid out in two passes and drawn to PDF.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"

namespace {

using namespace tl;
using namespace tl::reports;

// Every band is 180 mm wide, which is A4's 210 mm less the two 15 mm margins; the column cells add
// up to the same width (15+25+60+12+20+20+28). Only the name cell stretches with "grow", so a long
// name makes its row taller, and the "band" cells follow that row height. The group header starts
// a new group whenever Bill."专业" changes value, so rows with the same value must be adjacent.
const char* kTemplate = R"(<report name="分部分项工程量清单与计价表">
<page paper="A4" margin-left="15" margin-top="12" margin-right="15" margin-bottom="12">
<band type="page-header" height="8"><text name="PageNo" left="0" top="0" width="180" height="6" align="right">第[Page#]页 共[TotalPages#]页</text></band>
<band type="report-title" height="14"><text name="Title" left="0" top="0" width="180" height="12" size="16" bold="true" align="center">[工程名称]</text></band>
<band type="column-header" height="7">
<text left="0" top="0" width="15" height="7" frame="all" align="center">序号</text>
<text left="15" top="0" width="25" height="7" frame="all" align="center">项目编码</text>
<text left="40" top="0" width="60" height="7" frame="all" align="center">项目名称</text>
<text left="100" top="0" width="12" height="7" frame="all" align="center">单位</text>
<text left="112" top="0" width="20" height="7" frame="all" align="center">工程量</text>
<text left="132" top="0" width="20" height="7" frame="all" align="center">综合单价</text>
<text left="152" top="0" width="28" height="7" frame="all" align="center">合价</text>
</band>
<band type="group-header" name="G" height="7" condition='Bill."专业"'><text left="0" top="0" width="180" height="7" bold="true">[Bill."专业"]</text></band>
<band type="master-data" name="MasterData1" dataset="Bill" height="7">
<text left="0" top="0" width="15" height="7" frame="all" align="center" stretch="band">[Line#]</text>
<text left="15" top="0" width="25" height="7" frame="all" stretch="band">[Bill."编码"]</text>
<text left="40" top="0" width="60" height="7" frame="all" stretch="grow">[Bill."名称"]</text>
<text left="100" top="0" width="12" height="7" frame="all" align="center" stretch="band">[Bill."单位"]</text>
<text left="112" top="0" width="20" height="7" frame="all" align="right" stretch="band" number-format="0.000">[Bill."工程量"]</text>
<text left="132" top="0" width="20" height="7" frame="all" align="right" stretch="band" number-format="0.00">[Bill."单价"]</text>
<text left="152" top="0" width="28" height="7" frame="all" align="right" stretch="band" number-format="#,##0.00">[Bill."工程量" * Bill."单价"]</text>
</band>
<band type="group-footer" height="7"><text left="0" top="0" width="180" height="7" align="right" number-format="#,##0.00">小计：[SUM(Bill."工程量" * Bill."单价", MasterData1)]</text></band>
<band type="summary" height="8"><text left="0" top="0" width="180" height="7" align="right" number-format="#,##0.00">合计：[SUM(Bill."工程量" * Bill."单价")]</text></band>
<band type="page-footer" height="8"><text left="0" top="1" width="180" height="6" number-format="#,##0.00">本页小计：[SUM(Bill."工程量" * Bill."单价")]</text></band>
</page></report>)";

// The dataset has six fields, read by the template by name; all rows are made up front from the
// row index alone, so every run sees the same data.
MemTable Bill(int rows) {
  MemTable t;
  t.AddField("专业", FieldType::String, 20);
  t.AddField("编码", FieldType::String, 12);
  t.AddField("名称", FieldType::String, 200);
  t.AddField("单位", FieldType::String, 10);
  t.AddField("工程量", FieldType::Float);
  t.AddField("单价", FieldType::Float);
  const char* names[] = {"挖一般土方", "C30混凝土矩形柱", "现浇构件钢筋HRB400",
                         "M7.5水泥砂浆砌筑加气混凝土砌块墙",
                         "铝合金平开窗（含五金、玻璃、安装及塞缝）"};
  for (int i = 0; i < rows; ++i) {
    size_t r = t.Append();
    // i * 8 / rows splits the rows into eight contiguous runs, one per group: with 16000 rows,
    // rows 0–1999 give 0 and fall under 建筑工程, rows 2000–3999 give 1 and become 装饰工程1, and so on up
    // to 7.
    t.Set(r, 0, Value(i * 8 / rows == 0 ? "建筑工程" : "装饰工程" + std::to_string(i * 8 / rows)));
    t.Set(r, 1, Value("0101010" + std::to_string(10000 + i)));
    t.Set(r, 2, Value(std::string(names[i % 5]) + std::to_string(i)));
    t.Set(r, 3, Value(i % 3 ? "m3" : "t"));
    // Quantities cycle from 12.5 to 108.5 every 97 rows and prices from 356.25 to 386.25 every 31
    // rows, so the totals vary without any randomness.
    t.Set(r, 4, Value(12.5 + i % 97));
    t.Set(r, 5, Value(356.25 + i % 31));
  }
  return t;
}

void BM_BillReportToPdf(benchmark::State& state) {
  // The table and the template are built before the loop, so each iteration measures only Prepare
  // plus ExportPdf.
  MemTable bill = Bill(static_cast<int>(state.range(0)));
  ReportTemplate t = LoadTemplateText(kTemplate, "bench.fr3");
  std::string out = (std::filesystem::temp_directory_path() / "tl_bench_report.pdf").string();
  size_t pages = 0;
  for (auto _ : state) {
    // A new engine is made per iteration so no laid-out state carries over from one run to the
    // next; the parsed template is shared by all of them.
    ReportEngine e(t);
    e.SetDataset("Bill", &bill);
    e.SetVariable("工程名称", Value("杭州市某住宅小区一期工程"));
    PreparedReport r = e.Prepare();
    ExportPdf(r, out);
    pages += r.pages.size();
  }
  // `pages` is the per-iteration average. pages_per_s uses kIsRate, which divides the total pages
  // by elapsed time, and with UseRealTime that is wall-clock time.
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / state.iterations());
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  std::filesystem::remove(out);
}
// 16000 rows make about 500 pages.
BENCHMARK(BM_BillReportToPdf)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Same engine run as BM_BillReportToPdf but without ExportPdf, so the gap between the two results
// is the cost of drawing the pages to PDF.
void BM_LayoutOnly(benchmark::State& state) {
  MemTable bill = Bill(static_cast<int>(state.range(0)));
  ReportTemplate t = LoadTemplateText(kTemplate, "bench.fr3");
  size_t pages = 0;
  for (auto _ : state) {
    ReportEngine e(t);
    e.SetDataset("Bill", &bill);
    e.SetVariable("工程名称", Value("杭州市某住宅小区一期工程"));
    pages += e.Prepare().pages.size();
  }
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutOnly)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
