#pragma once
// Check objects of the resource tables (labour RG, material CL, machinery JX, JG): TMaterial is
// the view TRCJ plus 24 read-only check properties; TMaterialAdapter makes the objects of one
// table and links them to the lists the cross-table checks read; TCGSMaterial is their
// rule-language adapter (key member Code).
#include <memory>
#include <string>

#include "tenderloom/checks/check_context.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/dzpb_file.h"
#include "tenderloom/projectfiles/data_list.h"

namespace tl {

class TMaterialAdapter;

class TMaterial : public TRCJ, public ICheckRow {
  TL_DECLARE_CLASS(TMaterial)
 public:
  TMaterial(TLHRCJUnitData* data, TMaterialAdapter* adapter, int32_t index);
  TMaterialAdapter* Adapter() const { return FAdapter; }

  virtual bool GetHasSameCode() const;
  // The shared reference lookup of SameCLDiffPrice, SameRGDiffPrice and SameJXDiffPrice.
  virtual bool GetSameDiffPrice() const;

  bool CompareZimuDiffPrice() const;
  bool ExistsInBreakdowns() const;  // the negation of CompareExistRCJStrRGCLJX
  bool HasMatchZGPrice(bool byNameAndUnit) const;
  bool ZyClSameCode() const;
  bool IsUnitPriceBetweenCLSXX() const;

 private:
  TMaterialAdapter* FAdapter;
};

class TMaterialAdapter : public TCheckAdapter {
 public:
  void SetDataList(TLHRCJUnitDataList* list) { FDataList = list; }
  void SetCLLimitedAdapter(TOtherAdapter* adapter) { FCLLimitedAdapter = adapter; }
  TLHRCJUnitDataList* DataList() const { return FDataList; }
  TOtherAdapter* CLLimitedAdapter() const { return FCLLimitedAdapter; }
  std::unique_ptr<TList> GetAllRows() const;

  // Bill items and technical measures of the same specialty (not owned; may be unbound).
  TLHFBFXDataList* FBFXList = nullptr;
  TLHFBFXDataList* TecList = nullptr;

 private:
  TLHRCJUnitDataList* FDataList = nullptr;
  TOtherAdapter* FCLLimitedAdapter = nullptr;
};

class TCGSMaterial : public TCGSCheckObject {
  TL_DECLARE_CLASS(TCGSMaterial)
 public:
  static const ClassInfo& ObjectClass() { return TMaterial::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("Code"); }
};

// The pieces of a 规格型号 (model and size) text split at "|" (a final "|" adds no empty piece).
std::vector<std::string> SpecPieces(const std::string& text);
// x rounded to three decimals as the provisional-price comparison does it.
double RoundPrice3(double x);

// Registers the rule-language adapters of every check object on the factory.
void RegisterCheckObjectClasses(TCGSFactory& factory);

}  // namespace tl
