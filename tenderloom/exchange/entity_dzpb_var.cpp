/*
 * Publishes TIndex's five properties in the order their attributes are written. It sets TIndex as
 * the item class of TLHSIndexs, so AddNew makes index rows. It also registers the four entity
 * classes with a registry.
 */
#include "tenderloom/exchange/entity_dzpb_var.h"

namespace tl {

TL_DEFINE_CLASS(TIndex, TQnEntity) {
  b.Cardinal("ID", &TIndex::ID);
  b.String("ChineseName", &TIndex::ChineseName);
  b.String("LHS2", &TIndex::LHS2);
  b.String("Dzpb", &TIndex::Dzpb);
  b.String("Area", &TIndex::Area);
}

TL_DEFINE_CLASS(TLHSIndexs, TQnComplexEntity) {}

TLHSIndexs::TLHSIndexs(TQnEntity* owner) : TQnComplexEntity(owner) {
  SetItemClass(TIndex::StaticClassInfo());
}

void RegisterEntityClasses(ClassRegistry& registry) {
  registry.Register(TQnEntity::StaticClassInfo());
  registry.Register(TQnComplexEntity::StaticClassInfo());
  registry.Register(TLHSIndexs::StaticClassInfo());
  registry.Register(TIndex::StaticClassInfo());
}

}  // namespace tl
