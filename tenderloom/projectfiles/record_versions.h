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

// One-shot conversion. `stored` must hold at least SizeOfVersion(table, storedVersion) bytes.
bool UpgradeRecord(RecordTable table, int32_t storedVersion, std::string_view stored,
                   std::string& newest, std::string* error, GuidGenerator newGuid = {});

}  // namespace tl
