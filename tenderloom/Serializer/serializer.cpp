#include "tenderloom/Serializer/serializer.h"

#include <libxml/parser.h>

#include "tenderloom/Adapter/assertion.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {
constexpr const char* kUnit = "Serializer\\uTSerializer";
}

bool SameClassName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((static_cast<unsigned char>(a[i]) & ~0x20u) != (static_cast<unsigned char>(b[i]) & ~0x20u))
      return false;
  return true;
}

SerializerRegistry::SerializerRegistry() {
  // The registry is made at start-up on the main thread: the right moment for libxml2's
  // one-time initialisation, before any thread parses or writes.
  xmlInitParser();
  Adapters.RegisterAdapter<TCollectionAdapter>(TCollection::StaticClassInfo());
  Adapters.RegisterAdapter<TListAdapter>(TList::StaticClassInfo());
}

void SerializerRegistry::RegisterCreateFunction(const ClassInfo& cls, CreateFunction fn) {
  TL_ASSERT(creators_.count(&cls) == 0, cls.name + "注册有误.", kUnit);
  creators_[&cls] = std::move(fn);
}

std::unique_ptr<TObject> SerializerRegistry::CreateObject(const ClassInfo& cls) const {
  auto it = creators_.find(&cls);
  if (it != creators_.end()) return it->second();
  return cls.Create();
}

TSerializer::TSerializer(const SerializerRegistry& registry, const ClassInfo& rootClass,
                         std::vector<const ClassInfo*> knownClasses, IPtr<IShiftCode> shiftCode)
    : registry_(registry),
      shiftCode_(std::move(shiftCode)),
      rootClass_(&rootClass),
      knownClasses_(std::move(knownClasses)) {}

TSerializer::~TSerializer() = default;

void TSerializer::Serialize(std::ostream& stream, const TObject* root) {
  BeginWrite(stream);
  WriteObject(root, "");
  EndWrite();
}

std::unique_ptr<TObject> TSerializer::Deserialize(std::istream& stream) {
  BeginRead(stream);
  auto root = ReadRoot();
  EndRead();
  return root;
}

void TSerializer::EndWrite() {
  TL_ASSERT(classStack_.empty(), "ClassStack未空", kUnit);
  TL_ASSERT(itemStack_.empty(), "ItemStack未空", kUnit);
}

void TSerializer::PushElement(const ClassInfo& cls, std::string_view name) {
  itemStack_.emplace_back(name.empty() ? std::string_view(cls.name) : name);
  classStack_.push_back(cls.name);
}

void TSerializer::WriteEndElement(const std::string& /*name*/) {
  TL_ASSERT(!itemStack_.empty(), "ItemStack不能为空", kUnit);
  itemStack_.pop_back();
  TL_ASSERT(!classStack_.empty(), "ClassStack不能为空", kUnit);
  classStack_.pop_back();
}

std::unique_ptr<TObject> TSerializer::ReadRoot() {
  return std::move(root_);
}

std::string TSerializer::Encode(std::string_view name) const {
  if (!shiftCode_) return std::string(name);
  std::string out;
  shiftCode_->Encode(name, out);
  return out;
}

std::string TSerializer::Decode(std::string_view name) const {
  if (!shiftCode_) return std::string(name);
  std::string out;
  shiftCode_->Decode(name, out);
  return out;
}

void TSerializer::WriteObject(const TObject* obj, std::string_view name) {
  if (!obj) return;
  IPtr<IAdapter> adapter;
  registry_.Adapters.GetAdapterByClass(obj->ClassType(), adapter);

  std::vector<TAttribute> attributes;  // growable: any number of attributes per element
  std::vector<std::pair<std::string, const TObject*>> children;
  std::unique_ptr<TObjectQueue> items;

  IPtr<IPropertys> props;
  adapter->GetPropertys(props);
  const int32_t count = props->GetCount();
  attributes.reserve(size_t(count));
  IPtr<IProperty> p;
  for (int32_t i = 0; i < count; ++i) {
    props->GetItem(i, p);
    const uint8_t kind = p->GetKind();
    if (kind == pk::Class) {
      children.emplace_back(p->GetName(), adapter->GetObject(*obj, p.get()));
    } else if (kind == pk::Array) {
      items.reset(static_cast<TObjectQueue*>(adapter->GetObject(*obj, p.get())));
    } else if (IsValueKind(kind)) {
      TAttribute a;
      a.Name = p->GetName();
      adapter->GetValue(*obj, p.get(), a.Val);
      attributes.push_back(std::move(a));
    }
  }

  PushElement(obj->ClassType(), name);
  WriteStartElement(TopClassName(), TopItemName(), attributes);
  for (const auto& [childName, child] : children) WriteObject(child, childName);
  if (items)
    while (!items->Empty()) WriteObject(items->Pop(), "Item");
  WriteEndElement(TopItemName());
  if (OnObjectWritten) OnObjectWritten(*obj);
}

const ClassInfo* TSerializer::MatchClass(std::string_view className) const {
  if (SameClassName(rootClass_->name, className)) return rootClass_;
  for (const ClassInfo* c : knownClasses_)
    if (SameClassName(c->name, className)) return c;
  return nullptr;
}

void TSerializer::StartObject(std::string_view className, std::string_view elementName) {
  std::unique_ptr<TObject> obj;
  if (const ClassInfo* cls = MatchClass(className)) obj = registry_.CreateObject(*cls);
  objectStack_.push_back(std::move(obj));
  itemStack_.emplace_back(elementName);
}

void TSerializer::SetAttributes(const std::vector<TAttribute>& attributes) {
  TObject* obj = objectStack_.empty() ? nullptr : objectStack_.back().get();
  if (!obj) return;
  IPtr<IAdapter> adapter;
  registry_.Adapters.GetAdapterByClass(obj->ClassType(), adapter);
  IPtr<IPropertys> props;
  adapter->GetPropertys(props);
  const int32_t count = props->GetCount();
  IPtr<IProperty> p;
  for (int32_t i = 0; i < count; ++i) {
    props->GetItem(i, p);
    if (!IsValueKind(p->GetKind())) continue;
    const std::string name = p->GetName();
    const TAttribute* found = nullptr;
    for (const auto& a : attributes)
      if (a.Name == name) {
        found = &a;
        break;
      }
    adapter->SetValue(*obj, p.get(), found ? found->Val : Value::Null());
  }
}

void TSerializer::CloseObject(std::string_view elementName) {
  TL_ASSERT(!itemStack_.empty() && itemStack_.back() == elementName, "Object的ItemName不符合",
            kUnit);
  std::unique_ptr<TObject> obj = std::move(objectStack_.back());
  objectStack_.pop_back();
  itemStack_.pop_back();
  if (objectStack_.empty()) {
    root_ = std::move(obj);
    return;
  }
  TObject* parent = objectStack_.back().get();
  if (!parent) return;  // attached to nothing: freed here
  IPtr<IAdapter> adapter;
  registry_.Adapters.GetAdapterByClass(parent->ClassType(), adapter);
  const std::string propName =
      AsciiUpper(elementName) == "ITEM" ? std::string("Items") : std::string(elementName);
  IPtr<IPropertys> props;
  adapter->GetPropertys(props);
  IPtr<IProperty> p;
  props->Find(propName, p);
  if (!p) return;
  const uint8_t kind = p->GetKind();
  if (kind == pk::Array) {
    if (obj) adapter->SetObject(*parent, p.get(), std::move(obj));
  } else if (kind == pk::Class) {
    adapter->SetObject(*parent, p.get(), std::move(obj));
  }
}

void TSerializer::DiscardRead() {
  while (!objectStack_.empty()) objectStack_.pop_back();
  itemStack_.clear();
  root_.reset();
}

}  // namespace tl
