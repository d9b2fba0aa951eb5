// Report data builders: insert pages and summaries.
//
// Each builder fills the run's working dataset from the project session and (except the
// insert page, whose run follows in RunInsertPageReport) ends with RunReport(true).
//
// Two rules hold for every builder here:
// - A report shows the project, not the window: grids are walked row by row in tree order
//   (collapsed rows included), and before a node is loaded for a report the grid the builder
//   reads is emptied, so a node whose file cannot be loaded adds its blank rows instead of the
//   rows of the node loaded before it.
// - Amounts that are added or compared are read from the cells' values, never from their
//   display text (a shown "1,234.50" is still 1234.5).
//
// One file on purpose: the builders share the tree walks and amount readers of the nameless
// namespaces below, and the two rules above hold for all of them.
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/reports/print_report.h"

namespace tl::reports {

namespace {

constexpr int kStringWidth = 255;

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// The pieces of a ";"-separated list, trimmed; empty pieces (the ";" the settings dialog writes
// after every caption) name no column and are left out.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string piece = TrimWhitespace(text.substr(start, end - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = end + 1;
  }
  return out;
}

bool InList(const std::vector<std::string>& list, std::string_view caption) {
  for (const std::string& s : list)
    if (SameText(s, caption)) return true;
  return false;
}

// A settings text as an integer, 0 when it is none.
int SettingInt(const std::string& text) {
  int64_t v = 0;
  if (!TryStrToInt(TrimWhitespace(text), v)) return 0;
  return int(v);
}

bool SettingBool(const std::string& text) {
  std::string t = TrimWhitespace(text);
  if (t.empty()) return false;
  if (SameText(t, "true") || SameText(t, "yes")) return true;
  int64_t v = 0;
  return TryStrToInt(t, v) && v != 0;
}

// A cell's value as a number (0 when empty or not numeric).
double CellNumber(const TreeListNode& row, int col) {
  if (col < 0) return 0;
  const Value& v = row.Get(size_t(col));
  double d = 0;
  if (v.IsEmptyOrNull()) return 0;
  if (v.TryAsDouble(d)) return d;
  double t = 0;
  return TryStrToFloat(TrimWhitespace(v.AsText()), t) ? t : 0;
}

bool CellIsNumber(const TreeListNode& row, int col, double& out) {
  out = 0;
  if (col < 0) return false;
  const Value& v = row.Get(size_t(col));
  if (v.IsEmptyOrNull()) return false;
  if (v.kind() != Value::Kind::Text && v.TryAsDouble(out)) return true;
  return TryStrToFloat(TrimWhitespace(v.AsText()), out);
}

// Stores a text into a field; a value the field cannot take is skipped.
void SetIfFits(MemTable& t, size_t row, int field, const std::string& text) {
  if (field < 0 || text.empty()) return;
  try {
    t.Set(row, field, Value(text));
  } catch (const std::exception&) {
  }
}

void SetCommonFields(MemTable& t, size_t row, const std::string& UnitName, const std::string& MonId,
                     const std::string& SpecialtyName, const std::string& SpecialtyId,
                     int ProfessionIndex) {
  t.Set(row, "单位工程", Value(UnitName));
  t.Set(row, "MonGUID", Value(MonId));
  t.Set(row, "专业工程", Value(SpecialtyName));
  t.Set(row, "UnitGUID", Value(SpecialtyId));
  t.Set(row, "专业工程类型", Value(int32_t(ProfessionIndex)));
}

bool IsInstallation(int professionIndex) {
  return professionIndex == 3 || professionIndex == 5;
}

bool IsUnitGrid(std::string_view name) {
  for (const char* g : {"TreeList_MStdFee", "TreeList_MFee", "TreeList_MOther", "TreeList_MLimited",
                        "TreeList_MCLLimited", "TreeList_MUnitLimited", "TreeList_MRGLimited",
                        "TreeList_MServerFee"})
    if (SameText(name, g)) return true;
  return false;
}

bool IsBillGridName(std::string_view name) {
  return SameText(name, "TreeList_Section") || SameText(name, "TreeList_AllMeasure_Tec") ||
         SameText(name, "TreeList_Unit_Measure_Tec");
}

bool IsResourceGrid(std::string_view name) {
  for (const char* g :
       {"TreeList_Unit_WorkerPrice", "TreeList_Unit_C", "TreeList_Unit_J", "TreeList_Unit_JG"})
    if (SameText(name, g)) return true;
  return false;
}

FieldType FieldTypeOfTag(int tag, int& size) {
  switch (tag) {
    case 0:
      size = kStringWidth;
      return FieldType::String;
    case 1:
      size = 0;
      return FieldType::Integer;
    case 2:
      size = 0;
      return FieldType::Float;
    case 3:
      size = 50;
      return FieldType::String;
    default:
      size = 2047;
      return FieldType::String;
  }
}

// One field per grid column, in column order, so field i holds column i. A column without a
// caption, or whose caption another column already took, still gets a field (named after its
// place) so the places keep matching.
void AddColumnFields(MemTable& t, const TreeList& grid, bool typed) {
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    const TreeListColumn& c = grid.Column(i);
    std::string name = c.caption;
    if (name.empty() || t.FieldIndex(name) >= 0) {
      const std::string base = (name.empty() ? std::string("Column") : name) + "_";
      name = base + std::to_string(i + 1);
      for (int k = 2; t.FieldIndex(name) >= 0; ++k)
        name = base + std::to_string(i + 1) + "_" + std::to_string(k);
    }
    int size = kStringWidth;
    FieldType type = typed ? FieldTypeOfTag(c.typeTag, size) : FieldType::String;
    t.AddField(name, type, size);
  }
}

// Copies every non-empty cell of a row into the field of the same place; cells a field cannot
// take are left out.
void CopyRowCells(MemTable& t, size_t record, const TreeListNode& row, size_t columns) {
  for (size_t i = 0; i < columns && i < t.FieldCount(); ++i)
    SetIfFits(t, record, int(i), TfrmPrintReport::CellText(row, int(i)));
}

// The first row (tree order) whose cell in `col` equals `text` ignoring ASCII case.
const TreeListNode* FindRow(const std::vector<const TreeListNode*>& rows, int col,
                            std::string_view text) {
  if (col < 0) return nullptr;
  for (const TreeListNode* r : rows)
    if (SameText(TrimWhitespace(TfrmPrintReport::CellText(*r, col)), text)) return r;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------------

namespace {

// Column of a record field in a grid, trying each of its caption's names in turn.
int FieldColumn(const TfrmPrintReport& f, const TreeList& grid,
                std::initializer_list<const char*> captions) {
  for (const char* c : captions) {
    int col = f.ColumnOfField(grid, c);
    if (col >= 0 && size_t(col) < grid.ColumnCount()) return col;
  }
  return -1;
}

// The tree level whose node loads fill a grid (0 whole project, 1 unit, 2 specialty; -1 none).
int GridLevel(std::string_view name) {
  for (const TGridInfo& g : ProjectGrids())
    if (SameText(name, g.name)) return g.level;
  return -1;
}

// Loads a specialty for a report with the read grid emptied first (see the file comment). Only
// a grid the load refills is emptied: a whole-project grid read in a specialty loop keeps its
// rows.
void LoadSpecialty(TfrmPrintReport& f, TProjectNode* specialty, TreeList* readGrid, bool all,
                   bool sectionOnly) {
  if (readGrid && GridLevel(readGrid->name) == 2) readGrid->Clear();
  if (sectionOnly)
    f.Child->LoadSectionList(specialty);
  else
    f.Child->LoadSingleNode(specialty, all);
}

void LoadUnit(TfrmPrintReport& f, TProjectNode* unit, TreeList* readGrid) {
  if (readGrid && GridLevel(readGrid->name) == 1) readGrid->Clear();
  f.Child->LoadMonomialNode(unit);
}

std::vector<TProjectNode*> Units(const TfrmPrintReport& f) {
  std::vector<TProjectNode*> out;
  if (!f.Child || !f.Child->Tree.Root()) return out;
  for (auto& u : f.Child->Tree.Root()->children)
    if (u->level == 1 && u->unit) out.push_back(u.get());
  return out;
}

std::vector<TProjectNode*> Specialties(TProjectNode* unit) {
  std::vector<TProjectNode*> out;
  for (auto& s : unit->children)
    if (s->level == 2 && s->specialty) out.push_back(s.get());
  return out;
}

const std::string& UnitId(const TProjectNode* unit) {
  return unit->unit->UnitId;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The insert page
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::RunInsertPageReport() {
  FillInsertPage();
  RunReport(true);
}

void TfrmPrintReport::FillInsertPage() {
  const std::string DataSourceName = TrimWhitespace(ReadReportSetting("插页", "数据源"));
  if (DataSourceName.empty()) return;  // the report runs without a main dataset
  BindMainDataset();
  TreeList* grid = Grid(DataSourceName);
  if (!grid || !WorkingData) return;

  MemTable& data = *WorkingData;
  AddColumnFields(data, *grid, true);
  const bool loop = SettingBool(ReadReportSetting("循环", "专业工程"));
  auto addOnce = [&](const char* name, FieldType type, int size) {
    if (data.FieldIndex(name) < 0) data.AddField(name, type, size);
  };
  if (loop) {
    addOnce("单位工程", FieldType::String, kStringWidth);
    addOnce("MonGUID", FieldType::String, kStringWidth);
    addOnce("专业工程", FieldType::String, kStringWidth);
    addOnce("UnitGUID", FieldType::String, kStringWidth);
    addOnce("专业工程类型", FieldType::Integer, 0);
  }
  if (IsBillGridName(grid->name) && data.FieldIndex("GBQD") < 0)
    data.AddField("GBQD", FieldType::Integer);

  if (!Contains(ReportName, "单位工程投标报价汇总表") &&
      !Contains(ReportName, "专业工程投标报价汇总表") &&
      (Contains(ReportName, "工程项目报价汇总表") || Contains(ReportName, "投标报价汇总表") ||
       Contains(ReportName, "工程项目投标价汇总表"))) {
    FillProjectSummary(*grid, data);
    return;
  }

  if (!loop) {
    AppendGridRows(*grid, "", "", "", "", 0);
    return;
  }
  const bool unitGrid = IsUnitGrid(grid->name);
  const bool sectionGrid = SameText(grid->name, "TreeList_Section");
  for (TProjectNode* unit : Units(*this)) {
    if (unitGrid) {
      LoadUnit(*this, unit, grid);
      AppendGridRows(*grid, unit->text, UnitId(unit), "", "", 0);
      continue;
    }
    for (TProjectNode* sp : Specialties(unit)) {
      if (!PassesSelectedIds(*sp) || !PassesTypeFilter(*sp)) continue;
      LoadSpecialty(*this, sp, grid, true, sectionGrid);
      AppendGridRows(*grid, unit->text, UnitId(unit), sp->text, sp->specialty->FileId,
                     sp->specialty->SpecialtyType);
    }
  }
}

void TfrmPrintReport::AppendGridRows(const TreeList& grid, const std::string& UnitName,
                                     const std::string& MonId, const std::string& SpecialtyName,
                                     const std::string& SpecialtyId, int ProfessionIndex) {
  if (grid.Count() == 0) {
    AppendBlankRows(UnitName, MonId, SpecialtyName, SpecialtyId, ProfessionIndex);
    return;
  }
  MemTable& data = *WorkingData;
  const int gbqd = IsBillGridName(grid.name) ? data.FieldIndex("GBQD") : -1;
  const int typeCol = gbqd >= 0 ? ColumnOfField(grid, "类型") : -1;
  int Counter = 0;
  for (const TreeListNode* row : RowsInTreeOrder(grid)) {
    const size_t r = data.Append();
    CopyRowCells(data, r, *row, grid.ColumnCount());
    if (!UnitName.empty() && data.FieldIndex("单位工程") >= 0)
      SetCommonFields(data, r, UnitName, MonId, SpecialtyName, SpecialtyId, ProfessionIndex);
    if (gbqd >= 0) {
      const std::string type = TrimWhitespace(CellText(*row, typeCol));
      if (type == "8" || type == "9") ++Counter;
      data.Set(r, gbqd, Value(int32_t(Counter)));
    }
  }
}

void TfrmPrintReport::AppendBlankRows(const std::string& UnitName, const std::string& MonId,
                                      const std::string& SpecialtyName,
                                      const std::string& SpecialtyId, int ProfessionIndex) {
  const int n = SettingInt(ReadReportSetting("空行", "行数"));
  MemTable& data = *WorkingData;
  for (int i = 0; i < n; ++i) {
    const size_t r = data.Append();
    if (!UnitName.empty() && data.FieldIndex("单位工程") >= 0)
      SetCommonFields(data, r, UnitName, MonId, SpecialtyName, SpecialtyId, ProfessionIndex);
  }
}

// ---------------------------------------------------------------------------------------------
// The whole-project summary
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillProjectSummary(const TreeList& grid, MemTable& DataSet) {
  // The cells are read through the whole-project fee grid's column slots.
  const TreeList* wp = Grid("TreeList_WorkPrjInfo");
  const TreeList& slotsGrid = wp ? *wp : grid;
  const int varCol = FieldColumn(*this, slotsGrid, {"变量"});
  const int guidCol = FieldColumn(*this, slotsGrid, {"GUID"});
  const std::vector<const TreeListNode*> rows = RowsInTreeOrder(grid);
  size_t mon = rows.size();
  for (size_t i = 0; i < rows.size() && varCol >= 0; ++i)
    if (SameText(TrimWhitespace(CellText(*rows[i], varCol)), "Prj_Mon_Total")) {
      mon = i;
      break;
    }
  auto copy = [&](const TreeListNode& row) {
    const size_t r = DataSet.Append();
    CopyRowCells(DataSet, r, row, grid.ColumnCount());
    // A unit's row is followed by its specialties.
    AppendUnitSpecialtyRows(TrimWhitespace(CellText(row, guidCol)));
  };
  // The rows print in the grid's order from the units' sum on, then the rows above it, which
  // close the summary (a 工程总价 a layout shows first). Unit rows above the sum (the shipped
  // layout lists its units before the rows that add them up) keep their place in front of it:
  // the units, then their totals.
  auto isUnit = [&](const TreeListNode& row) {
    return !TrimWhitespace(CellText(row, guidCol)).empty();
  };
  for (size_t i = 0; i < mon; ++i)
    if (isUnit(*rows[i])) copy(*rows[i]);
  for (size_t i = mon; i < rows.size(); ++i) copy(*rows[i]);
  for (size_t i = 0; i < mon; ++i)
    if (!isUnit(*rows[i])) copy(*rows[i]);
}

void TfrmPrintReport::AppendUnitSpecialtyRows(const std::string& UnitId) {
  if (UnitId.empty() || !WorkingData) return;
  const TreeList* qfShape = Grid("TreeList_QF");
  const TreeList* wp = Grid("TreeList_WorkPrjInfo");
  if (!qfShape || !wp) return;
  TProjectNode* unit = nullptr;
  for (TProjectNode* u : Units(*this))
    if (u->unit->UnitId == UnitId) {
      unit = u;
      break;
    }
  if (!unit) return;

  // A grid of the fee table's shape that the specialties' fee tables are read into, so the
  // window's own fee grid is left as it is.
  TreeList fee(qfShape->name);
  for (size_t i = 0; i < qfShape->ColumnCount(); ++i) fee.AddColumn(qfShape->Column(i));
  const int qVar = FieldColumn(*this, fee, {"变量"});
  const int qTotal = FieldColumn(*this, fee, {"报价合计", "合计报价"});
  const int qRemark = FieldColumn(*this, fee, {"备注", "说明"});

  MemTable& data = *WorkingData;
  auto wpCol = [&](std::initializer_list<const char*> names) {
    int c = FieldColumn(*this, *wp, names);
    return c >= 0 && size_t(c) < data.FieldCount() ? c : -1;
  };
  // Record fields copied from the total row into the same record field of the summary. (The
  // slot after 计算结果 holds a field no layout binds to a column, so there is none to copy.)
  struct SameField {
    int from, to;
  };
  std::vector<SameField> same;
  for (const char* name : {"计算结果", "计算公式", "费率", "变量", "GUID", "FlagLock"}) {
    const int to = wpCol({name});
    const int from = FieldColumn(*this, fee, {name});
    if (to >= 0 && from >= 0) same.push_back({from, to});
  }
  const int cName = wpCol({"内容"});
  const int cPrice = wpCol({"单栋报价", "单价"});
  const int cLabour = wpCol({"人工费"});
  const int cMachine = wpCol({"机械费"});
  const int cInstall = wpCol({"安装人工费"});
  const int cCount = wpCol({"相同栋数", "相同工程数"});
  const int cRemark = wpCol({"备注", "说明"});
  const int cSum = wpCol({"合计报价", "报价合计"});

  for (TProjectNode* sp : Specialties(unit)) {
    const std::string path = Child->GetNodeFileName(sp);
    if (path.empty()) continue;
    TLHSingleFile file;
    file.AssignColumns(Child->Slots().SingleFileColumns());
    file.SetFileName(path);
    fee.Clear();
    if (!file.ReadDirectory()) continue;
    file.QF.LoadToTreeList(fee);
    const std::vector<const TreeListNode*> rows = RowsInTreeOrder(fee);
    auto amount = [&](const char* var) {
      const TreeListNode* r = FindRow(rows, qVar, var);
      return r ? CellNumber(*r, qTotal) : 0.0;
    };
    const double Labour = amount("Unit_Section_WorkFee") + amount("Unit_Tec_WorkFee");
    const double Machine = amount("Unit_Section_MachineFee") + amount("Unit_Tec_MachineFee");
    const TreeListNode* total = FindRow(rows, qVar, "Unit_Total");
    const int pi = sp->specialty->SpecialtyType;

    const size_t r = data.Append();
    auto copyCell = [&](int from, int to) {
      if (total && from >= 0 && to >= 0) SetIfFits(data, r, to, CellText(*total, from));
    };
    for (const SameField& s : same) copyCell(s.from, s.to);
    SetIfFits(data, r, cName, sp->text);
    copyCell(qTotal, cPrice);
    auto setNumber = [&](int col, double v) {
      if (col < 0) return;
      try {
        data.Set(r, col, Value(v));
      } catch (const std::exception&) {
      }
    };
    if (!IsInstallation(pi)) {
      setNumber(cLabour, Labour);
      setNumber(cMachine, Machine);
    } else {
      setNumber(cInstall, Labour);
    }
    if (cCount >= 0) {
      try {
        data.Set(r, cCount, Value(int32_t(sp->specialty->SameCount)));
      } catch (const std::exception&) {
      }
    }
    copyCell(qRemark, cRemark);
    if (cPrice >= 0 && cSum >= 0 && !data.IsNull(r, cPrice)) {
      double price = 0;
      if (data.Get(r, cPrice).TryAsDouble(price) ||
          TryStrToFloat(TrimWhitespace(data.Text(r, cPrice)), price))
        setNumber(cSum, price * sp->specialty->SameCount);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The unit quotation summary
// ---------------------------------------------------------------------------------------------

bool TfrmPrintReport::HasPairedSpecialties() const {
  const std::vector<TProjectNode*> units = Units(*this);
  if (units.empty()) return false;
  int A = 0, B = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const std::vector<TProjectNode*> sp = Specialties(units[i]);
    if (sp.size() != 2) return false;
    const int a = sp[0]->specialty->SpecialtyType, b = sp[1]->specialty->SpecialtyType;
    if (i == 0) {
      A = a;
      B = b;
      const bool pair = (a != b) && ((a == 3 && b == 4) || (a == 4 && b == 3) ||
                                     (a == 5 && b == 4) || (a == 4 && b == 5));
      if (!pair) return false;
    } else if (a != A || b != B) {
      return false;
    }
  }
  return true;
}

void TfrmPrintReport::FillUnitQuoteSummary() {
  BindMainDataset();
  MemTable& data = *WorkingData;
  for (const char* f : {"序号", "内容", "报价合计", "单位工程", "MonGUID", "专业工程", "UnitGUID",
                        "金额1", "金额2"})
    data.AddField(f, FieldType::String, kStringWidth);
  TreeList* qf = Grid("TreeList_QF");
  if (qf) {
    const int cNo = FieldColumn(*this, *qf, {"编号", "序号"});
    const int cName = FieldColumn(*this, *qf, {"内容"});
    const int cTotal = FieldColumn(*this, *qf, {"报价合计", "合计报价"});
    auto base = [&](size_t r, const TreeListNode& row, TProjectNode* unit, TProjectNode* sp) {
      data.Set(r, "序号", Value(CellText(row, cNo)));
      data.Set(r, "内容", Value(CellText(row, cName)));
      data.Set(r, "单位工程", Value(unit->text));
      data.Set(r, "MonGUID", Value(UnitId(unit)));
      data.Set(r, "专业工程", Value(sp->text));
      data.Set(r, "UnitGUID", Value(sp->specialty->FileId));
    };
    if (HasPairedSpecialties()) {
      for (TProjectNode* unit : Units(*this)) {
        const std::vector<TProjectNode*> sp = Specialties(unit);
        LoadSpecialty(*this, sp[0], qf, false, false);
        const size_t first = data.RowCount();
        std::vector<double> firstAmounts;
        for (const TreeListNode* row : RowsInTreeOrder(*qf)) {
          const size_t r = data.Append();
          base(r, *row, unit, sp[0]);
          data.Set(r, "金额1", Value(CellText(*row, cTotal)));
          firstAmounts.push_back(CellNumber(*row, cTotal));
        }
        const size_t end = data.RowCount();
        LoadSpecialty(*this, sp[1], qf, false, false);
        size_t r = first;
        // The second specialty's lines pair with the first's by place; lines beyond the
        // first's count have no record to go to and are left out.
        for (const TreeListNode* row : RowsInTreeOrder(*qf)) {
          if (r >= end) break;
          data.Set(r, "金额2", Value(CellText(*row, cTotal)));
          const double a1 = firstAmounts[r - first];
          const double a2 = CellNumber(*row, cTotal);
          if (std::fabs(a1 + a2) > 0.00001) data.Set(r, "报价合计", Value(FloatToStr(a1 + a2)));
          ++r;
        }
      }
    } else {
      for (TProjectNode* unit : Units(*this))
        for (TProjectNode* sp : Specialties(unit)) {
          LoadSpecialty(*this, sp, qf, false, false);
          for (const TreeListNode* row : RowsInTreeOrder(*qf)) {
            const size_t r = data.Append();
            base(r, *row, unit, sp);
            data.Set(r, "报价合计", Value(CellText(*row, cTotal)));
          }
        }
    }
  }
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// Measure listings
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillMeasureListing() {
  BindMainDataset();
  MemTable& data = *WorkingData;
  data.AddField("序号", FieldType::String, kStringWidth);
  data.AddField("名称", FieldType::String, 2048);
  for (const char* f : {"合计", "单位工程", "MonGUID", "专业工程", "UnitGUID"})
    data.AddField(f, FieldType::String, kStringWidth);
  TreeList* tec = Grid("TreeList_Unit_Measure_Tec");
  TreeList* org = Grid("TreeList_Unit_Measure_Org");
  for (TProjectNode* unit : Units(*this))
    for (TProjectNode* sp : Specialties(unit)) {
      if (tec) tec->Clear();
      if (org) org->Clear();
      Child->LoadSingleNode(sp, false);
      auto add = [&](const std::string& no, const std::string& name, const std::string& sum) {
        const size_t r = data.Append();
        data.Set(r, "序号", Value(no));
        data.Set(r, "名称", Value(name));
        if (!sum.empty()) data.Set(r, "合计", Value(sum));
        data.Set(r, "单位工程", Value(unit->text));
        data.Set(r, "MonGUID", Value(UnitId(unit)));
        data.Set(r, "专业工程", Value(sp->text));
        data.Set(r, "UnitGUID", Value(sp->specialty->FileId));
      };
      add("一", "技术措施", "");
      int Number = 1;
      if (tec) {
        const int cType = FieldColumn(*this, *tec, {"类型"});
        const int cName = FieldColumn(*this, *tec, {"项目名称"});
        const int cSum = FieldColumn(*this, *tec, {"金额"});
        for (const TreeListNode* row : RowsInTreeOrder(*tec)) {
          int64_t type = -1;
          if (!TryStrToInt(TrimWhitespace(CellText(*row, cType)), type)) type = -1;
          if (type != 8 && type != 9) continue;
          add(std::to_string(Number++), CellText(*row, cName), CellText(*row, cSum));
        }
      }
      add("二", "组织措施", "");
      if (org) {
        const int cName = FieldColumn(*this, *org, {"项目名称"});
        const int cSum = FieldColumn(*this, *org, {"金额"});
        for (const TreeListNode* row : RowsInTreeOrder(*org))
          add(std::to_string(Number++), CellText(*row, cName), CellText(*row, cSum));
      }
    }
  RunReport(true);
}

void TfrmPrintReport::FillOrgMeasureList() {
  BindMainDataset();
  MemTable& data = *WorkingData;
  data.AddField("序号", FieldType::String, kStringWidth);
  data.AddField("项目名称", FieldType::String, 2048);
  data.AddField("计算基础", FieldType::String, 2048);
  for (const char* f : {"变量", "费率", "金额"}) data.AddField(f, FieldType::String, kStringWidth);
  data.AddField("合计", FieldType::Float);
  for (const char* f : {"单位工程", "MonGUID", "专业工程", "UnitGUID"})
    data.AddField(f, FieldType::String, kStringWidth);
  TreeList* org = Grid("TreeList_Unit_Measure_Org");
  for (TProjectNode* unit : Units(*this))
    for (TProjectNode* sp : Specialties(unit)) {
      if (!PassesSelectedIds(*sp)) continue;
      LoadSpecialty(*this, sp, org, false, false);
      if (!org) continue;
      const int cNo = FieldColumn(*this, *org, {"序号"});
      const int cName = FieldColumn(*this, *org, {"项目名称"});
      const int cBase = FieldColumn(*this, *org, {"计算公式"});
      const int cVar = FieldColumn(*this, *org, {"变量"});
      const int cRate = FieldColumn(*this, *org, {"费率"});
      const int cSum = FieldColumn(*this, *org, {"金额"});
      const std::vector<const TreeListNode*> rows = RowsInTreeOrder(*org);
      double Total = 0;
      for (const TreeListNode* row : rows) {
        if (cSum < 0 || row->Get(size_t(cSum)).IsEmptyOrNull() ||
            TrimWhitespace(CellText(*row, cSum)).empty())
          continue;
        double v = 0;
        if (!CellIsNumber(*row, cSum, v))
          throw EReportBuildError("施工组织措施项目清单：" + unit->text + " / " + sp->text +
                                  " 的金额“" + CellText(*row, cSum) + "”不是数字");
        Total += v;
      }
      for (const TreeListNode* row : rows) {
        const size_t r = data.Append();
        data.Set(r, "序号", Value(CellText(*row, cNo)));
        data.Set(r, "项目名称", Value(CellText(*row, cName)));
        data.Set(r, "计算基础", Value(CellText(*row, cBase)));
        data.Set(r, "变量", Value(CellText(*row, cVar)));
        data.Set(r, "费率", Value(CellText(*row, cRate)));
        data.Set(r, "金额", Value(CellText(*row, cSum)));
        data.Set(r, "合计", Value(Total));
        data.Set(r, "单位工程", Value(unit->text));
        data.Set(r, "MonGUID", Value(UnitId(unit)));
        data.Set(r, "专业工程", Value(sp->text));
        data.Set(r, "UnitGUID", Value(sp->specialty->FileId));
      }
    }
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// The summary print (report type 4)
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillSummaryPrint(const std::string& KeyFields, const std::string& SumFields,
                                       const std::string& EmptyFields) {
  const std::string DataSourceName = TrimWhitespace(ReadReportSetting("插页", "数据源"));
  if (DataSourceName.empty()) return;  // no main dataset: the report is not run
  TreeList* grid = Grid(DataSourceName);
  if (!grid || !WorkingData) return;
  BindMainDataset();

  const std::vector<std::string> keyList = SplitList(TrimWhitespace(KeyFields));
  const std::vector<std::string> sumList = SplitList(SumFields);
  const std::vector<std::string> emptyList = SplitList(EmptyFields);
  MemTable& data = *WorkingData;
  AddColumnFields(data, *grid, false);
  // Caption -> column, for the captions each list names (the first column of a caption).
  std::map<std::string, int> SumMap, EmptyMap;
  std::vector<std::pair<std::string, int>> KeyMap;  // in column order
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  };
  for (size_t c = 0; c < grid->ColumnCount(); ++c) {
    const std::string& cap = grid->Column(c).caption;
    if (InList(sumList, cap)) SumMap.emplace(upper(cap), int(c));
    if (InList(emptyList, cap)) EmptyMap.emplace(upper(cap), int(c));
    if (InList(keyList, cap)) {
      bool have = false;
      for (auto& k : KeyMap) have = have || SameText(k.first, cap);
      if (!have) KeyMap.push_back({cap, int(c)});
    }
  }
  auto keyColumn = [&](std::string_view caption) {
    for (auto& k : KeyMap)
      if (SameText(k.first, caption)) return k.second;
    return -1;
  };

  auto IsEmptyRow = [&](const TreeListNode& row) {
    if (emptyList.empty()) return false;
    for (auto& [cap, c] : EmptyMap)
      if (c >= 0 && !TrimWhitespace(CellText(row, c)).empty()) return false;
    return true;
  };
  auto fill = [&](size_t r, const TreeListNode& row) {
    CopyRowCells(data, r, row, grid->ColumnCount());
  };
  auto AppendRowCopy = [&](const TreeListNode& row) { fill(data.Append(), row); };
  auto InsertRowCopy = [&](size_t before, const TreeListNode& row) {
    data.Insert(before);
    fill(before, row);
  };
  auto AddSumFields = [&](size_t r, const TreeListNode& row) {
    for (auto& [cap, c] : SumMap) {
      if (size_t(c) >= data.FieldCount()) continue;
      double have = 0;
      if (!TryStrToFloat(TrimWhitespace(data.Text(r, c)), have)) have = 0;
      data.Set(r, c, Value(FloatToStr(have + CellNumber(row, c))));
    }
  };

  // The keyed fee sections of the labour-provisional grid: rows between a "…Begin" key and its
  // total are gathered before the total of the first specialty that had them.
  const bool keyedSection = !keyList.empty() && SameText(grid->name, "TreeList_SRGLimited");
  std::string keyName = TrimWhitespace(KeyFields);
  while (!keyName.empty() && keyName.back() == ';')
    keyName = TrimWhitespace(keyName.substr(0, keyName.size() - 1));
  const int K = keyedSection ? keyColumn(keyName) : -1;
  const int keyField = K >= 0 && size_t(K) < data.FieldCount() ? K : -1;
  auto findByKey = [&](const std::string& value) -> int {
    if (keyField < 0) return -1;
    for (size_t r = 0; r < data.RowCount(); ++r)
      if (data.Text(r, keyField) == value) return int(r);
    return -1;
  };
  static const std::map<std::string, std::string> kSectionTotal = {
      {"Unit_WorkFeeBegin", "Unit_WorkFeeTotal"},
      {"Unit_MaterialFeeBegin", "Unit_MaterialFeeTotal"},
      {"Unit_MachineFeeBegin", "Unit_MachineFeeTotal"}};

  const bool resourceGrid = IsResourceGrid(grid->name);
  bool RowEmpty = false;
  for (TProjectNode* unit : Units(*this))
    for (TProjectNode* sp : Specialties(unit)) {
      if (!PassesSelectedIds(*sp)) continue;
      // The resource grids load only with the price tables; asked for here, so the summary
      // does not depend on whether the window shows their page.
      LoadSpecialty(*this, sp, grid, resourceGrid, false);
      RowEmpty = true;
      std::string Section;  // the total key of the section the rows belong to
      for (const TreeListNode* rowp : RowsInTreeOrder(*grid)) {
        const TreeListNode& row = *rowp;
        try {
          if (keyedSection) {
            if (K >= 0) {
              const std::string Key = TrimWhitespace(CellText(row, K));
              bool done = false;
              auto begin = kSectionTotal.find(Key);
              if (begin != kSectionTotal.end()) Section = begin->second;
              const bool grandTotal = Key == "Unit_Sum_Total";
              if (grandTotal) {
                const int at = findByKey("Unit_Sum_Total");
                if (at >= 0) {
                  AddSumFields(size_t(at), row);
                  done = true;
                }
              }
              // The grand total closes the table: the first one is appended after everything,
              // never slipped into the section that happens to be open.
              if (!done && !grandTotal && !Section.empty()) {
                const int at = findByKey(Section);
                if (at >= 0) {
                  if (begin != kSectionTotal.end()) {
                    // the section's opening line is already there
                  } else if (Key == Section) {
                    AddSumFields(size_t(at), row);
                  } else if (!IsEmptyRow(row)) {
                    InsertRowCopy(size_t(at), row);
                  }
                  done = true;
                }
              }
              if (!done && (!Key.empty() || !IsEmptyRow(row))) AppendRowCopy(row);
            }
          } else if (!keyList.empty()) {
            // Every key must name a column of the grid; otherwise the row has no key to sum
            // under and is left out.
            std::vector<int> keyCols;
            std::vector<std::string> keyTexts;
            bool complete = true;
            for (const std::string& k : keyList) {
              const int c = keyColumn(k);
              if (c < 0) {
                complete = false;
                break;
              }
              keyCols.push_back(c);
              keyTexts.push_back(CellText(row, c));
            }
            if (complete) {
              int at = -1;
              for (size_t r = 0; r < data.RowCount() && at < 0; ++r) {
                bool same = true;
                for (size_t k = 0; k < keyCols.size() && same; ++k)
                  same = data.Text(r, keyCols[k]) == keyTexts[k];
                if (same) at = int(r);
              }
              if (at >= 0)
                AddSumFields(size_t(at), row);
              else if (!IsEmptyRow(row))
                AppendRowCopy(row);
            }
          } else if (!IsEmptyRow(row)) {
            AppendRowCopy(row);
          }
        } catch (const std::exception&) {
          // one row's fault leaves that row as far as it got
        }
        RowEmpty = IsEmptyRow(row);
      }
    }
  if (RowEmpty) {
    const int n = SettingInt(ReadReportSetting("空行", "行数"));
    for (int i = 0; i < n; ++i) data.Append();
  }
  RunReport(true);
}

}  // namespace tl::reports
