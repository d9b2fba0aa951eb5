// Importing the tables of a large synthetic project (bench/gen) from the in-memory source, under
// the shipped column configurations, against copying the same section files, measured in the
// same run.
//
// Size: TL_BENCH_IMPORT_UNITS x TL_BENCH_IMPORT_SPECIALTIES x TL_BENCH_IMPORT_ROWS (defaults
// 20 x 6 x 500). The source holds the rows the generator wrote: every specialty's bill items
// and fee row, every unit's fee row. Each iteration the peer copies the section files into a
// fresh folder, then ours imports into those copies: every specialty (TImportSingle, tender
// side), every unit (TImportMonomial) and the whole project (TImportProject).
// Counters: ours_s / peer_s seconds per run, ratio = ours / peer, rows = source rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/bench_project.h"
#include "bench/import/import_targets.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

using bench::ImportTarget;
using bench::Seconds;

struct World {
  bench::ScratchFolder scratch{"tl_bench_import"};
  std::string root = scratch.path, source = root + "/source";
  std::vector<ImportTarget> targets;
  size_t rows = 0;
  World() {
    const bench::TGenResult gen =
        bench::GenerateOrDie("bench_import", source, bench::SizeFromEnv("TL_BENCH_IMPORT"));
    targets = bench::ImportTargets(source, gen.stem, rows);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// The peer: copies every section file of the source into `dest`.
void CopySections(const World& w, const std::string& dest) {
  fs::remove_all(dest);
  for (const ImportTarget& t : w.targets) {
    fs::create_directories(fs::path(dest + "/" + t.name).parent_path());
    fs::copy_file(w.source + "/" + t.name, dest + "/" + t.name,
                  fs::copy_options::overwrite_existing);
  }
}

void ImportAll(const World& w, const std::string& dest, const TImportEnv& env) {
  bench::ImportAll(
      w.targets, [&dest](const ImportTarget& t) { return dest + "/" + t.name; }, env);
}

void BM_ImportProjectTables(benchmark::State& state) {
  World& w = TheWorld();
  TImportEnv env;
  env.ProgramFolder = std::string(TL_BINARY_DIR) + "/data";
  if (!fs::exists(env.ProgramFolder + "/CostHub/ColumnConfig.xml"))
    bench::Die("bench_import", "no shipped column configuration in " + env.ProgramFolder);
  env.Settings.TenderSide = true;
  const std::string dest = w.root + "/work";
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const double p = Seconds([&] { CopySections(w, dest); });
    const double o = Seconds([&] { ImportAll(w, dest, env); });
    ours += o;
    peer += p;
    state.SetIterationTime(o);
  }
  state.counters["ours_s"] = ours / double(state.iterations());
  state.counters["peer_s"] = peer / double(state.iterations());
  state.counters["ratio"] = ours / peer;
  state.counters["rows"] = double(w.rows);
  std::printf("import / copy of the section files: %.2f\n", ours / peer);
}

}  // namespace

BENCHMARK(BM_ImportProjectTables)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
