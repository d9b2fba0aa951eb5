/*
 * Implements the format-independent half of the adapter serializer. WriteObject recurses through
 * the tree using a cached per-class plan and pushes the name stacks the derived writer reads. The
 * derived parser drives reading by calling StartObject, SetAttributes and CloseObject for each
 * element, over an object stack that mirrors the element stack.
 */
#include "tenderloom/Serializer/serializer.h"

#include <libxml/parser.h>

#include "tenderloom/Adapter/assertion.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {
constexpr const char* kUnit = "Serializer\\uTSerializer";
}

// Clearing bit 0x20 folds ASCII case, so 'a' (0x61) and 'A' (0x41) compare equal, as does any byte
// pair differing only in that bit.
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
  // Since these two are registered here, registering another adapter for TCollection or TList is
  // an assertion failure.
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
  // Plans from an earlier write are dropped, so each Serialize looks the adapters up afresh;
  // writeDepth_ restarts at the root's attribute slot.
  plans_.clear();
  writeDepth_ = 0;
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
  // An empty element name falls back to the class name, so the root, written with name "", is
  // named after its class.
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

// Builds a class's plan on first use. A class without an adapter raises EKeyRangeError from
// GetAdapterByClass, which ends the write.
const TSerializer::WritePlan& TSerializer::PlanFor(const ClassInfo& cls) {
  auto it = plans_.find(&cls);
  if (it != plans_.end()) return *it->second;
  auto plan = std::make_unique<WritePlan>();
  registry_.Adapters.GetAdapterByClass(cls, plan->adapter);
  IPtr<IPropertys> props;
  plan->adapter->GetPropertys(props);
  const int32_t count = props->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    WriteProperty w;
    props->GetItem(i, w.prop);
    w.kind = w.prop->GetKind();
    w.name = w.prop->GetName();
    // values counts the value properties so WriteObject can size the attribute list before filling
    // it.
    if (IsValueKind(w.kind)) ++plan->values;
    plan->props.push_back(std::move(w));
  }
  return *plans_.emplace(&cls, std::move(plan)).first->second;
}

void TSerializer::WriteObject(const TObject* obj, std::string_view name) {
  // A nil object writes nothing, which is how nil class properties are skipped.
  if (!obj) return;
  if (OnObjectWriting) OnObjectWriting(*obj);
  // An adapter's property list is fixed once it is made, so a class is looked up once a write.
  const WritePlan& plan = PlanFor(obj->ClassType());
  IAdapter* adapter = plan.adapter.get();

  // The attribute list of each depth is kept and refilled: its names keep their buffers. (The
  // reference is not used once the children are written: they may grow the pool.)
  if (attributePool_.size() <= writeDepth_) attributePool_.resize(writeDepth_ + 1);
  std::vector<TAttribute>& attributes = attributePool_[writeDepth_];
  // The fill loop tests IsValueKind just as PlanFor counted, so exactly plan.values slots are
  // filled; three value properties among five give three attributes.
  attributes.resize(plan.values);  // growable: any number of attributes per element
  size_t a = 0;
  for (const WriteProperty& p : plan.props) {
    if (!IsValueKind(p.kind)) continue;
    TAttribute& attr = attributes[a++];
    attr.Name = p.name;
    adapter->GetValue(*obj, p.prop.get(), attr.Val);
  }

  // The names are pushed before the start element so the derived writer finds them on the stack
  // tops.
  PushElement(obj->ClassType(), name);
  WriteStartElement(TopClassName(), TopItemName(), attributes);
  ++writeDepth_;
  // Children: each non-nil class property in property order, then the container's items.
  std::unique_ptr<TObjectQueue> items;
  for (const WriteProperty& p : plan.props) {
    if (p.kind == pk::Class) {
      WriteObject(adapter->GetObject(*obj, p.prop.get()), p.name);
    } else if (p.kind == pk::Array) {
      // For the items property the adapter hands back a queue that this call now owns and frees
      // when done.
      items.reset(static_cast<TObjectQueue*>(adapter->GetObject(*obj, p.prop.get())));
    }
  }
  if (items)
    while (!items->Empty()) WriteObject(items->Pop(), "Item");
  --writeDepth_;
  WriteEndElement(TopItemName());
  if (OnObjectWritten) OnObjectWritten(*obj);
}

const ClassInfo* TSerializer::MatchClass(std::string_view className) const {
  // The root class is tried first, then the known classes in the given order; the first match
  // wins.
  if (SameClassName(rootClass_->name, className)) return rootClass_;
  for (const ClassInfo* c : knownClasses_)
    if (SameClassName(c->name, className)) return c;
  return nullptr;
}

void TSerializer::StartObject(std::string_view className, std::string_view elementName) {
  std::unique_ptr<TObject> obj;
  // An unmatched class still pushes a nil entry, keeping objectStack_ level with itemStack_; its
  // attributes are then ignored and CloseObject drops it.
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
    // Every value property is set, so one absent from the element receives null rather than
    // keeping its constructed value.
    adapter->SetValue(*obj, p.get(), found ? found->Val : Value::Null());
  }
}

void TSerializer::CloseObject(std::string_view elementName) {
  // Elements must close in the order they opened; a mismatched name is an assertion failure.
  TL_ASSERT(!itemStack_.empty() && itemStack_.back() == elementName, "Object的ItemName不符合",
            kUnit);
  std::unique_ptr<TObject> obj = std::move(objectStack_.back());
  objectStack_.pop_back();
  itemStack_.pop_back();
  // Closing the outermost element makes its object the root, even when that object is nil.
  if (objectStack_.empty()) {
    root_ = std::move(obj);
    return;
  }
  TObject* parent = objectStack_.back().get();
  if (!parent) return;  // attached to nothing: freed here
  IPtr<IAdapter> adapter;
  registry_.Adapters.GetAdapterByClass(parent->ClassType(), adapter);
  // "Item" in any ASCII case stands for the Items pseudo-property; Find then matches the name
  // ignoring case.
  const std::string propName =
      AsciiUpper(elementName) == "ITEM" ? std::string("Items") : std::string(elementName);
  IPtr<IPropertys> props;
  adapter->GetPropertys(props);
  IPtr<IProperty> p;
  props->Find(propName, p);
  // With no property of that name, the object is freed as obj leaves scope.
  if (!p) return;
  const uint8_t kind = p->GetKind();
  if (kind == pk::Array) {
    if (obj) adapter->SetObject(*parent, p.get(), std::move(obj));
  } else if (kind == pk::Class) {
    // The class property is set even with nil, but OnPropertyRead reports only an object that was
    // actually built.
    const bool read = obj != nullptr;
    adapter->SetObject(*parent, p.get(), std::move(obj));
    if (read && OnPropertyRead) OnPropertyRead(*parent, p->GetName());
  }
}

void TSerializer::DiscardRead() {
  while (!objectStack_.empty()) objectStack_.pop_back();
  itemStack_.clear();
  root_.reset();
}

}  // namespace tl
