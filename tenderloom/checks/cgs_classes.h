#pragma once
// The rule object model's own adapters, registered on a factory: they are built on the model
// (cgs_lists.h, cgs_object.h), so their registration sits above it rather than in cgs.cpp.
#include "tenderloom/checks/cgs.h"

namespace tl {

// Registers the generic adapters of this module: SUM, named lists, object lists, and the
// generic object adapter as the default creator.
void RegisterCGSClasses(TCGSFactory& factory);

}  // namespace tl
