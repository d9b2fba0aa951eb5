/*
 * Serves the import engine's level sources from rows already held in memory. Each table is a
 * shared vector of plain row structs in TMemSourceData. A per-table reader pairs that vector with
 * a row index and answers the row interfaces by reading and writing the current row in place.
 * TMemDataSourceImpl answers IDataSingle, IDataMonomial and IDataProject at once: each getter maps
 * to one TMemTable slot and returns a reader at row 0, or null when the slot is absent or empty.
 * Prepare counts rows over all slots and stores the section word through the caller's pointer. A
 * TThrowOn per table makes any access to one chosen row throw.
 */
#include "tenderloom/import/mem_source.h"

#include <stdexcept>
#include <utility>

namespace tl {
namespace {

// Reader mechanics shared by every table: a shared row vector, a position and the callback.
// Next hands out a new reader on the following row, so every row object stays valid alone.
template <class Data, class Self, class... Is>
class TMemReader : public TInterfaced<ISourceReader, Is...> {
 public:
  // The vector is shared, not copied, so every reader in a chain and the TMemSourceData slot see
  // the same rows; `fail` and the index are per reader.
  TMemReader(std::shared_ptr<std::vector<Data>> rows, size_t index, TThrowOn fail)
      : rows_(std::move(rows)), index_(index), fail_(std::move(fail)) {}

  // Calls the progress callback before the end check, so it also fires on the call that returns
  // null. The current reader never moves; a new reader for index+1 is made instead. Example: 3
  // rows, reader at index 2: 2+1 >= 3, so null after the callback.
  IPtr<ISourceReader> Next() override {
    if (onProgress_) onProgress_();
    if (index_ + 1 >= rows_->size()) return nullptr;
    // The new reader gets the same vector, failure row and callback, so the whole chain reports
    // progress and fails on the same row.
    auto* next = new Self(rows_, index_ + 1, fail_);
    next->onProgress_ = onProgress_;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(next));
  }
  // Readers made here start inside the vector, so this turns false only if the shared vector
  // shrank after the reader was made.
  bool HasData() override { return index_ < rows_->size(); }
  TProgressCallback GetOnProgress() override { return onProgress_; }
  void SetOnProgress(TProgressCallback callback) override { onProgress_ = std::move(callback); }

 protected:
  // Every generated getter and setter goes through here, so the TThrowOn row throws on any access,
  // read or write, not only the first; row -1 never throws. The reference is into the shared
  // vector, so setters change the data seen by every other reader.
  Data& Row() {
    if (fail_.row >= 0 && size_t(fail_.row) == index_) throw std::runtime_error(fail_.message);
    return (*rows_)[index_];
  }
  // Shared with TMemSourceData and every reader made by Next.
  std::shared_ptr<std::vector<Data>> rows_;
  // Position of this reader's row; fixed for the reader's lifetime.
  size_t index_;
  // Copied into each successor, so the failure index is absolute in the vector, not relative to
  // the reader.
  TThrowOn fail_;
  // Empty by default; Next checks it before calling.
  TProgressCallback onProgress_;
};

// Generates GetN / SetN overrides that read or write the field of the same name on the current
// row, so the interface method name must match the struct field name.
#define TL_GET(T, N) \
  T Get##N() override { return Row().N; }
#define TL_SET(T, N) \
  void Set##N(T v) override { Row().N = v; }
#define TL_PROP(T, N) TL_GET(T, N) TL_SET(T, N)
// GUID has its own pair because the setter takes a const reference and the getter returns TGUID by
// value.
#define TL_GUID_MEMBERS                                \
  TGUID GetGUID() override { return Row().GUID; }      \
  void SetGUID(const TGUID& v) override { Row().GUID = v; }
using Str = std::string;
using CStr = const std::string&;

// Answers IFetchFeeRow over TFetchFeeRowData; the reader type itself is passed as Self so Next
// builds another reader of this class.
class TFetchFeeReader final
    : public TMemReader<TFetchFeeRowData, TFetchFeeReader, IFetchFeeRow> {
 public:
  using TMemReader::TMemReader;
  TL_GUID_MEMBERS
  TL_GET(double, AnZhuang) TL_GET(Str, CalExpresstion) TL_GET(double, CLF) TL_GET(Str, Code)
  TL_GET(Str, Expression) TL_GET(double, Fee) TL_GET(Str, GUIDText) TL_GET(double, JXF)
  TL_GET(Str, MarkCode) TL_GET(Str, Name) TL_GET(double, Price) TL_GET(double, RGF)
  TL_GET(int32_t, SameCount) TL_GET(Str, Sbz) TL_GET(double, SumPrice)
  TL_SET(double, AnZhuang) TL_SET(CStr, CalExpresstion) TL_SET(double, CLF) TL_SET(CStr, Code)
  TL_SET(CStr, Expression) TL_SET(double, Fee) TL_SET(CStr, GUIDText) TL_SET(double, JXF)
  TL_SET(CStr, MarkCode) TL_SET(CStr, Name) TL_SET(double, Price) TL_SET(double, RGF)
  TL_SET(int32_t, SameCount) TL_SET(CStr, Sbz) TL_SET(double, SumPrice)
  TL_PROP(double, GF) TL_PROP(double, Limited) TL_PROP(double, SEFee)
};

// String and Type getters are written out by hand; Type is a Value that may be null when the
// source has none.
class TSubRCJReader final : public TMemReader<TSubRCJRowData, TSubRCJReader, ISubRCJRow> {
 public:
  using TMemReader::TMemReader;
  TL_GUID_MEMBERS
  TL_PROP(double, Amount) TL_SET(CStr, Code) TL_SET(CStr, Name) TL_PROP(int32_t, Id)
  TL_PROP(double, SumPrice) TL_PROP(double, UnitPrice) TL_SET(CStr, Unit)
  TL_SET(const Value&, Type) TL_SET(CStr, Spec)
  Str GetCode() override { return Row().Code; }
  Str GetName() override { return Row().Name; }
  Str GetUnit() override { return Row().Unit; }
  Str GetSpec() override { return Row().Spec; }
  Value GetType() override { return Row().Type; }
};

// Answers IFBFXRowEx (and so the plain FBFX row), but only for rows that opt in through
// HasFlagLock.
class TFBFXReader final : public TMemReader<TFBFXRowData, TFBFXReader, IFBFXRowEx> {
 public:
  using TMemReader::TMemReader;
  // Refuses IFBFXRowEx for rows with HasFlagLock false, so the engine sees them as plain rows
  // without FlagLock. Reads rows_ directly instead of Row(), so a query on the TThrowOn row does
  // not throw.
  int32_t QueryInterface(const TGUID& iid, void** out) override {
    if (iid == IFBFXRowEx::IID && !(*rows_)[index_].HasFlagLock) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Every other interface id goes through the usual lookup.
    return TMemReader::QueryInterface(iid, out);
  }
  TL_GUID_MEMBERS
  TL_GET(double, Amount) TL_GET(double, AZF) TL_GET(Str, BZ) TL_GET(double, CLF)
  TL_GET(Str, Code) TL_GET(Str, GGXH) TL_GET(double, GLF) TL_GET(int32_t, GuoCode)
  TL_GET(int32_t, Id) TL_GET(uint8_t, iType) TL_GET(double, JXF) TL_GET(Str, Name)
  TL_GET(double, Profit) TL_GET(double, RGF) TL_GET(double, Risk) TL_GET(Str, Special)
  TL_GET(double, SumAZF) TL_GET(double, SumCLF) TL_GET(double, SumGLF) TL_GET(double, SumJXF)
  TL_GET(double, SumPrice) TL_GET(double, SumProfit) TL_GET(double, SumRGF)
  TL_GET(double, SumRisk) TL_GET(double, UnitPrice) TL_GET(Str, _Unit)
  TL_SET(double, Amount) TL_SET(double, AZF) TL_SET(CStr, BZ) TL_SET(double, CLF)
  TL_SET(CStr, Code) TL_SET(CStr, GGXH) TL_SET(double, GLF) TL_SET(int32_t, GuoCode)
  TL_SET(int32_t, Id) TL_SET(uint8_t, iType) TL_SET(double, JXF) TL_SET(CStr, Name)
  TL_SET(double, Profit) TL_SET(double, RGF) TL_SET(double, Risk) TL_SET(CStr, Special)
  TL_SET(double, SumAZF) TL_SET(double, SumCLF) TL_SET(double, SumGLF) TL_SET(double, SumJXF)
  TL_SET(double, SumPrice) TL_SET(double, SumProfit) TL_SET(double, SumRGF)
  TL_SET(double, SumRisk) TL_SET(double, UnitPrice) TL_SET(CStr, _Unit)
  IPtr<ISourceReader> GetSubRCJ() override {
    // Goes through Row(), so the failure row also throws here.
    auto& subs = Row().SubRCJ;
    if (subs.empty()) return nullptr;
    // Copies the SubRCJ vector into a new shared vector, so the sub-reader does not follow later
    // edits of the parent row; sub-readers never carry a failure row.
    return MakeSubRCJReader(std::make_shared<std::vector<TSubRCJRowData>>(subs));
  }
  // Limit, control and flag-lock columns, stored only in the struct and defaulting to -1.
  TL_PROP(double, LimitedPrice) TL_GET(Str, SpecialDiscription) TL_SET(CStr, SpecialDiscription) TL_PROP(double, CLLimitedPrice)
  TL_PROP(double, ControlPrice) TL_PROP(double, ControlSumPrice) TL_PROP(double, LimitedSumPrice)
  TL_PROP(int32_t, FlagLock)
};

// Answers IOrganiseMeasureRow; also used for the safety, civilized, environment and temporary
// measure tables.
class TOrganiseMeasureReader final
    : public TMemReader<TOrganiseMeasureRowData, TOrganiseMeasureReader, IOrganiseMeasureRow> {
 public:
  using TMemReader::TMemReader;
  TL_GUID_MEMBERS
  TL_GET(double, Amount) TL_GET(double, CLF) TL_GET(Str, Code) TL_GET(double, Fee)
  TL_GET(double, GLF) TL_GET(int32_t, Id) TL_GET(double, JXF) TL_GET(Str, MarkCode)
  TL_GET(Str, Name) TL_GET(double, Profit) TL_GET(double, RGF) TL_GET(double, Risk)
  TL_GET(Str, Sbz) TL_GET(double, SumPrice) TL_GET(double, UnitPrice) TL_GET(Str, _Unit)
  TL_SET(double, Amount) TL_SET(double, CLF) TL_SET(CStr, Code) TL_SET(double, Fee)
  TL_SET(double, GLF) TL_SET(int32_t, Id) TL_SET(double, JXF) TL_SET(CStr, MarkCode)
  TL_SET(CStr, Name) TL_SET(double, Profit) TL_SET(double, RGF) TL_SET(double, Risk)
  TL_SET(CStr, Sbz) TL_SET(double, SumPrice) TL_SET(double, UnitPrice) TL_SET(CStr, _Unit)
  TL_PROP(double, ControlPrice)
};

// Answers IOOUnitRow for the other, odd, provisional, day-work and contract-service tables.
class TOOUnitReader final : public TMemReader<TOOUnitRowData, TOOUnitReader, IOOUnitRow> {
 public:
  using TMemReader::TMemReader;
  TL_GUID_MEMBERS
  TL_GET(double, Amount) TL_GET(Str, Code) TL_GET(int32_t, Id) TL_GET(Str, MarkCode)
  TL_GET(Str, Name) TL_GET(Str, Sbz) TL_GET(double, SumPrice) TL_GET(double, UnitPrice)
  TL_GET(Str, _Unit)
  TL_SET(double, Amount) TL_SET(CStr, Code) TL_SET(int32_t, Id) TL_SET(CStr, MarkCode)
  TL_SET(CStr, Name) TL_SET(CStr, Sbz) TL_SET(double, SumPrice) TL_SET(double, UnitPrice)
  TL_SET(CStr, _Unit)
  TL_GET(Str, sWorkArea) TL_SET(CStr, sWorkArea)
};

// Answers IRCJUnitRow for the labour, machine and material tables; Specs and CLType getters are
// written out by hand.
class TRCJUnitReader final : public TMemReader<TRCJUnitRowData, TRCJUnitReader, IRCJUnitRow> {
 public:
  using TMemReader::TMemReader;
  TL_GUID_MEMBERS
  TL_GET(double, Amount) TL_GET(Str, Code) TL_GET(int32_t, Id) TL_GET(int32_t, iType)
  TL_GET(int32_t, JGType) TL_GET(Str, Name) TL_GET(Str, Sbz) TL_GET(Str, Spec)
  TL_GET(double, SumPrice) TL_GET(double, UnitPrice) TL_GET(Str, _Unit)
  TL_SET(double, Amount) TL_SET(CStr, Code) TL_SET(int32_t, Id) TL_SET(int32_t, iType)
  TL_SET(int32_t, JGType) TL_SET(CStr, Name) TL_SET(CStr, Sbz) TL_SET(CStr, Spec)
  TL_SET(double, SumPrice) TL_SET(double, UnitPrice) TL_SET(CStr, _Unit)
  TL_SET(CStr, Specs) TL_SET(CStr, CLType) TL_PROP(double, LimitPrice)
  Str GetSpecs() override { return Row().Specs; }
  Str GetCLType() override { return Row().CLType; }
};

// A null or empty vector both give a null reader, so callers cannot tell a missing table from an
// empty one. Readers always start at index 0.
template <class Reader, class Data>
IPtr<ISourceReader> MakeReader(std::shared_ptr<std::vector<Data>> rows, TThrowOn fail) {
  if (!rows || rows->empty()) return nullptr;
  return IPtr<ISourceReader>(static_cast<ISourceReader*>(new Reader(std::move(rows), 0, fail)));
}

// Creates the slot's vector on first use; a slot reached through an accessor but left empty still
// yields a null reader.
template <class T>
std::vector<T>& Slot(std::shared_ptr<std::vector<T>>& p) {
  if (!p) p = std::make_shared<std::vector<T>>();
  return *p;
}

// An absent slot counts as zero rows.
template <class T>
size_t SizeOf(const std::shared_ptr<std::vector<T>>& p) {
  return p ? p->size() : 0;
}

// One object serves all three level-source interfaces plus ISourceSections; the shared getters
// below satisfy whichever of those interfaces declare them.
class TMemDataSourceImpl final
    : public TInterfaced<IDataSingle, IDataMonomial, IDataProject, ISourceSections> {
 public:
  // `last` may be null; it is not owned.
  TMemDataSourceImpl(std::shared_ptr<TMemSourceData> d, uint32_t* last)
      : d_(std::move(d)), last_(last) {}

  // Bits outside 0..31 are always reported carried. Example: NotCarried = 0b100 gives false for
  // bit 2 and true for bits 0, 1 and 3.
  bool CarriesSection(int32_t bit) override {
    return bit < 0 || bit >= 32 || !(d_->NotCarried & (1u << bit));
  }

  // Each helper pairs a table's slot with that table's failure setting from the same index.
  IPtr<ISourceReader> Fee(TMemTable t) {
    return MakeReader<TFetchFeeReader>(d_->fee[size_t(t)], d_->fail[size_t(t)]);
  }
  IPtr<ISourceReader> FBFX(TMemTable t) {
    return MakeReader<TFBFXReader>(d_->fbfx[size_t(t)], d_->fail[size_t(t)]);
  }
  IPtr<ISourceReader> Org(TMemTable t) {
    return MakeReader<TOrganiseMeasureReader>(d_->org[size_t(t)], d_->fail[size_t(t)]);
  }
  IPtr<ISourceReader> OO(TMemTable t) {
    return MakeReader<TOOUnitReader>(d_->oo[size_t(t)], d_->fail[size_t(t)]);
  }
  IPtr<ISourceReader> RCJ(TMemTable t) {
    return MakeReader<TRCJUnitReader>(d_->rcj[size_t(t)], d_->fail[size_t(t)]);
  }
  // Counts rows in every slot of all five arrays, whatever the section word asks for; the word is
  // only recorded. Example: 3 FetchFee rows and 2 Labour rows give 5.
  int32_t Total(uint32_t sections) {
    if (last_) *last_ = sections;
    size_t n = 0;
    for (size_t t = 0; t < size_t(TMemTable::Count); ++t)
      n += SizeOf(d_->fee[t]) + SizeOf(d_->fbfx[t]) + SizeOf(d_->org[t]) + SizeOf(d_->oo[t]) +
           SizeOf(d_->rcj[t]);
    return int32_t(n);
  }

  // Shared by the three level interfaces.
  IPtr<ISourceReader> GetFetchFee() override { return Fee(TMemTable::FetchFee); }
  // Tec rows have the FBFX shape and are read from their own slot.
  IPtr<ISourceReader> GetTec() override { return FBFX(TMemTable::Tec); }
  IPtr<ISourceReader> GetOrganiseMeasure() override { return Org(TMemTable::OrganiseMeasure); }
  IPtr<ISourceReader> GetOther() override { return OO(TMemTable::Other); }
  IPtr<ISourceReader> GetOdd() override { return OO(TMemTable::Odd); }
  IPtr<ISourceReader> GetLabour() override { return RCJ(TMemTable::Labour); }
  IPtr<ISourceReader> GetMachine() override { return RCJ(TMemTable::Machine); }
  IPtr<ISourceReader> GetMaterial() override { return RCJ(TMemTable::Material); }
  IPtr<ISourceReader> GetMaterialAlt() override { return RCJ(TMemTable::MaterialAlt); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return RCJ(TMemTable::OwnerMaterial); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override {
    return RCJ(TMemTable::OwnerMaterialCustom);
  }
  IPtr<ISourceReader> GetProvisionalSum() override { return OO(TMemTable::ProvisionalSum); }
  IPtr<ISourceReader> GetProvisionalMaterial() override {
    return OO(TMemTable::ProvisionalMaterial);
  }
  IPtr<ISourceReader> GetProvisionalWork() override { return OO(TMemTable::ProvisionalWork); }
  IPtr<ISourceReader> GetDayWork() override { return OO(TMemTable::DayWork); }
  IPtr<ISourceReader> GetContractService() override { return OO(TMemTable::ContractService); }
  // IDataSingle
  IPtr<ISourceReader> GetFBFX() override { return FBFX(TMemTable::FBFX); }
  // The three Prepare overloads differ only in the width of the section word; each widens it to 32
  // bits before recording.
  int32_t Prepare(uint32_t Sections) override { return Total(Sections); }
  // Fee rate, tax and the custom tables have no slot here and always return null.
  IPtr<ISourceReader> GetFeeRate() override { return nullptr; }
  IPtr<ISourceReader> GetTax() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalMaterialRCJ() override {
    return RCJ(TMemTable::ProvisionalMaterialRCJ);
  }
  IPtr<ISourceReader> GetCustomOther() override { return nullptr; }
  IPtr<ISourceReader> GetCustomRCJ() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterialAll() override { return RCJ(TMemTable::OwnerMaterialAll); }
  // IDataMonomial
  int32_t Prepare(uint8_t Sections) override { return Total(Sections); }
  // IDataProject
  IPtr<ISourceReader> GetInfo() override { return Fee(TMemTable::Info); }
  IPtr<ISourceReader> GetSafetyMeasure() override { return Org(TMemTable::SafetyMeasure); }
  IPtr<ISourceReader> GetCivilizedMeasure() override { return Org(TMemTable::CivilizedMeasure); }
  IPtr<ISourceReader> GetEnvironmentMeasure() override {
    return Org(TMemTable::EnvironmentMeasure);
  }
  IPtr<ISourceReader> GetTemporaryMeasure() override { return Org(TMemTable::TemporaryMeasure); }
  int32_t Prepare(uint16_t Sections) override { return Total(Sections); }

 private:
  // Readers keep only the vectors they read, not this object.
  std::shared_ptr<TMemSourceData> d_;
  // Written on every Prepare when set; the caller must keep it alive while Prepare can run.
  uint32_t* last_;
};

}  // namespace

// Public factories over MakeReader, for building readers from vectors without a full source.
IPtr<ISourceReader> MakeFetchFeeReader(std::shared_ptr<std::vector<TFetchFeeRowData>> rows,
                                       TThrowOn fail) {
  return MakeReader<TFetchFeeReader>(std::move(rows), std::move(fail));
}
IPtr<ISourceReader> MakeFBFXReader(std::shared_ptr<std::vector<TFBFXRowData>> rows,
                                   TThrowOn fail) {
  return MakeReader<TFBFXReader>(std::move(rows), std::move(fail));
}
IPtr<ISourceReader> MakeOrganiseMeasureReader(
    std::shared_ptr<std::vector<TOrganiseMeasureRowData>> rows, TThrowOn fail) {
  return MakeReader<TOrganiseMeasureReader>(std::move(rows), std::move(fail));
}
IPtr<ISourceReader> MakeOOUnitReader(std::shared_ptr<std::vector<TOOUnitRowData>> rows,
                                     TThrowOn fail) {
  return MakeReader<TOOUnitReader>(std::move(rows), std::move(fail));
}
IPtr<ISourceReader> MakeRCJUnitReader(std::shared_ptr<std::vector<TRCJUnitRowData>> rows,
                                      TThrowOn fail) {
  return MakeReader<TRCJUnitReader>(std::move(rows), std::move(fail));
}
// Sub-resource readers never carry a failure row.
IPtr<ISourceReader> MakeSubRCJReader(std::shared_ptr<std::vector<TSubRCJRowData>> rows) {
  return MakeReader<TSubRCJReader>(std::move(rows), TThrowOn{});
}

// Each accessor creates its slot on demand and returns the vector to fill.
std::vector<TFetchFeeRowData>& TMemSourceData::Fee(TMemTable t) { return Slot(fee[size_t(t)]); }
std::vector<TFBFXRowData>& TMemSourceData::FBFX(TMemTable t) { return Slot(fbfx[size_t(t)]); }
std::vector<TOrganiseMeasureRowData>& TMemSourceData::Org(TMemTable t) {
  return Slot(org[size_t(t)]);
}
std::vector<TOOUnitRowData>& TMemSourceData::OO(TMemTable t) { return Slot(oo[size_t(t)]); }
std::vector<TRCJUnitRowData>& TMemSourceData::RCJ(TMemTable t) { return Slot(rcj[size_t(t)]); }

// The object has several interface bases, so the pointer is converted through IDataSingle to pick
// one path to IInterface; callers query it for the other interfaces.
IPtr<IInterface> MakeMemDataSource(std::shared_ptr<TMemSourceData> data, uint32_t* lastSections) {
  auto* s = new TMemDataSourceImpl(std::move(data), lastSections);
  return IPtr<IInterface>(static_cast<IInterface*>(static_cast<IDataSingle*>(s)));
}

}  // namespace tl
