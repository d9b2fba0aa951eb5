#pragma once
// The project window's own checks of typed values and the totals that follow from them, as
// functions over a project session (the Qt window calls them from its validate / edited / exit
// handlers; tests call them directly).
//
// An edit that fails a check is reverted: the functions return the stored value of the cell as
// the editor's text and the cell keeps it. Messages are shown only where quoted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/section_columns.h"

namespace tl {

class TProjectSession;
class TreeList;
class TreeListNode;
class TTreeListRW;
struct AppSettings;
struct TsetInfo;

// The message of a refused name: 名称不能输入 / \ : * ? " < > | 等字符!
extern const char* const kInvalidNameMessage;

// False when `text` contains / \ : * ? " < > or | (the message above is then shown).
bool ValidateName(IUserIO& io, std::string_view text);
// The same test without a message.
bool NameHasForbiddenChar(std::string_view text);

// The one date format accepted for the bid date: "yyyy年mm月dd日" (month and day may have one
// digit). True for a real calendar date.
bool ParseBidderDate(std::string_view text, int& year, int& month, int& day);
std::string FormatBidderDate(int year, int month, int day);

// `value` rounded to an integer with halves to even, written with FloatToStr.
std::string RoundTotalText(double value);

// What a check of one project-information value decided.
struct TProjectInfoCheck {
  bool accepted = false;
  std::string text;  // the editor's text afterwards: the cleaned value, or the stored one
  // Set when the project summary's "Prj_Sum_Total" row takes the value as its 合计报价.
  std::optional<std::string> sumTotal;
};

// The value check of one project-information row (variable `variable`, stored value `stored`,
// typed text `typed`). Pure: settings and region come in, nothing is changed.
TProjectInfoCheck CheckProjectInfoValue(IUserIO& io, const AppSettings& settings,
                                        const TsetInfo& info, std::string_view variable,
                                        std::string typed, const std::string& stored);

// An edit of 内容 on the project-information grid (TreeList_ProjectInfo): checks `typed` for
// `row`; an accepted
// value is stored in the row's 内容 cell (and copied into the summary when the check says so).
// Returns the editor's text afterwards.
TProjectInfoCheck EnterProjectInfoValue(TProjectSession& s, TreeListNode* row, std::string typed);

// An edit of 合计报价 on the summary's (TreeList_WorkPrjInfo) "Prj_Sum_Total" row
// goes into the project information ("Prj_Qdbj" in 武 义, else "Prj_BidderPrice"). Returns the
// editor's text (reverted on a number that does not parse).
std::string EnterSummaryTotal(TProjectSession& s, TreeListNode* row, std::string typed,
                              bool* accepted = nullptr);

// An edit of 金额 of the "Unit_Total" row of TreeList_QF goes into 单价 of the
// unit fee-table row of the focused specialty. A figure other than the one shown is marked as
// typed (NoteTypedSpecialtyTotal; an empty one takes the mark away).
std::string EnterSpecialtyTotal(TProjectSession& s, TreeListNode* row, std::string typed,
                                bool* accepted = nullptr);

// After an edit of `focusedColumn` of the summary row (TreeList_WorkPrjInfo). A unit's figure on
// its row (单栋报价, 合计报价, the charges, 相同栋数: free editing) is the unit's and goes into it
// (TypeChildRowCell), the roll-up following at once. Otherwise, as before: 单栋报价 gives
// 合计报价, 合计报价 gives 单栋报价, any other column only hands the row's 单栋报价 to its unit.
// The fee roll-up is asked for in every case.
void UpdateSummaryRowAfterEdit(TProjectSession& s, TreeListNode* row, int focusedColumn);
// The same with `editedTotal` true for 合计报价 and false for 单栋报价.
void UpdateSummaryRowAfterEdit(TProjectSession& s, TreeListNode* row, bool editedTotal);
// After 合计报价 of 单位工程费用合计, 整体措施项目费 or 其他费用 was typed (free editing): the
// 工程总价 follows its parts when it held their sum before the edit (`totalWasSum`,
// SummaryTotalIsTheSum asked before the cell took the text); a typed 工程总价 stays.
void SummaryPartEdited(TProjectSession& s, TreeListNode* row, int column, bool totalWasSum);
// After an edit of the unit fee table (TreeList_MFee): the roll-up is asked for, and a
// specialty's figure typed on its row (单价, 金额, the charges, 相同工程数) goes into the
// specialty (TypeChildRowCell), the roll-up following at once; its 单价 or 金额 is its
// 专业工程造价 typed, and marked so (NoteTypedSpecialtyTotal).
void UnitFeeTableEdited(TProjectSession& s, TreeListNode* row, int column);

// The unit-quote box (edtWorkPrjSum) of the focused unit shows its 单位工程造价: a number typed
// there becomes that figure in the unit's fee table, where the roll-up keeps it, and the unit
// page, the summary's row, 单位工程费用合计 and the 工程总价 (when it was their sum) follow at
// once; an empty box gives the figure back to the sum of the unit's specialties. A box left as it
// showed changes nothing. A unit whose fee table has no 单位工程造价 row: its UnitFee and the
// summary row's 单栋报价 take the text.
void StoreUnitQuote(TProjectSession& s, const std::string& boxText);

// The name boxes (edtWorkPrjName, EdtMName, edtUnitName) rename the focused node;
// `specialtyBox` for edtUnitName. True when the name was taken; false when
// the focus returns to the box (a message has been shown).
bool RenameFocusedNode(TProjectSession& s, const std::string& text, bool specialtyBox);

// The price-mode radio buttons (rbUnitPrice): PriceMode of the focused specialty.
void SetPriceMode(TProjectSession& s, bool unitPriceChecked);

// Change markers: an edit of the unit or specialty fee table (MarkUnitFeesChanged /
// MarkSpecialtyFeesChanged) asks for the roll-up at the next idle moment; an edit of the bill grid
// (MarkBillChanged) marks the bill section for the next node save.
void MarkUnitFeesChanged(TProjectSession& s);
void MarkSpecialtyFeesChanged(TProjectSession& s);
void MarkBillChanged(TProjectSession& s);
// A detail row of the focused bill item was edited: its aCode, Name and unit fields are trimmed;
// on the bill page the bill section is marked changed.
void TidyEditedDetailRow(TProjectSession& s, size_t row);
// Detail rows can be edited except in the final state (a generated bid file): the bill page's
// and the technical measures' detail grids ask this before an editor opens.
bool BillDetailsEditable(const TProjectSession& s);
bool MeasureDetailsEditable(const TProjectSession& s);

// The required project-information rows: the first row marked for the session's side ("招标"
// / "投标" in SideColumn) whose ValueColumn is blank shows 必须填写[title]！ and gives false.
bool RequiredFieldsFilled(IUserIO& io, const TreeList& grid, bool tenderSide, int SideColumn,
                          int TitleColumn, int ValueColumn);

// The project name of the project information and of the tree agree (see the header comment
// of the session): a non-empty "Prj_ProjectName" value names the root and the window; an
// empty one takes the root's text.
void SyncProjectName(TProjectSession& s);

// Background of a cell of the project-information and fee-rate
// grids, from the binder's colours.
uint32_t ProjectInfoCellColour(const TTreeListRW& binder, const TreeList& grid,
                               const TreeListNode* node, int column, bool selected,
                               uint32_t colour);

}  // namespace tl
