#pragma once
// Entity classes every reader of entity XML knows, and their registration: the two base entity
// classes and the budget-data index file's root and rows (CostHub/DzpbVar.xml: an element
// LHSIndexs holding one Index element per row).
#include <cstdint>
#include <string>

#include "tenderloom/base/reflection.h"
#include "tenderloom/exchange/qn_entity.h"

namespace tl {

// One row of the budget-data index.
class TIndex : public TQnEntity {
  TL_DECLARE_CLASS(TIndex)

 public:
  using TQnEntity::TQnEntity;
  uint32_t ID = 0;
  std::string ChineseName;
  std::string LHS2;
  std::string Dzpb;
  std::string Area;
};

// The index's root; its items are TIndex rows.
class TLHSIndexs : public TQnComplexEntity {
  TL_DECLARE_CLASS(TLHSIndexs)

 public:
  explicit TLHSIndexs(TQnEntity* owner = nullptr);
};

// Registers TQnEntity, TQnComplexEntity, TLHSIndexs and TIndex.
void RegisterEntityClasses(ClassRegistry& registry);

}  // namespace tl
