/*
 * Carries out the published-property tables declared beside it. Class descriptions are walked from
 * a class up through its parents to find properties, lists and ancestry, and a registry finds
 * classes by name, ignoring case. Reads and writes by name first resolve the property, then pass
 * through its getter or setter, with CoerceToProp shaping each incoming value to the property's
 * kind. Enumerations leave as identifier names and come back as ordinals. A per-thread observer,
 * when installed, hears of each write before the setter runs.
 */
#include "tenderloom/base/reflection.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

// ---- TObject ----

TObject::~TObject() = default;

const ClassInfo& TObject::StaticClassInfo() {
  // Built once, on the first call, as a function-local static; it has no parent, no properties and
  // no create function, so Create throws for it.
  static const ClassInfo info = [] {
    ClassInfo ci;
    ci.name = "TObject";
    return ci;
  }();
  return info;
}

std::string TObject::ClassName() const { return ClassType().name; }

bool TObject::InheritsFrom(const ClassInfo& cls) const { return ClassType().InheritsFrom(&cls); }

// ---- PropInfo ----

bool PropInfo::IsStored(const TObject& obj) const {
  // A false `stored` wins over any condition; storedIf is asked only when `stored` is true, and an
  // empty one counts as stored.
  if (!stored) return false;
  return storedIf ? storedIf(obj) : true;
}

// The position in enumNames is the ordinal: with {"False","True"}, "true" gives 1 and "yes" gives
// -1.
int PropInfo::EnumOrdinal(std::string_view ident) const {
  for (size_t i = 0; i < enumNames.size(); ++i)
    if (SameText(enumNames[i], ident)) return static_cast<int>(i);
  return -1;
}

// ---- ClassInfo ----

std::vector<const PropInfo*> ClassInfo::Properties() const {
  // The chain runs from this class up to the root; walking it backwards puts ancestors' properties
  // first.
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c; c = c->parent) chain.push_back(c);
  std::vector<const PropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const PropInfo& p : (*it)->ownProps) {
      // A descendant that declares a property again replaces it in its inherited place.
      auto same = std::find_if(out.begin(), out.end(),
                               [&](const PropInfo* q) { return SameText(q->name, p.name); });
      // Example: the parent declares A and B, and the child declares b (B, ignoring case) and C;
      // the result is A, the child's b in B's slot, then C.
      if (same != out.end())
        *same = &p;
      else
        out.push_back(&p);
    }
  }
  return out;
}

const PropInfo* ClassInfo::FindProperty(std::string_view name) const {
  // A class's own properties are searched before its parent's, so a redeclared name resolves to
  // the most derived declaration.
  for (const ClassInfo* c = this; c; c = c->parent)
    for (const PropInfo& p : c->ownProps)
      if (SameText(p.name, name)) return &p;
  return nullptr;
}

bool ClassInfo::InheritsFrom(const ClassInfo* other) const {
  if (!other) return false;
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

// Returns an address inside the ClassInfo, so it lives as long as that ClassInfo does.
const ListInfo* ClassInfo::FindList() const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c->list) return &c->list;
  return nullptr;
}

std::unique_ptr<TObject> ClassInfo::Create() const {
  if (!create) throw EPropertyError("Class " + name + " cannot be created");
  return create();
}

// ---- ClassRegistry ----

void ClassRegistry::Register(const ClassInfo& cls) {
  // Names collide ignoring case, so "TFoo" and "tfoo" cannot both be registered; only the pointer
  // is kept, so the ClassInfo must outlive the registry.
  if (const ClassInfo* old = Find(cls.name)) {
    if (old == &cls) return;  // registering the same class twice is harmless
    throw EPropertyError("Class " + cls.name + " is already registered");
  }
  classes_.push_back(&cls);
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  for (const ClassInfo* c : classes_)
    if (SameText(c->name, name)) return c;
  return nullptr;
}

// ---- helpers ----

std::string JoinLines(const std::vector<std::string>& lines) {
  // There is no trailing break: {"a","b"} gives "a\r\nb", and an empty list gives empty text.
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.emplace_back(text.substr(start, i - start));
      // A "\r\n" pair is one break, while a lone "\r" or "\n" each end a line: "a\r\n\nb" gives
      // "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes the final line, so "a\n" gives one line and empty text gives
  // none.
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

Value EnumToValue(const std::vector<std::string>& names, int64_t ordinal) {
  // The sign check comes first, so the unsigned cast never turns a negative ordinal into a large
  // index; ordinal 5 with three names gives the text "5".
  if (ordinal >= 0 && static_cast<uint64_t>(ordinal) < names.size())
    return Value(names[static_cast<size_t>(ordinal)]);
  return Value(IntToStr(ordinal));
}

int64_t EnumFromValue(const std::vector<std::string>& names, const Value& v) {
  int64_t ord = -1;
  // Names are tried before numbers, so with three names, "2" maps to ordinal 2 only when no name
  // matches "2".
  if (v.IsText()) {
    std::string t = v.AsText();
    for (size_t i = 0; i < names.size(); ++i)
      if (SameText(names[i], t)) return static_cast<int64_t>(i);
    if (!TryStrToInt(t, ord)) ord = -1;
  } else if (v.kind() == Value::Kind::Bool) {
    // Booleans take the ordinal 1 or 0.
    ord = v.AsBool() ? 1 : 0;  // False/True are ordinals 0 and 1
  } else if (v.IsInteger()) {
    ord = v.AsInt64();
  } else if (v.IsEmptyOrNull()) {
    ord = -1;
  } else {
    // Other kinds, such as floating values, count only when whole: 2.0 gives 2, while 2.5 keeps -1
    // and throws below.
    double d = 0;
    if (v.TryAsDouble(d) && d == static_cast<double>(static_cast<int64_t>(d)))
      ord = static_cast<int64_t>(d);
  }
  // Every branch that found no valid ordinal arrives here with -1 or an out-of-range number.
  if (ord < 0 || static_cast<uint64_t>(ord) >= names.size())
    throw EConvertError("'" + v.AsText() + "' is not a valid enumeration value");
  return ord;
}

namespace {

const char* DefaultTypeName(PropKind k) {
  switch (k) {
    case PropKind::Integer: return "Integer";
    case PropKind::Cardinal: return "Cardinal";
    case PropKind::Int64: return "Int64";
    case PropKind::Float: return "Double";
    case PropKind::Bool: return "Boolean";
    case PropKind::Enum: return "Enumeration";
    case PropKind::String: return "String";
    case PropKind::DateTime: return "TDateTime";
    case PropKind::Strings: return "TStrings";
    case PropKind::Object: return "TObject";
    case PropKind::Variant: return "Variant";
  }
  return "?";
}

template <class T>
T CheckedInt(const Value& v, const char* what) {
  // The value is widened to int64, then checked against T's limits: for Cardinal, -1 throws "-1 is
  // out of range for Cardinal" and 4294967295 passes.
  int64_t i = v.AsInt64();
  if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      i > static_cast<int64_t>(std::numeric_limits<T>::max()))
    throw EConvertError(IntToStr(i) + " is out of range for " + what);
  return static_cast<T>(i);
}

}  // namespace

int32_t ValueToInt32(const Value& v) { return CheckedInt<int32_t>(v, "Integer"); }
uint32_t ValueToUInt32(const Value& v) { return CheckedInt<uint32_t>(v, "Cardinal"); }

namespace {

const PropInfo& Require(const TObject& obj, std::string_view name) {
  const PropInfo* p = obj.ClassType().FindProperty(name);
  if (!p)
    throw EPropertyError("Property " + std::string(name) + " not found in " + obj.ClassName());
  return *p;
}

}  // namespace

void FinishPropInfo(ClassInfo& cls, PropInfo& p) {
  // Only this class's own properties are checked; redeclaring an ancestor's property is allowed
  // and replaces it in Properties.
  for (const PropInfo& q : cls.ownProps)
    if (SameText(q.name, p.name))
      throw EPropertyError("Property " + p.name + " declared twice in " + cls.name);
  // Bool properties get the names "False" and "True", so EnumOrdinal and EnumFromValue work for
  // them.
  if (p.kind == PropKind::Bool && p.enumNames.empty()) p.enumNames = {"False", "True"};
  if (p.typeName.empty()) {
    if (p.kind == PropKind::Object && p.objectClass)
      p.typeName = p.objectClass->name;
    else
      p.typeName = DefaultTypeName(p.kind);
  }
}

Value CoerceToProp(const PropInfo& prop, const Value& v) {
  switch (prop.kind) {
    case PropKind::Integer: return Value(CheckedInt<int32_t>(v, "Integer"));
    case PropKind::Cardinal: return Value(CheckedInt<uint32_t>(v, "Cardinal"));
    case PropKind::Int64: return Value(v.AsInt64());
    case PropKind::Float: return Value(v.AsDouble());
    case PropKind::DateTime: return Value::DateTime(v.AsDateTime());
    case PropKind::Bool: {
      // Accepts the names (any case), numbers and Booleans.
      return Value(v.AsBool());
    }
    case PropKind::Enum: {
      // EnumFromValue throws for anything out of range, so the index that follows is always within
      // enumNames.
      int64_t ord = EnumFromValue(prop.enumNames, v);
      return Value(prop.enumNames[static_cast<size_t>(ord)]);
    }
    case PropKind::String:
    case PropKind::Strings: return Value(v.AsText());
    case PropKind::Variant: return v;
    case PropKind::Object:
      throw EPropertyError("Property " + prop.name + " holds an object and takes no value");
  }
  return v;
}

Value GetPropValue(const TObject& obj, const PropInfo& prop) {
  if (prop.kind == PropKind::Object) {
    TObject* child = prop.getObject ? prop.getObject(obj) : nullptr;
    // An object property reads as its child's address in an Int64, and 0 when there is no getter
    // or no child.
    return Value(static_cast<int64_t>(reinterpret_cast<intptr_t>(child)));
  }
  if (!prop.get) throw EPropertyError("Property " + prop.name + " cannot be read");
  Value v = prop.get(obj);
  // Custom getters may hand out ordinals; enumerations always travel as names.
  if (prop.kind == PropKind::Enum && !v.IsText()) return EnumToValue(prop.enumNames, v.AsInt64());
  return v;
}

namespace {
// Thread-local, so each observer hears only of writes made on the thread that installed it.
thread_local IPropWriteObserver* tPropWriteObserver = nullptr;
}  // namespace

IPropWriteObserver* SetPropWriteObserver(IPropWriteObserver* observer) {
  // The caller keeps the previous observer and restores it, so installs can nest.
  IPropWriteObserver* previous = tPropWriteObserver;
  tPropWriteObserver = observer;
  return previous;
}

void SetPropValue(TObject& obj, const PropInfo& prop, const Value& v) {
  if (prop.kind == PropKind::Object)
    throw EPropertyError("Property " + prop.name + " holds an object and takes no value");
  if (!prop.set) throw EPropertyError("Property " + prop.name + " is read-only");
  // The observer is told before coercion, so it hears of a write even when CoerceToProp then
  // throws and nothing changes.
  if (tPropWriteObserver) tPropWriteObserver->Writing(obj);
  prop.set(obj, CoerceToProp(prop, v));
}

Value GetPropValue(const TObject& obj, std::string_view name) {
  return GetPropValue(obj, Require(obj, name));
}

void SetPropValue(TObject& obj, std::string_view name, const Value& v) {
  SetPropValue(obj, Require(obj, name), v);
}

Value GetPropValueAsNames(const TObject& obj, const PropInfo& prop) {
  Value v = GetPropValue(obj, prop);
  // A Boolean that is not already text becomes "True" or "False"; everything else passes as
  // GetPropValue gave it.
  if (prop.kind == PropKind::Bool && !v.IsText()) return Value(v.AsBool() ? "True" : "False");
  return v;
}

TObject* GetObjectProp(const TObject& obj, std::string_view name) {
  const PropInfo& p = Require(obj, name);
  if (p.kind != PropKind::Object)
    throw EPropertyError("Property " + p.name + " does not hold an object");
  return p.getObject ? p.getObject(obj) : nullptr;
}

void SetObjectProp(TObject& obj, std::string_view name, TObject* child) {
  const PropInfo& p = Require(obj, name);
  if (p.kind != PropKind::Object)
    throw EPropertyError("Property " + p.name + " does not hold an object");
  if (!p.setObject) throw EPropertyError("Property " + p.name + " is read-only");
  if (tPropWriteObserver) tPropWriteObserver->Writing(obj);
  p.setObject(obj, child);
}

// ---- PropHandle ----

PropHandle& PropHandle::Default(Value v) {
  // PropHandle re-indexes ownProps on each call, so the handle stays valid after later properties
  // grow the vector.
  PropInfo& p = info();
  p.hasDefault = true;
  // Kept in the form GetPropValue returns (enumeration names, Int32 for Integer, ...), so a
  // writer can compare the two directly.
  p.defaultValue = p.kind == PropKind::Object ? std::move(v) : CoerceToProp(p, v);
  return *this;
}
PropHandle& PropHandle::Stored(bool stored) {
  info().stored = stored;
  return *this;
}
PropHandle& PropHandle::StoredIf(std::function<bool(const TObject&)> fn) {
  info().storedIf = std::move(fn);
  return *this;
}
PropHandle& PropHandle::TypeName(std::string name) {
  info().typeName = std::move(name);
  return *this;
}
PropHandle& PropHandle::ReadOnly() {
  // Both setters are cleared whatever the kind, so IsReadOnly then reports true for value and
  // object properties alike.
  info().set = nullptr;
  info().setObject = nullptr;
  return *this;
}

}  // namespace tl
