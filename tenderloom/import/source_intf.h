#pragma once
// The contract between the import engine and every reader family: level sources (one per
// project level of the outside data) hand out one reader per table; a reader is also the row
// it stands on and answers that table's row interface by identity.
//
// Conventions every implementer keeps:
//  - A getter of a level source returns a fresh reader standing on the first row of its table,
//    or null when the table is missing or empty (never a reader over no rows).
//  - `Prepare` is called once, before any getter, with the section word of the level importer;
//    it returns the row total of the flagged tables (used only as the progress maximum).
//  - `Next` calls the progress callback first, then returns the reader of the following row
//    (the same object moved on or a new one) or null after the last row.
//  - Doubles: -1.0 means "no value" and is stored as it comes. Integers: -1 means "no value".
//    Texts are UTF-8 and may be of any length: the engine trims and cuts them to the target
//    field.
//  - Every row interface declares a setter per getter after its getters. The engine never
//    calls a setter; each setter ignores the value unless the implementer overrides it, so a
//    reader over read-only data implements only its getters.
//  - The reserved methods exist only to keep the declaration order; they do nothing.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/interface.h"
#include "tenderloom/base/value.h"

namespace tl {

// Called once per `Next` (the progress form's step).
using TProgressCallback = std::function<void()>;
// Receives the row total (the progress form's maximum).
using TTotalCallback = std::function<void(int32_t)>;

// Raised by readers whose source repeats a row GUID; callers show the message unchanged.
class ExceptionGUIDRepeat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Raised by readers whose source fee calculation fails; callers show the message unchanged.
class FeeCalErrorException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reader over one table; the same object answers the table's row interface.
class ISourceReader : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A81}");
  // Calls the progress callback, then the reader of the following row or null at the end.
  virtual IPtr<ISourceReader> Next() = 0;
  virtual bool HasData() = 0;
  virtual TProgressCallback GetOnProgress() = 0;
  virtual void SetOnProgress(TProgressCallback callback) = 0;

 protected:
  ~ISourceReader() = default;
};

class ISourceRow : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{7B755414-4AEB-4911-BE33-00DDE725F764}");
  virtual TGUID GetGUID() = 0;
  virtual void SetGUID(const TGUID&) {}

 protected:
  ~ISourceRow() = default;
};

// Fee tables, the tax table and the project information.
class IFetchFeeRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{2D0641D1-E00E-4CE4-93F6-0344AC78CAF9}");
  using Parent = ISourceRow;
  virtual double GetAnZhuang() = 0;
  virtual std::string GetCalExpresstion() = 0;
  virtual double GetCLF() = 0;
  virtual std::string GetCode() = 0;
  virtual std::string GetExpression() = 0;
  virtual double GetFee() = 0;
  virtual std::string GetGUIDText() = 0;  // the text column GUID, not the row's GUID
  virtual double GetJXF() = 0;
  virtual std::string GetMarkCode() = 0;
  virtual std::string GetName() = 0;
  virtual double GetPrice() = 0;
  virtual double GetRGF() = 0;
  virtual int32_t GetSameCount() = 0;
  virtual std::string GetSbz() = 0;
  virtual double GetSumPrice() = 0;
  virtual void SetAnZhuang(double) {}
  virtual void SetCalExpresstion(const std::string&) {}
  virtual void SetCLF(double) {}
  virtual void SetCode(const std::string&) {}
  virtual void SetExpression(const std::string&) {}
  virtual void SetFee(double) {}
  virtual void SetGUIDText(const std::string&) {}
  virtual void SetJXF(double) {}
  virtual void SetMarkCode(const std::string&) {}
  virtual void SetName(const std::string&) {}
  virtual void SetPrice(double) {}
  virtual void SetRGF(double) {}
  virtual void SetSameCount(int32_t) {}
  virtual void SetSbz(const std::string&) {}
  virtual void SetSumPrice(double) {}
  virtual double GetGF() = 0;
  virtual void SetGF(double) {}
  virtual double GetLimited() = 0;
  virtual void SetLimited(double) {}
  virtual double GetSEFee() = 0;
  virtual void SetSEFee(double) {}

 protected:
  ~IFetchFeeRow() = default;
};

// Bill items and technical measures.
class IFBFXRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{D610C9D3-F1A3-4B2F-8A1A-0734CEC69640}");
  using Parent = ISourceRow;
  virtual double GetAmount() = 0;
  virtual double GetAZF() = 0;
  virtual std::string GetBZ() = 0;
  virtual double GetCLF() = 0;
  virtual std::string GetCode() = 0;
  virtual std::string GetGGXH() = 0;
  virtual double GetGLF() = 0;
  virtual int32_t GetGuoCode() = 0;
  virtual int32_t GetId() = 0;
  // Row kind: 1..5 divisions, 8 and 9 bill items, 10 and above rows under the bill item.
  virtual uint8_t GetiType() = 0;
  virtual double GetJXF() = 0;
  virtual std::string GetName() = 0;
  virtual double GetProfit() = 0;
  virtual double GetRGF() = 0;
  virtual double GetRisk() = 0;
  virtual std::string GetSpecial() = 0;
  virtual double GetSumAZF() = 0;
  virtual double GetSumCLF() = 0;
  virtual double GetSumGLF() = 0;
  virtual double GetSumJXF() = 0;
  virtual double GetSumPrice() = 0;
  virtual double GetSumProfit() = 0;
  virtual double GetSumRGF() = 0;
  virtual double GetSumRisk() = 0;
  virtual double GetUnitPrice() = 0;
  virtual std::string Get_Unit() = 0;
  virtual void SetAmount(double) {}
  virtual void SetAZF(double) {}
  virtual void SetBZ(const std::string&) {}
  virtual void SetCLF(double) {}
  virtual void SetCode(const std::string&) {}
  virtual void SetGGXH(const std::string&) {}
  virtual void SetGLF(double) {}
  virtual void SetGuoCode(int32_t) {}
  virtual void SetId(int32_t) {}
  virtual void SetiType(uint8_t) {}
  virtual void SetJXF(double) {}
  virtual void SetName(const std::string&) {}
  virtual void SetProfit(double) {}
  virtual void SetRGF(double) {}
  virtual void SetRisk(double) {}
  virtual void SetSpecial(const std::string&) {}
  virtual void SetSumAZF(double) {}
  virtual void SetSumCLF(double) {}
  virtual void SetSumGLF(double) {}
  virtual void SetSumJXF(double) {}
  virtual void SetSumPrice(double) {}
  virtual void SetSumProfit(double) {}
  virtual void SetSumRGF(double) {}
  virtual void SetSumRisk(double) {}
  virtual void SetUnitPrice(double) {}
  virtual void Set_Unit(const std::string&) {}
  // Reader of ISubRCJRow rows under this item; null when it has none.
  virtual IPtr<ISourceReader> GetSubRCJ() = 0;
  virtual void SetSubRCJ(IPtr<ISourceReader>) {}
  virtual double GetLimitedPrice() = 0;
  virtual void SetLimitedPrice(double) {}
  virtual std::string GetSpecialDiscription() = 0;
  virtual void SetSpecialDiscription(const std::string&) {}
  virtual double GetCLLimitedPrice() = 0;
  virtual void SetCLLimitedPrice(double) {}
  virtual double GetControlPrice() = 0;
  virtual void SetControlPrice(double) {}
  virtual double GetControlSumPrice() = 0;
  virtual void Reserved1() {}
  virtual void SetControlSumPrice(double) {}
  virtual double GetLimitedSumPrice() = 0;
  virtual void Reserved2() {}
  virtual void SetLimitedSumPrice(double) {}

 protected:
  ~IFBFXRow() = default;
};

// A bill-item row that also knows the lock flag it had in the project it comes from.
class IFBFXRowEx : public IFBFXRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{FC339FAF-49AF-4D82-AA6A-1B061F42F26C}");
  using Parent = IFBFXRow;
  virtual int32_t GetFlagLock() = 0;  // -1 when unknown
  virtual void SetFlagLock(int32_t) {}

 protected:
  ~IFBFXRowEx() = default;
};

// Measure rows.
class IOrganiseMeasureRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{7780715D-B2D7-4DE1-8086-EA5436607CC2}");
  using Parent = ISourceRow;
  virtual double GetAmount() = 0;
  virtual double GetCLF() = 0;
  virtual std::string GetCode() = 0;
  virtual double GetFee() = 0;
  virtual double GetGLF() = 0;
  virtual int32_t GetId() = 0;
  virtual double GetJXF() = 0;
  virtual std::string GetMarkCode() = 0;
  virtual std::string GetName() = 0;
  virtual double GetProfit() = 0;
  virtual double GetRGF() = 0;
  virtual double GetRisk() = 0;
  virtual std::string GetSbz() = 0;
  virtual double GetSumPrice() = 0;
  virtual double GetUnitPrice() = 0;
  virtual std::string Get_Unit() = 0;
  virtual void SetAmount(double) {}
  virtual void SetCLF(double) {}
  virtual void SetCode(const std::string&) {}
  virtual void SetFee(double) {}
  virtual void SetGLF(double) {}
  virtual void SetId(int32_t) {}
  virtual void SetJXF(double) {}
  virtual void SetMarkCode(const std::string&) {}
  virtual void SetName(const std::string&) {}
  virtual void SetProfit(double) {}
  virtual void SetRGF(double) {}
  virtual void SetRisk(double) {}
  virtual void SetSbz(const std::string&) {}
  virtual void SetSumPrice(double) {}
  virtual void SetUnitPrice(double) {}
  virtual void Set_Unit(const std::string&) {}
  virtual double GetControlPrice() = 0;  // never consulted by the engine
  virtual void Reserved1() {}
  virtual void SetControlPrice(double) {}
  virtual void Reserved3() {}

 protected:
  ~IOrganiseMeasureRow() = default;
};

// Other items, sporadic items, provisional sums and prices, day work, service fees.
class IOOUnitRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{6337AF92-FB9B-464B-9A84-57CFBBB2BC95}");
  using Parent = ISourceRow;
  virtual double GetAmount() = 0;
  virtual std::string GetCode() = 0;
  virtual int32_t GetId() = 0;
  virtual std::string GetMarkCode() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetSbz() = 0;
  virtual double GetSumPrice() = 0;
  virtual double GetUnitPrice() = 0;
  virtual std::string Get_Unit() = 0;
  virtual void SetAmount(double) {}
  virtual void SetCode(const std::string&) {}
  virtual void SetId(int32_t) {}
  virtual void SetMarkCode(const std::string&) {}
  virtual void SetName(const std::string&) {}
  virtual void SetSbz(const std::string&) {}
  virtual void SetSumPrice(double) {}
  virtual void SetUnitPrice(double) {}
  virtual void Set_Unit(const std::string&) {}
  virtual std::string GetsWorkArea() = 0;
  virtual void SetsWorkArea(const std::string&) {}

 protected:
  ~IOOUnitRow() = default;
};

// Labour, material and machine rows.
class IRCJUnitRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{3F379BF6-93E7-41F9-A2E7-B73152768567}");
  using Parent = ISourceRow;
  virtual double GetAmount() = 0;
  virtual std::string GetCode() = 0;
  virtual int32_t GetId() = 0;
  virtual int32_t GetiType() = 0;
  virtual int32_t GetJGType() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetSbz() = 0;
  virtual std::string GetSpec() = 0;
  virtual double GetSumPrice() = 0;
  virtual double GetUnitPrice() = 0;
  virtual std::string Get_Unit() = 0;
  virtual void SetAmount(double) {}
  virtual void SetCode(const std::string&) {}
  virtual void SetId(int32_t) {}
  virtual void SetiType(int32_t) {}
  virtual void SetJGType(int32_t) {}
  virtual void SetName(const std::string&) {}
  virtual void SetSbz(const std::string&) {}
  virtual void SetSpec(const std::string&) {}
  virtual void SetSumPrice(double) {}
  virtual void SetUnitPrice(double) {}
  virtual void Set_Unit(const std::string&) {}
  virtual std::string GetSpecs() = 0;
  virtual void SetSpecs(const std::string&) {}
  virtual std::string GetCLType() = 0;
  virtual void SetCLType(const std::string&) {}
  virtual double GetLimitPrice() = 0;  // never consulted by the engine
  virtual void SetLimitPrice(double) {}

 protected:
  ~IRCJUnitRow() = default;
};

// The resource rows under one bill item.
class ISubRCJRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{C7FC585E-375E-439B-A973-B7DD0AAE091D}");
  using Parent = ISourceRow;
  virtual double GetAmount() = 0;
  virtual void SetAmount(double) {}
  virtual std::string GetCode() = 0;
  virtual void SetCode(const std::string&) {}
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string&) {}
  virtual int32_t GetId() = 0;
  virtual void SetId(int32_t) {}
  virtual double GetSumPrice() = 0;
  virtual void SetSumPrice(double) {}
  virtual double GetUnitPrice() = 0;
  virtual void SetUnitPrice(double) {}
  virtual std::string GetUnit() = 0;
  virtual void SetUnit(const std::string&) {}
  virtual Value GetType() = 0;  // an integer, or null
  virtual void SetType(const Value&) {}
  virtual std::string GetSpec() = 0;  // not imported
  virtual void SetSpec(const std::string&) {}

 protected:
  ~ISubRCJRow() = default;
};

// Rate-table rows; the engine never asks for them.
class IFeeCalRow : public ISourceRow {
 public:
  static constexpr TGUID IID = GuidLiteral("{C259BE66-1501-4CBB-A9D3-1C12CC4E1B80}");
  using Parent = ISourceRow;
  virtual std::string GetSbz() = 0;
  virtual void SetSbz(const std::string&) {}
  virtual double GetRate() = 0;
  virtual void SetRate(double) {}
  virtual int32_t GetId() = 0;
  virtual void SetId(int32_t) {}
  virtual std::string GetBasis() = 0;
  virtual void SetBasis(const std::string&) {}
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string&) {}
  virtual double GetSumPrice() = 0;
  virtual void SetSumPrice(double) {}
  virtual std::string GetSpecialName() = 0;
  virtual void SetSpecialName(const std::string&) {}

 protected:
  ~IFeeCalRow() = default;
};

// What a source carries, where it does not carry everything. Both interfaces are optional: a
// reader or level source that does not answer them carries every column and every table.
//
// A reader answers ISourceColumns when its rows lack some of the columns of their table's assign
// (the order of the assign's column list: fee rows 18, bill items 33, measures 16, other items
// 10, resources 13). The engine leaves such a column as the target record has it, where it would
// otherwise write the row's "no value" over it.
class ISourceColumns : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A85}");
  virtual bool Carries(int32_t Column) = 0;

 protected:
  ~ISourceColumns() = default;
};

// A row answers ISourceRowValues when some of its values may be missing row by row (a file's
// attribute left out, read as null), where ISourceColumns speaks for the whole table. The engine
// leaves a column the row has no value for as the target record has it, so an import changes
// only what its file carries. Columns as for ISourceColumns.
class ISourceRowValues : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A87}");
  virtual bool HasValue(int32_t Column) = 0;

 protected:
  ~ISourceRowValues() = default;
};

// A level source answers ISourceSections when its format has no place for some of the level's
// tables (bit numbers of the level importer's section word). The engine leaves such a table
// alone: no delete pass, nothing written, where a table the source carries but that is empty
// still has its delete pass run.
class ISourceSections : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A86}");
  virtual bool CarriesSection(int32_t Bit) = 0;

 protected:
  ~ISourceSections() = default;
};

// Whole-project source. Section bits: see TImportProject.
class IDataProject : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A82}");
  virtual IPtr<ISourceReader> GetInfo() = 0;
  virtual IPtr<ISourceReader> GetFetchFee() = 0;
  virtual IPtr<ISourceReader> GetTec() = 0;
  virtual IPtr<ISourceReader> GetOrganiseMeasure() = 0;
  virtual IPtr<ISourceReader> GetSafetyMeasure() = 0;
  virtual IPtr<ISourceReader> GetCivilizedMeasure() = 0;
  virtual IPtr<ISourceReader> GetEnvironmentMeasure() = 0;
  virtual IPtr<ISourceReader> GetTemporaryMeasure() = 0;
  virtual IPtr<ISourceReader> GetOther() = 0;
  virtual IPtr<ISourceReader> GetOdd() = 0;
  virtual IPtr<ISourceReader> GetLabour() = 0;
  virtual IPtr<ISourceReader> GetMachine() = 0;
  virtual IPtr<ISourceReader> GetMaterial() = 0;
  virtual IPtr<ISourceReader> GetOwnerMaterial() = 0;
  virtual IPtr<ISourceReader> GetOwnerMaterialCustom() = 0;
  virtual int32_t Prepare(uint16_t Sections) = 0;
  virtual IPtr<ISourceReader> GetMaterialAlt() = 0;

 protected:
  ~IDataProject() = default;
};

// Unit-project source. Section bits: see TImportMonomial.
class IDataMonomial : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A83}");
  virtual IPtr<ISourceReader> GetFetchFee() = 0;
  virtual int32_t Prepare(uint8_t Sections) = 0;
  virtual IPtr<ISourceReader> GetOther() = 0;
  virtual IPtr<ISourceReader> GetProvisionalMaterial() = 0;
  virtual IPtr<ISourceReader> GetProvisionalSum() = 0;
  virtual IPtr<ISourceReader> GetDayWork() = 0;
  virtual IPtr<ISourceReader> GetContractService() = 0;
  virtual IPtr<ISourceReader> GetProvisionalWork() = 0;

 protected:
  ~IDataMonomial() = default;
};

// Specialty-project source. Section bits: see TImportSingle.
class IDataSingle : public IInterface {
 public:
  static constexpr TGUID IID = GuidLiteral("{5B8E2F0A-6D1C-4F3E-9A27-0C4D5E6F7A84}");
  virtual IPtr<ISourceReader> GetFetchFee() = 0;
  virtual IPtr<ISourceReader> GetFBFX() = 0;
  virtual IPtr<ISourceReader> GetTec() = 0;
  virtual IPtr<ISourceReader> GetOrganiseMeasure() = 0;
  virtual IPtr<ISourceReader> GetOther() = 0;
  virtual IPtr<ISourceReader> GetOdd() = 0;
  virtual IPtr<ISourceReader> GetLabour() = 0;
  virtual IPtr<ISourceReader> GetMachine() = 0;
  virtual IPtr<ISourceReader> GetMaterial() = 0;
  virtual IPtr<ISourceReader> GetOwnerMaterial() = 0;
  virtual IPtr<ISourceReader> GetOwnerMaterialCustom() = 0;
  virtual int32_t Prepare(uint32_t Sections) = 0;
  virtual IPtr<ISourceReader> GetMaterialAlt() = 0;
  virtual IPtr<ISourceReader> GetFeeRate() = 0;
  virtual IPtr<ISourceReader> GetProvisionalSum() = 0;
  virtual IPtr<ISourceReader> GetProvisionalMaterial() = 0;
  virtual IPtr<ISourceReader> GetProvisionalWork() = 0;
  virtual IPtr<ISourceReader> GetDayWork() = 0;
  virtual IPtr<ISourceReader> GetContractService() = 0;
  virtual IPtr<ISourceReader> GetTax() = 0;
  virtual IPtr<ISourceReader> GetProvisionalMaterialRCJ() = 0;
  virtual IPtr<ISourceReader> GetCustomOther() = 0;
  virtual IPtr<ISourceReader> GetCustomRCJ() = 0;
  virtual IPtr<ISourceReader> GetOwnerMaterialAll() = 0;

 protected:
  ~IDataSingle() = default;
};

}  // namespace tl
