/*
 * Implements the cursor shared by the budget tables and the reference counting that ties entities
 * to their document's owning object. KeeperOf finds the document root through an entity's Owner,
 * and AddRef and Release are forwarded to that root's Keeper. The cursor moves in depth-first
 * pre-order using only Parent, IndexOf and Items, so no separate row list is kept. The table
 * itself marks the start and null marks the end. Next and Prior keep stepping until they reach an
 * accepted entity or a boundary.
 */
#include "costhub/qn_entity_table.h"

#include <vector>

namespace tl {

IInterface* KeeperOf(const TQnEntity* entity) {
  if (!entity) return nullptr;
  // An entity without an Owner is taken as the root itself.
  const TQnEntity* root = entity->Owner() ? entity->Owner() : entity;
  auto* doc = dynamic_cast<const TCostHubRoot*>(root);
  return doc ? doc->Keeper : nullptr;
}

int32_t KeeperAddRef(const TQnEntity* entity) {
  IInterface* keeper = KeeperOf(entity);
  // With no keeper nothing is counted and 1 is reported.
  return keeper ? keeper->_AddRef() : 1;
}

int32_t KeeperRelease(const TQnEntity* entity) {
  IInterface* keeper = KeeperOf(entity);
  return keeper ? keeper->_Release() : 1;
}

// Not registered: only its subclasses stand as elements of a document.
TL_DEFINE_CLASS(TQnEntityTable, TQnComplexEntity) {}

TQnEntityTable::TQnEntityTable(TQnEntity* owner)
    : TQnComplexEntity(owner), root_(this), current_(this) {}

bool TQnEntityTable::Accept(const TQnEntity& entity) const {
  return !filter_ || filter_(entity);
}

int32_t TQnEntityTable::GetRecordCount() {
  int32_t n = 0;
  // An explicit stack replaces recursion. Example: two rows, the first holding three children,
  // counts 5.
  std::vector<const TQnComplexEntity*> stack{this};
  while (!stack.empty()) {
    const TQnComplexEntity* c = stack.back();
    stack.pop_back();
    for (int i = 0; i < c->Count(); ++i) {
      ++n;
      if (auto* sub = dynamic_cast<const TQnComplexEntity*>(c->Items(i))) stack.push_back(sub);
    }
  }
  return n;
}

void TQnEntityTable::GetCurrent(IPtr<IQnEntity>& out) {
  out.reset(EntityIntf(current_));
}

bool TQnEntityTable::Eof() {
  // With rows, the table position reads as Eof until First moves to a row. An empty table at the
  // start reports false.
  return current_ == nullptr || (current_ == this && Count() > 0);
}

bool TQnEntityTable::Bof() {
  return current_ == this;
}

void TQnEntityTable::Next() {
  while (current_) {
    TQnEntity* candidate = nullptr;
    auto* complex = dynamic_cast<TQnComplexEntity*>(current_);
    if (complex && complex->Count() > 0) {
      candidate = complex->FirstItem();
    } else {
      TQnEntity* e = current_;
      // Climbs until some ancestor has a following sibling. That sibling is the pre-order
      // successor, for example the next row after a row's last child.
      while (!candidate) {
        if (e == this || !e->Parent()) {
          // The table bounds the walk; an entity cut off from it ends the walk too.
          current_ = nullptr;
          return;
        }
        TQnComplexEntity* parent = e->Parent();
        const int at = parent->IndexOf(e);
        if (at + 1 < parent->Count())
          candidate = parent->Items(at + 1);
        else
          e = parent;
      }
    }
    current_ = candidate;
    // A rejected candidate loops and steps again, so the children of a rejected container are
    // still visited.
    if (Accept(*current_)) return;
  }
}

void TQnEntityTable::Prior() {
  // Past the end (null) Prior does nothing, and at the table it stops.
  while (current_ && current_ != this) {
    TQnComplexEntity* parent = current_->Parent();
    if (!parent) {
      current_ = this;
      return;
    }
    const int at = parent->IndexOf(current_);
    TQnEntity* candidate;
    // For the first child, the predecessor is the parent. Otherwise it is the deepest last
    // descendant of the previous sibling.
    if (at <= 0) {
      candidate = parent;
    } else {
      candidate = parent->Items(at - 1);
      for (auto* c = dynamic_cast<TQnComplexEntity*>(candidate); c && c->Count() > 0;
           c = dynamic_cast<TQnComplexEntity*>(candidate))
        candidate = c->LastItem();
    }
    current_ = candidate;
    // The table ends the backward walk whatever the filter says.
    if (candidate == this || Accept(*candidate)) return;
  }
}

void TQnEntityTable::First() {
  // When no entity is accepted, Next runs on to null.
  current_ = this;
  Next();
}

void TQnEntityTable::Last() {
  TQnEntity* e = this;
  // Starts from the deepest last descendant; an empty table leaves the cursor at the table.
  for (auto* c = dynamic_cast<TQnComplexEntity*>(e); c && c->Count() > 0;
       c = dynamic_cast<TQnComplexEntity*>(e))
    e = c->LastItem();
  current_ = e;
  if (current_ != this && !Accept(*current_)) Prior();
}

int32_t TQnEntityTable::QueryInterface(const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  // Each interface is reached through its own cast path because of multiple inheritance; the
  // reference is added only on success.
  if (iid == IQnEntityTable::IID) {
    *out = static_cast<IQnEntityTable*>(this);
  } else if (iid == IQnComplexEntity::IID) {
    *out = static_cast<IQnComplexEntity*>(static_cast<TQnComplexEntity*>(this));
  } else if (iid == IQnEntity::IID || iid == IInterface::IID) {
    *out = static_cast<IQnEntity*>(static_cast<TQnEntity*>(this));
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  _AddRef();
  return S_OK;
}

void TQnEntityTable::GetItem(int32_t index, IPtr<IQnEntity>& out) {
  out.reset(EntityIntf(Items(index)));
}

}  // namespace tl
