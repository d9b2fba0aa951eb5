#pragma once
// The entity model: objects whose published properties are their data (TQnEntity) and entities
// that also own an ordered list of child entities (TQnComplexEntity). Configuration files and
// budget documents are trees of these, stored by the entity XML serializer.
//
// Other modules read trees through IQnEntity / IQnComplexEntity without knowing the classes;
// the identities and method order of those two interfaces are shared with the budget-data
// library and must not change. Reference counting is switched off on entities: the tree's
// owner frees them, interface pointers only borrow.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/base/value.h"

namespace tl {

// An index outside a child list ("List index out of bounds (n)").
class EQnListError : public std::out_of_range {
 public:
  explicit EQnListError(int64_t index);
};

// A request the tree cannot honour: an entity made its own ancestor, a class that is not an
// entity class, a parent that cannot hold children.
class EQnEntityError : public std::runtime_error {
 public:
  explicit EQnEntityError(const std::string& what) : std::runtime_error(what) {}
};

struct IQnEntity : IInterface {
  static constexpr TGUID IID = GuidLiteral("{FC9C3934-FBA8-4AC3-91BC-A8FAC39642FD}");
  using Parent = IInterface;
  // The entity's stored published properties as XML attribute text (UTF-8).
  virtual void GetXML(std::string& out) = 0;
  // One published property as a Value (see TQnEntity::GetValue).
  virtual void GetValue(std::string_view name, Value& out) = 0;
};

struct IQnComplexEntity : IQnEntity {
  static constexpr TGUID IID = GuidLiteral("{3B3E0AEB-996E-4102-87E7-A2BFBBC2C0DA}");
  using Parent = IQnEntity;
  virtual int32_t GetCount() = 0;
  // The child at `index`; throws EQnListError outside the list.
  virtual void GetItem(int32_t index, IPtr<IQnEntity>& out) = 0;
};

class TQnComplexEntity;

class TQnEntity : public TObject, public IQnEntity {
  TL_DECLARE_CLASS(TQnEntity)

 public:
  // Owner marks the tree the entity was made for; it never changes and owns nothing.
  explicit TQnEntity(TQnEntity* owner = nullptr) : owner_(owner) {}
  // Detaches the entity from its parent's list.
  ~TQnEntity() override;
  TQnEntity(const TQnEntity&) = delete;
  TQnEntity& operator=(const TQnEntity&) = delete;

  // The virtual constructor: a new instance of `cls` (an entity class with a factory) whose
  // Owner is `owner`. Throws EQnEntityError for a class that is not a creatable entity class.
  static std::unique_ptr<TQnEntity> Create(const ClassInfo& cls, TQnEntity* owner);

  TQnEntity* Owner() const { return owner_; }
  TQnComplexEntity* Parent() const { return parent_; }

  // The class name without its first character ("TfoColumn" -> "foColumn"): the element name.
  virtual std::string GetTypeName() const;
  // Runs once on every entity after a whole document has been read into the tree.
  virtual void Loaded() {}

  // The stored published properties as attribute text (UTF-8, escaped): ` Name="value" ...`.
  std::string GetXML() const;
  // The published property `name` (ASCII case-insensitive, ancestors included): texts as text,
  // enumerations and Booleans as their identifier ("True"/"False"), integers as integers,
  // floats as doubles. A blank name gives Null; a name the class does not publish gives the
  // empty text; any other failure (an object-typed property among them) gives Null.
  Value GetValue(std::string_view name) const;

  // Moves the entity to the end of `newParent`'s list (nullptr detaches it; the caller then owns
  // it). No change when `newParent` already is the parent. Throws EQnEntityError when
  // `newParent` is this entity or one of its descendants.
  void SetParent(TQnComplexEntity* newParent);
  // Position in the parent's list, -1 without a parent.
  int GetIndex() const;

  // IInterface: reference counting is off (always 1, never frees).
  int32_t QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
  // IQnEntity
  void GetXML(std::string& out) override { out = GetXML(); }
  void GetValue(std::string_view name, Value& out) override { out = GetValue(name); }

 private:
  friend class TQnComplexEntity;
  TQnEntity* owner_ = nullptr;
  TQnComplexEntity* parent_ = nullptr;
};

class TQnComplexEntity : public TQnEntity, public IQnComplexEntity {
  TL_DECLARE_CLASS(TQnComplexEntity)

 public:
  explicit TQnComplexEntity(TQnEntity* owner = nullptr);
  ~TQnComplexEntity() override;  // destroys the children, last first

  // Makes a T with Owner `owner`, appends it to `owner`'s list (when `owner` is given; it must
  // be a complex entity) and sets its item class. With an owner the owner's list owns the new
  // entity; without one the caller does.
  template <class T = TQnComplexEntity>
  static T* CreateWithItemClass(TQnEntity* owner, const ClassInfo& itemClass) {
    auto* parent = owner ? dynamic_cast<TQnComplexEntity*>(owner) : nullptr;
    if (owner && !parent) throw EQnEntityError("the owner of a new child must be a complex entity");
    auto made = std::make_unique<T>(owner);
    T* raw = made.get();
    if (parent)
      parent->AddEntity(std::move(made));
    else
      made.release();
    raw->SetItemClass(itemClass);
    return raw;
  }

  const ClassInfo& ItemClass() const { return *itemClass_; }
  void SetItemClass(const ClassInfo& cls) { itemClass_ = &cls; }

  // Children at positions >= startIndex whose class is `cls` or inherits from it.
  int CountOf(const ClassInfo& cls, int startIndex) const;
  int Count() const { return static_cast<int>(children_.size()); }
  TQnEntity* Items(int index) const;  // throws EQnListError outside the list
  TQnEntity* FirstItem() const { return children_.empty() ? nullptr : children_.front().get(); }
  TQnEntity* LastItem() const { return children_.empty() ? nullptr : children_.back().get(); }
  int IndexOf(const TQnEntity* entity) const;

  // A new ItemClass entity with this entity's Owner as Owner, appended / placed at `index`.
  TQnEntity* AddNew();
  TQnEntity* Insert(int index);  // 0 <= index <= Count, else EQnListError
  // Moves `entity` (a child elsewhere, or a detached entity whose ownership passes to this
  // list) to the end of the list; returns its position.
  int AddEntity(TQnEntity* entity);
  int AddEntity(std::unique_ptr<TQnEntity> entity);
  // Moves `entity` under this entity, then to position `index`.
  void InsertEntity(int index, TQnEntity* entity);
  void Delete(int index);  // takes the child out of the list, then destroys it
  void Exchange(int i, int j);
  // Detaches `entity` without destroying it and hands it to the caller (nullptr when it is not
  // a child of this entity).
  std::unique_ptr<TQnEntity> Remove(TQnEntity* entity);
  void Clear();  // destroys every child, last first

  // Moves this entity relative to `target`:
  //   0 last child of target's parent     1 first child of target's parent
  //   2 last child of target              3 first child of target
  //   4 directly after target (in target's parent)
  // False for any other mode, and when the move is impossible (the needed parent is missing,
  // modes 2/3 with a target that is not complex, or a move under this entity's own subtree).
  // A detached entity moved this way passes to the destination list, as with AddEntity.
  bool MoveTo(TQnEntity* target, int mode);

  // IQnEntity / IQnComplexEntity (the same entity through its second interface).
  using TQnEntity::GetValue;
  using TQnEntity::GetXML;
  using TQnEntity::Parent;  // the member function, not the interfaces' Parent type
  int32_t QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
  void GetXML(std::string& out) override { out = TQnEntity::GetXML(); }
  void GetValue(std::string_view name, Value& out) override { out = TQnEntity::GetValue(name); }
  int32_t GetCount() override { return Count(); }
  void GetItem(int32_t index, IPtr<IQnEntity>& out) override;

 private:
  friend class TQnEntity;
  // Takes `entity` out of the list without destroying it; the caller owns the result.
  std::unique_ptr<TQnEntity> Detach(TQnEntity* entity);
  void MoveChild(int from, int to);

  const ClassInfo* itemClass_;
  std::vector<std::unique_ptr<TQnEntity>> children_;
};

}  // namespace tl
