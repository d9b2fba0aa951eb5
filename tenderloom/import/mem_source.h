#pragma once
// An in-memory level source: plain row structs per table, readers over them that answer the
// row interfaces, and one source object that is an IDataSingle, IDataMonomial and IDataProject
// at once. Used to feed the import engine from data already in memory (and by the tests and
// benchmarks, which build synthetic sources with it).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/import/source_intf.h"

namespace tl {

struct TFetchFeeRowData {
  TGUID GUID{};
  double AnZhuang = -1, CLF = -1, Fee = -1, JXF = -1, Price = -1, RGF = -1, SumPrice = -1;
  double GF = -1, Limited = -1, SEFee = -1;
  std::string CalExpresstion, Code, Expression, GUIDText, MarkCode, Name, Sbz;
  int32_t SameCount = -1;
};

struct TSubRCJRowData {
  TGUID GUID{};
  double Amount = -1, SumPrice = -1, UnitPrice = -1;
  std::string Code, Name, Unit, Spec;
  int32_t Id = -1;
  Value Type;  // null when the source has none
};

struct TFBFXRowData {
  TGUID GUID{};
  double Amount = -1, AZF = -1, CLF = -1, GLF = -1, JXF = -1, Profit = -1, RGF = -1, Risk = -1;
  double SumAZF = -1, SumCLF = -1, SumGLF = -1, SumJXF = -1, SumPrice = -1, SumProfit = -1;
  double SumRGF = -1, SumRisk = -1, UnitPrice = -1;
  double LimitedPrice = -1, CLLimitedPrice = -1, ControlPrice = -1, ControlSumPrice = -1,
         LimitedSumPrice = -1;
  std::string BZ, Code, GGXH, Name, Special, _Unit, SpecialDiscription;
  int32_t GuoCode = -1, Id = -1;
  uint8_t iType = 8;
  int32_t FlagLock = -1;    // answered through IFBFXRowEx when HasFlagLock
  bool HasFlagLock = false; // false: the row does not answer IFBFXRowEx
  std::vector<TSubRCJRowData> SubRCJ;
};

struct TOrganiseMeasureRowData {
  TGUID GUID{};
  double Amount = -1, CLF = -1, Fee = -1, GLF = -1, JXF = -1, Profit = -1, RGF = -1, Risk = -1;
  double SumPrice = -1, UnitPrice = -1, ControlPrice = -1;
  std::string Code, MarkCode, Name, Sbz, _Unit;
  int32_t Id = -1;
};

struct TOOUnitRowData {
  TGUID GUID{};
  double Amount = -1, SumPrice = -1, UnitPrice = -1;
  std::string Code, MarkCode, Name, Sbz, _Unit, sWorkArea;
  int32_t Id = -1;
};

struct TRCJUnitRowData {
  TGUID GUID{};
  double Amount = -1, SumPrice = -1, UnitPrice = -1, LimitPrice = -1;
  std::string Code, Name, Sbz, Spec, _Unit, Specs, CLType;
  int32_t Id = -1, iType = -1, JGType = -1;
};

// A row that makes the reader throw when the engine reaches it (for failure paths).
struct TThrowOn {
  int row = -1;  // index of the row whose first read throws; -1 never
  std::string message = "source failure";
};

// Tables of the in-memory source, one per getter of the three level-source interfaces.
enum class TMemTable {
  Info, FetchFee, FBFX, Tec, OrganiseMeasure, SafetyMeasure, CivilizedMeasure,
  EnvironmentMeasure, TemporaryMeasure, Other, Odd, Labour, Machine, Material, MaterialAlt,
  OwnerMaterial, OwnerMaterialCustom, OwnerMaterialAll, ProvisionalSum, ProvisionalMaterial,
  ProvisionalWork, DayWork, ContractService, ProvisionalMaterialRCJ, Count
};

// Readers over row vectors (the vector is shared, so a reader may outlive the source).
IPtr<ISourceReader> MakeFetchFeeReader(std::shared_ptr<std::vector<TFetchFeeRowData>> rows,
                                       TThrowOn fail = {});
IPtr<ISourceReader> MakeFBFXReader(std::shared_ptr<std::vector<TFBFXRowData>> rows,
                                   TThrowOn fail = {});
IPtr<ISourceReader> MakeOrganiseMeasureReader(
    std::shared_ptr<std::vector<TOrganiseMeasureRowData>> rows, TThrowOn fail = {});
IPtr<ISourceReader> MakeOOUnitReader(std::shared_ptr<std::vector<TOOUnitRowData>> rows,
                                     TThrowOn fail = {});
IPtr<ISourceReader> MakeRCJUnitReader(std::shared_ptr<std::vector<TRCJUnitRowData>> rows,
                                      TThrowOn fail = {});
IPtr<ISourceReader> MakeSubRCJReader(std::shared_ptr<std::vector<TSubRCJRowData>> rows);

// The tables of one level of outside data, held in memory.
struct TMemSourceData {
  std::array<std::shared_ptr<std::vector<TFetchFeeRowData>>, size_t(TMemTable::Count)> fee{};
  std::array<std::shared_ptr<std::vector<TFBFXRowData>>, size_t(TMemTable::Count)> fbfx{};
  std::array<std::shared_ptr<std::vector<TOrganiseMeasureRowData>>, size_t(TMemTable::Count)>
      org{};
  std::array<std::shared_ptr<std::vector<TOOUnitRowData>>, size_t(TMemTable::Count)> oo{};
  std::array<std::shared_ptr<std::vector<TRCJUnitRowData>>, size_t(TMemTable::Count)> rcj{};
  std::array<TThrowOn, size_t(TMemTable::Count)> fail{};
  // Section bits of the level importer whose tables the source has no place for
  // (ISourceSections).
  uint32_t NotCarried = 0;

  std::vector<TFetchFeeRowData>& Fee(TMemTable t);
  std::vector<TFBFXRowData>& FBFX(TMemTable t);
  std::vector<TOrganiseMeasureRowData>& Org(TMemTable t);
  std::vector<TOOUnitRowData>& OO(TMemTable t);
  std::vector<TRCJUnitRowData>& RCJ(TMemTable t);
};

// Creates the source; query it for IDataSingle, IDataMonomial or IDataProject. `Prepare`
// returns the rows of every table it has (the section word is remembered in LastSections).
class TMemDataSource;
IPtr<IInterface> MakeMemDataSource(std::shared_ptr<TMemSourceData> data,
                                   uint32_t* lastSections = nullptr);

}  // namespace tl
