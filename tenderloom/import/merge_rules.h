#pragma once
// Row merge rules of the import engine: for one table of outside data and one record list of a
// section file, which target record a source row updates (matchers), which records are cleared
// beforehand (delete passes), which fields of a record may be overwritten (assigns, under the
// FlagLock write rule and the column switches of the column configuration) and where new
// records go (table importers).
//
// What the lock flag means to an import: every section record carries FlagLock, the owner of
// the row. Rows an import creates get 10 on the tender side and 13 on the bid side (255 for
// other-item rows inserted by the grouped and insert-all merges). `WriteLevel` is the one
// table that turns (FlagLock, side, kind of table) into what an assign may write.
//
// Failures: table importers throw. The importers whose rows carry a code and a name replace
// any exception of a row by one whose text is "编码:<code>;名称:<name>"; the first failing row
// ends the table. The level importer catches, logs and leaves the file untouched.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/source_intf.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl {

class TTextCuts;

// The settings an import runs under (the caller copies them from the program's settings).
struct TImportSettings {
  bool TenderSide = true;          // edition: tender (true) or bid side
  std::string BillStandard = "1";  // bill template type; "0" is the national standard
  bool TermDigit = true;           // Config.ini [Other] TermDigit
  bool Totaltoint = false;         // Config.ini [Other] Totaltoint
  bool ZJServerFee = false;        // Config.ini [other] ZJServerFee
  bool National() const { return BillStandard == "0"; }
};

// Lock flags of rows an import creates.
inline constexpr uint8_t kImportFlagTender = 10;
inline constexpr uint8_t kImportFlagBid = 13;
inline constexpr uint8_t kImportFlagInserted = 255;
inline uint8_t NewRowFlag(bool tenderSide) {
  return tenderSide ? kImportFlagTender : kImportFlagBid;
}

// What an assign may write into a record.
enum class TWriteLevel {
  None,      // nothing, not even the GUID
  GuidOnly,  // only the row's GUID
  Unlocked,  // the GUID and every visible column that is not locked
  All        // the GUID and every visible column, locked ones included
};
// Which side owns rows flagged 6 to 10: fee rows, project information, measures and other items
// give their locked columns to the bid side there (and to the tender side for 11 to 20); bill
// items, technical measures and resources the other way round.
enum class TRowSide { FeeLike, BillLike };
TWriteLevel WriteLevel(int flagLock, bool tenderSide, TRowSide kind);

// ---- assigns -------------------------------------------------------------------------------
class IAssign {
 public:
  virtual ~IAssign() = default;
  // Copies the row into the record under the write rule and the column switches. True when it
  // wrote a value of the record (the row's GUID alone does not count): what came in.
  virtual bool Assign(TLHData& record, ISourceRow& row) = 0;
  // Takes Visible and Lock of column i from the i-th column of `table` for the side and the
  // unit kind (1..8; others switch everything off). Throws std::out_of_range when the table
  // has fewer columns than the assign reads, std::bad_cast when a child is not a column.
  virtual void SetColumns(const TfoTable& table, int unitKind) = 0;
  virtual int ColumnCount() const = 0;
  virtual bool Visible(int column) const = 0;
  virtual bool Locked(int column) const = 0;
  // The columns the rows to come carry (column i: carried[i]); empty means every column. A
  // column the rows do not carry is left as the record has it.
  virtual void SetCarried(std::vector<bool> carried) = 0;
  // Where the rows to come go (the level and the table, as the user knows them) and where a text
  // cut to fit its field is noted (null: nowhere). Rows are counted from 1 as they are written.
  virtual void SetPlace(std::string where, TTextCuts* cuts) = 0;
};

// Field widths and the detail dataset the bill-item assign fills: `detailTemplate` gives the
// detail dataset's fields (the open project window's); with no fields the grid's own detail
// field list is used (CreateDetailFields).
std::unique_ptr<IAssign> MakeFetchFeeAssign(const TImportSettings& s);
std::unique_ptr<IAssign> MakeInfoAssign(const TImportSettings& s);
std::unique_ptr<IAssign> MakeFBFXAssign(const TImportSettings& s, const MemTable& detailTemplate);
std::unique_ptr<IAssign> MakeOrganiseMeasureAssign(const TImportSettings& s);
std::unique_ptr<IAssign> MakeOOUnitAssign(const TImportSettings& s);
std::unique_ptr<IAssign> MakeRCJUnitAssign(const TImportSettings& s);

// The project-information value written for `markCode` under Totaltoint: the number rounded
// to the nearest integer, halves to the even neighbour. Throws EConvertError-like
// std::invalid_argument when the text is not a number.
std::string TotalToIntText(const std::string& value);

// ---- matchers ------------------------------------------------------------------------------
class IMatch {
 public:
  virtual ~IMatch() = default;
  // A row that does not answer the matcher's row interface never matches.
  virtual bool Match(TLHData& record, ISourceRow& row) = 0;
};
enum class TMatchKind {
  FetchFeeMatchMarkCode, FetchFeeUIDMatch, FetchFeeUIDAndMarkCode, FBFXUIDMatch, FBFXCode,
  OrganiseMeasureMarkCode, OrganiseMeasureUIDMatch, OOUnitMarkCode, OOUIDMatch, RCJUnitUIDMatch,
  // Other items: the trimmed mark codes (not empty) equal, or the GUIDs (not zero) equal.
  OOUnitMarkCodeOrUID
};
std::unique_ptr<IMatch> MakeMatch(TMatchKind kind);

// ---- delete passes -------------------------------------------------------------------------
class IPerpare {
 public:
  virtual ~IPerpare() = default;
  // Deletes this pass's records (last to first), then runs the next pass; true without one.
  virtual bool Prepare(TfoTableList& list) = 0;
  // Whether this pass, or one after it, deletes `record`.
  virtual bool Removes(TLHData& record) = 0;
  std::unique_ptr<IPerpare> Next;
};
enum class TPerpareKind { FBFXDelete, OrgDelete, OODelete, RCJDelete };
std::unique_ptr<IPerpare> MakePerpare(TPerpareKind kind, const TImportSettings& s);

// ---- table importers -----------------------------------------------------------------------
enum class TImporterKind {
  FetchFee, Info, OrganiseMeasure, ImOther, OOUnit, OOUnitAdd, ZSImOther, RCJUnit, FBFX, Tec
};

// The delete pass and the rows. The records a delete pass takes are not removed before the
// rows are merged but when the table is done: a row that matches such a record updates it in
// place (it keeps its position, lock flag and outline), and only the records no row claimed are
// deleted. Removing them first, as the letter of the design does, lost every row a table merges
// by update only (the organisation measures, the grouped other items such as the service fees
// or the sporadic items) whenever the delete pass took the rows the source brings back, and
// made a row that matched a kept record a second copy of it in the insert-all merge.
class TImport {
 public:
  TImport(TfoTableList& list, const TImportSettings& s) : list_(list), s_(s) {}
  virtual ~TImport() = default;

  std::unique_ptr<IPerpare> Perpare;
  std::unique_ptr<IMatch> Matcher;
  IAssign* Assigner = nullptr;  // owned by the level importer
  int32_t Extend = 0;
  // Called for each row the merge leaves out (the grouped other-item merge finds no place for
  // it; on the bid side, a bill item of kind 8 or 9 the bill does not hold, whose price thus
  // does not come in), so the caller can name it; unset: nothing is said.
  std::function<void(ISourceRow&)> Dropped;
  // Called once the rows are merged, for each bill item (kind 8 or 9) the table held before the
  // import that no row of the file went into: on the bid side, an item the file brings no price
  // for (one the tender added since). Only the bill-item and technical-measure merges call it;
  // unset: nothing is said.
  std::function<void(const FBFXRecord&)> Unclaimed;
  // Where the number of existing records this table deletes is added; null: not counted.
  std::shared_ptr<int64_t> Removed;
  // Where the number of rows that wrote a value into a record (updated or added) is added; null:
  // not counted.
  std::shared_ptr<int64_t> Imported;
  // Where the number of bill items (row kinds 8 and 9) that wrote into a record the table already
  // had is added: the prices a bid-side file brings into the bill. Null: not counted.
  std::shared_ptr<int64_t> MatchedBillItems;
  // Where the number of bill items (row kinds 8 and 9) that wrote into a record, matched or new,
  // is added. Null: not counted.
  std::shared_ptr<int64_t> BillItems;
  // Called for each record the delete pass took that no row claimed, just before it is deleted
  // (its figures go with it); unset: nothing is said.
  std::function<void(const TLHData&)> Removing;

  // A new record at the end / before Index with the table's new-record defaults.
  virtual int32_t Append();
  virtual int32_t Insert(int32_t Index);
  // The first record the matcher accepts; -1 when none (or no matcher).
  int32_t Find(ISourceRow& row);
  // Runs the delete pass, then merges every row of `reader`. Returns the rows merged.
  virtual int32_t Import(IPtr<ISourceReader> reader, bool Mode);

 protected:
  TLHData& Rec(int32_t i) { return *list_.DataList().Items[size_t(i)]; }
  // Copies the row into record `index`; a record the delete pass had taken is kept.
  void AssignTo(int32_t index, ISourceRow& row) {
    doomed_.erase(&Rec(index));
    const bool wrote = Assigner->Assign(Rec(index), row);
    if (wrote && Imported) ++*Imported;
    Assigned(index, wrote);
  }
  // Told of every row copied into record `index` (`wrote`: as Assign answered).
  virtual void Assigned(int32_t /*index*/, bool /*wrote*/) {}
  // Notes the records the delete pass takes; false when the pass refuses the import.
  bool RunPerpare();
  // Deletes the records the delete pass took that no row claimed.
  void FinishPerpare();
  bool Doomed(int32_t i) { return !doomed_.empty() && doomed_.count(&Rec(i)) != 0; }
  // Moves record `from` to position `to` (the records between shift by one).
  void Move(int32_t from, int32_t to);
  TfoTableList& list_;
  const TImportSettings& s_;

 private:
  std::unordered_set<const TLHData*> doomed_;
};

std::unique_ptr<TImport> MakeTableImport(TImporterKind kind, TfoTableList& list,
                                         const TImportSettings& s);

// Outline of bill items and technical measures. Rows keep their depth in NodeLevel (0 = top
// level); the rank of a row kind says what may hold it: divisions 1..5 are ranks 0..4, bill
// items 8 and 9 rank 5, the rows under a bill item (10 and above) rank 6; other kinds have none
// (-1). PlaceInOutline gives each record of `fresh` (records an import made) the depth one below
// the nearest record above it of a lower rank, or 0 when there is none; the other records keep
// their depth and count as they are. A record of no rank goes to the top level.
int OutlineRank(int iType);
void PlaceInOutline(TfoTableList& list, const std::unordered_set<const TLHData*>& fresh);

// Sets the new-record defaults of `record` (a zero record just added to a list of its table):
// the empty-value sentinels and the lock flag of the side. `appended` distinguishes Append
// from Insert where the table cares (fee rows, other items); `position` is the record's index.
void SetNewRecordDefaults(TLHData& record, bool appended, int32_t position, bool tenderSide);

}  // namespace tl
