#pragma once
// Named lists and object lists as the rule language sees them, their adapters, and SUM.
#include <string>
#include <vector>

#include "tenderloom/checks/cgs.h"

namespace tl {

// A list of named entries, each optionally carrying an object (a string list with objects).
// The run context of a rule check is one of these: the name of each table's list and the list.
class TStringList : public TObject {
  TL_DECLARE_CLASS(TStringList)
 public:
  struct Entry {
    std::string text;
    TObject* object = nullptr;
  };
  TStringList() = default;
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  void AddObject(std::string text, TObject* object) {
    Entries.push_back({std::move(text), object});
  }
  size_t Count() const { return Entries.size(); }

  std::vector<Entry> Entries;
  bool OwnsObjects = false;  // frees the entries' objects with the list
};

// A plain ordered list of objects.
class TList : public TObject {
  TL_DECLARE_CLASS(TList)
 public:
  TList() = default;
  ~TList() override;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  void Add(TObject* item) { Items.push_back(item); }
  size_t Count() const { return Items.size(); }

  std::vector<TObject*> Items;
  bool OwnsObjects = false;
};

// Named lists: entries by their text (case-insensitive).
class TCGSStrings : public TCGSListClass {
  TL_DECLARE_CLASS(TCGSStrings)
 public:
  static const ClassInfo& ObjectClass() { return TStringList::StaticClassInfo(); }
  // One line per entry: its text, "@" and its object's class name ("@Unknow" without one).
  std::vector<std::string> GetMembers() override;
  IPtr<ICGSClassEx> GetChild(std::string_view name) override;
};

// Object lists: items by the value of their key member (items without one are invisible).
class TCGSList : public TCGSListClass {
  TL_DECLARE_CLASS(TCGSList)
 public:
  static const ClassInfo& ObjectClass() { return TList::StaticClassInfo(); }
  std::vector<std::string> GetMembers() override;
  // The first item whose key value, upper-cased, equals the upper-cased name.
  IPtr<ICGSClassEx> GetChild(std::string_view name) override;
  // Same result as listing and finding each item by key (an item whose key an earlier item
  // shares stands for that earlier item), in one pass instead of one search per item.
  void ForEachListedItem(const std::function<void(const std::string& name,
                                                  const IPtr<ICGSClassEx>& child)>& fn) override;
};

// SUM over a list-like adapter: adds a member up over the items the list names.
class TCGSSumClass : public TCGSKeyWordClass {
  TL_DECLARE_CLASS(TCGSSumClass)
 public:
  static const ClassInfo& ObjectClass() { return TCGSListClass::StaticClassInfo(); }
  static int32_t KeywordHash() { return kSumKeywordHash; }
  static const char* Keyword() { return "SUM"; }

  // The double sum of member over the listed items; an item that fails is skipped.
  void GetValue(std::string_view name, Value& value) override;
  void SetValue(std::string_view name, const Value& value) override;
  // Every member name of the items, with the number of items that have it.
  std::vector<std::string> GetMembers() override;
};

}  // namespace tl
