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

#include "bench/gen/project_gen.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_import: %s\n", why.c_str());
  std::exit(1);
}

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : def;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TGUID GuidOr(const TGUID& g) {
  return g == TGUID{} ? NewGUID() : g;
}

TFetchFeeRowData FeeRow(const FetchFeeRecord& x) {
  TFetchFeeRowData r;
  r.GUID = GuidOr(x.UniqueCode);
  r.MarkCode = x.MarkCode;
  r.Code = x.Code;
  r.Name = x.Name.empty() ? x.MarkCode : x.Name;
  r.SumPrice = x.SumPrice;
  return r;
}

enum class Kind { Specialty, Unit, Project };

struct Target {
  Kind kind;
  std::string name;  // file name in the work folder
  std::shared_ptr<TMemSourceData> data;
};

struct World {
  std::string root, source;
  std::vector<Target> targets;
  size_t rows = 0;
  World() {
    root = (fs::temp_directory_path() / ("tl_bench_import_" + std::to_string(::getpid()))).string();
    fs::remove_all(root);
    source = root + "/source";
    bench::TGenSize size;
    size.units = EnvInt("TL_BENCH_IMPORT_UNITS", 20);
    size.specialties = EnvInt("TL_BENCH_IMPORT_SPECIALTIES", 6);
    size.billRows = EnvInt("TL_BENCH_IMPORT_ROWS", 500);
    bench::TGenResult gen;
    std::string error;
    if (!bench::GenerateProject(source, size, gen, &error)) Die("generate: " + error);
    // The node files: unit files hold the unit lists, specialty files the bill items.
    for (const auto& e : fs::directory_iterator(source + "/" + gen.stem)) {
      const std::string name = gen.stem + "/" + e.path().filename().string();
      auto data = std::make_shared<TMemSourceData>();
      TfoSingleFile single;
      single.SetFileName(e.path().string());
      if (single.ReadHeader() && single.LoadTables() && single.Section.Count() > 0) {
        auto& bills = data->FBFX(TMemTable::FBFX);
        for (int i = 0; i < single.Section.Count(); ++i) {
          const FBFXRecord& x = single.Section.GetItem(i)->Rec;
          TFBFXRowData r;
          r.GUID = GuidOr(x.UniqueCode);
          r.iType = x.iType;
          r.Code = x.Code;
          r.Name = x.Name;
          r._Unit = x._Unit;
          r.Amount = x.Amount;
          r.UnitPrice = x.UnitPrice;
          r.SumPrice = x.SumPrice;
          bills.push_back(std::move(r));
        }
        for (int i = 0; i < single.QF.Count(); ++i)
          data->Fee(TMemTable::FetchFee).push_back(FeeRow(single.QF.GetItem(i)->Rec));
        rows += bills.size() + size_t(single.QF.Count());
        targets.push_back({Kind::Specialty, name, data});
        continue;
      }
      TfoMonFile unit;
      unit.SetFileName(e.path().string());
      if (!unit.ReadHeader() || !unit.LoadTables()) Die("read " + name + ": " + unit.LastError());
      for (int i = 0; i < unit.MFee.Count(); ++i)
        data->Fee(TMemTable::FetchFee).push_back(FeeRow(unit.MFee.GetItem(i)->Rec));
      rows += size_t(unit.MFee.Count());
      targets.push_back({Kind::Unit, name, data});
    }
    targets.push_back({Kind::Project, gen.stem + ".ids", std::make_shared<TMemSourceData>()});
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// The peer: copies every section file of the source into `dest`.
void CopySections(const World& w, const std::string& dest) {
  fs::remove_all(dest);
  for (const Target& t : w.targets) {
    fs::create_directories(fs::path(dest + "/" + t.name).parent_path());
    fs::copy_file(w.source + "/" + t.name, dest + "/" + t.name,
                  fs::copy_options::overwrite_existing);
  }
}

void ImportAll(const World& w, const std::string& dest, const TImportEnv& env) {
  for (const Target& t : w.targets) {
    std::unique_ptr<TImportLevel> level;
    IPtr<IInterface> src = MakeMemDataSource(t.data);
    if (t.kind == Kind::Specialty) {
      auto s = std::make_unique<TImportSingle>(1, env);
      s->Source = src.Query<IDataSingle>();
      level = std::move(s);
    } else if (t.kind == Kind::Unit) {
      auto m = std::make_unique<TImportMonomial>(env);
      m->Source = src.Query<IDataMonomial>();
      level = std::move(m);
    } else {
      auto p = std::make_unique<TImportProject>(env);
      p->Source = src.Query<IDataProject>();
      level = std::move(p);
    }
    level->SetFileName(dest + "/" + t.name);
    if (!level->Execute()) Die("import " + t.name + ": " + level->LastError());
  }
}

void BM_ImportProjectTables(benchmark::State& state) {
  World& w = TheWorld();
  TImportEnv env;
  env.ProgramFolder = std::string(TL_BINARY_DIR) + "/data";
  if (!fs::exists(env.ProgramFolder + "/CostHub/ColumnConfig.xml"))
    Die("no shipped column configuration in " + env.ProgramFolder);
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
