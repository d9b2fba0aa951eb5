// 保存 of a project whose bill lies in one large node file, against Info-ZIP `zip -6 -r` of the
// same work folder in the same run.
//
// The project: one unit with one specialty whose bill holds 24,000 rows (bench/gen; size through
// TL_BENCH_SAVE_ONE_UNITS, _SPECIALTIES and _ROWS). Each iteration opens the project file as 打开
// does, shows the specialty's bill, renames its first row (another name each time), and saves
// into the project's own file as 保存 does. Then `zip -6 -r` packs the work folder the save left.
//
// Counters: ours_s / peer_s seconds per save, ratio = ours / peer; written_MB the bytes the
// process handed to the system's write calls during the save (/proc/self/io wchar), changed_MB
// the size of the files the save replaced or made (the work folder, the project file and its copy
// in the program folder, told by their identity before and after), written_per_changed their
// ratio: 1.0 when every file the save changes is written once and no other file at all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/gen/bench_project.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/save/save_env.h"

namespace fs = std::filesystem;
using namespace tl;

namespace {

constexpr const char* kBench = "bench_save_one";

[[noreturn]] void Die(const std::string& why) {
  tl::bench::Die(kBench, why);
}
using tl::bench::Seconds;

struct World {
  test::SaveEnv env;
  bench::TGenResult gen;
  std::string container, source;
  World() {
    source = env.root + "source";
    bench::TGenSize size;
    size.units = bench::EnvInt("TL_BENCH_SAVE_ONE_UNITS", 1);
    size.specialties = bench::EnvInt("TL_BENCH_SAVE_ONE_SPECIALTIES", 1);
    size.billRows = bench::EnvInt("TL_BENCH_SAVE_ONE_ROWS", 24000);
    gen = bench::GenerateOrDie(kBench, source, size);
    container = env.root + "one.LH";
    bench::PackOrDie(kBench, env.ctx->zipSignatures, container, gen, source);
  }
};

World& TheWorld() {
  static World w;
  return w;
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
  World& w = TheWorld();
  FakeMachineInfo machine;
  FakeDiskSerialReader disk("DISK", "0000-0000");
  const std::string copy = w.env.app + "招标文件/one.LH";
  double ours = 0, peer = 0, written = 0, changed = 0;
  int round = 0;
  for (auto _ : state) {
    ScriptedUserIO io;
    auto s = bench::OpenPacked(kBench, *w.env.ctx, io, w.container);
    if (!s) Die("open: " + (io.shown.empty() ? std::string() : io.shown.back().text));
    TProjectNode* specialty = s->Tree.Unit(0)->children[0].get();
    s->SwitchNode(s->Tree.focused, specialty);
    s->LoadSectionList(specialty);
    TFeeCache cache(*s);
    cache.Install();
    TSaveServices services;
    services.machine = &machine;
    services.disk = &disk;
    services.fees = &cache;
    s->Grid("TreeList_Section")->Top(0)->SetText(3, "改过的名称" + std::to_string(++round));
    s->SectionModified = true;

    std::map<std::string, FileStamp> before, after;
    Stamps(w.env.ctx->WorkDir(), before);
    Stamp(w.container, before);
    Stamp(copy, before);
    const uint64_t wrote = BytesWritten();
    bool ok = false;
    const double o =
        Seconds([&] { ok = SaveProject(*s, services, false, false, "", false, ".LH"); });
    const uint64_t wroteNow = BytesWritten() - wrote;
    if (!ok) Die("save failed: " + (io.shown.empty() ? std::string() : io.shown.back().text));
    Stamps(w.env.ctx->WorkDir(), after);
    Stamp(w.container, after);
    Stamp(copy, after);

    // The peer packs the work folder as the save left it.
    const std::string peerZip = w.env.root + "peer.zip";
    fs::remove(peerZip);
    const std::string cmd = "cd '" + w.env.ctx->WorkDir() + "' && zip -6 -r -q '" + peerZip + "' .";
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
  const double n = double(state.iterations());
  constexpr double kMB = 1024.0 * 1024.0;
  state.counters["ours_s"] = ours / n;
  state.counters["peer_s"] = peer / n;
  state.counters["ratio"] = ours / peer;
  state.counters["written_MB"] = written / n / kMB;
  state.counters["changed_MB"] = changed / n / kMB;
  state.counters["written_per_changed"] = written / changed;
  state.counters["section_MB"] = double(w.gen.sectionBytes) / kMB;
}

}  // namespace

BENCHMARK(BM_SaveOneLargeNode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
