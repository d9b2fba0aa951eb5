/*
 * Implements the entity tree. Each child is owned by a unique_ptr in its parent's children_
 * vector, and the child's raw back-pointer parent_ names that list. Moves go through Detach, which
 * hands ownership out of a list, followed by push_back or MoveChild into the target list. An
 * entity's destructor detaches it from its parent. The hand-built class info lets generic walkers
 * count, read, clear and fill child lists, and the COM-style interfaces are served with reference
 * counting turned off.
 */
#include "tenderloom/exchange/qn_entity.h"

#include <algorithm>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/exchange/entity_attributes.h"

namespace tl {

EQnListError::EQnListError(int64_t index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

// ---------------------------------------------------------------------------------------------
// TQnEntity

TL_DEFINE_CLASS(TQnEntity, TObject) {}

// Detach returns a unique_ptr owning this entity; releasing it prevents a second delete of an
// object whose destructor is already running. Delete and Clear null parent_ beforehand, so for
// them this branch is skipped.
TQnEntity::~TQnEntity() {
  if (parent_) {
    auto self = parent_->Detach(this);
    self.release();  // already being destroyed
  }
}

std::unique_ptr<TQnEntity> TQnEntity::Create(const ClassInfo& cls, TQnEntity* owner) {
  // Both the ancestry and the presence of a factory are checked before anything is made.
  if (!cls.InheritsFrom(&TQnEntity::StaticClassInfo()) || !cls.create)
    throw EQnEntityError("class " + cls.name + " is not a creatable entity class");
  std::unique_ptr<TObject> obj = cls.create();
  // The cast checks that the made object really is an entity. Ownership leaves obj only after the
  // cast succeeds, so on failure obj still frees the object.
  auto* entity = dynamic_cast<TQnEntity*>(obj.get());
  if (!entity) throw EQnEntityError("class " + cls.name + " did not make an entity");
  obj.release();
  entity->owner_ = owner;
  return std::unique_ptr<TQnEntity>(entity);
}

std::string TQnEntity::GetTypeName() const {
  const std::string name = ClassName();
  // An empty class name stays empty, because substr(1) on it would throw.
  return name.empty() ? name : name.substr(1);
}

std::string TQnEntity::GetXML() const {
  return EntityAttributeText(this);
}

Value TQnEntity::GetValue(std::string_view name) const {
  // A name that is empty or only spaces gives Null before any lookup is made.
  const auto first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return Value::Null();
  const PropInfo* prop = ClassType().FindProperty(name);
  if (!prop) return Value(std::string());
  // Any exception other than bad_alloc while reading or converting the value becomes Null;
  // allocation failure is rethrown.
  try {
    switch (prop->kind) {
      case PropKind::Object:
        return Value::Null();
      case PropKind::Bool:
        // Booleans are returned as the identifiers True and False, the same text that GetXML
        // writes.
        return Value(std::string(GetPropValue(*this, *prop).AsBool() ? "True" : "False"));
      default:
        return GetPropValue(*this, *prop);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return Value::Null();
  }
}

void TQnEntity::SetParent(TQnComplexEntity* newParent) {
  if (newParent == parent_) return;
  // The ancestor walk runs before anything is detached, so a refused move leaves the tree
  // unchanged. For example, moving A under its grandchild C finds A on C's chain and throws.
  for (const TQnEntity* up = newParent; up; up = up->parent_) {
    if (up == this) throw EQnEntityError("an entity cannot become a child of its own subtree");
  }
  // For an entity that has no parent, self stays null.
  std::unique_ptr<TQnEntity> self = parent_ ? parent_->Detach(this) : nullptr;
  if (!newParent) {
    self.release();  // detached: the caller owns it now
    return;
  }
  // A detached entity has no owning pointer anywhere, so the new list adopts the raw pointer; the
  // caller must not free it afterwards.
  if (!self) self.reset(this);  // a detached entity: the new list takes it over
  parent_ = newParent;
  newParent->children_.push_back(std::move(self));
}

int TQnEntity::GetIndex() const {
  // IndexOf is a linear search of the parent's list, so the cost grows with the number of
  // siblings.
  return parent_ ? parent_->IndexOf(this) : -1;
}

int32_t TQnEntity::QueryInterface(const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  // Both the base interface and IQnEntity map to the same IQnEntity subobject, with static_cast
  // adjusting the pointer. For an unknown interface, out is set to nullptr.
  if (iid == IInterface::IID || iid == IQnEntity::IID) {
    *out = static_cast<IQnEntity*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// TQnComplexEntity

// Declared by hand rather than with TL_DEFINE_CLASS so the class can describe its child list to
// generic walkers.
const ClassInfo& TQnComplexEntity::StaticClassInfo() {
  static const ClassInfo info = [] {
    ClassInfo ci =
        MakeClassInfo<TQnComplexEntity>("TQnComplexEntity", &TQnEntity::StaticClassInfo(), {});
    // Walkers see TQnEntity as the generic item class; the per-instance itemClass_ used by AddNew
    // is separate.
    ci.list.itemClass = &TQnEntity::StaticClassInfo();
    ci.list.count = [](const TObject& o) {
      return static_cast<size_t>(static_cast<const TQnComplexEntity&>(o).Count());
    };
    ci.list.item = [](const TObject& o, size_t i) -> TObject* {
      const auto& c = static_cast<const TQnComplexEntity&>(o);
      // An index out of range gives nullptr here instead of the exception that Items throws.
      return i < static_cast<size_t>(c.Count()) ? c.Items(static_cast<int>(i)) : nullptr;
    };
    ci.list.clear = [](TObject& o) { static_cast<TQnComplexEntity&>(o).Clear(); };
    ci.list.add = [](TObject& o, std::unique_ptr<TObject> item) {
      // The item is released only after the cast succeeds, so a non-entity is still freed by item
      // when the exception leaves.
      auto* entity = dynamic_cast<TQnEntity*>(item.get());
      if (!entity) throw EPropertyError("list item does not fit");
      item.release();
      static_cast<TQnComplexEntity&>(o).AddEntity(std::unique_ptr<TQnEntity>(entity));
    };
    return ci;
  }();
  return info;
}

TQnComplexEntity::TQnComplexEntity(TQnEntity* owner)
    : TQnEntity(owner), itemClass_(&TQnComplexEntity::StaticClassInfo()) {}

TQnComplexEntity::~TQnComplexEntity() {
  // Children are destroyed here, before ~TQnEntity detaches this entity from its own parent.
  Clear();
}

int TQnComplexEntity::CountOf(const ClassInfo& cls, int startIndex) const {
  int n = 0;
  // A negative startIndex counts from 0. For example, with children of classes A, B, A, start 1
  // and class A, the result is 1.
  for (size_t i = static_cast<size_t>(std::max(startIndex, 0)); i < children_.size(); ++i) {
    if (children_[i]->InheritsFrom(cls)) ++n;
  }
  return n;
}

TQnEntity* TQnComplexEntity::Items(int index) const {
  if (index < 0 || index >= Count()) throw EQnListError(index);
  return children_[static_cast<size_t>(index)].get();
}

int TQnComplexEntity::IndexOf(const TQnEntity* entity) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == entity) return static_cast<int>(i);
  }
  return -1;
}

TQnEntity* TQnComplexEntity::AddNew() {
  // The new child's Owner is this entity's Owner, not this entity, so every entity made this way
  // shares its tree's Owner.
  auto made = TQnEntity::Create(*itemClass_, Owner());
  TQnEntity* raw = made.get();
  AddEntity(std::move(made));
  return raw;
}

TQnEntity* TQnComplexEntity::Insert(int index) {
  // An index equal to Count means append. The range is checked before the child is made, so an
  // invalid index adds nothing.
  if (index < 0 || index > Count()) throw EQnListError(index);
  TQnEntity* raw = AddNew();
  MoveChild(Count() - 1, index);
  return raw;
}

int TQnComplexEntity::AddEntity(TQnEntity* entity) {
  if (!entity) return -1;
  // SetParent leaves an existing child where it is and appends any other entity; IndexOf then
  // finds the position in both cases.
  entity->SetParent(this);
  return IndexOf(entity);
}

int TQnComplexEntity::AddEntity(std::unique_ptr<TQnEntity> entity) {
  TQnEntity* raw = entity.get();
  if (!raw) return -1;
  // The old list keeps ownership until the raw overload's SetParent detaches the entity and this
  // list re-adopts it, so there is never a second owning pointer.
  if (raw->parent_) {
    // Already in a list that owns it: moving it is enough.
    entity.release();
    return AddEntity(raw);
  }
  // A detached entity can still have children, so this check refuses to hang an ancestor of this
  // entity below it.
  for (const TQnEntity* up = this; up; up = up->parent_) {
    if (up == raw) throw EQnEntityError("an entity cannot become a child of its own subtree");
  }
  raw->parent_ = this;
  children_.push_back(std::move(entity));
  return Count() - 1;
}

void TQnComplexEntity::InsertEntity(int index, TQnEntity* entity) {
  if (!entity) return;
  // An entity already in this list does not make it grow, so its last valid slot is Count() - 1.
  // For example, with three children, index 3 is accepted for a newcomer but rejected for a
  // current child.
  const int last = entity->parent_ == this ? Count() - 1 : Count();
  if (index < 0 || index > last) throw EQnListError(index);
  entity->SetParent(this);
  // SetParent leaves a current child in place and appends a newcomer; MoveChild then puts the
  // entity at index.
  MoveChild(IndexOf(entity), index);
}

void TQnComplexEntity::Delete(int index) {
  if (index < 0 || index >= Count()) throw EQnListError(index);
  std::unique_ptr<TQnEntity> child = std::move(children_[static_cast<size_t>(index)]);
  children_.erase(children_.begin() + index);
  // Since the child is already erased and its parent_ is null, its destructor skips Detach and
  // never searches the list during destruction.
  child->parent_ = nullptr;  // out of the list already: its own detaching finds nothing
  child.reset();
}

void TQnComplexEntity::Exchange(int i, int j) {
  if (i < 0 || i >= Count()) throw EQnListError(i);
  if (j < 0 || j >= Count()) throw EQnListError(j);
  // Both indexes are checked before the swap, so a failure leaves the order unchanged; i equal to
  // j changes nothing.
  std::swap(children_[static_cast<size_t>(i)], children_[static_cast<size_t>(j)]);
}

std::unique_ptr<TQnEntity> TQnComplexEntity::Remove(TQnEntity* entity) {
  // The parent check makes sure Detach is only asked for an entity that is in this list.
  if (!entity || entity->parent_ != this) return nullptr;
  return Detach(entity);
}

void TQnComplexEntity::Clear() {
  while (!children_.empty()) {
    // Each child leaves the vector before its destructor, and those of its own children, run.
    std::unique_ptr<TQnEntity> child = std::move(children_.back());
    children_.pop_back();
    child->parent_ = nullptr;
    child.reset();
  }
}

bool TQnComplexEntity::MoveTo(TQnEntity* target, int mode) {
  if (mode < 0 || mode > 4 || !target) return false;
  TQnComplexEntity* dest = nullptr;
  // Modes 2 and 3 put this entity inside target; the other modes put it beside target in target's
  // parent.
  if (mode == 2 || mode == 3) {
    dest = dynamic_cast<TQnComplexEntity*>(target);
  } else {
    dest = target->Parent();
  }
  if (!dest) return false;
  // The walk also catches dest being this entity itself, for example mode 0 with a target that is
  // this entity's child.
  for (const TQnEntity* up = dest; up; up = up->parent_) {
    if (up == this) return false;  // would hang this entity below itself
  }

  if (mode == 4 && target == this) return true;  // directly after itself: already there
  // SetParent appends when the parent changes and leaves the position alone otherwise; from is
  // read afterwards, so it is right in both cases.
  SetParent(dest);
  const int from = dest->IndexOf(this);
  int to = 0;
  switch (mode) {
    case 0:
    case 2:
      to = dest->Count() - 1;
      break;
    case 1:
    case 3:
      to = 0;
      break;
    case 4: {
      // Computed before this entity leaves its place: when it stood before the target, the
      // target moves up by one, so the target's old index is the slot right after it.
      const int t = dest->IndexOf(target);
      // For example, with [A, this, B, T], from is 1, t is 3 and to is 3, giving [A, B, T, this].
      // With [T, X, this], from is 2, t is 0 and to is 1, giving [T, this, X].
      to = from < t ? t : t + 1;
      break;
    }
  }
  dest->MoveChild(from, to);
  return true;
}

int32_t TQnComplexEntity::QueryInterface(const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IQnComplexEntity::IID) {
    *out = static_cast<IQnComplexEntity*>(this);
    return S_OK;
  }
  return TQnEntity::QueryInterface(iid, out);
}

void TQnComplexEntity::GetItem(int32_t index, IPtr<IQnEntity>& out) {
  // Items throws EQnListError for a bad index before out is touched; the static_cast picks the
  // child's IQnEntity base.
  out.reset(static_cast<IQnEntity*>(Items(index)));
}

std::unique_ptr<TQnEntity> TQnComplexEntity::Detach(TQnEntity* entity) {
  // The search is linear and compares pointers; the result is nullptr when the entity is not a
  // child.
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == entity) {
      std::unique_ptr<TQnEntity> out = std::move(*it);
      children_.erase(it);
      out->parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

// List move: takes the child out at `from` and puts it back at `to` (clamped to the list).
void TQnComplexEntity::MoveChild(int from, int to) {
  if (from < 0 || from >= Count()) return;
  std::unique_ptr<TQnEntity> child = std::move(children_[static_cast<size_t>(from)]);
  children_.erase(children_.begin() + from);
  // The clamp runs after the erase, when Count is already one smaller. For example, with four
  // children, MoveChild(0, 9) erases down to three, clamps to 3 and puts the child last.
  to = std::clamp(to, 0, Count());
  children_.insert(children_.begin() + to, std::move(child));
}

}  // namespace tl
