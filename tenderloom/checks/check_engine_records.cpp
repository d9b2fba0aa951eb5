// Bill-item records read straight from section bytes: the codes of a section, whether a save
// would keep a section byte for byte, and loading a bill-item list into a reused buffer.
// The per-level check engine that calls these is in check_engine.cpp.
#include "tenderloom/checks/check_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/check_engine_internal.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

using namespace check_engine_internal;

namespace {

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

}  // namespace

namespace check_engine_internal {

// The codes of a section's bill items (rows of type 8 and 9), decoded from each record's bytes;
// false when reading the section fails. `skipped`: as for ForEachBillRecordBytes.
bool ReadBillCodes(const TLHFile& s, std::string& buffer, std::vector<std::string>& codes,
                   bool* skipped) {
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

}  // namespace check_engine_internal

// Loads a bill-item list as `TLHFBFXDataList::LoadRecords(longTexts, false)` does, but reads
// the section into the storage of `buffer`, which the engine hands from list to list: a large
// bill section read into fresh memory costs more in page faults than in copying. The list then
// holds the section's bytes in `Stream` (and `buffer` what the list held). `canonical` answers
// what SectionSavesUnchanged would for these bytes (long texts loaded, newest layout, every
// record encoding to its own bytes), checked while the record is at hand. False, with the list
// and `buffer`'s role unchanged, whenever the list's own load has to decide (missing file,
// empty or damaged section): the caller then loads through the list, which reports.
bool LoadBillRecordsReusing(TLHFBFXDataList& list, bool longTexts, std::string& buffer,
                            bool& canonical) {
  canonical = false;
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
  return true;
}

}  // namespace tl
