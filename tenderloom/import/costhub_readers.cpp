// The table readers of the budget-document sources: one row of a document table each, its
// values read through the configured column expressions.
#include "tenderloom/import/costhub_readers.h"

#include <set>
#include <stdexcept>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/import/costhub_internal.h"

namespace tl::costhub_internal {

// ---- table readers ---------------------------------------------------------------------------

template <class Derived, class Row>
class TCostHubReader : public TInterfaced<ISourceReader, Row> {
 public:
  // Each reader stands for one row: `Table` is the table it walks, shared with the readers made
  // from it, and `Entity` is the row it reads. `ctx_` is held so the context, which owns the
  // column lists, outlives the reader.
  TCostHubReader(Ctx ctx, IPtr<IQnEntityTable> table, IPtr<ISingleProject> project,
                 const std::vector<std::string>* columns, IPtr<IQnEntity> entity)
      : ctx_(std::move(ctx)),
        Table(std::move(table)),
        Entity(std::move(entity)),
        Project(std::move(project)),
        Columns(columns) {}

  // Advances the shared table cursor and makes a new reader of the same derived type on the row it
  // lands on, handing on the progress callback. Because every reader of a table moves the same
  // cursor, call Next once per reader, on the newest one; calling it again on an older reader
  // skips a row. The callback fires before the end check, so the step past the last row reports
  // too. The result is null at the end, or when the table gives no current row.
  IPtr<ISourceReader> Next() override {
    Table->Next();
    if (OnProgress) OnProgress();
    if (Table->Eof()) return nullptr;
    IPtr<IQnEntity> current;
    Table->GetCurrent(current);
    if (!current) return nullptr;
    auto* next = new Derived(ctx_, Table, Project, Columns, current);
    next->OnProgress = OnProgress;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(next));
  }
  // True only while the reader holds both a table and a row; a reader made without a row reads as
  // empty.
  bool HasData() override { return Table && Entity; }
  TProgressCallback GetOnProgress() override { return OnProgress; }
  void SetOnProgress(TProgressCallback callback) override { OnProgress = std::move(callback); }

  // When the row's GUID text does not parse, the text is shown through ShowMessage if one is set,
  // and the value-initialised GUID is returned. The import is not stopped here, unlike the
  // resource rows' GetGUID, which throws.
  TGUID GetGUID() override {
    const std::string text = ValText(RowValue(*Entity, "GUID"));
    TGUID g{};
    if (!TryStrToGUID(text, g) && ctx_->Env.ShowMessage) ctx_->Env.ShowMessage(text);
    return g;
  }

 protected:
  // `n` is a position in the column list configured for this reader's table, not a field name. A
  // missing list, a position past its end or a missing row gives Null.
  Value Col(size_t n) {
    if (!Columns || n >= Columns->size() || !Entity) return Value::Null();
    return EvalCostHubColumn(*Entity, (*Columns)[n]);
  }
  std::string Text(size_t n) { return ValText(Col(n)); }
  // -1 marks a value the engine lacks: "12.5" gives 12.5, while text that does not parse gives -1.
  // A stored -1 therefore reads the same as absent, which MinusOne and Amount tell apart.
  double Num(size_t n) {
    double d = 0;
    return ParseNumber(Text(n), d) ? d : -1.0;
  }
  int32_t Int(size_t n) {
    int32_t i = 0;
    return ParseInt32(Text(n), i) ? i : -1;
  }
  // Upper-cases the column's text and translates it through the context's VarMap. Text with no
  // entry in the map gives an empty string.
  std::string Code(size_t n) {
    auto it = ctx_->VarMap.find(AsciiUpper(Text(n)));
    return it == ctx_->VarMap.end() ? std::string() : it->second;
  }
  // With DealMinusOne off, this is plain Num. With it on, text that does not parse gives -1
  // (absent), and a stored -1 is moved to -1.000001 so that it is not taken as absent. Traces: ""
  // gives -1, "-1" gives -1.000001, "3" gives 3.
  double MinusOne(size_t n) {
    if (!ctx_->Env.DealMinusOne) return Num(n);
    double d = 0;
    if (!ParseNumber(Text(n), d)) d = -1e10;
    if (d == -1e10) return -1;
    if (d == -1) return -1.000001;
    return d;
  }
  // Amounts of the 武义 edition: an empty amount is absent, a real -1 is told apart from it.
  double Amount(size_t n) {
    // Outside regions whose name contains the searched text, amounts are read by plain Num.
    if (ctx_->Env.Region.find("武 义") == std::string::npos) return Num(n);
    const Value v = Col(n);
    // Only an empty text value counts as absent (-1). A stored -1, or any non-empty text that
    // fails to parse, reaches Num as -1 and is returned as -1.0000001.
    if (v.IsText() && v.AsText().empty()) return -1;
    const double d = Num(n);
    return d == -1 ? -1.0000001 : d;
  }

  Ctx ctx_;  // first: released last, after the document interfaces

 public:
  // Shared by every reader made from it through Next; its position is the table's, not this
  // reader's.
  IPtr<IQnEntityTable> Table;
  // Fixed when the reader is made. The getters read this row, never the cursor, so an older reader
  // still reads its own row after the cursor has moved.
  IPtr<IQnEntity> Entity;
  IPtr<ISingleProject> Project;
  const std::vector<std::string>* Columns;  // owned by the context
  TProgressCallback OnProgress;
};

// The getters read positions 0 to 17 of the fee column list, so that list's order must match the
// positions used here.
class TCostHubFetchFee : public TCostHubReader<TCostHubFetchFee, IFetchFeeRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAnZhuang() override { return Num(0); }
  std::string GetCalExpresstion() override { return Text(1); }
  double GetCLF() override { return Num(2); }
  std::string GetCode() override { return Text(3); }
  std::string GetExpression() override { return Text(4); }
  double GetFee() override { return Num(5); }
  std::string GetGUIDText() override { return Text(6); }
  double GetJXF() override { return Num(7); }
  std::string GetMarkCode() override { return Code(8); }
  std::string GetName() override { return Text(9); }
  double GetPrice() override { return Num(10); }
  double GetRGF() override { return Num(11); }
  int32_t GetSameCount() override { return Int(12); }
  std::string GetSbz() override { return Text(13); }
  double GetSumPrice() override {
    const std::string mark = GetMarkCode();
    // The comparison is made on the mark code after translation through VarMap. Only these two
    // translated codes read their sum through MinusOne, which keeps a stored -1 apart from absent.
    if (mark == "Unit_Section_JXFC" || mark == "Unit_TEC_JXFC") return MinusOne(14);
    return Num(14);
  }
  double GetGF() override { return Num(15); }
  double GetLimited() override { return Num(16); }
  double GetSEFee() override { return Num(17); }
};

// Reads the resource rows under one bill item by their position in the item's resource list rather
// than by a table cursor, so each reader is independent of the others.
class TSubRCJ : public TInterfaced<ISourceReader, ISubRCJRow> {
 public:
  // Looks up the link at `Index`, then the project's resource item by the link's ResourceID.
  // Without a link, HasData is false. Without a resource, texts are empty and the price is -1.
  TSubRCJ(Ctx ctx, IPtr<IQD> qd, int32_t index, IPtr<ISingleProject> project)
      : ctx_(std::move(ctx)), QD(std::move(qd)), Index(index), Project(std::move(project)) {
    IPtr<IZmglj> link;
    QD->GetResource(Index, link);
    Link = link;
    if (Link && Project) {
      IPtr<IResourceItem> res;
      Project->GetResourceItem(VariantToInt(RowValue(*Link, "ResourceID")), res);
      Resource = res;
    }
  }

  IPtr<ISourceReader> Next() override {
    // With 3 resources, readers 0, 1 and 2 are made; at 2, 3 >= 3 gives null. A gap in the list
    // still yields a reader, whose HasData is false.
    if (Index + 1 >= QD->GetResourceCount()) return nullptr;
    return IPtr<ISourceReader>(
        static_cast<ISourceReader*>(new TSubRCJ(ctx_, QD, Index + 1, Project)));
  }
  bool HasData() override { return QD && Link; }
  // The resource rows under a bill item are not counted in the progress total, so they take
  // no progress callback.
  TProgressCallback GetOnProgress() override { return {}; }
  void SetOnProgress(TProgressCallback) override {}

  TGUID GetGUID() override {
    const std::string text = ValText(RowValue(*Link, "GUID"));
    TGUID g{};
    // A bad GUID on a resource row stops the import with an exception instead of a message.
    if (!TryStrToGUID(text, g)) throw EConvertError("'" + text + "' is not a valid GUID value");
    return g;
  }
  double GetAmount() override { return VariantToDouble(RowValue(*Link, "xhl")); }
  std::string GetCode() override { return ResText("code"); }
  std::string GetName() override { return ResText("name"); }
  int32_t GetId() override { return VariantToInt(RowValue(*Link, "id")); }
  // Derived, not read: for a unit price of 4 and an amount of 2.5, the sum is 10.
  double GetSumPrice() override { return GetUnitPrice() * GetAmount(); }
  // A link whose resource is missing has no price: absent, like every value the engine lacks.
  double GetUnitPrice() override {
    if (!Resource) return -1;
    const int32_t kind = ResKind();
    // Node type 1 reads "dej" when RGJC is set, and type 3 reads "dej" when JXJC is set; every
    // other case reads "dj".
    const bool second = (kind == 1 && ctx_->Env.RGJC) || (kind == 3 && ctx_->Env.JXJC);
    return VariantToDouble(RowValue(*Resource, second ? "dej" : "dj"));
  }
  std::string GetUnit() override { return ResText("dw"); }
  // Maps node types 1, 2, 3 and 11 to the engine's type numbers. Any other type, or a missing
  // resource (-1), gives Null.
  Value GetType() override {
    switch (ResKind()) {
      case 1:
        return Value(int32_t(1000));
      case 2:
        return Value(int32_t(2000));
      case 3:
        return Value(int32_t(8000));
      case 11:
        return Value(int32_t(4000));
      default:
        return Value::Null();
    }
  }
  std::string GetSpec() override { return ResText("xhgg"); }

 private:
  std::string ResText(const char* name) {
    return Resource ? ValText(RowValue(*Resource, name)) : std::string();
  }
  int32_t ResKind() {
    if (!Resource) return -1;
    int32_t k = -1;
    const Value v = RowValue(*Resource, "nodetype");
    // An integer value is taken as it is, and text is parsed. A missing resource or text that does
    // not parse gives -1.
    return v.IsInteger() ? static_cast<int32_t>(v.AsInt64()) : (ParseInt32(ValText(v), k) ? k : -1);
  }

  Ctx ctx_;
  IPtr<IQD> QD;
  int32_t Index;
  IPtr<ISingleProject> Project;
  IPtr<IQnEntity> Link;
  IPtr<IQnEntity> Resource;
};

// Bill rows: positions 0 to 31 of their column list, with the amount read by the region rule and
// both limited prices read through MinusOne.
class TCostHubFBFX : public TCostHubReader<TCostHubFBFX, IFBFXRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Amount(0); }
  double GetAZF() override { return Num(1); }
  std::string GetBZ() override { return Text(2); }
  double GetCLF() override { return Num(3); }
  std::string GetCode() override { return Text(4); }
  std::string GetGGXH() override { return Text(5); }
  double GetGLF() override { return Num(6); }
  int32_t GetGuoCode() override { return Int(7); }
  int32_t GetId() override { return Int(8); }
  // Only the low byte is kept, so an absent type (-1) arrives as 255.
  uint8_t GetiType() override { return static_cast<uint8_t>(Int(9) & 0xFF); }
  double GetJXF() override { return Num(10); }
  std::string GetName() override { return Text(11); }
  double GetProfit() override { return Num(12); }
  double GetRGF() override { return Num(13); }
  double GetRisk() override { return Num(14); }
  std::string GetSpecial() override { return Text(15); }
  double GetSumAZF() override { return Num(16); }
  double GetSumCLF() override { return Num(17); }
  double GetSumGLF() override { return Num(18); }
  double GetSumJXF() override { return Num(19); }
  double GetSumPrice() override { return Num(20); }
  double GetSumProfit() override { return Num(21); }
  double GetSumRGF() override { return Num(22); }
  double GetSumRisk() override { return Num(23); }
  double GetUnitPrice() override { return Num(24); }
  std::string Get_Unit() override { return Text(25); }
  double GetCLLimitedPrice() override { return Num(26); }
  double GetLimitedPrice() override { return MinusOne(27); }
  std::string GetSpecialDiscription() override { return Text(28); }
  double GetLimitedSumPrice() override { return MinusOne(29); }
  double GetControlPrice() override { return Num(30); }
  double GetControlSumPrice() override { return Num(31); }
  IPtr<ISourceReader> GetSubRCJ() override {
    // Only rows whose entity offers IQD have resource rows; other rows, and items with no
    // resources, give null.
    IPtr<IQD> qd = IPtr<IQnEntity>(Entity).Query<IQD>();
    if (!qd || qd->GetResourceCount() <= 0) return nullptr;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(new TSubRCJ(ctx_, qd, 0, Project)));
  }
};

// Measure rows: positions 0 to 16 of their column list, with the amount read by the region rule.
class TCostHubOrganiseMeasure
    : public TCostHubReader<TCostHubOrganiseMeasure, IOrganiseMeasureRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Amount(0); }
  double GetCLF() override { return Num(1); }
  std::string GetCode() override { return Text(2); }
  double GetFee() override { return Num(3); }
  double GetGLF() override { return Num(4); }
  int32_t GetId() override { return Int(5); }
  double GetJXF() override { return Num(6); }
  std::string GetMarkCode() override { return Code(7); }
  std::string GetName() override { return Text(8); }
  double GetProfit() override { return Num(9); }
  double GetRGF() override { return Num(10); }
  double GetRisk() override { return Num(11); }
  std::string GetSbz() override { return Text(12); }
  double GetSumPrice() override { return Num(13); }
  double GetUnitPrice() override { return Num(14); }
  std::string Get_Unit() override { return Text(15); }
  double GetControlPrice() override { return Num(16); }
};

// Opened both on bill-side tables and on resource tables (see the instantiations below), each with
// its own column list.
class TCostHubOOUnit : public TCostHubReader<TCostHubOOUnit, IOOUnitRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Num(0); }
  std::string GetCode() override { return Text(1); }
  int32_t GetId() override { return Int(2); }
  std::string GetMarkCode() override { return Code(3); }
  std::string GetName() override { return Text(4); }
  std::string GetSbz() override { return Text(5); }
  double GetSumPrice() override { return Num(6); }
  double GetUnitPrice() override { return Num(7); }
  std::string Get_Unit() override { return Text(8); }
  std::string GetsWorkArea() override { return Text(9); }
};

class TCostHubRCJUnit : public TCostHubReader<TCostHubRCJUnit, IRCJUnitRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Num(0); }
  std::string GetCode() override { return Text(1); }
  int32_t GetId() override { return Int(2); }
  int32_t GetiType() override { return Int(3); }
  int32_t GetJGType() override { return Int(4); }
  std::string GetName() override { return Text(5); }
  std::string GetSbz() override { return Text(6); }
  std::string GetSpec() override { return Text(7); }
  std::string GetSpecs() override { return Text(8); }
  double GetSumPrice() override { return Num(9); }
  double GetUnitPrice() override { return Num(10); }
  std::string Get_Unit() override { return Text(11); }
  std::string GetCLType() override {
    auto is1 = [this](const char* name) { return ValText(RowValue(*Entity, name)) == "1"; };
    // The flags are read by fixed field names, not through the column list, and their order
    // decides ties. Outside the named region, a row with both SFZG and SFJG set to "1" gives "暂";
    // inside it, Zycl is checked before SFZG. When no flag is set, the type comes from column 12.
    if (ctx_->Env.Region.find("舟山") == std::string::npos) {
      if (is1("SFZG")) return "暂";
      if (is1("SFJG")) return "甲供";
    } else {
      if (is1("Zycl")) return "主";
      if (is1("SFZG")) return "暂";
    }
    return Text(12);
  }
  double GetLimitPrice() override { return Num(13); }
};

// Reads fixed field names of the fee table, so the column list it is opened with goes unused by
// its getters.
class TCostHubFeeCal : public TCostHubReader<TCostHubFeeCal, IFeeCalRow> {
 public:
  using TCostHubReader::TCostHubReader;
  std::string GetSbz() override { return {}; }
  double GetRate() override { return Named("FLValue"); }
  int32_t GetId() override {
    int32_t i = 0;
    return ParseInt32(ValText(RowValue(*Entity, "Id")), i) ? i : -1;
  }
  std::string GetBasis() override { return ValText(RowValue(*Entity, "jsjc")); }
  std::string GetName() override { return ValText(RowValue(*Entity, "FLName")); }
  double GetSumPrice() override { return Named("Sum"); }
  std::string GetSpecialName() override { return ValText(RowValue(*Entity, "TXH")); }

 private:
  // Text that does not parse gives -1, as in Num.
  double Named(const char* name) {
    double d = 0;
    return ParseNumber(ValText(RowValue(*Entity, name)), d) ? d : -1.0;
  }
};

// The first reader of a table, after the GUID check; null for a missing or empty table.
template <class Reader, class Table>
IPtr<ISourceReader> FirstReader(const Ctx& ctx, const IPtr<Table>& typed,
                                const IPtr<ISingleProject>& project, int columnList) {
  // Before any row is handed out, the whole table is walked once to refuse it when two rows share
  // a GUID.
  if (!typed) return nullptr;
  IPtr<IQnEntityTable> table(static_cast<IQnEntityTable*>(typed.get()));
  std::set<std::string> seen;
  for (table->First(); !table->Eof(); table->Next()) {
    IPtr<IQnEntity> row;
    table->GetCurrent(row);
    // A row that cannot be fetched ends the check early; the rows after it are not checked.
    if (!row) break;
    const std::string guid = ValText(RowValue(*row, "GUID"));
    // The GUIDs are compared after ASCII upper-casing, so GUIDs differing only in case count as
    // repeats. The exception's text asks the user to correct the data in the budget program.
    if (!seen.insert(AsciiUpper(guid)).second)
      throw ExceptionGUIDRepeat("数据中GUID[" + guid + "]有重复，请在预算软件中修正。");
  }
  // The check leaves the cursor at the end, so the table is rewound and the first reader starts on
  // row one. An empty table gives null.
  table->First();
  if (table->Eof()) return nullptr;
  IPtr<IQnEntity> first;
  table->GetCurrent(first);
  if (!first) return nullptr;
  // The column list is picked by its number from the context, which keeps ownership of it.
  auto* reader = new Reader(ctx, table, project, ctx->ColumnList(columnList), first);
  return IPtr<ISourceReader>(static_cast<ISourceReader*>(reader));
}

// The readers the level sources open (costhub_sources.cpp), with the table each is opened on.
template IPtr<ISourceReader> FirstReader<TCostHubFetchFee>(const Ctx&, const IPtr<IQFBTable>&,
                                                           const IPtr<ISingleProject>&, int);
// The fee reader is opened on the bill-side fee table and on a plain entity table.
template IPtr<ISourceReader> FirstReader<TCostHubFetchFee>(const Ctx&,
                                                           const IPtr<IQnEntityTable>&,
                                                           const IPtr<ISingleProject>&, int);
template IPtr<ISourceReader> FirstReader<TCostHubFBFX>(const Ctx&, const IPtr<IQDTable>&,
                                                       const IPtr<ISingleProject>&, int);
template IPtr<ISourceReader> FirstReader<TCostHubOrganiseMeasure>(const Ctx&,
                                                                  const IPtr<IQFBTable>&,
                                                                  const IPtr<ISingleProject>&,
                                                                  int);
template IPtr<ISourceReader> FirstReader<TCostHubOOUnit>(const Ctx&, const IPtr<IQFBTable>&,
                                                         const IPtr<ISingleProject>&, int);
template IPtr<ISourceReader> FirstReader<TCostHubOOUnit>(const Ctx&, const IPtr<IResourceTable>&,
                                                         const IPtr<ISingleProject>&, int);
template IPtr<ISourceReader> FirstReader<TCostHubRCJUnit>(const Ctx&, const IPtr<IResourceTable>&,
                                                          const IPtr<ISingleProject>&, int);
template IPtr<ISourceReader> FirstReader<TCostHubFeeCal>(const Ctx&, const IPtr<IQnEntityTable>&,
                                                         const IPtr<ISingleProject>&, int);

}  // namespace tl::costhub_internal
