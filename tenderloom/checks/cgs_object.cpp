/*
 * Adapts any reflected object for the rule language through the factory's property table for its
 * class, which Table() looks up once and keeps. Reads and writes by hash or plain name search that
 * table; dotted names go to TCGSListClass, which walks the path. The member lists filter the
 * table's readable entries by value or object kind, and GetChild turns a class-typed property into
 * the adapter of the object it holds.
 */
#include "tenderloom/checks/cgs_object.h"

namespace tl {

TL_DEFINE_CLASS(TCGSObject, TCGSListClass) {}

const TCGSFactory::PropTable& TCGSObject::Table() const {
  if (!table_) {
    // Every other method reaches the object through Table(), so an adapter without a factory or
    // object fails here on first use.
    if (!FFactory || !FObject) throw ERuleError("Adapter without an object");
    table_ = &FFactory->PropertiesOf(FObject->ClassType());
  }
  return *table_;
}

void TCGSObject::GetValueByHash(int32_t hash, Value& value) {
  for (const auto& e : Table().readable)
    if (e.hash == hash) {
      value = GetPropValueAsNames(*FObject, *e.prop);
      return;
    }
  value = Value();
}

void TCGSObject::SetValueByHash(int32_t hash, const Value& value) {
  // Object-kind entries are skipped, so a hash naming one writes nothing and reports nothing.
  for (const auto& e : Table().readable)
    if (e.valueKind && e.hash == hash) {
      SetPropValue(*FObject, *e.prop, value);
      return;
    }
}

void TCGSObject::GetValue(std::string_view name, Value& value) {
  if (name.find('.') != std::string_view::npos) {
    TCGSListClass::GetValue(name, value);
    return;
  }
  const PropInfo* p = Table().Find(name);
  if (!p)
    throw EPropertyError("Property " + std::string(name) + " not found in " + FObject->ClassName());
  value = GetPropValueAsNames(*FObject, *p);
}

std::vector<std::string> TCGSObject::MemberLines(bool values, bool objects) const {
  std::vector<std::string> out;
  for (const auto& e : Table().readable) {
    // Value-kind entries need `values`, the rest need `objects`: MemberLines(true, false) lists
    // value members only.
    if (e.valueKind ? !values : !objects) continue;
    out.push_back(e.prop->name + "@" + e.prop->typeName);
  }
  return out;
}

std::vector<std::string> TCGSObject::GetMembers() {
  return MemberLines(true, true);
}
std::vector<std::string> TCGSObject::ValueMembers() {
  return MemberLines(true, false);
}
std::vector<std::string> TCGSObject::ObjectMembers() {
  return MemberLines(false, true);
}

IPtr<ICGSClassEx> TCGSObject::GetChild(std::string_view name) {
  const PropInfo* p = Table().Find(name);
  // A name that is no property, such as a keyword, goes to the keyword adapter.
  if (!p) return KeywordChild(name);
  if (p->kind != PropKind::Object) return nullptr;
  TObject* held = p->getObject ? p->getObject(*FObject) : nullptr;
  if (!held) return nullptr;
  return FFactory->GetAdapter(held, 0);
}

int32_t TCGSObject::QueryInterface(const TGUID& iid, void** out) {
  // A null `out` falls through to the base class, like any other IID.
  if (out && iid == ICGSObjectInfo::IID) {
    *out = static_cast<ICGSObjectInfo*>(this);
    _AddRef();
    return S_OK;
  }
  return TCGSListClass::QueryInterface(iid, out);
}

}  // namespace tl
