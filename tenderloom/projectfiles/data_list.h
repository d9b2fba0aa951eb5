#pragma once
// Record lists: a section read without a grid, as one record object per stored record.
//
// How to use it:
//  - Make the list over one section with the directory values of its container
//    (`CreateAt(fileName, offset, size, version)`), call `LoadRecords`, read items with
//    `GetItem`, optionally change records and `WriteBack` each changed one, then `Save`.
//  - Records are always converted to the newest layout of their table on loading; an item's
//    `Position` is the byte position of its stored record inside the list's `Stream`.
//  - `WriteBack` patches one record into `Stream` in place. It only does so when the section is
//    stored in the newest layout: a newest-layout record written over an older, smaller record
//    would corrupt the section, so for an older section it refuses with a message (the
//    container's UpgradeLayouts, or a save from the grid, stores the newest layout first).
//  - `FindByVariable` (fee and measure lists) sorts the list's own items by variable name once
//    and answers by binary search; it changes the item order for later `GetItem` calls.
//  - Failures are returned as false with a message (LastError() of the list, or `error`).
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

#include "tenderloom/projectfiles/lh_file.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

class TLHDataList;

// One record object. `Position` < 0 means the record has no stored place (made in memory).
class TLHData {
 public:
  TLHData(TLHDataList* list, int64_t position) : List(list), Position(position) {}
  virtual ~TLHData() = default;
  TLHData(const TLHData&) = delete;
  TLHData& operator=(const TLHData&) = delete;

  // A new object of the same class with the same List, Position and record.
  virtual std::unique_ptr<TLHData> Clone() const = 0;

  TLHDataList* List;  // not owned
  int64_t Position;
};

// The record whose stored bytes are all zero: zero numbers, empty texts, the zero GUID.
template <class R>
const R& ZeroRecord() {
  static const R zero = [] {
    R r;
    DecodeRecord(std::string(R::kSize, '\0'), r);
    return r;
  }();
  return zero;
}

// Record object of table R: the record in its newest layout. A new object starts with the
// all-zero record (not the writers' empty values): code that creates records in memory sets
// the defaults it wants.
template <class R>
class TLHRecordData : public TLHData {
 public:
  using Record = R;
  TLHRecordData(TLHDataList* list, int64_t position) : TLHData(list, position), Rec(ZeroRecord<R>()) {}
  R Rec;
};

class TLHFBFXData : public TLHRecordData<FBFXRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
  // Writes the record (not the long text) into the list's stream at Position.
  bool WriteBack(std::string* error = nullptr) const;
  std::string LongText;  // the row's detail rows (a detail packet), UTF-8
};

class TLHFetchFeeData : public TLHRecordData<FetchFeeRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
  bool WriteBack(std::string* error = nullptr) const;
};

class TLHOOUnitData : public TLHRecordData<OOUnitRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
  bool WriteBack(std::string* error = nullptr) const;
};

class TLHOrganiseMeasureData : public TLHRecordData<OrganiseMeasureRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
  bool WriteBack(std::string* error = nullptr) const;
};

class TLHRCJUnitData : public TLHRecordData<RCJUnitRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
  bool WriteBack(std::string* error = nullptr) const;
};

// Fee-calculation records are only loaded and saved again whole; they have no WriteBack.
class TLHFeeCalData : public TLHRecordData<FeeCalRecord> {
 public:
  using TLHRecordData::TLHRecordData;
  std::unique_ptr<TLHData> Clone() const override;
};

// A section held as an owned, ordered list of record objects.
class TLHDataList : public TLHFile {
 public:
  static constexpr int32_t kUnsorted = -1;
  static constexpr int32_t kSortedByName = 3;

  // A plain in-memory list (empty file name, zeros): the target of CopyTo.
  TLHDataList() = default;
  // A list over one section of a container, with the values of its directory entry.
  TLHDataList(const std::string& fileName, int64_t offset, int64_t size, int32_t version) {
    CreateAt(fileName, offset, size, version);
  }

  int32_t GetCount() const { return int32_t(Items.size()); }
  // The item at Index; throws std::out_of_range ("List index out of bounds (n)") otherwise.
  TLHData* GetItem(int32_t Index) const;
  std::string& GetStream() { return Stream; }

  // Appends a clone of every item to `dest` when it is of exactly this class (the clones keep
  // this list as their List); any other class, or nullptr, receives nothing.
  void CopyTo(TLHDataList* dest) const;

  // Owned items; add, insert and delete through the vector.
  std::vector<std::unique_ptr<TLHData>> Items;
  int32_t SortState = kUnsorted;

 protected:
  // Shared loader: reads the section (converted to the newest layout) into new items made by
  // `make`; with ClearStream the stream is emptied afterwards, also after a failure. A missing
  // container file gives no items and true. Nothing is appended when the section is damaged.
  template <class Data>
  bool LoadRecordsAs(bool ClearStream, bool LoadLongTexts);
};

// The table lists. Each adds a typed GetItem and LoadRecords; the fee and measure lists also
// FindByVariable.
template <class Data>
class TLHTableDataList : public TLHDataList {
 public:
  using TLHDataList::TLHDataList;
  using DataType = Data;
  Data* GetItem(int32_t Index) const { return static_cast<Data*>(TLHDataList::GetItem(Index)); }
};

class TLHFBFXDataList : public TLHTableDataList<TLHFBFXData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  // Long texts are read from the section's text area when LoadLongTexts is set; a text that
  // cannot be read fails the load with the message "LoadStreamError".
  bool LoadRecords(bool LoadLongTexts, bool ClearStream);
};

class TLHFetchFeeDataList : public TLHTableDataList<TLHFetchFeeData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  bool LoadRecords(bool ClearStream);
  // The items whose MarkCode equals Name (the list's own objects, in list order after the
  // sort); empty when none. Sorts the list by MarkCode on the first call.
  std::vector<TLHFetchFeeData*> FindByVariable(std::string_view Name);
};

class TLHOrganiseMeasureDataList : public TLHTableDataList<TLHOrganiseMeasureData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  bool LoadRecords(bool ClearStream);
  std::vector<TLHOrganiseMeasureData*> FindByVariable(std::string_view Name);
};

class TLHOOUnitDataList : public TLHTableDataList<TLHOOUnitData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  bool LoadRecords(bool ClearStream);
};

class TLHRCJUnitDataList : public TLHTableDataList<TLHRCJUnitData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  bool LoadRecords(bool ClearStream);
};

class TLHFeeCalDataList : public TLHTableDataList<TLHFeeCalData> {
 public:
  using TLHTableDataList::TLHTableDataList;
  bool LoadRecords(bool ClearStream);
};

// Reads the records of one section of a container (its directory entry `section`) into `list`;
// bill items bring their long texts. False with "Cannot read the section <what> of "<file>":
// <reason>" in `error`.
template <class List>
bool LoadSectionRecords(List& list, const TLHFile& section, const char* what, std::string& error) {
  list.CreateAt(section.FileName, section.Offset, section.Size, section.Version);
  bool ok;
  if constexpr (std::is_same_v<List, TLHFBFXDataList>)
    ok = list.LoadRecords(true, true);
  else
    ok = list.LoadRecords(true);
  if (!ok)
    error = "Cannot read the section " + std::string(what) + " of \"" + section.FileName +
            "\": " + list.LastError();
  return ok;
}

// The order FindByVariable sorts variable names in: letters compare without regard to case
// first, and at the first letter that differs only in case the lower-case one comes first
// ("a" < "A" < "b"); other characters compare by their GBK bytes. Equal only when identical.
// Both arguments are GBK.
int CompareVariableNames(std::string_view a, std::string_view b);

}  // namespace tl
