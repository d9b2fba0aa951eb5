#pragma once
// The level sources of the interchange import: the whole project (`TExteriorProject`, an
// IDataProject) and one specialty project (`TExteriorSingle`, an IDataSingle) over the
// library's import reader I_Exterior_1_0.
//
// `Prepare` copies each table the importer asks for into an in-memory table, one library call
// per table (a second Prepare for the same table replaces its rows), and returns the sum of the
// row counts. The getters then hand out the table readers of exterior_reader.h, or null for an
// empty table, a table Prepare never filled, and the tables this path does not carry.
//
// Section bits, specialty: 0 fees, 1 bill items, 2 technical measures, 3 organisation measures,
// 4 other items, 6 labour, 7 materials (GetMaterial and GetMaterialAlt), 8 machines, 11
// provisional sums, 12 provisional material prices, 13 provisional professional works, 14 day
// work, 15 contract-service fees. Whole project: 0 project information, 4 the project-level
// measures (GetSafetyMeasure). Both sources answer ISourceSections: the file has no place for
// the other tables of their level (the sporadic items, the owner-supplied materials, the whole
// project's fee table, measures, other items and price lists), which the import leaves alone.
//
// `WithoutBidder`: the file was written without the bidder's data; the readers then leave the
// prices, rates and amounts such a file lacks to the project (exterior_reader.h).
//
// A library call that fails throws std::runtime_error with the library's text (the importer
// logs the table as failed). Every text longer than the record field it goes into is added to
// the width report, when one is given.
#include <array>
#include <memory>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/import/source_intf.h"
#include "tenderloom/interchange/data_publish.h"
#include "xchgio/xchgio_api.h"

namespace tl {

class TExteriorSingle final : public TInterfaced<IDataSingle, ISourceSections> {
 public:
  TExteriorSingle(int32_t MonomialHandle, int32_t SingleHandle, IPtr<I_Exterior_1_0> Exterior,
                  std::shared_ptr<TTextWidthReport> report = nullptr);

  bool WithoutBidder = false;
  bool CarriesSection(int32_t bit) override;

  IPtr<ISourceReader> GetFetchFee() override;
  IPtr<ISourceReader> GetFBFX() override;
  IPtr<ISourceReader> GetTec() override;
  IPtr<ISourceReader> GetOrganiseMeasure() override;
  IPtr<ISourceReader> GetOther() override;
  IPtr<ISourceReader> GetOdd() override { return nullptr; }
  IPtr<ISourceReader> GetLabour() override;
  IPtr<ISourceReader> GetMachine() override;
  IPtr<ISourceReader> GetMaterial() override;
  IPtr<ISourceReader> GetOwnerMaterial() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override { return nullptr; }
  int32_t Prepare(uint32_t Sections) override;
  IPtr<ISourceReader> GetMaterialAlt() override { return GetMaterial(); }
  IPtr<ISourceReader> GetFeeRate() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalSum() override;
  IPtr<ISourceReader> GetProvisionalMaterial() override;
  IPtr<ISourceReader> GetProvisionalWork() override;
  IPtr<ISourceReader> GetDayWork() override;
  IPtr<ISourceReader> GetContractService() override;
  IPtr<ISourceReader> GetTax() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalMaterialRCJ() override { return nullptr; }
  IPtr<ISourceReader> GetCustomOther() override { return nullptr; }
  IPtr<ISourceReader> GetCustomRCJ() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterialAll() override { return nullptr; }

  // The table filled for section bit `bit` (null before Prepare filled it).
  const MemTable* Table(int bit) const { return tables_[size_t(bit)].get(); }

 private:
  IPtr<ISourceReader> Reader(int bit, int kind) const;

  int32_t MonomialHandle_;
  int32_t SingleHandle_;
  IPtr<I_Exterior_1_0> Exterior_;
  std::shared_ptr<TTextWidthReport> report_;
  std::array<std::shared_ptr<MemTable>, 16> tables_{};
};

class TExteriorProject final : public TInterfaced<IDataProject, ISourceSections> {
 public:
  explicit TExteriorProject(IPtr<I_Exterior_1_0> Exterior,
                            std::shared_ptr<TTextWidthReport> report = nullptr);

  bool WithoutBidder = false;
  bool CarriesSection(int32_t bit) override { return bit == 0 || bit == 4; }

  IPtr<ISourceReader> GetInfo() override;
  IPtr<ISourceReader> GetFetchFee() override { return nullptr; }
  IPtr<ISourceReader> GetTec() override { return nullptr; }
  IPtr<ISourceReader> GetOrganiseMeasure() override { return nullptr; }
  IPtr<ISourceReader> GetSafetyMeasure() override;
  IPtr<ISourceReader> GetCivilizedMeasure() override { return nullptr; }
  IPtr<ISourceReader> GetEnvironmentMeasure() override { return nullptr; }
  IPtr<ISourceReader> GetTemporaryMeasure() override { return nullptr; }
  IPtr<ISourceReader> GetOther() override { return nullptr; }
  IPtr<ISourceReader> GetOdd() override { return nullptr; }
  IPtr<ISourceReader> GetLabour() override { return nullptr; }
  IPtr<ISourceReader> GetMachine() override { return nullptr; }
  IPtr<ISourceReader> GetMaterial() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterial() override { return nullptr; }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override { return nullptr; }
  int32_t Prepare(uint16_t Sections) override;
  IPtr<ISourceReader> GetMaterialAlt() override { return nullptr; }

 private:
  IPtr<I_Exterior_1_0> Exterior_;
  std::shared_ptr<TTextWidthReport> report_;
  std::shared_ptr<MemTable> info_, measures_;
};

}  // namespace tl
