/*
 * Checks values typed into project cells (names, bidder dates, prices and fee totals) and applies
 * them across the project-information, summary, specialty and unit fee grids. Each typed value is
 * trimmed and checked, then written to its row and copied into the linked rows of other grids,
 * which are found through the FeeColumnOf layout and FindRowByCell. A rejected entry returns the
 * stored text so the caller can restore the cell. Typed specialty and unit totals are recorded
 * through NoteTypedSpecialtyTotal or TypeNodeFee so that later fee computation keeps them, and
 * edits set the session's FeeModified or SectionModified flags.
 */
#include "tenderloom/project/cell_validation.h"

#include <cmath>
#include <cstdio>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/project/typed_specialty_totals.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/section_grid.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"

namespace tl {

// Shown by ValidateName; it lists the same characters that NameHasForbiddenChar rejects.
const char* const kInvalidNameMessage = "名称不能输入 / \\ : * ? \" < > | 等字符!";

namespace {

bool Contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

bool ParseFloat(std::string_view t, double& v) { return TryStrToFloat(t, v); }

// Falls back to def when the text does not parse, so an empty count cell reads as 0 in
// UpdateSummaryRowAfterEdit.
double FloatDef(std::string_view t, double def) {
  double v;
  return TryStrToFloat(t, v) ? v : def;
}

// A null row or a negative column (FeeColumnOf finding no column) reads as empty text, and SetCell
// then drops the write, so callers need not check what FindRowByCell returned.
std::string CellText(const TreeListNode* n, int col) {
  return (n && col >= 0) ? n->Text(size_t(col)) : std::string();
}
void SetCell(TreeListNode* n, int col, std::string text) {
  if (n && col >= 0) n->SetText(size_t(col), std::move(text));
}

// The number with `Totaltoint` applied: empty stays empty unless rounding asks for a number.
bool PriceText(const AppSettings& st, std::string& t) {
  // Empty is accepted only when Totaltoint is off; with it on, an empty price is rejected rather
  // than rounded.
  if (t.empty()) return !st.Totaltoint;
  double v;
  if (!ParseFloat(t, v)) return false;
  if (st.Totaltoint) t = RoundTotalText(v);
  return true;
}

// Only a level-2 node that carries specialty data counts. The root, a unit or a null focus gives
// null, and callers then skip their specialty updates.
TProjectNode* FocusedSpecialty(TProjectSession& s) {
  TProjectNode* n = s.Tree.focused;
  return (n && n->level == 2 && n->specialty) ? n : nullptr;
}

}  // namespace

bool NameHasForbiddenChar(std::string_view text) {
  // Any one of the nine characters rejects the text; empty text passes.
  for (char c : {'/', '\\', ':', '*', '?', '"', '<', '>', '|'})
    if (text.find(c) != std::string_view::npos) return true;
  return false;
}

bool ValidateName(IUserIO& io, std::string_view text) {
  if (!NameHasForbiddenChar(text)) return true;
  // Warns the user before returning false, so callers only need to revert the cell.
  io.Inform(kInvalidNameMessage, "提示", MsgKind::Warning);
  return false;
}

bool ParseBidderDate(std::string_view text, int& year, int& month, int& day) {
  auto digits = [&](size_t& pos, size_t minN, size_t maxN, int& out) {
    // Reads at most maxN digits and succeeds only with at least minN. A five-digit year therefore
    // fails at the following 年 check, and out is reset, so a failed read leaves 0.
    size_t n = 0;
    out = 0;
    while (pos < text.size() && n < maxN && text[pos] >= '0' && text[pos] <= '9') {
      out = out * 10 + (text[pos] - '0');
      ++pos;
      ++n;
    }
    return n >= minN;
  };
  auto word = [&](size_t& pos, std::string_view w) {
    if (text.substr(pos, w.size()) != w) return false;
    pos += w.size();
    return true;
  };
  size_t p = 0;
  // The whole text must be four year digits, one or two month digits and one or two day digits,
  // each followed by its marker 年, 月 or 日, with nothing after the last marker.
  if (!digits(p, 4, 4, year) || !word(p, "年") || !digits(p, 1, 2, month) || !word(p, "月") ||
      !digits(p, 1, 2, day) || !word(p, "日") || p != text.size())
    return false;
  // The digit grammar already caps the year at 9999 and month and day at 99; this rejects year 0,
  // month or day 0, and months above 12.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: a year divisible by 100 is a leap year only if it is also divisible by 400.
  // Only February gains the extra day.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The check above keeps month in 1..12, so the kDays index is in range.
  const int maxDay = kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
  return day <= maxDay;
}

std::string FormatBidderDate(int year, int month, int day) {
  char buf[64];
  // Zero-pads the year to four digits and month and day to two, so a parsed value formats back
  // into the padded form.
  std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日", year, month, day);
  return buf;
}

// nearbyint follows the current floating rounding mode, by default round to nearest with ties to
// even, so 2.5 gives 2 and 3.5 gives 4.
std::string RoundTotalText(double value) { return FloatToStr(std::nearbyint(value)); }

// Picks the check by the row's variable name v. A failure returns the stored text with accepted
// false; success returns the trimmed text. Only the price rows can set sumTotal, which the caller
// copies into the summary total.
TProjectInfoCheck CheckProjectInfoValue(IUserIO& io, const AppSettings& st, const TsetInfo& info,
                                        std::string_view v, std::string typed,
                                        const std::string& stored) {
  TProjectInfoCheck r;
  std::string t = TrimControlsAndSpaces(typed);
  // Also drops any sumTotal, so a rejected value never reaches the summary.
  auto revert = [&] {
    r.accepted = false;
    r.text = stored;
    r.sumTotal.reset();
    return r;
  };
  const bool wuyi = Contains(info.Region, "武 义");
  if (v == "Prj_BidderPrice" || v == "Prj_Qdbj") {
    if (!PriceText(st, t)) return revert();
    // Exactly one of the two price rows feeds the summary: Prj_BidderPrice in regions without the
    // "武 义" marker, Prj_Qdbj in regions with it. EnterSummaryTotal writes back into the same
    // choice.
    if ((v == "Prj_BidderPrice") != wuyi) r.sumTotal = t;
  } else if (v == "Prj_Measuer") {
    double d;
    // Prj_Measuer accepts an empty value or any number, and gets no name check.
    if (!t.empty() && !ParseFloat(t, d)) return revert();
  } else {
    // Every other row passes the forbidden-character check first, the numeric ones below included.
    if (!ValidateName(io, t)) return revert();
    if (v == "Prj_BidderTerm") {
      int64_t i;
      // A non-empty term must be a whole number only while TermDigit is set.
      if (st.TermDigit && !t.empty() && !TryStrToInt(t, i)) return revert();
    } else if (v == "Prj_BidderFloatUp" || v == "Prj_BidderFloatDown" || v == "Prj_CLFloatUP" ||
               v == "Prj_CLFloatDown") {
      if (st.BidderFloat) {
        double b = 0;
        // An empty bound parses nothing and leaves b at 0, so with BidderFloat set a bound must be
        // empty or a number from 0 to 1000000 inclusive.
        if (!t.empty() && !ParseFloat(t, b)) return revert();
        if (b > 1000000 || b < 0) return revert();
      }
    } else if (Contains(info.Region, "金 华") || Contains(info.Region, "台州") ||
               Contains(info.Region, "温 岭")) {
      if (v == "Prj_TBBZJ" && st.BidderFloat) {
        double b;
        // Unlike the float bounds, an empty value is rejected here.
        if (t.empty() || !ParseFloat(t, b) || b < 0) return revert();
      }
    } else if (v == "Prj_BidderDate") {
      int y, m, d;
      if (!t.empty() && !ParseBidderDate(t, y, m, d)) return revert();
    } else if (v == "Prj_BidderZFBH") {
      // Must be 1 to 39 characters, all ASCII digits; size counts bytes.
      if (t.empty() || t.size() > 39) return revert();
      for (char c : t)
        if (c < '0' || c > '9') return revert();
    }
  }
  r.accepted = true;
  r.text = t;
  return r;
}

TProjectInfoCheck EnterProjectInfoValue(TProjectSession& s, TreeListNode* row, std::string typed) {
  const int varCol = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
  const int valCol = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
  const std::string stored = CellText(row, valCol);
  // With no row, the variable name reads as empty, so the general name check applies and nothing
  // is written afterwards.
  TProjectInfoCheck r = CheckProjectInfoValue(s.UserIO(), s.Context().settings,
                                              s.Context().setInfo, CellText(row, varCol),
                                              std::move(typed), stored);
  if (!r.accepted || !row) return r;
  SetCell(row, valCol, r.text);
  // The accepted price also becomes the summary's Prj_Sum_Total cell. A missing summary grid or
  // row leaves the summary unchanged.
  if (r.sumTotal) {
    if (TreeList* sum = s.Grid("TreeList_WorkPrjInfo")) {
      const int sv = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::VariableColumn);
      const int st = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::TotalColumn);
      SetCell(FindRowByCell(*sum, sv, "Prj_Sum_Total"), st, *r.sumTotal);
    }
  }
  return r;
}

std::string EnterSummaryTotal(TProjectSession& s, TreeListNode* row, std::string typed,
                              bool* accepted) {
  if (accepted) *accepted = true;
  const int varCol = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::VariableColumn);
  const int totCol = FeeColumnOf(s, "TreeList_WorkPrjInfo", &FetchFeeColumns::TotalColumn);
  // Rows other than Prj_Sum_Total return the typed text untouched and accepted.
  if (CellText(row, varCol) != "Prj_Sum_Total") return typed;
  std::string t = TrimControlsAndSpaces(typed);
  // A rejected price returns the stored total so the caller can restore the cell.
  if (!PriceText(s.Context().settings, t)) {
    if (accepted) *accepted = false;
    return CellText(row, totCol);
  }
  const bool wuyi = Contains(s.Context().setInfo.Region, "武 义");
  if (TreeList* info = s.Grid("TreeList_ProjectInfo")) {
    const int iv = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
    const int ic = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
    // Writes the total back into the same price row that CheckProjectInfoValue reads it from, so
    // both grids hold one figure.
    SetCell(FindRowByCell(*info, iv, wuyi ? "Prj_Qdbj" : "Prj_BidderPrice"), ic, t);
  }
  SetCell(row, totCol, t);
  return t;
}

std::string EnterSpecialtyTotal(TProjectSession& s, TreeListNode* row, std::string typed,
                                bool* accepted) {
  if (accepted) *accepted = true;
  const int varCol = FeeColumnOf(s, "TreeList_QF", &FetchFeeColumns::VariableColumn);
  const int totCol = FeeColumnOf(s, "TreeList_QF", &FetchFeeColumns::TotalColumn);
  // Only the Unit_Total row of the specialty fee table is handled; other rows pass through as
  // typed.
  if (CellText(row, varCol) != "Unit_Total") return typed;
  std::string t = TrimControlsAndSpaces(typed);
  double d = 0;
  // An empty total is accepted, giving the figure back to the calculation; any other non-number is
  // rejected with the stored text.
  if (!t.empty() && !ParseFloat(t, d)) {
    if (accepted) *accepted = false;
    return CellText(row, totCol);
  }
  TProjectNode* spec = FocusedSpecialty(s);
  // The figure typed over the calculation's is marked, so that a road that computes the fee
  // table keeps it; an empty total is the calculation's again. The same figure written again
  // (the fees-and-taxes grid hands the shown one over) changes nothing.
  const std::string stored = TrimControlsAndSpaces(CellText(row, totCol));
  double before = 0;
  // Compared after RoundMoney: stored "1200.00" and typed "1200" count as the same, so no typed
  // mark is set.
  const bool same = t == stored || (!t.empty() && TryStrToFloat(stored, before) &&
                                    RoundMoney(before) == RoundMoney(d));
  // Without a focused specialty nothing is marked, but the cell is still written below.
  if (spec && !same)
    NoteTypedSpecialtyTotal(s, spec, t.empty() ? std::nullopt : std::optional<double>(d));
  TreeList* mfee = s.Grid("TreeList_MFee");
  if (spec && mfee) {
    const int g = FeeColumnOf(s, "TreeList_MFee", &FetchFeeColumns::GuidColumn);
    const int p = FeeColumnOf(s, "TreeList_MFee", &FetchFeeColumns::UnitQuoteColumn);
    // The unit fee row whose guid equals the specialty's FileId takes the same figure as its unit
    // quote.
    SetCell(FindRowByCell(*mfee, g, spec->specialty->FileId), p, t);
  }
  SetCell(row, totCol, t);
  return t;
}

// Sets FeeModified before anything else, so it holds even when the edit is handed to the unit's
// fee table. Otherwise every level-1 unit node whose UnitId matches the row's guid has the row
// recomputed from the edited column, and the node takes the row's price as its UnitFee.
void UpdateSummaryRowAfterEdit(TProjectSession& s, TreeListNode* row, int focusedColumn) {
  const char* grid = "TreeList_WorkPrjInfo";
  s.FeeModified = true;
  // A unit's figure typed on its row is the unit's: it goes into the unit's fee table, where the
  // roll-up keeps it and from which every table showing it follows.
  if (TreeList* table = s.Grid(grid); table && TypeChildRowCell(s, *table, row, focusedColumn))
    return;
  const int guidCol = FeeColumnOf(s, grid, &FetchFeeColumns::GuidColumn);
  const int priceCol = FeeColumnOf(s, grid, &FetchFeeColumns::UnitQuoteColumn);
  const int countCol = FeeColumnOf(s, grid, &FetchFeeColumns::SameCountColumn);
  const int totCol = FeeColumnOf(s, grid, &FetchFeeColumns::TotalColumn);
  const std::string guid = CellText(row, guidCol);
  for (TProjectNode* n : s.Tree.PreOrder()) {
    if (n->level != 1 || !n->unit || guid.empty() || n->unit->UnitId != guid) continue;
    const double count = FloatDef(CellText(row, countCol), 0);
    // Price edited: total = count × price, so count 3 at price 100 gives 300. Total edited: price
    // = total ÷ count, left empty when count is 0 so nothing is divided by zero.
    if (focusedColumn >= 0 && focusedColumn == priceCol) {
      SetCell(row, totCol, FloatToStr(count * FloatDef(CellText(row, priceCol), 0)));
    } else if (focusedColumn >= 0 && focusedColumn == totCol) {
      SetCell(row, priceCol,
              count != 0 ? FloatToStr(FloatDef(CellText(row, totCol), 0) / count) : "");
    }
    // Runs whichever column was edited, so a count edit still copies the price into UnitFee
    // without recomputing the total.
    n->unit->UnitFee = CellText(row, priceCol);
  }
}

void UpdateSummaryRowAfterEdit(TProjectSession& s, TreeListNode* row, bool editedTotal) {
  const char* grid = "TreeList_WorkPrjInfo";
  // Chooses the total or the unit-quote column and passes it to the column overload.
  UpdateSummaryRowAfterEdit(
      s, row,
      FeeColumnOf(s, grid,
                  editedTotal ? &FetchFeeColumns::TotalColumn : &FetchFeeColumns::UnitQuoteColumn));
}

void SummaryPartEdited(TProjectSession& s, TreeListNode* row, int column, bool totalWasSum) {
  const char* grid = "TreeList_WorkPrjInfo";
  // Recomputes the summary total from its parts only when that total was a sum and the edit was in
  // the total column of a part row.
  if (!totalWasSum || column != FeeColumnOf(s, grid, &FetchFeeColumns::TotalColumn)) return;
  const std::string variable =
      CellText(row, FeeColumnOf(s, grid, &FetchFeeColumns::VariableColumn));
  if (variable == "Prj_Mon_Total" || variable == "Prj_Other" || variable == "Prj_OtherFee")
    SummaryTotalFromParts(s);
}

void UnitFeeTableEdited(TProjectSession& s, TreeListNode* row, int column) {
  MarkUnitFeesChanged(s);
  TreeList* table = s.Grid("TreeList_MFee");
  if (!table) return;
  // A specialty's 单价 or 金额 typed on its row is its 专业工程造价 typed (marked as on its own
  // 取费 table); an empty cell gives it back to the calculation.
  const char* grid = "TreeList_MFee";
  const bool total =
      column >= 0 && (column == FeeColumnOf(s, grid, &FetchFeeColumns::TotalColumn) ||
                      column == FeeColumnOf(s, grid, &FetchFeeColumns::UnitQuoteColumn));
  // Taken before TypeChildRowCell handles the row. An empty cell gives the specialty total back to
  // the calculation.
  const bool empty = TrimControlsAndSpaces(CellText(row, column)).empty();
  const std::string guid = CellText(row, FeeColumnOf(s, grid, &FetchFeeColumns::GuidColumn));
  // TypeChildRowCell must succeed, and the edit must be in a total or unit-quote column of a row
  // with a guid, before any specialty is marked. The figure is then read back from each matching
  // specialty's Unit_Total.
  if (!TypeChildRowCell(s, *table, row, column) || !total || guid.empty()) return;
  for (TProjectNode* n : s.Tree.PreOrder())
    if (n->level == 2 && n->specialty && n->specialty->FileId == guid)
      NoteTypedSpecialtyTotal(s, n, empty ? std::nullopt : NodeFeeFigure(s, n, "Unit_Total"));
}

void StoreUnitQuote(TProjectSession& s, const std::string& boxText) {
  TProjectNode* n = s.Tree.focused;
  // Only a focused unit node is handled.
  if (!n || n->level != 1 || !n->unit) return;
  const std::string text = TrimControlsAndSpaces(boxText);
  double typed = 0;
  const bool number = TryStrToFloat(text, typed);
  // Left as it showed: nothing was typed.
  double stored = 0;
  // The same text, or a number equal to the stored one after RoundMoney, counts as no edit.
  if (text == n->unit->UnitFee || (number && TryStrToFloat(n->unit->UnitFee, stored) &&
                                   RoundMoney(stored) == RoundMoney(typed)))
    return;
  // The box shows the unit's 单位工程造价: what is typed there is that figure, kept in the unit's
  // fee table (an empty box gives the figure back to the sum of the unit's specialties).
  if ((number || text.empty()) &&
      TypeNodeFee(s, n, "Single_Total", number ? std::optional<double>(typed) : std::nullopt)) {
    // A number or an empty box goes first to the unit fee table as Single_Total. When that is
    // taken, fees are recomputed from this unit and nothing else is written.
    if (s.hooks.RecomputeFeesFrom) s.hooks.RecomputeFeesFrom(n);
    return;
  }
  // Falls back to storing the raw, untrimmed box text as the unit fee and the summary row's price.
  n->unit->UnitFee = boxText;
  s.NodeEdits.unitFee = boxText;
  TreeList* sum = s.Grid("TreeList_WorkPrjInfo");
  if (!sum) return;
  const char* grid = "TreeList_WorkPrjInfo";
  TreeListNode* row = FindRowByCell(*sum, FeeColumnOf(s, grid, &FetchFeeColumns::GuidColumn),
                                    n->unit->UnitId);
  if (!row) return;
  SetCell(row, FeeColumnOf(s, grid, &FetchFeeColumns::UnitQuoteColumn), boxText);
  // A count that is not a number leaves the total as it was: nothing can be computed from it.
  double count;
  if (!TryStrToFloat(CellText(row, FeeColumnOf(s, grid, &FetchFeeColumns::SameCountColumn)),
                     count))
    return;
  // Written to the cent as every form shows money (0.335 × 3 = 1.005 -> "1.01").
  SetCell(row, FeeColumnOf(s, grid, &FetchFeeColumns::TotalColumn),
          RoundedDecimalText(count * FloatDef(boxText, 0), 2));
}

bool RenameFocusedNode(TProjectSession& s, const std::string& text, bool specialtyBox) {
  // The forbidden-character check runs on the untrimmed text, and an all-blank name is refused
  // next; both warn and return false.
  if (!ValidateName(s.UserIO(), text)) return false;
  if (TrimControlsAndSpaces(text).empty()) {
    s.UserIO().Inform("请输入【名称】！", "提示", MsgKind::Warning);
    return false;
  }
  TProjectNode* n = s.Tree.focused;
  // With no focus, or with the root focused, nothing is renamed but true is still returned.
  if (!n) return true;
  // A unit renamed from the specialty box is left alone. A unit's new name goes to its summary
  // row; a specialty's goes to its row in the unit fee table.
  if (n->level == 1 && n->unit && !specialtyBox) {
    n->text = text;
    if (TreeList* sum = s.Grid("TreeList_WorkPrjInfo")) {
      const char* g = "TreeList_WorkPrjInfo";
      SetCell(FindRowByCell(*sum, FeeColumnOf(s, g, &FetchFeeColumns::GuidColumn), n->unit->UnitId),
              FeeColumnOf(s, g, &FetchFeeColumns::ContentColumn), text);
    }
    n->unit->UnitName = text;
    s.NodeEdits.unitName = text;
  } else if (n->level == 2 && n->specialty) {
    n->text = text;
    if (TreeList* mfee = s.Grid("TreeList_MFee")) {
      const char* g = "TreeList_MFee";
      SetCell(FindRowByCell(*mfee, FeeColumnOf(s, g, &FetchFeeColumns::GuidColumn),
                            n->specialty->FileId),
              FeeColumnOf(s, g, &FetchFeeColumns::ContentColumn), text);
    }
    n->specialty->SpecialtyName = text;
    s.NodeEdits.specialtyName = text;
  }
  return true;
}

void SetPriceMode(TProjectSession& s, bool unitPriceChecked) {
  if (TProjectNode* n = FocusedSpecialty(s)) {
    // PriceMode is 0 when unit price is checked and 1 otherwise; nothing changes unless a
    // specialty is focused.
    n->specialty->PriceMode = unitPriceChecked ? 0 : 1;
    s.NodeEdits.unitPriceMode = unitPriceChecked;
  }
}

// Unit and specialty fee edits share the FeeModified flag; bill edits set SectionModified.
void MarkUnitFeesChanged(TProjectSession& s) {
  s.FeeModified = true;
}
void MarkSpecialtyFeesChanged(TProjectSession& s) {
  s.FeeModified = true;
}
void MarkBillChanged(TProjectSession& s) {
  s.SectionModified = true;
}

void TidyEditedDetailRow(TProjectSession& s, size_t row) {
  MemTable& t = s.cd_RCJ;
  // Trims the text in aCode, Name and unit of the detail row; a missing field, a non-text value or
  // a row out of range is skipped.
  if (row < t.RowCount()) {
    for (const char* field : {"aCode", "Name", "unit"}) {
      const int f = t.FieldIndex(field);
      if (f < 0) continue;
      const Value& v = t.Get(row, f);
      if (v.IsText()) t.Set(row, f, Value(TrimControlsAndSpaces(v.AsText())));
    }
  }
  TreeList* current = s.GridBinder->GetTreeList();
  // The bill is marked modified only while the bound grid is the section grid.
  if (current && current == s.Grid("TreeList_Section")) s.SectionModified = true;
}

bool BillDetailsEditable(const TProjectSession& s) {
  // Both editable checks depend only on the context's final state.
  return !s.Context().IsFinalState();
}
bool MeasureDetailsEditable(const TProjectSession& s) {
  return !s.Context().IsFinalState();
}

// Walks the rows in pre-order and stops at the first row marked for this side ("招标" or "投标") whose
// value is blank, warning with its title. Rows of the other side are never checked.
bool RequiredFieldsFilled(IUserIO& io, const TreeList& grid, bool tenderSide, int SideColumn,
                          int TitleColumn, int ValueColumn) {
  const char* mark = tenderSide ? "招标" : "投标";
  for (TreeListNode* n : grid.PreOrder()) {
    if (CellText(n, SideColumn) != mark) continue;
    if (!TrimControlsAndSpaces(CellText(n, ValueColumn)).empty()) continue;
    io.Inform("必须填写[" + CellText(n, TitleColumn) + "]！", "提示", MsgKind::Warning);
    return false;
  }
  return true;
}

void SyncProjectName(TProjectSession& s) {
  TreeList* info = s.Grid("TreeList_ProjectInfo");
  TProjectNode* root = s.Tree.Root();
  if (!info || !root) return;
  const int varCol = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
  const int valCol = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
  // A missing grid, root, column or Prj_ProjectName row returns before the views are told.
  if (varCol < 0 || valCol < 0) return;
  TreeListNode* row = nullptr;
  for (TreeListNode* n : info->PreOrder())
    if (SameText(n->Text(size_t(varCol)), "Prj_ProjectName")) {
      row = n;
      break;
    }
  if (!row) return;
  const std::string name = row->Text(size_t(valCol));
  // A non-empty name renames the root, its project record and the caption. An empty one is
  // refilled from the root's text inside BeginUpdate/EndUpdate.
  if (!name.empty()) {
    root->text = name;
    if (root->project) root->project->ProjectName = name;
    s.Caption = name;
  } else {
    info->BeginUpdate();
    row->SetText(size_t(valCol), root->text);
    info->EndUpdate();
  }
  if (s.hooks.ViewsChanged) s.hooks.ViewsChanged();
}

// Colour precedence: selected colour first, then lock colour for a locked column, then the side
// colour, then the given colour.
uint32_t ProjectInfoCellColour(const TTreeListRW& binder, const TreeList& grid,
                               const TreeListNode* node, int column, bool selected,
                               uint32_t colour) {
  if (!node) return colour;
  int flagCol = -1;
  for (size_t i = 0; i < grid.ColumnCount(); ++i)
    if (AsciiUpper(grid.Column(i).caption) == "FLAGLOCK") {
      flagCol = int(i);
      break;
    }
  if (flagCol >= 0) {
    const std::string flag = node->Text(size_t(flagCol));
    // A FLAGLOCK column (caption compared in upper case) holding "2" on the tender side, or "1" on
    // the other side, gives the side colour.
    if ((binder.TenderSide && flag == "2") || (!binder.TenderSide && flag == "1"))
      colour = binder.SideColor;
  }
  if (selected) return binder.SelectedColor;
  // A locked column is one whose lock flag is set for this side (the binder's rule).
  if (column >= 0 && size_t(column) < grid.ColumnCount() && grid.Column(size_t(column)).locked)
    return binder.LockColor;
  return colour;
}

}  // namespace tl
