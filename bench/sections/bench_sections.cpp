// Loading and saving a 20,000-row bill section through a TreeList, measured against a raw
// sequential read of the same container file in the same run.
//
// Each benchmark reports `x_raw_read`: its time per iteration divided by the time of reading the
// whole file sequentially (page cache warm, 1 MiB reads into one reused buffer), measured once
// at start-up. BM_RawWholeFileRead shows what reading the file into one fresh buffer costs on
// the same machine (first-touch of fresh memory is part of every whole-section load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 20000;

const std::vector<std::string> kKeys = {"唯一编码", "序号", "类型", "项目编码", "项目名称", "特殊项目",
                                        "单位", "数量", "单价", "金额", "人工费", "材料费", "机械费",
                                        "管理费", "利润", "FlagLock", "人材机", "备注", "规格型号",
                                        "暂估价", "重点评审"};

void AddColumns(tl::TreeList& tree) {
  for (const std::string& k : kKeys) {
    tl::TreeListColumn c;
    c.name = std::string("c").append(std::to_string(tree.ColumnCount()));
    c.saveKey = k;
    tree.AddColumn(c);
  }
}

// The shared state: slots bound from the layout, a specialty-project file whose bill section
// holds kRows realistic rows (divisions, bill items with detail packets, quota rows).
struct World {
  std::string dir;
  std::string file;
  tl::GridColumnSlots slots;
  double rawSeconds = 0;

  World() {
    dir = (std::filesystem::temp_directory_path() / "tl_bench_sections").string();
    std::filesystem::create_directories(dir);
    file = dir + "/Bill.ids";
    tl::TreeList tree("TreeList_Section");
    AddColumns(tree);
    slots.BindTreeColumns(tree);

    tl::MemTable detail;
    detail.AddField("code", tl::FieldType::String, 20);
    detail.AddField("Name", tl::FieldType::String, 255);
    detail.AddField("Amount", tl::FieldType::Float);
    for (int i = 0; i < 4; ++i) {
      size_t r = detail.Append();
      detail.Set(r, 0, tl::Value(std::string("0001000").append(std::to_string(i))));
      detail.Set(r, 1, tl::Value("综合工日"));
      detail.Set(r, 2, tl::Value(0.25 * (i + 1)));
    }
    const std::string packet = tl::EncodeDetailPacket(detail);

    tl::TreeListNode* division = nullptr;
    tl::TreeListNode* item = nullptr;
    for (int i = 0; i < kRows; ++i) {
      tl::TreeListNode* n;
      int kind = i % 20 == 0 ? 0 : (i % 4 == 1 ? 1 : 2);
      if (kind == 0 || !division) {
        n = division = tree.AddTop();
        item = nullptr;
      } else if (kind == 1 || !item) {
        n = item = tree.AddChild(division);
      } else {
        n = tree.AddChild(item);
      }
      n->Set(1, tl::Value(int32_t(i + 1)));
      n->Set(2, tl::Value(int32_t(kind == 0 ? 1 : kind == 1 ? 8 : 10)));
      n->SetText(3, std::string("0101010010").append(std::to_string(i % 100)));
      n->SetText(4, kind == 1 ? "平整场地\n1.土壤类别：三类土\n2.弃土运距：5km" : "人工平整场地");
      n->SetText(6, "m2");
      n->Set(7, tl::Value(1250.5 + i));
      n->Set(8, tl::Value(25.31));
      n->Set(9, tl::Value(31650.4));
      for (size_t c = 10; c <= 14; ++c) n->Set(c, tl::Value(12.5 * double(c)));
      n->Set(15, tl::Value(int32_t(10)));
      if (kind == 1) n->SetText(16, packet);
      n->SetText(18, "M5");
      n->SetText(20, "False");
    }

    tl::TLHSingleFile work;
    work.AssignColumns(slots.SingleFileColumns());
    if (!work.CreateNew(file) || !work.SaveSection(work.Section, tree) || !work.WriteDirectory()) {
      std::fprintf(stderr, "cannot make the bench file: %s\n", work.LastError().c_str());
      std::exit(1);
    }
    rawSeconds = RawRead();
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // One sequential read of the whole file, 1 MiB at a time; returns the bytes read.
  size_t ReadOnce() const {
    std::vector<char> buf(1 << 20);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    size_t total = 0, n;
    while (f && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    if (f) std::fclose(f);
    return total;
  }
  // Best of a few sequential reads (the page cache is warm after the first).
  double RawRead() const {
    double best = 1e9;
    for (int k = 0; k < 7; ++k) {
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(ReadOnce());
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// The bench file opened with its directory read.
void OpenWork(const World& w, tl::TLHSingleFile& work) {
  work.AssignColumns(w.slots.SingleFileColumns());
  work.SetFileName(w.file);
  work.ReadDirectory();
}

// The bill section of an opened file loaded into a grid laid out for it.
void LoadWork(tl::TLHSingleFile& work, tl::TreeList& tree) {
  AddColumns(tree);
  work.Section.LoadToTreeList(tree);
}

void Report(benchmark::State& state, double seconds, int64_t iterations) {
  World& w = TheWorld();
  state.counters["x_raw_read"] = seconds / double(iterations) / w.rawSeconds;
  state.counters["raw_read_ms"] = w.rawSeconds * 1000;
  state.counters["rows"] = kRows;
}

void BM_RawSequentialRead(benchmark::State& state) {
  World& w = TheWorld();
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(w.ReadOnce());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++n;
  }
  Report(state, total, n);
}

void BM_LoadToTreeList(benchmark::State& state) {
  World& w = TheWorld();
  tl::TLHSingleFile work;
  OpenWork(w, work);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    tl::TreeList tree("TreeList_Section");
    AddColumns(tree);
    auto t0 = Clock::now();
    if (!work.Section.LoadToTreeList(tree)) state.SkipWithError(work.Section.LastError().c_str());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++n;
    benchmark::DoNotOptimize(tree.Count());
  }
  Report(state, total, n);
}

// Reading the whole file into one fresh buffer: what any loader of a whole section pays at least.
void BM_RawWholeFileRead(benchmark::State& state) {
  World& w = TheWorld();
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string bytes;
    tl::ReadWholeFile(w.file, bytes);
    benchmark::DoNotOptimize(bytes.data());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++n;
  }
  Report(state, total, n);
}

// The grid turned into section bytes, without the file write (the section's image is patched in
// memory).
void BM_SaveFromTreeList(benchmark::State& state) {
  World& w = TheWorld();
  tl::TLHSingleFile work;
  OpenWork(w, work);
  tl::TreeList tree("TreeList_Section");
  LoadWork(work, tree);
  tl::SectionFileImage image;
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    work.Section.PendingImage = &image;
    auto t0 = Clock::now();
    if (!work.Section.SaveFromTreeList(tree)) state.SkipWithError(work.Section.LastError().c_str());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    work.Section.PendingImage = nullptr;
    ++n;
  }
  Report(state, total, n);
}

// The whole save as the project window does it: SaveSection (moves later sections, rewrites the
// file crash-safely) and WriteDirectory.
void BM_SaveSectionToFile(benchmark::State& state) {
  World& w = TheWorld();
  tl::TLHSingleFile work;
  OpenWork(w, work);
  tl::TreeList tree("TreeList_Section");
  LoadWork(work, tree);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!work.SaveSection(work.Section, tree) || !work.WriteDirectory())
      state.SkipWithError(work.LastError().c_str());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++n;
  }
  Report(state, total, n);
}

BENCHMARK(BM_RawSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadToTreeList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWholeFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFromTreeList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSectionToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
