/*
 * Defines the class entry for the Id-keyed bill-item test adapter.
 */
#include "checks_test_support.h"

namespace tl::testing_support {
TL_DEFINE_CLASS(TKeyedFBFXAdapter, TCGSObject) {}
}  // namespace tl::testing_support
