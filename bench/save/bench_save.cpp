// Opening and saving a large synthetic project (bench/gen), against Info-ZIP `unzip` and
// `zip -6 -r` of the same work folder, measured in the same run.
//
// Size: TL_BENCH_SAVE_UNITS x TL_BENCH_SAVE_SPECIALTIES x TL_BENCH_SAVE_ROWS (defaults 20 x 6 x
// 500; 2,000 rows make a 1.1 GB project).
// Counters: ours_s / peer_s seconds per run, ratio = ours / peer; peak_rss_MB is the process's
// peak resident size after the run, section_MB the sum of the section-file sizes.
// BM_SavedState: what the record of the saved state costs on the same project, measured on its
// own after an open and after a save: record_open_s (taking the record right after the open),
// record_save_s (taking it once more after the save), close_check_s (the close question's
// comparison after the save), and each as a share of the save (…_per_save).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/gen/bench_project.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/utils.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/save/save_env.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

constexpr const char* kBench = "bench_save";

[[noreturn]] void Die(const std::string& why) {
  tl::bench::Die(kBench, why);
}
using tl::bench::Seconds;

struct World {
  test::SaveEnv env;
  bench::TGenResult gen;
  std::string container, peerZip, peerDir, source;
  World() {
    source = env.root + "source";
    gen = bench::GenerateOrDie(kBench, source, bench::SizeFromEnv("TL_BENCH_SAVE"));
    container = env.root + "big.LH";
    bench::PackOrDie(kBench, env.ctx->zipSignatures, container, gen, source);
    peerZip = env.root + "peer.zip";
    peerDir = env.root + "peer";
    const std::string cmd = "cd '" + source + "' && zip -6 -r -q '" + peerZip + "' .";
    if (std::system(cmd.c_str()) != 0) Die("peer zip failed");
  }
};

World& TheWorld() {
  static World w;
  return w;
}

std::unique_ptr<TProjectSession> Open(World& w, ScriptedUserIO& io) {
  auto s = bench::OpenPacked(kBench, *w.env.ctx, io, w.container);
  if (!s) {
    std::string said;
    for (auto& m : io.shown) said += m.text + "; ";
    Die("open: " + said);
  }
  // Show the first specialty's bill: the grid a user sees first.
  TProjectNode* first = s->Tree.Unit(0)->children[0].get();
  s->SwitchNode(s->Tree.focused, first);
  s->LoadSectionList(first);
  return s;
}

void ReportMemory(benchmark::State& state, const World& w) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
  state.counters["section_MB"] = double(w.gen.sectionBytes) / (1024.0 * 1024.0);
  state.counters["rss_per_section"] =
      (double(ru.ru_maxrss) * 1024.0) / double(std::max<uint64_t>(1, w.gen.sectionBytes));
}

// Mean seconds per iteration of ours and of the peer, and their ratio.
void ReportAgainstPeer(benchmark::State& state, double ours, double peer) {
  state.counters["ours_s"] = ours / double(state.iterations());
  state.counters["peer_s"] = peer / double(state.iterations());
  state.counters["ratio"] = ours / peer;
}

void BM_OpenProject(benchmark::State& state) {
  World& w = TheWorld();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ScriptedUserIO io;
    std::unique_ptr<TProjectSession> s;
    const double o = Seconds([&] { s = Open(w, io); });
    s->ClearWorkingFiles();
    s.reset();
    fs::remove_all(w.peerDir);
    const std::string cmd = "unzip -q -o '" + w.peerZip + "' -d '" + w.peerDir + "'";
    const double p = Seconds([&] {
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    ours += o;
    peer += p;
    state.SetIterationTime(o);
  }
  ReportAgainstPeer(state, ours, peer);
  ReportMemory(state, w);
}

void BM_SaveProject(benchmark::State& state) {
  World& w = TheWorld();
  double ours = 0, peer = 0;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk("DISK", "0000-0000");
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = Open(w, io);
    TFeeCache cache(*s);
    cache.Install();
    TSaveServices services;
    services.machine = &machine;
    services.disk = &disk;
    services.fees = &cache;
    s->Grid("TreeList_Section")->Top(0)->SetText(3, "改过的名称");
    s->SectionModified = true;
    bool ok = false;
    const double o = Seconds([&] {
      ok = SaveProject(*s, services, false, false, w.env.root + "saved.LH", false, ".LH");
    });
    if (!ok) Die("save failed: " + (io.shown.empty() ? std::string() : io.shown.back().text));
    s->ClearWorkingFiles();
    s.reset();
    fs::remove(w.env.root + "peer2.zip");
    const std::string cmd =
        "cd '" + w.source + "' && zip -6 -r -q '" + w.env.root + "peer2.zip' .";
    const double p = Seconds([&] {
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    ours += o;
    peer += p;
    state.SetIterationTime(o);
  }
  ReportAgainstPeer(state, ours, peer);
  ReportMemory(state, w);
}

// The saved-state record on its own: taken after the open, taken after the save, and compared
// at the close question, each against the save of the same iteration.
void BM_SavedState(benchmark::State& state) {
  World& w = TheWorld();
  double save = 0, recordOpen = 0, recordSave = 0, closeCheck = 0;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk("DISK", "0000-0000");
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = Open(w, io);
    recordOpen += Seconds([&] { s->NoteSaved(); });
    TFeeCache cache(*s);
    cache.Install();
    TSaveServices services;
    services.machine = &machine;
    services.disk = &disk;
    services.fees = &cache;
    s->Grid("TreeList_Section")->Top(0)->SetText(3, "改过的名称");
    s->SectionModified = true;
    bool ok = false;
    const double o = Seconds([&] {
      ok = SaveProject(*s, services, false, false, w.env.root + "saved.LH", false, ".LH");
    });
    if (!ok) Die("save failed: " + (io.shown.empty() ? std::string() : io.shown.back().text));
    save += o;
    bool unchanged = false;
    closeCheck += Seconds([&] { unchanged = s->UnchangedSinceSave(); });
    if (!unchanged) Die("the project differs from its save right after it");
    recordSave += Seconds([&] { s->NoteSaved(); });
    s->ClearWorkingFiles();
    s.reset();
    state.SetIterationTime(o);
  }
  const double n = double(state.iterations());
  state.counters["save_s"] = save / n;
  state.counters["record_open_s"] = recordOpen / n;
  state.counters["record_save_s"] = recordSave / n;
  state.counters["close_check_s"] = closeCheck / n;
  state.counters["record_per_save"] = recordSave / save;
  state.counters["check_per_save"] = closeCheck / save;
  state.counters["open_record_per_save"] = recordOpen / save;
}

}  // namespace

BENCHMARK(BM_OpenProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedState)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
