/*
 * Registers the container classes with reflection, links each appended item to its collection, and
 * gives the queue its FIFO pop.
 */
#include "tenderloom/Adapter/collection.h"

namespace tl {

TL_DEFINE_CLASS(TCollectionItem, TObject) {}
TL_DEFINE_CLASS(TCollection, TObject) {}
namespace serial {
TL_DEFINE_CLASS(TList, TObject) {}
}  // namespace serial
TL_DEFINE_CLASS(TObjectQueue, TObject) {}

TCollectionItem* TCollection::Append(std::unique_ptr<TCollectionItem> item) {
  item->Collection = this;
  items_.push_back(std::move(item));
  return items_.back().get();
}

TObjectQueue::~TObjectQueue() {
  // Only an owning queue frees what was never popped; popped objects pass to the caller.
  if (OwnsItems)
    for (TObject* o : Items) delete o;
}

TObject* TObjectQueue::Pop() {
  if (Items.empty()) return nullptr;
  TObject* o = Items.front();
  Items.pop_front();
  return o;
}

}  // namespace tl
