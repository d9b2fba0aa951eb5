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
//
// BM_SaveOneLargeNode: 保存 of a project whose bill lies in one large node file, against
// `zip -6 -r` of the same work folder in the same run. The project: one unit with one specialty
// whose bill holds 24,000 rows (size through TL_BENCH_SAVE_ONE_UNITS, _SPECIALTIES and _ROWS).
// Each iteration opens the project file as 打开 does, shows the specialty's bill, renames its
// first row (another name each time), and saves into the project's own file as 保存 does; then
// `zip -6 -r` packs the work folder the save left. Counters: ours_s / peer_s, ratio; written_MB
// the bytes the process handed to the system's write calls during the save (/proc/self/io
// wchar), changed_MB the size of the files the save replaced or made (the work folder, the
// project file and its copy in the program folder, told by their identity before and after),
// written_per_changed their ratio: 1.0 when every file the save changes is written once and no
// other file at all.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/gen/bench_project.h"
#include "tenderloom/base/files.h"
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

// A bench project of `size` generated, packed as the project file `container` and as the
// peer's zip of the same work folder.
struct World {
  test::SaveEnv env;
  bench::TGenResult gen;
  std::string container, peerZip, peerDir, source;
  World(const bench::TGenSize& size, const std::string& name) {
    source = env.root + "source";
    gen = bench::GenerateOrDie(kBench, source, size);
    container = env.root + name;
    bench::PackOrDie(kBench, env.ctx->zipSignatures, container, gen, source);
    peerZip = env.root + "peer.zip";
    peerDir = env.root + "peer";
    const std::string cmd = "cd '" + source + "' && zip -6 -r -q '" + peerZip + "' .";
    if (std::system(cmd.c_str()) != 0) Die("peer zip failed");
  }
};

// 20 x 6 x 500 (265 MB over 120 node files) unless TL_BENCH_SAVE_* say otherwise.
World& TheWorld() {
  static World w(bench::SizeFromEnv("TL_BENCH_SAVE"), "big.LH");
  return w;
}

// One specialty of 24,000 bill rows (one node file of 106 MB) unless TL_BENCH_SAVE_ONE_* say
// otherwise.
World& TheOneNodeWorld() {
  static World w(bench::SizeFromEnv("TL_BENCH_SAVE_ONE", {1, 1, 24000}), "one.LH");
  return w;
}

// The services of a save as the project window gives them, over the session's fee cache.
struct Saving {
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK", "0000-0000"};
  TFeeCache cache;
  TSaveServices services;
  explicit Saving(TProjectSession& s) : cache(s) {
    cache.Install();
    services.machine = &machine;
    services.disk = &disk;
    services.fees = &cache;
  }
};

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
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = Open(w, io);
    Saving saving(*s);
    TSaveServices& services = saving.services;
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
    const std::string cmd = "cd '" + w.source + "' && zip -6 -r -q '" + w.env.root + "peer2.zip' .";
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
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = Open(w, io);
    recordOpen += Seconds([&] { s->NoteSaved(); });
    Saving saving(*s);
    TSaveServices& services = saving.services;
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

// The bytes this process has handed to write calls so far.
uint64_t BytesWritten() {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value)
    if (key == "wchar:") return value;
  Die("cannot read /proc/self/io");
}

// Every regular file below `folder` (and the single files named) by its identity.
void Stamps(const std::string& folder, std::map<std::string, FileStamp>& out) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    FileStamp st;
    if (it->is_regular_file(ec) && FileStampOf(it->path().string(), st))
      out[it->path().string()] = st;
  }
}
void Stamp(const std::string& file, std::map<std::string, FileStamp>& out) {
  FileStamp st;
  if (FileStampOf(file, st)) out[file] = st;
}

// The size of the files of `after` that are new or not the files of `before`.
uint64_t ChangedBytes(const std::map<std::string, FileStamp>& before,
                      const std::map<std::string, FileStamp>& after) {
  uint64_t sum = 0;
  for (const auto& [path, st] : after) {
    auto was = before.find(path);
    if (was == before.end() || !(was->second == st)) sum += uint64_t(st.size);
  }
  return sum;
}

void BM_SaveOneLargeNode(benchmark::State& state) {
  World& w = TheOneNodeWorld();
  const std::string copy = w.env.app + "招标文件/one.LH";
  double ours = 0, peer = 0, written = 0, changed = 0;
  int round = 0;
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = Open(w, io);
    Saving saving(*s);
    s->Grid("TreeList_Section")->Top(0)->SetText(3, "改过的名称" + std::to_string(++round));
    s->SectionModified = true;

    std::map<std::string, FileStamp> before, after;
    Stamps(w.env.ctx->WorkDir(), before);
    Stamp(w.container, before);
    Stamp(copy, before);
    const uint64_t wrote = BytesWritten();
    bool ok = false;
    const double o =
        Seconds([&] { ok = SaveProject(*s, saving.services, false, false, "", false, ".LH"); });
    const uint64_t wroteNow = BytesWritten() - wrote;
    if (!ok) Die("save failed: " + (io.shown.empty() ? std::string() : io.shown.back().text));
    Stamps(w.env.ctx->WorkDir(), after);
    Stamp(w.container, after);
    Stamp(copy, after);

    // The peer packs the work folder as the save left it.
    fs::remove(w.peerZip);
    const std::string cmd =
        "cd '" + w.env.ctx->WorkDir() + "' && zip -6 -r -q '" + w.peerZip + "' .";
    const double p = Seconds([&] {
      if (std::system(cmd.c_str()) != 0) Die("peer zip failed");
    });
    s->ClearWorkingFiles();
    s.reset();
    ours += o;
    peer += p;
    written += double(wroteNow);
    changed += double(ChangedBytes(before, after));
    state.SetIterationTime(o);
  }
  ReportAgainstPeer(state, ours, peer);
  constexpr double kMB = 1024.0 * 1024.0;
  const double n = double(state.iterations());
  state.counters["written_MB"] = written / n / kMB;
  state.counters["changed_MB"] = changed / n / kMB;
  state.counters["written_per_changed"] = written / changed;
  state.counters["section_MB"] = double(w.gen.sectionBytes) / kMB;
}

}  // namespace

BENCHMARK(BM_OpenProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedState)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneLargeNode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
