// Unpacking the 265 MB bench project (bench/gen: 20 units x 6 specialties x 500 bill rows) the
// way 打开 unpacks a project file from another party (UnzipFileCapped with the bounds of a project
// container under the default cap) against Info-ZIP `unzip` of the same work folder packed by
// `zip -6 -r`, measured in the same run, in turns.
//
// Counters: ours_s and peer_s are seconds per run, ratio = ours / peer (below 1: faster than the
// peer); members is the container's member count.
// Size: TL_BENCH_OPEN_UNITS x TL_BENCH_OPEN_SPECIALTIES x TL_BENCH_OPEN_ROWS.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/gen/bench_project.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBench = "bench_zip_open";

[[noreturn]] void Die(const std::string& why) {
  tl::bench::Die(kBench, why);
}
using tl::bench::Seconds;

struct World {
  tl::bench::ScratchFolder scratch{"tl-bench-zip-open"};
  std::string root = scratch.path;
  std::string container = root + "/big.LH", peerZip = root + "/peer.zip";
  size_t members = 0;
  World() {
    const std::string source = root + "/source";
    const tl::bench::TGenResult gen =
        tl::bench::GenerateOrDie(kBench, source, tl::bench::SizeFromEnv("TL_BENCH_OPEN"));
    tl::ZipSignatures sigs;
    tl::bench::PackOrDie(kBench, sigs, container, gen, source);
    std::string error;
    tl::ZipReader reader(sigs);
    if (!reader.Open(container, &error)) Die("read: " + error);
    members = reader.Entries().size();
    const std::string cmd = "cd '" + source + "' && zip -6 -r -q '" + peerZip + "' .";
    if (std::system(cmd.c_str()) != 0) Die("peer zip failed");
    fs::remove_all(source);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_OpenUnpack(benchmark::State& state) {
  World& w = TheWorld();
  tl::ZipSignatures sigs;
  const tl::UnpackBounds bounds{uint64_t(2048) << 20, tl::ContainerKind::Project};
  const std::string ours = w.root + "/ours", peer = w.root + "/peer";
  double oursTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    fs::remove_all(ours);
    fs::remove_all(peer);
    std::string error;
    const double o = Seconds([&] {
      if (!tl::UnzipFileCapped(sigs, w.container, ours, "", bounds, &error)) Die("unzip: " + error);
    });
    const std::string cmd = "unzip -q -o '" + w.peerZip + "' -d '" + peer + "'";
    const double p = Seconds([&] {
      if (std::system(cmd.c_str()) != 0) Die("peer unzip failed");
    });
    oursTotal += o;
    peerTotal += p;
    state.SetIterationTime(o);
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = oursTotal / n;
  state.counters["peer_s"] = peerTotal / n;
  state.counters["ratio"] = oursTotal / peerTotal;
  state.counters["members"] = double(w.members);
}

}  // namespace

BENCHMARK(BM_OpenUnpack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
