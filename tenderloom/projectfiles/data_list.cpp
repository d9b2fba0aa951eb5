/*
 * Turns one section of a container into typed record objects and back again. LoadRecordsAs is the
 * one loader behind every list's LoadRecords: it reads the section bytes, decodes each record into
 * a new object, and appends them all only when every record has been read. WriteRecordBack checks
 * the list's class, layout version and bounds before a record is encoded over its old bytes in
 * Stream. FindByMarkCode sorts the list's own Items by GBK MarkCode once, records that in
 * SortState so later lookups skip the sort, and then finds the run of equal names by binary
 * search.
 */
#include "tenderloom/projectfiles/data_list.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

// ---- TLHDataList -----------------------------------------------------------------------------

TLHData* TLHDataList::GetItem(int32_t Index) const {
  // Negative indexes are rejected before the size_t cast; an Index of 5 on a list of 5 items
  // throws "List index out of bounds (5)".
  if (Index < 0 || size_t(Index) >= Items.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return Items[size_t(Index)].get();
}

void TLHDataList::CopyTo(TLHDataList* dest) const {
  // typeid compares dynamic classes, so a fee list copied into a plain TLHDataList gives nothing.
  // Copying into itself is refused because pushing into Items while looping over it would
  // invalidate the loop.
  if (!dest || dest == this || typeid(*dest) != typeid(*this)) return;
  for (const auto& item : Items) dest->Items.push_back(item->Clone());
  // Clones are appended behind whatever dest held, so any earlier name order of dest no longer
  // holds.
  dest->SortState = kUnsorted;
}

template <class Data>
bool TLHDataList::LoadRecordsAs(bool ClearStream, bool LoadLongTexts) {
  using R = typename Data::Record;
  // The destructor runs on every return, failures included, so with ClearStream the bytes are
  // always released.
  struct ClearAtEnd {
    TLHDataList& list;
    bool on;
    ~ClearAtEnd() {
      if (on) {
        list.Stream.clear();
        list.Stream.shrink_to_fit();
      }
    }
  } clearAtEnd{*this, ClearStream};

  // A list that drops its bytes afterwards reads them where they lie when they are in memory.
  std::string_view bytes;
  // With ClearStream the bytes are read through a view; otherwise Load fills Stream and the view
  // is taken of Stream below.
  if (!(ClearStream ? LoadView(bytes) : Load())) {
    if (FileMissing()) {
      SetError("");
      return true;  // no container file: an empty list
    }
    // A message that Load already set is kept; only a silent failure gets this generic one.
    if (LastError().empty()) SetError("the section could not be read");
    return false;
  }
  if (!ClearStream) bytes = Stream;
  std::string error;
  SectionReader reader;
  if (!reader.Open(R::kTable, Version, bytes, &error)) {
    SetError(error);
    return false;
  }
  // Records gather here first, so a damaged record leaves Items exactly as it was before the call.
  // A load appends and never clears.
  std::vector<std::unique_ptr<TLHData>> loaded;
  loaded.reserve(size_t(reader.Count()));
  for (int32_t i = 0; i < reader.Count(); ++i) {
    // The record's byte position in the section becomes the item's Position, which WriteBack later
    // patches.
    auto item = std::make_unique<Data>(this, reader.RecordPosition(i));
    if (!reader.ReadRecord(i, item->Rec, &error)) {
      SetError(error);
      return false;
    }
    // Only bill items carry long texts. They are read at the record's TextOffset and turned from
    // GBK into UTF-8.
    if constexpr (std::is_same_v<Data, TLHFBFXData>) {
      if (LoadLongTexts) {
        std::string bytes;
        if (!reader.ReadLongText(item->Rec.TextOffset, bytes, &error)) {
          // The reader's message is replaced by the fixed "LoadStreamError" that the header
          // promises.
          SetError("LoadStreamError");
          return false;
        }
        item->LongText = GbkToUtf8(bytes);
      }
    }
    loaded.push_back(std::move(item));
  }
  for (auto& item : loaded) Items.push_back(std::move(item));
  SetError("");
  return true;
}

bool TLHFBFXDataList::LoadRecords(bool LoadLongTexts, bool ClearStream) {
  return LoadRecordsAs<TLHFBFXData>(ClearStream, LoadLongTexts);
}
bool TLHFetchFeeDataList::LoadRecords(bool ClearStream) {
  return LoadRecordsAs<TLHFetchFeeData>(ClearStream, false);
}
bool TLHOrganiseMeasureDataList::LoadRecords(bool ClearStream) {
  return LoadRecordsAs<TLHOrganiseMeasureData>(ClearStream, false);
}
bool TLHOOUnitDataList::LoadRecords(bool ClearStream) {
  return LoadRecordsAs<TLHOOUnitData>(ClearStream, false);
}
bool TLHRCJUnitDataList::LoadRecords(bool ClearStream) {
  return LoadRecordsAs<TLHRCJUnitData>(ClearStream, false);
}
bool TLHFeeCalDataList::LoadRecords(bool ClearStream) {
  return LoadRecordsAs<TLHFeeCalData>(ClearStream, false);
}

// ---- Clone and WriteBack ---------------------------------------------------------------------

namespace {

template <class Data>
std::unique_ptr<TLHData> CloneData(const Data& d) {
  // The clone keeps List and Position, so its WriteBack targets the same stored record as the
  // original.
  auto copy = std::make_unique<Data>(d.List, d.Position);
  copy->Rec = d.Rec;
  return copy;
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Patches the record into its list's stream. Refuses what would damage the section: no list,
// no stored place, a list of another table, a section stored in an older layout (its records
// are smaller than the one written) and a place outside the section.
template <class ListClass, class R>
bool WriteRecordBack(TLHDataList* list, int64_t position, const R& rec, std::string* error) {
  if (!list) return Fail(error, "the record belongs to no list");
  if (position < 0) return Fail(error, "the record has no place in a section");
  // This confirms the list's dynamic class matches the record's table, so a record is never
  // written into a section of another table.
  if (!dynamic_cast<ListClass*>(list))
    return Fail(error, "the record's list holds another table");
  if (list->Version != R::kVersion)
    return Fail(error, std::string("the section is stored in layout version ") +
                           std::to_string(list->Version) + " of table " +
                           RecordTableName(R::kTable) + "; records can only be written back into a "
                           "section stored in the newest layout (version " +
                           std::to_string(R::kVersion) + ")");
  std::string& stream = list->Stream;
  // Example: with a stream of 100 bytes and a kSize of 40, position 70 ends at 110 and is refused.
  // A position below kSectionHeadSize would overwrite the head.
  if (uint64_t(position) < kSectionHeadSize || uint64_t(position) + R::kSize > stream.size())
    return Fail(error, "the record's place lies outside the loaded section");
  // Only the bytes in memory change; the file changes when the list is saved.
  EncodeRecordTo(rec, stream.data() + position);
  return true;
}

}  // namespace

std::unique_ptr<TLHData> TLHFBFXData::Clone() const {
  auto copy = std::make_unique<TLHFBFXData>(List, Position);
  copy->Rec = Rec;
  copy->LongText = LongText;
  return copy;
}
std::unique_ptr<TLHData> TLHFetchFeeData::Clone() const { return CloneData(*this); }
std::unique_ptr<TLHData> TLHOOUnitData::Clone() const { return CloneData(*this); }
std::unique_ptr<TLHData> TLHOrganiseMeasureData::Clone() const { return CloneData(*this); }
std::unique_ptr<TLHData> TLHRCJUnitData::Clone() const { return CloneData(*this); }
std::unique_ptr<TLHData> TLHFeeCalData::Clone() const { return CloneData(*this); }

bool TLHFBFXData::WriteBack(std::string* error) const {
  return WriteRecordBack<TLHFBFXDataList>(List, Position, Rec, error);
}
bool TLHFetchFeeData::WriteBack(std::string* error) const {
  return WriteRecordBack<TLHFetchFeeDataList>(List, Position, Rec, error);
}
bool TLHOOUnitData::WriteBack(std::string* error) const {
  return WriteRecordBack<TLHOOUnitDataList>(List, Position, Rec, error);
}
bool TLHOrganiseMeasureData::WriteBack(std::string* error) const {
  return WriteRecordBack<TLHOrganiseMeasureDataList>(List, Position, Rec, error);
}
bool TLHRCJUnitData::WriteBack(std::string* error) const {
  return WriteRecordBack<TLHRCJUnitDataList>(List, Position, Rec, error);
}

// ---- FindByVariable --------------------------------------------------------------------------

int CompareVariableNames(std::string_view a, std::string_view b) {
  int r = CompareText(a, b);
  if (r != 0) return r < 0 ? -1 : 1;
  // Equal but for letter case: the first letter that differs decides, lower case first.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Example: "aB" against "ab" differs at index 1, and 'B' is not lower case, so the result is
    // 1.
    if (a[i] != b[i]) return (a[i] >= 'a' && a[i] <= 'z') ? -1 : 1;
  }
  // Strings can only reach this point when CompareText found them equal; the shorter one then
  // sorts first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

template <class Data>
std::vector<Data*> FindByMarkCode(TLHDataList& list, std::string_view name) {
  // Keys are GBK because CompareVariableNames compares GBK bytes.
  auto key = [](const std::unique_ptr<TLHData>& item) {
    return Utf8ToGbk(static_cast<const Data&>(*item).Rec.MarkCode);
  };
  // The sort runs only while SortState is not kSortedByName; CopyTo sets the target back to
  // kUnsorted, which forces a new sort there.
  if (list.SortState != TLHDataList::kSortedByName) {
    // Sort once, on keys converted once; equal names keep their file order.
    std::vector<std::pair<std::string, std::unique_ptr<TLHData>>> keyed;
    keyed.reserve(list.Items.size());
    // Items are moved out into the pairs and moved back by index, so Items keeps its size
    // throughout.
    for (auto& item : list.Items) keyed.emplace_back(key(item), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
      return CompareVariableNames(x.first, y.first) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i) list.Items[i] = std::move(keyed[i].second);
    list.SortState = TLHDataList::kSortedByName;
  }
  const std::string wanted = Utf8ToGbk(name);
  std::vector<Data*> found;
  // Binary search over the open interval (lo, hi), then widen to the whole run of equal names.
  int64_t lo = -1, hi = int64_t(list.Items.size());
  int64_t hit = -1;
  while (hi - lo > 1) {
    // Example: with lo = -1 and hi = 4, mid is 1. The bounds are exclusive, so every probed index
    // lies inside Items.
    int64_t mid = (lo + hi) / 2;
    int c = CompareVariableNames(key(list.Items[size_t(mid)]), wanted);
    if (c < 0) {
      lo = mid;
    } else if (c > 0) {
      hi = mid;
    } else {
      hit = mid;
      break;
    }
  }
  // No match gives an empty vector.
  if (hit < 0) return found;
  int64_t first = hit, last = hit;
  while (first > 0 && key(list.Items[size_t(first - 1)]) == wanted) --first;
  while (last + 1 < int64_t(list.Items.size()) && key(list.Items[size_t(last + 1)]) == wanted)
    ++last;
  for (int64_t i = first; i <= last; ++i)
    found.push_back(static_cast<Data*>(list.Items[size_t(i)].get()));
  return found;
}

}  // namespace

// The pointers are the list's own items; they stay valid only while those items are not erased or
// replaced.
std::vector<TLHFetchFeeData*> TLHFetchFeeDataList::FindByVariable(std::string_view Name) {
  return FindByMarkCode<TLHFetchFeeData>(*this, Name);
}

std::vector<TLHOrganiseMeasureData*> TLHOrganiseMeasureDataList::FindByVariable(
    std::string_view Name) {
  return FindByMarkCode<TLHOrganiseMeasureData>(*this, Name);
}

}  // namespace tl
