#pragma once
// The state one rule run shares between its check objects: the code counts of the pre-passes,
// the valid units, the reference lists of the "same item, other price" checks and the settings
// the checks read. The engine creates one per run and hands it to every adapter; nothing of it
// outlives the run. Not for use by two runs at once.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/base/reflection.h"

namespace tl {

struct TCheckProjectWindow;
struct TCheckProjectRecord;

// One entry of the bill-code count list.
class TCodeCountMap {
 public:
  void SetCode(std::string code) { Code = std::move(code); }
  void SetCount(int32_t count) { Count = count; }
  std::string Code;
  int32_t Count = 0;
};

// One entry of the measure-code count list.
class TOrgCodeCountMap {
 public:
  void SetCode(std::string code) { Code = std::move(code); }
  void SetCount(int32_t count) { Count = count; }
  void SetDiscipline(int32_t discipline) { Discipline = discipline; }
  std::string Code;
  int32_t Count = 0;
  int32_t Discipline = 0;
};

// One labour/material/machinery row of a bill item's breakdown (its long text).
struct TBreakdownRow {
  std::string Name, Code, Unit;
  double UnitPrice = 0;
};

struct TCheckContext {
  // Bill-code and measure-code counts over all specialty files, keyed by the upper-cased code.
  // Absent (nullopt) outside a run: the duplicate checks then answer false.
  std::optional<std::map<std::string, TCodeCountMap>> BillCodeCounts;
  std::optional<std::map<std::string, TOrgCodeCountMap>> MeasureCodeCounts;
  // In a run the counts are made while the first rules run; this waits until they are (it
  // throws when counting failed). Call it before looking at either count.
  std::function<void()> AwaitCodeCounts;
  // Allowed units of measure; absent: IsNotUnit fails.
  std::optional<std::vector<std::string>> ValidUnits;
  bool EmptyItemType = false;  // set when a row with an absent kind was read

  // Snapshots of bill items already seen (QDNoSameUnitPrice).
  struct UnitPriceRef {
    std::string Key;  // code (first 9 bytes), name, feature text, unit
    double UnitPrice;
  };
  std::vector<UnitPriceRef> UnitPriceRefs;
  // Snapshots of resource rows already seen (SameCLDiffPrice ...); absent outside a run.
  struct MaterialRef {
    std::string Code, Name, Unit;
    double UnitPrice;
  };
  std::optional<std::vector<MaterialRef>> MaterialRefs;

  std::string BillStandard = "1";  // "0": breakdowns on bill items, else on quota rows
  std::string AppPath;             // where 组织措施编码检查.ini lies
  int32_t CurrentDiscipline = 0;   // of the specialty whose rules run
  const TCheckProjectWindow* ProjectWindow = nullptr;
  const TCheckProjectRecord* Project = nullptr;

  // Parsed breakdowns by record object; cleared whenever record lists are freed.
  std::map<const void*, std::vector<TBreakdownRow>> BreakdownCache;

  // The measure-code list of a discipline ([Org] <discipline> of 组织措施编码检查.ini), read
  // once per run and discipline.
  const std::vector<std::string>& MeasureCodes(int32_t discipline);
  bool IsMeasureCode(int32_t discipline, const std::string& markCode);

 private:
  std::map<int32_t, std::vector<std::string>> measureCodes_;
};

// |x| < 0.000001
inline bool IsEmptyDouble(double x) { return x > -0.000001 && x < 0.000001; }
// The view's reading of a stored double: the sentinel -1.0 reads as 0.
inline double RuleD(double x) { return x == -1.0 ? 0.0 : x; }

}  // namespace tl

#include "tenderloom/checks/cgs_object.h"

namespace tl {

class TLHData;

// What every check adapter carries: the on-set event and the run's shared state.
class TCheckAdapter {
 public:
  virtual ~TCheckAdapter() = default;
  void SetOnSetValue(TCheckSetEvent event) { FOnSetValue = std::move(event); }
  void SetContext(TCheckContext* context) { FContext = context; }
  TCheckContext* Context() const { return FContext; }
  const TCheckSetEvent& OnSetValue() const { return FOnSetValue; }

 protected:
  TCheckSetEvent FOnSetValue;
  TCheckContext* FContext = nullptr;
};

// What every check object carries beside its view: its record object, the adapter that made
// it and the record's place in its list (from 0).
class ICheckRow {
 public:
  virtual ~ICheckRow() = default;
  TLHData* DataObject() const { return FData; }
  TCheckAdapter* CheckAdapter() const { return FCheckAdapter; }
  int32_t RowIndex() const { return FRowIndex; }

 protected:
  ICheckRow(TLHData* data, TCheckAdapter* adapter, int32_t index)
      : FData(data), FCheckAdapter(adapter), FRowIndex(index) {}
  TLHData* FData;
  TCheckAdapter* FCheckAdapter;
  int32_t FRowIndex;
};

// Rule-language adapter of the check objects: a plain member written by a rule goes through
// the adapter's on-set event first (old value, new value, Allow); the member is written only
// when Allow is still true, with the value the handler left. A dotted name goes down its path
// without the event.
class TCGSCheckObject : public TCGSObject {
  TL_DECLARE_CLASS(TCGSCheckObject)
 public:
  // Plain members are read as TCGSObject reads them; SetValue relies on it.
  void GetValue(std::string_view name, Value& value) final { TCGSObject::GetValue(name, value); }
  void SetValue(std::string_view name, const Value& value) override;

 protected:
  // The adapted object as a check row, or nullptr. Adapters that know their object's class
  // answer without a cross-cast (a calculation writes one member of every row).
  virtual ICheckRow* Row() const;
};

}  // namespace tl
