// The way back of an import (TImportRun over TWorkFilesSnapshot) on the large synthetic project of
// bench/gen, opened as a project, against the same import without any way back, in the same run.
//
// Size: TL_BENCH_IMPORT_UNITS x TL_BENCH_IMPORT_SPECIALTIES x TL_BENCH_IMPORT_ROWS (defaults
// 20 x 6 x 500: 265 MB of section files). The import is that of bench_import: every specialty,
// every unit and the whole project from in-memory sources, into the open project's working files.
//
// BM_ImportPeakMemory: each run in a child process of its own (forked once the project is open;
// its peak resident size reset at the start, /proc/self/clear_refs), the growth of the peak:
//   without_MB  the grids committed and the levels imported, nothing else (the import as it ran
//               before the way back);
//   with_MB     Begin (way back taken, grids committed), the same levels, Finish as a failure
//               (every file put back, the grids reloaded);
//   extra_MB    with_MB - without_MB.
// BM_TakeWayBack: on the open project, the time to take the way back (take_s: the snapshot of the
// working folders; begin_s: Begin as a whole, the grids committed with it) against copying the
// working folders once (copy_s); take_per_copy and begin_per_copy are the ratios.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/gen/bench_project.h"
#include "bench/import/import_targets.h"
#include "tenderloom/project/import_run.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/save/save_env.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

using bench::ImportTarget;
using bench::Seconds;

constexpr const char* kBench = "bench_import_run";

[[noreturn]] void Die(const std::string& why) {
  bench::Die(kBench, why);
}

struct World {
  test::SaveEnv env;
  bench::TGenResult gen;
  std::string container, source;
  std::vector<ImportTarget> targets;
  size_t rows = 0;
  World() {
    source = env.root + "source";
    gen = bench::GenerateOrDie(kBench, source, bench::SizeFromEnv("TL_BENCH_IMPORT"));
    container = env.root + "big.LH";
    bench::PackOrDie(kBench, env.ctx->zipSignatures, container, gen, source);
    targets = bench::ImportTargets(source, gen.stem, rows);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

std::unique_ptr<TProjectSession> Open(World& w, ScriptedUserIO& io) {
  auto s = bench::OpenPacked(kBench, *w.env.ctx, io, w.container);
  if (!s) Die("open failed");
  return s;
}

TImportEnv EnvOf(const World& w) {
  TImportEnv env;
  env.ProgramFolder = std::string(TL_BINARY_DIR) + "/data";
  if (!fs::exists(env.ProgramFolder + "/CostHub/ColumnConfig.xml"))
    Die("no shipped column configuration in " + env.ProgramFolder);
  env.Settings.TenderSide = true;
  (void)w;
  return env;
}

// The working file a target's level writes, as the project window's imports find it (the whole
// project's: the copy the run holds, while it holds one).
std::string FileOf(const TProjectSession& s, const ImportTarget& t) {
  if (t.kind == bench::TargetKind::Project) return s.ProjectWorkingFile();
  const std::string id = fs::path(t.name).filename().string();
  std::error_code ec;
  if (fs::exists(s.TempDir() + id, ec)) return s.TempDir() + id;
  return s.WorkDir() + t.name;
}

int64_t StatusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  return -1;
}

// Runs `what` in a child process over the open project; the growth of its peak resident size
// in MB.
double PeakGrowthMB(const std::function<void()>& what) {
  int fds[2];
  if (::pipe(fds) != 0) Die("pipe");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at the present size
    const int64_t base = StatusKB("VmRSS:");
    what();
    const int64_t peak = StatusKB("VmHWM:");
    const double mb = double(peak - base) / 1024.0;
    if (::write(fds[1], &mb, sizeof mb) != ssize_t(sizeof mb)) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  double mb = -1;
  if (::read(fds[0], &mb, sizeof mb) != ssize_t(sizeof mb)) Die("child gave no figure");
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("child failed");
  return mb;
}

void BM_ImportPeakMemory(benchmark::State& state) {
  World& w = TheWorld();
  const TImportEnv env = EnvOf(w);
  double without = 0, with = 0;
  for (auto _ : state) {
    for (bool wayBack : {false, true}) {
      ScriptedUserIO io;
      auto s = Open(w, io);
      auto importAll = [&] {
        bench::ImportAll(
            w.targets, [&](const ImportTarget& t) { return FileOf(*s, t); }, env);
      };
      const double mb = PeakGrowthMB([&] {
        if (!wayBack) {
          // The grids into the working files first, as every import does.
          s->SaveGridsToTemp();
          s->CommitCurrentNode();
          return importAll();
        }
        TImportRoad road;
        road.name = "bench";
        road.reload = [&] {
          s->ReloadProjectGrids();
          s->ReloadCurrentNode();
        };
        TImportRun run(*s, road);
        if (!run.Begin()) Die("the way back was not taken");
        importAll();
        TImportOutcome failed;
        failed.why = "bench";
        run.Finish(failed);
      });
      (wayBack ? with : without) += mb;
      s->ClearWorkingFiles();
    }
    state.SetIterationTime(1);
  }
  const double n = double(state.iterations());
  state.counters["without_MB"] = without / n;
  state.counters["with_MB"] = with / n;
  state.counters["extra_MB"] = (with - without) / n;
  state.counters["section_MB"] = double(w.gen.sectionBytes) / (1024.0 * 1024.0);
  std::printf("peak growth of the import: %.1f MB with the way back, %.1f MB without (+%.1f MB)\n",
              with / n, without / n, (with - without) / n);
}

// Copies every file below the folders into `dest` (the peer: a copy of the working folders).
void CopyFolders(const std::vector<std::string>& folders, const std::string& dest) {
  std::error_code ec;
  fs::remove_all(dest, ec);
  int i = 0;
  for (const std::string& f : folders) {
    if (f.empty() || !fs::is_directory(f)) continue;
    const std::string to = dest + "/" + std::to_string(i++);
    fs::create_directories(to);
    fs::copy(f, to, fs::copy_options::recursive, ec);
    if (ec) Die("copy " + f + ": " + ec.message());
  }
}

void BM_TakeWayBack(benchmark::State& state) {
  World& w = TheWorld();
  ScriptedUserIO io;
  auto s = Open(w, io);
  const std::vector<std::string> folders = TImportRun::HeldFolders(*s);
  double take = 0, begin = 0, copy = 0;
  size_t linked = 0, copied = 0;
  for (auto _ : state) {
    copy += Seconds([&] { CopyFolders(folders, w.env.root + "peer"); });
    fs::remove_all(w.env.root + "peer");
    TWorkFilesSnapshot snap;
    take += Seconds([&] {
      if (!snap.Take(folders)) Die("take failed");
    });
    linked = snap.Linked();
    copied = snap.Copied();
    snap.Drop();
    TImportRoad road;
    road.name = "bench";
    TImportRun run(*s, road);
    begin += Seconds([&] {
      if (!run.Begin()) Die("begin failed");
    });
    TImportOutcome nothing;
    nothing.status = TImportOutcome::Nothing;
    run.Finish(nothing);
    state.SetIterationTime(take);
  }
  const double n = double(state.iterations());
  state.counters["take_s"] = take / n;
  state.counters["begin_s"] = begin / n;
  state.counters["copy_s"] = copy / n;
  state.counters["take_per_copy"] = take / copy;
  state.counters["begin_per_copy"] = begin / copy;
  state.counters["files_linked"] = double(linked);
  state.counters["files_copied"] = double(copied);
  std::printf("way back: take %.3f s, begin %.3f s, copy of the working folders %.3f s\n", take / n,
              begin / n, copy / n);
  s->ClearWorkingFiles();
}

}  // namespace

BENCHMARK(BM_ImportPeakMemory)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeWayBack)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
