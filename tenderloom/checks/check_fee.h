#pragma once
// Check objects of the non-bill tables: fee rows and project information (TInfomation over
// TFee), other items with their provisional and service-fee lists (TOther over TOO) and
// organisational measures (TMeasure over TOrg). Each family has an adapter that makes one
// object per row and carries the on-set event, and a rule-language adapter keyed by MarkCode.
#include <memory>
#include <string>

#include "tenderloom/checks/check_context.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/dzpb_file.h"
#include "tenderloom/projectfiles/data_list.h"

namespace tl {

class TInfomationAdapter;
class TOtherAdapter;
class TMeasureAdapter;

class TInfomation : public TFee, public ICheckRow {
  TL_DECLARE_CLASS(TInfomation)
 public:
  TInfomation(TLHFetchFeeData* data, TInfomationAdapter* adapter, int32_t index);
  TInfomationAdapter* Adapter() const { return FAdapter; }

  double BidderSums() const;
  double Taxjsjc() const;
  double UnitRGJXfee() const;
  double ZBDLF() const;
  bool AqwmKZJ() const;
  std::string AqwmXX() const;

 private:
  TInfomationAdapter* FAdapter;
};

class TInfomationAdapter : public TCheckAdapter {
 public:
  void SetDataList(TLHFetchFeeDataList* list) { FDataList = list; }
  void SetProjectInfoList(TLHFetchFeeDataList* list) { FProjectInfoList = list; }
  // Bound at the whole-project level only.
  void SetProjectWindow(const TCheckProjectWindow* window) { FProjectWindow = window; }
  TLHFetchFeeDataList* DataList() const { return FDataList; }
  TLHFetchFeeDataList* ProjectInfoList() const { return FProjectInfoList; }
  const TCheckProjectWindow* ProjectWindow() const { return FProjectWindow; }
  std::unique_ptr<TList> GetAllRows() const;

 private:
  TLHFetchFeeDataList* FDataList = nullptr;
  TLHFetchFeeDataList* FProjectInfoList = nullptr;
  const TCheckProjectWindow* FProjectWindow = nullptr;
};

class TCGSInfomation : public TCGSCheckObject {
  TL_DECLARE_CLASS(TCGSInfomation)
 public:
  static const ClassInfo& ObjectClass() { return TInfomation::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("MarkCode"); }
};

class TOther : public TOO, public ICheckRow {
  TL_DECLARE_CLASS(TOther)
 public:
  TOther(TLHOOUnitData* data, TOtherAdapter* adapter, int32_t index);
  TOtherAdapter* Adapter() const { return FAdapter; }

  bool ZGCLCompareZYCL() const;
  bool ZGCLCompareZYCLJH() const;
  bool MainClResponseZgCl() const;
  // RGXJ, CLXJ, JXXJ: the row's SumPrice when it lies between the two marker rows.
  double Between(const char* beginMark, const char* totalMark) const;

 private:
  TOtherAdapter* FAdapter;
};

class TOtherAdapter : public TCheckAdapter {
 public:
  void SetDataList(TLHOOUnitDataList* list) { FDataList = list; }
  void SetRCJList(TLHRCJUnitDataList* list) { FRCJList = list; }
  TLHOOUnitDataList* DataList() const { return FDataList; }
  TLHRCJUnitDataList* RCJList() const { return FRCJList; }
  std::unique_ptr<TList> GetAllRows() const;
  double SubTotalOf(const TOther& row) const;

 private:
  TLHOOUnitDataList* FDataList = nullptr;
  TLHRCJUnitDataList* FRCJList = nullptr;
};

class TCGSOther : public TCGSCheckObject {
  TL_DECLARE_CLASS(TCGSOther)
 public:
  static const ClassInfo& ObjectClass() { return TOther::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("MarkCode"); }
};

class TMeasure : public TOrg, public ICheckRow {
  TL_DECLARE_CLASS(TMeasure)
 public:
  TMeasure(TLHOrganiseMeasureData* data, TMeasureAdapter* adapter, int32_t index);
  TMeasureAdapter* Adapter() const { return FAdapter; }

  bool InMeasureCodeList() const;
  bool HasSameCode() const;
  bool HasSameCodeEx() const;

 private:
  TMeasureAdapter* FAdapter;
};

class TMeasureAdapter : public TCheckAdapter {
 public:
  void SetDataList(TLHOrganiseMeasureDataList* list) { FDataList = list; }
  TLHOrganiseMeasureDataList* DataList() const { return FDataList; }
  std::unique_ptr<TList> GetAllRows() const;
  // Rows whose stored mark code is in the discipline's measure-code list.
  std::unique_ptr<TList> GetListedRows(int32_t discipline) const;

 private:
  TLHOrganiseMeasureDataList* FDataList = nullptr;
};

class TCGSMeasure : public TCGSCheckObject {
  TL_DECLARE_CLASS(TCGSMeasure)
 public:
  static const ClassInfo& ObjectClass() { return TMeasure::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("MarkCode"); }
};

// The safety-measure total of the project: the SumPrice of the Unit_Org_Environment fee-summary
// row of every specialty file (throws when a file can be opened from neither folder).
double SafetyMeasureTotal(const TCheckProjectWindow& window, const TCheckProjectRecord& project);

}  // namespace tl
