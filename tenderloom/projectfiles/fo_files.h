#pragma once
// Editable section files: the objects that change a project's section files table by table,
// without grids (imports, price-limit computations, the regional fee totals).
//
// How to use it:
//  - Create the file object of the file's kind (TfoSingleFile, TfoMonFile, TfoProjectFile),
//    `SetFileName`, `ReadHeader()` (header values and every directory entry), `LoadTables()`.
//  - Edit the record lists in memory (`Append`, `Insert`, `Delete`, or change `Items[i]->Rec`).
//  - `RewriteTable(list)` for every changed list, then `WriteHeader()`.
//
// Guarantees:
//  - Every write replaces the file in one step (temporary file + rename), and only a write that
//    changes a byte: a table rewritten as it was stored, or a header as it stands, is not
//    written. `RewriteTable` builds
//    the whole new file in memory — the rewritten table, every table stored behind it moved by
//    the change in size, and their directory entries — and only then replaces the file, so the
//    file on disk is consistent after each call and a crash leaves either the old or the new
//    file. `WriteHeader` afterwards stores the header values and every entry as held.
//  - Failures are values: every operation returns false with `LastError()` set and leaves the
//    file as it was. `SaveRecords` returns false when the list cannot be written and
//    `RewriteTable` passes that failure on (nothing is written then).
//  - Directory entries are checked on reading (sections from byte 1024 on, sizes not negative,
//    inside the file); a damaged directory changes nothing.
//  - A table that shrinks leaves stale bytes at the end of the file (the file never shrinks);
//    the whole-project object counts them in its size value, the other two keep the size value
//    they read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

// The editing interface every table list of a file object has.
class TfoTableList {
 public:
  virtual ~TfoTableList() = default;
  // A new all-zero record at the end / before Index (clamped to the list). Its index.
  virtual int32_t Append() = 0;
  virtual int32_t Insert(int32_t Index) = 0;
  // Removes the record at Index; an index outside the list does nothing.
  virtual void Delete(int32_t Index) = 0;
  // Writes the list as a newest-layout section at its offset (`TLHFile::Save`). On success the
  // list's size and layout version follow the new section; on failure nothing changes and the
  // result is false with LastError().
  virtual bool SaveRecords() = 0;
  // Loads every record (bill items with their long texts); the section bytes are dropped.
  virtual bool LoadAll() = 0;
  // The section image of the list as it is in memory (renumbering applied to the records).
  virtual std::string BuildImage() = 0;
  virtual RecordTable Table() const = 0;
  virtual TLHDataList& DataList() = 0;
  virtual int32_t Count() const = 0;
};

// One table list: the record list of its table with the editing interface.
template <class Base>
class TfoListOf : public Base, public TfoTableList {
 public:
  using Data = typename Base::DataType;
  using Record = typename Data::Record;

  int32_t Append() override;
  int32_t Insert(int32_t Index) override;
  void Delete(int32_t Index) override;
  bool SaveRecords() override;
  bool LoadAll() override;
  std::string BuildImage() override;
  RecordTable Table() const override { return Record::kTable; }
  TLHDataList& DataList() override { return *this; }
  int32_t Count() const override { return this->GetCount(); }

  // Whether `Id` is renumbered 1, 2, ... on saving. Set by the file object: bill items follow
  // its RenumberBillItems, measure, other-item and resource lists always, fee and rate lists
  // never.
  bool Renumber = false;
  // Whether every record is stored with `Id` -1 instead, as the grids store the rows of the
  // measure and other-item tables, whose Id no column shows (SetIdsAsTheGridsStoreThem).
  bool IdAsTheGrid = false;
};

using TfoFBFX = TfoListOf<TLHFBFXDataList>;
using TfoFetchFee = TfoListOf<TLHFetchFeeDataList>;
using TfoOrganiseMeasure = TfoListOf<TLHOrganiseMeasureDataList>;
using TfoOOUnit = TfoListOf<TLHOOUnitDataList>;
using TfoRCJUnit = TfoListOf<TLHRCJUnitDataList>;
using TfoFeeCal = TfoListOf<TLHFeeCalDataList>;

// Shared machinery of the three file objects.
class TfoFileBase {
 public:
  virtual ~TfoFileBase();
  TfoFileBase(const TfoFileBase&) = delete;
  TfoFileBase& operator=(const TfoFileBase&) = delete;

  // Binds the object and every list to the section file `Name`.
  void SetFileName(const std::string& Name);
  const std::string& GetFileName() const { return FileName; }
  // With nullptr: the two header values and every directory entry; with a list: only its entry.
  bool ReadHeader(TfoTableList* List = nullptr);
  // Every list's records (older layouts upgraded); all lists are emptied first. On failure all
  // lists are left empty.
  bool LoadTables();
  // Saves `List` and moves the sections stored behind it (see the header comment).
  bool RewriteTable(TfoTableList& List);
  // Writes the header values and every directory entry.
  bool WriteHeader();

  // For a file that is a private working copy, where only its final state counts (an import
  // works on a copy that replaces the real file at the end): from HoldImage on, RewriteTable
  // and WriteHeader change the file's image in memory instead of replacing the file each time,
  // and Flush writes that image once (temporary file + rename, as every write). The bytes
  // written equal those the calls would have left in the file one by one. A failed call while
  // holding drops the image: Flush then fails and the file stays as it was.
  // While held, the image is kept as runs of bytes: the file as read, and each rewritten
  // section where it was built. A rewrite moves no bytes and Flush writes every run from where
  // it lies, so a large file is neither copied nor grown in memory once per table. An image that
  // came out as the file was read, byte for byte, is not written.
  bool HoldImage();
  bool Flush();

  // Bill items renumber their Id on saving while this is set (the importers of budget data
  // that take serial numbers from their source clear it).
  void SetRenumberBillItems(bool on);
  // The measure and other-item lists store `Id` as the grids do (-1) instead of renumbering
  // it: a file written by an import then holds the bytes the next commit of the grids writes.
  void SetIdsAsTheGridsStoreThem();

  // Lists in directory-entry order and in storage order.
  std::vector<TfoTableList*> Lists() const;
  std::vector<TfoTableList*> StorageOrder() const;
  // The directory entry's byte position of a list; -1 when the list is not one of this file.
  int64_t EntryPosition(const TfoTableList* List) const;

  int64_t FileSize = 0;      // header bytes 0..7
  uint8_t Reserved[8] = {};  // header bytes 8..15
  const std::string& LastError() const { return error_; }

 protected:
  TfoFileBase() = default;
  void Add(int64_t entryPos, int storage, TfoTableList& list);
  // The whole-project object keeps FileSize at the file's physical length.
  virtual bool RefreshesSize() const { return false; }

  struct Entry {
    int64_t entryPos;
    int storage;
    TfoTableList* list;
  };
  std::vector<Entry> entries_;
  std::string FileName;
  std::string error_;
  bool renumberBillItems_ = true;

 private:
  bool Fail(std::string message);
  bool FailHeld(std::string message);
  void PatchEntries(std::string& image) const;
  void PatchHeldEntries();
  bool RewriteHeld(TfoTableList& List);

  struct Runs;  // the held image as it stands (fo_files.cpp)

  bool holding_ = false;  // between HoldImage and Flush
  bool heldBroken_ = false;
  bool flattened_ = false;  // held_ was replaced by the image with changes (FlattenHeld)
  SectionFileImage held_;  // the file as read by HoldImage
  std::unique_ptr<Runs> runs_;
  void DropHeld();
  bool FlattenHeld();  // held_ := the image as it stands (reading it back while holding)
};

// A specialty project's section file (18 lists).
class TfoSingleFile : public TfoFileBase {
 public:
  TfoSingleFile();
  TfoFBFX Section, UnitMeasureTec;
  TfoOrganiseMeasure UnitMeasureOrg;
  TfoRCJUnit UnitC, UnitWorkerPrice, UnitJ, UnitJG;
  TfoOOUnit UnitOther, UnitOdd;
  TfoFetchFee QF, XStdFee;
  TfoFeeCal XFeeCal;
  TfoOOUnit SLimited, SCLLimited, SUnitLimited, SRGLimited, SServerFee;
  TfoFetchFee Tax;
};

// A unit project's section file (8 lists).
class TfoMonFile : public TfoFileBase {
 public:
  TfoMonFile();
  TfoOOUnit MOther, MLimited, MCLLimited, MRGLimited;
  TfoFetchFee MFee, MStdFee;
  TfoOOUnit MUnitLimited, MServerFee;
};

// The whole project's section file (16 lists).
class TfoProjectFile : public TfoFileBase {
 public:
  TfoProjectFile();
  TfoFBFX AllMeasureTec;
  TfoRCJUnit AllMaterial, AllRCJ, AllJX, AllJG;
  TfoOOUnit AllOther, AllOdd;
  TfoFetchFee WorkPrjInfo;
  TfoOrganiseMeasure Security, Civilization, Environment, Temporary, AllMeasureOrg;
  TfoFetchFee ProjectInfo, ZTStdFee;
  TfoRCJUnit Machine;

 protected:
  bool RefreshesSize() const override { return true; }
};

}  // namespace tl
