// Row commands of the grids (append, insert, delete, delete all) and the detail rows of a bill
// item.
#include <algorithm>

#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/row_kinds.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

// The column indexes this returns are compared with plain column indexes in DeleteAllRows, so a
// negative result never matches a column and keeps nothing.
int SessionColumn(const TreeList& grid, std::string_view name);  // tree_rules.cpp

namespace {

constexpr const char* kDeleteCaption = "确认删除";

// The row-flag column: the first whose caption, upper-cased, is "FLAGLOCK"; -1.
int FlagColumn(const TreeList& grid) {
  for (size_t i = 0; i < grid.ColumnCount(); ++i)
    if (AsciiUpper(grid.Column(i).caption) == "FLAGLOCK") return int(i);
  return -1;
}

// With no flag column or no row this gives -1, and DeleteRow and DeleteAllRows treat -1 as an
// unlocked row that may be deleted.
int FlagOf(const TreeList& grid, const TreeListNode* row) {
  const int col = FlagColumn(grid);
  if (col < 0 || !row) return -1;
  return RowFlagOf(row->Text(size_t(col)));
}

void FocusFirstEditableColumn(TreeList& grid) {
  // When every column is read-only, the focused column is left as it was.
  for (size_t i = 0; i < grid.ColumnCount(); ++i)
    if (!grid.Column(i).readOnly) {
      grid.SetFocusedColumn(int(i));
      return;
    }
}

int64_t CodeOf(const MemTable& t, size_t row) {
  int64_t v = 0;
  // A missing or non-numeric code reads as 0, so an empty detail table numbers its first appended
  // row 1.
  return t.Get(row, kDetailCodeField).TryAsInt64(v) ? v : 0;
}

}  // namespace

bool TProjectSession::IsBillGrid(const TreeList& grid) const {
  return grid.name == "TreeList_Section" || grid.name == "TreeList_Unit_Measure_Tec" ||
         grid.name == "TreeList_AllMeasure_Tec";
}

int TProjectSession::FindVariableColumn(const TreeList& grid) {
  return grid.FindColumnByCaption("变量");
}

// ---------------------------------------------------------------------------------------------
// Grid rows
// ---------------------------------------------------------------------------------------------

namespace {

// A new row gets the side's flag in its own grid's flag column.
void InitNewRow(TreeList& grid, TreeListNode* row, bool tenderSide) {
  const int col = FlagColumn(grid);
  // Flag 6 falls in the 6–10 band that DeleteRow lets the tender side delete, and 11 in the 11–20
  // band the other side may delete, so each side can remove the rows it added.
  if (col >= 0) row->SetText(size_t(col), tenderSide ? "6" : "11");
  FocusFirstEditableColumn(grid);
  // Sequence numbers are renumbered from the new row, so rows after it shift up by one.
  TTreeListRW::RenumberSequence(row);
  grid.SetFocused(row);
}

}  // namespace

// A new row of a bill grid is a bill item, or a quota row under a bill item: an empty kind
// would leave it out of every calculation.
void TProjectSession::InitNewRowKind(TreeList& grid, TreeListNode* row) {
  if (!IsBillGrid(grid)) return;
  const int col = BillTypeColumn(grid);
  if (col < 0) return;
  // A missing node or a kind that is not an integer reads as -1, and NewBillRowKind receives that
  // -1.
  auto kindOf = [col](const TreeListNode* n) {
    int64_t k = -1;
    return n && TryStrToInt(n->Text(size_t(col)), k) ? int(k) : -1;
  };
  const TreeListNode* parent = row->Parent();
  row->SetText(size_t(col), std::to_string(NewBillRowKind(parent != nullptr, kindOf(parent),
                                                          kindOf(row->GetPrev()))));
}

TreeListNode* TProjectSession::AppendRow(TreeList& grid, bool FocusGrid) {
  (void)FocusGrid;  // the window moves the keyboard focus
  TreeListNode* row = grid.AddTop();
  InitNewRow(grid, row, TenderSide());
  InitNewRowKind(grid, row);
  // Only the section grid sets SectionModified; rows added to the measure bill grids leave it
  // untouched.
  if (&grid == Grid("TreeList_Section")) SectionModified = true;
  return row;
}

TreeListNode* TProjectSession::InsertRow(TreeList& grid) {
  TreeListNode* focused = grid.Focused();
  // With nothing focused, the row is added at top level, as AppendRow would add it.
  TreeListNode* row = focused ? grid.InsertBefore(focused) : grid.AddTop();
  InitNewRow(grid, row, TenderSide());
  InitNewRowKind(grid, row);
  if (&grid == Grid("TreeList_Section")) SectionModified = true;
  return row;
}

TreeListNode* TProjectSession::InsertRowBelow(TreeList& grid) {
  TreeListNode* focused = grid.Focused();
  TreeListNode* row = focused ? grid.InsertAfter(focused) : grid.AddTop();
  InitNewRow(grid, row, TenderSide());
  InitNewRowKind(grid, row);
  if (&grid == Grid("TreeList_Section")) SectionModified = true;
  return row;
}

void TProjectSession::InsertRowBeforeFocused(TreeList& grid) {
  const int var = FindVariableColumn(grid);
  // The totals-row guard applies only outside free edit and only to grids that have a 变量 column.
  if (var >= 0 && !GridBinder->FreeEdit) {
    TreeListNode* f = grid.Focused();
    if (!f) return;
    const std::string v = f->Text(size_t(var));
    if (v == "Other_Total" || v == "Odd_Total") {
      io_.Inform("不能在合计列前插入！", "提示", MsgKind::Warning);
      return;
    }
  }
  InsertRow(grid);
}

bool TProjectSession::DeleteRow(TreeList& grid) {
  TreeListNode* row = grid.Focused();
  if (!row) return false;
  const int f = FlagOf(grid, row);
  const bool tender = TenderSide();
  // The flag bands are: no flag or above 20, anyone may delete; 0–5, only in free edit; 6–10, only
  // the tender side; 11–20, only the other side. For example, flag 11 on the tender side is
  // refused.
  const bool allowed = f < 0 || f > 20 || (f <= 5 && GridBinder->FreeEdit) ||
                       (f >= 6 && f <= 10 && tender) || (f >= 11 && f <= 20 && !tender);
  if (!allowed) {
    io_.Inform("不能删除当前锁定行!", "提示", MsgKind::Warning);
    return false;
  }
  if (!io_.AskYesNo("确定删除当前行吗？", kDeleteCaption)) return false;
  if (&grid == Grid("TreeList_Section")) SectionModified = true;
  // The row's figures stay in the totals until the calculation runs.
  if (DeletedRowsLeaveAmountsWaiting(grid, *row)) NoteAmountsWait(*this, true);
  // The row after the deleted one (and its children) in tree order, else the one before.
  TreeListNode* next = row->NextSibling();
  // The next focus is chosen before the delete. For the last child of a parent, this climbs to the
  // parent's next sibling; for the grid's very last row, it falls back to the previous row.
  for (TreeListNode* p = row->Parent(); !next && p; p = p->Parent()) next = p->NextSibling();
  if (!next) next = row->GetPrev();
  grid.Delete(row);
  grid.SetFocused(next);
  for (size_t i = 0; i < grid.ColumnCount(); ++i)
    if (!grid.Column(i).locked) {
      grid.SetFocusedColumn(int(i));
      break;
    }
  if (next) TTreeListRW::RenumberSequence(next);
  // Reloading the details keeps the detail grid from showing rows of the deleted item.
  if (IsBillGrid(grid)) LoadFocusedRowDetails(grid);
  NotifyViews();
  return true;
}

void TProjectSession::AskDeleteAllRows(TreeList& grid) {
  if (!io_.AskYesNo("确定删除所有行吗？", kDeleteCaption)) return;
  if (&grid == Grid("TreeList_Section")) SectionModified = true;
  // Only top-level rows are checked, and one match is enough to set the wait once.
  for (size_t i = 0; i < grid.TopCount(); ++i)
    if (DeletedRowsLeaveAmountsWaiting(grid, *grid.Top(i))) {
      NoteAmountsWait(*this, true);
      break;
    }
  const int detail = IsBillGrid(grid) ? BillDetailColumn(grid) : -1;
  // Detail data is cleared before the rows go, so none of it outlives its bill row.
  if (detail >= 0) cd_RCJ.Clear();
  DeleteAllRows(grid, detail, true);
}

void TProjectSession::DeleteAllRows(TreeList& grid, int DetailColumn, bool EmptyLocked) {
  enum class Act { Keep, Empty, Delete };
  const bool tender = TenderSide();
  const bool freeEdit = GridBinder->FreeEdit;
  // Example: with EmptyLocked, flag 2 on the tender side is kept and on the other side emptied.
  // When EmptyLocked is false, an Empty decision (such as flag 7 on the other side) matches no
  // branch below, so that row stays untouched.
  auto decide = [&](int f) {
    if (f < 0 || f > 20) return Act::Delete;
    if (f <= 5) {
      if (!EmptyLocked) return Act::Keep;
      if (freeEdit) return Act::Delete;
      if (f == 0) return Act::Keep;
      if (f == 2) return tender ? Act::Keep : Act::Empty;
      if (f == 1) return tender ? Act::Empty : Act::Keep;
      return Act::Empty;  // 3, 4, 5
    }
    if (f <= 10) return tender ? Act::Delete : Act::Empty;
    return tender ? Act::Empty : Act::Delete;
  };
  const bool bill = IsBillGrid(grid);
  const int codeCol = bill ? SessionColumn(grid, "项目编码") : -1;
  const int priceCol = bill ? SessionColumn(grid, "单价") : -1;
  const int provCol = bill ? SessionColumn(grid, "暂估价") : -1;
  const int typeCol = bill ? BillTypeColumn(grid) : -1;

  grid.BeginUpdate();
  // The pre-order list is taken before any deletion, so parents precede their children and every
  // pointer is still valid while decisions are made.
  std::vector<TreeListNode*> rows = grid.PreOrder();
  std::vector<TreeListNode*> doomed;
  for (TreeListNode* row : rows) {
    const Act a = decide(FlagOf(grid, row));
    if (a == Act::Delete) {
      doomed.push_back(row);
    } else if (a == Act::Empty && EmptyLocked) {
      int64_t type = -1;
      const bool typed = typeCol >= 0 && TryStrToInt(row->Text(size_t(typeCol)), type);
      // Rows of type 8 or 9 keep their project code when emptied.
      const bool keepCode = typed && (type == 8 || type == 9);
      // A row with a 暂估价 keeps its unit price.
      const bool keepPrice = provCol >= 0 && !row->Text(size_t(provCol)).empty();
      for (size_t c = 0; c < grid.ColumnCount(); ++c) {
        const TreeListColumn& col = grid.Column(c);
        // Hidden and locked columns are never blanked.
        if (!col.visible || col.locked) continue;
        if (int(c) == codeCol && keepCode) continue;
        if (int(c) == priceCol && keepPrice) continue;
        row->Set(c, Value());
      }
      // The detail column is cleared even when hidden; index 0 is excluded as a detail column.
      if (DetailColumn >= 1 && size_t(DetailColumn) < grid.ColumnCount())
        row->Set(size_t(DetailColumn), Value());
    }
  }
  // Children first, so no row is deleted twice.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) grid.Delete(*it);
  grid.EndUpdate();
  // Renumbering runs once, from the first remaining row, after all deletions.
  if (grid.First()) TTreeListRW::RenumberSequence(grid.First());
  NotifyViews();
}

// ---------------------------------------------------------------------------------------------
// Detail rows
// ---------------------------------------------------------------------------------------------

void TProjectSession::LoadFocusedRowDetails(TreeList& grid) {
  const int detail = BillDetailColumn(grid);
  if (detail < 0) return;
  // A row that holds detail rows shows them, a quota row without any the placeholder rows to
  // type into (as a specialty's bill opens); any other row, and no row, an empty grid: never
  // the rows of a row no longer focused.
  TreeListNode* row = grid.Focused();
  const int typeCol = BillTypeColumn(grid);
  int64_t kind = 0;
  // Kinds 10 to 999 count as quota rows, and a grid without a type column treats every focused row
  // as one.
  const bool quota = typeCol < 0 || (row && TryStrToInt(row->Text(size_t(typeCol)), kind) &&
                                     kind >= 10 && kind < 1000);
  if (row && (quota || !row->Text(size_t(detail)).empty()))
    GridBinder->LoadDetail(row, detail, cd_RCJ);
  else
    cd_RCJ.Clear();
}

void TProjectSession::cd_RCJAfterPost() {
  TreeList* grid = GridBinder->GetTreeList();
  if (!grid || !grid->Focused()) return;
  const int detail = BillDetailColumn(*grid);
  if (detail < 0) return;
  std::string packet;
  TTreeListRW::DetailDataToString(cd_RCJ, packet);
  // An empty packet stores a null value rather than an empty string.
  grid->Focused()->Set(size_t(detail), packet.empty() ? Value() : Value(std::move(packet)));
  if (grid == Grid("TreeList_Section")) SectionModified = true;
}

bool TProjectSession::RCJAppendRecord() {
  TreeList* grid = GridBinder->GetTreeList();
  if (!grid || !grid->Focused()) return false;
  const int typeCol = BillTypeColumn(*grid);
  if (typeCol < 0) return false;
  int64_t type = 0;
  if (!TryStrToInt(grid->Focused()->Text(size_t(typeCol)), type)) return false;
  if (type < 8 || type > 999) {
    io_.Inform("只有定额才能增加人材机", "提示", MsgKind::Warning);
    return false;
  }
  // The new code is the last row's code plus one: codes 1, 2, 5 give 6, and an empty table gives
  // 1.
  const int64_t last = cd_RCJ.RowCount() ? CodeOf(cd_RCJ, cd_RCJ.RowCount() - 1) : 0;
  const size_t r = cd_RCJ.Append();
  cd_RCJ.Set(r, kDetailCodeField, Value(last + 1));
  cd_RCJAfterPost();
  if (grid == Grid("TreeList_Section")) SectionModified = true;
  return true;
}

bool TProjectSession::RCJInsertRecord(int focusedCode) {
  // Rebuild through cd_Tmp: every row renumbered 1, 2, ..., a new empty row written directly
  // before the row that had `focusedCode`; the new row takes that position's number.
  cd_Tmp.Clear();
  for (size_t r = 0; r < cd_RCJ.RowCount(); ++r) {
    const size_t t = cd_Tmp.Append();
    // Only the fields both tables share are copied, so the shorter layout bounds the copy.
    for (size_t f = 0; f < cd_RCJ.FieldCount() && f < cd_Tmp.FieldCount(); ++f)
      cd_Tmp.Set(t, int(f), cd_RCJ.Get(r, int(f)));
  }
  cd_RCJ.Clear();
  int64_t code = 0;
  bool inserted = false;
  for (size_t r = 0; r < cd_Tmp.RowCount(); ++r) {
    // Example: codes 1, 2, 5 with focusedCode 5 give 1, 2, the new row 3, and the old 5 as 4. If
    // no row has focusedCode, nothing is inserted, yet every row is still renumbered, and the call
    // returns false.
    if (!inserted && CodeOf(cd_Tmp, r) == focusedCode) {
      const size_t n = cd_RCJ.Append();
      cd_RCJ.Set(n, kDetailCodeField, Value(++code));
      inserted = true;
    }
    const size_t n = cd_RCJ.Append();
    for (size_t f = 0; f < cd_Tmp.FieldCount() && f < cd_RCJ.FieldCount(); ++f)
      cd_RCJ.Set(n, int(f), cd_Tmp.Get(r, int(f)));
    cd_RCJ.Set(n, kDetailCodeField, Value(++code));
  }
  cd_Tmp.Clear();
  cd_RCJAfterPost();
  if (GridBinder->GetTreeList() == Grid("TreeList_Section")) SectionModified = true;
  return inserted;
}

bool TProjectSession::RCJDeleteRecord(size_t row) {
  // An out-of-range row fails without asking the user.
  if (cd_RCJ.RowCount() == 0 || row >= cd_RCJ.RowCount()) return false;
  if (!io_.AskYesNo("确定删除当前行吗？", kDeleteCaption)) return false;
  cd_RCJ.Delete(row);
  cd_RCJAfterPost();
  if (GridBinder->GetTreeList() == Grid("TreeList_Section")) SectionModified = true;
  return true;
}

bool TProjectSession::RCJDeleteAllRecord() {
  if (!io_.AskYesNo("确定删除所有行吗？", kDeleteCaption)) return false;
  cd_RCJ.Clear();
  if (TreeList* grid = GridBinder->GetTreeList(); grid && grid->Focused()) {
    const int detail = BillDetailColumn(*grid);
    // The focused row's detail value is nulled directly instead of through cd_RCJAfterPost; either
    // way it becomes empty.
    if (detail >= 0) grid->Focused()->Set(size_t(detail), Value());
    if (grid == Grid("TreeList_Section")) SectionModified = true;
  }
  return true;
}

}  // namespace tl
