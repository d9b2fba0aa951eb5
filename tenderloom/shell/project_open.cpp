// Opening a project: the password, the whole-project load and the loads of the nodes.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/project_session.h"
#include "tenderloom/shell/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongPassword = "读文件出错,请确认文件、密码都正确!";
constexpr const char* kPasswordCaption = "请输入工程密码";
constexpr const char* kPasswordPrompt = "请输入密码:";
constexpr const char* kNoIndexFile = "工程中没有索引文件，无法打开!";
constexpr const char* kNodeFileMissing = "文件信息不存在！";
// Shown when a bid-side supplement could be merged but the merge hooks are not set.
constexpr const char* kMergeNotAvailable = "合并已有工程的功能尚未提供，本次只打开补充文件。";

// The error_code overload makes a missing or unreadable path return false instead of throwing;
// links are followed.
bool FileExists(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Loads each named section of `file` into its grid. A section that fails leaves its grid as
// it was.
void LoadSections(LHContainerBase& file, const TProjectSession& s,
                  std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Sections the container lacks, and sections whose grid is not part of this session, are
    // skipped.
    const ContainerSection* cs = file.FindSection(name);
    if (!cs) continue;
    if (TreeList* grid = s.Grid(cs->grid)) cs->section->LoadToTreeList(*grid);
  }
}

// The four price tables of a level: emptied and loaded when their own tab is visible (or all).
struct PriceTable {
  const char* section;
  const char* sheet;
};

// All four grids are emptied first, even those whose tabs are hidden, so a hidden table never
// keeps rows from an earlier load. Then only tables with a visible sheet are loaded, or all of
// them when `all` is set.
void LoadPriceTables(LHContainerBase& file, TProjectSession& s, const PriceTable (&tables)[4],
                     bool all) {
  for (const PriceTable& t : tables) {
    const ContainerSection* cs = file.FindSection(t.section);
    TreeList* grid = cs ? s.Grid(cs->grid) : nullptr;
    if (grid) grid->Clear();
  }
  for (const PriceTable& t : tables) {
    if (!all && !s.TabVisible(t.sheet)) continue;
    LoadSections(file, s, {t.section});
  }
}

constexpr PriceTable kProjectPriceTables[4] = {{"AllRCJ", "ts_All_WorkerPrice"},
                                               {"AllMaterial", "ts_All_Material"},
                                               {"AllJX", "ts_All_Machine"},
                                               {"AllJG", "ts_All_JG"}};
constexpr PriceTable kUnitPriceTables[4] = {{"UnitWorkerPrice", "ts_Unit_WorkerPrice"},
                                            {"UnitC", "ts_Unit_Material"},
                                            {"UnitJ", "ts_Unit_Machine"},
                                            {"UnitJG", "ts_Unit_JG"}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Password
// ---------------------------------------------------------------------------------------------

bool CheckProjectPassword(AppContext& ctx, IUserIO& io, std::string& Stem,
                          const std::string& Password) {
  // Cleared first, so a caller sees an empty stem after any early failure.
  Stem.clear();
  // The listing is sorted so the choice among several index files does not depend on the
  // order the file system happens to return.
  for (const std::string& name : ListFilesSorted(ctx.WorkDir(), "idx")) {
    // The first sorted name ending exactly in ".idx" wins; a name that is only ".idx" is skipped
    // because its stem would be empty.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".idx") == 0) {
      Stem = name.substr(0, name.size() - 4);
      break;
    }
  }
  if (Stem.empty()) {
    io.Inform(kNoIndexFile, "提示");
    return false;
  }
  std::string digest, error;
  if (!ReadIndexPasswordDigest(ctx.WorkDir() + Stem + ".idx", digest, &error)) {
    io.Inform("读索引文件出错: " + error, "提示");
    return false;
  }
  int mismatches = 0;
  // Three tries in all. With a given Password the first try uses it without asking, so the user is
  // prompted at most twice; without one the user is prompted three times. Cancelling the prompt
  // ends the check at once.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::string input;
    if (attempt == 1 && !Password.empty()) {
      input = Password;
    } else if (!io.InputText(kPasswordCaption, kPasswordPrompt, input, true)) {
      return false;
    }
    if (PasswordDigestOf(input) == digest) return true;
    // The wrong-password message appears only after the first mismatch; later mismatches prompt
    // again without it.
    if (++mismatches == 1) io.Inform(kWrongPassword, "提示");
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

bool UnpackProjectFile(AppContext& ctx, const std::string& fileName, std::string* error) {
  // Whatever an earlier run left in the work folder (a crash skips the emptying at close) must
  // not mix with this container: the index file opened has to be the one it holds.
  std::error_code ec;
  fs::create_directories(ctx.WorkDir(), ec);
  std::string clearError;
  if (!ClearFolder(ctx, ctx.WorkDir(), &clearError)) {
    if (error) *error = "cannot empty the work folder: " + clearError;
    return false;
  }
  if (!UnzipFile(ctx.zipSignatures, fileName, ctx.WorkDir(), "", error)) {
    // A failed unpack may leave part of the container behind, so the folder is emptied again; the
    // result of this second emptying is ignored because the open has already failed.
    ClearFolder(ctx, ctx.WorkDir());
    return false;
  }
  return true;
}

std::unique_ptr<TProjectSession> OpenProjectWindow(AppContext& ctx, IUserIO& io,
                                                   GridColumnSlots* slots, TPrjAttri* attri,
                                                   const std::string& fileName,
                                                   const std::string& password,
                                                   const TSessionHooks& hooks) {
  // The column configuration is checked before any password is asked, so a missing file fails
  // before the work folder is read.
  if (!FindFileNoCase(ctx.AppPath(), "GridColumns.ini")) {
    io.Inform("系统配置文件不存在!", "提示");
    return nullptr;
  }
  if (!fileName.empty()) {
    std::string stem;
    // The check reads the index file in the work folder, so the container must already be unpacked
    // there. The stem it finds names every other file of the project.
    if (!CheckProjectPassword(ctx, io, stem, password)) {
      ClearFolder(ctx, ctx.WorkDir());
      return nullptr;
    }
    auto s = std::make_unique<TProjectSession>(ctx, io, slots);
    s->hooks = hooks;
    s->ProjectFileName = fileName;
    s->ProjectName = stem;
    if (!s->LoadProject(fileName)) {
      // No window remains, so nothing of the unpacked project may remain either.
      s.reset();
      ClearFolder(ctx, ctx.WorkDir());
      return nullptr;
    }
    TProjectNode* root = s->Tree.Root();
    s->Caption = root->text;
    s->Tree.focused = root;
    // The hook runs on every node in pre-order, parents before children, and only when it is set.
    if (s->hooks.CollectNodeFees)
      for (TProjectNode* n : s->Tree.PreOrder()) s->hooks.CollectNodeFees(n);
    return s;
  }

  // Without a file name a new project is built from `attri`; with neither a file name nor `attri`
  // there is nothing to open.
  if (!attri) return nullptr;
  auto s = std::make_unique<TProjectSession>(ctx, io, slots);
  s->hooks = hooks;
  ctx.LoadAppSettings();
  s->Caption = attri->ProjectName;
  // The root keeps its own copy of the attributes. Both copies drop the watermark code and share
  // one fresh ProjectId, so the caller's `attri` names the new project.
  auto record = std::make_unique<TPrjAttri>(*attri);
  record->WatermarkCode.clear();
  record->ProjectId = TTreeListRW::NewGUIDString();
  attri->WatermarkCode.clear();
  attri->ProjectId = record->ProjectId;
  TProjectNode* root = s->Tree.SetRoot(attri->ProjectName, std::move(record));
  s->Tree.focused = root;

  // Each template grid present in this session is filled from its template file; grids the session
  // lacks are skipped.
  for (const TTemplateUse& t : ProjectTemplates())
    if (TreeList* g = s->Grid(t.grid)) s->LoadTemplate(*g, t.file);

  if (TreeList* info = s->Grid("TreeList_ProjectInfo")) {
    const int var = info->FindColumnByCaption("变量");
    const int content = info->FindColumnByCaption("内容");
    // Both columns must be found: the two named rows are matched by their "变量" text, and their
    // "内容" cell is set.
    if (var >= 0 && content >= 0) {
      if (TreeListNode* n = FindNodeByText(*info, size_t(var), "Prj_ProjectName"))
        n->SetText(size_t(content), attri->ProjectName);
      if (TreeListNode* n = FindNodeByText(*info, size_t(var), "Prj_BuildCompany"))
        n->SetText(size_t(content), attri->BuildCompany);
    }
  }
  s->TreeListProjectChangeNode(nullptr, root);
  if (s->hooks.CollectNodeFees)
    for (TProjectNode* n : s->Tree.PreOrder()) s->hooks.CollectNodeFees(n);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

bool TProjectSession::LoadProject(const std::string& fileName) {
  std::error_code ec;
  fs::create_directories(TempDir(), ec);
  // ProjectName is joined to WorkDir for every file name below, so a name that is empty or not a
  // plain file id is refused before any path is built.
  if (!IsSafeFileId(ProjectName) || ProjectName.empty()) {
    io_.Inform("工程文件名无效", "提示");
    return false;
  }

  // Résumés: up to the record size; a shorter file leaves the rest of the record as it was.
  for (size_t i = 0; i < kResumeCount; ++i) {
    const TResumeKind kind = TResumeKind(i);
    const std::string path = WorkDir() + ProjectName + ResumeFileExtension(kind);
    if (!FileExists(path)) continue;
    // Only the record's own size is read, whatever the file's length.
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string bytes(ResumeRecordSize(kind), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // gcount gives the bytes actually read: a 10-byte file against a 64-byte record replaces only
    // the first 10 bytes.
    const size_t n = size_t(std::max<std::streamsize>(in.gcount(), 0));
    ResumeRecords[i].replace(0, n, bytes, 0, n);
  }

  // The index file: checked as a whole before anything of it is used.
  const std::string idxPath = WorkDir() + ProjectName + ".idx";
  std::string idxBytes, error;
  TIndexFileData raw;
  // An index file holds a few records per node; anything near this size is not one.
  constexpr uintmax_t kMaxIndexFileSize = 64u << 20;
  std::error_code sizeError;
  // On error file_size returns the largest uintmax_t, hence the test of sizeError. A size that
  // cannot be read passes here and is left to ReadWholeFile to report.
  if (fs::file_size(idxPath, sizeError) > kMaxIndexFileSize && !sizeError) {
    io_.Inform("读索引文件出错: 文件过大", "提示");
    return false;
  }
  // The index is decoded here only for its header's fileState; the tree itself comes from
  // LoadIndexFile below.
  if (!ReadWholeFile(idxPath, idxBytes, &error) || !DecodeIndexFile(idxBytes, raw, &error)) {
    io_.Inform("读索引文件出错: " + error, "提示");
    return false;
  }
  TProjectTree tree;
  if (!LoadIndexFile(ctx_, idxPath, tree, &error)) {
    io_.Inform(error, "提示");
    return false;
  }

  // A supplement opened on the bid side may be merged into the bidder's existing project.
  // Without the packed-project import the merge cannot run: the supplement opens alone and
  // the user is told so, rather than being asked for a file that would then be ignored.
  std::string existingProject;
  // Only the bid side offers a merge, and only for a fileState from 2 to 253, both ends included.
  if (!TenderSide() && raw.header.fileState >= 2 && raw.header.fileState <= 253) {
    if (hooks.ImportPackedProject && hooks.SelectExistingProjectFile) {
      std::string chosen;
      // A cancelled choice leaves existingProject empty, and the supplement opens alone.
      if (hooks.SelectExistingProjectFile(fileName, chosen)) existingProject = chosen;
    } else {
      io_.Inform(kMergeNotAvailable, "提示");
    }
  }

  // The session's tree is replaced only after the index has loaded, so any failure above leaves
  // the previous tree as it was.
  Tree = std::move(tree);
  Tree.focused = Tree.Root();

  // A missing whole-project file leaves the grids as they are. One that is there but cannot be
  // read refuses the open: a window on empty pages would save them over the project's rows.
  const std::string idsPath = WorkDir() + ProjectName + ".ids";
  TLHProjectFile file;
  file.AssignColumns(Slots().ProjectFileColumns());
  file.SetFileName(idsPath);
  if (FileExists(idsPath)) {
    if (!file.ReadDirectory()) {
      lastError_ = file.LastError();
      std::string text = "读文件出错: " + lastError_;
      // The path is appended only when the container's error text does not already name it.
      if (lastError_.find(idsPath) == std::string::npos) text += " (" + idsPath + ")";
      io_.Inform(text, "提示");
      return false;
    }
    LoadSections(
        file, *this,
        {"ProjectInfo", "AllMeasureTec", "WorkPrjInfo", "Security", "Civilization", "Environment",
         "Temporary", "AllMeasureOrg", "AllOther", "AllOdd", "ZTStdFee", "Machine"});
    // The project price tables load only when "ts_zyrcjjgb" is visible at level 0. Each table's
    // own tab state is first taken from that level, so LoadPriceTables sees it.
    if (SheetVisibleAt("ts_zyrcjjgb", 0)) {
      for (const PriceTable& t : kProjectPriceTables) {
        TabStates[t.sheet].visible = SheetVisibleAt(t.sheet, 0);
      }
      LoadPriceTables(file, *this, kProjectPriceTables, false);
    }
  }
  // Tab visibility is settled before NotifyViews, so the views are told only once the tabs match
  // the root.
  ApplyUnitTabVisibility();
  ApplyTabVisibility(Tree.Root());

  // Reached only when both hooks were set above; the merge runs after the supplement has fully
  // loaded.
  if (!existingProject.empty()) hooks.ImportPackedProject(existingProject);
  NotifyViews();
  return true;
}

void TProjectSession::ShowUnitEdits(const TProgramAttri& r) {
  NodeEdits.unitName = r.UnitName;
  NodeEdits.unitSameCount = std::to_string(r.SameCount);
  NodeEdits.unitFee = r.UnitFee;
}

void TProjectSession::ShowSpecialtyEdits(const TUnitAttri& r) {
  NodeEdits.specialtyName = r.SpecialtyName;
  NodeEdits.specialtySameCount = r.SameCount;
  NodeEdits.unitPriceMode = r.PriceMode == 0;
}

std::string TProjectSession::LoadableNodeFile(const std::string& id) const {
  // An id that is empty or not a plain file id yields no path, so it can never form a path outside
  // the two folders.
  if (!IsSafeFileId(id) || id.empty()) return {};
  // A file under TempDir is preferred. The copy under WorkDir/ProjectName/ is looked for only for
  // a project opened from a file.
  if (FileExists(TempDir() + id)) return TempDir() + id;
  if (!ProjectFileName.empty() && FileExists(WorkDir() + ProjectName + "/" + id))
    return WorkDir() + ProjectName + "/" + id;
  return {};
}

void TProjectSession::LoadMonomialNode(TProjectNode* node) {
  if (!node || !node->unit) return;
  // The edits show the node's values even when its file turns out to be missing.
  ShowUnitEdits(*node->unit);
  const std::string path = LoadableNodeFile(node->unit->UnitId);
  if (path.empty()) {
    if (ProjectFileName.empty()) return;  // a new project's node has no file yet
    io_.Inform(kNodeFileMissing, "提示");
    return;
  }
  TLHMonomialFile file;
  file.AssignColumns(Slots().MonomialFileColumns());
  file.SetFileName(path);
  if (!file.ReadDirectory()) {
    lastError_ = file.LastError();
    io_.Inform("读文件出错: " + lastError_, "提示");
    return;
  }
  LoadSections(file, *this,
               {"MStdFee", "MFee", "MOther", "MLimited", "MCLLimited", "MRGLimited", "MUnitLimited",
                "MServerFee"});
  NotifyViews();
}

bool TProjectSession::LoadSingleNode(TProjectNode* node, bool All) {
  if (!node || !node->specialty) return false;
  const std::string path = LoadableNodeFile(node->specialty->FileId);
  if (path.empty()) {
    // A new project's node without a file counts as loaded and its edits are not shown; an opened
    // project's missing file fails after a message.
    if (ProjectFileName.empty()) return true;
    io_.Inform(kNodeFileMissing, "提示");
    return false;
  }
  ShowSpecialtyEdits(*node->specialty);
  TLHSingleFile file;
  file.AssignColumns(Slots().SingleFileColumns());
  file.SetFileName(path);
  if (!file.ReadDirectory()) {
    lastError_ = file.LastError();
    io_.Inform("读文件出错: " + lastError_, "提示");
    return false;
  }
  // Set only after the file has been read, so a failed read leaves these flags as the previous
  // node left them.
  SectionModified = false;
  NodeGridsLoaded = true;
  TreeList* section = Grid("TreeList_Section");
  // When the binder edits the section grid, the grid is filled from the node's file together with
  // its detail. Otherwise it is emptied, so no rows of another node remain.
  if (section && GridBinder->GetTreeList() == section)
    LoadSectionList(node);
  else if (section)
    section->Clear();
  LoadSections(
      file, *this,
      {"QF", "UnitMeasureTec", "UnitMeasureOrg", "UnitOther", "UnitOdd", "XStdFee", "XFeeCal",
       "SLimited", "SCLLimited", "SUnitLimited", "SRGLimited", "SServerFee", "Tax"});
  // The unit price tables load when their parent tab is visible or when All asks for them; with
  // All, each table's own tab is ignored as well.
  if (TabVisible("ts_dwgcrcjb") || All) LoadPriceTables(file, *this, kUnitPriceTables, All);
  NotifyViews();
  return true;
}

bool TProjectSession::LoadSectionList(TProjectNode* node) {
  const std::string path = GetNodeFileName(node);
  if (path.empty()) return false;
  TLHSingleFile file;
  file.AssignColumns(Slots().SingleFileColumns());
  file.SetFileName(path);
  if (!file.ReadDirectory()) {
    lastError_ = file.LastError();
    return false;
  }
  SectionModified = false;
  TreeList* grid = Grid("TreeList_Section");
  if (!grid) return false;
  file.Section.LoadToTreeList(*grid, true);
  // Cleared before the first row's detail loads, so afterwards it holds that row's detail only, or
  // nothing.
  cd_RCJ.Clear();
  const int typeCol = BillTypeColumn(*grid);
  const int detailCol = BillDetailColumn(*grid);
  if (TreeListNode* first = grid->First(); first && typeCol >= 0 && detailCol >= 0) {
    int64_t code = 0;
    if (!TryStrToInt(first->Text(size_t(typeCol)), code)) code = 0;
    // Only a first row whose type is a whole number from 10 to 999 loads a detail; text that is
    // not a number reads as 0 and loads none.
    if (code >= 10 && code < 1000) GridBinder->LoadDetail(first, detailCol, cd_RCJ);
  }
  NotifyViews();
  return true;
}

void TProjectSession::ReloadCurrentNode() {
  TProjectNode* n = Tree.focused;
  if (!n) return;
  // A level-1 node reloads itself. A level-2 node reloads its own grids and then its parent's unit
  // edits and grids. Any other level does nothing.
  if (n->level == 1) {
    LoadMonomialNode(n);
  } else if (n->level == 2) {
    LoadSingleNode(n, false);
    LoadMonomialNode(n->parent);
  }
}

void TProjectSession::ReloadProjectGrids() {
  // A missing or unreadable Temp.ids under TempDir leaves the project grids unchanged.
  const std::string path = TempDir() + "Temp.ids";
  if (!FileExists(path)) return;
  TLHProjectFile file;
  file.SetFileName(path);
  if (!file.ReadDirectory()) return;
  file.AssignColumns(Slots().ProjectFileColumns());
  LoadSections(file, *this,
               {"ProjectInfo", "AllMeasureTec", "WorkPrjInfo", "Security", "Civilization",
                "Environment", "Temporary", "AllMeasureOrg", "AllOther", "AllOdd"});
  if (TabVisible("ts_zyrcjjgb")) LoadPriceTables(file, *this, kProjectPriceTables, false);
  NotifyViews();
}

void TProjectSession::ApplyUnitTabVisibility() {
  IniFile ini(ConfigIniPath(AppPath()));
  for (const char* sheet :
       {"ts_dwgcrcjb", "ts_Unit_WorkerPrice", "ts_Unit_Material", "ts_Unit_Machine", "ts_Unit_JG"})
    TabStates[sheet].visible = ini.ReadString("TabControl", sheet, "") == kLevelSpecialty;
}

int TProjectSession::BillTypeColumn(const TreeList& grid) const {
  // The binder's type column wins when the binder is bound to this grid. Otherwise the column
  // comes from the bill section registered under the grid's name and must lie within the grid's
  // columns; -1 means there is none.
  if (GridBinder->GetTreeList() == &grid && GridBinder->GetTypeColumn() >= 0)
    return GridBinder->GetTypeColumn();
  auto* bill = dynamic_cast<TLHFBFXFile*>(Slots().SectionOfGrid(grid.name));
  if (!bill || bill->TypeColumn < 0 || size_t(bill->TypeColumn) >= grid.ColumnCount()) return -1;
  return bill->TypeColumn;
}

int TProjectSession::BillDetailColumn(const TreeList& grid) const {
  // Follows the same lookup as BillTypeColumn, here for the detail text column.
  if (GridBinder->GetTreeList() == &grid && GridBinder->GetDetailColumn() >= 0)
    return GridBinder->GetDetailColumn();
  auto* bill = dynamic_cast<TLHFBFXFile*>(Slots().SectionOfGrid(grid.name));
  if (!bill || bill->RCJTextColumn < 0 || size_t(bill->RCJTextColumn) >= grid.ColumnCount())
    return -1;
  return bill->RCJTextColumn;
}

}  // namespace tl
