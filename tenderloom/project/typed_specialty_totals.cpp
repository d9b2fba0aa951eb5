/*
 * Records, reads back and words the specialty totals typed by hand, using marks kept in the work
 * folder's project info file for the session's tender side. NoteTypedSpecialtyTotal writes or
 * clears one specialty's mark. TypedSpecialtyTotals pairs the marks with the level-2 specialty
 * nodes whose current Unit_Total still matches. TypedSpecialtyTotalNotKept builds the message for
 * one such total that could not be kept.
 */
#include "tenderloom/project/typed_specialty_totals.h"

#include <map>

#include "tenderloom/base/number_text.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/typed_marks.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"

namespace tl {

void NoteTypedSpecialtyTotal(TProjectSession& s, const TProjectNode* specialty,
                             std::optional<double> figure) {
  // A null node, a node without a specialty, or a session without a work folder is skipped
  // silently, with nothing written or logged.
  if (!specialty || !specialty->specialty || s.WorkDir().empty()) return;
  std::string error;
  if (!WriteTypedSpecialtyTotal(s.WorkDir() + kPrjInfoFile, s.AppPath(), s.TenderSide(),
                                specialty->specialty->FileId, figure, &error))
    if (TLogHelper* log = s.Context().AppLog())
      log->Log(std::string(kPrjInfoFile) + ": the typed 专业工程造价 of " +
               specialty->specialty->FileId + " not noted: " + error);
}

std::vector<TTypedFee> TypedSpecialtyTotals(TProjectSession& s) {
  std::vector<TTypedFee> out;
  if (s.WorkDir().empty()) return out;
  const std::map<std::string, double> marks =
      ReadTypedSpecialtyTotals(s.WorkDir() + kPrjInfoFile, s.TenderSide());
  if (marks.empty()) return out;
  for (TProjectNode* n : s.Tree.PreOrder()) {
    if (n->level != 2 || !n->specialty) continue;
    const auto mark = marks.find(n->specialty->FileId);
    if (mark == marks.end()) continue;
    // A total made anew since it was typed (修正) is the calculation's: the mark stands for
    // nothing any more.
    const std::optional<double> now = NodeFeeFigure(s, n, "Unit_Total");
    // A specialty with no Unit_Total figure now, or one that differs from the mark after
    // RoundMoney, is left out.
    if (now && RoundMoney(*now) == RoundMoney(mark->second))
      out.push_back(TTypedFee{n, n->id, "Unit_Total", mark->second});
  }
  return out;
}

std::string TypedSpecialtyTotalNotKept(const TTypedFee& t) {
  std::string where;
  // The unit's name is put in front only when the parent node is a unit.
  if (t.node && t.node->parent && t.node->parent->unit)
    where = "单位工程“" + t.node->parent->text + "”中";
  if (t.node) where += "专业工程“" + t.node->text + "”";
  return where + "填写的专业工程造价" + FormatMoney(t.value) + "未能保留，请核对后重新填写。";
}

}  // namespace tl
