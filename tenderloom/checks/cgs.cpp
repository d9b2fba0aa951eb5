/*
 * Implements the adapter model declared in cgs.h: name hashing, dotted-path reads and writes on
 * list adapters, recursive member listing, and the factory that picks and builds adapters. A
 * dotted name is split at its first dot. The head becomes a child adapter through GetChild, which
 * by default asks the factory for a keyword adapter over this list, and the tail is passed on to
 * that child. CreateAdapter sets each adapter's object and factory after construction.
 * PropertiesOf caches one member table per class behind a shared mutex.
 */
#include "tenderloom/checks/cgs.h"

#include <algorithm>
#include <mutex>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/hashes2.h"

namespace tl {

TL_DEFINE_CLASS(TCGSClass, TObject) {}
TL_DEFINE_CLASS(TCGSClassEx, TCGSClass) {}
TL_DEFINE_CLASS(TCGSListClass, TCGSClassEx) {}
TL_DEFINE_CLASS(TCGSKeyWordClass, TCGSListClass) {}

namespace {
// Listings stop descending below this depth (a guard against unbounded nesting).
constexpr size_t kMaxListingDepth = 32;
}  // namespace

// A name made only of ASCII bytes goes through the shift-and-add loop below. A name with any byte
// of 0x80 or more is upper-cased, converted to GBK and hashed by HashKeyBytes instead.
// Upper-casing first makes "price" and "PRICE" give the same hash.
int32_t CGSNameHash(std::string_view name) {
  if (name.empty()) return 0;
  bool ascii = true;
  for (unsigned char c : name)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    uint32_t h = 305419888u;
    for (unsigned char c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      h = (h << 4) + c;
      // When any of the top four bits is set, those bits are also ORed into bits 4 to 7.
      if (h & 0xF0000000u) h = h | ((h & 0xF0000000u) >> 24);
    }
    return static_cast<int32_t>(h);
  }
  return static_cast<int32_t>(HashKeyBytes(Utf8ToGbk(AsciiUpper(name))));
}

std::string MemberLineName(std::string_view line) {
  size_t at = line.rfind('@');
  return std::string(at == std::string_view::npos ? line : line.substr(0, at));
}

// Everything but an object reference counts as a value; PropertiesOf stores this as the
// writable-by-hash flag.
bool IsValueKind(PropKind kind) {
  return kind != PropKind::Object;
}

// --- TCGSClassEx ---
void TCGSClassEx::GetValue(std::string_view name, Value& value) {
  GetValueByHash(CGSNameHash(name), value);
}
void TCGSClassEx::SetValue(std::string_view name, const Value& value) {
  SetValueByHash(CGSNameHash(name), value);
}

// --- TCGSListClass ---
void TCGSListClass::GetValueByHash(int32_t, Value&) {
  throw ERuleError("A list has no member of its own; name an item first");
}
void TCGSListClass::SetValueByHash(int32_t, const Value&) {
  throw ERuleError("A list has no member of its own; name an item first");
}

void TCGSListClass::GetValue(std::string_view name, Value& value) {
  // Splits at the first dot: "Items.Price" reads member Price of the child named Items, and a
  // longer tail such as "A.B.C" walks on through the child's own GetValue. Without a dot the read
  // goes by hash, which throws on a plain list unless a subclass overrides GetValueByHash.
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    GetValueByHash(CGSNameHash(name), value);
    return;
  }
  IPtr<ICGSClassEx> child = GetChild(name.substr(0, dot));
  if (!child) throw ERuleError("No member " + std::string(name.substr(0, dot)));
  child->GetValue(name.substr(dot + 1), value);
}

void TCGSListClass::SetValue(std::string_view name, const Value& value) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    SetValueByHash(CGSNameHash(name), value);
    return;
  }
  IPtr<ICGSClassEx> child = GetChild(name.substr(0, dot));
  if (!child) throw ERuleError("No member " + std::string(name.substr(0, dot)));
  child->SetValue(name.substr(dot + 1), value);
}

// Asks the factory for an adapter over this adapter itself whose keyword hash matches the name, so
// "SUM" after a list yields the SUM adapter. Without a factory there is no child.
IPtr<ICGSClassEx> TCGSListClass::KeywordChild(std::string_view name) {
  if (!FFactory) return nullptr;
  return FFactory->GetAdapter(this, CGSNameHash(name));
}

IPtr<ICGSClassEx> TCGSListClass::GetChild(std::string_view name) {
  return KeywordChild(name);
}

void TCGSListClass::ForEachListedItem(
    const std::function<void(const std::string& name, const IPtr<ICGSClassEx>& child)>& fn) {
  for (const std::string& line : GetMembers()) {
    const std::string name = MemberLineName(line);
    // Lines whose name part is empty, such as "@type", are skipped.
    if (name.empty()) continue;
    IPtr<ICGSClassEx> child = GetChild(name);
    if (child) fn(name, child);
  }
}

std::vector<std::string> TCGSListClass::GetAllMembers() {
  std::vector<const TObject*> path;
  return AllMembersOnPath(path);
}

std::vector<std::string> TCGSListClass::AllMembersOnPath(std::vector<const TObject*>& path) {
  std::vector<std::string> out;
  std::vector<std::string> mine;
  // A listing never fails: an adapter whose GetMembers throws counts as having no members.
  try {
    mine = GetMembers();
  } catch (const std::exception&) {
    mine.clear();
  }
  // At the depth cap the own lines are returned without descending into children.
  if (path.size() >= kMaxListingDepth) return mine;
  // path holds the adapted objects of the list adapters being listed, outermost first. It is
  // popped before returning, so sibling branches see only their own ancestors.
  path.push_back(FObject);
  for (const std::string& line : mine) {
    out.push_back(line);
    const std::string name = MemberLineName(line);
    IPtr<ICGSClassEx> child;
    try {
      child = GetChild(name);
    } catch (const std::exception&) {
      child = nullptr;
    }
    if (!child) continue;
    std::vector<std::string> sub;
    if (auto* lc = dynamic_cast<TCGSListClass*>(child.get())) {
      const TObject* adapted = lc->AdaptedObject();
      // The line itself is already in out; only its nested members are left out.
      if (std::find(path.begin(), path.end(), adapted) != path.end()) continue;  // a cycle
      sub = lc->AllMembersOnPath(path);
    } else {
      try {
        sub = child->GetAllMembers();
      } catch (const std::exception&) {
        sub.clear();
      }
    }
    // Nested lines get the child's name as prefix: sub line "Price@T" under child "Items" becomes
    // "Items.Price@T".
    for (const std::string& s : sub) out.push_back(name + "." + s);
  }
  path.pop_back();
  return out;
}

TCGSListClass* TCGSKeyWordClass::Base() const {
  return dynamic_cast<TCGSListClass*>(FObject);
}

// --- TCGSFactory ---
void TCGSFactory::Register(TCGSAdapterClass cls) {
  classes_.push_back(std::move(cls));
}

void TCGSFactory::SetDefaultCreator(std::function<TCGSClassEx*()> creator) {
  defaultCreator_ = std::move(creator);
}

TCGSClassEx* TCGSFactory::CreateAdapter(TObject* obj, int32_t keywordHash) {
  if (!obj) return nullptr;
  const ClassInfo& oc = obj->ClassType();
  // A non-keyword class qualifies for any hash; a keyword class qualifies only for the hash asked
  // for.
  auto qualifies = [&](const TCGSAdapterClass& c) {
    return !c.isKeyword || c.keywordHash == keywordHash;
  };
  const TCGSAdapterClass* chosen = nullptr;
  for (const auto& c : classes_)
    if (c.objectClass == &oc && qualifies(c)) {
      chosen = &c;
      break;
    }
  // Ancestor matches are tried only when no class serves obj's class exactly. In each pass the
  // first registered qualifying class wins.
  if (!chosen)
    for (const auto& c : classes_)
      if (oc.InheritsFrom(c.objectClass) && qualifies(c)) {
        chosen = &c;
        break;
      }
  TCGSClassEx* adapter = nullptr;
  // A chosen class without a create function yields no adapter. The default creator serves only
  // unmatched objects, and only when no keyword was asked for.
  if (chosen && chosen->create)
    adapter = chosen->create();
  else if (!chosen && keywordHash == 0 && defaultCreator_)
    adapter = defaultCreator_();
  if (!adapter) return nullptr;
  // The object and factory are set after construction, so create functions need not know them.
  adapter->FObject = obj;
  adapter->FFactory = this;
  // Only an adapter can be an adapter's object: the class chain says so without a failing
  // cross-cast for every row a rule visits (each class names its real base).
  if (oc.InheritsFrom(&TCGSClassEx::StaticClassInfo()))
    if (auto* inner = dynamic_cast<TCGSClassEx*>(obj))
      adapter->FKeep = IPtr<ICGSClassEx>(static_cast<ICGSClassEx*>(inner));
  return adapter;
}

IPtr<ICGSClassEx> TCGSFactory::GetAdapter(TObject* obj, int32_t keywordHash) {
  TCGSClassEx* a = CreateAdapter(obj, keywordHash);
  if (!a) return nullptr;
  return IPtr<ICGSClassEx>(static_cast<ICGSClassEx*>(a));
}

const PropInfo* TCGSFactory::PropTable::Find(std::string_view name) const {
  // Keys are stored upper-cased, so an already upper-case name hits on the first lookup. Any other
  // name is upper-cased and tried again; no match gives nullptr.
  auto it = byUpperName.find(std::string(name));
  if (it != byUpperName.end()) return it->second;
  const std::string upper = AsciiUpper(name);
  it = byUpperName.find(upper);
  return it == byUpperName.end() ? nullptr : it->second;
}

const TCGSFactory::PropTable& TCGSFactory::PropertiesOf(const ClassInfo& cls) const {
  {
    // Fast path under a shared lock: a table built before is returned as is.
    std::shared_lock lock(tablesMutex_);
    auto it = tables_.find(&cls);
    if (it != tables_.end()) return *it->second;
  }
  // The table is built with no lock held. If another thread stored one for the same class
  // meanwhile, emplace keeps that one and this build is dropped, so all callers get the same
  // table. The map holds unique_ptrs, so returned references survive later insertions.
  auto table = std::make_unique<PropTable>();
  for (const PropInfo* p : cls.Properties()) {
    table->readable.push_back({CGSNameHash(p->name), p, IsValueKind(p->kind)});
    table->byUpperName.emplace(AsciiUpper(p->name), p);
  }
  std::unique_lock lock(tablesMutex_);
  auto [it, inserted] = tables_.emplace(&cls, std::move(table));
  return *it->second;
}

}  // namespace tl
