#pragma once
// Properties as the adapter serializer sees them: a kind code and a name, listed per class in
// a fixed order by IPropertys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/reflection.h"

namespace tl {

// Kind codes of the properties that take part in serialization.
namespace pk {
constexpr uint8_t Integer = 1;
constexpr uint8_t Enumeration = 3;
constexpr uint8_t Float = 4;
constexpr uint8_t ShortString = 5;
constexpr uint8_t Class = 7;
constexpr uint8_t LongString = 10;
constexpr uint8_t WideString = 11;
constexpr uint8_t Variant = 12;
constexpr uint8_t Array = 13;
constexpr uint8_t Int64 = 16;
}  // namespace pk

// True for the kinds whose property carries a value (not an object, not the items).
bool IsValueKind(uint8_t kind);
// The kind code of a reflected property; 0 for kinds that are not serialized (string lists).
uint8_t KindCodeOf(const PropInfo& prop);

struct IProperty : IInterface {
  static constexpr TGUID IID = GuidLiteral("{12E8428C-D855-4DE9-B9CC-F9DE7FDE3624}");
  virtual uint8_t GetKind() = 0;
  virtual std::string GetName() = 0;
};

class TProperty : public TInterfaced<IProperty> {
 public:
  // `info` is the reflected property behind it (nullptr for the Items pseudo-property).
  TProperty(uint8_t kind, std::string name, const PropInfo* info = nullptr)
      : Kind(kind), Name(std::move(name)), Info(info) {}
  uint8_t GetKind() override { return Kind; }
  std::string GetName() override { return Name; }

  uint8_t Kind;
  std::string Name;
  const PropInfo* Info;
};

// The "Items" pseudo-property (kind 13) of a container adapter.
class TArrayItemProperty : public TProperty {
 public:
  TArrayItemProperty() : TProperty(pk::Array, "Items") {}
};

struct IPropertys : IInterface {
  static constexpr TGUID IID = GuidLiteral("{E7A60DA3-9C19-49C6-A618-D051FDB4B0A0}");
  virtual int32_t GetCount() = 0;
  // Index outside the list -> out is left empty.
  virtual void GetItem(int32_t index, IPtr<IProperty>& out) = 0;
  // First property whose name equals `name` ignoring ASCII case; empty when none.
  virtual void Find(std::string_view name, IPtr<IProperty>& out) = 0;
  // Appends; a nil property is an assertion failure.
  virtual void Add(const IPtr<IProperty>& prop) = 0;
};

// The identity adapters use to add properties; the same four operations.
struct IPropertysBuilder : IPropertys {
  static constexpr TGUID IID = GuidLiteral("{A04FE1F8-AA6D-4FDD-8D96-2E32008F7E9D}");
  using Parent = IPropertys;
};

class TPropertys : public TInterfaced<IPropertysBuilder> {
 public:
  int32_t GetCount() override { return int32_t(items_.size()); }
  void GetItem(int32_t index, IPtr<IProperty>& out) override;
  void Find(std::string_view name, IPtr<IProperty>& out) override;
  void Add(const IPtr<IProperty>& prop) override;
  // Direct access for the serializer's hot loop (the list never changes after construction).
  const std::vector<IPtr<IProperty>>& Items() const { return items_; }

 private:
  std::vector<IPtr<IProperty>> items_;
};

}  // namespace tl
