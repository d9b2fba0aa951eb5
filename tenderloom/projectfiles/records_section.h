#pragma once
// The section image: a 12-byte head (Int64 size of the whole section, Int32 record count), the
// records back to back, and for bill-item sections a text area (per record an Int32 length and
// that many bytes; a record's `TextOffset` locates its entry from the start of the area).
//
// How to use it:
//  - Reading: `SectionReader r; if (!r.Open(table, section.Version, section.Stream, &err)) ...`
//    checks the stored version, the head and that all records fit; then for i < r.Count():
//    `r.ReadRecord(i, rec, &err)` (converted to the newest layout) and, for bill items,
//    `r.ReadLongText(rec.TextOffset, bytes, &err)` (bounds-checked). An empty image (Size 0)
//    opens as a section with no records.
//  - Writing: `SectionWriter w(table); w.Add(rec, longText); ... std::string image = w.Finish();`
//    gives the newest-layout section; for bill items `Add` sets the record's `TextOffset`.
//    Long texts are stored byte for byte (they are binary detail packets or GBK text).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

inline constexpr size_t kSectionHeadSize = 12;

class SectionReader {
 public:
  // `image` must stay alive and unchanged while the reader is used.
  bool Open(RecordTable table, int32_t storedVersion, std::string_view image, std::string* error,
            GuidGenerator newGuid = {});
  // The same checks for a section read in pieces: `head` is its first 12 bytes (fewer when the
  // section is shorter), `imageSize` its size. Records are then converted with ConvertStored
  // from bytes the caller reads (ReadRecordBytes / ReadLongText need Open).
  bool OpenHead(RecordTable table, int32_t storedVersion, std::string_view head,
                int64_t imageSize, std::string* error, GuidGenerator newGuid = {});
  // Stored record bytes (StoredRecordSize()) to the newest layout (NewestRecordSize() bytes).
  void ConvertStored(const char* stored, char* newest) { upgrader_->Convert(stored, newest); }
  // Bytes of the section that belong to it by its head (the text area ends there).
  int64_t Limit() const { return limit_; }
  int32_t Count() const { return count_; }
  size_t StoredRecordSize() const { return storedSize_; }
  // Byte position of stored record i in the image (12 + i x stored size).
  int64_t RecordPosition(int32_t i) const;
  // Byte position of the text area (bill items), right after the records.
  int64_t TextAreaPosition() const;
  // True when the records are stored in the newest layout (read without conversion).
  bool IsNewestLayout() const { return newest_; }

  // Record i converted to the newest layout: raw bytes or decoded.
  bool ReadRecordBytes(int32_t i, std::string& newest, std::string* error);
  template <class R>
  bool ReadRecord(int32_t i, R& rec, std::string* error) {
    if (R::kTable != table_) {
      if (error) *error = "record type does not match the section's table";
      return false;
    }
    if (!ReadRecordBytes(i, scratch_, error)) return false;
    DecodeRecord(scratch_, rec);
    return true;
  }
  // The long text whose entry lies at `textOffset` in the text area. False with a message when
  // the offset or the length points outside the section.
  bool ReadLongText(int32_t textOffset, std::string& bytes, std::string* error) const;

 private:
  RecordTable table_ = RecordTable::FBFX;
  std::string_view image_;
  int64_t limit_ = 0;  // bytes of the image that belong to the section
  int32_t count_ = 0;
  size_t storedSize_ = 0;
  bool newest_ = false;
  RecordUpgrader* upgrader_ = nullptr;
  std::unique_ptr<RecordUpgrader> ownedUpgrader_;
  std::string scratch_;
};

// The strict reader: true when `image` is a section exactly as our writers make it, else false
// with the first fault. Beyond what SectionReader checks (stored version, head, records inside
// the section) it requires the newest layout; the head's size equal to the image's; every
// record with a GUID of its own, depths that start at 0 and grow by at most one level per row,
// Boolean bytes 0 or 1, ShortString lengths within their fields, texts that are valid GBK, the
// bytes after each text and every pad byte zero, and the fields no writer sets (the reserved
// fields of bill items) holding the empty value; for bill items, text entries back to back in
// row order that fill the text area exactly.
bool CheckSectionStrict(RecordTable table, int32_t storedVersion, std::string_view image,
                        std::string* error);

class SectionWriter {
 public:
  explicit SectionWriter(RecordTable table);
  // Builds into `buffer`: its bytes are dropped, its room is kept (a large buffer used before
  // has its pages already, a fresh one must have each faulted in).
  SectionWriter(RecordTable table, std::string buffer);
  // Appends one record in the newest layout (exactly NewestRecordSize bytes). For bill items
  // its TextOffset is set to the text entry of `longText`; other tables ignore `longText`.
  void AddBytes(std::string_view newestRecord, std::string_view longText = {});
  // The record is encoded where it goes in the section (no copy of its own).
  template <class R>
  void Add(const R& rec, std::string_view longText = {}) {
    if (R::kSize != NewestRecordSize(table_)) {
      buf_.assign(R::kSize, '\0');
      EncodeRecordTo(rec, buf_.data());
      AddBytes(buf_, longText);
      return;
    }
    const size_t start = out_.size();
    out_.append(R::kSize, '\0');
    EncodeRecordTo(rec, out_.data() + start);
    Entered(start, longText);
  }
  int32_t Count() const { return count_; }
  // Reserves room for `records` records (and `textBytes` of long texts) to avoid regrowing a
  // large section while it is built.
  void Reserve(size_t records, size_t textBytes = 0);
  // The finished section: head, records, text area (bill items). The writer is then empty.
  std::string Finish();

 private:
  // Counts the record appended at `start` and gives a bill item its text entry.
  void Entered(size_t start, std::string_view longText);

  RecordTable table_;
  std::string out_;
  std::string text_;
  std::string buf_;
  int32_t count_ = 0;
};

}  // namespace tl
