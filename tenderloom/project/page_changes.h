#pragma once
// Page changes of the project window and the grid commands that act on the page's grid: the
// grid binder learns which grid is current, its template folder and extension, its type, code
// and detail columns; template export and import, automatic numbering, the bill-item add and
// insert buttons, and the checked save of the bill-item section.
//
// The active sheet of every page control lives in the session (ActivePages); the window sets it
// and calls the change function of that page control. A page's tab is highlighted exactly when
// it is the active page of its page control (TabHighlighted).
#include <string>
#include <string_view>

#include "tenderloom/project/project_session.h"

namespace tl {

// What a page change decided beyond the binder's state.
struct TPageChange {
  bool ok = true;                // false when the page's detail rows could not be read
  bool orgPanelVisible = false;  // Pnl_Org_All on the organisation-measure pages
};

// The active sheet of pgc_Main changed (ActivePages["pgc_Main"]).
TPageChange MainPageChanged(TProjectSession& s);
// The inner page controls (each acts on its active sheet).
TPageChange OrgMeasurePageChanged(TProjectSession& s);
TPageChange OtherItemsPageChanged(TProjectSession& s);
TPageChange ResourcePageChanged(TProjectSession& s);
TPageChange UnitResourcePageChanged(TProjectSession& s);

// Makes `sheet` the active page of its page control and runs that control's change.
TPageChange ActivatePage(TProjectSession& s, std::string_view sheet);
bool TabHighlighted(const TProjectSession& s, std::string_view sheet);

// Template export / import on the binder's current grid, folder and extension.
void ExportGridTemplate(TProjectSession& s);
void ImportGridTemplate(TProjectSession& s);
// SaveTemplate: "没有数据可导出！" without rows; save dialog in `folder` (full path), overwrite
// question, "模板文件导出成功！". False when nothing was written.
bool SaveTemplate(TProjectSession& s, TreeList& grid, const std::string& folder,
                  const std::string& ext);
// LoadTemplate with an extension: open dialog in `folder` and a message; with an empty `ext`
// `fileOrFolder` is the file, loaded without dialog or message. True when the grid was loaded.
bool LoadTemplate(TProjectSession& s, TreeList& grid, const std::string& fileOrFolder,
                  const std::string& ext);
// The template file chosen for the binder's current grid in LoadTemplate's open dialog; "" when
// the dialog was cancelled or the file is not there.
std::string ChooseGridTemplate(TProjectSession& s);

// Numbers the 编码 column 1, 2, 3, ... in tree order on the bill and technical-measure grids
// (menu item N7); other grids: nothing (false).
bool NumberCodeColumn(TProjectSession& s);
// Bill-item page buttons (BtnSectionAdd, btn_Insert_Section): the row appended / inserted on
// the current grid.
TreeListNode* AppendBillItem(TProjectSession& s);
TreeListNode* InsertBillItem(TProjectSession& s);
// The context menu of TreeList_QF, TreeList_Unit_Measure_Org and TreeList_Tax opens only in
// free editing: true when the request is handled (no menu).
bool FeeGridMenuRefused(const TProjectSession& s);

// The long-text popups: `column` is TreeList_SectionColumn6 (项目名称 of the bill grid),
// TreeList_SectionColumn4 (the bill item's long feature text) or dxTreeListColumn45 (the same
// text of the technical-measure grid). PopupText is what the memo shows for the focused row;
// PopupCloseUp stores a changed text (true when the cell changed; the bill columns also mark
// the bill section changed).
std::string PopupText(const TProjectSession& s, std::string_view column);
// The popup column shown at grid column `column` of `grid` (the column bound to the popup's
// cell), or "" when that column has no popup.
std::string PopupColumnAt(const TProjectSession& s, std::string_view grid, int column);
bool PopupCloseUp(TProjectSession& s, std::string_view column, const std::string& text);

// Level check, then the save of the focused specialty's bill-item section into its node file.
// A level error shows the bill-item page and "分部层级错误"; nothing is saved. False on any
// failure (a write failure shows "数据文件保存失败").
bool SaveSectionChecked(TProjectSession& s);

}  // namespace tl
