#pragma once
// The rule object model: adapters that let the rule language read and write the members of
// program objects by name, and the registry that picks an adapter for an object.
//
// How to use it:
//  - Make one TCGSFactory per application context and call RegisterCGSClasses (cgs_classes.h)
//    on it (and the registrations of the check-object adapters); then GetAdapter(obj, 0) gives
//    the adapter of any reflected object.
//  - Names with dots walk from object to object: the head goes to GetChild, the rest to the
//    child's GetValue / SetValue. "SUM" after any list-like adapter adds a member up.
//  - Member lines ("name@type") list what an adapter offers, for the rule editor's field tree.
//  - Failures are exceptions (ERuleError, EPropertyError, EConvertError); the rule language
//    turns them into its "Not Find Or Cannot Get/Set" messages.
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/base/value.h"
#include "tenderloom/checks/rule_value.h"

namespace tl {

class TCGSFactory;
class TCGSListClass;

// Member-name hash: the name upper-cased (a-z), then the key hash of its GBK bytes; "" -> 0.
int32_t CGSNameHash(std::string_view name);
// The hash of "SUM".
inline constexpr int32_t kSumKeywordHash = 1164409821;

struct ICGSClassEx : IInterface {
  static constexpr TGUID IID = GuidLiteral("{ECAA9510-2071-4717-B6B9-E2965CD11CFC}");
  virtual void GetValueByHash(int32_t hash, Value& value) = 0;
  virtual void GetValue(std::string_view name, Value& value) = 0;
  virtual void SetValue(std::string_view name, const Value& value) = 0;
  virtual std::vector<std::string> GetMembers() = 0;
  virtual std::vector<std::string> GetAllMembers() = 0;
  virtual int32_t KeyHash() = 0;
};

struct ICGSObjectInfo : IInterface {
  static constexpr TGUID IID = GuidLiteral("{1A91D0E0-354A-43E4-B83B-2352351CF534}");
  virtual std::vector<std::string> ValueMembers() = 0;
  virtual std::vector<std::string> ObjectMembers() = 0;
};

// The on-set event of the check-object adapters: called with the check object, the member
// name, its old value and the new one before a rule writes a plain member; the write happens
// only when Allow (true on entry) is still true afterwards, with NewValue as the handler left it.
using TCheckSetEvent = std::function<void(TObject* Sender, const std::string& Name,
                                          const Value& OldValue, Value& NewValue, bool& Allow)>;

// Splits a member line "name@type" at its last '@'.
std::string MemberLineName(std::string_view line);

// Base of every adapter: the adapted object (not owned) and the registry that made it.
class TCGSClass : public TObject {
  TL_DECLARE_CLASS(TCGSClass)
 public:
  ~TCGSClass() override = default;
  TObject* AdaptedObject() const { return FObject; }
  TCGSFactory* Factory() const { return FFactory; }

  virtual void GetValueByHash(int32_t hash, Value& value) = 0;
  virtual void SetValueByHash(int32_t hash, const Value& value) = 0;
  virtual std::vector<std::string> GetMembers() { return {}; }

 protected:
  friend class TCGSFactory;
  TObject* FObject = nullptr;
  TCGSFactory* FFactory = nullptr;
};

// The adapter as a reference-counted ICGSClassEx.
class TCGSClassEx : public TCGSClass, public TInterfaced<ICGSClassEx> {
  TL_DECLARE_CLASS(TCGSClassEx)
 public:
  void GetValueByHash(int32_t hash, Value& value) override = 0;
  void GetValue(std::string_view name, Value& value) override;
  void SetValue(std::string_view name, const Value& value) override;
  std::vector<std::string> GetMembers() override { return {}; }
  std::vector<std::string> GetAllMembers() override { return GetMembers(); }
  int32_t KeyHash() override { return 0; }

 protected:
  friend class TCGSFactory;
  // Keeps an adapted adapter alive (keyword adapters adapt another adapter).
  IPtr<ICGSClassEx> FKeep;
};

// Adapters that walk dotted names and list nested members.
class TCGSListClass : public TCGSClassEx {
  TL_DECLARE_CLASS(TCGSListClass)
 public:
  // Plain reads and writes are not supported on lists; objects override them.
  void GetValueByHash(int32_t hash, Value& value) override;
  void SetValueByHash(int32_t hash, const Value& value) override;
  void GetValue(std::string_view name, Value& value) override;
  void SetValue(std::string_view name, const Value& value) override;
  std::vector<std::string> GetAllMembers() override;
  // The adapter for one step of a path; here the keyword adapter registered for the name.
  virtual IPtr<ICGSClassEx> GetChild(std::string_view name);

  // Calls fn(name, child) for every listed item: each line of GetMembers with a non-empty name
  // and the child GetChild finds for it (lines without a child are left out).
  virtual void ForEachListedItem(
      const std::function<void(const std::string& name, const IPtr<ICGSClassEx>& child)>& fn);

  // GetAllMembers with the objects already on the path (a cycle is listed once, not followed).
  std::vector<std::string> AllMembersOnPath(std::vector<const TObject*>& path);

 protected:
  IPtr<ICGSClassEx> KeywordChild(std::string_view name);
};

// Adapters chosen by a keyword (GetChild with that name) over a list-like adapter.
class TCGSKeyWordClass : public TCGSListClass {
  TL_DECLARE_CLASS(TCGSKeyWordClass)
 public:
  // The list adapter this keyword adapter works over.
  TCGSListClass* Base() const;
};

// One registered adapter class.
struct TCGSAdapterClass {
  const ClassInfo* adapterClass = nullptr;  // the adapter's own class
  const ClassInfo* objectClass = nullptr;   // the class of objects it serves (ObjectClass)
  bool isKeyword = false;
  int32_t keywordHash = 0;  // keyword adapters only
  std::function<TCGSClassEx*()> create;
};

// The registry of adapter classes (one per application context).
class TCGSFactory {
 public:
  TCGSFactory() = default;
  TCGSFactory(const TCGSFactory&) = delete;
  TCGSFactory& operator=(const TCGSFactory&) = delete;

  void Register(TCGSAdapterClass cls);
  template <class A>
  void Register() {
    TCGSAdapterClass c;
    c.adapterClass = &A::StaticClassInfo();
    c.objectClass = &A::ObjectClass();
    if constexpr (std::is_base_of_v<TCGSKeyWordClass, A>) {
      c.isKeyword = true;
      c.keywordHash = A::KeywordHash();
    }
    c.create = [] { return new A(); };
    Register(std::move(c));
  }
  void SetDefaultCreator(std::function<TCGSClassEx*()> creator);
  const std::vector<TCGSAdapterClass>& Classes() const { return classes_; }

  // The adapter for obj (nullptr for none): the first registered class serving exactly obj's
  // class, else the first serving one of its ancestors (keyword classes qualify only when
  // their hash is the one asked for), else the default creator when no keyword was asked for.
  // The caller owns the result (reference count 0).
  TCGSClassEx* CreateAdapter(TObject* obj, int32_t keywordHash);
  IPtr<ICGSClassEx> GetAdapter(TObject* obj, int32_t keywordHash = 0);

  // Per-class member tables: property lookup by upper-cased name and by hash. Built once per
  // class on first use (guarded; safe to share between threads).
  struct PropTable {
    struct Entry {
      int32_t hash;
      const PropInfo* prop;
      bool valueKind;  // writable by hash
    };
    std::vector<Entry> readable;  // readable kinds in declaration order
    std::unordered_map<std::string, const PropInfo*> byUpperName;
    const PropInfo* Find(std::string_view name) const;  // case-insensitive
  };
  const PropTable& PropertiesOf(const ClassInfo& cls) const;

 private:
  std::vector<TCGSAdapterClass> classes_;
  std::function<TCGSClassEx*()> defaultCreator_;
  mutable std::shared_mutex tablesMutex_;
  mutable std::unordered_map<const ClassInfo*, std::unique_ptr<PropTable>> tables_;
};

// True for property kinds the adapters read and write as values (not objects).
bool IsValueKind(PropKind kind);

}  // namespace tl
