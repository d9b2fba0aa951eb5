#pragma once
// What the column assigners (merge_assign.cpp) and the matchers and table importers
// (merge_rules.cpp) share; not for use outside the import engine.
#include "tenderloom/import/merge_rules.h"

namespace tl::merge_detail {

// The row as its table's interface; empty when the source row does not offer it.
template <class I>
IPtr<I> As(ISourceRow& row) {
  return IPtr<ISourceRow>(&row).template Query<I>();
}

}  // namespace tl::merge_detail
