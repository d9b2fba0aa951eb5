#include "tenderloom/checks/check_engine.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/check_material.h"
#include "tenderloom/checks/check_section.h"
#include "tenderloom/checks/work_pool.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {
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
  // Bill items of a canonical section: each record as loaded, so that the save passes over the
  // records nothing changed without encoding them.
  std::shared_ptr<const std::vector<TLoadedBillRecord>> asLoaded;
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

// Reads the bytes of one section into `buffer` (kept between calls, so that reading file after
// file reuses one allocation). False when the section does not lie inside the file or the file
// cannot be read: callers then take the record lists' own path, which reports such a file.
bool ReadSectionBytes(const TLHFile& s, std::string& buffer, std::string_view& bytes) {
  if (s.FileName.empty() || s.Offset < 0 || s.Size < 0) return false;
  const int fd = ::open(s.FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && s.Size <= st.st_size &&
            s.Offset <= st.st_size - s.Size;
  if (ok && buffer.size() < size_t(s.Size)) buffer.resize(size_t(s.Size));
  size_t done = 0;
  while (ok && done < size_t(s.Size)) {
    const ssize_t r =
        ::pread(fd, buffer.data() + done, size_t(s.Size) - done, off_t(s.Offset) + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0)
      ok = false;
    else
      done += size_t(r);
  }
  ::close(fd);
  if (ok) bytes = std::string_view(buffer.data(), size_t(s.Size));
  return ok;
}

// Walks the bill-item records of a section the way a record list loads them, without keeping
// them: `each` sees every record in file order. False when anything would make the list's load
// fail (the caller then loads the list and reports its error).
template <class F>
bool ForEachBillRecord(const TLHFile& s, bool longTexts, std::string& buffer, F&& each) {
  std::string_view bytes;
  if (!ReadSectionBytes(s, buffer, bytes)) return false;
  SectionReader reader;
  std::string error, text;
  if (!reader.Open(RecordTable::FBFX, s.Version, bytes, &error)) return false;
  FBFXRecord rec;
  for (int32_t i = 0; i < reader.Count(); ++i) {
    if (!reader.ReadRecord(i, rec, &error)) return false;
    if (longTexts && !reader.ReadLongText(rec.TextOffset, text, &error)) return false;
    if (!each(reader, i, rec, bytes)) return false;
  }
  return true;
}

// ForEachBillRecord without long texts, handing `each` the bytes of every record in the newest
// layout instead of a decoded record: for readers that want a field or two of every row.
// Given `skipped`, a section in the newest layout is only checked as far as reading it would
// check it (its head against the file), `*skipped` is set and `each` sees nothing: its records
// lie at their places, so reading them could not fail.
template <class F>
bool ForEachBillRecordBytes(const TLHFile& s, std::string& buffer, F&& each,
                            bool* skipped = nullptr) {
  // A section in the newest layout is read a block of whole records at a time into a buffer
  // that stays in the cache; only the records are read (the text area is not needed).
  if (s.Size > 0 && s.Offset >= 0 && !s.FileName.empty()) {
    TLHFile section;
    section.CreateAt(s.FileName, s.Offset, s.Size, s.Version);
    SectionFileHandle handle;
    if (!section.OpenSection(handle) || handle.Size() != s.Size) return false;
    char head[kSectionHeadSize];
    const size_t headBytes = size_t(std::min<int64_t>(s.Size, int64_t(kSectionHeadSize)));
    SectionReader reader;
    std::string error;
    if (!handle.Read(0, headBytes, head) ||
        !reader.OpenHead(RecordTable::FBFX, s.Version, std::string_view(head, headBytes), s.Size,
                         &error))
      return false;
    if (reader.IsNewestLayout() && reader.StoredRecordSize() == FBFXRecord::kSize) {
      if (skipped) {
        *skipped = true;
        return true;
      }
      constexpr int32_t kBlockRecords = 56;  // about 256 KiB
      if (buffer.size() < kBlockRecords * FBFXRecord::kSize)
        buffer.resize(kBlockRecords * FBFXRecord::kSize);
      for (int32_t i = 0; i < reader.Count(); i += kBlockRecords) {
        const int32_t n = std::min(kBlockRecords, reader.Count() - i);
        if (!handle.Read(reader.RecordPosition(i), size_t(n) * FBFXRecord::kSize, buffer.data()))
          return false;
        for (int32_t k = 0; k < n; ++k) each(buffer.data() + size_t(k) * FBFXRecord::kSize);
      }
      return true;
    }
  }
  std::string_view bytes;
  if (!ReadSectionBytes(s, buffer, bytes)) return false;
  SectionReader reader;
  std::string error, record;
  if (!reader.Open(RecordTable::FBFX, s.Version, bytes, &error)) return false;
  for (int32_t i = 0; i < reader.Count(); ++i) {
    // Records stored in the newest layout are read where they lie; older ones are converted.
    const int64_t at = reader.RecordPosition(i);
    if (reader.IsNewestLayout() && at >= int64_t(kSectionHeadSize) &&
        uint64_t(at) + FBFXRecord::kSize <= bytes.size()) {
      each(bytes.data() + at);
      continue;
    }
    if (!reader.ReadRecordBytes(i, record, &error) || record.size() < FBFXRecord::kSize)
      return false;
    each(record.data());
  }
  return true;
}

// The codes of a section's bill items (rows of type 8 and 9), decoded from each record's bytes;
// false when reading the section fails. `skipped`: as for ForEachBillRecordBytes.
bool ReadBillCodes(const TLHFile& s, std::string& buffer, std::vector<std::string>& codes,
                   bool* skipped = nullptr) {
  static const FieldDesc* const typeField = FindRecordField(RecordTable::FBFX, "iType");
  static const FieldDesc* const codeField = FindRecordField(RecordTable::FBFX, "Code");
  codes.clear();
  return ForEachBillRecordBytes(
      s, buffer,
      [&](const char* record) {
        const uint8_t type = static_cast<uint8_t>(record[typeField->offset]);
        if (type == 8 || type == 9) {
          codes.emplace_back();
          ReadFieldText(record, *codeField, codes.back());
        }
      },
      skipped);
}

// The same codes through the record list, which reports what fails to load.
std::vector<std::string> LoadBillCodes(const TLHFile& s) {
  TLHFBFXDataList list(s.FileName, s.Offset, s.Size, s.Version);
  if (!list.LoadRecords(false, true)) throw ECheckError(list.LastError());
  std::vector<std::string> codes;
  for (auto& item : list.Items) {
    const FBFXRecord& rec = static_cast<TLHFBFXData&>(*item).Rec;
    if (rec.iType == 8 || rec.iType == 9) codes.push_back(rec.Code);
  }
  return codes;
}

// Identity of a file's contents as far as this run can tell: the engine replaces files only
// whole (a new inode renamed into place), so an unchanged identity means unchanged bytes.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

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

// Asks for the cache lines of [p, p + bytes) ahead of their use.
inline void WarmCache(const void* p, size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(c + b);
}

// How many parts a table of `count` records is read, decoded or compared in at once: one for
// small tables, up to four for large ones.
int PartsFor(int32_t count) {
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

bool StampOf(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

// True when saving the bill-item section after loading it would change no byte: it is stored in
// the newest layout where a save may write, and every record encodes to the bytes it was read
// from. Long texts must be readable, as loading them is part of loading the list.
bool SectionSavesUnchanged(const TLHFile& s, std::string& buffer) {
  if (s.Version != FBFXRecord::kVersion || s.Offset < TLHFile::kFirstSectionOffset) return false;
  char scratch[FBFXRecord::kSize];
  return ForEachBillRecord(
      s, true, buffer,
      [&](const SectionReader& reader, int32_t i, const FBFXRecord& rec, std::string_view bytes) {
        const int64_t at = reader.RecordPosition(i);
        if (!reader.IsNewestLayout() || at < int64_t(kSectionHeadSize) ||
            uint64_t(at) + FBFXRecord::kSize > bytes.size())
          return false;
        EncodeRecordTo(rec, scratch);
        return std::memcmp(scratch, bytes.data() + at, FBFXRecord::kSize) == 0;
      });
}

}  // namespace

// Loads a bill-item list as `TLHFBFXDataList::LoadRecords(longTexts, false)` does, but reads
// the section into the storage of `buffer`, which the engine hands from list to list: a large
// bill section read into fresh memory costs more in page faults than in copying. The list then
// holds the section's bytes in `Stream` (and `buffer` what the list held). `canonical` answers
// what SectionSavesUnchanged would for these bytes (long texts loaded, newest layout, every
// record encoding to its own bytes), checked while the record is at hand. False, with the list
// and `buffer`'s role unchanged, whenever the list's own load has to decide (missing file,
// empty or damaged section): the caller then loads through the list, which reports.
bool LoadBillRecordsReusing(TLHFBFXDataList& list, bool longTexts, std::string& buffer,
                            bool& canonical, std::vector<TLoadedBillRecord>* asLoaded) {
  canonical = false;
  if (asLoaded) asLoaded->clear();
  if (list.FileName.empty() || list.Offset < 0 || list.Size <= 0 || !list.Items.empty())
    return false;
  const int fd = ::open(list.FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || list.Size > st.st_size ||
      list.Offset > st.st_size - list.Size)
    return false;
  const size_t size = size_t(list.Size);
  // The bytes are read over whatever the buffer held; only growth is zero-filled. Records are
  // decoded a block at a time right after their block is read, while it is in the cache.
  buffer.resize(size);
  auto read = [&](size_t pos, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(fd, buffer.data() + pos + done, n - done,
                                off_t(list.Offset) + off_t(pos + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  };
  const size_t headBytes = std::min(size, kSectionHeadSize);
  if (!read(0, headBytes)) return false;
  SectionReader reader;
  std::string error;
  // Open looks at the head only; the rest of `buffer` is filled in below, before it is used.
  if (!reader.Open(RecordTable::FBFX, list.Version, buffer, &error)) return false;
  const bool newest = reader.IsNewestLayout() && reader.StoredRecordSize() == FBFXRecord::kSize;
  const int32_t count = reader.Count();
  const size_t recordsEnd = newest ? size_t(reader.TextAreaPosition()) : headBytes;
  // Everything but the records (the text area, bytes beyond) first: long texts are read while
  // records decode. Older layouts are read whole here.
  if (recordsEnd > size || !read(recordsEnd, size - recordsEnd)) return false;
  bool same = longTexts && list.Version == FBFXRecord::kVersion &&
              list.Offset >= TLHFile::kFirstSectionOffset && newest;
  std::vector<std::unique_ptr<TLHData>> loaded(static_cast<size_t>(count));
  std::vector<TLoadedBillRecord> copies;
  if (asLoaded && same) copies.resize(size_t(count));
  // Reads (newest layout) and decodes records [from, to) into `loaded`; `rangeSame` as `same`,
  // for those records.
  auto decode = [&](int32_t from, int32_t to, bool& rangeSame) {
    std::string error, text;
    auto scratch = std::make_unique<char[]>(FBFXRecord::kSize);
    constexpr int32_t kBlockRecords = 56;  // about 256 KiB
    for (int32_t block = from; block < to; block += kBlockRecords) {
      const int32_t blockEnd = std::min(to, block + kBlockRecords);
      if (newest && !read(size_t(reader.RecordPosition(block)),
                          size_t(blockEnd - block) * FBFXRecord::kSize))
        return false;
      for (int32_t i = block; i < blockEnd; ++i) {
        const int64_t at = reader.RecordPosition(i);
        auto item = std::make_unique<TLHFBFXData>(&list, at);
        // A record in the newest layout is decoded where it lies (the reader would copy it
        // first); the reader's Open has checked that every record lies inside the section.
        if (newest)
          DecodeRecord(std::string_view(buffer.data() + at, FBFXRecord::kSize), item->Rec);
        else if (!reader.ReadRecord(i, item->Rec, &error))
          return false;
        if (longTexts) {
          if (!reader.ReadLongText(item->Rec.TextOffset, text, &error)) return false;
          item->LongText = GbkToUtf8(text);
        }
        if (rangeSame) {
          EncodeRecordTo(item->Rec, scratch.get());
          rangeSame = std::memcmp(scratch.get(), buffer.data() + at, FBFXRecord::kSize) == 0;
          if (rangeSame && !copies.empty()) copies[size_t(i)] = {at, item->Rec};
        }
        loaded[size_t(i)] = std::move(item);
      }
    }
    return true;
  };
  // A large section in the newest layout is read and decoded in parts at once (each part
  // writes its own records' bytes; older layouts are converted through the reader's one
  // scratch buffer).
  const int parts = newest ? PartsFor(count) : 1;
  std::vector<char> partSame(size_t(parts), same ? 1 : 0);
  if (!InParts(count, parts, [&](int part, int32_t from, int32_t to) {
        bool rangeSame = partSame[size_t(part)] != 0;
        const bool ok = decode(from, to, rangeSame);
        partSame[size_t(part)] = rangeSame ? 1 : 0;
        return ok;
      }))
    return false;
  for (char c : partSame) same = same && c != 0;
  for (auto& item : loaded) list.Items.push_back(std::move(item));
  list.Stream.swap(buffer);
  list.SetError("");
  canonical = same;
  if (asLoaded && same) asLoaded->swap(copies);
  return true;
}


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
    std::vector<TLoadedBillRecord> asLoaded;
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
  static constexpr size_t kReadAhead = 2;
  std::deque<std::shared_ptr<WorkPool::Job<std::unique_ptr<Prefetch>>>> pendingPrefetches;
  // Read-aheads for the second pass, by file.
  std::unordered_map<std::string, std::shared_ptr<WorkPool::Job<std::unique_ptr<Prefetch>>>>
      secondPass;
  std::unique_ptr<Prefetch> prefetched;  // the current specialty's, while it loads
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
    std::vector<TLoadedBillRecord> asLoaded;
    if (!unread) {
      if constexpr (std::is_same_v<ListT, TLHFBFXDataList>) {
        std::string buffer;
        bool strided = false;
        if (auto taken = TakePrefetched(section, longTexts, canonical, strided, asLoaded)) {
          list = std::move(taken);
          knownStrided = strided;
        } else if (buffer = TakeSpareStream();
                   !LoadBillRecordsReusing(*list, longTexts, buffer, canonical, &asLoaded)) {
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
    if (canonical && !asLoaded.empty() && asLoaded.size() == size_t(list->GetCount()))
      t.asLoaded = std::make_shared<const std::vector<TLoadedBillRecord>>(std::move(asLoaded));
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
    if (StampOf(path, stamp))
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
            if (!StampOf(path, before)) return nullptr;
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
              if (LoadBillRecordsReusing(*list, true, b, out.canonical, &out.asLoaded) ||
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
            if (!StampOf(path, after) || !(after == before)) return nullptr;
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
                                                  bool& canonical, bool& strided,
                                                  std::vector<TLoadedBillRecord>& asLoaded) {
    if (!prefetched || !longTexts || section.FileName != prefetched->path) return nullptr;
    for (PrefetchedList* p : {&prefetched->section, &prefetched->tec}) {
      if (!p->list || p->offset != section.Offset || p->size != section.Size ||
          p->version != section.Version)
        continue;
      canonical = p->canonical;
      strided = p->strided;
      asLoaded.swap(p->asLoaded);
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
    if (!StampOf(s.FileName, now)) return false;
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
      // A bill record whose fields all equal those it was loaded with encodes to the bytes it
      // was loaded from (the section is canonical), so it cannot change a byte.
      const std::vector<TLoadedBillRecord>* asLoaded =
          t->asLoaded && t->asLoaded->size() == size_t(t->list->GetCount()) ? t->asLoaded.get()
                                                                            : nullptr;
      auto writeBack = [t, asLoaded](int32_t from, int32_t to) {
        std::string scratch;
        bool any = false;
        // The records and their copies were made on other threads: both are asked for a few
        // records ahead, as in the rule loop, and their texts' characters (held apart from the
        // record when long) once the records are at hand.
        constexpr int32_t kAhead = 6, kTextsAhead = 3;
        auto fetch = [t, asLoaded](int32_t i) {
          WarmCache(t->list->Items[size_t(i)].get(), sizeof(TLHFBFXData));
          WarmCache(&(*asLoaded)[size_t(i)], sizeof(TLoadedBillRecord));
        };
        auto fetchTexts = [t, asLoaded](int32_t i) {
          const auto& bill = static_cast<const TLHFBFXData&>(*t->list->Items[size_t(i)]);
          for (const FBFXRecord* r : {&bill.Rec, &(*asLoaded)[size_t(i)].Rec})
            for (const std::string* text : {&r->SpecialDiscription, &r->Name, &r->BZ, &r->GGXH})
              __builtin_prefetch(text->data());
        };
        if (asLoaded)
          for (int32_t i = from; i < std::min(to, from + kAhead); ++i) fetch(i);
        for (int32_t i = from; i < to; ++i) {
          TLHData* item = t->list->Items[size_t(i)].get();
          if (asLoaded) {
            if (i + kAhead < to) fetch(i + kAhead);
            if (i + kTextsAhead < to && dynamic_cast<const TLHFBFXData*>(
                                            t->list->Items[size_t(i + kTextsAhead)].get()))
              fetchTexts(i + kTextsAhead);
            auto* bill = dynamic_cast<TLHFBFXData*>(item);
            const TLoadedBillRecord& was = (*asLoaded)[size_t(i)];
            if (bill && bill->List == t->list && bill->Position == was.Position &&
                SameFields(bill->Rec, was.Rec))
              continue;
          }
          if (WriteBackItem(item, scratch)) any = true;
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
  void RuleLoop(const TGroupList& rules, const Dispatch& dispatch) {
    for (const TGroup& rule : rules) {
      currentRule = &rule;
      if (settings.CdLimited && rule.CdLimited == 1 && flag == 0) continue;
      try {
        dispatch(rule);
      } catch (const std::exception& e) {
        throw ECheckError(rule.Name + "(" + rule.Expression + ") >> " + e.what());
      }
    }
    currentRule = nullptr;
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
  if (prefetched && (!StampOf(prefetched->path, now) || !(now == prefetched->stamp)))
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

  auto finish = [&] {
    std::vector<Table*> order;
    for (Table& t : tables) order.push_back(&t);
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
      RuleLoop(rules, [&](const TGroup& rule) {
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
            const std::string n = TrimCheck(rule.Name);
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
    std::vector<std::shared_ptr<const std::vector<TLoadedBillRecord>>> asLoaded;
    std::vector<std::unique_ptr<TList>> rows;
  };
  auto doomed = std::make_shared<Doomed>();
  doomed->rows.swap(spentRows);
  int k = 0;
  for (const char* n : {"FBFX", "Tec"}) {
    TLHDataList* l = Find(tables, n).list;
    if (!billStride.erase(l))
      for (auto& item : l->Items) rowIndex.erase(item.get());
    doomed->items[k++].swap(l->Items);
  }
  for (Table& t : tables)
    if (t.asLoaded) doomed->asLoaded.push_back(std::move(t.asLoaded));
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
  RuleLoop(rules, [&](const TGroup& rule) {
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
    RuleLoop(rules, [&](const TGroup& rule) {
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
    ~Reset() {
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

// --- settings, categories -------------------------------------------------------------------

TCheckSettings ReadCheckSettings(const std::string& appPath) {
  IniFile ini(appPath + "Config.ini");
  TCheckSettings s;
  s.CdLimited = ini.ReadBool("CDLimited", "CDLimited", false);
  const std::string units = ini.ReadString("RuleSpecial", "Unit", "");
  size_t start = 0;
  while (start < units.size()) {
    size_t sc = units.find(';', start);
    if (sc == std::string::npos) sc = units.size();
    if (sc > start) s.ValidUnits.push_back(units.substr(start, sc - start));
    start = sc + 1;
  }
  s.BillStandard = ini.ReadString("MoBan", "Type", "1");
  s.DealMinusOne = ini.ReadBool("Other", "DealMinusOne", false);
  return s;
}

const std::vector<std::string>& CheckCategoryNames(TCheckLevel level) {
  static const std::vector<std::string> whole{"工程信息", "取费项目", "技术措施", "组织措施",
                                              "安全施工", "文明施工", "环境保护", "临时设施",
                                              "其他项目", "零星项目", "主要人工", "主要材料",
                                              "主要机械", "甲供材料"};
  static const std::vector<std::string> unit{"取费项目", "其他项目", "暂列费用",  "暂列材料",
                                             "暂列工日", "暂列专业", "总承包服务"};
  static const std::vector<std::string> single{
      "取费项目", "分部分项", "措施项目", "组织措施", "其他项目", "零星项目",
      "主要人工", "主要材料", "主要机械", "甲供材料", "暂列金额", "暂列材料",
      "暂列专业", "暂列工日", "总承包服务", "规费税金"};
  switch (level) {
    case TCheckLevel::Whole: return whole;
    case TCheckLevel::Unit: return unit;
    default: return single;
  }
}

std::string CheckCategoryGrid(TCheckLevel level, int category) {
  static const char* whole[] = {"TreeList_ProjectInfo", "TreeList_WorkPrjInfo",
                                "TreeList_AllMeasure_Tec", "TreeList_All_Measure_Org",
                                "Grid_Security", "Grid_Civilization", "Grid_Environment",
                                "Grid_Temporary", "TreeList_AllOther", "TreeList_AllOdd",
                                "TreeList_AllRCJ", "TreeList_AllMaterial", "TreeList_AllJX",
                                "TreeList_AllJG"};
  static const char* unit[] = {"TreeList_MFee", "TreeList_MOther", "TreeList_MLimited",
                               "TreeList_MCLLimited", "TreeList_MRGLimited",
                               "TreeList_MUnitLimited", "TreeList_MServerFee"};
  static const char* single[] = {
      "TreeList_QF", "TreeList_Section", "TreeList_Unit_Measure_Tec", "TreeList_Unit_Measure_Org",
      "TreeList_Unit_Other", "TreeList_Unit_Odd", "TreeList_Unit_WorkerPrice", "TreeList_Unit_C",
      "TreeList_Unit_J", "TreeList_Unit_JG", "TreeList_SLimited", "TreeList_SCLLimited",
      "TreeList_SUnitLimited", "TreeList_SRGLimited", "TreeList_SServerFee", "TreeList_Tax"};
  const int n = int(CheckCategoryNames(level).size());
  if (category < 0 || category >= n) return {};
  switch (level) {
    case TCheckLevel::Whole: return whole[category];
    case TCheckLevel::Unit: return unit[category];
    default: return single[category];
  }
}

namespace {

// The category index of a handler slot (-1: the standard-fee tables, which show nothing).
int SlotCategory(int slot) {
  switch (slot) {
    case 2: return 0;
    case 4: return 1;
    case 6: return 0;
    case 8: return 0;
    case 9: return 2;
    case 10: return 1;
    case 11: return 2;
    case 17: return 3;
    case 18: return 8;
    case 19: return 9;
    case 26: return 4;
    case 27: return 5;
    case 41: return 15;
    default: break;
  }
  if (slot >= 12 && slot <= 16) return 3 + (slot - 12);
  if (slot >= 20 && slot <= 25) return 1 + (slot - 20);
  if (slot >= 28 && slot <= 31) return 10 + (slot - 28);
  if (slot >= 32 && slot <= 35) return 6 + (slot - 32);
  if (slot >= 36 && slot <= 40) return 10 + (slot - 36);
  return -1;
}

double RoundToDigits(double x, int digits) {
  // Powers of ten up to 1e15 are exact doubles, equal to what pow gives for them.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double f = digits >= 0 && digits < 16 ? kPowers[digits] : std::pow(10.0, digits);
  return std::nearbyint(x * f) / f;
}
// Rounded to `digits` decimals with exact halves going away from zero.
double RoundEpsDigits(double x, int digits) {
  return RoundToDigits(x >= 0 ? x + 0.0000001 : x - 0.0000001, digits);
}

bool IsBooleanText(const Value& v) {
  if (v.IsBool()) return true;
  // Numbers, date-times, empty and null never read as True/False: no need to format them.
  if (!v.IsText()) return false;
  const std::string t = AsciiUpper(v.AsText());
  return t == "TRUE" || t == "FALSE";
}

// Parts of a text separated by "&" or by blanks outside double quotes.
std::vector<std::string> AmpParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (c == '&' || c == ' ')) {
      if (c == '&' || any || !cur.empty()) parts.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
    any = true;
  }
  if (any || !cur.empty() || (!text.empty() && text.back() == '&')) parts.push_back(cur);
  return parts;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

void EraseAll(std::string& s, const std::string& what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

bool PositiveInteger(const std::string& s) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 1000000000) return true;
  }
  return v > 0;
}

std::string RowGuidOf(const TObject* sender) {
  auto* row = dynamic_cast<const ICheckRow*>(sender);
  const TLHData* d = row ? row->DataObject() : nullptr;
  if (auto* f = dynamic_cast<const TLHFBFXData*>(d)) return GUIDToString(f->Rec.UniqueCode);
  if (auto* e = dynamic_cast<const TLHFetchFeeData*>(d)) return GUIDToString(e->Rec.UniqueCode);
  if (auto* o = dynamic_cast<const TLHOOUnitData*>(d)) return GUIDToString(o->Rec.UniqueCode);
  if (auto* m = dynamic_cast<const TLHOrganiseMeasureData*>(d))
    return GUIDToString(m->Rec.UniqueCode);
  if (auto* r = dynamic_cast<const TLHRCJUnitData*>(d)) return GUIDToString(r->Rec.UniqueCode);
  return {};
}

// The handlers of a run: recording findings (the window's run) or counting them (silent).
class RunHandlers {
 public:
  RunHandlers(TCheckEngine& engine, TCGSFactory& factory, const TCheckSettings& settings,
              bool counting, TCheckRunResult& result)
      : engine_(engine), factory_(factory), settings_(settings), counting_(counting),
        result_(result) {}

  TCheckSetEvent For(int slot) {
    return [this, slot](TObject* sender, const std::string&, const Value& oldValue,
                        Value& newValue, bool& allow) {
      try {
        Handle(slot, sender, oldValue, newValue, allow);
      } catch (const std::exception&) {
        allow = false;
      }
    };
  }

 private:
  void Handle(int slot, TObject* sender, const Value& oldValue, Value& newValue, bool& allow) {
    const TGroup* rule = engine_.CurrentRule();
    if (!rule) return;
    if (!counting_ && (slot == 3 || slot == 5 || slot == 7)) {
      allow = false;
      return;
    }
    // Step 1: Boolean results are findings, never written.
    if (IsBooleanText(newValue) && !IsBooleanText(oldValue)) {
      allow = false;
      if (AsciiUpper(newValue.AsText()) == "TRUE") Add(slot, sender, "", oldValue.AsText());
      return;
    }
    const std::string newText = newValue.IsText() ? newValue.AsText() : std::string();
    if (counting_) {
      if (((slot >= 2 && slot <= 8) || slot == 41) && newValue.IsText()) {
        auto parts = AmpParts(newText);
        if (!parts.empty() && parts[0] == "1") {
          allow = false;
          ++result_.Count;
          return;
        }
      }
      if (slot >= 9 && slot <= 11 && newText.find("RowList:-1;") != std::string::npos) {
        allow = false;
        std::string rest = newText;
        EraseAll(rest, "RowList:-1;");
        for (const std::string& entry : Split(rest, ';')) {
          auto p = Split(entry, ',');
          if (p.size() == 3 && PositiveInteger(p[0])) ++result_.Count;
        }
        return;
      }
    } else {
      if (slot == kSlotWholeFee && newValue.IsText()) {
        auto parts = AmpParts(newText);
        if (!parts.empty() && parts[0] == "1") {
          allow = false;
          TCheckFinding f = Base(slot, sender);
          f.NameText = "安全文明施工费合计";
          f.OldValue = parts.size() > 1 ? parts[1] : "";
          f.CalcValue = parts.size() > 2 ? parts[2] : "";
          f.Position = 0;
          Push(std::move(f));
          return;
        }
      }
      if ((slot == kSlotSingleFBFX || slot == kSlotSingleTec) &&
          newText.find("RowList:") != std::string::npos) {
        std::string rest = newText;
        EraseAll(rest, "RowList:");
        TCheckFinding base = Base(slot, sender);
        Labels(sender, base);
        for (const std::string& entry : Split(rest, ';')) {
          auto p = Split(entry, ',');
          if (p.size() != 3 || !PositiveInteger(p[0])) continue;
          TCheckFinding f = base;
          f.NameText = p[1];
          f.OldValue = p[2];
          f.CalcValue.clear();
          Push(std::move(f));
        }
        allow = false;  // the text is no number: the rounding step refuses it
        return;
      }
    }
    // Step 2: a recomputed value is a finding when it leaves the tolerance.
    double v = RoundEpsDigits(newValue.AsDouble(), rule->Digit);
    if (!counting_ && slot == kSlotWholeInfo && oldValue.AsText().empty()) {
      newValue = Value(v);
      allow = true;
      AddValue(slot, sender, oldValue, v, v);
      return;
    }
    const double old = oldValue.AsDouble();
    allow = std::fabs(old - v) > rule->Range;
    if (!allow) {
      newValue = Value(v);
      return;
    }
    double shown = v;
    if (slot == kSlotSingleFee && settings_.DealMinusOne && std::fabs(v + 1.0) <= 1e-8)
      v -= 0.000001;
    newValue = Value(v);
    if (counting_) {
      ++result_.Count;
      return;
    }
    if (slot == kSlotSingleFee) {
      if (settings_.DealMinusOne) {
        AddValue(slot, sender, oldValue, v, v, /*raw=*/true);
      } else {
        TCheckFinding f = Base(slot, sender);
        Labels(sender, f);
        f.OldValue = FloatToStr(RoundEpsDigits(old, rule->Digit));
        f.CalcValue = FloatToStr(RoundEpsDigits(shown, rule->Digit));
        Push(std::move(f));
      }
      return;
    }
    AddValue(slot, sender, oldValue, v, v);
  }

  void AddValue(int slot, TObject* sender, const Value& oldValue, double calc, double,
                bool = false) {
    Add(slot, sender, FloatToStr(calc), oldValue.AsText());
  }

  void Add(int slot, TObject* sender, const std::string& calc, const std::string& old) {
    if (counting_) {
      ++result_.Count;
      return;
    }
    TCheckFinding f = Base(slot, sender);
    Labels(sender, f);
    f.CalcValue = calc;
    f.OldValue = old;
    // A row whose item type was read as absent (IsItypeEmpty) shows an empty 填报值, not the
    // byte 255 that stands for "no value"; the flag is spent on that one finding.
    if (auto* row = dynamic_cast<ICheckRow*>(sender))
      if (TCheckContext* c = row->CheckAdapter() ? row->CheckAdapter()->Context() : nullptr)
        if (c->EmptyItemType && old == "255") {
          f.OldValue.clear();
          c->EmptyItemType = false;
        }
    Push(std::move(f));
  }

  TCheckFinding Base(int slot, TObject* sender) {
    const TCheckLevelRef& level = engine_.CurrentLevel();
    TCheckFinding f;
    f.Level = level.Level;
    f.LevelFileId = level.FileId();
    f.LevelName = level.Name();
    f.Category = SlotCategory(slot);
    if (f.Category >= 0) {
      f.CategoryName = CheckCategoryNames(f.Level)[f.Category];
      f.Grid = CheckCategoryGrid(f.Level, f.Category);
    }
    // The whole name: "清单-工程量为空或为零" says what was found, "清单" alone does not.
    f.TypeText = engine_.CurrentRule()->Name;
    f.Position = engine_.RowPosition(sender);
    f.RowGuid = RowGuidOf(sender);
    return f;
  }

  // Field1..Field3 of the rule, read on the changed object ("行号", "编码", "名称").
  void Labels(TObject* sender, TCheckFinding& f) {
    const TGroup* rule = engine_.CurrentRule();
    IPtr<ICGSClassEx> a = factory_.GetAdapter(sender);
    auto read = [&](const std::string& field) -> std::string {
      if (field.empty() || !a) return {};
      Value v;
      a->GetValue(AsciiUpper(field), v);
      return v.AsText();
    };
    f.RowText = read(rule->Field1);
    f.CodeText = read(rule->Field2);
    f.NameText = read(rule->Field3);
  }

  void Push(TCheckFinding f) {
    // Rows are reported only when the changed record belongs to a table of the run.
    if (f.Position < 0 && f.NameText != "安全文明施工费合计") return;
    if (f.Category < 0) return;
    result_.Findings.push_back(std::move(f));
    ++result_.Count;
  }

  TCheckEngine& engine_;
  TCGSFactory& factory_;
  const TCheckSettings& settings_;
  bool counting_;
  TCheckRunResult& result_;
};

bool PlainFileName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n != "." && n != "..";
}

// Gives the check folder its own copy of `src` as `dst` without copying bytes where the file
// system allows it: a hard link, else a reflink (shared extents), else a plain copy. Sharing the
// file with the project is safe because nothing writes into a file of the check folder in place:
// the engine and CopyCorrectedFilesBack only ever replace a file whole (a temporary file renamed
// over it), which gives the check folder a file of its own and leaves the project's untouched.
// Symbolic links are followed, as a copy would: a link inside the check folder would let the
// replacement reach the file it points at.
bool PlaceCopy(const std::string& src, const std::string& dst, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) {
    error = src + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = src + ": not a file";
    return false;
  }
  // A name given twice is placed again, as a copy over it would be.
  if (::unlink(dst.c_str()) != 0 && errno != ENOENT) {
    error = dst + ": " + std::strerror(errno);
    return false;
  }
  if (::linkat(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  bool cloned = false;
  {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      const int out =
          ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
      if (out >= 0) {
        cloned = ::ioctl(out, FICLONE, in) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
        if (::close(out) != 0) cloned = false;
        if (!cloned) ::unlink(dst.c_str());
      }
      ::close(in);
    }
  }
  if (cloned) return true;
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) error = src + ": " + ec.message();
  return !ec;
}

// Empties the check folder and gives it the project's files.
bool PrepareCheckFolder(const TCheckRunRequest& req, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(req.CheckFolder, ec);
  const std::string root = req.ManagedRoot.empty() ? req.AppPath : req.ManagedRoot;
  if (!ClearFolder(req.CheckFolder, root, &error)) return false;
  auto copy = [&](const std::string& name) {
    if (!PlainFileName(name)) return false;
    std::string src = req.WorkingFolder + "/" + name;
    if (req.WorkingFolder.empty() || !fs::is_regular_file(src, ec))
      src = req.ProjectFolder + "/" + name;
    return PlaceCopy(src, req.CheckFolder + "/" + name, error);
  };
  if (!copy("Temp.ids")) return false;
  for (const TCheckUnitRecord& u : req.Project.Units) {
    if (!copy(u.DataFileName)) return false;
    for (const TCheckSingleRecord& s : u.Singles)
      if (!copy(s.DataFileName)) return false;
  }
  return true;
}

TCheckRunResult Run(const TCheckRunRequest& req,
                    const std::function<void(const std::string&)>& onStatus, bool silent) {
  namespace fs = std::filesystem;
  TCheckRunResult result;
  std::string appPath = req.AppPath;
  if (!appPath.empty() && appPath.back() != '/') appPath += '/';
  const std::string ruleFolder =
      !req.RuleFolder.empty()
          ? req.RuleFolder
          : RuleFolder(appPath, req.Mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate,
                       req.TenderMode);
  std::error_code ec;
  if (!fs::is_directory(ruleFolder, ec)) {
    result.State = TCheckRunState::MissingRuleFolder;
    result.Message = "缺少[" + ruleFolder + "]文件夹";
    return result;
  }
  std::string error;
  if (req.CheckFolder.empty() || !PrepareCheckFolder(req, error)) {
    result.State = TCheckRunState::Failed;
    result.Message = "数据准备失败。";
    return result;
  }
  TCGSFactory factory;
  RegisterCheckObjectClasses(factory);
  RegisterCGSClasses(factory);
  TCGSExpression expression(factory);
  TCheckEngine engine(factory, expression);
  RunHandlers handlers(engine, factory, req.Settings, silent, result);
  for (int slot = kSlotFirst; slot <= kSlotLast; ++slot)
    engine.SetHandler(slot, handlers.For(slot));
  if (onStatus) engine.SetOnStatus(onStatus);
  engine.SetSettings(req.Settings);
  engine.SetAppPath(appPath);
  engine.SetProjectWindow(req.ProjectWindow);
  try {
    engine.CheckWholeProject(silent ? 0 : 1, req.CheckFolder,
                             ruleFolder, req.Project);
    result.State = TCheckRunState::Succeeded;
  } catch (const std::exception& e) {
    result.State = TCheckRunState::Failed;
    result.Message = e.what();
  }
  if (silent) {
    const std::string root = req.ManagedRoot.empty() ? appPath : req.ManagedRoot;
    ClearFolder(req.CheckFolder, root, nullptr);
  } else {
    result.CorrectedFiles = ListFilesSorted(req.CheckFolder);
  }
  return result;
}

}  // namespace

TCheckRunResult RunCheck(const TCheckRunRequest& request,
                         const std::function<void(const std::string&)>& onStatus) {
  return Run(request, onStatus, false);
}

TCheckRunResult RunSilentCheck(const TCheckRunRequest& request,
                               const std::function<void(const std::string&)>& onStatus) {
  return Run(request, onStatus, true);
}

bool CopyCorrectedFilesBack(const std::string& checkFolder, const std::string& workingFolder,
                            const std::string& managedRoot, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(workingFolder, ec);
  for (const std::string& name : ListFilesSorted(checkFolder)) {
    std::string bytes;
    if (!ReadWholeFile(checkFolder + "/" + name, bytes, error)) return false;
    if (!WriteFileAtomic(workingFolder + "/" + name, bytes, error)) return false;
  }
  return ClearFolder(checkFolder, managedRoot, error);
}

}  // namespace tl
