#include "tenderloom/projectfiles/fo_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

// ---- large buffers ------------------------------------------------------------------------

namespace {

// The large buffers of a held image (the file as read, the sections built), kept for the next
// file once an image is written or dropped: an import of a project goes through its files one
// after another, and on this machine the first touch of a fresh page costs microseconds, more
// than reading or building the bytes that go into it. At most 64 MB are kept.
class BufferPool {
 public:
  // A kept buffer with room for `bytes` (the smallest such), or an empty one.
  std::string Take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = spare_.size();
    for (size_t i = 0; i < spare_.size(); ++i)
      if (spare_[i].capacity() >= bytes &&
          (best == spare_.size() || spare_[i].capacity() < spare_[best].capacity()))
        best = i;
    if (best == spare_.size()) return {};
    std::string out = std::move(spare_[best]);
    spare_.erase(spare_.begin() + std::ptrdiff_t(best));
    kept_ -= out.capacity();
    return out;
  }
  void Give(std::string&& buffer) {
    const size_t room = buffer.capacity();
    if (room < kSmallest || room > kMost) return;
    std::string drop = std::move(buffer);
    std::lock_guard<std::mutex> lock(mutex_);
    while (!spare_.empty() && kept_ + room > kMost) {  // the oldest go first
      kept_ -= spare_.front().capacity();
      spare_.erase(spare_.begin());
    }
    kept_ += room;
    spare_.push_back(std::move(drop));
  }

 private:
  static constexpr size_t kSmallest = size_t(256) << 10;
  static constexpr size_t kMost = size_t(64) << 20;
  std::mutex mutex_;
  std::vector<std::string> spare_;
  size_t kept_ = 0;
};

BufferPool& Buffers() {
  static BufferPool pool;
  return pool;
}

}  // namespace

// ---- table lists --------------------------------------------------------------------------

template <class Base>
int32_t TfoListOf<Base>::Append() {
  this->Items.push_back(std::make_unique<Data>(this, -1));
  this->SortState = TLHDataList::kUnsorted;
  return int32_t(this->Items.size()) - 1;
}

template <class Base>
int32_t TfoListOf<Base>::Insert(int32_t Index) {
  Index = std::clamp<int32_t>(Index, 0, int32_t(this->Items.size()));
  this->Items.insert(this->Items.begin() + Index, std::make_unique<Data>(this, -1));
  this->SortState = TLHDataList::kUnsorted;
  return Index;
}

template <class Base>
void TfoListOf<Base>::Delete(int32_t Index) {
  if (Index < 0 || Index >= int32_t(this->Items.size())) return;
  this->Items.erase(this->Items.begin() + Index);
}

template <class Base>
bool TfoListOf<Base>::LoadAll() {
  this->Items.clear();
  this->SortState = TLHDataList::kUnsorted;
  if constexpr (std::is_same_v<Base, TLHFBFXDataList>) {
    return this->LoadRecords(true, true);
  } else {
    return this->LoadRecords(true);
  }
}

template <class Base>
std::string TfoListOf<Base>::BuildImage() {
  // Room for the whole section at once (a long text takes no more bytes in GBK than in UTF-8),
  // so a large one is not copied again while it grows, in a buffer used before where there is.
  size_t textBytes = 0;
  if constexpr (std::is_same_v<Base, TLHFBFXDataList>) {
    for (auto& item : this->Items) textBytes += static_cast<Data&>(*item).LongText.size();
  }
  const size_t room = kSectionHeadSize + this->Items.size() * Record::kSize +
                      (std::is_same_v<Base, TLHFBFXDataList> ? this->Items.size() * 4 + textBytes : 0);
  SectionWriter writer(Record::kTable, Buffers().Take(room));
  writer.Reserve(this->Items.size(), textBytes);
  int32_t textArea = 0;
  int32_t position = 0;
  for (auto& item : this->Items) {
    auto& data = static_cast<Data&>(*item);
    ++position;
    if constexpr (requires { data.Rec.Id; }) {
      if (IdAsTheGrid)
        data.Rec.Id = kEmptyInt;
      else if (Renumber)
        data.Rec.Id = position;
    }
    if constexpr (std::is_same_v<Base, TLHFBFXDataList>) {
      const std::string gbk = Utf8ToGbk(data.LongText);
      data.Rec.TextOffset = textArea;
      textArea += int32_t(4 + gbk.size());
      writer.Add(data.Rec, gbk);
    } else {
      writer.Add(data.Rec);
    }
  }
  return writer.Finish();
}

template <class Base>
bool TfoListOf<Base>::SaveRecords() {
  try {
    this->Stream = BuildImage();
    if (!this->Save()) {
      this->Stream.clear();
      return false;
    }
  } catch (const std::exception& e) {
    this->Stream.clear();
    this->SetError(std::string("The table could not be written: ") + e.what());
    return false;
  }
  this->Version = NewestVersion(Record::kTable);
  // Records now lie at their new places in the written section.
  const int64_t recordSize = int64_t(Record::kSize);
  for (size_t i = 0; i < this->Items.size(); ++i)
    this->Items[i]->Position = int64_t(kSectionHeadSize) + int64_t(i) * recordSize;
  return true;
}

template class TfoListOf<TLHFBFXDataList>;
template class TfoListOf<TLHFetchFeeDataList>;
template class TfoListOf<TLHOrganiseMeasureDataList>;
template class TfoListOf<TLHOOUnitDataList>;
template class TfoListOf<TLHRCJUnitDataList>;
template class TfoListOf<TLHFeeCalDataList>;

// ---- file objects --------------------------------------------------------------------------

namespace {

constexpr int64_t kEntryBytesRead = 20;  // Int64 offset, Int64 size, Int32 version

void PutI64(std::string& image, int64_t pos, int64_t v) {
  std::string bytes;
  ByteWriter w(bytes);
  w.I64(v);
  PatchImage(image, pos, bytes);
}
void PutI32(std::string& image, int64_t pos, int32_t v) {
  std::string bytes;
  ByteWriter w(bytes);
  w.I32(v);
  PatchImage(image, pos, bytes);
}

bool IsFbfx(const TfoTableList* l) { return l->Table() == RecordTable::FBFX; }

}  // namespace

// ---- the held image ------------------------------------------------------------------------

// The held file as runs of bytes. The head (the header and the directory, the bytes below the
// first section) is a copy of its own that small patches change in place; behind it, runs point
// into the file as read (`held_`) or into sections built by rewrites (`built`), which stay
// unchanged while the image is held, so a run taken from the image stays valid whatever is
// placed over its range later. A run without data stands for zero bytes.
struct TfoFileBase::Runs {
  struct Run {
    const char* data;  // null: zeros
    size_t size;
  };
  std::string head;
  std::vector<Run> runs;  // the bytes from head.size() on, in order
  size_t size = 0;        // of the whole image
  std::deque<std::string> built;
  bool changed = false;   // since Reset

  void Reset(const std::string& file) {
    head.assign(file, 0, std::min<size_t>(file.size(), size_t(TLHFile::kFirstSectionOffset)));
    runs.clear();
    built.clear();
    if (file.size() > head.size()) runs.push_back({file.data() + head.size(), file.size() - head.size()});
    size = file.size();
    changed = false;
  }

  // The runs of bytes [offset, offset + n) (inside the image). Bytes of the head are copied, as
  // the head changes in place.
  std::vector<Run> Slice(size_t offset, size_t n) {
    std::vector<Run> out;
    if (n == 0) return out;
    if (offset < head.size()) {
      const size_t k = std::min(n, head.size() - offset);
      built.emplace_back(head, offset, k);
      out.push_back({built.back().data(), k});
      offset += k;
      n -= k;
    }
    size_t at = head.size();
    for (const Run& r : runs) {
      if (n == 0) break;
      const size_t end = at + r.size;
      if (end > offset) {
        const size_t from = offset - at;
        const size_t k = std::min(n, r.size - from);
        out.push_back({r.data ? r.data + from : nullptr, k});
        offset += k;
        n -= k;
      }
      at = end;
    }
    return out;
  }

  // Puts the `n` bytes of `with` at `offset`, growing the image with zero bytes as needed, as
  // PatchImage does with a whole image (writing nothing changes nothing).
  void Put(size_t offset, const std::vector<Run>& with, size_t n) {
    if (n == 0) return;
    changed = true;
    size_t from = 0;  // bytes of `with` already placed
    auto take = [&](size_t k, char* dest) {  // copies the next k bytes of `with` to dest
      size_t skip = from;
      for (const Run& r : with) {
        if (k == 0) break;
        if (skip >= r.size) {
          skip -= r.size;
          continue;
        }
        const size_t m = std::min(k, r.size - skip);
        if (r.data) std::memcpy(dest, r.data + skip, m);
        else std::memset(dest, 0, m);
        dest += m;
        k -= m;
        from += m;
        skip = 0;
      }
    };
    if (offset < head.size()) {
      const size_t k = std::min(n, head.size() - offset);
      take(k, head.data() + offset);
      offset += k;
    }
    if (from == n) return;
    std::vector<Run> rest;  // what of `with` is left, as runs
    {
      size_t skip = from;
      for (const Run& r : with) {
        if (skip >= r.size) {
          skip -= r.size;
          continue;
        }
        rest.push_back({r.data ? r.data + skip : nullptr, r.size - skip});
        skip = 0;
      }
    }
    const size_t m = n - from;
    if (offset > size) {
      runs.push_back({nullptr, offset - size});
      size = offset;
    }
    std::vector<Run> next;
    next.reserve(runs.size() + rest.size() + 2);
    size_t at = head.size();
    bool placed = false;
    for (const Run& r : runs) {
      const size_t end = at + r.size;
      if (at < offset) next.push_back({r.data, std::min(end, offset) - at});  // before the range
      if (!placed && end >= offset) {
        next.insert(next.end(), rest.begin(), rest.end());
        placed = true;
      }
      if (end > offset + m) {  // behind the range
        const size_t from2 = std::max(at, offset + m) - at;
        next.push_back({r.data ? r.data + from2 : nullptr, r.size - from2});
      }
      at = end;
    }
    if (!placed) next.insert(next.end(), rest.begin(), rest.end());
    runs = std::move(next);
    size = std::max(size, offset + m);
  }

  void PutBytes(size_t offset, std::string_view bytes) {
    if (bytes.empty()) return;
    changed = true;
    if (offset + bytes.size() <= head.size()) {
      std::memcpy(head.data() + offset, bytes.data(), bytes.size());
      return;
    }
    built.emplace_back(bytes);
    Put(offset, {{built.back().data(), bytes.size()}}, bytes.size());
  }

  // Whether the image holds exactly the bytes of `file` (runs taken from `file` where they lay
  // there are not compared).
  bool SameAs(const std::string& file) const {
    if (size != file.size() || file.compare(0, head.size(), head) != 0) return false;
    size_t at = head.size();
    for (const Run& r : runs) {
      const char* there = file.data() + at;
      if (r.data != there) {
        if (r.data ? std::memcmp(r.data, there, r.size) != 0
                   : std::any_of(there, there + r.size, [](char c) { return c != 0; }))
          return false;
      }
      at += r.size;
    }
    return true;
  }

  std::string Flatten() const {
    std::string out;
    out.reserve(size);
    out += head;
    for (const Run& r : runs) {
      if (r.data) out.append(r.data, r.size);
      else out.append(r.size, '\0');
    }
    return out;
  }
};

TfoFileBase::~TfoFileBase() { DropHeld(); }

void TfoFileBase::DropHeld() {
  if (runs_)
    for (std::string& b : runs_->built) Buffers().Give(std::move(b));
  runs_.reset();
  Buffers().Give(std::move(held_.bytes));
  held_ = SectionFileImage();
}

bool TfoFileBase::FlattenHeld() {
  if (!runs_ || !runs_->changed) return false;
  std::string flat = runs_->Flatten();
  flattened_ = true;  // held_ is no longer the file as read
  runs_->runs.clear();
  runs_->built.clear();
  held_.bytes = std::move(flat);
  runs_->Reset(held_.bytes);
  return true;
}

bool TfoFileBase::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

void TfoFileBase::Add(int64_t entryPos, int storage, TfoTableList& list) {
  entries_.push_back({entryPos, storage, &list});
}

void TfoFileBase::SetRenumberBillItems(bool on) {
  renumberBillItems_ = on;
  for (auto& e : entries_) {
    if (IsFbfx(e.list)) static_cast<TfoFBFX*>(e.list)->Renumber = on;
  }
}

void TfoFileBase::SetIdsAsTheGridsStoreThem() {
  for (auto& e : entries_) {
    if (e.list->Table() == RecordTable::OOUnit) static_cast<TfoOOUnit*>(e.list)->IdAsTheGrid = true;
    if (e.list->Table() == RecordTable::OrganiseMeasure)
      static_cast<TfoOrganiseMeasure*>(e.list)->IdAsTheGrid = true;
  }
}

std::vector<TfoTableList*> TfoFileBase::Lists() const {
  std::vector<TfoTableList*> out;
  for (auto& e : entries_) out.push_back(e.list);
  return out;
}

std::vector<TfoTableList*> TfoFileBase::StorageOrder() const {
  std::vector<Entry> sorted = entries_;
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry& a, const Entry& b) { return a.storage < b.storage; });
  std::vector<TfoTableList*> out;
  for (auto& e : sorted) out.push_back(e.list);
  return out;
}

int64_t TfoFileBase::EntryPosition(const TfoTableList* List) const {
  for (auto& e : entries_)
    if (e.list == List) return e.entryPos;
  return -1;
}

void TfoFileBase::SetFileName(const std::string& Name) {
  FileName = Name;
  for (auto& e : entries_) e.list->DataList().FileName = Name;
}

bool TfoFileBase::ReadHeader(TfoTableList* List) {
  if (List && EntryPosition(List) < 0) return Fail("The table is not one of this file's tables.");
  // A held image is the file as it stands: read from it instead of the file once more.
  std::string own;
  std::string err;
  if (!holding_ && !ReadImageFile(FileName, own, &err))
    return Fail("Cannot read section file \"" + FileName + "\": " + err);
  if (holding_ && heldBroken_)
    return Fail("An earlier change of section file \"" + FileName + "\" failed.");
  if (holding_) FlattenHeld();
  const std::string& image = holding_ ? held_.bytes : own;
  const int64_t fileLen = int64_t(image.size());
  struct Read {
    TfoTableList* list;
    int64_t offset, size;
    int32_t version;
  };
  std::vector<Read> reads;
  for (auto& e : entries_) {
    if (List && e.list != List) continue;
    if (e.entryPos + kEntryBytesRead > fileLen)
      return Fail("Section file \"" + FileName + "\" is too short for its directory.");
    ByteReader r(image.data() + e.entryPos, size_t(kEntryBytesRead));
    Read rd{e.list, r.I64(), r.I64(), r.I32()};
    // A never-written section has size 0 at an offset up to the end of the sections (a new
    // file is shorter than 1024 bytes and keeps its empty sections at 1024).
    const bool empty = rd.size == 0;
    const int64_t end = std::max<int64_t>(fileLen, TLHFile::kFirstSectionOffset);
    if (rd.size < 0 || rd.offset < 0 || (empty && rd.offset > end) ||
        (!empty && (rd.offset < TLHFile::kFirstSectionOffset || rd.offset > fileLen - rd.size)))
      return Fail("Section file \"" + FileName + "\" is damaged: the directory entry at byte " +
                  std::to_string(e.entryPos) + " points outside the file.");
    reads.push_back(rd);
  }
  if (!List) {
    if (fileLen < 16) return Fail("Section file \"" + FileName + "\" has no header.");
    ByteReader r(image.data(), 16);
    FileSize = r.I64();
    std::memcpy(Reserved, image.data() + 8, 8);
  }
  for (auto& rd : reads) {
    TLHDataList& dl = rd.list->DataList();
    dl.Offset = rd.offset;
    dl.Size = rd.size;
    dl.Version = rd.version;
  }
  error_.clear();
  return true;
}

bool TfoFileBase::LoadTables() {
  for (auto& e : entries_) e.list->DataList().Items.clear();
  // A held image is the file as it stands: the tables are taken out of it, not read again.
  struct FromImage {
    std::vector<Entry>& entries;
    ~FromImage() {
      for (auto& e : entries) e.list->DataList().LoadFromImage(nullptr);
    }
  } fromImage{entries_};
  if (holding_ && heldBroken_)
    return Fail("An earlier change of section file \"" + FileName + "\" failed.");
  if (holding_) FlattenHeld();
  for (auto& e : entries_) e.list->DataList().LoadFromImage(holding_ ? &held_.bytes : nullptr);
  for (auto& e : entries_) {
    if (!e.list->LoadAll()) {
      std::string why = e.list->DataList().LastError();
      for (auto& other : entries_) other.list->DataList().Items.clear();
      return Fail("Section file \"" + FileName + "\": a table could not be read: " + why);
    }
  }
  error_.clear();
  return true;
}

void TfoFileBase::PatchEntries(std::string& image) const {
  for (auto& e : entries_) {
    const TLHDataList& dl = e.list->DataList();
    PutI64(image, e.entryPos, dl.Offset);
    PutI64(image, e.entryPos + 8, dl.Size);
    PutI32(image, e.entryPos + 16, dl.Version);
  }
}

namespace {
std::string I64Bytes(int64_t v) {
  std::string bytes;
  ByteWriter w(bytes);
  w.I64(v);
  return bytes;
}
std::string I32Bytes(int32_t v) {
  std::string bytes;
  ByteWriter w(bytes);
  w.I32(v);
  return bytes;
}
}  // namespace

void TfoFileBase::PatchHeldEntries() {
  for (auto& e : entries_) {
    const TLHDataList& dl = e.list->DataList();
    runs_->PutBytes(size_t(e.entryPos), I64Bytes(dl.Offset));
    runs_->PutBytes(size_t(e.entryPos + 8), I64Bytes(dl.Size));
    runs_->PutBytes(size_t(e.entryPos + 16), I32Bytes(dl.Version));
  }
}

bool TfoFileBase::HoldImage() {
  if (!CheckReplaceable(FileName, &error_)) return false;
  std::string err;
  DropHeld();
  holding_ = false;
  struct stat st {};
  if (::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    held_.bytes = Buffers().Take(size_t(st.st_size) + 1);
  if (!ReadImageFile(FileName, held_.bytes, &err))
    return Fail("Cannot read section file \"" + FileName + "\": " + err);
  runs_ = std::make_unique<Runs>();
  runs_->Reset(held_.bytes);
  flattened_ = false;
  holding_ = true;
  heldBroken_ = false;
  error_.clear();
  return true;
}

bool TfoFileBase::Flush() {
  if (!holding_) return Fail("The file's image is not held.");
  holding_ = false;
  if (heldBroken_ || !runs_) {
    DropHeld();
    return Fail("An earlier change of section file \"" + FileName + "\" failed.");
  }
  // The image as it stands may be the file as read, byte for byte (the tables came out as they
  // were stored): the file already holds it.
  if (!flattened_ && runs_->SameAs(held_.bytes)) {
    DropHeld();
    error_.clear();
    return true;
  }
  std::string err;
  bool ok = CheckReplaceable(FileName, &error_);
  if (ok) {
    // Every run written from where it lies: the file as read and the sections as built.
    AtomicFileWriter w;
    ok = w.Open(FileName, &err) && w.Write(runs_->head, &err);
    static const std::string zeros(size_t(64) << 10, '\0');
    for (const Runs::Run& r : runs_->runs) {
      if (!ok) break;
      if (r.data) {
        ok = w.Write(std::string_view(r.data, r.size), &err);
        continue;
      }
      for (size_t left = r.size; ok && left > 0; left -= std::min(left, zeros.size()))
        ok = w.Write(std::string_view(zeros.data(), std::min(left, zeros.size())), &err);
    }
    ok = ok && w.Commit(&err);
  }
  DropHeld();
  if (!ok)
    return err.empty() ? false : Fail("Cannot write section file \"" + FileName + "\": " + err);
  error_.clear();
  return true;
}

bool TfoFileBase::FailHeld(std::string message) {
  if (holding_) {
    heldBroken_ = true;
    DropHeld();
  }
  return Fail(std::move(message));
}

bool TfoFileBase::RewriteHeld(TfoTableList& List) {
  Runs& image = *runs_;
  const std::vector<TfoTableList*> order = StorageOrder();
  const size_t at = size_t(std::find(order.begin(), order.end(), &List) - order.begin());
  // The sections stored behind the list, as they are in the image now (runs of it: what is
  // placed over their range later does not change them).
  std::vector<std::vector<Runs::Run>> behind;
  for (size_t i = at + 1; i < order.size(); ++i) {
    const TLHDataList& dl = order[i]->DataList();
    if (dl.Size == 0) {
      behind.emplace_back();
      continue;
    }
    if (dl.Offset < 0 || dl.Size < 0 || dl.Offset > int64_t(image.size) - dl.Size)
      return FailHeld("Section file \"" + FileName + "\" is damaged: a section lies outside the file.");
    behind.push_back(image.Slice(size_t(dl.Offset), size_t(dl.Size)));
  }

  struct Saved {
    int64_t offset, size;
    int32_t version;
  };
  std::vector<Saved> saved;
  for (auto* l : order) saved.push_back({l->DataList().Offset, l->DataList().Size, l->DataList().Version});

  TLHDataList& target = List.DataList();
  const int64_t oldSize = target.Size;
  SectionFileImage keep;
  keep.keepStreams = true;  // the section's bytes stay in Stream: placed below, not copied
  target.PendingImage = &keep;
  const bool ok = List.SaveRecords();
  target.PendingImage = nullptr;
  if (!ok) {
    std::string why = target.LastError();
    target.Stream.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      order[i]->DataList().Offset = saved[i].offset;
      order[i]->DataList().Size = saved[i].size;
      order[i]->DataList().Version = saved[i].version;
    }
    return FailHeld("The table could not be saved: " + why);
  }
  image.built.push_back(std::move(target.Stream));
  target.Stream.clear();
  const std::string& bytes = image.built.back();
  image.Put(size_t(target.Offset), {{bytes.data(), bytes.size()}}, bytes.size());
  const int64_t delta = target.Size - oldSize;
  for (size_t i = at + 1; i < order.size(); ++i) {
    TLHDataList& dl = order[i]->DataList();
    dl.Offset += delta;
    if (dl.Offset < TLHFile::kFirstSectionOffset) dl.Offset = TLHFile::kFirstSectionOffset;
    size_t n = 0;
    for (const Runs::Run& r : behind[i - at - 1]) n += r.size;
    image.Put(size_t(dl.Offset), behind[i - at - 1], n);
  }
  // Keep the directory consistent with the moved sections, as a rewrite of the file does.
  PatchHeldEntries();
  if (RefreshesSize()) {
    FileSize = int64_t(image.size);
    image.PutBytes(0, I64Bytes(FileSize));
  }
  error_.clear();
  return true;
}

bool TfoFileBase::RewriteTable(TfoTableList& List) {
  if (EntryPosition(&List) < 0) return Fail("The table is not one of this file's tables.");
  if (holding_ && heldBroken_) return Fail("An earlier change of section file \"" + FileName + "\" failed.");
  if (holding_) return RewriteHeld(List);
  if (!CheckReplaceable(FileName, &error_)) return false;
  SectionFileImage image;
  std::string err;
  if (!ReadImageFile(FileName, image.bytes, &err))
    return Fail("Cannot read section file \"" + FileName + "\": " + err);

  const std::vector<TfoTableList*> order = StorageOrder();
  const size_t at = size_t(std::find(order.begin(), order.end(), &List) - order.begin());
  // The sections stored behind the list, as they are in the file now.
  std::vector<std::string> behind;
  for (size_t i = at + 1; i < order.size(); ++i) {
    const TLHDataList& dl = order[i]->DataList();
    if (dl.Size == 0) {
      behind.emplace_back();
      continue;
    }
    if (dl.Offset < 0 || dl.Size < 0 || dl.Offset > int64_t(image.bytes.size()) - dl.Size)
      return Fail("Section file \"" + FileName + "\" is damaged: a section lies outside the file.");
    behind.push_back(image.bytes.substr(size_t(dl.Offset), size_t(dl.Size)));
  }

  // Remember what changes so a failure leaves the objects as they were.
  struct Saved {
    int64_t offset, size;
    int32_t version;
  };
  std::vector<Saved> saved;
  for (auto* l : order) saved.push_back({l->DataList().Offset, l->DataList().Size, l->DataList().Version});
  auto restore = [&] {
    for (size_t i = 0; i < order.size(); ++i) {
      order[i]->DataList().Offset = saved[i].offset;
      order[i]->DataList().Size = saved[i].size;
      order[i]->DataList().Version = saved[i].version;
    }
  };

  TLHDataList& target = List.DataList();
  const int64_t oldSize = target.Size;
  target.PendingImage = &image;
  const bool ok = List.SaveRecords();
  target.PendingImage = nullptr;
  if (!ok) {
    std::string why = target.LastError();
    restore();
    return Fail("The table could not be saved: " + why);
  }
  const int64_t delta = target.Size - oldSize;
  for (size_t i = at + 1; i < order.size(); ++i) {
    TLHDataList& dl = order[i]->DataList();
    dl.Offset += delta;
    if (dl.Offset < TLHFile::kFirstSectionOffset) dl.Offset = TLHFile::kFirstSectionOffset;
    PatchImage(image, dl.Offset, behind[i - at - 1]);
  }
  // Keep the directory consistent with the moved sections, so the file is whole after each call.
  const std::string head = image.bytes.substr(0, size_t(TLHFile::kFirstSectionOffset));
  PatchEntries(image.bytes);
  if (RefreshesSize()) {
    FileSize = int64_t(image.bytes.size());
    PutI64(image.bytes, 0, FileSize);
  }
  if (image.bytes.compare(0, size_t(TLHFile::kFirstSectionOffset), head) != 0) image.changed = true;
  // The table came out as it was stored: the file already holds it.
  if (!image.changed) {
    target.Stream.clear();
    error_.clear();
    return true;
  }
  if (!WriteFileAtomic(FileName, image.bytes, &err)) {
    restore();
    target.Stream.clear();
    return Fail("Cannot write section file \"" + FileName + "\": " + err);
  }
  target.Stream.clear();
  error_.clear();
  return true;
}

bool TfoFileBase::WriteHeader() {
  if (holding_) {
    if (heldBroken_) return Fail("An earlier change of section file \"" + FileName + "\" failed.");
    runs_->PutBytes(0, I64Bytes(FileSize));
    runs_->PutBytes(8, std::string_view(reinterpret_cast<const char*>(Reserved), 8));
    PatchHeldEntries();
    error_.clear();
    return true;
  }
  if (!CheckReplaceable(FileName, &error_)) return false;
  std::string image;
  std::string err;
  // Usually the header and directory are current already (RewriteTable records the entries it
  // moves): the file is then left alone instead of being rewritten whole.
  {
    std::string head;
    if (!ReadImageHead(FileName, size_t(TLHFile::kFirstSectionOffset), head, err))
      return Fail(err);
    std::string wanted = head;
    PutI64(wanted, 0, FileSize);
    PatchImage(wanted, 8, std::string_view(reinterpret_cast<const char*>(Reserved), 8));
    PatchEntries(wanted);
    if (wanted == head) {
      error_.clear();
      return true;
    }
  }
  if (!ReadImageFile(FileName, image, &err))
    return Fail("Cannot read section file \"" + FileName + "\": " + err);
  PutI64(image, 0, FileSize);
  PatchImage(image, 8, std::string_view(reinterpret_cast<const char*>(Reserved), 8));
  PatchEntries(image);
  if (!WriteFileAtomic(FileName, image, &err))
    return Fail("Cannot write section file \"" + FileName + "\": " + err);
  error_.clear();
  return true;
}

// ---- the three kinds -----------------------------------------------------------------------

namespace {
template <class L>
void Always(L& l) {
  l.Renumber = true;
}
}  // namespace

TfoSingleFile::TfoSingleFile() {
  Add(48, 1, Section);
  Add(72, 2, UnitMeasureTec);
  Add(96, 3, UnitMeasureOrg);
  Add(120, 5, UnitC);
  Add(144, 4, UnitWorkerPrice);
  Add(168, 6, UnitJ);
  Add(192, 7, UnitJG);
  Add(216, 8, UnitOther);
  Add(240, 9, UnitOdd);
  Add(264, 10, QF);
  Add(288, 11, XStdFee);
  Add(312, 12, XFeeCal);
  Add(336, 13, SLimited);
  Add(360, 14, SCLLimited);
  Add(384, 15, SUnitLimited);
  Add(408, 16, SRGLimited);
  Add(432, 17, SServerFee);
  Add(456, 18, Tax);
  Always(UnitMeasureOrg);
  for (auto* l : {&UnitC, &UnitWorkerPrice, &UnitJ, &UnitJG}) Always(*l);
  for (auto* l : {&UnitOther, &UnitOdd, &SLimited, &SCLLimited, &SUnitLimited, &SRGLimited,
                  &SServerFee})
    Always(*l);
  SetRenumberBillItems(true);
}

TfoMonFile::TfoMonFile() {
  Add(48, 1, MOther);
  Add(72, 2, MLimited);
  Add(96, 3, MCLLimited);
  Add(120, 4, MRGLimited);
  Add(144, 5, MFee);
  Add(168, 6, MStdFee);
  Add(192, 7, MUnitLimited);
  Add(216, 8, MServerFee);
  for (auto* l : {&MOther, &MLimited, &MCLLimited, &MRGLimited, &MUnitLimited, &MServerFee})
    Always(*l);
}

TfoProjectFile::TfoProjectFile() {
  Add(24, 1, AllMeasureTec);
  Add(48, 7, AllMaterial);
  Add(72, 6, AllRCJ);
  Add(96, 8, AllJX);
  Add(120, 9, AllJG);
  Add(144, 10, AllOther);
  Add(168, 11, AllOdd);
  Add(192, 12, WorkPrjInfo);
  Add(216, 2, Security);
  Add(240, 3, Civilization);
  Add(264, 4, Environment);
  Add(288, 5, Temporary);
  Add(312, 13, AllMeasureOrg);
  Add(336, 14, ProjectInfo);
  Add(360, 15, ZTStdFee);
  Add(384, 16, Machine);
  for (auto* l : {&AllMaterial, &AllRCJ, &AllJX, &AllJG, &Machine}) Always(*l);
  for (auto* l : {&AllOther, &AllOdd}) Always(*l);
  for (auto* l : {&Security, &Civilization, &Environment, &Temporary, &AllMeasureOrg}) Always(*l);
  SetRenumberBillItems(true);
}

}  // namespace tl
