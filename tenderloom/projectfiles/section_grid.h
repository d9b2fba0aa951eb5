#pragma once
// The six section classes: each moves one table between its section bytes and a TreeList grid.
//
// How to use it:
//  - A container (lh_containers.h) owns one object per section. Before loading or saving grids,
//    copy the column slots from the matching shared slot container (GridColumnSlots in
//    grid_binding.h) with AssignColumns, then `ReadDirectory` and call `LoadToTreeList` per grid;
//    save with the container's `SaveSection`, which runs `SaveFromTreeList`.
//  - Only bound columns are touched (see section_columns.h). An empty value (-1.0, -1, 255,
//    empty text) leaves the cell unset on loading; an empty or unbound cell stores the empty
//    value on saving.
//  - Rows are stored in pre-order with their depth. Loading rebuilds the tree from the depths;
//    a depth more than one below the previous row's is attached to the deepest row that exists
//    (the nearest valid parent), so a damaged section never loses or misplaces rows.
//  - A row whose GUID cell (唯一编码) is empty or holds no GUID is saved with a new GUID, which is
//    written into the cell: a row keeps its identity across later saves. A grid without a GUID
//    column gives its rows new GUIDs on every save.
//  - A bill item's long text (its detail rows, as a detail packet) goes into the 人材机 column.
//  - `DealMinusOne` (bill items and fee tables): a typed -1 in the provisional-price fields (fee
//    tables: the total) is stored as -1.000001 so it stays distinguishable from "empty", and is
//    shown as -1 again. The setting travels with the column slots (AssignColumns copies it).
//  - Loading reads the section from the file a block of records at a time, straight into the
//    cells; `Stream` is left empty. Saving encodes the cells straight into the section's bytes:
//    while a container rewrites the file (`PendingImage` set) they are written in place into
//    the container's image at `Offset` and `Stream` stays empty; otherwise they go to `Stream`
//    and `Save()` writes them.
//  - Failures return false with the reason in LastError(); a failed load leaves the grid as it
//    was, a failed save leaves `Stream` empty and does not touch the file.
#include <cstdint>
#include <string>

#include "tenderloom/projectfiles/lh_file.h"
#include "tenderloom/projectfiles/section_columns.h"

namespace tl {

class TreeList;
class TreeListNode;
struct FBFXRecord;
struct FetchFeeRecord;
struct OOUnitRecord;
struct OrganiseMeasureRecord;
struct RCJUnitRecord;
struct FeeCalRecord;
struct FieldDesc;

// Bill items and technical measures (sections Section, UnitMeasureTec, AllMeasureTec).
class TLHFBFXFile : public TLHFile, public FBFXColumns {
 public:
  bool DealMinusOne = false;

  // Replaces the grid's rows with the section's records, long texts included.
  bool LoadToTreeList(TreeList& tree) override;
  bool LoadToTreeList(TreeList& tree, bool LoadLongTexts);
  // Rebuilds the section from every row of the grid, writes it (Save) and sets the newest
  // version.
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  // One grid row to one record. `longText` receives the row's long text (UTF-8).
  void NodeToRecord(const TreeListNode& node, FBFXRecord& record, std::string& longText) const;
  // One record to the bound cells of a grid row (its GUID included; not the long text). The
  // loader decodes the stored bytes straight into the cells with the same result.
  void RecordToNode(const FBFXRecord& record, TreeListNode& node) const;
};

// Fee tables, project information, standard fees and tax.
class TLHFetchFee : public TLHFile, public FetchFeeColumns {
 public:
  bool DealMinusOne = false;

  bool LoadToTreeList(TreeList& tree) override;
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  void NodeToRecord(const TreeListNode& node, FetchFeeRecord& record) const;
  void RecordToNode(const FetchFeeRecord& record, TreeListNode& node) const;
};

// Other items, sporadic work, provisional and limited-price items, service fees.
class TLHOOUnit : public TLHFile, public OOUnitColumns {
 public:
  bool LoadToTreeList(TreeList& tree) override;
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  void NodeToRecord(const TreeListNode& node, OOUnitRecord& record) const;
  void RecordToNode(const OOUnitRecord& record, TreeListNode& node) const;
};

// Organisational measures.
class TLHOrganiseMeasure : public TLHFile, public OrganiseMeasureColumns {
 public:
  bool LoadToTreeList(TreeList& tree) override;
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  void NodeToRecord(const TreeListNode& node, OrganiseMeasureRecord& record) const;
  void RecordToNode(const OrganiseMeasureRecord& record, TreeListNode& node) const;
};

// Labour, material and machinery.
class TLHRCJ : public TLHFile, public RCJColumns {
 public:
  bool LoadToTreeList(TreeList& tree) override;
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  void NodeToRecord(const TreeListNode& node, RCJUnitRecord& record) const;
  void RecordToNode(const RCJUnitRecord& record, TreeListNode& node) const;
};

// Tax and special-item fee calculation.
class TLHFeeCal : public TLHFile, public FeeCalColumns {
 public:
  bool LoadToTreeList(TreeList& tree) override;
  bool SaveFromTreeList(TreeList& tree) override;
  void AssignColumns(const TLHFile& source) override;
  void NodeToRecord(const TreeListNode& node, FeeCalRecord& record) const;
  void RecordToNode(const FeeCalRecord& record, TreeListNode& node) const;
};

// What a save stores of `row` in `section` (one of the six classes above), appended to `out`:
// each bound field through the save's own cell conversion ("8.5" and 8.50 alike, an empty check
// cell and False alike), texts as typed (neither converted nor cut), the row's GUID where its
// cell holds one, the long text. Two rows that append alike are stored alike. False (nothing
// appended) for another class.
bool AppendStoredCells(const TLHFile& section, const TreeListNode& row, std::string& out);

// The record field that grid column `column` is bound to in `section` (one of the six classes
// above), when it is a fixed-width text (ShortString or Chars); nullptr otherwise.
const FieldDesc* BoundTextField(const TLHFile& section, int32_t column);

}  // namespace tl
