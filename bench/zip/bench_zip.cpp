// Packing and unpacking a 200 MB project work folder of mixed files, against Info-ZIP
// `zip -6 -r` and `unzip` on the same folder, measured in the same run.
//
// Counters: ours_s and peer_s are seconds per run, ratio = ours / peer (below 1: faster than
// the peer); size_ratio compares the archive sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/gen/bench_support.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace fs = std::filesystem;

namespace {

// Scratch root under the system temp folder, shared by both benchmarks and removed by main after
// all runs; the work folder, both archives and both unpack folders live inside it.
const std::string kRoot = (fs::temp_directory_path() / "tl-bench-zip").string();
const std::string kWork = kRoot + "/work";

// Deterministic pseudo-random generator.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    // One 64-bit linear congruential step; the top 31 bits are returned (s >> 33), so a given seed
    // always yields the same folder contents.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
  }
};

// Text that compresses like real section and ini data: words, numbers, line breaks.
std::string TextLike(size_t n, Rng& rng) {
  // Tokens are picked with Next() % 16, so this array must keep exactly 16 entries.
  static const char* words[] = {"清单", "项目", "工程量", "单价", "合价", "人工", "材料", "机械",
                                "m3", "t", "0.00", "C30", "混凝土", "钢筋", "模板", "管理费"};
  std::string s;
  s.reserve(n + 64);
  while (s.size() < n) {
    s += words[rng.Next() % 16];
    s += ' ';
    s += std::to_string(rng.Next() % 100000);
    // About one separator in eight is a line break; the rest are tabs.
    s += (rng.Next() % 8 == 0) ? "\r\n" : "\t";
  }
  // The loop overshoots by up to one token and number; resize trims to exactly n bytes, which may
  // cut the last token or number mid-way.
  s.resize(n);
  return s;
}

std::string Random(size_t n, Rng& rng) {
  std::string s(n, '\0');
  // Fills whole 4-byte words only; when n is not a multiple of 4 the last n % 4 bytes stay zero,
  // e.g. n = 10 leaves bytes 8 and 9 zero.
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t v = rng.Next();
    std::memcpy(&s[i], &v, 4);
  }
  return s;
}

void Put(const std::string& path, const std::string& bytes) {
  // Parent folders are created first so nested unit paths such as P/3000/ can be written directly.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// About 200 MB: section-like text, incompressible blobs (PDFs, images) and small ini files.
void MakeWorkFolder() {
  // The .complete marker is written last, so a folder left half-built by an interrupted run lacks
  // it and is wiped and rebuilt; with it, the second benchmark reuses the first one's folder.
  if (fs::exists(kWork + "/.complete")) return;
  fs::remove_all(kRoot);
  Rng rng{42};
  Put(kWork + "/P.idx", TextLike(200 << 10, rng));
  Put(kWork + "/P.ids", TextLike(4 << 20, rng));
  Put(kWork + "/ZBSM.pdf", Random(3 << 20, rng));
  Put(kWork + "/Config.ini", TextLike(8 << 10, rng));
  // Counts only the three large fixed files; Config.ini and the small ini files are never added,
  // so the real folder is somewhat larger than total.
  size_t total = (200 << 10) + (4 << 20) + (3 << 20);
  // Units are added until the counted bytes reach 200 MiB, and the inner check can stop mid-unit.
  // Unit 3 writes P/3000/3001.ids to 3004.ids, with blobs for specialties 2 and 4.
  for (int unit = 1; total < (200u << 20); ++unit) {
    for (int sp = 1; sp <= 4 && total < (200u << 20); ++sp) {
      const std::string dir = kWork + "/P/" + std::to_string(unit * 1000) + "/";
      // Text files range from 512 KiB to just under 2.5 MiB.
      size_t textSize = (512 << 10) + rng.Next() % (2 << 20);
      Put(dir + std::to_string(unit * 1000 + sp) + ".ids", TextLike(textSize, rng));
      total += textSize;
      if (sp % 2 == 0) {
        size_t blob = (256 << 10) + rng.Next() % (2 << 20);
        Put(dir + "附件" + std::to_string(sp) + ".jpg", Random(blob, rng));
        total += blob;
      }
      Put(dir + "small" + std::to_string(sp) + ".ini", TextLike(1000 + rng.Next() % 4000, rng));
    }
  }
  Put(kWork + "/.complete", "");
}

using tl::bench::Seconds;

// Returns std::system's raw status; the timed calls treat any nonzero status as failure.
int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// Mean seconds per iteration of ours and of the peer, and their ratio.
void ReportAgainstPeer(benchmark::State& state, double oursTotal, double peerTotal) {
  // ratio comes from the totals; since both share n it equals the ratio of means, e.g. totals of 6
  // s and 9 s over 3 runs give ours_s 2, peer_s 3 and ratio 0.667.
  const double n = double(state.iterations());
  state.counters["ours_s"] = oursTotal / n;
  state.counters["peer_s"] = peerTotal / n;
  state.counters["ratio"] = oursTotal / peerTotal;
}

void BM_Pack(benchmark::State& state) {
  MakeWorkFolder();
  tl::ZipSignatures sigs;
  const std::string ours = kRoot + "/ours.LH", peer = kRoot + "/peer.zip";
  double oursTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    std::string err;
    double t = Seconds([&] {
      if (!tl::ZipProject(sigs, ours, "", "P", kWork, &err)) state.SkipWithError(err.c_str());
    });
    // Removed before each run because zip updates an existing archive instead of replacing it,
    // which would time a different operation.
    fs::remove(peer);
    double p = Seconds([&] {
      if (Shell("cd '" + kWork + "' && zip -q -6 -r '" + peer + "' P.idx P.ids ZBSM.pdf P Config.ini") != 0)
        state.SkipWithError("zip failed");
    });
    // With UseManualTime only our time becomes the reported iteration time; the peer's time
    // reaches only the counters.
    state.SetIterationTime(t);
    oursTotal += t;
    peerTotal += p;
  }
  ReportAgainstPeer(state, oursTotal, peerTotal);
  // Compares the archives left by the last iteration.
  state.counters["size_ratio"] = double(fs::file_size(ours)) / double(fs::file_size(peer));
  // A fixed label for the nominal folder size, not a measured figure.
  state.counters["MB"] = 200;
}

void BM_Unpack(benchmark::State& state) {
  MakeWorkFolder();
  tl::ZipSignatures sigs;
  const std::string ours = kRoot + "/ours.LH", peer = kRoot + "/peer.zip";
  std::string err;
  // Reuses archives left by BM_Pack when present, so the unpack runs read the same files that were
  // packed.
  if (!fs::exists(ours) && !tl::ZipProject(sigs, ours, "", "P", kWork, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  if (!fs::exists(peer)) {
    Shell("cd '" + kWork + "' && zip -q -6 -r '" + peer + "' P.idx P.ids ZBSM.pdf P Config.ini");
  }
  const std::string outOurs = kRoot + "/out-ours", outPeer = kRoot + "/out-peer";
  double oursTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    // Both output folders are emptied before timing so every extraction writes into a fresh folder
    // rather than over earlier output.
    fs::remove_all(outOurs);
    fs::remove_all(outPeer);
    double t = Seconds([&] {
      if (!tl::UnzipFile(sigs, ours, outOurs, "", &err)) state.SkipWithError(err.c_str());
    });
    double p = Seconds([&] {
      if (Shell("unzip -q -o '" + peer + "' -d '" + outPeer + "'") != 0)
        state.SkipWithError("unzip failed");
    });
    state.SetIterationTime(t);
    oursTotal += t;
    peerTotal += p;
  }
  ReportAgainstPeer(state, oursTotal, peerTotal);
}

}  // namespace

// Three fixed iterations keep the 200 MB runs short; results are shown in milliseconds.
BENCHMARK(BM_Pack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The error_code overload keeps a failed cleanup from throwing after the results are printed.
  std::error_code ec;
  fs::remove_all(kRoot, ec);
  return 0;
}
