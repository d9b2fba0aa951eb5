#pragma once
// The adapter of each serializable class, looked up by the object's exact class (no search
// along the ancestors). Owned by the serializer registry (serializer.h), filled at start-up.
#include <map>
#include <memory>

#include "tenderloom/Adapter/adapter.h"
#include "tenderloom/Adapter/assertion.h"

namespace tl {

class TAdapterFactory {
 public:
  // Makes an adapter of class A for `cls`; a class that already has one is an assertion
  // failure.
  template <class A>
  void RegisterAdapter(const ClassInfo& cls) {
    CheckFree(cls);
    Store(cls, IPtr<IAdapter>(new A(cls)));
  }
  // The adapter of obj's exact class; a nil object is an assertion failure, a class without an
  // adapter raises EKeyRangeError.
  void GetAdapter(const TObject* obj, IPtr<IAdapter>& out) const;
  void GetAdapterByClass(const ClassInfo& cls, IPtr<IAdapter>& out) const;
  // The same without reference counting, for the serializer's walk (nullptr when missing).
  IAdapter* Find(const ClassInfo& cls) const;
  bool Has(const ClassInfo& cls) const { return map_.count(&cls) != 0; }

 private:
  void CheckFree(const ClassInfo& cls) const;
  void Store(const ClassInfo& cls, IPtr<IAdapter> adapter) { map_[&cls] = std::move(adapter); }
  std::map<const ClassInfo*, IPtr<IAdapter>> map_;
};

}  // namespace tl
