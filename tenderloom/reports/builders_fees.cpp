// Report data builders: fee summaries of the whole project and of its units, the fee-calculation
// table, the check report, and the fixed forms (résumés, management staffing, bid letter).
//
// Every builder reads the project through the session: it loads a node into the session's grids
// and reads the cells through the record fields of the grid (ColumnOfField), all rows in tree
// order, so the report never depends on which rows the window has collapsed. Fee cells written
// into float fields must be numbers: anything else stops the build with EReportBuildError.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/reports/check_result_tree.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/resume_record.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl::reports {

namespace {

// The unit nodes of the project tree, in tree order.
std::vector<TProjectNode*> UnitNodes(const TProjectSession& s) {
  std::vector<TProjectNode*> out;
  if (const TProjectNode* root = s.Tree.Root())
    for (const auto& c : root->children)
      if (c->level == 1 && c->unit) out.push_back(c.get());
  return out;
}

std::vector<TProjectNode*> SpecialtyNodes(const TProjectNode* unit) {
  std::vector<TProjectNode*> out;
  for (const auto& c : unit->children)
    if (c->level == 2 && c->specialty) out.push_back(c.get());
  return out;
}

// Makes `grid` the binder's current grid while a node is loaded for a report (the binder lays
// the grid out for it), and gives the window its own current grid back afterwards.
class BinderGrid {
 public:
  // Remembers the binder's current grid so the destructor can hand it back. It stays null when the
  // session has no binder.
  explicit BinderGrid(TProjectSession& s) : s_(s) {
    if (s_.GridBinder) previous_ = s_.GridBinder->GetTreeList();
  }
  // Restores only when Attach actually swapped the grid, so a run that loads nothing leaves the
  // binder as it was. As a destructor it also runs when SetFloat throws out of the enclosing
  // scope, so a failed build still gives the window its grid back.
  ~BinderGrid() {
    if (s_.GridBinder && changed_) s_.GridBinder->SetTreeList(previous_);
  }
  BinderGrid(const BinderGrid&) = delete;
  BinderGrid& operator=(const BinderGrid&) = delete;
  // A missing binder or a null grid makes this a no-op, and changed_ stays false. Calling it again
  // with the same grid is harmless.
  void Attach(TreeList* grid) {
    if (!s_.GridBinder || !grid) return;
    s_.GridBinder->SetTreeList(grid);
    changed_ = true;
  }

 private:
  TProjectSession& s_;
  TreeList* previous_ = nullptr;
  // Set once by the first real Attach and never cleared, so one restore covers any number of
  // attaches.
  bool changed_ = false;
};

// A grid's columns by record field, looked up once per load.
class FieldCols {
 public:
  // Holds references only: the form and the grid must outlive this object.
  FieldCols(const TfrmPrintReport& form, const TreeList& grid) : form_(form), grid_(grid) {}
  int Col(std::string_view field) const { return form_.ColumnOfField(grid_, field); }
  std::string Cell(const TreeListNode& row, std::string_view field) const {
    return TfrmPrintReport::CellText(row, Col(field));
  }

 private:
  const TfrmPrintReport& form_;
  const TreeList& grid_;
};

// A float field takes a fee cell's text: a blank cell leaves it empty; a text that is not a
// number stops the build, naming the table, the row and the text.
void SetFloat(MemTable& t, size_t row, std::string_view field, const std::string& text,
              const std::string& where) {
  // Value(text) raises EConvertError for a non-numeric text. It is rethrown with the location,
  // e.g. "[主楼]单位工程费用表第3行的SumPrice不是数字：\"abc\"".
  try {
    t.Set(row, field, Value(text));
  } catch (const EConvertError&) {
    throw EReportBuildError("报表数据错误：" + where + "的" + std::string(field) + "不是数字：\"" +
                            text + "\"");
  }
}

// "相同工程数" as a count: 1 when empty or not an integer.
int32_t CountOf(const std::string& text) {
  // The text is trimmed and parsed as a 64-bit integer, then range-checked. " 3 " gives 3, and
  // "99999999999" is out of int32 range and gives 1, as does an empty cell.
  int64_t v = 0;
  if (!TryStrToInt(TrimWhitespace(text), v) || v < INT32_MIN || v > INT32_MAX) return 1;
  return int32_t(v);
}

// Callers pass 1-based row numbers. Table "单位工程费用表", node "主楼" and row 3 give "[主楼]单位工程费用表第3行".
std::string RowWhere(const std::string& table, const std::string& node, size_t rowNo) {
  return "[" + node + "]" + table + "第" + std::to_string(rowNo) + "行";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Whole-project fee summary
// ---------------------------------------------------------------------------------------------

namespace {

// One report run of the whole-project summary: the dataset Fee and its two counters.
struct ProjectFeeRun {
  TfrmPrintReport& form;
  // The dataset every append goes to. The counters below run across all units of one report, so
  // numbering never restarts per unit.
  MemTable& fee;
  bool withRate;
  // The whole-number part of Id. Each unit total row and each whole-project row raises it.
  int UnitNo = 0;
  // The fractional part of Id. A unit total row resets it to 0, and each item row raises it.
  int ItemNo = 0;

  // The Fee column exists only when withRate is true. Every SetFloat on "Fee" is guarded by the
  // same flag, so the plain summary never writes it.
  static void CreateFields(MemTable& t, bool withRate) {
    t.AddField("Type", FieldType::Integer);
    t.AddField("Id", FieldType::String, 50);
    t.AddField("Name", FieldType::String, 2047);
    t.AddField("SumPrice", FieldType::Float);
    t.AddField("SumAQWM", FieldType::Float);
    t.AddField("SumJYSYF", FieldType::Float);
    t.AddField("SumGF", FieldType::Float);
    t.AddField("SumZGJ", FieldType::Float);
    t.AddField("Amount", FieldType::Integer);
    t.AddField("MarkCode", FieldType::String, 50);
    if (withRate) t.AddField("Fee", FieldType::Float);
  }

  // One row per row of the unit's fee table. The "Single_Total" row is the unit itself and takes
  // the next whole number; the other rows are its items n.1, n.2, ... in order. Rows above the
  // unit's own row therefore go on numbering the previous unit's items.
  void AppendUnitFeeRows(const TProjectNode& unit, const TreeList& grid) {
    const FieldCols c(form, grid);
    const std::string unitCaption = unit.text;
    size_t rowNo = 0;
    for (const TreeListNode* row : TfrmPrintReport::RowsInTreeOrder(grid)) {
      // Counts every row in tree order, collapsed or not, so the row number in an error message
      // matches the grid's full order.
      ++rowNo;
      const std::string where = RowWhere("单位工程费用表", unitCaption, rowNo);
      const std::string mark = c.Cell(*row, "变量");
      const size_t r = fee.Append();
      // Exact, untrimmed comparison with the 变量 cell: a mark with stray spaces is treated as an
      // item row.
      if (mark != "Single_Total") {
        fee.Set(r, "Name", Value(c.Cell(*row, "内容")));
        fee.Set(r, "Type", Value(int32_t(1)));
        ++ItemNo;
      } else {
        fee.Set(r, "Name", Value(unitCaption));
        fee.Set(r, "Type", Value(int32_t(0)));
        ++UnitNo;
        ItemNo = 0;
      }
      // Worked example, entering with UnitNo 2 and ItemNo 0 for rows A, Single_Total, B: A becomes
      // "2.1", the total becomes "3" and resets ItemNo, and B becomes "3.1".
      if (ItemNo == 0) {
        fee.Set(r, "Id", Value(std::to_string(UnitNo)));
        // A unit total row's Amount comes from the unit record's SameCount, and is 0 when the node
        // has no unit record.
        fee.Set(r, "Amount", Value(int32_t(unit.unit ? unit.unit->SameCount : 0)));
      } else {
        fee.Set(r, "Id", Value(std::to_string(UnitNo) + "." + std::to_string(ItemNo)));
        // An item row's Amount comes from its own 相同工程数 cell through CountOf, so a blank or
        // non-integer cell counts as 1.
        fee.Set(r, "Amount", Value(CountOf(c.Cell(*row, "相同工程数"))));
      }
      SetFloat(fee, r, "SumPrice", c.Cell(*row, "报价合计"), where);
      SetFloat(fee, r, "SumAQWM", c.Cell(*row, "安装文明施工费"), where);
      SetFloat(fee, r, "SumJYSYF", c.Cell(*row, "检验试验费"), where);
      SetFloat(fee, r, "SumGF", c.Cell(*row, "规费"), where);
      SetFloat(fee, r, "SumZGJ", c.Cell(*row, "暂估价"), where);
      fee.Set(r, "MarkCode", Value(mark));
      if (withRate) SetFloat(fee, r, "Fee", c.Cell(*row, "费率"), where);
    }
  }

  // A whole-project row as a numbered line of its own. The whole-project fee grid keeps a row's
  // amount in its total column (合计报价).
  void AppendProjectRow(const TreeList& grid, const TreeListNode& row) {
    // Always raises UnitNo, so whole-project rows take whole numbers, and rows appended after them
    // number under them.
    const FieldCols c(form, grid);
    ++UnitNo;
    const size_t r = fee.Append();
    const std::string where =
        RowWhere("工程项目汇总表", "整体工程", size_t(grid.AbsoluteIndex(&row) + 1));
    fee.Set(r, "Name", Value(c.Cell(row, "内容")));
    fee.Set(r, "Type", Value(int32_t(0)));
    // Only SumPrice is filled among the sum columns. SumAQWM, SumJYSYF, SumGF and SumZGJ stay
    // empty for these rows.
    SetFloat(fee, r, "SumPrice", c.Cell(row, "合计报价"), where);
    fee.Set(r, "Id", Value(std::to_string(UnitNo)));
    fee.Set(r, "Amount", Value(int32_t(1)));
    if (withRate) SetFloat(fee, r, "Fee", c.Cell(row, "费率"), where);
    fee.Set(r, "MarkCode", Value(c.Cell(row, "变量")));
  }
};

// Returns the first row in tree order whose trimmed 变量 cell equals mark. It returns null when the
// grid has no 变量 column or no row matches.
const TreeListNode* FirstRowWithMark(const TfrmPrintReport& form, const TreeList& grid,
                                     std::string_view mark) {
  const int col = form.ColumnOfField(grid, "变量");
  if (col < 0) return nullptr;
  for (const TreeListNode* row : TfrmPrintReport::RowsInTreeOrder(grid))
    if (TrimWhitespace(TfrmPrintReport::CellText(*row, col)) == mark) return row;
  return nullptr;
}

// Loads a unit's tables into the session's grids. A unit without a section file shows no rows
// (the grid is emptied first, so it never shows the rows of the unit loaded before).
void LoadUnit(TProjectSession& s, TProjectNode* unit, TreeList& grid) {
  grid.Clear();
  s.LoadMonomialNode(unit);
}

void LoadSpecialty(TProjectSession& s, TProjectNode* specialty, TreeList& grid) {
  grid.Clear();
  s.LoadSingleNode(specialty, false);
}

// Looks the grid up on the form by name. A missing grid stops the build with an error that names
// it.
TreeList& RequireGrid(const TfrmPrintReport& form, const char* name) {
  TreeList* g = form.Grid(name);
  if (!g) throw EReportBuildError(std::string("报表数据错误：工程窗口没有表格") + name);
  return *g;
}

}  // namespace

// Fills Fee in two passes with shared counters. First every Prj_Sum_OtherTotal row of the project
// summary, then each unit's fee rows. Two matching summary rows get Ids 1 and 2, so the first
// unit's total row becomes 3.
void TfrmPrintReport::FillProjectFeeSummary() {
  MemTable& fee = AddDataset("Fee");
  ProjectFeeRun run{*this, fee, false};
  ProjectFeeRun::CreateFields(fee, false);
  const std::vector<TProjectNode*> units = UnitNodes(*Child);
  const TreeList& summary = RequireGrid(*this, "TreeList_WorkPrjInfo");
  TreeList& mfee = RequireGrid(*this, "TreeList_MFee");
  // With no units the summary rows are not read either, and the report runs on an empty Fee.
  if (!units.empty()) {
    const int col = ColumnOfField(summary, "变量");
    for (const TreeListNode* row : RowsInTreeOrder(summary))
      if (col >= 0 && CellText(*row, col) == "Prj_Sum_OtherTotal") {
        ++run.UnitNo;
        const FieldCols c(*this, summary);
        const size_t r = fee.Append();
        fee.Set(r, "Name", Value(c.Cell(*row, "内容")));
        fee.Set(r, "Type", Value(int32_t(0)));
        SetFloat(fee, r, "SumPrice", c.Cell(*row, "合计报价"),
                 RowWhere("工程项目汇总表", "整体工程", size_t(summary.AbsoluteIndex(row) + 1)));
        fee.Set(r, "Id", Value(std::to_string(run.UnitNo)));
        fee.Set(r, "Amount", Value(int32_t(1)));
      }
  }
  for (TProjectNode* unit : units) {
    LoadUnit(*Child, unit, mfee);
    run.AppendUnitFeeRows(*unit, mfee);
  }
  // The datasets live only for this run: they are bound, the report runs, and FreeDatasets
  // discards them.
  BindMainDataset();
  RunReport(true);
  FreeDatasets();
}

// Fills Fee in this order: all unit fee rows, the first Prj_Other and Prj_OtherFee rows, the
// whole-project other items, then the first Prj_Sum_Total row. The Fee column holds rates here.
void TfrmPrintReport::FillProjectFeeSummaryEx() {
  MemTable& fee = AddDataset("Fee");
  ProjectFeeRun run{*this, fee, true};
  ProjectFeeRun::CreateFields(fee, true);
  const TreeList& summary = RequireGrid(*this, "TreeList_WorkPrjInfo");
  TreeList& mfee = RequireGrid(*this, "TreeList_MFee");
  {
    // The scope ends before the summary grid is read, so the window's own grid is already restored
    // by then.
    BinderGrid binder(*Child);
    for (TProjectNode* unit : UnitNodes(*Child)) {
      // Attached before each load so the binder lays out mfee for every unit, even if something
      // between loads changed it.
      binder.Attach(&mfee);
      LoadUnit(*Child, unit, mfee);
      run.AppendUnitFeeRows(*unit, mfee);
    }
  }
  for (const char* mark : {"Prj_Other", "Prj_OtherFee"})
    if (const TreeListNode* row = FirstRowWithMark(*this, summary, mark))
      run.AppendProjectRow(summary, *row);
  // The whole project's other items, numbered under the last row appended before them.
  if (const TreeList* other = Grid("TreeList_AllOther")) {
    const FieldCols c(*this, *other);
    int n = 0;
    for (const TreeListNode* row : RowsInTreeOrder(*other)) {
      ++n;
      const std::string where = RowWhere("其他项目", "整体工程", size_t(n));
      const size_t r = fee.Append();
      fee.Set(r, "Name", Value(c.Cell(*row, "名称")));
      fee.Set(r, "Type", Value(int32_t(0)));
      SetFloat(fee, r, "SumPrice", c.Cell(*row, "合价"), where);
      // The Fee column of these rows takes the 数量 cell, checked as a number like the other float
      // cells.
      SetFloat(fee, r, "Fee", c.Cell(*row, "数量"), where);
      fee.Set(r, "MarkCode", Value(std::string()));
      // UnitNo is not raised here, so items hang under the last whole-project row. If Prj_OtherFee
      // became 5, the items are 5.1 and 5.2, and Prj_Sum_Total then becomes 6.
      fee.Set(r, "Id", Value(std::to_string(run.UnitNo) + "." + std::to_string(n)));
    }
  }
  if (const TreeListNode* row = FirstRowWithMark(*this, summary, "Prj_Sum_Total"))
    run.AppendProjectRow(summary, *row);
  BindMainDataset();
  RunReport(true);
  FreeDatasets();
}

// ---------------------------------------------------------------------------------------------
// Check report
// ---------------------------------------------------------------------------------------------

namespace {

// From the row upwards, the first node that stands for a project-tree node.
const TreeListNode* RecordNodeOf(const TreeListNode* row) {
  // Starts at the row itself, so a row with its own record level is its own record node. Returns
  // null when no ancestor has one.
  for (const TreeListNode* n = row; n; n = n->Parent())
    if (!n->Text(kCrRecordLevel).empty()) return n;
  return nullptr;
}

}  // namespace

// Reads the saved check result tree from the work directory and flattens it into WorkingData, one
// row per check entry.
void TfrmPrintReport::FillCheckReport() {
  const std::string file = Child->WorkDir() + kCheckResultTreeFile;
  // The error_code overload keeps a filesystem failure from throwing: it counts as a missing file,
  // and the user only gets a warning with no report.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    UserIO().Inform("报表数据不存在", "提示", MsgKind::Warning);
    return;
  }
  TreeList tree("CheckList");
  std::string error;
  // A file that exists but cannot be loaded stops the build with the loader's own message.
  if (!LoadCheckResultTree(file, tree, &error)) throw EReportBuildError("报表数据错误：" + error);
  BindMainDataset();
  MemTable& d = *WorkingData;
  // The fields are rebuilt on every call, so WorkingData holds no columns or rows from an earlier
  // report.
  d.ClearFields();
  d.AddField("项目名称", FieldType::String, 2048);
  d.AddField("项目类型", FieldType::String, 255);
  d.AddField("行号", FieldType::String, 255);
  d.AddField("编码", FieldType::String, 255);
  d.AddField("名称", FieldType::String, 2048);
  d.AddField("填报值", FieldType::String, 255);
  d.AddField("计算值", FieldType::String, 255);
  d.AddField("GUID", FieldType::String, 255);
  d.AddField("项目表格", FieldType::String, 255);
  // Pre-order keeps each table heading ahead of its entries. Rows with a kCrXM text are headings
  // and get no row of their own.
  for (const TreeListNode* row : tree.PreOrder()) {
    if (!row->Text(kCrXM).empty()) continue;
    const size_t r = d.Append();
    const TreeListNode* rec = RecordNodeOf(row);
    d.Set(r, "项目名称", Value(rec ? rec->Text(kCrRecordName) : std::string()));
    d.Set(r, "项目类型", Value(row->Text(kCrType)));
    d.Set(r, "行号", Value(row->Text(kCrIndex)));
    d.Set(r, "编码", Value(row->Text(kCrCode)));
    d.Set(r, "名称", Value(row->Text(kCrName)));
    d.Set(r, "填报值", Value(row->Text(kCrValue)));
    d.Set(r, "计算值", Value(row->Text(kCrCalValue)));
    d.Set(r, "GUID", Value(rec ? rec->Text(kCrRecordId) : std::string()));
    // The heading text reaches the entry through its direct parent only. A top-level entry gets an
    // empty 项目表格.
    d.Set(r, "项目表格", Value(row->Parent() ? row->Parent()->Text(kCrXM) : std::string()));
  }
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// Unit fee summaries
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillUnitFeeSummary() {
  // Builds a three-level master-detail chain. Single has one row per unit (Id i). SingleFee has
  // one row per unit fee row (Pid = unit Id). UnitFee has one row per fee row and specialty (Pid =
  // SingleFee Id).
  MemTable& single = AddDataset("Single");
  single.AddField("Id", FieldType::Integer);
  single.AddField("GUID", FieldType::String, 50);
  single.AddField("Name", FieldType::String, 255);
  single.AddField("Count", FieldType::Integer);
  MemTable& singleFee = AddDataset("SingleFee");
  singleFee.AddField("Id", FieldType::Integer);
  singleFee.AddField("Pid", FieldType::Integer);
  singleFee.AddField("Code", FieldType::String, 50);
  singleFee.AddField("Name", FieldType::String, 255);
  singleFee.AddField("MarkCode", FieldType::String, 50);
  singleFee.AddField("SubMarkCode", FieldType::String, 50);
  singleFee.AddField("SumPrice", FieldType::Float);
  // The row's 其中:暂估价 as well (our addition): the unit summary's last column.
  singleFee.AddField("SumZGJ", FieldType::Float);
  MemTable& unitFee = AddDataset("UnitFee");
  unitFee.AddField("Id", FieldType::Integer);
  unitFee.AddField("Pid", FieldType::Integer);
  unitFee.AddField("UnitName", FieldType::String, 255);
  unitFee.AddField("MarkCode", FieldType::String, 50);
  unitFee.AddField("SumPrice", FieldType::Float);

  TreeList& mfee = RequireGrid(*this, "TreeList_MFee");
  // The fee values of each specialty, as the project window's fee cache holds them: every coded
  // row of the specialty's fee table, read from its working file.
  TFeeCache cache(*Child);
  // Makes sure CollectNodeFees runs once per specialty, although the specialty loop below repeats
  // for every fee row.
  std::set<const TProjectNode*> collected;
  // Both counters run across all units, so SingleFee and UnitFee Ids stay unique within the
  // report.
  int feeId = 0, unitFeeId = 0;
  {
    BinderGrid binder(*Child);
    int i = 0;
    for (TProjectNode* unit : UnitNodes(*Child)) {
      ++i;
      const std::vector<TProjectNode*> specialties = SpecialtyNodes(unit);
      const size_t s = single.Append();
      single.Set(s, "Id", Value(int32_t(i)));
      // UnitNodes only returns nodes with a unit record, so dereferencing it here is covered.
      single.Set(s, "GUID", Value(unit->unit->UnitId));
      single.Set(s, "Name", Value(unit->unit->UnitName));
      // Count is the number of specialty children directly under the unit.
      single.Set(s, "Count", Value(int32_t(specialties.size())));
      binder.Attach(&mfee);
      LoadUnit(*Child, unit, mfee);
      const FieldCols c(*this, mfee);
      size_t rowNo = 0;
      for (const TreeListNode* row : RowsInTreeOrder(mfee)) {
        ++rowNo;
        ++feeId;
        const size_t f = singleFee.Append();
        singleFee.Set(f, "Id", Value(int32_t(feeId)));
        singleFee.Set(f, "Pid", Value(int32_t(i)));
        singleFee.Set(f, "Code", Value(c.Cell(*row, "编号")));
        singleFee.Set(f, "Name", Value(c.Cell(*row, "内容")));
        singleFee.Set(f, "MarkCode", Value(c.Cell(*row, "变量")));
        // The internal formula code of the fee row serves as the key into each specialty's cached
        // fee values, and as MarkCode of its UnitFee rows.
        const std::string sub = c.Cell(*row, "内部计算公式");
        singleFee.Set(f, "SubMarkCode", Value(sub));
        SetFloat(singleFee, f, "SumPrice", c.Cell(*row, "报价合计"),
                 RowWhere("单位工程费用表", unit->text, rowNo));
        SetFloat(singleFee, f, "SumZGJ", c.Cell(*row, "暂估价"),
                 RowWhere("单位工程费用表", unit->text, rowNo));
        // A unit with 2 specialties and 10 fee rows yields 20 UnitFee rows, one pair under each
        // SingleFee row.
        for (TProjectNode* sp : specialties) {
          if (collected.insert(sp).second) cache.CollectNodeFees(sp, Child->Tree.Root());
          ++unitFeeId;
          const size_t u = unitFee.Append();
          unitFee.Set(u, "Id", Value(int32_t(unitFeeId)));
          unitFee.Set(u, "Pid", Value(int32_t(feeId)));
          unitFee.Set(u, "UnitName", Value(sp->specialty->SpecialtyName));
          unitFee.Set(u, "MarkCode", Value(sub));
          double v = 0;
          // When the cache holds no value for the code, SumPrice is left empty rather than 0.
          if (cache.TryGetFeeValue(sp, sub, v)) unitFee.Set(u, "SumPrice", Value(v));
        }
      }
    }
  }
  BindMainDataset();
  RunReport(true);
  FreeDatasets();
}

// Fills WorkingData, unit by unit. First one row per specialty with its Unit_Total quote, then one
// row per row of the unit's fee table. Both kinds carry the unit's id and name.
void TfrmPrintReport::FillUnitFeeList() {
  MemTable& d = *WorkingData;
  d.ClearFields();
  d.AddField("MonGUID", FieldType::String, 255);
  d.AddField("MonName", FieldType::String, 255);
  d.AddField("Name", FieldType::String, 255);
  d.AddField("SumPrice", FieldType::Float);
  d.AddField("MarkCode", FieldType::String, 255);
  d.AddField("BZ", FieldType::String, 255);
  TreeList& qf = RequireGrid(*this, "TreeList_QF");
  TreeList& mfee = RequireGrid(*this, "TreeList_MFee");
  {
    BinderGrid binder(*Child);
    for (TProjectNode* unit : UnitNodes(*Child)) {
      const std::string monId = unit->unit->UnitId, monName = unit->unit->UnitName;
      for (TProjectNode* sp : SpecialtyNodes(unit)) {
        const size_t r = d.Append();
        d.Set(r, "MonGUID", Value(monId));
        d.Set(r, "MonName", Value(monName));
        d.Set(r, "Name", Value(sp->specialty->SpecialtyName));
        // Specialties and the unit use different grids, so the binder is switched each time before
        // loading.
        binder.Attach(&qf);
        LoadSpecialty(*Child, sp, qf);
        const FieldCols c(*this, qf);
        const int markCol = c.Col("变量");
        for (const TreeListNode* row : RowsInTreeOrder(qf)) {
          // Only the first Unit_Total row counts. Without a 变量 column no row matches, and the
          // specialty's SumPrice stays empty.
          if (markCol < 0 || !SameText(CellText(*row, markCol), "Unit_Total")) continue;
          const std::string total = c.Cell(*row, "报价合计");
          if (!total.empty())
            SetFloat(d, r, "SumPrice", total,
                     RowWhere("专业工程费用表", sp->text, size_t(qf.AbsoluteIndex(row) + 1)));
          break;
        }
      }
      // Switches back to the unit fee grid after the specialties, because the binder still points
      // at the specialty grid.
      binder.Attach(&mfee);
      LoadUnit(*Child, unit, mfee);
      const FieldCols c(*this, mfee);
      size_t rowNo = 0;
      for (const TreeListNode* row : RowsInTreeOrder(mfee)) {
        ++rowNo;
        const size_t r = d.Append();
        d.Set(r, "MonGUID", Value(monId));
        d.Set(r, "MonName", Value(monName));
        d.Set(r, "Name", Value(c.Cell(*row, "内容")));
        const std::string total = c.Cell(*row, "报价合计");
        // A blank total is skipped, so the row keeps an empty SumPrice.
        if (!total.empty())
          SetFloat(d, r, "SumPrice", total, RowWhere("单位工程费用表", unit->text, rowNo));
        d.Set(r, "MarkCode", Value(c.Cell(*row, "变量")));
      }
    }
  }
  BindMainDataset();
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// Fee calculation
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillFeeCalculation() {
  // Single here has one row per specialty, not per unit, and is numbered across the whole project.
  // TX groups the special items of a specialty, and Fee holds the fee rows of each item.
  MemTable& single = AddDataset("Single");
  single.AddField("Id", FieldType::Integer);
  single.AddField("MonName", FieldType::String, 255);
  single.AddField("SingleName", FieldType::String, 255);
  MemTable& tx = AddDataset("TX");
  tx.AddField("Id", FieldType::Integer);
  tx.AddField("SingleId", FieldType::Integer);
  tx.AddField("Name", FieldType::String, 255);
  tx.AddField("Index", FieldType::String, 255);
  tx.AddField("Count", FieldType::Integer);
  // The unit and specialty names again on each special item: a template whose master band is TX
  // can head each specialty without a second level of detail.
  tx.AddField("MonName", FieldType::String, 255);
  tx.AddField("SingleName", FieldType::String, 255);
  MemTable& fee = AddDataset("Fee");
  fee.AddField("Id", FieldType::Integer);
  fee.AddField("TXId", FieldType::Integer);
  fee.AddField("Name", FieldType::String, 255);
  fee.AddField("JSJC", FieldType::String, 255);
  fee.AddField("Fee", FieldType::Float);
  fee.AddField("Price", FieldType::Float);
  fee.AddField("BZ", FieldType::String, 255);

  TreeList& grid = RequireGrid(*this, "TreeList_XFeeCal");
  // All three counters run across the whole project, so every Id is unique in its dataset.
  int singleNo = 0, txNo = 0, feeNo = 0;
  {
    BinderGrid binder(*Child);
    for (TProjectNode* unit : UnitNodes(*Child)) {
      for (TProjectNode* sp : SpecialtyNodes(unit)) {
        ++singleNo;
        const size_t s = single.Append();
        single.Set(s, "Id", Value(int32_t(singleNo)));
        single.Set(s, "MonName", Value(unit->unit->UnitName));
        single.Set(s, "SingleName", Value(sp->specialty->SpecialtyName));
        binder.Attach(&grid);
        LoadSpecialty(*Child, sp, grid);
        const FieldCols c(*this, grid);
        size_t rowNo = 0;
        for (const TreeListNode* row : RowsInTreeOrder(grid)) {
          ++rowNo;
          const std::string where = RowWhere("费用计算表", sp->text, rowNo);
          const std::string item = c.Cell(*row, "特项名称");
          // Looks for an item of the same name within this specialty only. The same name in
          // another specialty gets its own TX row. Locate returns a negative index when nothing
          // matches.
          int t = tx.Locate({"SingleId", "Name"}, {Value(int32_t(singleNo)), Value(item)});
          if (t < 0) {
            ++txNo;
            t = int(tx.Append());
            tx.Set(size_t(t), "Id", Value(int32_t(txNo)));
            tx.Set(size_t(t), "SingleId", Value(int32_t(singleNo)));
            tx.Set(size_t(t), "Name", Value(item));
            // Index and the names come from the first row of the item. Later rows of the same item
            // do not change them.
            tx.Set(size_t(t), "Index", Value(c.Cell(*row, "序号")));
            tx.Set(size_t(t), "Count", Value(int32_t(0)));
            tx.Set(size_t(t), "MonName", Value(unit->unit->UnitName));
            tx.Set(size_t(t), "SingleName", Value(sp->specialty->SpecialtyName));
          }
          ++feeNo;
          const size_t f = fee.Append();
          fee.Set(f, "Id", Value(int32_t(feeNo)));
          fee.Set(f, "TXId", tx.Get(size_t(t), "Id"));
          fee.Set(f, "Name", Value(c.Cell(*row, "费用名称")));
          fee.Set(f, "JSJC", Value(c.Cell(*row, "计算基础")));
          SetFloat(fee, f, "Fee", c.Cell(*row, "费率"), where);
          SetFloat(fee, f, "Price", c.Cell(*row, "金额"), where);
          fee.Set(f, "BZ", Value(c.Cell(*row, "备注")));
          // Rows with items X, X, Y give TX X a Count of 2 and Y a Count of 1, even when the X
          // rows are not adjacent.
          tx.Set(size_t(t), "Count", Value(int32_t(tx.Get(size_t(t), "Count").AsInt64() + 1)));
        }
      }
    }
  }
  BindMainDataset();
  RunReport(true);
  FreeDatasets();
}

// ---------------------------------------------------------------------------------------------
// Résumés, management staffing, bid letter
// ---------------------------------------------------------------------------------------------

namespace {

// Pairs a report variable name with the name of the résumé page control whose text fills it.
struct ResumeVar {
  const char* variable;
  const char* control;
};

// Kind 0 is the leader table, 1 the technical lead, and any other value the staffing table.
// RunResumeReport only lets 0 to 2 through.
const std::vector<ResumeVar>& ResumeVars(int kind) {
  static const std::vector<ResumeVar> leader = {{"姓名", "dxEdtPName"},
                                                {"性别", "dxEdtPSex"},
                                                {"年龄", "dxEdtPAge"},
                                                {"专业", "dxEdtPSubject"},
                                                {"资质等级", "dxEdtPGrade"},
                                                {"职称", "dxEdtPSchool"},
                                                {"学历", "dxEdtPEdu"},
                                                {"证书号", "dxEdtPLicenseNo"},
                                                {"身份证", "dxEdtPIDCard"},
                                                {"简历", "dxMemoPInfo"},
                                                {"参加工作时间", "dxEdtPStartTime"},
                                                {"从事技术负责人年限", "dxEdtPWorkTime"}};
  static const std::vector<ResumeVar> tech = {{"姓名", "dxEdtTName"},
                                              {"性别", "dxEdtTSex"},
                                              {"年龄", "dxEdtTAge"},
                                              {"专业", "dxEdtTSubject"},
                                              {"职称", "dxEdtTGrade"},
                                              {"毕业学校", "dxEdtTSchool"},
                                              {"学历", "dxEdtTEdu"},
                                              {"参加工作时间", "dxEdtTStartTime"},
                                              {"从事技术负责人年限", "dxEdtTWorkTime"},
                                              {"证书号", "dxEdtTLicenseNo"},
                                              {"身份证", "dxEdtTIDCard"},
                                              {"简历", "dxMemoTInfo"}};
  static const std::vector<ResumeVar> staffing = {
      {"项目_姓名", "dxEdtPName"},
      {"项目_性别", "dxEdtPSex"},
      {"项目_年龄", "dxEdtPAge"},
      {"项目_职称", "dxEdtPSchool"},
      {"项目_本岗年限", "dxEdtPWorkTime"},
      {"项目_证书号", "dxEdtPLicenseNo"},
      {"项目_身份证", "dxEdtPIDCard"},
      {"项目_备注", "dxMemoPReMark"},
      {"技术_姓名", "dxEdtTName"},
      {"技术_性别", "dxEdtTSex"},
      {"技术_年龄", "dxEdtTAge"},
      {"技术_职称", "dxEdtTGrade"},
      {"技术_学校", "dxEdtTSchool"},
      {"技术_本岗年限", "dxEdtTWorkTime"},
      {"技术_证书号", "dxEdtTLicenseNo"},
      {"技术_身份证", "dxEdtTIDCard"},
      {"技术_备注", "dxMemoTReMark"},
      {"施工员_姓名", "dxEdtBName"},
      {"施工员_性别", "dxEdtBSex"},
      {"施工员_年龄", "dxEdtBAge"},
      {"施工员_职称", "dxEdtBGrade"},
      {"施工员_学校", "dxEdtBSchool"},
      {"施工员_本岗年限", "dxEdtBWorkTime"},
      {"施工员_证书号", "dxEdtBLicenseNo"},
      {"施工员_身份证", "dxEdtBIDCard"},
      {"施工员_简历", "dxMemoBInfo"},
      {"质量员_姓名", "dxEdtQName"},
      {"质量员_性别", "dxEdtQSex"},
      {"质量员_年龄", "dxEdtQAge"},
      {"质量员_职称", "dxEdtQGrade"},
      {"质量员_学校", "dxEdtQSchool"},
      {"质量员_本岗年限", "dxEdtQWorkTime"},
      {"质量员_证书号", "dxEdtQLicenseNo"},
      {"质量员_身份证", "dxEdtQIDCard"},
      {"质量员_简历", "dxMemoQInfo"},
      {"安全员_姓名", "dxEdtSName"},
      {"安全员_性别", "dxEdtSSex"},
      {"安全员_年龄", "dxEdtSAge"},
      {"安全员_职称", "dxEdtSGrade"},
      {"安全员_学校", "dxEdtSSchool"},
      {"安全员_本岗年限", "dxEdtSWorkTime"},
      {"安全员_证书号", "dxEdtSLicenseNo"},
      // Existing templates know the safety officer's ID card by this name; ours by the next.
      {"施安全员_身份证", "dxEdtSIDCard"},
      {"安全员_身份证", "dxEdtSIDCard"},
      {"安全员_简历", "dxMemoSInfo"}};
  return kind == 0 ? leader : kind == 1 ? tech : staffing;
}

// The text a résumé page's control shows, read from the session's résumé record of its sheet.
// Memo lines are kept as line feeds.
std::string ResumeControlText(const TProjectSession& s, std::string_view control) {
  for (const TResumeSheet& sheet : ResumeSheets()) {
    for (const TResumeFieldLayout& f : ResumeLayout()) {
      if (ResumeControlName(sheet.kind, f) != control) continue;
      // Records are indexed by the sheet kind, so ResumeRecords must have an entry for every sheet
      // kind.
      const TResumeFields fields =
          ResumeFieldsFromRecord(sheet.kind, s.ResumeRecords[size_t(sheet.kind)]);
      // f.field is a pointer to member, picking this layout entry's string out of the decoded
      // fields.
      std::string text = fields.*(f.field);
      std::string out;
      for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
      return out;
    }
  }
  return {};
}

}  // namespace

void TfrmPrintReport::RunResumeReport(int Kind) {
  // Any kind outside 0 to 2 stops the build before any variable is set.
  if (Kind < 0 || Kind > 2) throw EReportBuildError("报表数据错误：未知的简历类型");
  // Drops the variables of an earlier run, so no stale name or résumé value reaches this report.
  ClearVariables();
  // Variables are values: a name or résumé text with quotes prints as it is.
  SetVariable("Prj_ProjectName", ProjectName());
  // Two variable names can share one control, as the safety officer's ID card does. Both then get
  // the same text.
  for (const ResumeVar& v : ResumeVars(Kind))
    SetVariable(v.variable, ResumeControlText(*Child, v.control));
  RunReport(false);
}

void TfrmPrintReport::RunBidLetter() {
  // The setting is trimmed and parsed as an integer. A missing setting falls back to "0", and a
  // non-integer also gives 0, so "  2 " passes as "2" and "x" as "0".
  int64_t n = 0;
  if (!TryStrToInt(TrimWhitespace(ConfigValue("Other", "SetReportTbh", "0")), n)) n = 0;
  ClearVariables();
  SetVariable("Prj_ProjectName", ProjectName());
  SetVariable("ReSetReport", std::to_string(n));
  // Set before RunReport so that code running during the report can tell a bid letter is printing.
  BidLetterRunning = true;
  RunReport(false);
}

}  // namespace tl::reports
