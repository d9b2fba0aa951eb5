#pragma once
// The container classes the adapters know: collections of typed items, plain object lists and
// the queue in which a container hands its items to the serializer.
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "tenderloom/base/reflection.h"

namespace tl {

class TCollection;

// An item of a TCollection; knows the collection that holds it (nullptr when outside one).
class TCollectionItem : public TObject {
  TL_DECLARE_CLASS(TCollectionItem)

 public:
  explicit TCollectionItem(TCollection* collection = nullptr) : Collection(collection) {}
  TCollection* Collection;
};

// An owned, ordered list of items of one item class.
class TCollection : public TObject {
  TL_DECLARE_CLASS(TCollection)

 public:
  explicit TCollection(const ClassInfo* itemClass = &TCollectionItem::StaticClassInfo())
      : ItemClass(itemClass) {}
  const ClassInfo* ItemClass;

  size_t Count() const { return items_.size(); }
  TCollectionItem* Item(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
  // Frees every item.
  void Clear() { items_.clear(); }
  // Takes the item over as the last one. The caller checks the item class.
  TCollectionItem* Append(std::unique_ptr<TCollectionItem> item);

 private:
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A list of owned objects of any class. Its own namespace keeps it apart from the rule
// engine's list class of the same name (both end up in one program); the reflected class name
// stays "TList".
namespace serial {
class TList : public TObject {
  TL_DECLARE_CLASS(TList)

 public:
  std::vector<std::unique_ptr<TObject>> Items;
};
}  // namespace serial
using serial::TList;

// A FIFO queue of objects. When OwnsItems is set the queue frees what is still in it.
class TObjectQueue : public TObject {
  TL_DECLARE_CLASS(TObjectQueue)

 public:
  TObjectQueue() = default;
  ~TObjectQueue() override;
  TObjectQueue(const TObjectQueue&) = delete;
  TObjectQueue& operator=(const TObjectQueue&) = delete;

  bool OwnsItems = false;
  std::deque<TObject*> Items;
  bool Empty() const { return Items.empty(); }
  TObject* Pop();
};

}  // namespace tl
