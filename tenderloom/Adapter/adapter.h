#pragma once
// Adapters: one per serializable class, reading and writing the published properties of any
// instance of that class for the serializer.
//
//  - TCGSAdapter lists the class's properties of the serialized kinds in the serializer's
//    property order (see ComparePropertyNames) and reads/writes them through reflection.
//  - TCGSNullAdapter maps -1 in integer and floating-point properties to "no value" and back.
//  - TArrayAdapter adds the "Items" pseudo-property (kind 13) after the published ones;
//    TCollectionAdapter serves TCollection descendants, TListAdapter TList descendants.
//
// Ownership at this interface: GetObject of a class property borrows the child; GetObject of
// "Items" returns a new TObjectQueue (not owning the items) that the caller frees. SetObject
// takes the child over: an owning class property adopts it (freeing what it held), "Items"
// appends it, and a TObjectQueue given to "Items" replaces every item with the queued ones.
#include <cstdint>
#include <memory>
#include <string_view>

#include "tenderloom/Adapter/collection.h"
#include "tenderloom/Adapter/property.h"
#include "tenderloom/base/interface.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/base/value.h"

namespace tl {

// The property order: names compared byte by byte with bit 0x20 of each byte cleared (so ASCII
// letters compare without case and digits sort before letters); a name that is a prefix of the
// other sorts first. <0, 0, >0 like strcmp.
int ComparePropertyNames(std::string_view a, std::string_view b);

// A cast of an object to a class it is not ("Invalid class typecast").
class EInvalidCast : public std::runtime_error {
 public:
  explicit EInvalidCast(const std::string& what) : std::runtime_error(what) {}
};

struct IAdapter : IInterface {
  static constexpr TGUID IID = GuidLiteral("{653A7EEB-8010-4C0D-9FDC-958E141C94EF}");
  virtual void GetPropertys(IPtr<IPropertys>& out) = 0;
  virtual void GetValue(const TObject& obj, IProperty* prop, Value& out) = 0;
  virtual void SetValue(TObject& obj, IProperty* prop, const Value& value) = 0;
  virtual TObject* GetObject(const TObject& obj, IProperty* prop) = 0;
  virtual void SetObject(TObject& obj, IProperty* prop, std::unique_ptr<TObject> child) = 0;
};

class TAdapter : public TInterfaced<IAdapter> {
 public:
  explicit TAdapter(const ClassInfo& cls);
  void GetPropertys(IPtr<IPropertys>& out) override { out = IPtr<IPropertys>(props_.get()); }
  const ClassInfo& AdaptedClass() const { return *class_; }
  // The property list as the serializer walks it.
  const std::vector<IPtr<IProperty>>& PropertyList() const { return list_->Items(); }

 protected:
  void AddProperty(IPtr<IProperty> p);
  const ClassInfo* class_;
  IPtr<IPropertysBuilder> props_;
  TPropertys* list_;
};

class TCGSAdapter : public TAdapter {
 public:
  explicit TCGSAdapter(const ClassInfo& cls) : TCGSAdapter(cls, true) {}
  void GetValue(const TObject& obj, IProperty* prop, Value& out) override;
  void SetValue(TObject& obj, IProperty* prop, const Value& value) override;
  TObject* GetObject(const TObject& obj, IProperty* prop) override;
  void SetObject(TObject& obj, IProperty* prop, std::unique_ptr<TObject> child) override;

 protected:
  // listPublished = false leaves the property list empty (TListAdapter).
  TCGSAdapter(const ClassInfo& cls, bool listPublished);
};

class TCGSNullAdapter : public TCGSAdapter {
 public:
  using TCGSAdapter::TCGSAdapter;
  void GetValue(const TObject& obj, IProperty* prop, Value& out) override;
  void SetValue(TObject& obj, IProperty* prop, const Value& value) override;
};

class TArrayAdapter : public TCGSAdapter {
 public:
  TObject* GetObject(const TObject& obj, IProperty* prop) override;
  void SetObject(TObject& obj, IProperty* prop, std::unique_ptr<TObject> child) override;

  // A new queue of the container's items in index order (the items stay the container's).
  virtual std::unique_ptr<TObjectQueue> GetItems(const TObject& obj) = 0;
  // Replaces the items with the queued objects, in queue order (the queue is emptied).
  virtual void SetItems(TObject& obj, TObjectQueue& queue) = 0;
  virtual void AddItem(TObject& obj, std::unique_ptr<TObject> child) = 0;
  virtual const ClassInfo& BaseClass() const = 0;

 protected:
  // Requires `cls` to inherit from `base`, lists the properties, then adds "Items".
  TArrayAdapter(const ClassInfo& cls, const ClassInfo& base, bool listPublished, const char* unit);
};

class TCollectionAdapter : public TArrayAdapter {
 public:
  explicit TCollectionAdapter(const ClassInfo& cls);
  std::unique_ptr<TObjectQueue> GetItems(const TObject& obj) override;
  void SetItems(TObject& obj, TObjectQueue& queue) override;
  void AddItem(TObject& obj, std::unique_ptr<TObject> child) override;
  const ClassInfo& BaseClass() const override { return TCollection::StaticClassInfo(); }
};

class TListAdapter : public TArrayAdapter {
 public:
  explicit TListAdapter(const ClassInfo& cls);
  std::unique_ptr<TObjectQueue> GetItems(const TObject& obj) override;
  void SetItems(TObject& obj, TObjectQueue& queue) override;
  void AddItem(TObject& obj, std::unique_ptr<TObject> child) override;
  const ClassInfo& BaseClass() const override { return TList::StaticClassInfo(); }
};

}  // namespace tl
