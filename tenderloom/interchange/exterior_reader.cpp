#include "tenderloom/interchange/exterior_reader.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "tenderloom/base/guid.h"
#include "tenderloom/interchange/exterior_tables.h"

namespace tl {

std::string ExteriorErrorText(I_Exterior_1_0& exterior) {
  char buffer[1024] = {};
  const int32_t n = exterior.GetLastErrorText(buffer, int32_t(sizeof buffer));
  if (n <= 0) return {};
  return std::string(buffer);
}

namespace {

using Str = std::string;
using CStr = const std::string&;

// Cursor and column access shared by every reader; the reader is the row it stands on. It also
// tells the engine which columns of its table's assign it has no value for (ISourceColumns), so
// those keep what the project holds.
template <class... Rows>
class TExteriorReader : public TInterfaced<ISourceReader, ISourceColumns, Rows...> {
 public:
  TExteriorReader(std::shared_ptr<MemTable> table, int32_t handle)
      : DataSet(std::move(table)), Handle(handle) {}

  bool Carries(int32_t column) override {
    return column < 0 || column >= 64 || !(NotCarried & (uint64_t(1) << column));
  }
  // Marks assign columns the rows have no value for.
  void Lacks(std::initializer_list<int> columns) {
    for (int c : columns) NotCarried |= uint64_t(1) << c;
  }
  uint64_t NotCarried = 0;

  IPtr<ISourceReader> Next() override {
    if (Row < DataSet->RowCount()) ++Row;
    if (OnProgress) OnProgress();
    if (Row < DataSet->RowCount()) return IPtr<ISourceReader>(static_cast<ISourceReader*>(this));
    return nullptr;
  }
  bool HasData() override { return DataSet->RowCount() > 0; }
  TProgressCallback GetOnProgress() override { return OnProgress; }
  void SetOnProgress(TProgressCallback callback) override { OnProgress = std::move(callback); }

  TGUID GetGUID() override {
    const Value v = Field("uid");
    TGUID g{};
    if (v.IsText() && TryStrToGUID(v.AsText(), g)) return g;
    return NewGUID();
  }

 protected:
  // The column's value on the current row; null when the table has no such column.
  Value Field(const char* name) const {
    if (!name || Row >= DataSet->RowCount()) return Value::Null();
    const int i = DataSet->FieldIndex(name);
    if (i < 0) return Value::Null();
    return DataSet->Get(Row, i);
  }
  Str Text(const char* name) const {
    const Value v = Field(name);
    return v.IsEmptyOrNull() ? Str() : v.AsText();
  }
  double Dbl(const char* name) const {
    const Value v = Field(name);
    double d = -1;
    if (v.IsEmptyOrNull() || !v.TryAsDouble(d)) return -1;
    return d;
  }
  int32_t Int(const char* name) const {
    const Value v = Field(name);
    int64_t n = -1;
    if (v.IsEmptyOrNull() || !v.TryAsInt64(n)) return -1;
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
      return -1;
    return int32_t(n);
  }
  bool Bool(const char* name) const {
    const Value v = Field(name);
    bool b = false;
    if (v.IsEmptyOrNull() || !v.TryAsBool(b)) return false;
    return b;
  }
  // The 1-based record number of the current row plus one.
  int32_t RowId() const { return int32_t(Row) + 2; }

  std::shared_ptr<MemTable> DataSet;
  int32_t Handle;
  size_t Row = 0;
  TProgressCallback OnProgress;
};

// ---- IFetchFeeRow ---------------------------------------------------------------------------

struct TFeeColumns {
  const char *Code, *Expression, *Fee, *MarkCode, *Name, *Sbz, *SumPrice;
};

class TFetchFeeReader : public TExteriorReader<IFetchFeeRow, ISourceRowValues> {
 public:
  // Fee assign columns: 3 Code, 4 Expression, 5 Fee, 8 MarkCode, 9 Name, 13 Sbz, 14 SumPrice
  // where the table has them; none of the others.
  TFetchFeeReader(std::shared_ptr<MemTable> t, int32_t h, const TFeeColumns& c)
      : TExteriorReader(std::move(t), h), C(c) {
    Lacks({0, 1, 2, 6, 7, 10, 11, 12, 15, 16, 17});
    const std::pair<const char*, int> mapped[] = {{c.Code, 3},     {c.Expression, 4},
                                                  {c.Fee, 5},      {c.MarkCode, 8},
                                                  {c.Name, 9},     {c.Sbz, 13},
                                                  {c.SumPrice, 14}};
    for (auto [name, column] : mapped)
      if (!name) Lacks({column});
  }
  // With KeepNulls, a mapped column whose value is null on the row (the file has no such
  // attribute) has no value: the record keeps its own.
  bool HasValue(int32_t column) override {
    if (!KeepNulls) return true;
    const std::pair<const char*, int> mapped[] = {{C.Code, 3},     {C.Expression, 4},
                                                  {C.Fee, 5},      {C.MarkCode, 8},
                                                  {C.Name, 9},     {C.Sbz, 13},
                                                  {C.SumPrice, 14}};
    for (auto [name, c] : mapped)
      if (c == column) return name && !Field(name).IsNull();
    return true;
  }
  bool KeepNulls = false;
  double GetAnZhuang() override { return -1; }
  Str GetCalExpresstion() override { return {}; }
  double GetCLF() override { return -1; }
  Str GetCode() override { return Text(C.Code); }
  Str GetExpression() override { return Text(C.Expression); }
  double GetFee() override { return Dbl(C.Fee); }
  Str GetGUIDText() override { return {}; }
  double GetJXF() override { return -1; }
  Str GetMarkCode() override { return Text(C.MarkCode); }
  Str GetName() override { return Text(C.Name); }
  double GetPrice() override { return -1; }
  double GetRGF() override { return -1; }
  int32_t GetSameCount() override { return -1; }
  Str GetSbz() override { return Text(C.Sbz); }
  double GetSumPrice() override { return Dbl(C.SumPrice); }
  double GetGF() override { return -1; }
  double GetLimited() override { return -1; }
  double GetSEFee() override { return -1; }

 private:
  TFeeColumns C;
};

// ---- ISubRCJRow -----------------------------------------------------------------------------

class TSubItemReader : public TExteriorReader<ISubRCJRow> {
 public:
  using TExteriorReader::TExteriorReader;
  double GetAmount() override { return Dbl("Gcl"); }
  Str GetCode() override { return Text("Xmbm"); }
  Str GetName() override { return Text("xmmc"); }
  int32_t GetId() override { return RowId(); }
  double GetSumPrice() override { return Dbl("hj"); }
  double GetUnitPrice() override { return Dbl("dj"); }
  Str GetUnit() override { return Text("dw"); }
  Value GetType() override {
    const Value v = Field("lx");
    return v.IsEmptyOrNull() ? Value(int32_t(-1)) : v;
  }
  Str GetSpec() override { return {}; }
};

// ---- IFBFXRow / IFBFXRowEx ------------------------------------------------------------------

class TBillReader : public TExteriorReader<IFBFXRowEx> {
 public:
  // Bill assign columns the file has no place for: AZF, GGXH, the totals of installation,
  // material, overhead, profit and risk, the material price limit and the limit total; the
  // control prices of measures. A file written without the bidder's data has no prices either
  // (unit prices and their parts, the total, the labour and machine totals, the provisional
  // price) and no resource rows.
  TBillReader(std::shared_ptr<MemTable> t, int32_t h, IPtr<I_Exterior_1_0> exterior, bool measures,
              bool withoutBidder)
      : TExteriorReader(std::move(t), h), Exterior(std::move(exterior)), Measures(measures) {
    Lacks({1, 5, 16, 17, 18, 21, 23, 26, 29});
    if (measures) Lacks({30, 31});
    if (withoutBidder) Lacks({3, 6, 10, 12, 13, 14, 19, 20, 22, 24, 27, 32});
  }

  double GetAmount() override { return Dbl("Gcl"); }
  double GetAZF() override { return -1; }
  Str GetBZ() override { return Text("bz"); }
  double GetCLF() override { return Dbl("Dj_clf"); }
  Str GetCode() override { return Text("Xmbm"); }
  Str GetGGXH() override { return {}; }
  double GetGLF() override { return Dbl("dj_glf"); }
  int32_t GetGuoCode() override {
    const Str code = Text("xmbm");
    if (code.empty() || code.size() > 10) return -1;
    int64_t n = 0;
    for (char c : code) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n > std::numeric_limits<int32_t>::max() ? -1 : int32_t(n);
  }
  int32_t GetId() override { return RowId(); }
  uint8_t GetiType() override { return uint8_t(uint32_t(Int("Lx")) & 0xFFu); }
  double GetJXF() override { return Dbl("Dj_jxf"); }
  Str GetName() override { return Text("Xmmc"); }
  double GetProfit() override { return Dbl("Dj_lr"); }
  double GetRGF() override { return Dbl("Dj_rgf"); }
  double GetRisk() override { return Dbl("Dj_fxf"); }
  Str GetSpecial() override { return Text("Tx"); }
  double GetSumAZF() override { return -1; }
  double GetSumCLF() override { return -1; }
  double GetSumGLF() override { return -1; }
  double GetSumJXF() override { return Dbl("jxf"); }
  double GetSumPrice() override { return Dbl("Hj"); }
  double GetSumProfit() override { return -1; }
  double GetSumRGF() override { return Dbl("RGF"); }
  double GetSumRisk() override { return -1; }
  double GetUnitPrice() override { return Dbl("dj"); }
  Str Get_Unit() override { return Text("dw"); }
  IPtr<ISourceReader> GetSubRCJ() override;
  double GetLimitedPrice() override { return Dbl("Zdj"); }
  Str GetSpecialDiscription() override { return Text("Xmtz"); }
  double GetCLLimitedPrice() override { return -1; }
  double GetControlPrice() override { return Measures ? -1 : Dbl("Djsx"); }
  double GetControlSumPrice() override { return Measures ? -1 : Dbl("Djxx"); }
  double GetLimitedSumPrice() override { return -1; }
  int32_t GetFlagLock() override { return -1; }

 private:
  IPtr<I_Exterior_1_0> Exterior;
  bool Measures;
};

IPtr<ISourceReader> TBillReader::GetSubRCJ() {
  if (!Exterior) return nullptr;
  // A table per call: a sub-item reader handed out earlier keeps its own rows.
  auto table = std::make_shared<MemTable>();
  CreateFieldsFromDefs(*table, exterior_tables::SubItems);
  const int32_t parent = Int("Handle");
  const int32_t rc = Measures ? Exterior->GetSingle_Jscs_Zmrcj(parent, table.get())
                              : Exterior->GetSingle_Fbfx_Zmrcj(parent, table.get());
  if (rc != kXchgOk) throw std::runtime_error("XchgIO: " + ExteriorErrorText(*Exterior));
  return MakeExteriorReader(
      Measures ? TExteriorReaderKind::Single_Jscs_zmrcj : TExteriorReaderKind::Single_Fbfx_zmrcj,
      std::move(table), -1);
}

// ---- IOOUnitRow -----------------------------------------------------------------------------

struct TOOColumns {
  const char *Amount, *Code, *MarkCode, *Name, *Sbz, *SumPrice, *UnitPrice, *Unit, *WorkArea;
};

class TOOUnitReader : public TExteriorReader<IOOUnitRow> {
 public:
  // Other-item assign columns: 0 Amount, 1 Code, 3 MarkCode, 4 Name, 5 Sbz, 6 SumPrice,
  // 7 UnitPrice, 8 _Unit, 9 sWorkArea where the table has them; 2 Id always (the row number).
  TOOUnitReader(std::shared_ptr<MemTable> t, int32_t h, const TOOColumns& c)
      : TExteriorReader(std::move(t), h), C(c) {
    const std::pair<const char*, int> mapped[] = {
        {c.Amount, 0}, {c.Code, 1},      {c.MarkCode, 3}, {c.Name, 4},      {c.Sbz, 5},
        {c.SumPrice, 6}, {c.UnitPrice, 7}, {c.Unit, 8},   {c.WorkArea, 9}};
    for (auto [name, column] : mapped)
      if (!name) Lacks({column});
  }
  double GetAmount() override { return Dbl(C.Amount); }
  Str GetCode() override { return Text(C.Code); }
  int32_t GetId() override { return RowId(); }
  Str GetMarkCode() override { return Text(C.MarkCode); }
  Str GetName() override { return Text(C.Name); }
  Str GetSbz() override { return Text(C.Sbz); }
  double GetSumPrice() override { return Dbl(C.SumPrice); }
  double GetUnitPrice() override { return Dbl(C.UnitPrice); }
  Str Get_Unit() override { return Text(C.Unit); }
  Str GetsWorkArea() override { return Text(C.WorkArea); }

 private:
  TOOColumns C;
};

// ---- IRCJUnitRow ----------------------------------------------------------------------------

struct TRCJColumns {
  const char *Sbz, *Spec, *CLType;
};

class TRCJUnitReader : public TExteriorReader<IRCJUnitRow> {
 public:
  // Resource assign columns the file has no place for: 3 iType, 4 JGType, 8 Specs, and 6 Sbz,
  // 7 Spec, 12 CLType where the table lacks them.
  TRCJUnitReader(std::shared_ptr<MemTable> t, int32_t h, const TRCJColumns& c)
      : TExteriorReader(std::move(t), h), C(c) {
    Lacks({3, 4, 8});
    if (!c.Sbz) Lacks({6});
    if (!c.Spec) Lacks({7});
    if (!c.CLType) Lacks({12});
  }
  double GetAmount() override { return Dbl("sl"); }
  Str GetCode() override { return Text("bm"); }
  int32_t GetId() override { return RowId(); }
  int32_t GetiType() override { return -1; }
  int32_t GetJGType() override { return -1; }
  Str GetName() override { return Text("mc"); }
  Str GetSbz() override { return Text(C.Sbz); }
  Str GetSpec() override { return Text(C.Spec); }
  double GetSumPrice() override { return Dbl("hj"); }
  double GetUnitPrice() override { return Dbl("dj"); }
  Str Get_Unit() override { return Text("dw"); }
  Str GetSpecs() override { return {}; }
  Str GetCLType() override { return Text(C.CLType); }
  double GetLimitPrice() override { return -1; }

 private:
  TRCJColumns C;
};

// ---- IOrganiseMeasureRow --------------------------------------------------------------------

// Measure assign columns: 0 Amount, 2 Code, 5 Id, 7 MarkCode, 8 Name, 12 Sbz, 13 SumPrice,
// 14 UnitPrice, 15 _Unit; a file written without the bidder's data leaves out the quantity,
// price, total and remark.
class TProject_AReader : public TExteriorReader<IOrganiseMeasureRow> {
 public:
  TProject_AReader(std::shared_ptr<MemTable> t, int32_t h, bool withoutBidder)
      : TExteriorReader(std::move(t), h) {
    Lacks({1, 3, 4, 6, 9, 10, 11});
    if (withoutBidder) Lacks({0, 12, 13, 14});
  }
  double GetAmount() override { return Dbl("sl"); }
  double GetCLF() override { return -1; }
  Str GetCode() override { return Text("xh"); }
  double GetFee() override { return -1; }
  double GetGLF() override { return -1; }
  int32_t GetId() override { return RowId(); }
  double GetJXF() override { return -1; }
  Str GetMarkCode() override { return Text("Dm"); }
  Str GetName() override { return Text("MC"); }
  double GetProfit() override { return -1; }
  double GetRGF() override { return -1; }
  double GetRisk() override { return -1; }
  Str GetSbz() override { return Text("Bz"); }
  double GetSumPrice() override { return Dbl("Hj"); }
  double GetUnitPrice() override { return Dbl("Dj"); }
  Str Get_Unit() override { return Text("dw"); }
  double GetControlPrice() override { return -1; }
};

// The named readers of the interchange import: the column maps of each table.
class TProjectInfoReader final : public TFetchFeeReader {
 public:
  // The library gives every row of the project's information a row, null where the file has
  // no value for it (the file holds a few of the rows only): those keep what the user typed.
  TProjectInfoReader(std::shared_ptr<MemTable> t, int32_t h)
      : TFetchFeeReader(std::move(t), h, {"mc", nullptr, nullptr, "dm", "nr", "bz", nullptr}) {
    KeepNulls = true;
  }
};
class TSingle_FetchFeeReader final : public TFetchFeeReader {
 public:
  TSingle_FetchFeeReader(std::shared_ptr<MemTable> t, int32_t h, bool withoutBidder)
      : TFetchFeeReader(std::move(t), h, {"Xh", "Jsjs", "Fl", "dm", "mc", "bz", "Je"}) {
    if (withoutBidder) Lacks({5, 14});  // the rate and the amount
  }
};
class TSingle_QtxmReader final : public TOOUnitReader {
 public:
  TSingle_QtxmReader(std::shared_ptr<MemTable> t, int32_t h)
      : TOOUnitReader(std::move(t), h,
                      {nullptr, "xh", "Fydm", "Xmmc", "bz", "Je", nullptr, "dw", nullptr}) {}
};
class TSingle_ZljeReader final : public TOOUnitReader {
 public:
  TSingle_ZljeReader(std::shared_ptr<MemTable> t, int32_t h)
      : TOOUnitReader(std::move(t), h,
                      {nullptr, "xh", nullptr, "Xmmc", "bz", "Je", nullptr, "dw", nullptr}) {}
};
class TSingle_ClzgReader final : public TOOUnitReader {
 public:
  TSingle_ClzgReader(std::shared_ptr<MemTable> t, int32_t h)
      : TOOUnitReader(std::move(t), h,
                      {nullptr, "xh", nullptr, "mc", "bz", nullptr, "dj", "dw", nullptr}) {}
};
class TSingle_GczgReader final : public TOOUnitReader {
 public:
  TSingle_GczgReader(std::shared_ptr<MemTable> t, int32_t h)
      : TOOUnitReader(std::move(t), h,
                      {nullptr, "xh", nullptr, "mc", "bz", "Dj", nullptr, nullptr, "nr"}) {}
};
class TSingle_JrgReader final : public TOOUnitReader {
 public:
  TSingle_JrgReader(std::shared_ptr<MemTable> t, int32_t h, bool withoutBidder)
      : TOOUnitReader(std::move(t), h,
                      {"sl", "xh", "Lx", "mc", nullptr, "hj", "dj", "dw", nullptr}) {
    if (withoutBidder) Lacks({6, 7});  // the price and the total
  }
};
// 项目价值 goes back into the quantity field and 费率 into the unit price, as the service-fee
// grid keeps them (and as the provider wrote them).
class TSingle_ZcbReader final : public TOOUnitReader {
 public:
  TSingle_ZcbReader(std::shared_ptr<MemTable> t, int32_t h, bool withoutBidder)
      : TOOUnitReader(std::move(t), h,
                      {"xmjz", "xh", "dm", "MC", nullptr, "Je", "Fl", nullptr, "Fwnr"}) {
    if (withoutBidder) Lacks({6, 7});  // the rate and the amount
  }
};
// Organisation measures: the code, mark (Lx), name, rate and amount; a file written without
// the bidder's data has no rate and amount.
class TSingle_ZzcsReader final : public TExteriorReader<IOrganiseMeasureRow> {
 public:
  TSingle_ZzcsReader(std::shared_ptr<MemTable> t, int32_t h, bool withoutBidder)
      : TExteriorReader(std::move(t), h) {
    Lacks({0, 1, 4, 6, 9, 10, 11, 12, 14, 15});
    if (withoutBidder) Lacks({3, 13});
  }
  double GetAmount() override { return -1; }
  double GetCLF() override { return -1; }
  Str GetCode() override { return Text("xh"); }
  double GetFee() override { return Dbl("fl"); }
  double GetGLF() override { return -1; }
  int32_t GetId() override { return RowId(); }
  double GetJXF() override { return -1; }
  Str GetMarkCode() override { return Text("lx"); }
  Str GetName() override { return Text("xmmc"); }
  double GetProfit() override { return -1; }
  double GetRGF() override { return -1; }
  double GetRisk() override { return -1; }
  Str GetSbz() override { return {}; }
  double GetSumPrice() override { return Dbl("je"); }
  double GetUnitPrice() override { return -1; }
  Str Get_Unit() override { return {}; }
  double GetControlPrice() override { return -1; }
};
// Labour and machines have no remark, 规格 (size and model) or material mark in the file.
class TSingle_GrReader final : public TRCJUnitReader {
 public:
  TSingle_GrReader(std::shared_ptr<MemTable> t, int32_t h)
      : TRCJUnitReader(std::move(t), h, {nullptr, nullptr, nullptr}) {}
};
class TSingle_ClReader final : public TRCJUnitReader {
 public:
  TSingle_ClReader(std::shared_ptr<MemTable> t, int32_t h)
      : TRCJUnitReader(std::move(t), h, {"bz", "ggxx", "bj"}) {}
};
class TSingle_JxReader final : public TRCJUnitReader {
 public:
  TSingle_JxReader(std::shared_ptr<MemTable> t, int32_t h)
      : TRCJUnitReader(std::move(t), h, {nullptr, nullptr, nullptr}) {}
};

template <class R, class... Args>
IPtr<ISourceReader> Make(Args&&... args) {
  return IPtr<ISourceReader>(static_cast<ISourceReader*>(new R(std::forward<Args>(args)...)));
}

}  // namespace

IPtr<ISourceReader> MakeExteriorReader(TExteriorReaderKind kind, std::shared_ptr<MemTable> table,
                                       int32_t singleHandle, IPtr<I_Exterior_1_0> exterior,
                                       bool withoutBidder) {
  if (!table || table->RowCount() == 0) return nullptr;
  using K = TExteriorReaderKind;
  const bool w = withoutBidder;
  switch (kind) {
    case K::ProjectInfo:
      return Make<TProjectInfoReader>(std::move(table), singleHandle);
    case K::Project_A:
      return Make<TProject_AReader>(std::move(table), singleHandle, w);
    case K::Single_FetchFee:
      return Make<TSingle_FetchFeeReader>(std::move(table), singleHandle, w);
    case K::Single_FBFX:
      return Make<TBillReader>(std::move(table), singleHandle, std::move(exterior), false, w);
    case K::Single_JSCS:
      return Make<TBillReader>(std::move(table), singleHandle, std::move(exterior), true, w);
    case K::Single_Zzcs:
      return Make<TSingle_ZzcsReader>(std::move(table), singleHandle, w);
    case K::Single_Qtxm:
      return Make<TSingle_QtxmReader>(std::move(table), singleHandle);
    case K::Single_Zlje:
      return Make<TSingle_ZljeReader>(std::move(table), singleHandle);
    case K::Single_Clzg:
      return Make<TSingle_ClzgReader>(std::move(table), singleHandle);
    case K::Single_Gczg:
      return Make<TSingle_GczgReader>(std::move(table), singleHandle);
    case K::Single_Jrg:
      return Make<TSingle_JrgReader>(std::move(table), singleHandle, w);
    case K::Single_Zcb:
      return Make<TSingle_ZcbReader>(std::move(table), singleHandle, w);
    case K::Single_Gr:
      return Make<TSingle_GrReader>(std::move(table), singleHandle);
    case K::Single_Cl:
      return Make<TSingle_ClReader>(std::move(table), singleHandle);
    case K::Single_Jx:
      return Make<TSingle_JxReader>(std::move(table), singleHandle);
    case K::Single_Fbfx_zmrcj:
    case K::Single_Jscs_zmrcj:
      return Make<TSubItemReader>(std::move(table), singleHandle);
  }
  return nullptr;
}

}  // namespace tl
