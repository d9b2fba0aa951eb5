// Report data builders: resources and unit-price analyses. They read bill items, quota rows and
// each row's labour / material / machine lines (the detail packet in the row's 人材机 cell) from
// the project session and fill the report's datasets:
//   人材机汇总表          FillRCJSummary             working dataset
//   定额分析表 / 措施项目分析表  FillQuotaAnalysis / FillMeasureAnalysis   working dataset
//   综合单价分析 (national)  FillUnitPriceAnalysis      QD, DE, RG, CL, ZC, JX
//   工料机分析表 (others)   FillQuotaResourceAnalysis  DE, RG, CL, ZC, JX
//   工程量清单综合单价计算表  FillUnitPriceTable         QD (with main-material rows)
//
// Rules shared by all of them (see docs/report-builders.md):
//  - Rows are read in tree order over every row: what a report holds never depends on which
//    rows the window has collapsed.
//  - Keys that merge detail lines compare the raw texts (ASCII case ignored). A quote in a code
//    or name is an ordinary character.
//  - A main material is a line whose Type is 4000..7999, in every builder.
//  - A specialty without a stored file (never saved) adds nothing; it never repeats the rows
//    the grids still hold from the specialty read before it.
//
// One file on purpose: the builders are thin over the row walks and resource-line readers of the
// nameless namespace below, which all of them share.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl::reports {
namespace {

constexpr const char* kBillGrid = "TreeList_Section";
constexpr const char* kMeasureGrid = "TreeList_Unit_Measure_Tec";

// ---- small readers --------------------------------------------------------------------------

// The row type of a bill-grid row (0 when the cell is not an integer).
int RowTypeOf(const std::string& text) {
  int64_t v = 0;
  if (!TryStrToInt(TrimControlsAndSpaces(text), v)) return 0;
  return v < -1000000 || v > 1000000 ? 0 : int(v);
}

bool IsBillRow(int t) {
  return t == 8 || t == 9;
}
bool IsQuotaRow(int t) {
  return t >= 10 && t <= 999;
}

double NumberOr(const std::string& text, double def) {
  double v = 0;
  return TryStrToFloat(text, v) ? v : def;
}

// The column of a record field in a grid: by the column's binding first (what the grid stores
// in that column), then through the form's helper (caption).
int FieldColumn(const TfrmPrintReport& f, const TreeList& grid, std::string_view field) {
  const int c = grid.FindColumnBySaveKey(field);
  return c >= 0 ? c : f.ColumnOfField(grid, field);
}

// Stores a grid cell's text in a dataset field. Empty text leaves the field null; a text the
// field cannot take (a word in a number field) is skipped, the row is still kept.
void SetFromText(MemTable& t, size_t row, int field, const std::string& text) {
  if (field < 0 || text.empty()) return;
  try {
    t.Set(row, field, Value(text));
  } catch (const EConvertError&) {
  }
}

void SetText(MemTable& t, size_t row, std::string_view field, const std::string& text) {
  SetFromText(t, row, t.FieldIndex(field), text);
}

// ---- bill-row fields ------------------------------------------------------------------------

// Dataset field <- record field of the bill-item and technical-measure grids.
struct BillField {
  const char* field;
  const char* record;
};
constexpr BillField kBillFields[] = {
    {"Code", "项目编码"},
    {"QDType", "类型"},
    {"Name", "项目名称"},
    {"SpecialDiscription", "特殊项目"},
    {"GGXH", "规格型号"},
    {"Unit", "单位"},
    {"Amount", "数量"},
    {"RGF", "单价人工费"},
    {"CLF", "单价材料费"},
    {"JXF", "单价机械费"},
    {"GLF", "单价管理费"},
    {"Profit", "单价利润"},
    {"Risk", "单价风险费"},
    {"UnitPrice", "单价"},
    {"SumPrice", "金额"},
    {"SumRGF", "人工费"},
    {"SumCLF", "材料费"},
    {"SumGLF", "管理费"},
    {"SumJXF", "机械费"},
    {"SumRisk", "风险费"},
    {"SumProfit", "利润"},
    {"CLLimitedPrice", "暂估材料费"},
    {"SumAZF", "安装费"},
    {"AZF", "单价安装费"},
    {"LimitedPrice", "暂估价"},
    {"LimitedSumPrice", "暂估合价"},
    {"TX", "特项"},
};

// The columns of one bill grid, looked up once per grid.
struct BillColumns {
  int type = -1, serial = -1, quantity = -1, detail = -1, unit = -1;
  int fields[std::size(kBillFields)];

  BillColumns(const TfrmPrintReport& f, const TProjectSession& s, const TreeList& grid) {
    for (size_t i = 0; i < std::size(kBillFields); ++i)
      fields[i] = FieldColumn(f, grid, kBillFields[i].record);
    type = FieldColumn(f, grid, "类型");
    serial = FieldColumn(f, grid, "序号");
    quantity = FieldColumn(f, grid, "数量");
    unit = FieldColumn(f, grid, "单位");
    detail = s.BillDetailColumn(grid);
    if (detail < 0) detail = FieldColumn(f, grid, "人材机");
  }
  std::string Cell(const TreeListNode& row, const char* record) const {
    for (size_t i = 0; i < std::size(kBillFields); ++i)
      if (std::string_view(kBillFields[i].record) == record)
        return TfrmPrintReport::CellText(row, fields[i]);
    return {};
  }
};

// Fills every bill-row field the dataset has from the row, except those named in `skip`.
void CopyBillFields(MemTable& t, size_t r, const BillColumns& cols, const TreeListNode& row,
                    std::initializer_list<std::string_view> skip = {}) {
  for (size_t i = 0; i < std::size(kBillFields); ++i) {
    bool skipped = false;
    for (std::string_view s : skip) skipped = skipped || s == kBillFields[i].field;
    if (skipped) continue;
    SetFromText(t, r, t.FieldIndex(kBillFields[i].field),
                TfrmPrintReport::CellText(row, cols.fields[i]));
  }
}

// ---- detail lines ---------------------------------------------------------------------------

// Reads a row's detail lines into `out`. An empty cell has none. A damaged packet stops the
// report: printing the bill without its lines would show wrong totals.
void ReadDetailLines(const TreeListNode& row, int column, MemTable& out, const std::string& where) {
  const std::string text = TfrmPrintReport::CellText(row, column);
  if (text.empty()) {
    out.Clear();
    return;
  }
  MemTable loaded;
  std::string error;
  if (!DecodeDetailPacket(text, loaded, &error))
    throw EReportBuildError("人材机明细数据已损坏（" + where + "）：" + error);
  out = std::move(loaded);
}

// One detail line, read by field name (a field the packet lacks reads as empty).
struct DetailLine {
  std::string code, name, unit, typeText;
  Value price, amount, sum, limited, sumLimited;
  double Price() const {
    return price.IsNumeric() ? price.AsDouble() : NumberOr(price.AsText(), 0);
  }
  double Amount() const {
    return amount.IsNumeric() ? amount.AsDouble() : NumberOr(amount.AsText(), 0);
  }
  double Sum() const { return sum.IsNumeric() ? sum.AsDouble() : NumberOr(sum.AsText(), 0); }
  bool IsPlaceholder() const { return typeText == kPlaceholderType; }
};

struct DetailFields {
  int code, name, unit, price, amount, sum, type, limited, sumLimited;
  explicit DetailFields(const MemTable& t)
      : code(t.FieldIndex("aCode")),
        name(t.FieldIndex("Name")),
        unit(t.FieldIndex("unit")),
        price(t.FieldIndex("unitprice")),
        amount(t.FieldIndex("Amount")),
        sum(t.FieldIndex("SumPrice")),
        type(t.FieldIndex("Type")),
        limited(t.FieldIndex("Limited")),
        sumLimited(t.FieldIndex("SumLimited")) {}
  DetailLine Line(const MemTable& t, size_t r) const {
    auto get = [&](int f) { return f < 0 ? Value() : t.Get(r, f); };
    DetailLine l;
    l.code = get(code).AsText();
    l.name = get(name).AsText();
    l.unit = get(unit).AsText();
    l.typeText = TrimControlsAndSpaces(get(type).AsText());
    l.price = get(price);
    l.amount = get(amount);
    l.sum = get(sum);
    l.limited = get(limited);
    l.sumLimited = get(sumLimited);
    return l;
  }
};

// What a line's Type makes it. Main materials are Types 4000..7999; they are told apart from
// other materials only where the report asks for it (report type 2).
enum class LineClass { None, Labour, Material, MainMaterial, Machine };
constexpr int64_t kMainMaterialFirst = 4000;
constexpr int64_t kMainMaterialLast = 7999;

bool IsMainMaterialType(int64_t t) {
  return t >= kMainMaterialFirst && t <= kMainMaterialLast;
}

LineClass Classify(const std::string& typeText, bool mainMaterials) {
  int64_t t = 0;
  if (!TryStrToInt(typeText, t)) return LineClass::None;
  if (t >= 1000 && t <= 1999) return LineClass::Labour;
  if (t >= 2000 && t <= 7999)
    return mainMaterials && IsMainMaterialType(t) ? LineClass::MainMaterial : LineClass::Material;
  if (t >= 8000 && t <= 9999) return LineClass::Machine;
  return LineClass::None;
}

// A merge key compared ignoring ASCII case: the parts lower-cased and joined with a separator
// no text holds.
std::string MergeKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  for (std::string_view p : parts) {
    key += AsciiLower(p);
    key += '\x1f';
  }
  return key;
}

// ---- the project walk -----------------------------------------------------------------------

struct SpecialtyRef {
  TProjectNode* unit;
  TProjectNode* node;
  std::string UnitName() const {
    return unit->unit && !unit->unit->UnitName.empty() ? unit->unit->UnitName : unit->text;
  }
  std::string UnitId() const { return unit->unit ? unit->unit->UnitId : std::string(); }
  std::string FileId() const { return node->specialty->FileId; }
  std::string Where() const { return UnitName() + " / " + node->text; }
};

// Every specialty in tree order that passes the asked filters.
std::vector<SpecialtyRef> Specialties(const TfrmPrintReport& f, bool typeFilter) {
  std::vector<SpecialtyRef> out;
  const TProjectNode* root = f.Child->Tree.Root();
  if (!root) return out;
  for (const auto& unit : root->children) {
    if (unit->level != 1) continue;
    for (const auto& sp : unit->children) {
      if (sp->level != 2 || !sp->specialty) continue;
      if (typeFilter && !f.PassesTypeFilter(*sp)) continue;
      if (!f.PassesSelectedIds(*sp)) continue;
      out.push_back({unit.get(), sp.get()});
    }
  }
  return out;
}

// Loads a specialty into the session's grids: only its bill-item grid (`sectionOnly`) or the
// whole node with its price tables. False when the specialty has no stored file yet (nothing to
// report); a file that cannot be read stops the report.
bool LoadSpecialty(TProjectSession& s, TProjectNode* node, bool sectionOnly) {
  if (s.GetNodeFileName(node).empty()) return false;
  const bool ok = sectionOnly ? s.LoadSectionList(node) : s.LoadSingleNode(node, true);
  if (!ok) throw EReportBuildError("读取专业工程[" + node->text + "]失败：" + s.LastError());
  return true;
}

// Reads the technical measures of a specialty from its stored file into a grid of its own,
// leaving the session (its grids, focus, flags and files) untouched. Null when the specialty
// has no stored file.
std::unique_ptr<TreeList> ReadMeasuresApart(TProjectSession& s, const TreeList& layout,
                                            TProjectNode* node) {
  const std::string path = s.GetNodeFileName(node);
  if (path.empty()) return nullptr;
  auto grid = CopyTreeListColumns(layout, 3);
  grid->name = layout.name;
  TLHSingleFile file;
  file.AssignColumns(s.Slots().SingleFileColumns());
  file.SetFileName(path);
  if (!file.ReadDirectory() || !file.UnitMeasureTec.LoadToTreeList(*grid, true)) {
    const std::string why = file.UnitMeasureTec.LastError().empty()
                                ? file.LastError()
                                : file.UnitMeasureTec.LastError();
    throw EReportBuildError("读取专业工程[" + node->text + "]失败：" + why);
  }
  return grid;
}

// Frees the form's named datasets when the builder ends, also on failure.
struct DatasetsGuard {
  TfrmPrintReport& f;
  ~DatasetsGuard() { f.FreeDatasets(); }
};

// ---- quota and measure analyses -------------------------------------------------------------

void CreateQuotaAnalysisFields(MemTable& t) {
  t.ClearFields();
  for (const char* n : {"单位工程", "SingleGUID", "专业工程", "UnitGUID", "清单编码", "清单单位"})
    t.AddField(n, FieldType::String, 255);
  t.AddField("清单名称", FieldType::String, 2048);
  for (const char* n : {"工程量", "人工费(单)", "材料费(单)", "机械费(单)", "管理费", "Profit",
                        "Risk", "清单合价", "综合单价", "清单序号", "编码"})
    t.AddField(n, FieldType::String, 255);
  t.AddField("名称", FieldType::String, 2048);
  for (const char* n : {"单位", "数量", "单价", "合价"}) t.AddField(n, FieldType::String, 255);
}

// The bill fields of the analysis rows and the record fields they come from.
constexpr BillField kAnalysisBill[] = {
    {"清单编码", "项目编码"},     {"清单单位", "单位"},         {"清单名称", "项目名称"},
    {"工程量", "数量"},           {"人工费(单)", "单价人工费"}, {"材料费(单)", "单价材料费"},
    {"机械费(单)", "单价机械费"}, {"管理费", "单价管理费"},     {"Profit", "单价利润"},
    {"Risk", "单价风险费"},       {"综合单价", "单价"},         {"清单序号", "序号"},
    {"清单合价", "金额"},
};

// Appends the analysis rows of one grid: each quota row's detail lines, merged per specialty,
// bill code, code, name, unit and unit price (raw texts, ASCII case ignored).
void AppendAnalysisRows(TfrmPrintReport& f, const TreeList& grid, const TreeList& layout,
                        const SpecialtyRef& sp, bool quotaBillFields,
                        std::unordered_map<std::string, size_t>& index) {
  MemTable& t = *f.WorkingData;
  int billCols[std::size(kAnalysisBill)];
  for (size_t i = 0; i < std::size(kAnalysisBill); ++i)
    billCols[i] = FieldColumn(f, layout, kAnalysisBill[i].record);
  const int typeCol = FieldColumn(f, layout, "类型");
  int detailCol = f.Child->BillDetailColumn(layout);
  if (detailCol < 0) detailCol = FieldColumn(f, layout, "人材机");
  const std::string unitName = sp.UnitName(), unitId = sp.UnitId();
  const std::string specName = sp.node->text, specId = sp.FileId();
  std::string bill[std::size(kAnalysisBill)];
  MemTable lines;
  for (const TreeListNode* row : TfrmPrintReport::RowsInTreeOrder(grid)) {
    const int type = RowTypeOf(TfrmPrintReport::CellText(*row, typeCol));
    const bool billRow = IsBillRow(type);
    if (billRow || (IsQuotaRow(type) && quotaBillFields))
      for (size_t i = 0; i < std::size(kAnalysisBill); ++i)
        bill[i] = TfrmPrintReport::CellText(*row, billCols[i]);
    if (!IsQuotaRow(type)) continue;
    ReadDetailLines(*row, detailCol, lines, sp.Where());
    const DetailFields df(lines);
    for (size_t i = 0; i < lines.RowCount(); ++i) {
      try {
        const DetailLine l = df.Line(lines, i);
        if (l.IsPlaceholder()) continue;
        const std::string priceText = l.price.AsText();
        const std::string key = MergeKey({specId, bill[0], l.code, l.name, l.unit, priceText});
        auto it = index.find(key);
        if (it != index.end()) {
          // Equal key, equal unit price: the amounts add, and so do the line totals.
          const size_t r = it->second;
          t.Set(r, "数量", Value(NumberOr(t.Text(r, t.FieldIndex("数量")), 0) + l.Amount()));
          t.Set(r, "合价", Value(NumberOr(t.Text(r, t.FieldIndex("合价")), 0) + l.Sum()));
          continue;
        }
        const size_t r = t.Append();
        index.emplace(key, r);
        SetText(t, r, "单位工程", unitName);
        SetText(t, r, "SingleGUID", unitId);
        SetText(t, r, "专业工程", specName);
        SetText(t, r, "UnitGUID", specId);
        for (size_t b = 0; b < std::size(kAnalysisBill); ++b)
          SetText(t, r, kAnalysisBill[b].field, bill[b]);
        SetText(t, r, "编码", l.code);
        SetText(t, r, "名称", l.name);
        SetText(t, r, "单位", l.unit);
        t.Set(r, "数量", Value(l.Amount()));
        SetText(t, r, "单价", priceText);
        SetText(t, r, "合价", l.sum.AsText());
      } catch (const std::exception&) {
        // A line that cannot be read is left out; the others still count.
      }
    }
  }
}

// ---- unit-price analyses --------------------------------------------------------------------

void AddCommonTail(MemTable& t, bool rowCounts) {
  t.AddField("CLLimitedPrice", FieldType::Float);
  t.AddField("SingleGUID", FieldType::String, 50);
  t.AddField("SingleName", FieldType::String, 255);
  t.AddField("UnitGUID", FieldType::String, 50);
  t.AddField("UnitName", FieldType::String, 255);
  for (const char* n : {"RGCount", "CLCount", "JXCount"}) t.AddField(n, FieldType::Integer);
  if (rowCounts)
    for (const char* n : {"ZCRowCount", "CLRowCount"}) t.AddField(n, FieldType::Integer);
}

void AddPriceFields(MemTable& t, std::initializer_list<const char*> names) {
  for (const char* n : names) t.AddField(n, FieldType::Float);
}

// QD of the unit-price analysis.
void CreateQDAnalysis(MemTable& t) {
  t.AddField("Id", FieldType::Integer);
  t.AddField("Code", FieldType::String, 30);
  t.AddField("QDType", FieldType::Integer);
  t.AddField("Name", FieldType::String, 2047);
  t.AddField("SpecialDiscription", FieldType::String, 2047);
  t.AddField("GGXH", FieldType::String, 256);
  t.AddField("Unit", FieldType::String, 30);
  AddPriceFields(t, {"Amount", "RGF", "CLF", "JXF", "GLF", "Profit", "Risk", "UnitPrice",
                     "SumPrice", "SumRGF", "SumCLF", "SumGLF", "SumJXF", "SumProfit", "SumRisk",
                     "SumAZF", "AZF", "LimitedPrice", "LimitedSumPrice"});
  AddCommonTail(t, true);
}

// DE fields from Code to the counters (the quota rows of either analysis).
void AddQuotaFields(MemTable& t, bool rowCounts) {
  t.AddField("Code", FieldType::String, 30);
  t.AddField("Name", FieldType::String, 2047);
  t.AddField("SpecialDiscription", FieldType::String, 2047);
  t.AddField("Unit", FieldType::String, 30);
  AddPriceFields(t, {"Amount", "RGF", "CLF", "JXF", "GLF", "Profit", "Risk", "UnitPrice",
                     "SumPrice", "SumRGF", "SumCLF", "SumGLF", "SumJXF", "SumRisk", "SumProfit"});
  AddCommonTail(t, rowCounts);
}

void CreateLineDataset(MemTable& t, const char* masterKey) {
  t.AddField("Id", FieldType::Integer);
  t.AddField(masterKey, FieldType::Integer);
  t.AddField("Code", FieldType::String, 30);
  t.AddField("Name", FieldType::String, 255);
  t.AddField("Unit", FieldType::String, 30);
  AddPriceFields(t, {"Amount", "UnitPrice", "SumPrice", "Limited", "SumLimited"});
}

void SetOwner(MemTable& t, size_t r, const SpecialtyRef& sp) {
  t.Set(r, "SingleGUID", Value(sp.UnitId()));
  t.Set(r, "SingleName", Value(sp.UnitName()));
  t.Set(r, "UnitGUID", Value(sp.FileId()));
  t.Set(r, "UnitName", Value(sp.node->text));
}

void ZeroCounters(MemTable& t, size_t r) {
  for (const char* n : {"RGCount", "CLCount", "JXCount", "ZCRowCount", "CLRowCount"})
    if (t.FieldIndex(n) >= 0) t.Set(r, n, Value(int32_t(0)));
}

void Increment(MemTable& t, size_t r, const char* field) {
  const int f = t.FieldIndex(field);
  t.Set(r, f, Value(int32_t(t.Get(r, f).IsNumeric() ? t.Get(r, f).AsInt64() + 1 : 1)));
}

// The line datasets of one analysis run and the merge of one master row's lines into them.
struct LineSets {
  MemTable *RG = nullptr, *CL = nullptr, *ZC = nullptr, *JX = nullptr;
  const char* masterKey = "QDId";
  std::unordered_map<std::string, size_t> index[4];

  // How a merged line's SumPrice follows: recomputed from the summed Amount (bill lines) or
  // summed from the lines' own SumPrice (quota lines).
  bool sumFromLines = false;

  struct Sums {
    double labour = 0, material = 0, machine = 0;
  };

  // Merges the lines of one master row (`masterId`, its quantity `qty`) and counts the new
  // records on the master record `m` of `master`.
  Sums Merge(const MemTable& lines, int32_t masterId, double qty, bool mainMaterials,
             MemTable& master, size_t m) {
    Sums sums;
    const DetailFields df(lines);
    for (size_t i = 0; i < lines.RowCount(); ++i) {
      const DetailLine l = df.Line(lines, i);
      if (l.IsPlaceholder()) continue;
      const LineClass c = Classify(l.typeText, mainMaterials);
      if (c == LineClass::None) continue;
      const int slot = c == LineClass::Labour         ? 0
                       : c == LineClass::Material     ? 1
                       : c == LineClass::MainMaterial ? 2
                                                      : 3;
      MemTable& d = *(slot == 0 ? RG : slot == 1 ? CL : slot == 2 ? ZC : JX);
      const std::string name = TrimControlsAndSpaces(l.name);
      const std::string key = MergeKey({IntToStr(masterId), l.code, name});
      double add = 0;
      auto it = index[slot].find(key);
      if (it != index[slot].end()) {
        const size_t r = it->second;
        const double price = d.Float(r, d.FieldIndex("UnitPrice"));
        add = l.Amount() * price;
        if (std::fabs(qty) <= 0.000001) {
          // A bill without quantity: the merged record shows no amount.
          d.Set(r, "Amount", Value::Null());
          d.Set(r, "SumPrice", Value::Null());
        } else {
          const double amount = d.Float(r, d.FieldIndex("Amount")) + l.Amount();
          d.Set(r, "Amount", Value(amount));
          d.Set(r, "SumPrice",
                Value(sumFromLines ? d.Float(r, d.FieldIndex("SumPrice")) + l.Sum()
                                   : amount * price));
          d.Set(r, "Limited", l.limited);
          d.Set(r, "SumLimited", l.sumLimited);
        }
      } else {
        const size_t r = d.Append();
        index[slot].emplace(key, r);
        d.Set(r, "Id", Value(int32_t(d.RowCount())));
        d.Set(r, masterKey, Value(masterId));
        d.Set(r, "Code", Value(l.code));
        d.Set(r, "Name", Value(name));
        d.Set(r, "Unit", Value(l.unit));
        d.Set(r, "UnitPrice", Value(l.Price()));
        d.Set(r, "Amount", Value(l.Amount()));
        d.Set(r, "SumPrice", Value(sumFromLines ? l.Sum() : l.Amount() * l.Price()));
        d.Set(r, "Limited", l.limited);
        d.Set(r, "SumLimited", l.sumLimited);
        add = l.Amount() * l.Price();
        Increment(master, m, slot == 0 ? "RGCount" : slot == 3 ? "JXCount" : "CLCount");
        if (slot == 1) Increment(master, m, "CLRowCount");
        if (slot == 2) Increment(master, m, "ZCRowCount");
      }
      if (slot == 0)
        sums.labour += add;
      else if (slot == 3)
        sums.machine += add;
      else
        sums.material += add;
    }
    return sums;
  }
};

// Loads the grid of one pass for a specialty: the bill items (`LoadSectionList`) or the
// technical measures (the whole node). Null when the specialty has nothing stored.
TreeList* LoadPassGrid(TfrmPrintReport& f, const SpecialtyRef& sp, int pass) {
  const bool bills = pass == 0;
  if (!LoadSpecialty(*f.Child, sp.node, bills)) return nullptr;
  TreeList* grid = f.Grid(bills ? kBillGrid : kMeasureGrid);
  if (!grid)
    throw EReportBuildError(std::string("窗口没有表格 ") + (bills ? kBillGrid : kMeasureGrid));
  return grid;
}

std::vector<int> PassesOf(int Source) {
  if (Source == 0) return {0};
  if (Source == 2) return {0, 1};
  return {1};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 人材机汇总表
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillRCJSummary() {
  BindMainDataset();
  SetVariable("Prj_ProjectName", ProjectName());
  MemTable& t = *WorkingData;
  t.ClearFields();
  // 类别 (人工, 材料, 机械, 甲供材料: the caption of the table's page) lets a template head
  // each table's rows.
  for (const char* n : {"序号", "编码", "名称", "单位", "数量", "单价", "合价", "单位工程",
                        "MonGUID", "专业工程", "UnitGUID", "型号", "类别"})
    t.AddField(n, FieldType::String, 255);
  // Report field <- record field of the four price tables (they share one record layout).
  static constexpr BillField kRCJ[] = {{"序号", "序号"}, {"编码", "编码"}, {"名称", "名称"},
                                       {"单位", "单位"}, {"数量", "数量"}, {"单价", "单价"},
                                       {"合价", "合价"}, {"型号", "规格"}};
  static constexpr const char* kGrids[] = {"TreeList_Unit_WorkerPrice", "TreeList_Unit_C",
                                           "TreeList_Unit_J", "TreeList_Unit_JG"};
  for (const SpecialtyRef& sp : Specialties(*this, false)) {
    if (!LoadSpecialty(*Child, sp.node, false)) continue;
    for (const char* name : kGrids) {
      // Shown or not by the program's settings for a specialty, not by the node the window
      // happens to show.
      const TPageInfo* page = FindPageByGrid(name);
      if (!page || !Child->SheetVisibleAt(page->sheet, 2)) continue;
      const TreeList* grid = Grid(name);
      if (!grid) continue;
      int cols[std::size(kRCJ)];
      for (size_t i = 0; i < std::size(kRCJ); ++i)
        cols[i] = FieldColumn(*this, *grid, kRCJ[i].record);
      for (const TreeListNode* row : RowsInTreeOrder(*grid)) {
        const size_t r = t.Append();
        for (size_t i = 0; i < std::size(kRCJ); ++i)
          SetText(t, r, kRCJ[i].field, CellText(*row, cols[i]));
        SetText(t, r, "单位工程", sp.unit->unit ? sp.unit->unit->UnitName : sp.unit->text);
        SetText(t, r, "MonGUID", sp.UnitId());
        SetText(t, r, "专业工程", sp.node->specialty->SpecialtyName);
        SetText(t, r, "UnitGUID", sp.FileId());
        SetText(t, r, "类别", page->caption);
      }
    }
  }
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// 定额分析表 / 措施项目分析表
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillQuotaAnalysis() {
  BindMainDataset();
  CreateQuotaAnalysisFields(*WorkingData);
  const bool quotaBill = ConfigValue("MoBan", "Type", "1") != "0";
  std::unordered_map<std::string, size_t> index;
  for (const SpecialtyRef& sp : Specialties(*this, true)) {
    if (!LoadSpecialty(*Child, sp.node, true)) continue;
    const TreeList* grid = Grid(kBillGrid);
    if (!grid) throw EReportBuildError(std::string("窗口没有表格 ") + kBillGrid);
    AppendAnalysisRows(*this, *grid, *grid, sp, quotaBill, index);
  }
  RunReport(true);
}

void TfrmPrintReport::FillMeasureAnalysis() {
  BindMainDataset();
  CreateQuotaAnalysisFields(*WorkingData);
  const bool quotaBill = ConfigValue("MoBan", "Type", "1") != "0";
  const TreeList* layout = Grid(kMeasureGrid);
  if (!layout) throw EReportBuildError(std::string("窗口没有表格 ") + kMeasureGrid);
  std::unordered_map<std::string, size_t> index;
  // Each specialty's measures are read from its stored file into a grid of their own: the
  // window stays on its node and nothing is saved or marked modified.
  for (const SpecialtyRef& sp : Specialties(*this, false)) {
    std::unique_ptr<TreeList> grid = ReadMeasuresApart(*Child, *layout, sp.node);
    if (!grid) continue;
    AppendAnalysisRows(*this, *grid, *layout, sp, quotaBill, index);
  }
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// 综合单价分析 (national bill template)
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillUnitPriceAnalysis(int Source) {
  DatasetsGuard guard{*this};
  MemTable& QD = AddDataset("QD");
  MemTable& DE = AddDataset("DE");
  CreateQDAnalysis(QD);
  DE.AddField("Id", FieldType::Integer);
  DE.AddField("QDID", FieldType::Integer);
  AddQuotaFields(DE, false);
  LineSets sets;
  sets.RG = &AddDataset("RG");
  sets.CL = &AddDataset("CL");
  sets.ZC = &AddDataset("ZC");
  sets.JX = &AddDataset("JX");
  for (MemTable* t : {sets.RG, sets.CL, sets.ZC, sets.JX}) CreateLineDataset(*t, "QDId");
  const bool mainMaterials = ReportType == 2;
  int32_t BillNo = 0, QuotaNo = 0;
  for (int pass : PassesOf(Source)) {
    for (const SpecialtyRef& sp : Specialties(*this, true)) {
      TreeList* grid = LoadPassGrid(*this, sp, pass);
      if (!grid) continue;
      const BillColumns cols(*this, *Child, *grid);
      for (const TreeListNode* row : RowsInTreeOrder(*grid)) {
        const int type = RowTypeOf(CellText(*row, cols.type));
        if (IsBillRow(type)) {
          ++BillNo;
          const double qty = NumberOr(CellText(*row, cols.quantity), 0);
          const size_t q = QD.Append();
          QD.Set(q, "Id", Value(BillNo));
          CopyBillFields(QD, q, cols, *row, {"RGF", "CLF", "JXF"});
          SetOwner(QD, q, sp);
          ZeroCounters(QD, q);
          ReadDetailLines(*row, cols.detail, ds_RCJ, sp.Where());
          const LineSets::Sums s = sets.Merge(ds_RCJ, BillNo, qty, mainMaterials, QD, q);
          QD.Set(q, "RGF", Value(s.labour));
          QD.Set(q, "CLF", Value(s.material));
          QD.Set(q, "JXF", Value(s.machine));
        } else if (IsQuotaRow(type)) {
          ++QuotaNo;
          const size_t d = DE.Append();
          DE.Set(d, "Id", Value(QuotaNo));
          DE.Set(d, "QDID", Value(BillNo));
          CopyBillFields(DE, d, cols, *row);
          SetOwner(DE, d, sp);
          ZeroCounters(DE, d);
        }
      }
    }
  }
  if (QD.Empty()) QD.Append();
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// 工料机分析表 (other bill templates)
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillQuotaResourceAnalysis(int Source) {
  DatasetsGuard guard{*this};
  MemTable& DE = AddDataset("DE");
  DE.AddField("Id", FieldType::Integer);
  DE.AddField("IId", FieldType::Integer);
  AddQuotaFields(DE, true);
  LineSets sets;
  sets.masterKey = "DEId";
  sets.sumFromLines = true;
  sets.RG = &AddDataset("RG");
  sets.CL = &AddDataset("CL");
  sets.ZC = &AddDataset("ZC");
  sets.JX = &AddDataset("JX");
  for (MemTable* t : {sets.RG, sets.CL, sets.ZC, sets.JX}) CreateLineDataset(*t, "DEId");
  const bool mainMaterials = ReportType == 2;
  int32_t Count = 0;
  for (int pass : PassesOf(Source)) {
    for (const SpecialtyRef& sp : Specialties(*this, false)) {
      TreeList* grid = LoadPassGrid(*this, sp, pass);
      if (!grid) continue;
      const BillColumns cols(*this, *Child, *grid);
      for (const TreeListNode* row : RowsInTreeOrder(*grid)) {
        if (!IsQuotaRow(RowTypeOf(CellText(*row, cols.type)))) continue;
        // A quota row without a number prints without one, as in the unit-price table.
        const std::string serial = CellText(*row, cols.serial);
        int64_t id = 0;
        if (!serial.empty() && (!TryStrToInt(serial, id) || id < INT32_MIN || id > INT32_MAX))
          throw EReportBuildError("专业工程[" + sp.Where() + "]的定额序号[" + serial + "]不是整数");
        ++Count;
        const double qty = NumberOr(CellText(*row, cols.quantity), -1);
        const size_t d = DE.Append();
        if (!serial.empty()) DE.Set(d, "Id", Value(int32_t(id)));
        DE.Set(d, "IId", Value(Count));
        CopyBillFields(DE, d, cols, *row);
        SetOwner(DE, d, sp);
        ZeroCounters(DE, d);
        ReadDetailLines(*row, cols.detail, ds_RCJ, sp.Where());
        sets.Merge(ds_RCJ, Count, qty, mainMaterials, DE, d);
      }
    }
  }
  if (DE.Empty()) DE.Append();
  RunReport(true);
}

// ---------------------------------------------------------------------------------------------
// 工程量清单综合单价计算表
// ---------------------------------------------------------------------------------------------

void TfrmPrintReport::FillUnitPriceTable() {
  DatasetsGuard guard{*this};
  MemTable& QD = AddDataset("QD");
  QD.AddField("QDType", FieldType::Integer);
  QD.AddField("TX", FieldType::String, 512);
  QD.AddField("Id", FieldType::Integer);
  QD.AddField("Code", FieldType::String, 30);
  QD.AddField("Name", FieldType::String, 2047);
  QD.AddField("SpecialDiscription", FieldType::String, 2047);
  QD.AddField("GGXH", FieldType::String, 256);
  QD.AddField("Unit", FieldType::String, 30);
  AddPriceFields(QD, {"Amount",
                      "RGF",
                      "CLF",
                      "JXF",
                      "GLF",
                      "Profit",
                      "Risk",
                      "UnitPrice",
                      "SumPrice",
                      "SumRGF",
                      "SumCLF",
                      "SumGLF",
                      "SumJXF",
                      "SumProfit",
                      "SumRisk",
                      "SumAZF",
                      "AZF",
                      "LimitedPrice",
                      "LimitedSumPrice",
                      "CLLimitedPrice"});
  QD.AddField("SingleGUID", FieldType::String, 50);
  QD.AddField("SingleName", FieldType::String, 255);
  QD.AddField("UnitGUID", FieldType::String, 50);
  QD.AddField("UnitName", FieldType::String, 255);
  const bool mainMaterials = ReportType == 2;
  for (const SpecialtyRef& sp : Specialties(*this, true)) {
    if (!LoadSpecialty(*Child, sp.node, true)) continue;
    const TreeList* grid = Grid(kBillGrid);
    if (!grid) throw EReportBuildError(std::string("窗口没有表格 ") + kBillGrid);
    const BillColumns cols(*this, *Child, *grid);
    for (const TreeListNode* row : RowsInTreeOrder(*grid)) {
      const int type = RowTypeOf(CellText(*row, cols.type));
      const std::string serial = CellText(*row, cols.serial);
      int64_t id = 0;
      if (!serial.empty() && (!TryStrToInt(serial, id) || id < INT32_MIN || id > INT32_MAX))
        throw EReportBuildError("专业工程[" + sp.Where() + "]的序号[" + serial + "]不是整数");
      const size_t q = QD.Append();
      CopyBillFields(QD, q, cols, *row, {"QDType"});
      QD.Set(q, "QDType", Value(int32_t(type)));
      if (!serial.empty()) QD.Set(q, "Id", Value(int32_t(id)));
      SetOwner(QD, q, sp);
      if (!(type > 9 && type < 100) || !mainMaterials) continue;
      // Main materials of a quota row: quantity per bill quantity, to the unit's precision.
      const double qty = NumberOr(CellText(*row, cols.quantity), 0);
      ReadDetailLines(*row, cols.detail, ds_RCJ, sp.Where());
      const DetailFields df(ds_RCJ);
      for (size_t i = 0; i < ds_RCJ.RowCount(); ++i) {
        const DetailLine l = df.Line(ds_RCJ, i);
        int64_t lineType = 0;
        if (!TryStrToInt(l.typeText, lineType) || !IsMainMaterialType(lineType)) continue;
        const size_t m = QD.Append();
        QD.Set(m, "QDType", Value(int32_t(lineType)));
        QD.Set(m, "Code", Value("主材"));
        QD.Set(m, "Name", Value(l.name));
        QD.Set(m, "Unit", Value(l.unit));
        QD.Set(m, "Amount", Value(RoundByUnitName(l.unit, l.Amount() * qty)));
        QD.Set(m, "UnitPrice", Value(l.Price()));
        QD.Set(m, "SumPrice", Value(RoundTo(l.Price() * l.Amount() * qty, -2)));
        SetOwner(QD, m, sp);
      }
    }
  }
  if (QD.Empty())
    for (int i = 0; i < 10; ++i) QD.Append();
  RunReport(true);
}

}  // namespace tl::reports
