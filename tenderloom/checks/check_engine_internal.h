#pragma once
// What the check engine (check_engine.cpp) shares with its bill-record reading
// (check_engine_records.cpp): running work in parts on the work pool, the section buffers kept
// between runs, and the record readers the engine calls. Internal to the check engine.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tenderloom/checks/work_pool.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl::check_engine_internal {

// The large section buffers a run ends with, kept for the next run in the process (a check
// after a calculation, say). Fresh memory costs a page fault for every page on first use, which
// for a specialty's bill items is more than reading them; memory the process already has does
// not. A few buffers are kept, at most kMaxBytes in all.
class KeptBuffers {
 public:
  static std::vector<std::string> Take() {
    std::lock_guard lock(Mutex());
    std::vector<std::string> taken;
    taken.swap(Kept());
    return taken;
  }
  static void Keep(std::vector<std::string>&& buffers) {
    constexpr size_t kMaxBytes = size_t(64) << 20;
    std::lock_guard lock(Mutex());
    std::vector<std::string>& kept = Kept();
    size_t bytes = 0;
    for (const std::string& b : kept) bytes += b.capacity();
    for (std::string& b : buffers) {
      if (bytes + b.capacity() > kMaxBytes) continue;
      bytes += b.capacity();
      kept.push_back(std::move(b));
    }
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Kept() {
    static std::vector<std::string> kept;
    return kept;
  }
};

// How many parts a table of `count` records is read, decoded or compared in at once: one for
// small tables, up to four for large ones.
inline int PartsFor(int32_t count) {
  constexpr int32_t kPartRecords = 512;
  return int(std::clamp<int32_t>(count / kPartRecords, 1, 4));
}

// Runs `work(part, from, to)` over `parts` contiguous ranges of [0, count), the first on the
// calling thread and the others on the work pool's threads, and waits for all of them. True
// when every part returned true. When parts throw, the exception of the earliest part is
// rethrown (as a walk in order would have met it first). Here and for the other workers of the
// engine, a part no worker has started runs on the calling thread when it is waited for.
template <class Work>
bool InParts(int32_t count, int parts, Work&& work) {
  if (parts <= 1) return work(0, 0, count);
  auto bound = [&](int part) { return int32_t(int64_t(count) * part / parts); };
  std::vector<std::shared_ptr<WorkPool::Job<bool>>> others;
  others.reserve(size_t(parts - 1));
  for (int part = 1; part < parts; ++part)
    others.push_back(WorkPool::Shared().Submit(
        [&work, part, from = bound(part), to = bound(part + 1)] { return work(part, from, to); }));
  bool ok = true;
  std::exception_ptr first;
  try {
    ok = work(0, 0, bound(1));
  } catch (...) {
    first = std::current_exception();
  }
  for (auto& f : others) {
    try {
      if (!f->Get()) ok = false;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  return ok;
}

// ---- bill records read straight from section bytes (check_engine_records.cpp) ----

// The codes of a section's bill items (rows of type 8 and 9), decoded from each record's bytes;
// false when reading the section fails. `skipped`: as for ForEachBillRecordBytes.
bool ReadBillCodes(const TLHFile& s, std::string& buffer, std::vector<std::string>& codes,
                   bool* skipped = nullptr);

// The same codes through the record list, which reports what fails to load.
std::vector<std::string> LoadBillCodes(const TLHFile& s);

// True when saving the bill-item section after loading it would change no byte: it is stored in
// the newest layout where a save may write, and every record encodes to the bytes it was read
// from. Long texts must be readable, as loading them is part of loading the list.
bool SectionSavesUnchanged(const TLHFile& s, std::string& buffer);

}  // namespace tl::check_engine_internal
