/*
 * Maps stored bill-row kinds and True/False cells to the words users see, and picks a new row's
 * kind. It also finds yes/no columns through the section the session binds to the grid.
 */
#include "tenderloom/project/row_kinds.h"

#include "tenderloom/base/number_text.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/section_grid.h"
#include "tenderloom/project/project_session.h"

namespace tl {

const std::vector<TRowKind>& BillRowKinds() {
  static const std::vector<TRowKind> kinds = {
      {1, "一级分部"}, {2, "二级分部"}, {3, "三级分部"}, {4, "四级分部"},
      {5, "五级分部"}, {8, "清单"},     {10, "定额"}};
  return kinds;
}

std::string RowKindText(std::string_view stored) {
  int64_t kind = 0;
  if (!TryStrToInt(stored, kind)) return std::string(stored);
  for (const TRowKind& k : BillRowKinds())
    if (k.code == kind) return k.word;
  if (kind == 9) return "清单(9)";
  // The list has already matched 10, so 12 shows "定额(12)". A value of 255 or above falls through
  // and shows as stored.
  if (kind > 10 && kind < 255) return "定额(" + std::to_string(kind) + ")";
  return std::string(stored);
}

int NewBillRowKind(bool hasParent, int parentKind, int previousKind) {
  // With a parent of kind 8 the new row is 10. A parent of kind 255, or below 8, defers to the
  // previous row, so a row after a 9 becomes 8.
  if (hasParent && parentKind >= 8 && parentKind != 255) return 10;
  if (previousKind >= 10 && previousKind != 255) return 10;
  return 8;
}

bool IsYesNoColumn(const TProjectSession& s, const TreeList& grid, int column) {
  if (column < 0) return false;
  // An unbound grid gives null, which no cast matches, so the result is false.
  const TLHFile* section = s.Slots().SectionOfGrid(grid.name);
  if (auto* bill = dynamic_cast<const TLHFBFXFile*>(section)) return bill->KeyReviewColumn == column;
  if (auto* org = dynamic_cast<const TLHOrganiseMeasure*>(section)) return org->ReviewColumn == column;
  if (auto* rcj = dynamic_cast<const TLHRCJ*>(section)) return rcj->ReviewColumn == column;
  return false;
}

std::string YesNoText(std::string_view stored) {
  if (stored == "True") return kYesWord;
  if (stored == "False") return kNoWord;
  return std::string(stored);
}

}  // namespace tl
