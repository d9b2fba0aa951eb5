#include "tenderloom/project/amounts_wait.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"

namespace tl {

namespace {

constexpr const char* kSection = "Calculation";
constexpr const char* kKey = "AmountsWait";
constexpr int kFloatingColumn = 2;  // the layout's "_Type" of a number with decimals

std::string PrjInfoPath(const TProjectSession& s) {
  return s.WorkDir() + "PrjInfo.ini";
}

// A cell that holds a figure: a number that is not 0 (an empty cell, a 0 and a text hold none).
bool HoldsFigure(const std::string& text) {
  double v = 0;
  return TryStrToFloat(text, v) && v != 0;
}

}  // namespace

bool GridHoldsAmounts(std::string_view grid) {
  static constexpr const char* kGrids[] = {
      // a specialty
      "TreeList_Section", "TreeList_Unit_Measure_Tec", "TreeList_Unit_Measure_Org",
      "TreeList_Unit_Other", "TreeList_Unit_Odd", "TreeList_QF", "TreeList_Tax",
      "TreeList_SLimited", "TreeList_SCLLimited", "TreeList_SUnitLimited", "TreeList_SRGLimited",
      "TreeList_SServerFee",
      // a unit
      "TreeList_MFee", "TreeList_MOther", "TreeList_MLimited", "TreeList_MCLLimited",
      "TreeList_MUnitLimited", "TreeList_MRGLimited", "TreeList_MServerFee",
      // the whole project
      "TreeList_AllMeasure_Tec", "Grid_Security", "Grid_Civilization", "Grid_Environment",
      "Grid_Temporary", "TreeList_All_Measure_Org", "TreeList_AllOther", "TreeList_AllOdd"};
  for (const char* g : kGrids)
    if (SameText(grid, g)) return true;
  return false;
}

bool TypedEditLeavesAmountsWaiting(const TProjectSession& s, const TreeList& grid, int column,
                                   const std::string& before, const std::string& after) {
  if (!GridHoldsAmounts(grid.name) || column < 0 || size_t(column) >= grid.ColumnCount() ||
      grid.Column(size_t(column)).typeTag != kFloatingColumn)
    return false;
  for (const char* fees : {"TreeList_QF", "TreeList_MFee"})
    if (SameText(grid.name, fees) && column == FeeColumnOf(s, fees, &FetchFeeColumns::TotalColumn))
      return false;
  if (before == after) return false;
  double a = 0, b = 0;
  // The same number written otherwise (1200 over 1200.00) changes no amount.
  return !(TryStrToFloat(before, a) && TryStrToFloat(after, b) && a == b);
}

bool DeletedRowsLeaveAmountsWaiting(const TreeList& grid, const TreeListNode& row) {
  // The summary's rows add up to its 单位工程费用合计 too: a unit's row deleted there (free
  // editing) leaves the total standing until 计算 and 修正.
  if (!GridHoldsAmounts(grid.name) && !SameText(grid.name, "TreeList_WorkPrjInfo")) return false;
  std::vector<const TreeListNode*> rows = {&row};
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < grid.ColumnCount(); ++c)
      if (grid.Column(c).typeTag == kFloatingColumn && HoldsFigure(rows[i]->Text(c))) return true;
    for (size_t k = 0; k < rows[i]->ChildCount(); ++k) rows.push_back(rows[i]->Child(k));
  }
  return false;
}

namespace {

// The work folder's PrjInfo.ini made to hold the mark `wait`: set, or its section erased (the
// file removed when it held the mark alone, as the project had it before). False with the
// system's reason when the disk did not take it; false too, with `refused` naming it, when
// what stands at its place is not the program's file (a link, another user's file, a file bound
// there): neither read, written through nor removed.
bool WriteMark(TProjectSession& s, bool wait, std::string* error, int* errnum,
               PlaceRefusal* refused) {
  if (PlaceRefusal r = JudgeOwnPlace(PrjInfoPath(s), s.AppPath())) {
    if (refused) *refused = r;
    if (error) *error = "PrjInfo.ini is not the program's own file";
    if (errnum) *errnum = 0;
    return false;
  }
  IniFile ini(PrjInfoPath(s));
  if (wait)
    ini.WriteString(kSection, kKey, "1");
  else
    ini.EraseSection(kSection);
  if (!wait && ini.ReadSections().empty()) {
    std::error_code ec;
    std::filesystem::remove(PrjInfoPath(s), ec);
    if (!ec) return true;
    if (error) *error = "PrjInfo.ini: " + ec.message();
    if (errnum) *errnum = ec.value();
    return false;
  }
  errno = 0;
  if (ini.UpdateFile(error)) return true;
  if (errnum) *errnum = errno;
  return false;
}

}  // namespace

void NoteAmountsWait(TProjectSession& s, bool wait) {
  if (s.AmountsWait == wait) return;
  s.AmountsWait = wait;
  // A disk that does not take the mark now (full, read-only) leaves it in the session: the next
  // save writes it with the figures it stands beside (WriteAmountsWait), or stops.
  std::string error;
  if (!WriteMark(s, wait, &error, nullptr, nullptr))
    if (TLogHelper* log = s.Context().AppLog())
      log->Log("PrjInfo.ini: the mark of amounts waiting for 计算 not written: " + error);
  if (s.hooks.AmountsWaitChanged) s.hooks.AmountsWaitChanged();
}

bool WriteAmountsWait(TProjectSession& s, std::string* error, int* errnum, PlaceRefusal* refused) {
  // Judged before it is read: the file a link there leads to is not the project's.
  if (!JudgeOwnPlace(PrjInfoPath(s), s.AppPath()) &&
      IniFile(PrjInfoPath(s)).ReadBool(kSection, kKey, false) == s.AmountsWait)
    return true;
  return WriteMark(s, s.AmountsWait, error, errnum, refused);
}

void ReadAmountsWait(TProjectSession& s) {
  s.AmountsWait = IniFile(PrjInfoPath(s)).ReadBool(kSection, kKey, false);
}

}  // namespace tl
