/*
 * Implements the list containers and the list-like adapters. TCGSStrings names items by their
 * text, TCGSList names items by the value of each item's key member, and TCGSSumClass is the
 * keyword adapter that totals a member over whatever items its base list enumerates. Child lookup
 * tries the list's own items first and falls back to keyword adapters such as SUM, so an item
 * named like a keyword hides it.
 */
#include "tenderloom/checks/cgs_lists.h"

#include <unordered_map>

#include "tenderloom/base/text_codec.h"

namespace tl {

TL_DEFINE_CLASS(TStringList, TObject) {}
TL_DEFINE_CLASS(TList, TObject) {}
TL_DEFINE_CLASS(TCGSStrings, TCGSListClass) {}
TL_DEFINE_CLASS(TCGSList, TCGSListClass) {}
TL_DEFINE_CLASS(TCGSSumClass, TCGSKeyWordClass) {}

// Items are deleted only when OwnsObjects is set; otherwise the containers leave them alone.
TStringList::~TStringList() {
  if (OwnsObjects)
    for (auto& e : Entries) delete e.object;
}

TList::~TList() {
  if (OwnsObjects)
    for (TObject* o : Items) delete o;
}

// --- TCGSStrings ---
std::vector<std::string> TCGSStrings::GetMembers() {
  std::vector<std::string> out;
  auto* list = dynamic_cast<TStringList*>(FObject);
  if (!list) return out;
  for (const auto& e : list->Entries)
    out.push_back(e.text + "@" + (e.object ? e.object->ClassName() : std::string("Unknow")));
  return out;
}

IPtr<ICGSClassEx> TCGSStrings::GetChild(std::string_view name) {
  auto* list = dynamic_cast<TStringList*>(FObject);
  // The first entry whose text matches case-insensitively wins, and its object is adapted with no
  // keyword. Only when none matches is a keyword adapter tried.
  if (list)
    for (const auto& e : list->Entries)
      if (SameText(e.text, name)) return FFactory->GetAdapter(e.object, 0);
  return KeywordChild(name);
}

// --- TCGSList ---
namespace {
// The key value of an item as text, "" when it has no key member.
std::string KeyText(ICGSClassEx& adapter) {
  // A KeyHash of 0 means the adapter has no key member. Such items get an empty key and are left
  // out of listings and lookups.
  int32_t kh = adapter.KeyHash();
  if (kh == 0) return std::string();
  Value v;
  adapter.GetValueByHash(kh, v);
  return rule::Text(v);
}
}  // namespace

std::vector<std::string> TCGSList::GetMembers() {
  std::vector<std::string> out;
  auto* list = dynamic_cast<TList*>(FObject);
  if (!list) return out;
  for (TObject* item : list->Items) {
    IPtr<ICGSClassEx> a = FFactory->GetAdapter(item, 0);
    if (!a) continue;
    std::string key = KeyText(*a);
    // Each listed line is key@class; e.g. an item keyed A1 of class X gives "A1@X".
    if (!key.empty()) out.push_back(key + "@" + item->ClassName());
  }
  return out;
}

IPtr<ICGSClassEx> TCGSList::GetChild(std::string_view name) {
  auto* list = dynamic_cast<TList*>(FObject);
  if (list) {
    // Keys are compared upper-cased (a-z only), and the first matching item is returned.
    const std::string upper = AsciiUpper(name);
    for (TObject* item : list->Items) {
      IPtr<ICGSClassEx> a = FFactory->GetAdapter(item, 0);
      if (!a) continue;
      std::string key = KeyText(*a);
      if (!key.empty() && AsciiUpper(key) == upper) return a;
    }
  }
  return KeywordChild(name);
}

void TCGSList::ForEachListedItem(
    const std::function<void(const std::string& name, const IPtr<ICGSClassEx>& child)>& fn) {
  auto* list = dynamic_cast<TList*>(FObject);
  if (!list) return;
  std::unordered_map<std::string, IPtr<ICGSClassEx>> first;  // upper-cased key -> first item
  for (TObject* item : list->Items) {
    IPtr<ICGSClassEx> a = FFactory->GetAdapter(item, 0);
    if (!a) continue;
    std::string key = KeyText(*a);
    if (key.empty()) continue;
    // A repeated key, compared upper-cased, is passed with the adapter of its first item, the same
    // one GetChild returns for that name. fn is still called once per keyed item.
    auto it = first.emplace(AsciiUpper(key), a).first;
    fn(key, it->second);
  }
}

// --- TCGSSumClass ---
void TCGSSumClass::GetValue(std::string_view name, Value& value) {
  TCGSListClass* base = Base();
  if (!base) throw ERuleError("SUM without a list");
  // Each item's member is added to the running total with rule::Add and turned back into a double.
  // For example, items with Price 2 and 3 plus one lacking Price give 5.
  double x = 0.0;
  base->ForEachListedItem([&](const std::string&, const IPtr<ICGSClassEx>& child) {
    try {
      Value v;
      child->GetValue(name, v);
      x = rule::ToDouble(rule::Add(Value(x), v));
    } catch (const std::exception&) {
      // an item that cannot give the member does not count
    }
  });
  value = Value(x);
}

void TCGSSumClass::SetValue(std::string_view, const Value&) {
  throw ERuleError("SUM cannot be written");
}

std::vector<std::string> TCGSSumClass::GetMembers() {
  std::vector<std::string> names;
  std::vector<int32_t> counts;
  TCGSListClass* base = Base();
  if (!base) return {};
  base->ForEachListedItem([&](const std::string&, const IPtr<ICGSClassEx>& child) {
    for (const std::string& cl : child->GetAllMembers()) {
      std::string m = MemberLineName(cl);
      if (m.empty()) continue;
      // A linear search keeps names in first-seen order. Each line becomes name@count, where count
      // is how many member lines across the items carried that name.
      size_t i = 0;
      while (i < names.size() && names[i] != m) ++i;
      if (i == names.size()) {
        names.push_back(std::move(m));
        counts.push_back(1);
      } else {
        ++counts[i];
      }
    }
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size(); ++i)
    out.push_back(names[i] + "@" + std::to_string(counts[i]));
  return out;
}

}  // namespace tl
