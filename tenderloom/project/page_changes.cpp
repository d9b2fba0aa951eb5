/*
 * Points the session's grid binder at the grid, template folder, extension and columns of
 * whichever page becomes active. ActivePages maps each page control to its shown sheet and is
 * repaired when it names no usable page. Template import and export, row commands and popup edits
 * all work on the binder's current grid, and the edits set SectionModified. SaveSectionChecked
 * writes the bill grid into the focused specialty's data file and clears that flag only on
 * success.
 */
#include "tenderloom/project/page_changes.h"

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/grid_template.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/project/section_levels.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/project/work_files_text.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Returns null when no sheet is recorded or when the recorded sheet belongs to another page
// control.
const TPageInfo* ActiveOf(const TProjectSession& s, const char* pageControl) {
  auto it = s.ActivePages.find(pageControl);
  if (it == s.ActivePages.end()) return nullptr;
  const TPageInfo* p = FindPageBySheet(it->second);
  return (p && std::string_view(p->pageControl) == pageControl) ? p : nullptr;
}

// Turns an unbound column slot into -1.
int SlotOr(int32_t slot) { return IsColumnBound(slot) ? int(slot) : -1; }

// Folder, extension, grid and type column of a page entry, in that order where they apply.
void ApplyEntry(TProjectSession& s, const TPageInfo& p) {
  TTreeListRW& b = *s.GridBinder;
  if (p.templateFolder != kPageUnchanged) b.SetTemplateFolder(s.AppPath() + p.templateFolder);
  if (p.templateExt != kPageUnchanged) b.SetTemplateExt(p.templateExt);
  b.SetTreeList(s.Grid(p.grid));
  if (p.typeColumn != kTypeColumnUnchanged) b.SetTypeColumn(p.typeColumn);
}

// The detail rows of the bill and technical-measure pages (pages 5, 20 and 21).
bool BindDetail(TProjectSession& s, const TPageInfo& p) {
  TreeList* grid = s.Grid(p.grid);
  if (!grid) return true;
  auto* section = dynamic_cast<TLHFBFXFile*>(s.Slots().SectionOfGrid(p.grid));
  if (!section) return true;
  const bool national = IsNationalBillStandard(s.Context().setInfo);
  int code;
  if (national) {
    code = SlotOr(section->ItemCodeColumn);
  } else if (p.index == 5 && s.Context().setInfo.BillStandard != "1") {
    code = -1;
  } else {
    code = SlotOr(section->CodeColumn);
  }
  grid->BeginUpdate();
  const bool ok = s.GridBinder->BindDetailGrid(code, SlotOr(section->TypeColumn), s.cd_RCJ,
                                               SlotOr(section->RCJTextColumn));
  grid->EndUpdate();
  return ok;
}

// Resolves and records the active page of an inner control, then binds its grid. Organisation
// pages from index 4 on also get a fixed template folder and extension, and their panel follows
// FreeEdit. Resource pages get their code column from a TLHRCJ section.
TPageChange InnerChange(TProjectSession& s, const char* pageControl) {
  TPageChange r;
  const TPageInfo* p = ActiveOf(s, pageControl);
  const std::string pc = pageControl;
  if (pc == "pc_AllRCJ" || pc == "pc_UnitRCJ") {
    // A hidden tab is never the shown page: the first visible one takes its place.
    if (!p || !s.TabVisible(p->sheet)) {
      for (const TPageInfo* q : PagesOf(pageControl))
        if (s.TabVisible(q->sheet)) {
          p = q;
          s.ActivePages[pc] = q->sheet;
          break;
        }
    }
  }
  // Reached when nothing is recorded, or when no resource tab is visible; the first page is then
  // taken and recorded.
  if (!p) {
    const auto pages = PagesOf(pageControl);
    // A control with no pages yields the default result.
    if (pages.empty()) return r;
    p = pages.front();
    s.ActivePages[pc] = p->sheet;
  }
  if (pc == "pc_AllOrg") {
    if (p->index <= 3) {
      r.orgPanelVisible = true;
      s.GridBinder->SetTreeList(s.Grid(p->grid));
    } else {
      r.orgPanelVisible = s.GridBinder->FreeEdit;
      s.GridBinder->SetTreeList(s.Grid(p->grid));
      s.GridBinder->SetTypeColumn(-2);
      s.GridBinder->SetTemplateFolder(s.AppPath() + "整体组织措施/");
      s.GridBinder->SetTemplateExt("AWHL");
    }
    return r;
  }
  if (pc == "pc_AllRCJ" || pc == "pc_UnitRCJ") {
    s.GridBinder->SetTreeList(s.Grid(p->grid));
    auto* section = dynamic_cast<TLHRCJ*>(s.Slots().SectionOfGrid(p->grid));
    s.GridBinder->SetCodeColumn(section ? SlotOr(section->CodeColumn) : -1);
    s.GridBinder->SetTypeColumn(-3);
    return r;
  }
  s.GridBinder->SetTreeList(s.Grid(p->grid));
  return r;
}

}  // namespace

// True only when the sheet is the one recorded for its own page control.
bool TabHighlighted(const TProjectSession& s, std::string_view sheet) {
  const TPageInfo* p = FindPageBySheet(sheet);
  if (!p) return false;
  auto it = s.ActivePages.find(p->pageControl);
  return it != s.ActivePages.end() && it->second == sheet;
}

// A page with no grid pointer holds an inner page control, while an empty grid name unbinds the
// binder.
TPageChange MainPageChanged(TProjectSession& s) {
  TPageChange r;
  const TPageInfo* p = ActiveOf(s, "pgc_Main");
  if (!p) return r;
  const std::string sheet = p->sheet;
  if (sheet == "ts_OtherResume") return r;  // nothing is set
  if (p->grid == nullptr) {
    // A page holding a page control: its own folder and extension, then the inner page.
    if (p->templateFolder != kPageUnchanged)
      s.GridBinder->SetTemplateFolder(s.AppPath() + p->templateFolder);
    if (p->templateExt != kPageUnchanged) s.GridBinder->SetTemplateExt(p->templateExt);
    return InnerChange(s, p->innerControl);
  }
  if (*p->grid == '\0') {
    s.GridBinder->SetTreeList(nullptr);
    return r;
  }
  ApplyEntry(s, *p);
  if (p->index == 5 || p->index == 20 || p->index == 21) r.ok = BindDetail(s, *p);
  // On page 20, a focused level-2 node whose grids are loaded has its section list reloaded, and
  // the flag is cleared when the load succeeds.
  if (p->index == 20 && s.NodeGridsLoaded && s.Tree.focused && s.Tree.focused->level == 2) {
    if (s.LoadSectionList(s.Tree.focused)) s.NodeGridsLoaded = false;
  }
  return r;
}

TPageChange OrgMeasurePageChanged(TProjectSession& s) {
  return InnerChange(s, "pc_AllOrg");
}
TPageChange OtherItemsPageChanged(TProjectSession& s) {
  return InnerChange(s, "pc_AllOther");
}
TPageChange ResourcePageChanged(TProjectSession& s) {
  return InnerChange(s, "pc_AllRCJ");
}
TPageChange UnitResourcePageChanged(TProjectSession& s) {
  return InnerChange(s, "pc_UnitRCJ");
}

// An unknown sheet yields {false, false}. Otherwise the sheet is recorded before dispatching, so
// the handlers find it through ActivePages.
TPageChange ActivatePage(TProjectSession& s, std::string_view sheet) {
  const TPageInfo* p = FindPageBySheet(sheet);
  if (!p) return TPageChange{false, false};
  s.ActivePages[p->pageControl] = p->sheet;
  const std::string pc = p->pageControl;
  if (pc == "pgc_Main") return MainPageChanged(s);
  return InnerChange(s, p->pageControl);
}

// ---- templates ------------------------------------------------------------------------------

bool SaveTemplate(TProjectSession& s, TreeList& grid, const std::string& folder,
                  const std::string& ext) {
  IUserIO& io = s.UserIO();
  // An empty grid is refused before any dialog opens.
  if (grid.TopCount() == 0) {
    io.Inform("没有数据可导出！", "提示", MsgKind::Warning);
    return false;
  }
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  std::string path = folder;
  if (!io.ChooseSaveFile("", "*." + ext + "|*." + ext, path)) return false;
  // Adds the extension only when the chosen name has none: "bill" becomes "bill.AWHL", while
  // "bill.txt" is kept.
  if (!ext.empty() && fs::path(path).extension().empty()) path += "." + ext;
  if (fs::exists(path, ec) && AskYesNo(io, "文件已存在，要覆盖吗？", "提示") != Answer::Yes) return false;
  std::string error;
  int notWritten = 0;
  if (!SaveGridTemplate(grid, path, &error, &notWritten)) {
    // A non-zero notWritten selects the file-not-written text for that reason instead of the plain
    // error.
    if (notWritten)
      io.Inform("模板文件导出失败！" + FileNotWrittenText(path, notWritten, "导出"), "提示",
                MsgKind::Warning);
    else
      io.Inform("模板文件导出失败！" + (error.empty() ? "" : " " + error), "提示",
                MsgKind::Warning);
    return false;
  }
  ShowInfo(io, "模板文件导出成功！", "提示");
  return true;
}

namespace {

// The open dialog of a template import in `folder` (made when missing); false when cancelled.
bool ChooseTemplateFile(IUserIO& io, const std::string& folder, const std::string& ext,
                        std::string& file) {
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  // The dialog starts from the template folder because `file` is preset to it.
  file = folder;
  return io.ChooseOpenFile("请选择要打开的模板...", "*." + ext + "|*." + ext, file);
}

}  // namespace

std::string ChooseGridTemplate(TProjectSession& s) {
  std::string file;
  if (!s.GridBinder->GetTreeList() ||
      !ChooseTemplateFile(s.UserIO(), s.GridBinder->GetTemplateFolder(),
                          s.GridBinder->GetTemplateExt(), file))
    return {};
  std::error_code ec;
  // An empty string means there is no grid, the dialog was cancelled, or the choice is not a
  // regular file.
  return fs::is_regular_file(file, ec) ? file : std::string();
}

bool LoadTemplate(TProjectSession& s, TreeList& grid, const std::string& fileOrFolder,
                  const std::string& ext) {
  IUserIO& io = s.UserIO();
  std::string file = fileOrFolder;
  // With an empty `ext`, `fileOrFolder` is taken as the file itself and no result message is
  // shown.
  if (!ext.empty() && !ChooseTemplateFile(io, fileOrFolder, ext, file)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  std::string error;
  const bool ok = LoadGridTemplate(grid, file, &error);
  if (!ext.empty())
    io.Inform(ok ? "模板导入成功！" : "模板导入失败！", "提示",
              ok ? MsgKind::Info : MsgKind::Warning);
  return ok;
}

void ExportGridTemplate(TProjectSession& s) {
  TreeList* grid = s.GridBinder->GetTreeList();
  if (!grid) return;
  SaveTemplate(s, *grid, s.GridBinder->GetTemplateFolder(), s.GridBinder->GetTemplateExt());
}

void ImportGridTemplate(TProjectSession& s) {
  TreeList* grid = s.GridBinder->GetTreeList();
  if (!grid) return;
  LoadTemplate(s, *grid, s.GridBinder->GetTemplateFolder(), s.GridBinder->GetTemplateExt());
}

// ---- grid commands --------------------------------------------------------------------------

bool NumberCodeColumn(TProjectSession& s) {
  TreeList* grid = s.GridBinder->GetTreeList();
  if (!grid) return false;
  const std::string name = grid->name;
  if (name != "TreeList_AllMeasure_Tec" && name != "TreeList_Section" &&
      name != "TreeList_Unit_Measure_Tec")
    return false;
  auto* section = dynamic_cast<TLHFBFXFile*>(s.Slots().SectionOfGrid(name));
  const int col = section ? SlotOr(section->CodeColumn) : -1;
  if (col >= 0 && size_t(col) < grid->ColumnCount()) {
    grid->BeginUpdate();
    int n = 0;
    for (TreeListNode* row : grid->PreOrder()) row->SetText(size_t(col), std::to_string(++n));
    grid->EndUpdate();
  }
  s.SectionModified = true;
  return true;
}

TreeListNode* AppendBillItem(TProjectSession& s) {
  TreeList* grid = s.GridBinder->GetTreeList();
  if (!grid) return nullptr;
  s.SectionModified = true;
  return s.AppendRow(*grid, true);
}

TreeListNode* InsertBillItem(TProjectSession& s) {
  TreeList* grid = s.GridBinder->GetTreeList();
  if (!grid) return nullptr;
  s.SectionModified = true;
  return s.InsertRow(*grid);
}

namespace {

// The grid and cell of a popup column's focused row; false for another column.
bool PopupCell(const TProjectSession& s, std::string_view column, TreeList*& grid, int& col,
               bool& bill) {
  const char* gridName;
  bool name = false;
  if (column == "TreeList_SectionColumn6") {
    gridName = "TreeList_Section";
    name = true;
  } else if (column == "TreeList_SectionColumn4") {
    gridName = "TreeList_Section";
  } else if (column == "dxTreeListColumn45") {
    gridName = "TreeList_Unit_Measure_Tec";
  } else {
    return false;
  }
  grid = s.Grid(gridName);
  auto* section = dynamic_cast<TLHFBFXFile*>(s.Slots().SectionOfGrid(gridName));
  if (!grid || !section) return false;
  col = SlotOr(name ? section->ItemNameColumn : section->SpecialItemColumn);
  bill = std::string_view(gridName) == "TreeList_Section";
  return col >= 0 && grid->Focused() != nullptr;
}

}  // namespace

// Works in reverse: it tries each known popup column and returns the one whose grid and bound
// column match.
std::string PopupColumnAt(const TProjectSession& s, std::string_view grid, int column) {
  for (const char* name :
       {"TreeList_SectionColumn6", "TreeList_SectionColumn4", "dxTreeListColumn45"}) {
    TreeList* g = nullptr;
    int col = -1;
    bool bill = false;
    PopupCell(s, name, g, col, bill);
    if (g && g->name == grid && col >= 0 && col == column) return name;
  }
  return {};
}

std::string PopupText(const TProjectSession& s, std::string_view column) {
  TreeList* grid = nullptr;
  int col = -1;
  bool bill = false;
  if (!PopupCell(s, column, grid, col, bill)) return {};
  return grid->Focused()->Text(size_t(col));
}

bool PopupCloseUp(TProjectSession& s, std::string_view column, const std::string& text) {
  TreeList* grid = nullptr;
  int col = -1;
  bool bill = false;
  if (!PopupCell(s, column, grid, col, bill)) return false;
  TreeListNode* row = grid->Focused();
  // An unchanged text returns false and marks nothing; only the bill grid sets SectionModified.
  if (row->Text(size_t(col)) == text) return false;
  row->SetText(size_t(col), text);
  if (bill) s.SectionModified = true;
  return true;
}

bool FeeGridMenuRefused(const TProjectSession& s) {
  return !s.GridBinder->FreeEdit;
}

// Needs the bill grid and a focused level-2 node with a specialty. The level check runs first and,
// on failure, switches to the subsection page. An empty or unsafe FileId is refused before any
// file is opened. An existing data file has its directory read, and otherwise a new one is made
// under TempDir plus the id.
bool SaveSectionChecked(TProjectSession& s) {
  TreeList* bill = s.Grid("TreeList_Section");
  TProjectNode* node = s.Tree.focused;
  if (!bill || !node || node->level != 2 || !node->specialty) return false;
  if (!CheckSectionLevels(*bill)) {
    ActivatePage(s, "ts_SubSection");
    s.UserIO().Inform("分部层级错误", "提示", MsgKind::Warning);
    return false;
  }
  const std::string& id = node->specialty->FileId;
  if (id.empty() || !IsSafeFileId(id)) {
    s.UserIO().Inform("数据文件保存失败", "提示", MsgKind::Warning);
    return false;
  }
  TLHSingleFile file;
  file.AssignColumns(s.Slots().SingleFileColumns());
  const std::string existing = s.GetNodeFileName(node);
  bool ok;
  file.HoldWrites();  // a new file and its bill are one write; a bill as stored is none
  if (!existing.empty()) {
    file.SetFileName(existing);
    ok = file.ReadDirectory();
  } else {
    ok = file.CreateNew(s.TempDir() + id);
  }
  // The chain stops at the first failed step, and SectionModified stays set unless every step
  // succeeds.
  ok = ok && file.SaveSection(file.Section, *bill) && file.WriteDirectory() && file.Flush();
  if (!ok) {
    s.UserIO().Inform(WorkFilesNotWrittenText(s.WorkDir(), file.WriteErrno(), "试"), "提示",
                      MsgKind::Warning);
    return false;
  }
  s.SectionModified = false;
  return true;
}

}  // namespace tl
