#pragma once
// TCGSObject: the generic adapter over any reflected object's published properties.
#include "tenderloom/checks/cgs.h"

namespace tl {

class TCGSObject : public TCGSListClass, public ICGSObjectInfo {
  TL_DECLARE_CLASS(TCGSObject)
 public:
  static const ClassInfo& ObjectClass() { return TObject::StaticClassInfo(); }

  // By hash: the first readable property whose name hash matches (empty when none).
  void GetValueByHash(int32_t hash, Value& value) override;
  // By hash: the first value-kind property whose name hash matches (nothing when none).
  void SetValueByHash(int32_t hash, const Value& value) override;
  // Plain names read the property of that name (case-insensitive); a missing one fails.
  void GetValue(std::string_view name, Value& value) override;
  std::vector<std::string> GetMembers() override;
  // Class-typed property: the adapter of the object it holds (none when it holds none);
  // other property: none; no such property: the keyword adapter.
  IPtr<ICGSClassEx> GetChild(std::string_view name) override;

  std::vector<std::string> ValueMembers() override;
  std::vector<std::string> ObjectMembers() override;

  int32_t QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return TCGSListClass::_AddRef(); }
  int32_t _Release() override { return TCGSListClass::_Release(); }

 protected:
  const TCGSFactory::PropTable& Table() const;
  std::vector<std::string> MemberLines(bool values, bool objects) const;

 private:
  mutable const TCGSFactory::PropTable* table_ = nullptr;  // looked up once per adapter
};

}  // namespace tl
