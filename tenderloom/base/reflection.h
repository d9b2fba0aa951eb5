#pragma once
// Published properties: a per-class table of named, typed properties with getters and setters,
// a case-insensitive class registry, and get/set by name as Value. The entity serializer, the
// adapter serializer, the rule object model and the rule editor all work through it.
//
// A class describes itself once, in a function-local static ClassInfo built with ClassBuilder:
//
//   struct TFoo : tl::TObject {
//     TL_DECLARE_CLASS(TFoo)
//     int32_t Width = 0; std::string Caption; bool Visible = true;
//   };
//   TL_DEFINE_CLASS(TFoo, tl::TObject) {   // body gets `tl::ClassBuilder<TFoo>& b`
//     b.Integer("Width", &TFoo::Width).Default(0);
//     b.String("Caption", &TFoo::Caption);
//     b.Bool("Visible", &TFoo::Visible).Default(true);
//   }
//
// Registration into a ClassRegistry is explicit (each module's Register…Classes()).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tenderloom/base/value.h"

namespace tl {

// Integer: 32-bit signed; Cardinal: 32-bit unsigned; Float: double; Enum: an enumeration whose
// values travel as identifier names; String: text; DateTime: a TDateTime double; Strings: a
// string list (one text, lines joined by "\r\n"); Object: a reference to another TObject;
// Variant: a Value as is.
enum class PropKind { Integer, Cardinal, Int64, Float, Bool, Enum, String, DateTime, Strings, Object, Variant };

// A property is missing, read-only, or cannot take the value given.
class EPropertyError : public std::runtime_error {
 public:
  explicit EPropertyError(const std::string& what) : std::runtime_error(what) {}
};

struct ClassInfo;

// Root of every reflected class.
class TObject {
 public:
  virtual ~TObject();
  virtual const ClassInfo& ClassType() const = 0;
  std::string ClassName() const;
  bool InheritsFrom(const ClassInfo& cls) const;  // the class itself counts
  static const ClassInfo& StaticClassInfo();      // "TObject": no properties, not creatable
};

struct PropInfo {
  std::string name;
  PropKind kind = PropKind::Integer;
  std::vector<std::string> enumNames;  // Enum: identifier per ordinal; Bool: "False","True"
  // Name of the property's type as listings show it: "Integer", "Cardinal", "Int64", "Double",
  // "Boolean", "String", "TDateTime", "TStrings", "Variant", the enum type name, the class name.
  std::string typeName;
  bool hasDefault = false;  // a declared default: writers skip the property when it holds it
  Value defaultValue;       // in the form GetPropValue returns (Default() converts it)
  bool stored = true;                                 // false: never written
  std::function<bool(const TObject&)> storedIf;       // optional per-object stored-condition
  const ClassInfo* objectClass = nullptr;             // Object: the declared class
  std::function<Value(const TObject&)> get;           // not Object
  std::function<void(TObject&, const Value&)> set;    // not Object; empty = read-only
  std::function<TObject*(const TObject&)> getObject;  // Object
  std::function<void(TObject&, TObject*)> setObject;  // Object; owning properties adopt the
                                                      // pointer (and free what they held)
  bool ownsObject = false;                            // Object: setObject takes ownership

  bool IsReadOnly() const { return kind == PropKind::Object ? !setObject : !set; }
  // stored && storedIf(obj) (when given).
  bool IsStored(const TObject& obj) const;
  // Enum/Bool: ordinal of an identifier (ASCII case-insensitive), -1 when unknown.
  int EnumOrdinal(std::string_view ident) const;
};

// Container access for list-like classes (collections, object lists, child lists).
struct ListInfo {
  const ClassInfo* itemClass = nullptr;  // items must inherit from it; nullptr = any TObject
  std::function<size_t(const TObject&)> count;
  std::function<TObject*(const TObject&, size_t)> item;
  std::function<void(TObject&)> clear;                              // frees the items
  std::function<void(TObject&, std::unique_ptr<TObject>)> add;      // appends, takes ownership
  explicit operator bool() const { return static_cast<bool>(count); }
};

struct ClassInfo {
  std::string name;
  const ClassInfo* parent = nullptr;
  std::function<std::unique_ptr<TObject>()> create;  // empty: not creatable
  std::vector<PropInfo> ownProps;                     // declaration order
  ListInfo list;                                      // set for list-like classes

  // Every property, ancestors first, each class's own in declaration order; a property declared
  // again in a descendant appears once, in its inherited place, as the descendant declares it.
  std::vector<const PropInfo*> Properties() const;
  // ASCII case-insensitive, along the class and its ancestors (the most derived wins).
  const PropInfo* FindProperty(std::string_view name) const;
  bool InheritsFrom(const ClassInfo* other) const;  // the class itself counts
  // The nearest ListInfo along the ancestors, or nullptr.
  const ListInfo* FindList() const;
  std::unique_ptr<TObject> Create() const;  // throws EPropertyError when not creatable
};

// Case-insensitive registry of classes by name; registration order is kept. Owned by the
// application context (no process-wide instance).
class ClassRegistry {
 public:
  // A second class with the same name (ignoring case) throws EPropertyError.
  void Register(const ClassInfo& cls);
  const ClassInfo* Find(std::string_view name) const;
  std::vector<const ClassInfo*> All() const { return classes_; }

 private:
  std::vector<const ClassInfo*> classes_;
};

// Get/set a property by name (ASCII case-insensitive, ancestors included). Enumerations travel
// as identifier names, Booleans as Value(bool), string lists as one "\r\n"-joined text, object
// properties read as the object's address (Int64, 0 for none) and cannot be set this way.
// Missing property -> EPropertyError "Property <name> not found in <class>"; read-only ->
// EPropertyError; a value the property cannot take -> EConvertError or EPropertyError.
Value GetPropValue(const TObject& obj, std::string_view name);
void SetPropValue(TObject& obj, std::string_view name, const Value& v);
Value GetPropValue(const TObject& obj, const PropInfo& prop);
void SetPropValue(TObject& obj, const PropInfo& prop, const Value& v);
// Told of every property value and object reference written through SetPropValue and
// SetObjectProp on the thread that installed it, before the write: the rule-check engine uses
// it to know which records its rules wrote, so that its save compares only those. One observer
// per thread; SetPropWriteObserver returns the one it replaces (nullptr: none).
class IPropWriteObserver {
 public:
  virtual ~IPropWriteObserver() = default;
  virtual void Writing(TObject& obj) = 0;
};
IPropWriteObserver* SetPropWriteObserver(IPropWriteObserver* observer);
// As GetPropValue, with Booleans given as the text "True"/"False" as well: how the rule object
// model reads members (every enumeration, Boolean included, as its identifier).
Value GetPropValueAsNames(const TObject& obj, const PropInfo& prop);
TObject* GetObjectProp(const TObject& obj, std::string_view name);
void SetObjectProp(TObject& obj, std::string_view name, TObject* child);

// Enumerations: the identifier of an ordinal (the number as text when out of range), and the
// ordinal of a value given as an identifier (ASCII case-insensitive) or as an in-range number.
// Anything else throws EConvertError.
Value EnumToValue(const std::vector<std::string>& names, int64_t ordinal);
int64_t EnumFromValue(const std::vector<std::string>& names, const Value& v);

// Range-checked integer conversions (EConvertError when the value does not fit).
int32_t ValueToInt32(const Value& v);
uint32_t ValueToUInt32(const Value& v);

// Converts v to what a property of `prop`'s kind holds (enum names/ordinals checked, numbers
// range-checked). Throws EConvertError / EPropertyError.
Value CoerceToProp(const PropInfo& prop, const Value& v);

// String lists as one text: joined with "\r\n"; split on "\r\n", "\n" or "\r" (a final line
// break adds no empty line).
std::string JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitLines(std::string_view text);

// Fluent declaration of a class's properties. Each call appends a PropInfo and returns a
// handle to refine it.
class PropHandle {
 public:
  PropHandle(ClassInfo& cls, size_t index) : cls_(cls), index_(index) {}
  PropHandle& Default(Value v);
  PropHandle& Stored(bool stored);
  PropHandle& StoredIf(std::function<bool(const TObject&)> fn);
  PropHandle& TypeName(std::string name);
  PropHandle& ReadOnly();  // drops the setter
  PropInfo& info() { return cls_.ownProps[index_]; }

 private:
  ClassInfo& cls_;
  size_t index_;
};

template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& cls) : cls_(cls) {}

  // Any property from getter/setter functions (setter may be empty for read-only).
  PropHandle Custom(std::string name, PropKind kind, std::function<Value(const C&)> get,
                    std::function<void(C&, const Value&)> set) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = kind;
    p.get = [get](const TObject& o) { return get(static_cast<const C&>(o)); };
    if (set) p.set = [set](TObject& o, const Value& v) { set(static_cast<C&>(o), v); };
    return Add(std::move(p));
  }

  PropHandle Integer(std::string name, int32_t C::*m) {
    return Field(std::move(name), PropKind::Integer, m,
                 [](const Value& v) { return ValueToInt32(v); });
  }
  PropHandle Cardinal(std::string name, uint32_t C::*m) {
    return Field(std::move(name), PropKind::Cardinal, m,
                 [](const Value& v) { return ValueToUInt32(v); });
  }
  PropHandle Int64(std::string name, int64_t C::*m) {
    return Field(std::move(name), PropKind::Int64, m, [](const Value& v) { return v.AsInt64(); });
  }
  PropHandle Float(std::string name, double C::*m) {
    return Field(std::move(name), PropKind::Float, m, [](const Value& v) { return v.AsDouble(); });
  }
  PropHandle DateTime(std::string name, double C::*m) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = PropKind::DateTime;
    p.get = [m](const TObject& o) { return Value::DateTime(static_cast<const C&>(o).*m); };
    p.set = [m](TObject& o, const Value& v) { static_cast<C&>(o).*m = v.AsDouble(); };
    return Add(std::move(p));
  }
  PropHandle Bool(std::string name, bool C::*m) {
    return Field(std::move(name), PropKind::Bool, m, [](const Value& v) { return v.AsBool(); });
  }
  PropHandle String(std::string name, std::string C::*m) {
    return Field(std::move(name), PropKind::String, m, [](const Value& v) { return v.AsText(); });
  }
  PropHandle Variant(std::string name, Value C::*m) {
    return Field(std::move(name), PropKind::Variant, m, [](const Value& v) { return v; });
  }
  // An enumeration member (enum or integer type); names[i] is the identifier of ordinal i.
  template <class E>
  PropHandle Enum(std::string name, E C::*m, std::vector<std::string> names,
                  std::string typeName = "") {
    PropInfo p;
    p.name = std::move(name);
    p.kind = PropKind::Enum;
    p.enumNames = std::move(names);
    p.typeName = std::move(typeName);
    p.get = [m, ids = p.enumNames](const TObject& o) {
      return EnumToValue(ids, static_cast<int64_t>(static_cast<const C&>(o).*m));
    };
    p.set = [m, ids = p.enumNames](TObject& o, const Value& v) {
      static_cast<C&>(o).*m = static_cast<E>(EnumFromValue(ids, v));
    };
    return Add(std::move(p));
  }
  // A string list held as lines.
  PropHandle Strings(std::string name, std::vector<std::string> C::*m) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = PropKind::Strings;
    p.get = [m](const TObject& o) { return Value(JoinLines(static_cast<const C&>(o).*m)); };
    p.set = [m](TObject& o, const Value& v) { static_cast<C&>(o).*m = SplitLines(v.AsText()); };
    return Add(std::move(p));
  }
  // An owned sub-object: setting adopts the new object and frees the old one.
  template <class T>
  PropHandle Object(std::string name, std::unique_ptr<T> C::*m, const ClassInfo& cls) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = PropKind::Object;
    p.objectClass = &cls;
    p.ownsObject = true;
    p.getObject = [m](const TObject& o) -> TObject* { return (static_cast<const C&>(o).*m).get(); };
    p.setObject = [m](TObject& o, TObject* child) {
      T* typed = child ? dynamic_cast<T*>(child) : nullptr;
      if (child && !typed) {
        std::string message = "object of class " + child->ClassName() + " does not fit";
        delete child;
        throw EPropertyError(message);
      }
      (static_cast<C&>(o).*m).reset(typed);
    };
    return Add(std::move(p));
  }
  // A non-owning reference to another object.
  template <class T>
  PropHandle ObjectRef(std::string name, T* C::*m, const ClassInfo& cls) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = PropKind::Object;
    p.objectClass = &cls;
    p.getObject = [m](const TObject& o) -> TObject* { return static_cast<const C&>(o).*m; };
    p.setObject = [m](TObject& o, TObject* child) {
      T* typed = child ? dynamic_cast<T*>(child) : nullptr;
      if (child && !typed) throw EPropertyError("object of class " + child->ClassName() + " does not fit");
      static_cast<C&>(o).*m = typed;
    };
    return Add(std::move(p));
  }
  // Makes the class list-like over an owned vector of items.
  template <class T>
  void List(std::vector<std::unique_ptr<T>> C::*m, const ClassInfo* itemClass) {
    cls_.list.itemClass = itemClass;
    cls_.list.count = [m](const TObject& o) { return (static_cast<const C&>(o).*m).size(); };
    cls_.list.item = [m](const TObject& o, size_t i) -> TObject* {
      auto& v = static_cast<const C&>(o).*m;
      return i < v.size() ? v[i].get() : nullptr;
    };
    cls_.list.clear = [m](TObject& o) {
      auto& v = static_cast<C&>(o).*m;
      while (!v.empty()) v.pop_back();  // last first
    };
    cls_.list.add = [m](TObject& o, std::unique_ptr<TObject> item) {
      T* typed = item ? dynamic_cast<T*>(item.get()) : nullptr;
      if (!typed) throw EPropertyError("list item does not fit");
      item.release();
      (static_cast<C&>(o).*m).emplace_back(typed);
    };
  }

 private:
  template <class M, class Conv>
  PropHandle Field(std::string name, PropKind kind, M C::*m, Conv conv) {
    PropInfo p;
    p.name = std::move(name);
    p.kind = kind;
    p.get = [m](const TObject& o) { return Value(static_cast<const C&>(o).*m); };
    p.set = [m, conv](TObject& o, const Value& v) { static_cast<C&>(o).*m = conv(v); };
    return Add(std::move(p));
  }
  PropHandle Add(PropInfo p);

  ClassInfo& cls_;
};

// Fills typeName (from kind) and enumNames (Bool) where the declaration left them empty;
// rejects duplicate names within one class (EPropertyError).
void FinishPropInfo(ClassInfo& cls, PropInfo& p);

template <class C>
PropHandle ClassBuilder<C>::Add(PropInfo p) {
  FinishPropInfo(cls_, p);
  cls_.ownProps.push_back(std::move(p));
  return PropHandle(cls_, cls_.ownProps.size() - 1);
}

// Builds a ClassInfo for C with parent P; `declare` adds the properties. Creatable when C is
// default-constructible.
template <class C>
ClassInfo MakeClassInfo(std::string name, const ClassInfo* parent,
                        const std::function<void(ClassBuilder<C>&)>& declare) {
  ClassInfo ci;
  ci.name = std::move(name);
  ci.parent = parent;
  if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
    ci.create = [] { return std::unique_ptr<TObject>(new C()); };
  }
  ClassBuilder<C> b(ci);
  if (declare) declare(b);
  return ci;
}

}  // namespace tl

// In the class body: declares StaticClassInfo() and overrides ClassType() (leaves the access
// at public).
#define TL_DECLARE_CLASS(Cls)                                                           \
 public:                                                                                \
  static const ::tl::ClassInfo& StaticClassInfo();                                      \
  const ::tl::ClassInfo& ClassType() const override { return Cls::StaticClassInfo(); }

// In one .cpp: defines StaticClassInfo() for Cls with parent class Parent; the block that
// follows declares the properties through `b` (a tl::ClassBuilder<Cls>&).
#define TL_DEFINE_CLASS(Cls, Parent)                                                         \
  static void Cls##_DeclareProps(::tl::ClassBuilder<Cls>& b);                                \
  static_assert(std::is_base_of_v<Parent, Cls>, #Cls ": the parent named is not a base");    \
  const ::tl::ClassInfo& Cls::StaticClassInfo() {                                            \
    static const ::tl::ClassInfo info = ::tl::MakeClassInfo<Cls>(                            \
        #Cls, &Parent::StaticClassInfo(), [](::tl::ClassBuilder<Cls>& b) { Cls##_DeclareProps(b); }); \
    return info;                                                                             \
  }                                                                                          \
  static void Cls##_DeclareProps([[maybe_unused]] ::tl::ClassBuilder<Cls>& b)
