/*
 * Implements the adapters the serializer uses to read and write reflected properties. TCGSAdapter
 * builds its property list once, in its constructor, sorted by ComparePropertyNames, and reaches
 * each value or child object through the PropInfo held by the TProperty it was given.
 * TCGSNullAdapter wraps the value calls of its base to translate -1. TArrayAdapter appends the
 * Items pseudo-property and sends Array-kind object calls to GetItems, SetItems or AddItem, which
 * TCollectionAdapter and TListAdapter implement over their containers.
 */
#include "tenderloom/Adapter/adapter.h"

#include <algorithm>

#include "tenderloom/Adapter/assertion.h"

namespace tl {

namespace {
constexpr const char* kCGSUnit = "Adapter\\uTCGSAdapter";
constexpr const char* kArrayUnit = "Adapter\\uTArrayAdapter";
constexpr const char* kCollectionUnit = "Adapter\\uTCollectionAdapter";
constexpr const char* kListUnit = "Adapter\\uTListAdapter";
constexpr const char* kValueKindText = "必须是值类型属性";

// Casts without a check, so `prop` must be a TProperty. It throws when that property was not built
// from reflection data.
const PropInfo& InfoOf(IProperty* prop) {
  auto* p = static_cast<TProperty*>(prop);
  if (!p->Info) throw EPropertyError("property " + p->Name + " has no published counterpart");
  return *p->Info;
}

// Decides whether the -1 mapping of TCGSNullAdapter applies. Only the Integer and Float serializer
// kind codes qualify.
bool IsNumberProp(const PropInfo& info) {
  uint8_t k = KindCodeOf(info);
  return k == pk::Integer || k == pk::Float;
}
}  // namespace

int ComparePropertyNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // For example, 'a' (0x61) and 'A' (0x41) both become 0x41, while '1' (0x31) becomes 0x11.
    unsigned ca = static_cast<unsigned char>(a[i]) & ~0x20u;
    unsigned cb = static_cast<unsigned char>(b[i]) & ~0x20u;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one name is a prefix of the other, the shorter one sorts first, so "Item" comes before
  // "Items".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

TAdapter::TAdapter(const ClassInfo& cls) : class_(&cls) {
  // list_ keeps the concrete type for PropertyList, and props_ is the interface through which
  // AddProperty adds entries.
  list_ = new TPropertys();
  props_ = IPtr<IPropertysBuilder>(list_);
}

void TAdapter::AddProperty(IPtr<IProperty> p) {
  props_->Add(p);
}

TCGSAdapter::TCGSAdapter(const ClassInfo& cls, bool listPublished) : TAdapter(cls) {
  // With listPublished false, the list stays empty until a subclass adds to it.
  if (!listPublished) return;
  // Growable: a class may publish any number of properties.
  std::vector<const PropInfo*> found;
  // Properties whose kind code is 0 are not serialized and are skipped.
  for (const PropInfo* p : cls.Properties())
    if (KindCodeOf(*p) != 0) found.push_back(p);
  // std::sort is not stable, so two names that compare equal end up in no defined order.
  std::sort(found.begin(), found.end(), [](const PropInfo* x, const PropInfo* y) {
    return ComparePropertyNames(x->name, y->name) < 0;
  });
  for (const PropInfo* p : found)
    AddProperty(IPtr<IProperty>(new TProperty(KindCodeOf(*p), p->name, p)));
}

void TCGSAdapter::GetValue(const TObject& obj, IProperty* prop, Value& out) {
  TL_ASSERT(prop && IsValueKind(prop->GetKind()), kValueKindText, kCGSUnit);
  const PropInfo& info = InfoOf(prop);
  // Enum and Bool properties are read as their names, not as ordinals.
  if (info.kind == PropKind::Enum || info.kind == PropKind::Bool)
    out = GetPropValueAsNames(obj, info);
  else
    out = GetPropValue(obj, info);
}

void TCGSAdapter::SetValue(TObject& obj, IProperty* prop, const Value& value) {
  TL_ASSERT(prop && IsValueKind(prop->GetKind()), kValueKindText, kCGSUnit);
  const PropInfo& info = InfoOf(prop);
  // An empty or null value clears a string property to "" rather than failing conversion.
  if (info.kind == PropKind::String && value.IsEmptyOrNull()) {
    SetPropValue(obj, info, Value(std::string()));
    return;
  }
  // The numeric kinds refuse an empty or null value with EConvertError instead of storing 0.
  if ((info.kind == PropKind::Integer || info.kind == PropKind::Cardinal ||
       info.kind == PropKind::Int64 || info.kind == PropKind::Float) &&
      value.IsEmptyOrNull()) {
    throw EConvertError("Could not convert variant of type (" +
                        std::string(Value::KindName(value.kind())) + ") into type (" +
                        info.typeName + ") for property " + info.name);
  }
  SetPropValue(obj, info, value);
}

TObject* TCGSAdapter::GetObject(const TObject& obj, IProperty* prop) {
  TL_ASSERT(prop && prop->GetKind() == pk::Class, kValueKindText, kCGSUnit);
  const PropInfo& info = InfoOf(prop);
  return info.getObject(obj);
}

void TCGSAdapter::SetObject(TObject& obj, IProperty* prop, std::unique_ptr<TObject> child) {
  TL_ASSERT(prop && prop->GetKind() == pk::Class, kValueKindText, kCGSUnit);
  const PropInfo& info = InfoOf(prop);
  // The read-only check comes before the class check.
  if (!info.setObject) throw EPropertyError("property " + info.name + " is read-only");
  // A null child skips the class check, so nil is accepted by any settable class property.
  if (child && info.objectClass && !child->ClassType().InheritsFrom(info.objectClass))
    throw EPropertyError("an object of class " + child->ClassName() + " cannot be stored in " +
                         info.name + " (" + info.objectClass->name + ")");
  if (info.ownsObject) {
    info.setObject(obj, child.release());  // adopts it
  } else {
    // A reference property does not keep objects alive: only nil can be given to it safely.
    if (child) throw EPropertyError("property " + info.name + " does not own its object");
    info.setObject(obj, nullptr);
  }
}

// Reads through the base, then turns a numeric -1 into Null; an Integer holding 0 still reads as
// 0.
void TCGSNullAdapter::GetValue(const TObject& obj, IProperty* prop, Value& out) {
  TCGSAdapter::GetValue(obj, prop, out);
  const PropInfo& info = InfoOf(prop);
  double d = 0;
  if (IsNumberProp(info) && out.IsNumeric() && out.TryAsDouble(d) && d == -1.0) out = Value::Null();
}

void TCGSNullAdapter::SetValue(TObject& obj, IProperty* prop, const Value& value) {
  TL_ASSERT(prop && IsValueKind(prop->GetKind()), kValueKindText, kCGSUnit);
  const PropInfo& info = InfoOf(prop);
  // Any value whose text is empty is stored as -1 (-1.0 for Float). The base would otherwise throw
  // on an empty numeric value.
  if (IsNumberProp(info) && value.AsText().empty()) {
    TCGSAdapter::SetValue(obj, prop, info.kind == PropKind::Float ? Value(-1.0) : Value(-1));
    return;
  }
  TCGSAdapter::SetValue(obj, prop, value);
}

TArrayAdapter::TArrayAdapter(const ClassInfo& cls, const ClassInfo& base, bool listPublished,
                             const char* unit)
    : TCGSAdapter(cls, listPublished) {
  // `unit` labels the assertion with the adapter that failed.
  TL_ASSERT(cls.InheritsFrom(&base), "Class Must Inherted From " + base.name, unit);
  // Added after the sorted published properties, so Items is always last in the list.
  AddProperty(IPtr<IProperty>(new TArrayItemProperty()));
}

TObject* TArrayAdapter::GetObject(const TObject& obj, IProperty* prop) {
  // The caller owns the returned queue, but the items in it stay the container's.
  if (prop && prop->GetKind() == pk::Array) return GetItems(obj).release();
  return TCGSAdapter::GetObject(obj, prop);
}

void TArrayAdapter::SetObject(TObject& obj, IProperty* prop, std::unique_ptr<TObject> child) {
  if (!prop || prop->GetKind() != pk::Array) {
    TCGSAdapter::SetObject(obj, prop, std::move(child));
    return;
  }
  // A queue replaces every item. Any other object is appended. The queue itself is still owned by
  // `child` and is freed on return.
  if (auto* queue = dynamic_cast<TObjectQueue*>(child.get())) {
    SetItems(obj, *queue);
    return;
  }
  AddItem(obj, std::move(child));
}

TCollectionAdapter::TCollectionAdapter(const ClassInfo& cls)
    : TArrayAdapter(cls, TCollection::StaticClassInfo(), true, kArrayUnit) {}

static TCollection& AsCollection(TObject& obj) {
  auto* c = dynamic_cast<TCollection*>(&obj);
  // Raised when the adapter is given an object of the wrong class.
  if (!c) throw EInvalidCast("Invalid class typecast");
  return *c;
}

std::unique_ptr<TObjectQueue> TCollectionAdapter::GetItems(const TObject& obj) {
  // The const_cast is needed only because Item is non-const; the collection is not changed.
  auto& c = AsCollection(const_cast<TObject&>(obj));
  auto q = std::make_unique<TObjectQueue>();
  for (size_t i = 0; i < c.Count(); ++i) q->Items.push_back(c.Item(i));
  return q;
}

void TCollectionAdapter::SetItems(TObject& obj, TObjectQueue& queue) {
  // Each popped object goes through AddItem, so the item class check applies to it too.
  AsCollection(obj).Clear();
  while (!queue.Empty()) AddItem(obj, std::unique_ptr<TObject>(queue.Pop()));
}

void TCollectionAdapter::AddItem(TObject& obj, std::unique_ptr<TObject> child) {
  TCollection& c = AsCollection(obj);
  auto* item = dynamic_cast<TCollectionItem*>(child.get());
  // The child must be a TCollectionItem whose class inherits from the collection's ItemClass.
  TL_ASSERT(item && item->ClassType().InheritsFrom(c.ItemClass), "", kCollectionUnit);
  // The release comes only after the assertion passes, so a rejected child is still freed by its
  // unique_ptr.
  child.release();
  c.Append(std::unique_ptr<TCollectionItem>(item));
}

// The list property stays empty, so Items is the only entry.
TListAdapter::TListAdapter(const ClassInfo& cls)
    : TArrayAdapter(cls, TList::StaticClassInfo(), false, kListUnit) {}

static TList& AsList(TObject& obj) {
  auto* l = dynamic_cast<TList*>(&obj);
  if (!l) throw EInvalidCast("Invalid class typecast");
  return *l;
}

std::unique_ptr<TObjectQueue> TListAdapter::GetItems(const TObject& obj) {
  auto& l = AsList(const_cast<TObject&>(obj));
  auto q = std::make_unique<TObjectQueue>();
  for (auto& o : l.Items) q->Items.push_back(o.get());
  return q;
}

void TListAdapter::SetItems(TObject& obj, TObjectQueue& queue) {
  TList& l = AsList(obj);
  // Clearing frees the old items before the popped pointers are adopted. Unlike collections, no
  // class check is done.
  l.Items.clear();
  while (!queue.Empty()) l.Items.emplace_back(queue.Pop());
}

void TListAdapter::AddItem(TObject& obj, std::unique_ptr<TObject> child) {
  // Any TObject is accepted.
  AsList(obj).Items.push_back(std::move(child));
}

}  // namespace tl
