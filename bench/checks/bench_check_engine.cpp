// Full check and full calculation of the large synthetic project through the rule-check
// engine, against the raw evaluation rate of the check rule's text over record views measured
// in the same run. Reports rule evaluations x rows per second and the ratio of the engine's
// member evaluation rate to the raw one (goal: at least 0.5), and the ratio in whole rule
// evaluations.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/gen/project_gen.h"
#include "tenderloom/base/files.h"
#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/checks/dzpb_file.h"
#include "tenderloom/project/index_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCheckRule =
    "(Amount * UnitPrice - SumPrice > 0.5) or (SumPrice < 0) or (iType = 8 and Amount = 0.0)";
constexpr int kCheckMembers = 6;
constexpr const char* kCalcRule = "SumPrice := Amount * UnitPrice";
constexpr int kCalcMembers = 3;

struct Fixture {
  std::string root, work, app;
  tl::TCheckProjectRecord project;
  size_t rows = 0;
};

// The generated project and the check folder (about 1 GB) go when the program ends.
struct RemoveAtExit {
  std::string root;
  ~RemoveAtExit() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

Fixture& Project() {
  static Fixture f = [] {
    Fixture x;
    x.root = (fs::temp_directory_path() / ("tl_bench_check_" + std::to_string(::getpid()))).string();
    x.app = x.root + "/app/";
    fs::create_directories(x.app);
    tl::bench::TGenSize size;  // 20 units x 6 specialties x 2000 rows
    tl::bench::TGenResult gen;
    std::string error;
    auto fail = [&x] {
      std::error_code ec;
      fs::remove_all(x.root, ec);
      std::abort();
    };
    if (!tl::bench::GenerateProject(x.root + "/work", size, gen, &error)) fail();
    x.work = x.root + "/work/" + gen.stem + "/";
    fs::copy_file(x.root + "/work/" + gen.stem + ".ids", x.work + "Temp.ids");
    std::string bytes;
    tl::ReadWholeFile(x.root + "/work/" + gen.stem + ".idx", bytes);
    tl::TIndexFileData index;
    if (!tl::DecodeIndexFile(bytes, index)) fail();
    for (size_t u = 0; u < index.tree.UnitCount(); ++u) {
      auto* un = index.tree.Unit(u);
      tl::TCheckUnitRecord ur{un->unit->UnitName, 1, un->unit->UnitId, {}};
      for (auto& sp : un->children)
        ur.Singles.push_back({sp->specialty->SpecialtyName, 1, sp->specialty->SpecialtyType,
                              sp->specialty->FileId});
      x.project.Units.push_back(ur);
    }
    x.rows = size_t(size.units) * size.specialties * size.billRows;
    for (tl::RuleRunKind kind : {tl::RuleRunKind::Check, tl::RuleRunKind::Calculate}) {
      const std::string folder = tl::RuleFolder(x.app, kind, false);
      fs::create_directories(folder);
      tl::TGroup g;
      g.Name = kind == tl::RuleRunKind::Check ? "检查" : "合价";
      g.Domain = 12;  // every row of the bill items and technical measures
      g.Expression = kind == tl::RuleRunKind::Check ? kCheckRule : kCalcRule;
      g.Range = 0.001;
      g.Digit = 2;
      g.Checked = 1;  // only checked rules are exported, and so run
      for (int d = 1; d <= 7; ++d) {
        tl::ExportRuleFile(folder + tl::DisciplineRuleFileName(d), {g}, 4.0f);
        // A benchmark whose rule never runs measures only the file work.
        tl::TGroupList back;
        if (!tl::LoadSingleRules(folder, d, back) || back.size() != 1 ||
            back[0].Expression != g.Expression)
          fail();
      }
    }
    return x;
  }();
  static RemoveAtExit cleanup{f.root};
  return f;
}

double RawMemberRate() {
  constexpr size_t kItems = 1000000;
  std::vector<tl::FBFXRecord> records(kItems);
  std::vector<std::unique_ptr<tl::TFBFX>> views;
  views.reserve(kItems);
  for (size_t i = 0; i < kItems; ++i) {
    records[i].iType = 10;
    records[i].Amount = double(i % 97) + 0.25;
    records[i].UnitPrice = 12.5;
    records[i].SumPrice = records[i].Amount * 12.5;
    views.push_back(std::make_unique<tl::TFBFX>(&records[i]));
  }
  tl::TCGSFactory factory;
  tl::RegisterCGSClasses(factory);
  tl::TCGSExpression expr(factory);
  tl::Value v;
  // The best of three passes: on a shared machine a single pass is easily slowed down, and the
  // best pass is the peer at its fastest (which only makes the ratio harder to reach).
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& view : views) expr.Evaluate(kCheckRule, view.get(), v);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::max(best, double(kItems) * kCheckMembers / s);
  }
  return best;
}

void Run(benchmark::State& state, uint8_t mode) {
  Fixture& f = Project();
  tl::TCheckRunRequest req;
  req.AppPath = f.app;
  req.Mode = mode;
  req.CheckFolder = f.app + "CGS/";
  req.WorkingFolder = f.work;
  req.ProjectFolder = f.work;
  req.Project = f.project;
  // For a profiler: TL_BENCH_PROFILE_RUNS=N runs the engine N times (no peer, no statistics),
  // printing each run's wall time, the calling thread's CPU time and the whole process's (the
// workers' included), and exits.
  if (const char* n = getenv("TL_BENCH_PROFILE_RUNS")) {
    for (int i = 0; i < atoi(n); ++i) {
      timespec c0, c1, p0, p1;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
      const auto t0 = std::chrono::steady_clock::now();
      tl::RunCheck(req);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1);
      auto ms = [](const timespec& a, const timespec& b) {
        return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
      };
      fprintf(stderr, "run %d: wall %.0f ms, calling thread cpu %.0f ms, process cpu %.0f ms\n", i,
              wall * 1e3, ms(c0, c1), ms(p0, p1));
    }
    std::exit(0);
  }
  // The peer is measured once in the process, before the first engine run: its million records
  // (several hundred MB) allocated and freed right before each repetition left the engine's next
  // run to take fresh pages from the system, which is the benchmark's doing, not the engine's.
  static const double raw = RawMemberRate();
  // Each mode runs three times untimed first: the first runs in a process take their section
  // buffers and record memory fresh from the system (see docs/performance.md). What is compared
  // with the peer is the engine's rate in a program that has run it before.
  static bool warmed[2] = {false, false};
  if (!warmed[mode == 1]) {
    warmed[mode == 1] = true;
    for (int i = 0; i < 3; ++i) tl::RunCheck(req);
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    tl::TCheckRunResult r = tl::RunCheck(req);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.State != tl::TCheckRunState::Succeeded) {
      state.SkipWithError(r.Message.c_str());
      return;
    }
    state.counters["findings"] = double(r.Count);
  }
  const double evals = double(state.iterations()) * double(f.rows);
  const int members = mode == 1 ? kCheckMembers : kCalcMembers;
  state.counters["rule_evals_x_rows_per_s"] = evals / seconds;
  state.counters["raw_member_evals_per_s"] = raw;
  state.counters["ratio_to_raw"] = evals * members / seconds / raw;
  // The same against the peer counted in whole evaluations of its rule (its member rate over
  // the members of its rule): for the check both figures are one, the calculation's lighter
  // rule counts one evaluation per row here instead of three members.
  state.counters["ratio_to_raw_rule_evals"] = evals / seconds / (raw / kCheckMembers);
}

void BM_FullCheck(benchmark::State& state) { Run(state, 1); }
void BM_FullCalculation(benchmark::State& state) { Run(state, 0); }
BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullCalculation)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
