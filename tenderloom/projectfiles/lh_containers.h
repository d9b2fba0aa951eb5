#pragma once
// The three section-file containers: whole project (TLHProjectFile, 16 sections), unit project
// (TLHMonomialFile, 8) and specialty project (TLHSingleFile, 18).
//
// File format: Int64 FileSize at 0, 8 reserved bytes at 8 (kept as read), the directory of
// 24-byte entries (Int64 Offset, Int64 Size, Int32 Version, 4 bytes never touched) from byte 24
// (whole project) or 48 (the other two), and the sections from byte 1024, back to back in the
// container's storage order.
//
// How to use it:
//  - Create the container, `AssignColumns` from the matching shared slot container, then
//    `SetFileName` + `ReadDirectory()` for an existing file or `CreateNew` for a new one.
//  - Load grids with each section's `LoadToTreeList`; save with `SaveSection(section, grid)`
//    per changed grid and one `WriteDirectory()` at the end.
//  - Every operation returns false on failure with `LastError()` set; a failed operation leaves
//    the file as it was (files are rewritten through a temporary file and a rename).
//  - `SaveSection` also records the new places of the sections it moved in the file's
//    directory, so the file is consistent after each call; `WriteDirectory` remains the way to
//    store the header and every entry.
//  - `Sections()` lists every section with its name and table for generic code.
//  - A save of several sections writes the file once: after `HoldWrites()` the writes change the
//    file's image in memory and `Flush()` writes it, only when a byte differs from the file.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/lh_file.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace tl {

class TreeList;

// One section of a container as generic code sees it.
struct ContainerSection {
  const char* name;     // "Section", "QF", ...
  TLHFile* section;     // owned by the container
  RecordTable table;    // the record type its rows are stored as
  int storageRank;      // 1 = first after byte 1024
  const char* grid;     // the project window's grid for it
};

// Shared machinery of the three containers (not a type callers use on its own).
class LHContainerBase {
 public:
  virtual ~LHContainerBase() = default;
  LHContainerBase(const LHContainerBase&) = delete;
  LHContainerBase& operator=(const LHContainerBase&) = delete;

  std::string FileName;
  int64_t FileSize = 0;     // header bytes 0..7
  uint8_t Reserved[8] = {};  // header bytes 8..15, written back unchanged

  // Sets FileName of the container and of every section.
  void SetFileName(const std::string& fileName);
  // Replaces any file of that name with a new, empty container: every section at 1024, size 0,
  // version 0.
  bool CreateNew(const std::string& fileName);
  // Reads the header and every directory entry (section == nullptr) or only that section's
  // entry. Entries are checked (offsets from 1024 on, sizes not negative, sections inside the
  // file); a damaged directory changes nothing and returns false.
  bool ReadDirectory(TLHFile* section = nullptr);
  // Writes FileSize, Reserved and every entry (not the 4 trailing bytes of an entry).
  bool WriteDirectory();
  // Rebuilds `section` from `tree` (its SaveFromTreeList) and moves the sections behind it in
  // storage order by the change in size. The file never shrinks.
  bool SaveSection(TLHFile& section, TreeList& tree);
  // The same with any way of rebuilding the section: `rebuild` must fill `section.Stream` and
  // call `section.Save()` (which then writes into the pending image), or write the section's
  // bytes into `section.PendingImage` at its offset itself and set `section.Size`, as the grid
  // savers do; it returns whether it succeeded.
  bool SaveSectionWith(TLHFile& section, const std::function<bool(TLHFile&)>& rebuild);
  // Copies every column slot of every section of `source` (same kind of container).
  void AssignColumns(const LHContainerBase& source);

  // Holding the writes (for a save of several sections, as the project window's node saves
  // are): from HoldWrites on, CreateNew, SaveSection, SaveSectionWith and WriteDirectory change
  // the file's image in memory (read from the file once, at the first write that needs it, or
  // made anew by CreateNew) instead of replacing the file each time, and Flush replaces the file
  // once (temporary file + rename, as every write), only when the image differs from the file:
  // a save whose sections come out as they were writes nothing. The bytes written equal those
  // the calls would have left in the file one by one. A failed call while holding drops the
  // image: Flush then fails and the file stays as it was. UpgradeLayouts is not for a held file.
  void HoldWrites();
  bool Holding() const { return holding_; }
  // Whether Flush would write: the image differs from the file (a new image is compared with
  // the file on disk, once).
  bool HeldDiffers();
  // Ends the holding: writes the image when it differs from the file. `written` (when given)
  // says whether it wrote, `md5` (when given) receives the digest of the bytes written, taken
  // from the image alongside the write, not by reading the file back.
  bool Flush(bool* written = nullptr, std::string* md5 = nullptr);
  // Ends the holding without writing anything (a save that failed on the way).
  void DropWrites();
  // True when a section with records is stored in an older record layout (after ReadDirectory).
  bool HasOlderLayouts() const;
  // Rewrites the file with every such section converted to the newest layout of its table
  // (records through the version chain, bill items with their long texts byte for byte) and
  // the sections laid out back to back from 1024 again; the directory in memory follows. Code
  // that writes records back in place needs the newest layout. Nothing is written when no
  // section is older; false (the file as it was) when a section cannot be read.
  bool UpgradeLayouts();

  // Sections in directory-entry order.
  std::span<const ContainerSection> Sections() const { return entries_; }
  // Sections in storage order.
  std::vector<const ContainerSection*> StorageOrder() const;
  const ContainerSection* FindSection(std::string_view name) const;
  int64_t DirectoryStart() const { return dirStart_; }
  // Byte length of a new file: header and directory without the last entry's 4 unused bytes.
  int64_t NewFileLength() const;

  const std::string& LastError() const { return error_; }
  // After a write (CreateNew, WriteDirectory, SaveSection, UpgradeLayouts) that the system
  // refused: its reason (ENOSPC, EROFS, ...); 0 when the last write succeeded or failed otherwise.
  int WriteErrno() const { return writeErrno_; }
  // After a write refused because the file's place is not the program's (CheckReplaceable): what
  // stands there; empty otherwise.
  const ForeignFile& Refused() const { return refused_; }
  // After a ReadDirectory that failed on an entry outside the file: that section's name (else
  // empty).
  const std::string& DamagedEntry() const { return damagedEntry_; }

 protected:
  explicit LHContainerBase(int64_t dirStart) : dirStart_(dirStart) {}
  void Add(const char* name, TLHFile& section, RecordTable table, int storageRank,
           const char* grid);
  // Called after a successful write of the file (the whole-project file keeps FileSize current).
  virtual void AfterWrite(int64_t physicalLength) { (void)physicalLength; }
  // The file's length; false with the open error in error_ when it can't be had.
  bool StatFile(int64_t& length);

  int64_t dirStart_;
  std::vector<ContainerSection> entries_;
  std::string error_;
  int writeErrno_ = 0;
  ForeignFile refused_;
  std::string damagedEntry_;

 private:
  int EntryIndexOf(const TLHFile* section) const;
  // The file's length and its first NewFileLength() bytes (fewer when the file is shorter);
  // the held image's while it holds one.
  bool ReadDirectoryHead(int64_t& fileLength, std::string& head);
  void PatchEntry(std::string& image, int index) const;
  void PatchHeader(std::string& image) const;
  void PatchEntry(SectionFileImage& image, int index) const;
  void PatchHeader(SectionFileImage& image) const;
  // While holding: the held image, read from the file when there is none yet.
  bool TakeHeldImage(std::string& error);
  bool FailHeld(std::string message);

  bool holding_ = false;    // between HoldWrites and Flush
  bool haveImage_ = false;  // held_ holds the file's image (read, or made by CreateNew)
  bool fromFile_ = false;   // ... read from the file: `held_.changed` tells whether it differs
  bool heldBroken_ = false;
  int differs_ = -1;        // HeldDiffers' answer once known (-1 not yet)
  SectionFileImage held_;
};

// The whole project (整体工程), working copy "Temp.ids". Directory from byte 24.
class TLHProjectFile : public LHContainerBase {
 public:
  TLHProjectFile();

  TLHOrganiseMeasure Security;
  TLHRCJ AllMaterial;
  TLHFetchFee WorkPrjInfo;
  TLHOrganiseMeasure Environment;
  TLHRCJ AllJG;
  TLHRCJ AllJX;
  TLHOrganiseMeasure Temporary;
  TLHOOUnit AllOdd;
  TLHOOUnit AllOther;
  TLHRCJ AllRCJ;
  TLHFBFXFile AllMeasureTec;
  TLHOrganiseMeasure Civilization;
  TLHOrganiseMeasure AllMeasureOrg;
  TLHFetchFee ProjectInfo;
  TLHFetchFee ZTStdFee;
  TLHRCJ Machine;

  // FileSize := the file's current physical length (in memory only).
  bool RefreshFileSize();

 protected:
  void AfterWrite(int64_t physicalLength) override { FileSize = physicalLength; }
};

// One specialty project (专业工程) with its bill of quantities. Directory from byte 48.
class TLHSingleFile : public LHContainerBase {
 public:
  TLHSingleFile();

  TLHRCJ UnitC;
  TLHOOUnit SCLLimited;
  TLHFBFXFile Section;
  TLHFetchFee QF;
  TLHRCJ UnitJG;
  TLHRCJ UnitJ;
  TLHOOUnit UnitOdd;
  TLHOrganiseMeasure UnitMeasureOrg;
  TLHOOUnit UnitOther;
  TLHRCJ UnitWorkerPrice;
  TLHFBFXFile UnitMeasureTec;
  TLHFetchFee XStdFee;
  TLHFeeCal XFeeCal;
  TLHOOUnit SLimited;
  TLHOOUnit SRGLimited;
  TLHOOUnit SServerFee;
  TLHFetchFee Tax;
  TLHOOUnit SUnitLimited;
};

// One unit project (单位工程). Directory from byte 48; storage order = entry order.
class TLHMonomialFile : public LHContainerBase {
 public:
  TLHMonomialFile();

  TLHFetchFee MFee;
  TLHOOUnit MLimited;
  TLHOOUnit MOther;
  TLHFetchFee MStdFee;
  TLHOOUnit MCLLimited;
  TLHOOUnit MRGLimited;
  TLHOOUnit MUnitLimited;
  TLHOOUnit MServerFee;
};

}  // namespace tl
