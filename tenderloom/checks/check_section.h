#pragma once
// Check objects of the bill of quantities and the technical measures: one object per row of a
// bill-item record list, of a kind chosen by the row's kind (1..5 division, 8 and 9 bill item,
// above 9 quota row, 255 absent), publishing the row's fields (view TFBFX) and 36 computed
// check properties. TSectionAdapter builds the object lists a rule asks for; TCGSSection is
// their rule-language adapter (key member Id) and routes plain writes through the adapter's
// on-set event.
//
// The list is in tree pre-order: a row's subtree is the run of rows after it up to the next
// row whose kind is less than or equal to its own. The lists the builders return own their
// objects; the objects never own their records.
#include <memory>
#include <string>

#include "tenderloom/checks/check_context.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/dzpb_file.h"
#include "tenderloom/projectfiles/data_list.h"

namespace tl {

class TSectionAdapter;

class TSection : public TFBFX, public ICheckRow {
  TL_DECLARE_CLASS(TSection)
 public:
  TSection(TLHFBFXData* data, TSectionAdapter* adapter, int32_t index);
  TLHFBFXData* Data() const { return static_cast<TLHFBFXData*>(FData); }
  TSectionAdapter* Adapter() const { return FAdapter; }
  uint8_t Kind() const { return Rec()->iType; }

  virtual bool GetHasSameCode() const;

  // The check properties that take work (the rest are inline in the class declaration).
  bool IsNotUnit() const;
  bool HasSameGuoCode() const;
  bool HasDEByQD() const;
  std::string GetSubRows() const;
  std::string GetSubRowsCLLimited() const;
  bool ISUnitPriceSX() const;
  bool QDNoSameUnitPrice() const;
  double UnitPriceComponent() const;

 protected:
  TSectionAdapter* FAdapter;
};

class TSectionDE : public TSection {
  TL_DECLARE_CLASS(TSectionDE)
 public:
  using TSection::TSection;
  bool GetHasSameCode() const override;
};

class TSectionQD : public TSection {
  TL_DECLARE_CLASS(TSectionQD)
 public:
  using TSection::TSection;
  bool GetHasSameCode() const override;
  TList* DE() const;  // quota rows of the item, built on first read
  bool IsUnNormalCode() const;
  bool BCQDcodeIsRequired() const;

 private:
  mutable std::unique_ptr<TList> FDE;
};

class TSectionTecQD : public TSectionQD {
  TL_DECLARE_CLASS(TSectionTecQD)
 public:
  using TSectionQD::TSectionQD;
};

class TSectionFB : public TSectionQD {
  TL_DECLARE_CLASS(TSectionFB)
 public:
  using TSectionQD::TSectionQD;
  TList* QD() const;  // bill items of the division (adapter slot 0), built on first read
  TList* FB() const;  // immediate sub-divisions, built on first read

 private:
  mutable std::unique_ptr<TList> FQD, FFB;
};

class TSectionAdapter : public TCheckAdapter {
 public:
  ~TSectionAdapter() override = default;
  void SetDataList(TLHFBFXDataList* list) { FDataList = list; }
  void SetRCJList(TLHRCJUnitDataList* list) { FRCJList = list; }
  void SetCLLimitedList(TLHOOUnitDataList* list) { FCLLimitedList = list; }
  TLHFBFXDataList* DataList() const { return FDataList; }
  TLHRCJUnitDataList* RCJList() const { return FRCJList; }
  TLHOOUnitDataList* CLLimitedList() const { return FCLLimitedList; }

  // Every builder: nullptr = the whole list, else the subtree of that row. The caller owns
  // the list and its objects; without a bound data list the list is empty.
  std::unique_ptr<TList> GetAllRows() const;
  std::unique_ptr<TList> GetFBList(const TSection* division) const;
  virtual std::unique_ptr<TList> GetQDList(const TSection* division) const;
  virtual std::unique_ptr<TList> GetQDListAlt(const TSection* division) const;
  std::unique_ptr<TList> GetDEList(const TSection* item) const;

  uint8_t KindAt(int32_t index) const;

 protected:
  // [begin, end) of the rows a builder looks at.
  std::pair<int32_t, int32_t> Range(const TSection* row) const;
  std::unique_ptr<TList> BuildQD(const TSection* division, bool tec) const;

  TLHFBFXDataList* FDataList = nullptr;
  TLHRCJUnitDataList* FRCJList = nullptr;
  TLHOOUnitDataList* FCLLimitedList = nullptr;
};

// The technical-measure lists: bill items are TSectionTecQD; GetQDListAlt answers the bill
// items whose code repeats an earlier one of the subtree.
class TTecSectionAdapter : public TSectionAdapter {
 public:
  std::unique_ptr<TList> GetQDList(const TSection* division) const override;
  std::unique_ptr<TList> GetQDListAlt(const TSection* division) const override;
  // Bill items with FlagLock above 10 (tenderSide false) or 10 or less (true).
  std::unique_ptr<TList> GetQDListBySide(const TSection* division, bool tenderSide) const;
};

class TCGSSection : public TCGSCheckObject {
  TL_DECLARE_CLASS(TCGSSection)
 public:
  static const ClassInfo& ObjectClass() { return TSection::StaticClassInfo(); }
  int32_t KeyHash() override { return CGSNameHash("Id"); }

 protected:
  ICheckRow* Row() const override;
};

// The breakdown rows of a long text (a detail packet); throws when it is not one. Fields by
// position: 1 name, 2 code, 4 unit, 5 unit price.
std::vector<TBreakdownRow> ReadBreakdown(const std::string& longText);
// The same, parsed once per run and record (the run's cache; long texts never change in a run).
const std::vector<TBreakdownRow>& BreakdownOf(TCheckContext* context, const TLHFBFXData& data);

}  // namespace tl
