/*
 * Hands out the adapter registered for an object's exact class, found by ClassInfo address in
 * map_; base classes are never searched.
 */
#include "tenderloom/Adapter/adapter_factory.h"

namespace tl {

namespace {
constexpr const char* kUnit = "Adapter\\uTAdapterFactory";
}

// Fails when `cls` already has an adapter, which catches a duplicate registration.
void TAdapterFactory::CheckFree(const ClassInfo& cls) const {
  TL_ASSERT(!Has(cls), "", kUnit);
}

void TAdapterFactory::GetAdapter(const TObject* obj, IPtr<IAdapter>& out) const {
  TL_ASSERT(obj != nullptr, "", kUnit);
  GetAdapterByClass(obj->ClassType(), out);
}

void TAdapterFactory::GetAdapterByClass(const ClassInfo& cls, IPtr<IAdapter>& out) const {
  auto it = map_.find(&cls);
  // Throws instead of returning null; Find is the variant that gives nullptr.
  if (it == map_.end()) throw EKeyRangeError("Key not found: no adapter for class " + cls.name);
  out = it->second;
}

IAdapter* TAdapterFactory::Find(const ClassInfo& cls) const {
  auto it = map_.find(&cls);
  return it == map_.end() ? nullptr : it->second.get();
}

}  // namespace tl
