// The per-level check engine, TCheckEngine::Impl. It stays one piece: loading a level's
// tables, running the rules over them, saving what they changed and the prefetches and code
// counts that overlap those steps all share the one run state of Impl, and splitting its
// members over files would scatter that state without making any part independent.
// Bill records read from section bytes are in check_engine_records.cpp; running a check
// (settings, handlers, the check folder) is in check_engine_run.cpp.
#include "tenderloom/checks/check_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <unordered_map>

#include "tenderloom/base/files.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/check_engine_internal.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/check_material.h"
#include "tenderloom/checks/check_section.h"
#include "tenderloom/checks/rule_failure.h"
#include "tenderloom/checks/work_pool.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

using namespace check_engine_internal;

namespace {

constexpr const char* kDisciplineListNames[] = {"JZ", "ZS", "AZ", "SZJZ", "SZAZ", "YL", "RF"};

bool ValidDiscipline(int32_t d) { return d >= 1 && d <= 7; }

// One loaded table of a level: its record list, its adapter and how to build its objects.
struct Table {
  std::string name;
  int slot = 0;
  // The section as loaded: whether saving it unchanged would keep every byte (bill items read
  // through LoadBillRecordsReusing only), and whether the save changed any byte of it.
  int64_t offset = 0, size = 0;
  int32_t version = 0;
  bool canonical = false;
  bool bytesChanged = false;
  // Bill items of a canonical section whose records only the rules' property writes changed:
  // the save then encodes only the records written (see WriteLog); the others still encode to
  // their bytes. False: every record is encoded and compared.
  bool onlyWritten = false;
  TLHDataList* list = nullptr;     // owned by the run
  TCheckAdapter* adapter = nullptr;  // owned by the run
  std::function<std::unique_ptr<TList>()> allRows;
};

std::unique_ptr<TList> BorrowingList() { return std::make_unique<TList>(); }

// The stride of a bill-item list's records when each lies at its place in file order, equally
// spaced from the section's head (its Position then follows from its index); 0 otherwise.
int64_t StrideOf(const TLHFBFXDataList& list) {
  return int64_t(SizeOfVersion(RecordTable::FBFX, list.Version));
}
int64_t RecordsAtStride(const TLHFBFXDataList& list) {
  const int64_t stride = StrideOf(list);
  if (stride <= 0) return 0;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.Items[size_t(i)]->Position != int64_t(kSectionHeadSize) + i * stride) return 0;
  return stride;
}

template <class ListT, class AdapterT>
struct TableKind {
  using List = ListT;
  using Adapter = AdapterT;
};

// The tables of a specialty file, in the order a level loads and saves them: calls
// `f(TableKind<List, Adapter>{}, name, slot, section)` for each.
template <class F>
void ForEachSpecialtyTable(const TLHSingleFile& file, F&& f) {
  f(TableKind<TLHFetchFeeDataList, TInfomationAdapter>{}, "StdFee", kSlotSingleStdFee, file.XStdFee);
  f(TableKind<TLHFetchFeeDataList, TInfomationAdapter>{}, "Fee", kSlotSingleFee, file.QF);
  f(TableKind<TLHFBFXDataList, TSectionAdapter>{}, "FBFX", kSlotSingleFBFX, file.Section);
  f(TableKind<TLHFBFXDataList, TTecSectionAdapter>{}, "Tec", kSlotSingleTec, file.UnitMeasureTec);
  f(TableKind<TLHOrganiseMeasureDataList, TMeasureAdapter>{}, "Org", kSlotSingleOrg, file.UnitMeasureOrg);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "Other", kSlotSingleOther, file.UnitOther);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "Odd", kSlotSingleOdd, file.UnitOdd);
  f(TableKind<TLHRCJUnitDataList, TMaterialAdapter>{}, "RG", kSlotSingleRG, file.UnitWorkerPrice);
  f(TableKind<TLHRCJUnitDataList, TMaterialAdapter>{}, "CL", kSlotSingleRG + 1, file.UnitC);
  f(TableKind<TLHRCJUnitDataList, TMaterialAdapter>{}, "JX", kSlotSingleRG + 2, file.UnitJ);
  f(TableKind<TLHRCJUnitDataList, TMaterialAdapter>{}, "JG", kSlotSingleRG + 3, file.UnitJG);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "Limited", kSlotSingleLimited, file.SLimited);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "CLLimited", kSlotSingleLimited + 1, file.SCLLimited);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "UnitLimited", kSlotSingleLimited + 2, file.SUnitLimited);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "RGLimited", kSlotSingleLimited + 3, file.SRGLimited);
  f(TableKind<TLHOOUnitDataList, TOtherAdapter>{}, "ServerFee", kSlotSingleLimited + 4, file.SServerFee);
  f(TableKind<TLHFetchFeeDataList, TInfomationAdapter>{}, "Tax", kSlotSingleTax, file.Tax);
}

// Asks for the cache lines of [p, p + bytes) ahead of their use.
inline void WarmCache(const void* p, size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(c + b);
}


}  // namespace

std::string TCheckLevelRef::FileId() const {
  if (Level == TCheckLevel::Single && Single) return Single->DataFileName;
  if (Level == TCheckLevel::Unit && Unit) return Unit->DataFileName;
  return {};
}
std::string TCheckLevelRef::Name() const {
  if (Level == TCheckLevel::Single && Single) return Single->Name;
  if (Level == TCheckLevel::Unit && Unit) return Unit->Name;
  return Project ? Project->Name : std::string();
}

// Everything one run builds; freed as a whole when the run ends, on every path.
struct RunStore {
  std::vector<std::unique_ptr<TLHDataList>> lists;
  std::vector<std::unique_ptr<TCheckAdapter>> adapters;
  std::vector<std::unique_ptr<TObject>> objects;  // owning object lists and string lists
  TCheckContext context;
};

struct TCheckEngine::Impl {
  TCGSFactory& factory;
  TCGSExpression& expression;
  TCheckSetEvent handlers[kSlotLast + 1];
  TStatusEvent onStatus;
  TCheckSettings settings;
  std::string appPath;
  const TCheckProjectWindow* window = nullptr;
  RuleRunKind runKind = RuleRunKind::Check;

  // Run state.
  uint8_t flag = 0;
  std::string folder, ruleFolder;
  const TGroup* currentRule = nullptr;
  TCheckLevelRef level;
  RunStore* store = nullptr;
  std::unordered_map<const TLHData*, int32_t> rowIndex;  // record -> place in its file's table
  // Bill-item lists whose records lie in file order at equal strides from the head, each with
  // its stride: a record's place follows from its Position, so they are left out of rowIndex.
  std::unordered_map<const TLHDataList*, int64_t> billStride;
  std::string sectionBuffer;  // section bytes read for the pre-passes and the second pass
  // Section buffers of saved lists, handed to the next bill-item list that loads.
  std::vector<std::string> spareStreams;
  // Bill-item sections the first pass found saving unchanged, by file, with the file's identity
  // after that pass's save: the second pass takes them as verified while the file is the same.
  struct VerifiedSection {
    int64_t offset, size;
    int32_t version;
    FileStamp stamp;
  };
  std::unordered_map<std::string, std::vector<VerifiedSection>> verified;
  // The first pass loads the next specialty's bill-item lists on a worker thread while the rules
  // run over the current one. A prefetched list is taken only when its file is still the one it
  // was read from and its section lies where the directory now says.
  struct PrefetchedList {
    int64_t offset = 0, size = 0;
    int32_t version = 0;
    std::unique_ptr<TLHFBFXDataList> list;
    bool canonical = false;
    bool strided = false;  // what RecordsAtStride answers for the list
  };
  // A table other than the bill items, read ahead as the list's own load reads it.
  struct PrefetchedTable {
    int64_t offset = 0, size = 0;
    int32_t version = 0;
    std::unique_ptr<TLHDataList> list;
  };
  struct Prefetch {
    std::string path;
    FileStamp stamp;
    std::unique_ptr<TLHSingleFile> file;  // its directory
    PrefetchedList section, tec;
    std::unordered_map<std::string, PrefetchedTable> tables;  // by table name
  };
  std::vector<std::string> firstPassFiles;  // the specialty files in the order the first pass runs
  size_t nextPrefetch = 0;  // index in firstPassFiles of the next file to read ahead
  // Read-aheads in flight, in first-pass order; at most kReadAhead at once.
  static constexpr size_t kReadAhead = 3;
  std::deque<std::shared_ptr<WorkPool::Job<std::unique_ptr<Prefetch>>>> pendingPrefetches;
  // Read-aheads for the second pass, by file.
  std::unordered_map<std::string, std::shared_ptr<WorkPool::Job<std::unique_ptr<Prefetch>>>>
      secondPass;
  std::unique_ptr<Prefetch> prefetched;  // the current specialty's, while it loads
  // The bill records the rules wrote, by list, as the property writes on the run's thread tell
  // them. A write to an object that is no check row over a record could reach any record:
  // `unknown` counts those, and a specialty with such a write compares every bill record.
  struct WriteLog : IPropWriteObserver {
    std::unordered_map<const TLHDataList*, std::vector<TLHData*>> bills;
    uint64_t unknown = 0;
    void Writing(TObject& obj) override {
      auto* row = dynamic_cast<ICheckRow*>(&obj);
      TLHData* d = row ? row->DataObject() : nullptr;
      if (!d) {
        ++unknown;
        return;
      }
      if (dynamic_cast<TLHFBFXData*>(d)) bills[d->List].push_back(d);
    }
  } writes;
  // What workers are freeing. The calling thread waits only when several such jobs are still
  // queued (workers busy with reading), so that freed memory does not pile up.
  std::deque<std::shared_ptr<WorkPool::Job<void>>> freeing;
  static constexpr size_t kFreeingQueued = 4;
  template <class T>
  void FreeLater(std::shared_ptr<T> doomed) {
    while (!freeing.empty() && freeing.front()->Done()) freeing.pop_front();
    if (freeing.size() >= kFreeingQueued) {
      freeing.front()->Get();
      freeing.pop_front();
    }
    // The job holds the only reference: were this thread to keep one, it would free the lot
    // itself whenever the worker got there first.
    freeing.push_back(
        WorkPool::Shared().Submit([doomed = std::move(doomed)]() mutable { doomed.reset(); }));
  }
  void FinishFreeing() {
    for (auto& job : freeing) job->Get();
    freeing.clear();
  }

  Impl(TCGSFactory& f, TCGSExpression& e) : factory(f), expression(e) {}

  void Status(const std::string& text) {
    if (onStatus) onStatus(text);
  }

  // --- loading and saving ---------------------------------------------------------------
  template <class ListT, class AdapterT>
  // `unread`: the table is offered without records (its section is known to need no saving and
  // nothing will look at its rows).
  Table Load(const std::string& name, int slot, const TLHFile& section, bool longTexts,
             std::vector<Table>& tables, bool unread = false) {
    auto list = std::make_unique<ListT>(section.FileName, section.Offset, section.Size,
                                        section.Version);
    bool ok = true, canonical = false;
    std::optional<bool> knownStrided;
    if (!unread) {
      if constexpr (std::is_same_v<ListT, TLHFBFXDataList>) {
        std::string buffer;
        bool strided = false;
        if (auto taken = TakePrefetched(section, longTexts, canonical, strided)) {
          list = std::move(taken);
          knownStrided = strided;
        } else if (buffer = TakeSpareStream();
                   !LoadBillRecordsReusing(*list, longTexts, buffer, canonical)) {
          GiveSpareStream(std::move(buffer));
          ok = list->LoadRecords(longTexts, false);
        }
      } else if (auto taken = TakePrefetchedTable<ListT>(name, section)) {
        list = std::move(taken);
      } else {
        ok = list->LoadRecords(false);
      }
    }
    if (!ok) throw ECheckError(list->LastError());
    bool strided = false;
    if constexpr (std::is_same_v<ListT, TLHFBFXDataList>) {
      // A read-ahead found this out on its worker, while the records were at hand.
      const int64_t stride = knownStrided ? (*knownStrided ? StrideOf(*list) : 0)
                                          : RecordsAtStride(*list);
      strided = stride > 0;
      if (strided) billStride[list.get()] = stride;
    }
    if (!strided)
      for (int32_t i = 0; i < list->GetCount(); ++i) rowIndex[list->GetItem(i)] = i;
    auto adapter = std::make_unique<AdapterT>();
    adapter->SetDataList(list.get());
    adapter->SetContext(&store->context);
    adapter->SetOnSetValue(handlers[slot]);
    Table t;
    t.name = name;
    t.slot = slot;
    t.offset = section.Offset;
    t.size = section.Size;
    t.version = section.Version;
    t.canonical = canonical;
    t.onlyWritten = canonical && std::is_same_v<ListT, TLHFBFXDataList>;
    t.list = list.get();
    t.adapter = adapter.get();
    AdapterT* a = adapter.get();
    t.allRows = [a] { return a->GetAllRows(); };
    store->lists.push_back(std::move(list));
    store->adapters.push_back(std::move(adapter));
    tables.push_back(t);
    return t;
  }

  // Writes every record of each table back and saves the tables into their file in one
  // atomic replacement of the file.
  void Save(const std::string& path, const std::vector<Table*>& tables) {
    SaveTables(path, tables);
    // Which bill-item sections of the file as it now is would save unchanged: loaded in the
    // newest layout with every record encoding to its bytes, and no byte changed by this save.
    std::vector<VerifiedSection> sections;
    FileStamp stamp;
    if (FileStampOf(path, stamp))
      for (Table* t : tables)
        if (t->canonical && !t->bytesChanged)
          sections.push_back({t->offset, t->size, t->version, stamp});
    if (sections.empty())
      verified.erase(path);
    else
      verified[path] = std::move(sections);
    // A level's tables are saved once; what stays of them in the run (the hand-up) is changed
    // in memory only. Their section bytes, as large as the file, are not needed any more; large
    // buffers serve the next bill-item list.
    for (Table* t : tables) {
      GiveSpareStream(std::move(t->list->Stream));
      t->list->Stream.clear();
      t->list->Stream.shrink_to_fit();
    }
  }

  // Rule files are read once a run: every specialty of a discipline, and every unit, runs the
  // same rules.
  std::unordered_map<int32_t, TGroupList> singleRules;
  std::optional<TGroupList> monomialRules;
  const TGroupList& SingleRules(int32_t discipline) {
    auto it = singleRules.find(discipline);
    if (it != singleRules.end()) return it->second;
    TGroupList rules;
    std::string error;
    if (!LoadSingleRules(ruleFolder, discipline, rules, &error)) throw ECheckError(error);
    return singleRules.emplace(discipline, std::move(rules)).first->second;
  }
  const TGroupList& MonomialRules() {
    if (!monomialRules) {
      TGroupList rules;
      std::string error;
      if (!LoadMonomialRules(ruleFolder, rules, &error)) throw ECheckError(error);
      monomialRules = std::move(rules);
    }
    return *monomialRules;
  }

  std::string TakeSpareStream() {
    if (spareStreams.empty()) return {};
    std::string s = std::move(spareStreams.back());
    spareStreams.pop_back();
    return s;
  }
  void GiveSpareStream(std::string&& s) {
    constexpr size_t kWorthKeeping = size_t(1) << 20;
    if (s.capacity() < kWorthKeeping || spareStreams.size() > kReadAhead) return;
    spareStreams.push_back(std::move(s));
  }

  // Starts loading the tables of the specialty file `path` on a worker thread (what Load would
  // do with them, long texts included), the bill-item lists only when `bills`. Whatever fails
  // there is left to Load.
  using ReadAhead = std::shared_ptr<WorkPool::Job<std::unique_ptr<Prefetch>>>;
  ReadAhead StartReadAhead(const std::string& path, bool bills) {
    std::string buffer = bills ? TakeSpareStream() : std::string();
    return WorkPool::Shared().Submit(
        [path, bills, buffer = std::move(buffer)]() mutable -> std::unique_ptr<Prefetch> {
          try {
            auto p = std::make_unique<Prefetch>();
            p->path = path;
            FileStamp before, after;
            if (!FileStampOf(path, before)) return nullptr;
            p->file = std::make_unique<TLHSingleFile>();
            TLHSingleFile& file = *p->file;
            file.SetFileName(path);
            if (!file.ReadDirectory()) return nullptr;
            std::string tecBuffer;
            auto one = [](const TLHFile& s, PrefetchedList& out, std::string& b) {
              out.offset = s.Offset;
              out.size = s.Size;
              out.version = s.Version;
              auto list = std::make_unique<TLHFBFXDataList>(s.FileName, s.Offset, s.Size, s.Version);
              // What the fast path declines (an empty section, a missing file) the list loads
              // its own way, here rather than on the calling thread; what fails there too is
              // loaded again in its turn, which reports it.
              if (LoadBillRecordsReusing(*list, true, b, out.canonical) ||
                  list->LoadRecords(true, false)) {
                out.strided = RecordsAtStride(*list) > 0;
                out.list = std::move(list);
              }
            };
            if (bills) {
              one(file.Section, p->section, buffer);
              one(file.UnitMeasureTec, p->tec, tecBuffer);
            }
            // The other tables are small, but each is a file of its own to open and read: the
            // calling thread would spend more on them than on some specialties' rules. One that
            // fails here is loaded again in its turn, which reports it.
            ForEachSpecialtyTable(file, [&](auto kind, const char* name, int, const TLHFile& s) {
              using ListT = typename decltype(kind)::List;
              if constexpr (!std::is_same_v<ListT, TLHFBFXDataList>) {
                auto list = std::make_unique<ListT>(s.FileName, s.Offset, s.Size, s.Version);
                if (list->LoadRecords(false))
                  p->tables[name] = {s.Offset, s.Size, s.Version, std::move(list)};
              }
            });
            if (!FileStampOf(path, after) || !(after == before)) return nullptr;
            p->stamp = before;
            return p;
          } catch (...) {
            return nullptr;
          }
        });
  }
  // Starts read-aheads of the next files until kReadAhead are in flight.
  void FillPrefetches() {
    while (pendingPrefetches.size() < kReadAhead && nextPrefetch < firstPassFiles.size())
      pendingPrefetches.push_back(StartReadAhead(firstPassFiles[nextPrefetch++], true));
  }
  // The second pass over a unit's specialties reads their files again once the first pass has
  // saved them: their tables other than the bill items are read ahead (they are small), by file.
  // Each specialty starts its own after its save; this starts any not started yet.
  void StartSecondPassReadAheads(const TCheckUnitRecord& unit) {
    for (const TCheckSingleRecord& s : unit.Singles) {
      const std::string path = folder + s.DataFileName;
      if (!secondPass.count(path)) secondPass.emplace(path, StartReadAhead(path, false));
    }
  }
  // Waits for the read-aheads running on threads; one not started yet is dropped.
  void WaitPrefetches() {
    for (auto& f : pendingPrefetches)
      if (f) f->Cancel();
    pendingPrefetches.clear();
    for (auto& [path, f] : secondPass)
      if (f) f->Cancel();
    secondPass.clear();
  }
  // The prefetched list of `section` when it is still what the file holds; nullptr otherwise.
  // (`prefetched` is kept only while its file is the one it was read from.)
  std::unique_ptr<TLHFBFXDataList> TakePrefetched(const TLHFile& section, bool longTexts,
                                                  bool& canonical, bool& strided) {
    if (!prefetched || !longTexts || section.FileName != prefetched->path) return nullptr;
    for (PrefetchedList* p : {&prefetched->section, &prefetched->tec}) {
      if (!p->list || p->offset != section.Offset || p->size != section.Size ||
          p->version != section.Version)
        continue;
      canonical = p->canonical;
      strided = p->strided;
      return std::move(p->list);
    }
    return nullptr;
  }
  // The table `name` read ahead, when it was read from where the directory now puts `section`.
  template <class ListT>
  std::unique_ptr<ListT> TakePrefetchedTable(const std::string& name, const TLHFile& section) {
    if (!prefetched || section.FileName != prefetched->path) return nullptr;
    auto it = prefetched->tables.find(name);
    if (it == prefetched->tables.end()) return nullptr;
    PrefetchedTable& t = it->second;
    auto* typed = dynamic_cast<ListT*>(t.list.get());
    if (!typed || t.offset != section.Offset || t.size != section.Size ||
        t.version != section.Version)
      return nullptr;
    t.list.release();
    return std::unique_ptr<ListT>(typed);
  }

  // True when the first pass left `s` (a bill-item section) as it found it and found that it
  // saves unchanged: what SectionSavesUnchanged would answer, without reading it again.
  bool VerifiedByFirstPass(const TLHFile& s) const {
    auto it = verified.find(s.FileName);
    if (it == verified.end()) return false;
    FileStamp now;
    if (!FileStampOf(s.FileName, now)) return false;
    for (const VerifiedSection& v : it->second)
      if (v.offset == s.Offset && v.size == s.Size && v.version == s.Version && v.stamp == now)
        return true;
    return false;
  }

  void SaveTables(const std::string& path, const std::vector<Table*>& tables) {
    // Records are written back into each table's loaded section bytes only where their encoding
    // differs. When no byte of any table changed the file would be rewritten with its own
    // bytes, which the comparison below skips anyway: the file is then not even read.
    bool changed = false;
    for (Table* t : tables) {
      if (t->onlyWritten) {
        // The records no rule wrote still encode to the bytes they were loaded from (the
        // section is canonical): only those written are encoded and compared.
        t->bytesChanged = false;
        auto it = writes.bills.find(t->list);
        if (it != writes.bills.end()) {
          std::vector<TLHData*>& written = it->second;
          std::sort(written.begin(), written.end());
          written.erase(std::unique(written.begin(), written.end()), written.end());
          std::string scratch;
          for (TLHData* d : written)
            if (d->List == t->list && WriteBackItem(d, scratch)) t->bytesChanged = true;
        }
        if (t->bytesChanged) changed = true;
        continue;
      }
      auto writeBack = [t](int32_t from, int32_t to) {
        std::string scratch;
        bool any = false;
        // The records were made on other threads: they are asked for a few records ahead, as
        // in the rule loop.
        constexpr int32_t kAhead = 6;
        for (int32_t i = from; i < std::min(to, from + kAhead); ++i)
          WarmCache(t->list->Items[size_t(i)].get(), sizeof(TLHFBFXData));
        for (int32_t i = from; i < to; ++i) {
          if (i + kAhead < to) WarmCache(t->list->Items[size_t(i + kAhead)].get(), sizeof(TLHFBFXData));
          if (WriteBackItem(t->list->Items[size_t(i)].get(), scratch)) any = true;
        }
        return any;
      };
      // A large table is compared in parts at once (each record has its own bytes in the
      // stream). A record that cannot be written back fails the save; when several parts hold
      // one, the earliest part's message is the one reported, as in a walk in order.
      const int32_t n = t->list->GetCount();
      std::vector<char> partChanged(4, 0);
      InParts(n, PartsFor(n), [&](int part, int32_t from, int32_t to) {
        partChanged[size_t(part)] = writeBack(from, to) ? 1 : 0;
        return true;
      });
      t->bytesChanged = false;
      for (char c : partChanged) t->bytesChanged = t->bytesChanged || c != 0;
      // A section the list refuses to save must fail as it did when every file was saved.
      if (t->list->Offset < TLHFile::kFirstSectionOffset) t->bytesChanged = true;
      if (t->bytesChanged) changed = true;
    }
    if (!changed) return;
    AwaitCountCheck();  // the counts are of the files as the run found them
    SectionFileImage image;
    std::string error;
    if (!ReadWholeFile(path, image.bytes, &error)) throw ECheckError(error);
    const std::string original = image.bytes;
    for (Table* t : tables) {
      t->list->PendingImage = &image;
      const bool ok = t->list->Save();
      t->list->PendingImage = nullptr;
      if (!ok) throw ECheckError(t->list->LastError());
    }
    // A file no rule changed stays as it is (most files of a check run, every file of the
    // second pass).
    if (image.bytes == original) return;
    if (!WriteFileAtomic(path, image.bytes, &error)) throw ECheckError(error);
    anyWritten = true;
  }

  // Writes one record back into its list's section bytes; true when a byte changed (or may
  // have: whatever WriteBack itself decides counts as a change).
  template <class Data, class ListClass>
  static bool WriteBackIfChanged(Data& d, std::string& scratch) {
    using R = typename Data::Record;
    TLHDataList* list = d.List;
    if (list && d.Position >= 0 && list->Version == R::kVersion &&
        uint64_t(d.Position) >= kSectionHeadSize &&
        uint64_t(d.Position) + R::kSize <= list->Stream.size() && dynamic_cast<ListClass*>(list)) {
      scratch.resize(R::kSize);
      EncodeRecordTo(d.Rec, scratch.data());
      char* stored = list->Stream.data() + d.Position;
      if (std::memcmp(stored, scratch.data(), R::kSize) == 0) return false;
      std::memcpy(stored, scratch.data(), R::kSize);
      return true;
    }
    // Anything WriteBack refuses (no place, older layout, ...) fails the save with its message.
    std::string error;
    if (!d.WriteBack(&error)) throw ECheckError(error);
    return true;
  }

  static bool WriteBackItem(TLHData* d, std::string& scratch) {
    if (auto* f = dynamic_cast<TLHFBFXData*>(d))
      return WriteBackIfChanged<TLHFBFXData, TLHFBFXDataList>(*f, scratch);
    if (auto* e = dynamic_cast<TLHFetchFeeData*>(d))
      return WriteBackIfChanged<TLHFetchFeeData, TLHFetchFeeDataList>(*e, scratch);
    if (auto* o = dynamic_cast<TLHOOUnitData*>(d))
      return WriteBackIfChanged<TLHOOUnitData, TLHOOUnitDataList>(*o, scratch);
    if (auto* m = dynamic_cast<TLHOrganiseMeasureData*>(d))
      return WriteBackIfChanged<TLHOrganiseMeasureData, TLHOrganiseMeasureDataList>(*m, scratch);
    if (auto* r = dynamic_cast<TLHRCJUnitData*>(d))
      return WriteBackIfChanged<TLHRCJUnitData, TLHRCJUnitDataList>(*r, scratch);
    return false;
  }

  template <class C>
  void ReadDirectoryOf(C& file, const std::string& path) {
    file.SetFileName(path);
    if (!file.ReadDirectory()) throw ECheckError(file.LastError());
  }

  // --- the rule loop --------------------------------------------------------------------
  TObject* Keep(std::unique_ptr<TObject> o, std::vector<std::unique_ptr<TObject>>& scope) {
    TObject* raw = o.get();
    scope.push_back(std::move(o));
    return raw;
  }

  void EvaluateOnce(TObject* root) {
    Value v;
    expression.Evaluate(currentRule->Expression, root, v);
  }
  void EvaluateEach(TList& list) {
    Value v;
    for (TObject* o : list.Items) expression.Evaluate(currentRule->Expression, o, v);
  }
  // Bill-item and measure rows. Their records were decoded on workers, one allocation each, so
  // the next rows' records are not in this core's cache; asking for them a few rows ahead keeps
  // each evaluation from stalling on its record.
  void EvaluateSectionRows(TList& list) {
    constexpr size_t kAhead = 6;
    const std::vector<TObject*>& items = list.Items;
    auto fetch = [&items](size_t i) {
      WarmCache(static_cast<const TSection*>(items[i])->Rec(), sizeof(FBFXRecord));
    };
    for (size_t i = 0; i < std::min(kAhead, items.size()); ++i) fetch(i);
    Value v;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i + kAhead < items.size()) fetch(i + kAhead);
      expression.Evaluate(currentRule->Expression, items[i], v);
    }
  }

  using Dispatch = std::function<void(const TGroup&)>;
  void RuleLoop(const TGroupList& rules, std::vector<Table>& tables, const Dispatch& dispatch) {
    for (const TGroup& rule : rules) {
      currentRule = &rule;
      if (settings.CdLimited && rule.CdLimited == 1 && flag == 0) continue;
      try {
        dispatch(rule);
      } catch (const std::exception& e) {
        throw ECheckError(FailureMessage(rule, tables, e.what()));
      }
    }
    currentRule = nullptr;
  }

  // What stopped the run, said first in the words of the window (rule_failure.h).
  std::string FailureMessage(const TGroup& rule, std::vector<Table>& tables,
                             const std::string& languageText) {
    const bool single = level.Level == TCheckLevel::Single && level.Single;
    TRuleFailurePlace place;
    place.Level = level.Level;
    place.Discipline = single ? level.Single->Discipline : 0;
    place.Kind = runKind;
    place.RuleName = rule.Name;
    place.Expression = rule.Expression;
    for (const Table& t : tables) place.Tables.push_back(t.name);
    place.RootTable = RuleRootTable(level.Level, rule.Domain);
    place.Window = window;
    place.HasRow = [&tables](const std::string& name, const std::string& upperKey) {
      for (const Table& t : tables)
        if (AsciiUpper(t.name) == AsciiUpper(name) && t.list)
          return ListHoldsKey(*t.list, upperKey);
      return true;
    };
    return RuleFailureMessage(place, languageText);
  }

  // --- levels ---------------------------------------------------------------------------
  std::unique_ptr<TList> SectionChoice(const Table& t, uint8_t section, bool specialtyTec) {
    auto* a = static_cast<TSectionAdapter*>(t.adapter);
    switch (section) {
      case 0: return a->GetAllRows();
      case 1: return a->GetFBList(nullptr);
      case 2: return a->GetQDList(nullptr);
      case 3: return a->GetDEList(nullptr);
      case 4:
      case 5:
        if (specialtyTec)
          return static_cast<TTecSectionAdapter*>(a)->GetQDListBySide(nullptr, section == 4);
        break;
    }
    return BorrowingList();  // no list for that choice: an empty one
  }

  static Table& Find(std::vector<Table>& tables, const std::string& name) {
    for (Table& t : tables)
      if (t.name == name) return t;
    throw ECheckError("No table " + name);
  }

  TList* SingleProject(const TCheckSingleRecord& single, const TCheckUnitRecord& unit,
                       uint8_t runFlag, bool run);
  TList* MonomialProject(const TCheckUnitRecord& unit, TStringList*& unitStrings);
  void WholeProject(const TCheckProjectRecord& project, TStringList& monomials,
                    TStringList& sinTotal, TStringList* disciplines[7]);
  // The bill-code and measure-code counts over every specialty file (see StartCodeCounts).
  struct CodeCount {
    struct Read {
      bool directory = false;
      std::optional<std::vector<std::string>> codes[2];  // Section, UnitMeasureTec
      bool unread[2] = {false, false};  // checked, its codes not read (see `lazy`)
    };
    const TCheckProjectRecord* project = nullptr;
    std::vector<std::string> paths;
    std::vector<Read> reads;  // each written by one worker, read after the workers are done
    std::vector<std::shared_ptr<WorkPool::Job<void>>> jobs;
    // When no rule of the run names a count member, the workers only check the sections in
    // the newest layout (their heads: what would make reading them fail), and their codes are
    // not read.
    bool lazy = false;
    bool checked = false;  // every file read or checked, the measure codes counted
    bool counted = false;  // the bill codes counted too
    std::exception_ptr error;
  };
  std::unique_ptr<CodeCount> codeCount;
  bool anyWritten = false;  // a file of the run has been written
  void StartCodeCounts(const TCheckProjectRecord& project);
  // Waits until every file's bill items have been read or checked and the measure codes are
  // counted (throws what failed): what has to come before the first write and the end of a run.
  void AwaitCountCheck();
  // AwaitCountCheck, and the bill codes counted: what a rule asking for a count needs.
  void AwaitCodeCounts();
  bool RulesAskForCodeCounts(const TCheckProjectRecord& project);
  void DropCodeCounts();
  void CountUnitCodes();
  void RunLevels(const TCheckProjectRecord& Project);
  void CountMeasureCodes(const TCheckProjectRecord& project);
};

TList* TCheckEngine::Impl::SingleProject(const TCheckSingleRecord& single,
                                         const TCheckUnitRecord& unit, uint8_t, bool run) {
  level = TCheckLevelRef{TCheckLevel::Single, level.Project, &unit, &single};
  store->context.CurrentDiscipline = single.Discipline;
  Status(single.Name);
  prefetched.reset();
  const std::string path = folder + single.DataFileName;
  if (run) {
    if (!pendingPrefetches.empty()) {
      auto next = std::move(pendingPrefetches.front());
      pendingPrefetches.pop_front();
      if (next) prefetched = next->Get();
    }
  } else if (auto it = secondPass.find(path); it != secondPass.end()) {
    auto job = std::move(it->second);
    secondPass.erase(it);
    if (job) prefetched = job->Get();
  }
  if (prefetched && prefetched->path != path) prefetched.reset();
  // What was read ahead counts only while the file is still the one it was read from.
  FileStamp now;
  if (prefetched && (!FileStampOf(prefetched->path, now) || !(now == prefetched->stamp)))
    prefetched.reset();
  if (run) FillPrefetches();
  struct DropPrefetched {
    std::unique_ptr<Prefetch>& p;
    ~DropPrefetched() { p.reset(); }
  } dropPrefetched{prefetched};
  // The directory as the read-ahead read it, while the file is still the one it read.
  std::unique_ptr<TLHSingleFile> fileOwner;
  if (prefetched && prefetched->file) {
    fileOwner = std::move(prefetched->file);
  } else {
    fileOwner = std::make_unique<TLHSingleFile>();
    ReadDirectoryOf(*fileOwner, path);
  }
  TLHSingleFile& file = *fileOwner;
  std::vector<Table> tables;
  tables.reserve(17);
  // The second pass runs no rules and hands up no bill-item or technical-measure rows: their
  // tables matter only for the save, which changes nothing when the stored records re-encode
  // to themselves. Then they are not loaded at all (most of a specialty file's bytes).
  const bool fbfxUnread = !run && (VerifiedByFirstPass(file.Section) ||
                                    SectionSavesUnchanged(file.Section, sectionBuffer));
  const bool tecUnread = !run && (VerifiedByFirstPass(file.UnitMeasureTec) ||
                                   SectionSavesUnchanged(file.UnitMeasureTec, sectionBuffer));
  ForEachSpecialtyTable(file, [&](auto kind, const char* name, int slot, const TLHFile& s) {
    using K = decltype(kind);
    if constexpr (std::is_same_v<typename K::List, TLHFBFXDataList>)
      this->template Load<typename K::List, typename K::Adapter>(
          name, slot, s, true, tables, &s == &file.Section ? fbfxUnread : tecUnread);
    else
      this->template Load<typename K::List, typename K::Adapter>(name, slot, s, false, tables);
  });

  // Links between the tables.
  auto* fbfxList = static_cast<TLHFBFXDataList*>(Find(tables, "FBFX").list);
  auto* tecList = static_cast<TLHFBFXDataList*>(Find(tables, "Tec").list);
  auto* clList = static_cast<TLHRCJUnitDataList*>(Find(tables, "CL").list);
  auto* clLimited = static_cast<TOtherAdapter*>(Find(tables, "CLLimited").adapter);
  for (const char* n : {"RG", "CL", "JX"}) {
    auto* m = static_cast<TMaterialAdapter*>(Find(tables, n).adapter);
    m->FBFXList = fbfxList;
    m->TecList = tecList;
  }
  static_cast<TMaterialAdapter*>(Find(tables, "CL").adapter)->SetCLLimitedAdapter(clLimited);
  clLimited->SetRCJList(clList);
  for (const char* n : {"FBFX", "Tec"}) {
    auto* s = static_cast<TSectionAdapter*>(Find(tables, n).adapter);
    s->SetRCJList(clList);
  }
  static_cast<TSectionAdapter*>(Find(tables, "FBFX").adapter)
      ->SetCLLimitedList(static_cast<TLHOOUnitDataList*>(clLimited->DataList()));

  const uint64_t unknownWritesBefore = writes.unknown;
  auto finish = [&] {
    std::vector<Table*> order;
    for (Table& t : tables) {
      if (writes.unknown != unknownWritesBefore) t.onlyWritten = false;
      order.push_back(&t);
    }
    Save(folder + single.DataFileName, order);
  };

  // A bill table's row objects, thousands of small allocations a rule, go with the records.
  std::vector<std::unique_ptr<TList>> spentRows;
  try {
    const TGroupList& rules = SingleRules(single.Discipline);
    if (run) {
      auto* fbfx = static_cast<TSectionAdapter*>(Find(tables, "FBFX").adapter);
      auto* tec = static_cast<TTecSectionAdapter*>(Find(tables, "Tec").adapter);
      auto once = [&](const char* name) {
        auto l = Find(tables, name).allRows();
        EvaluateOnce(l.get());
      };
      auto each = [&](std::unique_ptr<TList> l) { EvaluateEach(*l); };
      auto rows = [&](std::unique_ptr<TList> l) {
        EvaluateSectionRows(*l);
        spentRows.push_back(std::move(l));
      };
      RuleLoop(rules, tables, [&](const TGroup& rule) {
        switch (rule.Domain) {
          case 0: {
            std::vector<std::unique_ptr<TObject>> scope;
            auto named = std::make_unique<TStringList>();
            for (Table& t : tables) {
              std::unique_ptr<TList> l;
              if (t.name == "FBFX") l = SectionChoice(t, rule.Section, false);
              else if (t.name == "Tec") l = SectionChoice(t, rule.Section, true);
              else l = t.allRows();
              named->AddObject(t.name, Keep(std::move(l), scope));
            }
            EvaluateOnce(named.get());
            break;
          }
          case 2: once("Fee"); break;
          case 3: EvaluateOnce(SectionChoice(Find(tables, "FBFX"), rule.Section, false).get()); break;
          case 4: EvaluateOnce(SectionChoice(Find(tables, "Tec"), rule.Section, true).get()); break;
          case 5: {
            const std::string n = TrimControlsAndSpaces(rule.Name);
            if (n == "组织措施.项目编码相同" || n == "组织措施.项目编码为空" || n == "组织措施.非12位编码")
              each(Find(tables, "Org").allRows());
            else
              once("Org");
            break;
          }
          case 10: once("Other"); break;
          case 11: once("Odd"); break;
          case 12: rows(fbfx->GetAllRows()); rows(tec->GetAllRows()); break;
          case 13: rows(fbfx->GetQDList(nullptr)); rows(tec->GetQDList(nullptr)); break;
          case 14: rows(fbfx->GetDEList(nullptr)); rows(tec->GetDEList(nullptr)); break;
          case 16: rows(fbfx->GetQDList(nullptr)); break;
          case 17: rows(fbfx->GetDEList(nullptr)); break;
          case 19: rows(tec->GetQDList(nullptr)); break;
          case 20: rows(tec->GetDEList(nullptr)); break;
          case 21: each(Find(tables, "RG").allRows()); break;
          case 22: each(Find(tables, "CL").allRows()); break;
          case 23: each(Find(tables, "JX").allRows()); break;
          case 24: each(Find(tables, "JG").allRows()); break;
          case 26: once("StdFee"); break;
          case 35: once("Limited"); break;
          case 36: once("CLLimited"); break;
          case 37: once("UnitLimited"); break;
          case 38: once("RGLimited"); break;
          case 39: once("ServerFee"); break;
          case 40: once("Tax"); break;
          case 41: each(Find(tables, "ServerFee").allRows()); break;
          case 42: rows(tec->GetQDListAlt(nullptr)); break;
          case 43: each(Find(tables, "RGLimited").allRows()); break;
          case 44: each(Find(tables, "CLLimited").allRows()); break;
          default: break;
        }
      });
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // The second pass reads the file again once the unit's rules have run; its tables other than
  // the bill items are read ahead from now on (a later save of the file makes that read stale,
  // which taking it finds out).
  if (run && !secondPass.count(path)) secondPass.emplace(path, StartReadAhead(path, false));

  // Hand up: the objects of the tables that go up, their SumPrice times the specialty's count
  // (in memory only; the saved file keeps the values before).
  auto result = BorrowingList();
  for (const char* n : {"StdFee", "Fee", "Org", "Other", "Odd", "Limited", "CLLimited",
                        "UnitLimited", "RGLimited", "ServerFee", "Tax"}) {
    Table& t = Find(tables, n);
    for (auto& item : t.list->Items) {
      double* sum = nullptr;
      if (auto* f = dynamic_cast<TLHFetchFeeData*>(item.get())) sum = &f->Rec.SumPrice;
      else if (auto* o = dynamic_cast<TLHOOUnitData*>(item.get())) sum = &o->Rec.SumPrice;
      else if (auto* m = dynamic_cast<TLHOrganiseMeasureData*>(item.get())) sum = &m->Rec.SumPrice;
      if (sum && *sum != -1.0) *sum *= single.Count;
    }
    auto objects = t.allRows();
    for (TObject* o : objects->Items) result->Add(o);
    objects->OwnsObjects = false;
    objects->Items.clear();
  }
  for (TObject* o : result->Items) store->objects.emplace_back(o);  // the run owns the objects
  TList* raw = result.get();
  store->objects.push_back(std::move(result));
  // Lists whose objects do not go up are not needed any more; the cache of parsed breakdowns
  // refers to their records.
  store->context.BreakdownCache.clear();
  // The bill items and technical measures, most of the run's records, are freed now rather than
  // when the run ends, so the next specialty's records take their memory instead of fresh pages.
  // Nothing that goes up refers to them; their adapters are left with empty lists. Freeing a
  // specialty's worth of records takes a while, so a worker does it while the next one loads.
  struct Doomed {
    std::vector<std::unique_ptr<TLHData>> items[2];
    std::vector<std::unique_ptr<TList>> rows;
  };
  auto doomed = std::make_shared<Doomed>();
  doomed->rows.swap(spentRows);
  int k = 0;
  for (const char* n : {"FBFX", "Tec"}) {
    TLHDataList* l = Find(tables, n).list;
    if (!billStride.erase(l))
      for (auto& item : l->Items) rowIndex.erase(item.get());
    writes.bills.erase(l);
    doomed->items[k++].swap(l->Items);
  }
  FreeLater(std::move(doomed));
  return raw;
}

TList* TCheckEngine::Impl::MonomialProject(const TCheckUnitRecord& unit,
                                           TStringList*& unitStrings) {
  // The unit's string list: Singles and the seven discipline lists.
  auto strings = std::make_unique<TStringList>();
  TStringList* parts[8];
  for (int i = 0; i < 8; ++i) {
    auto l = std::make_unique<TStringList>();
    parts[i] = l.get();
    strings->AddObject(i == 0 ? "Singles" : kDisciplineListNames[i - 1], l.get());
    store->objects.push_back(std::move(l));
  }
  unitStrings = strings.get();
  store->objects.push_back(std::move(strings));

  for (const TCheckSingleRecord& single : unit.Singles) {
    TList* r = SingleProject(single, unit, flag, true);
    parts[0]->AddObject("_" + single.DataFileName, r);
    // Codes outside 1..7 belong to no discipline list (and are not added twice to Singles).
    if (ValidDiscipline(single.Discipline))
      parts[single.Discipline]->AddObject("_" + single.DataFileName, r);
  }

  level = TCheckLevelRef{TCheckLevel::Unit, level.Project, &unit, nullptr};
  store->context.CurrentDiscipline = 0;
  Status(unit.Name);
  TLHMonomialFile file;
  ReadDirectoryOf(file, folder + unit.DataFileName);
  std::vector<Table> tables;
  tables.reserve(8);
  Load<TLHFetchFeeDataList, TInfomationAdapter>("StdFee", kSlotUnitStdFee, file.MStdFee, false, tables);
  Load<TLHFetchFeeDataList, TInfomationAdapter>("Fee", kSlotUnitFee, file.MFee, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("Other", kSlotUnitOther, file.MOther, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("Limited", kSlotUnitOther + 1, file.MLimited, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("CLLimited", kSlotUnitOther + 2, file.MCLLimited, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("RGLimited", kSlotUnitOther + 3, file.MRGLimited, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("UnitLimited", kSlotUnitOther + 4, file.MUnitLimited, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("ServerFee", kSlotUnitOther + 5, file.MServerFee, false, tables);

  const TGroupList& rules = MonomialRules();
  auto once = [&](const char* name) {
    auto l = Find(tables, name).allRows();
    EvaluateOnce(l.get());
  };
  RuleLoop(rules, tables, [&](const TGroup& rule) {
    switch (rule.Domain) {
      case 0: {
        std::vector<std::unique_ptr<TObject>> scope;
        auto named = std::make_unique<TStringList>();
        for (Table& t : tables) named->AddObject(t.name, Keep(t.allRows(), scope));
        for (auto& e : unitStrings->Entries) named->AddObject(e.text, e.object);
        EvaluateOnce(named.get());
        break;
      }
      case 2: once("Fee"); break;
      case 10: once("Other"); break;
      case 26: once("StdFee"); break;
      case 27: once("Limited"); break;
      case 28: once("CLLimited"); break;
      case 29: once("RGLimited"); break;
      case 30: once("UnitLimited"); break;
      case 31: once("ServerFee"); break;
      case 32: EvaluateEach(*Find(tables, "RGLimited").allRows()); break;
      case 33: EvaluateEach(*Find(tables, "ServerFee").allRows()); break;
      default: break;
    }
  });

  // Save every table (in one replacement of the file), then the in-memory hand-up.
  {
    std::vector<Table*> order;
    for (Table& t : tables) order.push_back(&t);
    Save(folder + unit.DataFileName, order);
  }
  auto* feeList = static_cast<TLHFetchFeeDataList*>(Find(tables, "Fee").list);
  {
    // The Single_Total row: labour and machine fees summed over the specialties (their values
    // already carry the specialties' counts). An error leaves the row as far as it got.
    auto found = feeList->FindByVariable("Single_Total");
    if (!found.empty()) {
      FetchFeeRecord& row = found.front()->Rec;
      try {
        double rgf = 0;
        for (const char* d : kDisciplineListNames) {
          const std::string n = d;
          Value v;
          expression.Evaluate(n + ".Sum.Unit_Section_WorkFee.SumPrice+" + n +
                                  ".Sum.Unit_Tec_WorkFee.SumPrice",
                              unitStrings, v);
          rgf += v.IsEmptyOrNull() ? 0.0 : v.AsDouble();
        }
        row.RGF = rgf;
        Value v;
        expression.Evaluate(
            "Singles.Sum.Unit_Section_MachineFee.SumPrice+Singles.Sum.Unit_Tec_MachineFee.SumPrice",
            unitStrings, v);
        row.JXF = v.IsEmptyOrNull() ? 0.0 : v.AsDouble();
      } catch (const std::exception&) {
      }
    }
  }
  auto times = [&](double& x) {
    if (x != -1.0) x *= unit.Count;
  };
  auto result = BorrowingList();
  for (Table& t : tables) {
    for (auto& item : t.list->Items) {
      if (auto* f = dynamic_cast<TLHFetchFeeData*>(item.get())) {
        times(f->Rec.SumPrice);
        if (t.name == "Fee") {
          times(f->Rec.RGF);
          times(f->Rec.JXF);
          times(f->Rec.AnZhuang);
        }
      } else if (auto* o = dynamic_cast<TLHOOUnitData*>(item.get())) {
        times(o->Rec.SumPrice);
      }
    }
    auto objects = t.allRows();
    for (TObject* o : objects->Items) {
      result->Add(o);
      store->objects.emplace_back(o);
    }
    objects->OwnsObjects = false;
  }
  result->Add(unitStrings);
  TList* raw = result.get();
  store->objects.push_back(std::move(result));
  return raw;
}

void TCheckEngine::Impl::WholeProject(const TCheckProjectRecord& project, TStringList& monomials,
                                      TStringList& sinTotal, TStringList* disciplines[7]) {
  TGroupList rules;
  std::string error;
  if (!LoadWholeProjectRules(ruleFolder, rules, &error)) throw ECheckError(error);
  Status("整体工程...");
  level = TCheckLevelRef{TCheckLevel::Whole, &project, nullptr, nullptr};
  store->context.CurrentDiscipline = 0;
  TLHProjectFile file;
  const std::string path = folder + "Temp.ids";
  ReadDirectoryOf(file, path);
  std::vector<Table> tables;
  tables.reserve(15);
  Load<TLHFetchFeeDataList, TInfomationAdapter>("Info", kSlotWholeInfo, file.ProjectInfo, false, tables);
  Load<TLHFetchFeeDataList, TInfomationAdapter>("StdFee", kSlotWholeStdFee, file.ZTStdFee, false, tables);
  Load<TLHFetchFeeDataList, TInfomationAdapter>("Fee", kSlotWholeFee, file.WorkPrjInfo, false, tables);
  Load<TLHFBFXDataList, TTecSectionAdapter>("Tec", kSlotWholeTec, file.AllMeasureTec, false, tables);
  Load<TLHOrganiseMeasureDataList, TMeasureAdapter>("Org", kSlotWholeOrg, file.AllMeasureOrg, false, tables);
  Load<TLHOrganiseMeasureDataList, TMeasureAdapter>("A", kSlotWholeOrg + 1, file.Security, false, tables);
  Load<TLHOrganiseMeasureDataList, TMeasureAdapter>("W", kSlotWholeOrg + 2, file.Civilization, false, tables);
  Load<TLHOrganiseMeasureDataList, TMeasureAdapter>("H", kSlotWholeOrg + 3, file.Environment, false, tables);
  Load<TLHOrganiseMeasureDataList, TMeasureAdapter>("L", kSlotWholeOrg + 4, file.Temporary, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("Other", kSlotWholeOther, file.AllOther, false, tables);
  Load<TLHOOUnitDataList, TOtherAdapter>("Odd", kSlotWholeOdd, file.AllOdd, false, tables);
  Load<TLHRCJUnitDataList, TMaterialAdapter>("RG", kSlotWholeRG, file.AllRCJ, false, tables);
  Load<TLHRCJUnitDataList, TMaterialAdapter>("CL", kSlotWholeRG + 1, file.AllMaterial, false, tables);
  Load<TLHRCJUnitDataList, TMaterialAdapter>("JX", kSlotWholeRG + 2, file.AllJX, false, tables);
  Load<TLHRCJUnitDataList, TMaterialAdapter>("JG", kSlotWholeRG + 3, file.AllJG, false, tables);
  auto* feeAdapter = static_cast<TInfomationAdapter*>(Find(tables, "Fee").adapter);
  feeAdapter->SetProjectInfoList(static_cast<TLHFetchFeeDataList*>(Find(tables, "StdFee").list));
  feeAdapter->SetProjectWindow(window);

  auto finish = [&] {
    std::vector<Table*> order;
    for (Table& t : tables) order.push_back(&t);
    Save(path, order);
  };
  try {
    auto* tec = static_cast<TTecSectionAdapter*>(Find(tables, "Tec").adapter);
    auto once = [&](const char* name) {
      auto l = Find(tables, name).allRows();
      EvaluateOnce(l.get());
    };
    auto each = [&](std::unique_ptr<TList> l) { EvaluateEach(*l); };
    RuleLoop(rules, tables, [&](const TGroup& rule) {
      switch (rule.Domain) {
        case 0: {
          std::vector<std::unique_ptr<TObject>> scope;
          auto named = std::make_unique<TStringList>();
          named->AddObject("Monomials", &monomials);
          named->AddObject("SinTotal", &sinTotal);
          for (int i = 0; i < 7; ++i) named->AddObject(kDisciplineListNames[i], disciplines[i]);
          for (Table& t : tables) {
            std::unique_ptr<TList> l =
                t.name == "Tec" ? SectionChoice(t, rule.Section, false) : t.allRows();
            named->AddObject(t.name, Keep(std::move(l), scope));
          }
          EvaluateOnce(named.get());
          break;
        }
        case 1: once("Info"); break;
        case 2: once("Fee"); break;
        case 4: EvaluateOnce(SectionChoice(Find(tables, "Tec"), rule.Section, false).get()); break;
        case 5: once("Org"); break;
        case 6: once("A"); break;
        case 7: once("W"); break;
        case 8: once("H"); break;
        case 9: once("L"); break;
        case 10: once("Other"); break;
        case 11: once("Odd"); break;
        case 26: once("StdFee"); break;
        case 13: each(tec->GetQDList(nullptr)); break;
        case 14: each(tec->GetDEList(nullptr)); break;
        case 21: each(Find(tables, "RG").allRows()); break;
        case 22: each(Find(tables, "CL").allRows()); break;
        case 23: each(Find(tables, "JX").allRows()); break;
        case 24: each(Find(tables, "JG").allRows()); break;
        case 34: each(Find(tables, "A").allRows()); break;
        default: break;
      }
    });
    // Whole-project fee rows that name a unit project (by its data file name) take that unit's
    // Single_Total. A name that leads nowhere leaves the row as it is.
    auto* fee = Find(tables, "Fee").list;
    std::vector<TLHFetchFeeData*> rows;
    for (auto& item : fee->Items) rows.push_back(static_cast<TLHFetchFeeData*>(item.get()));
    std::stable_sort(rows.begin(), rows.end(), [&](const TLHData* a, const TLHData* b) {
      return rowIndex[a] < rowIndex[b];
    });
    IPtr<ICGSClassEx> root = factory.GetAdapter(&monomials);
    for (TLHFetchFeeData* row : rows) {
      if (row->Rec.GUID.empty()) continue;
      Value v;
      try {
        root->GetValue("_" + row->Rec.GUID + ".Single_Total.SumPrice", v);
      } catch (const std::exception&) {
        continue;
      }
      row->Rec.SumPrice = v.IsEmptyOrNull() ? 0.0 : v.AsDouble();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The codes of the bill items and technical measures of every specialty file are read on a few
// workers while the first specialties load and their rules run (reading is most of the work;
// each file is read whole), only the row type and the code decoded straight from each record's
// bytes. Nothing waits for them until something needs them (AwaitCodeCounts): a rule asking
// for a count, the first save that writes a file, a run that fails, the end of the run. The
// files are then still as the run found them, so the counts are those of a count made first.
void TCheckEngine::Impl::StartCodeCounts(const TCheckProjectRecord& project) {
  auto c = std::make_unique<CodeCount>();
  c->project = &project;
  for (const TCheckUnitRecord& unit : project.Units)
    for (const TCheckSingleRecord& single : unit.Singles)
      c->paths.push_back(folder + single.DataFileName);
  c->reads.resize(c->paths.size());
  c->lazy = !RulesAskForCodeCounts(project);
  CodeCount* raw = c.get();
  const size_t workers = std::min<size_t>(3, raw->paths.size());
  for (size_t w = 0; w < workers; ++w)
    c->jobs.push_back(WorkPool::Shared().Submit([raw, w, workers] {
      std::string buffer;
      for (size_t i = w; i < raw->paths.size(); i += workers) {
        CodeCount::Read& read = raw->reads[i];
        try {
          TLHSingleFile file;
          file.SetFileName(raw->paths[i]);
          if (!file.ReadDirectory()) continue;
          read.directory = true;
          const TLHFile* sections[2] = {&file.Section, &file.UnitMeasureTec};
          for (int k = 0; k < 2; ++k) {
            std::vector<std::string> codes;
            bool skipped = false;
            if (ReadBillCodes(*sections[k], buffer, codes, raw->lazy ? &skipped : nullptr)) {
              if (skipped)
                read.unread[k] = true;
              else
                read.codes[k] = std::move(codes);
            }
          }
        } catch (...) {
          read = CodeCount::Read{};
        }
      }
    }));
  codeCount = std::move(c);
}

// True when a rule the run may evaluate can ask for a code count, or when that cannot be told
// (a rule file that does not load here fails in its turn): the counts are then made while the
// first rules run. The count members are named in the rule's text.
bool TCheckEngine::Impl::RulesAskForCodeCounts(const TCheckProjectRecord& project) {
  auto asks = [](const TGroupList& rules) {
    for (const TGroup& g : rules)
      if (AsciiUpper(g.Expression).find("HASSAMECODE") != std::string::npos) return true;
    return false;
  };
  try {
    for (const TCheckUnitRecord& unit : project.Units)
      for (const TCheckSingleRecord& single : unit.Singles)
        if (asks(SingleRules(single.Discipline))) return true;
    if (!project.Units.empty() && asks(MonomialRules())) return true;
    TGroupList whole;
    if (!LoadWholeProjectRules(ruleFolder, whole, nullptr)) return true;
    return asks(whole);
  } catch (...) {
    return true;
  }
}

void TCheckEngine::Impl::AwaitCountCheck() {
  if (!codeCount) return;
  if (codeCount->error) std::rethrow_exception(codeCount->error);
  if (codeCount->checked) return;
  codeCount->checked = true;  // a count that fails is not tried again; its error is kept
  try {
    for (auto& job : codeCount->jobs) job->Get();
    if (codeCount->lazy) {
      // What a worker could not read or check is done again here, in file order, through the
      // record list, which reports it.
      const std::vector<std::string>& paths = codeCount->paths;
      for (size_t i = 0; i < paths.size(); ++i) {
        CodeCount::Read& r = codeCount->reads[i];
        if (r.directory && (r.codes[0] || r.unread[0]) && (r.codes[1] || r.unread[1])) continue;
        TLHSingleFile file;
        ReadDirectoryOf(file, paths[i]);
        r.directory = true;
        const TLHFile* sections[2] = {&file.Section, &file.UnitMeasureTec};
        for (int k = 0; k < 2; ++k) {
          if (!r.codes[k] && !r.unread[k]) r.codes[k] = LoadBillCodes(*sections[k]);
        }
      }
    } else {
      CountUnitCodes();
      codeCount->counted = true;
    }
    CountMeasureCodes(*codeCount->project);
  } catch (...) {
    codeCount->error = std::current_exception();
    throw;
  }
}

void TCheckEngine::Impl::AwaitCodeCounts() {
  AwaitCountCheck();
  if (!codeCount || codeCount->counted) return;
  codeCount->counted = true;
  try {
    CountUnitCodes();
  } catch (...) {
    codeCount->error = std::current_exception();
    throw;
  }
}

void TCheckEngine::Impl::DropCodeCounts() {
  if (!codeCount) return;
  for (auto& job : codeCount->jobs) job->Cancel();
  codeCount.reset();
}

// Counts the codes the workers read, in file order, as if read one after the other. What a
// worker could not read (a damaged directory or section) is done again here, in its turn,
// through the record list, which reports it. Codes not read (see `lazy`) are read now, while no
// file has been written: a count is of the files as the run found them.
void TCheckEngine::Impl::CountUnitCodes() {
  auto& counts = *store->context.BillCodeCounts;
  auto add = [&](const std::string& code) {
    TCodeCountMap& e = counts[AsciiUpper(code)];
    if (e.Count == 0) e.SetCode(code);
    e.SetCount(e.Count + 1);
  };
  std::string buffer;
  const std::vector<std::string>& paths = codeCount->paths;
  for (size_t i = 0; i < paths.size(); ++i) {
    CodeCount::Read& r = codeCount->reads[i];
    TLHSingleFile file;
    if (!r.directory || !r.codes[0] || !r.codes[1]) ReadDirectoryOf(file, paths[i]);
    const TLHFile* sections[2] = {&file.Section, &file.UnitMeasureTec};
    for (int k = 0; k < 2; ++k) {
      if (r.directory && r.codes[k]) {
        for (const std::string& code : *r.codes[k]) add(code);
        continue;
      }
      if (r.directory && r.unread[k]) {
        // No rule names a count member, so none asks for one: never met in a run.
        if (anyWritten)
          throw ECheckError("The code counts were not made before files were written.");
        std::vector<std::string> codes;
        if (ReadBillCodes(*sections[k], buffer, codes)) {
          for (const std::string& code : codes) add(code);
          continue;
        }
      }
      for (const std::string& code : LoadBillCodes(*sections[k])) add(code);
    }
  }
}

void TCheckEngine::Impl::CountMeasureCodes(const TCheckProjectRecord& project) {
  auto& counts = *store->context.MeasureCodeCounts;
  for (const TCheckUnitRecord& unit : project.Units)
    for (const TCheckSingleRecord& single : unit.Singles) {
      TLHSingleFile file;
      ReadDirectoryOf(file, folder + single.DataFileName);
      const TLHFile& s = file.UnitMeasureOrg;
      TLHOrganiseMeasureDataList list(s.FileName, s.Offset, s.Size, s.Version);
      if (!list.LoadRecords(true)) throw ECheckError(list.LastError());
      TMeasureAdapter adapter;
      adapter.SetDataList(&list);
      adapter.SetContext(&store->context);
      auto rows = adapter.GetListedRows(single.Discipline);
      for (TObject* o : rows->Items) {
        const std::string& code = static_cast<TMeasure*>(o)->Rec()->Code;
        TOrgCodeCountMap& e = counts[AsciiUpper(code)];
        if (e.Count == 0) {
          e.SetCode(code);
          e.SetDiscipline(single.Discipline);
        }
        e.SetCount(e.Count + 1);
      }
    }
}

// --- TCheckEngine ---------------------------------------------------------------------------

TCheckEngine::TCheckEngine(TCGSFactory& factory, TCGSExpression& expression)
    : impl_(std::make_unique<Impl>(factory, expression)) {}
TCheckEngine::~TCheckEngine() = default;

void TCheckEngine::SetHandler(int slot, TCheckSetEvent handler) {
  if (slot >= kSlotFirst && slot <= kSlotLast) impl_->handlers[slot] = std::move(handler);
}
void TCheckEngine::SetOnStatus(TStatusEvent onStatus) { impl_->onStatus = std::move(onStatus); }
void TCheckEngine::SetSettings(TCheckSettings settings) { impl_->settings = std::move(settings); }
void TCheckEngine::SetAppPath(std::string appPath) { impl_->appPath = std::move(appPath); }
void TCheckEngine::SetProjectWindow(const TCheckProjectWindow* window) { impl_->window = window; }
void TCheckEngine::SetRunKind(RuleRunKind kind) { impl_->runKind = kind; }
const TGroup* TCheckEngine::CurrentRule() const { return impl_->currentRule; }
const TCheckLevelRef& TCheckEngine::CurrentLevel() const { return impl_->level; }

int32_t TCheckEngine::RowPosition(const TObject* sender) const {
  auto* row = dynamic_cast<const ICheckRow*>(sender);
  if (!row || !row->DataObject()) return -1;
  const TLHData* d = row->DataObject();
  auto it = impl_->rowIndex.find(d);
  if (it != impl_->rowIndex.end()) return it->second;
  auto s = impl_->billStride.find(d->List);
  if (s == impl_->billStride.end() || d->Position < int64_t(kSectionHeadSize)) return -1;
  const int64_t i = (d->Position - int64_t(kSectionHeadSize)) / s->second;
  const auto& items = d->List->Items;
  return i < int64_t(items.size()) && items[size_t(i)].get() == d ? int32_t(i) : -1;
}

void TCheckEngine::CheckWholeProject(uint8_t Flag, const std::string& folder,
                                     const std::string& ruleFolder,
                                     const TCheckProjectRecord& Project) {
  Impl& m = *impl_;
  RunStore store;
  m.store = &store;
  m.flag = Flag;
  m.folder = folder;
  if (!m.folder.empty() && m.folder.back() != '/') m.folder += '/';
  m.ruleFolder = ruleFolder;
  m.currentRule = nullptr;
  m.rowIndex.clear();
  m.billStride.clear();
  m.verified.clear();
  m.anyWritten = false;
  m.firstPassFiles.clear();
  m.writes.bills.clear();
  m.writes.unknown = 0;
  for (const TCheckUnitRecord& u : Project.Units)
    for (const TCheckSingleRecord& s : u.Singles) m.firstPassFiles.push_back(m.folder + s.DataFileName);
  // SingleProject's first pass starts the prefetch of the file after its own; the first one is
  // started here.
  m.nextPrefetch = 0;
  m.level = TCheckLevelRef{TCheckLevel::Whole, &Project, nullptr, nullptr};
  store.context.BillCodeCounts.emplace();
  store.context.MeasureCodeCounts.emplace();
  store.context.ValidUnits = m.settings.ValidUnits;
  store.context.MaterialRefs.emplace();
  store.context.BillStandard = m.settings.BillStandard;
  store.context.AppPath = m.appPath;
  store.context.ProjectWindow = m.window;
  store.context.Project = &Project;
  struct Reset {
    Impl& m;
    IPropWriteObserver* previousObserver = SetPropWriteObserver(&m.writes);
    ~Reset() {
      SetPropWriteObserver(previousObserver);
      m.writes.bills.clear();
      m.store = nullptr;
      m.currentRule = nullptr;
      m.rowIndex.clear();
      m.billStride.clear();
      m.WaitPrefetches();
      m.DropCodeCounts();
      m.FinishFreeing();
      m.prefetched.reset();
      m.firstPassFiles.clear();
      m.verified.clear();
      m.singleRules.clear();
      m.monomialRules.reset();
      KeptBuffers::Keep(std::move(m.spareStreams));
      m.spareStreams.clear();
    }
  } reset{m};
  // Data file names come from the project's index: only plain file names are opened.
  for (const TCheckUnitRecord& u : Project.Units) {
    std::vector<const std::string*> names{&u.DataFileName};
    for (const TCheckSingleRecord& s : u.Singles) names.push_back(&s.DataFileName);
    for (const std::string* n : names)
      if (n->empty() || n->find('/') != std::string::npos || n->find('\\') != std::string::npos ||
          *n == "." || *n == "..")
        throw ECheckError("Not a plain file name: \"" + *n + "\"");
  }

  // Rules write records back in place, which only the newest record layout allows: sections a
  // project still holds in an older layout are converted first, before any worker reads the
  // files (the run works on copies of the working files, and 修正 hands the converted copies
  // back). A file that cannot be read is left to the level that loads it, which reports it.
  auto upgrade = [](LHContainerBase&& file, const std::string& path) {
    file.SetFileName(path);
    if (!file.ReadDirectory() || !file.HasOlderLayouts()) return;
    if (!file.UpgradeLayouts()) throw ECheckError(file.LastError());
  };
  for (const TCheckUnitRecord& u : Project.Units) {
    upgrade(TLHMonomialFile(), m.folder + u.DataFileName);
    for (const TCheckSingleRecord& s : u.Singles) upgrade(TLHSingleFile(), m.folder + s.DataFileName);
  }
  upgrade(TLHProjectFile(), m.folder + "Temp.ids");

  m.spareStreams = KeptBuffers::Take();
  m.FillPrefetches();
  m.StartCodeCounts(Project);
  store.context.AwaitCodeCounts = [&m] { m.AwaitCodeCounts(); };
  try {
    m.RunLevels(Project);
    m.AwaitCountCheck();
  } catch (...) {
    // An error of the count came first in a run that counts before anything else.
    const std::exception_ptr failure = std::current_exception();
    m.AwaitCountCheck();
    std::rethrow_exception(failure);
  }
}

void TCheckEngine::Impl::RunLevels(const TCheckProjectRecord& Project) {
  TStringList monomials, sinTotal;
  TStringList disciplineLists[7];
  TStringList* disciplines[7];
  for (int i = 0; i < 7; ++i) disciplines[i] = &disciplineLists[i];
  for (const TCheckUnitRecord& unit : Project.Units) {
    level = TCheckLevelRef{TCheckLevel::Unit, &Project, &unit, nullptr};
    TStringList* unitStrings = nullptr;
    TList* unitResult = MonomialProject(unit, unitStrings);
    monomials.AddObject("_" + unit.DataFileName, unitResult);
    StartSecondPassReadAheads(unit);
    for (const TCheckSingleRecord& single : unit.Singles) {
      TList* r = SingleProject(single, unit, 0, false);
      std::string key = "_" + single.DataFileName;
      for (char& c : key)
        if (c == '-') c = '_';
      sinTotal.AddObject(key, r);
      if (ValidDiscipline(single.Discipline)) disciplines[single.Discipline - 1]->AddObject(key, r);
    }
  }
  WholeProject(Project, monomials, sinTotal, disciplines);
}

}  // namespace tl
