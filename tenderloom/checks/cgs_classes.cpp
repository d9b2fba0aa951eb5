/*
 * Registers the generic adapters in order: SUM keyword, string lists, object lists, and TCGSObject
 * as default for unmatched objects.
 */
#include "tenderloom/checks/cgs_classes.h"

#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/cgs_object.h"

namespace tl {

void RegisterCGSClasses(TCGSFactory& factory) {
  factory.Register<TCGSSumClass>();
  factory.Register<TCGSStrings>();
  factory.Register<TCGSList>();
  factory.SetDefaultCreator([] { return new TCGSObject(); });
}

}  // namespace tl
