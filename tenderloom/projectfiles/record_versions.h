#pragma once
// Record-layout version chain: every older layout of the six tables and the steps that lift a
// stored record, one version at a time, to the newest layout.
//
// How to use it:
//  - Before reading a section, `CheckStoredVersion(table, version, &err)`: a version newer than
//    this program knows (or negative) is refused with a message; never read such a section.
//  - `SizeOfVersion(table, version)` is the size of one stored record of a section whose
//    directory entry carries `version` (unknown numbers select version 0, as the chain always
//    has; the FetchFee quirk is kept: stored 1 is the 1296-byte layout, stored 2 the 1256-byte
//    version-0 layout).
//  - `RecordUpgrader up(table, version)` once per section, then `up.Convert(src, dest)` per
//    record (`src` has `up.StoredSize()` bytes, `dest` receives `up.NewestSize()` bytes), or the
//    one-shot `UpgradeRecord`.
//  - Steps that add a `UniqueCode` draw a new GUID from the generator (base's NewGUID unless
//    one is passed, e.g. a deterministic one in tests).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

using GuidGenerator = std::function<TGUID()>;

// Record size of layout `layout` (0 .. newest) of `table`; 0 for a layout that does not exist.
size_t LayoutRecordSize(RecordTable table, int32_t layout);
// Byte offset of the newest-layout field `field` in layout `layout`; -1 when that layout lacks it.
int32_t LayoutFieldOffset(RecordTable table, std::string_view field, int32_t layout);
// Number of layouts of `table` (the newest layout is this minus one).
int32_t LayoutCount(RecordTable table);
// Size of one stored record under the stored version number (the chain's selection rule).
size_t SizeOfVersion(RecordTable table, int32_t storedVersion);
// The layout the chain reads a stored version number with (0 .. newest).
int32_t LayoutOfStoredVersion(RecordTable table, int32_t storedVersion);
// False with a message for a stored version above the newest one, or below 0.
bool CheckStoredVersion(RecordTable table, int32_t storedVersion, std::string* error);

// Converts records of one stored version to the newest layout.
class RecordUpgrader {
 public:
  RecordUpgrader(RecordTable table, int32_t storedVersion, GuidGenerator newGuid = {});
  // False when the stored version is refused (see CheckStoredVersion); `error()` says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  size_t StoredSize() const { return storedSize_; }
  size_t NewestSize() const { return newestSize_; }
  // `src`: StoredSize() bytes; `dest`: NewestSize() bytes, every byte written (pads zero).
  void Convert(const char* src, char* dest);

 private:
  RecordTable table_;
  int32_t layout_ = 0;
  size_t storedSize_ = 0;
  size_t newestSize_ = 0;
  bool ok_ = false;
  std::string error_;
  GuidGenerator newGuid_;
  std::string a_, b_;  // step buffers, reused for every record
};

// The chain's members under their own names, for code that asks a member for its version number
// and record size (e.g. writers of the newest layout) or converts into a member's layout.
// Member `layout` of `table` stands for the version `Version()` (FetchFee's third member,
// TFetchFeeVerControlVer2, stands for 1).
class TVerControl {
 public:
  TVerControl(RecordTable table, int32_t layout, GuidGenerator newGuid = {});
  RecordTable Table() const { return table_; }
  int32_t Layout() const { return layout_; }
  int32_t Version() const;
  int32_t RecordSize() const;
  // Size of a stored record under `storedVersion`, by the selection rule from this member down.
  int32_t SizeOfVersion(int32_t storedVersion) const;
  // Converts one stored record (SizeOfVersion bytes) into this member's layout (RecordSize
  // bytes). False, `dest` untouched, for a stored version above this member's or below 0.
  bool Convert(char* dest, const char* src, int32_t storedVersion);
  void CopyRecord(char* dest, const char* src) const;

 private:
  RecordTable table_;
  int32_t layout_;
  GuidGenerator newGuid_;
  std::string a_, b_;
};

template <RecordTable T, int32_t L>
class TVerControlOf : public TVerControl {
 public:
  explicit TVerControlOf(GuidGenerator newGuid = {}) : TVerControl(T, L, std::move(newGuid)) {}
};

using TFBFXVerControlVer0 = TVerControlOf<RecordTable::FBFX, 0>;
using TFBFXVerControlVer1 = TVerControlOf<RecordTable::FBFX, 1>;
using TFBFXVerControlVer2 = TVerControlOf<RecordTable::FBFX, 2>;
using TFBFXVerControlVer3 = TVerControlOf<RecordTable::FBFX, 3>;
using TFBFXVerControlVer4 = TVerControlOf<RecordTable::FBFX, 4>;
using TFBFXVerControlVer5 = TVerControlOf<RecordTable::FBFX, 5>;
using TFBFXVerControlVer6 = TVerControlOf<RecordTable::FBFX, 6>;
using TFBFXVerControlVer7 = TVerControlOf<RecordTable::FBFX, 7>;
using TFBFXVerControlVer8 = TVerControlOf<RecordTable::FBFX, 8>;
using TFBFXVerControlVer9 = TVerControlOf<RecordTable::FBFX, 9>;
using TFBFXVerControlVer10 = TVerControlOf<RecordTable::FBFX, 10>;
using TFBFXVerControlVer11 = TVerControlOf<RecordTable::FBFX, 11>;
using TFetchFeeVerControlVer0 = TVerControlOf<RecordTable::FetchFee, 0>;
using TFetchFeeVerControlVer1 = TVerControlOf<RecordTable::FetchFee, 1>;
using TFetchFeeVerControlVer2 = TVerControlOf<RecordTable::FetchFee, 2>;
using TFetchFeeVerControlVer3 = TVerControlOf<RecordTable::FetchFee, 3>;
using TOOUnitVerControlVer0 = TVerControlOf<RecordTable::OOUnit, 0>;
using TOOUnitVerControlVer1 = TVerControlOf<RecordTable::OOUnit, 1>;
using TOOUnitVerControlVer2 = TVerControlOf<RecordTable::OOUnit, 2>;
using TOrganiseMeasureVerControlVer0 = TVerControlOf<RecordTable::OrganiseMeasure, 0>;
using TOrganiseMeasureVerControlVer1 = TVerControlOf<RecordTable::OrganiseMeasure, 1>;
using TOrganiseMeasureVerControlVer2 = TVerControlOf<RecordTable::OrganiseMeasure, 2>;
using TOrganiseMeasureVerControlVer3 = TVerControlOf<RecordTable::OrganiseMeasure, 3>;
using TRCJUnitVerControlVer0 = TVerControlOf<RecordTable::RCJUnit, 0>;
using TRCJUnitVerControlVer1 = TVerControlOf<RecordTable::RCJUnit, 1>;
using TRCJUnitVerControlVer2 = TVerControlOf<RecordTable::RCJUnit, 2>;
using TRCJUnitVerControlVer3 = TVerControlOf<RecordTable::RCJUnit, 3>;
using TRCJUnitVerControlVer4 = TVerControlOf<RecordTable::RCJUnit, 4>;
using TRCJUnitVerControlVer5 = TVerControlOf<RecordTable::RCJUnit, 5>;
using TFeeCalVerControlVer0 = TVerControlOf<RecordTable::FeeCal, 0>;
using TFeeCalVerControlVer1 = TVerControlOf<RecordTable::FeeCal, 1>;

// One-shot conversion. `stored` must hold at least SizeOfVersion(table, storedVersion) bytes.
bool UpgradeRecord(RecordTable table, int32_t storedVersion, std::string_view stored,
                   std::string& newest, std::string* error, GuidGenerator newGuid = {});

}  // namespace tl
