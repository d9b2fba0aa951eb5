#pragma once
// TProjectSession: one open project without a window. It owns what the project window owns —
// the project tree, one TreeList per grid (keyed by the grid's component name), the grid binder,
// the detail datasets, the résumé records, the folders and working copies — and runs the
// window's rules on them: opening and loading, new projects, the tree's node rules and the row
// commands. The Qt window (TFrmChild) builds its pages from the page table below, shows the
// grids through the TreeList model and turns clicks into calls on the session; tests drive the
// session directly with a scripted IUserIO.
//
// Files (all under the context's folders; names are node ids checked by IsSafeFileId):
//   WorkDir/<ProjectName>.idx, .ids, <ProjectName>/<UnitId|FileId>, the résumé files
//   <ProjectName>.XMFZR/.JSFZR/.SGY/.ZLY/.AQY; working copies in TempDir (Temp.ids, Temp.idx,
//   node files by id). A node's file is looked up in TempDir first, then in
//   WorkDir/<ProjectName>/.
//
// Parts split over several files: project_session.cpp (tables, state, grids),
// project_open.cpp (open, password, load), tree_rules.cpp (tree, tabs, nodes),
// row_editing.cpp (row commands and detail rows), session_saved_state.cpp (whether the project
// changed since it was opened or saved).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tenderloom/base/folder_rules.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/saved_state.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

class AppContext;
class GridColumnSlots;
class IniFile;
class LHContainerBase;
class TTreeListRW;
struct UnpackWriteFailure;

using TProjectNode = TProjectTree::Node;

// ---------------------------------------------------------------------------------------------
// Page table
// ---------------------------------------------------------------------------------------------

// Marks for the template folder / extension / type column of a page entry.
inline constexpr const char* kPageUnchanged = nullptr;  // the binder keeps the previous value
inline constexpr int kTypeColumnUnchanged = -100;       // no type column set by the page

struct TPageInfo {
  int index;                   // index within its page control
  const char* sheet;           // tab sheet component name (also the Config.ini key)
  const char* caption;         // the form's caption (the shown one comes from Config.ini)
  const char* pageControl;     // "pgc_Main", "pc_AllOrg", "pc_AllOther", "pc_AllRCJ",
                               // "pc_UnitRCJ", "pc_OtherResume"
  const char* grid;            // current grid of the page, "" none, nullptr: see inner control
  const char* innerControl;    // page control on this page, or ""
  const char* templateFolder;  // below AppPath, '/'-separated; kPageUnchanged; "" empty
  const char* templateExt;     // without dot; kPageUnchanged; "" empty
  int typeColumn;              // -2 template grid, -3 price table; kTypeColumnUnchanged
  const char* detailGrid;      // detail grid component name under a bill grid, or ""
};

// The 38 pages of pgc_Main in page order, then the inner pages of pc_AllOrg, pc_AllOther,
// pc_AllRCJ and pc_UnitRCJ (each in its page order), then the three staff-résumé sheets of
// pc_OtherResume (on page 37, whose `innerControl` stays "": the window builds that control).
const std::vector<TPageInfo>& ProjectPages();
// Pages of one page control in order.
std::vector<const TPageInfo*> PagesOf(std::string_view pageControl);
const TPageInfo* FindPageBySheet(std::string_view sheet);
// The page that shows `grid` (nullptr for a grid on no page).
const TPageInfo* FindPageByGrid(std::string_view grid);

// Every grid of the window (42, the section grids), by level.
struct TGridInfo {
  const char* name;  // component name, e.g. "TreeList_Section"
  int level;         // 0 whole project, 1 unit, 2 specialty
};
const std::vector<TGridInfo>& ProjectGrids();

// Level names used by Config.ini [TabControl].
inline constexpr const char* kLevelProject = "整体工程";
inline constexpr const char* kLevelUnit = "单位工程";
inline constexpr const char* kLevelSpecialty = "专业工程";
const char* LevelName(int level);
// Discipline name of specialty types 1..7 (建筑 ... 人防); "" otherwise.
const char* DisciplineName(int specialtyType);
// Entries of the discipline dialog (建筑工程 ... 人防工程), caption "请选择专业".
const std::vector<std::string>& DisciplineDialogEntries();
inline constexpr const char* kDisciplineDialogCaption = "请选择专业";

// A template file (path below the program folder) and the grid it fills.
struct TTemplateUse {
  std::string file;
  const char* grid;
};
// What a new project, a new unit and a new specialty of a type fill their grids from. A type
// without a discipline (outside 1..7) has no templates.
const std::vector<TTemplateUse>& ProjectTemplates();
const std::vector<TTemplateUse>& UnitTemplates();
std::vector<TTemplateUse> SpecialtyTemplates(int specialtyType);

// ---------------------------------------------------------------------------------------------
// Résumé records (bytes only; the field layout lives with the résumé pages)
// ---------------------------------------------------------------------------------------------

enum class TResumeKind { ProjectLeader = 0, TechLeader, Builder, Quality, Safety };
inline constexpr size_t kResumeCount = 5;
size_t ResumeRecordSize(TResumeKind kind);          // 12103, 12103, 11847, 11847, 11847
const char* ResumeFileExtension(TResumeKind kind);  // ".XMFZR", ".JSFZR", ".SGY", ".ZLY", ".AQY"

// ---------------------------------------------------------------------------------------------
// What the window shows besides the grids
// ---------------------------------------------------------------------------------------------

// One tab sheet after ApplyTabVisibility.
struct TTabState {
  bool visible = false;
  std::string caption;
};

// The unit page edits (edtWorkPrjName / EdtMName, dxEdit1 / EdtMSameCount, edtWorkPrjSum) and
// the specialty page edits (edtUnitName, SEUnitQty, rbUnitPrice / rbSumprice).
struct TNodeEdits {
  std::string unitName;
  std::string unitSameCount;  // decimal text
  std::string unitFee;
  std::string specialtyName;
  int specialtySameCount = 0;
  bool unitPriceMode = true;  // rbUnitPrice checked (PriceMode 0), else rbSumprice
};

// The tree's context menu after NodeContextMenu.
struct TMenuItemState {
  bool visible = true;
  bool enabled = true;
};
struct TContextMenuState {
  TMenuItemState MenNewProgram, MenNewUnitA, MenDelNode, Rename, MenPrjProperty, N2, XML2, N8, N9;
};

enum class TCloseAnswer { KeepOpen, CloseSaved, CloseWithoutSaving };

// Operations other parts of the window provide (saving checks, fee values, page changes, the
// packed-project import). Each may be left empty: then the session does what is described at
// the hook.
struct TSessionHooks {
  // Fee values: after a load, before a node change and after a new node; empty: nothing.
  std::function<void(TProjectNode*)> CollectNodeFees;
  std::function<void(TProjectNode*)> RefreshNodeFees;
  std::function<void()> RefreshAllFees;
  // After a node was deleted: the fee tables of its parent and of every node above it are
  // recomputed from the children that are left; empty: nothing.
  std::function<void(TProjectNode*)> RecomputeFeesFrom;
  // After an import that may have replaced or added units: whether the summary's 工程总价 held
  // the sum of its parts before it (asked before the import changes anything), and every fee
  // table recomputed after it, the 工程总价 taken along when it held the sum; empty: nothing.
  std::function<bool()> TotalIsTheSum;
  std::function<void(bool totalWasSum)> RecomputeAllFees;
  // Regional editions: the unit fees summed from a specialty (the node left on a node change,
  // each unit's first specialty on a commit); empty: nothing.
  std::function<void(TProjectNode*)> SumRegionalUnitFees;
  // Page-change handler run at the end of ApplyTabVisibility; empty: nothing.
  std::function<void()> PageChanged;
  // SaveProject(true, false, "", true, ".LH") for the close question; empty: the answer Yes
  // is refused with a message (saving a project is not available).
  std::function<bool()> SaveProjectForClose;
  // The bid-side merge of a supplement into an existing project; empty: not available.
  std::function<bool(const std::string& existingProjectFile)> ImportPackedProject;
  // SelectExistingProjectFile (bid side, supplement opened); offered only when the import above
  // is present.
  std::function<bool(const std::string& supplementFile, std::string& existingFile)>
      SelectExistingProjectFile;
  // Called after the session changed tabs, edits, tree or grids the window must repaint.
  std::function<void()> ViewsChanged;
  // Called when amounts came to wait for 计算, or stopped waiting (AmountsWait).
  std::function<void()> AmountsWaitChanged;
};

// ---------------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------------

class TProjectSession {
 public:
  // `slots`: the run's shared column slots; null: the session owns a set of its own.
  // Runs the window's creation (FormCreate): TempDir, the binder with the side, SetupGrids,
  // flags. Nothing is read from the project yet.
  TProjectSession(AppContext& ctx, IUserIO& io, GridColumnSlots* slots = nullptr);
  ~TProjectSession();
  TProjectSession(const TProjectSession&) = delete;
  TProjectSession& operator=(const TProjectSession&) = delete;

  AppContext& Context() const { return ctx_; }
  IUserIO& UserIO() const { return io_; }
  TSessionHooks hooks;

  // ---- state the window owns ----
  TProjectTree Tree;                        // TreeListProject
  std::unique_ptr<TTreeListRW> GridBinder;  // created by the constructor
  std::string ProjectName;                  // stem in WorkDir; empty for a new project
  std::string ProjectFileName;              // the opened / last saved project file
  std::string Caption;                      // the window caption
  bool SectionModified = false;
  bool NodeGridsLoaded = true;
  bool FeeModified = false;
  // Amounts wait for 计算 and 修正 (amounts_wait.h); set and cleared through NoteAmountsWait.
  bool AmountsWait = false;
  // The command a refused write of the working files tells the user to run again ("保存" while
  // a save runs, "生成" while a generation does); "试" (try again) for the others.
  std::string WriteRetry = "试";
  // The document a generation running now hands out ("招标文件", "投标文件"…), empty otherwise:
  // a save that is part of it stops in the generation's words ("…然后再生成。" and "招标文件未
  // 生成。"), whichever file it was writing.
  std::string Generating;
  std::vector<std::string> DeletedNodeFiles;  // ids of deleted nodes' files, never shrinks
  MemTable cd_RCJ;                            // detail rows of the focused bill row
  MemTable cd_Tmp;
  std::array<std::string, kResumeCount> ResumeRecords;  // each exactly its record size
  std::map<std::string, TTabState> TabStates;           // by sheet name
  std::map<std::string, std::string> ActivePages;       // page control -> sheet name
  TNodeEdits NodeEdits;
  // Items of the location box (ComboBox1) of a specialty in a regional edition; empty otherwise.
  std::vector<std::string> LocationBoxItems;

  // The grid of a component name (ASCII case-insensitive); nullptr for an unknown name.
  TreeList* Grid(std::string_view name) const;
  // Every grid, in ProjectGrids() order.
  std::vector<TreeList*> Grids() const;
  GridColumnSlots& Slots() const { return *slots_; }

  // Folders (from the context, ending with '/').
  const std::string& WorkDir() const;
  const std::string& TempDir() const;
  const std::string& AppPath() const;
  bool TenderSide() const;

  // ---- the working files held by a command ----
  // A command that writes a working file several times on its way (an import: the commit
  // before it, the import itself, the calculation's commit and its corrections, the regional
  // totals; a rebuilt tree's new nodes: made, filled, corrected) holds them: from
  // HoldProjectFile to EndProjectFileHold the whole project's working file is a copy in a folder
  // of the command's own beside the working folder (HeldFolder, ProjectWorkingFile), and a node
  // file made meanwhile is made there; every reader and writer of the command takes them there.
  // Ended and kept, each goes into the working folder once, and only when its bytes differ from
  // the file there (or, for the whole project when there is none yet, from the saved project's
  // own, which the session reads then). Not kept, they go, and the whole project's working file
  // is as it was, or as the way back noted it (KeepProjectFileWayBack). False (with LastError,
  // LastRefused) when the copy cannot be made or the working file's place is not the program's.
  bool HoldProjectFile();
  // From now on a node file made is held too (after the commit before the command, which writes
  // the files of nodes the user made before it in the working folder).
  void HoldNewNodeFiles() { holdNewNodes_ = !heldProjectFile_.empty(); }
  // The held whole-project file as it is now is what a command not kept leaves in the working
  // folder (the grids committed before the command, which the way back holds).
  bool KeepProjectFileWayBack();
  // That copy ("" when none was kept).
  std::string ProjectFileWayBack() const;
  bool EndProjectFileHold(bool keep);
  // The folder of the files held ("" while none is).
  std::string HeldFolder() const;
  // Temp.ids in the working folder, or the held copy while a command holds it.
  std::string ProjectWorkingFile() const;
  // The working copy of the node file `id` as the session writes it: a node made while the
  // files are held is in HeldFolder, every other in TempDir.
  std::string WorkingCopyPlace(const std::string& id) const;

  // ---- open and load ----
  // Lays every grid out from the column-layout file (free-edit state and column-file number of
  // the binder) and hooks it to the binder.
  void SetupGrids();
  // Reads the whole project from WorkDir (résumés, index file, tree, whole-project grids).
  // False (with the message shown) when the project cannot be read; the session must then be
  // dropped. `fileName` is the opened project file (offered for the supplement merge).
  bool LoadProject(const std::string& fileName);
  void LoadMonomialNode(TProjectNode* node);
  bool LoadSingleNode(TProjectNode* node, bool All);
  bool LoadSectionList(TProjectNode* node);
  void ReloadCurrentNode();
  // The grids of a unit or specialty (with its unit's) loaded again from its working file; the
  // focused node is not changed.
  void ReloadNode(TProjectNode* n);
  void ReloadProjectGrids();
  // Full path of the node's section file: TempDir/id, else WorkDir/ProjectName/id, else "".
  std::string GetNodeFileName(const TProjectNode* node) const;
  std::string GetMonomialFileName(const TProjectNode* node) const;
  void ApplyUnitTabVisibility();

  // ---- working copies (the node and whole-project saves into TempDir) ----
  bool SaveSingleNode(TProjectNode* node);
  // Grids that hold the rows of a node no longer in the tree (the nodes of a rebuild that was
  // put back) are no node's any more: no commit writes them, no close question compares them.
  void ForgetGridsOfGoneNodes();
  // Empties the unit grids, the specialty grids, or both: they hold no node's rows until a load
  // or a new node fills them (the next write names the node they are filled for).
  void ClearUnitGrids();
  void ClearSpecialtyGrids();
  void ClearNodeGrids();
  bool SaveMonomialNode(TProjectNode* node);
  bool SaveGridsToTemp();
  // The focused node's grids into its working copy (and its unit's); false when a write failed
  // (the reason in LastError).
  bool CommitCurrentNode();

  // ---- tree and tabs ----
  void ApplyTabVisibility(TProjectNode* node);
  // Node change: saves the node left, applies the tabs, loads the new node. False when the
  // save of the node left failed (focus stays on it).
  bool SwitchNode(TProjectNode* oldNode, TProjectNode* node);
  // The context menu of the focused node; nullopt when no menu opens.
  std::optional<TContextMenuState> NodeContextMenu(TProjectNode* node) const;
  // Whether the root's menu offers the bid-file import (N8, "导入造价枢纽接口数据"), whatever
  // node is focused: the import fills the whole project.
  bool BidFileImportOffered() const;
  bool AddTreeNode(int Kind, TProjectNode* node, std::unique_ptr<TUnitAttri> specialtyRecord,
                   std::unique_ptr<TProgramAttri> unitRecord, int specialtyType,
                   std::string& Message);
  // New unit under the focused node (root or unit). The new node, or nullptr.
  TProjectNode* NewUnitNode();
  // New specialty of type `t` (1..7, the dialog's choice + 1; 0: cancelled).
  TProjectNode* NewSpecialtyNode(int t);
  // Renumbers the organisation-measure codes of the focused specialty of type t.
  void UpDateOrgCode(int t);
  // Asks and deletes the node. True when the node was deleted.
  bool AskDeleteNode(TProjectNode* node);
  // `grid`, a unit's M取费表 holding `node`'s rows (or the project's 3.工程项目汇总, `node` the
  // root), keeps one row for each of the node's specialties (units) and no other: rows a
  // template brought for another unit's specialties or for a unit no longer in the project go,
  // and a child without a row gets a new one, for the roll-up to fill.
  void KeepOwnChildRows(TreeList& grid, const TProjectNode* node);
  // Renaming: editing allowed (tender mode only); the validated name or nullopt (refused).
  bool NodeRenameAllowed() const;
  std::optional<std::string> ValidateNodeName(TProjectNode* node, std::string text);
  // Same-count boxes: keys accepted (digits and Backspace '\b'), and the value on leaving: the
  // text shown afterwards (never empty or below 1), stored in the focused node's record (unit or
  // specialty by the node's level). `specialtyBox` only says which box's shown text changes.
  static bool SameCountKeyAccepted(char32_t key);
  std::string StoreSameCount(const std::string& text, bool specialtyBox);
  // The close question; `finalState` skips it, and so does a project that is still exactly
  // what it was when opened or last saved (UnchangedSinceSave).
  TCloseAnswer AskClose();
  // A digest of the tree with its records, the résumés, the names and the file state (the
  // grids and the work folder's files are recorded apart, see session_saved_state.cpp).
  std::string StateStamp() const;
  // Records the project as it is now as its saved state: called once an opened project is
  // loaded and once a save into the project file succeeded.
  void NoteSaved();
  // The project's file becomes `file` (the bid edition keeps its bid project in 投标文件/).
  // `copied`: `file` was just written with the bytes of the file the project was opened from,
  // so a project that was as saved still is.
  void MoveProjectFile(const std::string& file, bool copied);
  // True when the state was recorded and nothing has changed since: the tree and records, the
  // résumés, every node's grids, and every file of the work folder.
  bool UnchangedSinceSave() const;
  // Taken before a command that may be undone writes anything (TImportRun).
  TSavedMark MarkBeforeUndoable() const;
  // That command was undone, its working files put back byte for byte: a project that was as
  // saved and stands again as it did is recorded as saved anew. The files put back are new files
  // with the old bytes, which the record would otherwise take for a change and ask at close.
  void NoteUndone(const TSavedMark& mark);
  // An import whose working files could not all be put back (TImportRun): `what` names each
  // part that may be wrong. From then on the working files are not the project's: SaveProject
  // refuses to write them, and the close question offers to close without saving.
  void NotePutBackFailed(const std::vector<std::string>& what);
  const std::vector<std::string>& PutBackFailed() const { return putBackFailed_; }
  // An import kept whose held working files could not all be put in place at its end (a place
  // that turned out not to be the program's, a full disk): the working files are not the
  // project's either, and SaveProject refuses to write them.
  void NoteImportNotWritten() {
    importNotWritten_ = true;
    saved_.changed = true;  // whatever the record says, this is no saved state
  }
  bool ImportNotWritten() const { return importNotWritten_; }
  // Called before a file of the work folder is rewritten in place by something other than the
  // node saves (the fee roll-up): what it held is kept, so a rewrite to the same bytes is no
  // change.
  void NoteFileBeforeRewrite(const std::string& path);
  // Called before the files below `folders` are hard-linked elsewhere (the check's folder, an
  // import's way back): a link moves a file's change time though it leaves what the file holds,
  // so what each file still as recorded holds is kept, and the question compares content.
  void NoteFilesBeforeLinked(const std::vector<std::string>& folders);
  // The window closes: empties WorkDir, removes AppPath/TempDir/.
  void ClearWorkingFiles();

  // ---- the project file after a generation ----
  // The project file is the user's work; what a generation hands out carries the generated
  // state. A generation that wrote its file (生成招标文件, 生成补充文件, 生成投标文件, in every
  // edition) leaves the project in the generated state (`generated`: 1 tender file, 2..253
  // supplement, 255 bid file) and notes the state the project file holds as the work
  // (`work`: the state it was opened or saved in, or created with: the tender project 0, the
  // tender file or supplement it was opened as, the bid project 254). From then on, while the
  // project holds that generated state, every save into the project file (保存, 关闭 → 是, the
  // imports' saves, 导出标书, the next generation's save) writes it in the work state. A tender
  // or bid file opened as such has no note: its state is the file's own.
  void NoteGeneratedFromWork(uint8_t work, uint8_t generated);
  // The file state a save writes into the project file now: the work state while the project
  // holds the state of a file generated from it, else the project's state.
  uint8_t ProjectFileState() const;
  // The file the user chose to open (a project file, a tender or bid file, a package); empty
  // for a project made new. A save into another file says where it saved.
  std::string OpenedFile;

  // ---- rows ----
  TreeListNode* AppendRow(TreeList& grid, bool FocusGrid = true);
  TreeListNode* InsertRow(TreeList& grid);
  // The keyboard's Insert: a new row right after the focused one, at its level (at the end when
  // no row is focused). New rows of the bill grids take the kind their place implies.
  TreeListNode* InsertRowBelow(TreeList& grid);
  // The grid's 插入 button: InsertRow, refused with "不能在合计列前插入！" before a total row
  // (Other_Total, Odd_Total) outside free editing.
  void InsertRowBeforeFocused(TreeList& grid);
  bool DeleteRow(TreeList& grid);
  // 全部删除: asks "确定删除所有行吗？", then DeleteAllRows keeping the locked rows emptied.
  void AskDeleteAllRows(TreeList& grid);
  void DeleteAllRows(TreeList& grid, int DetailColumn, bool EmptyLocked);
  static int FindVariableColumn(const TreeList& grid);
  // cd_RCJ := the detail rows of `grid`'s focused bill row (a quota row without any: its
  // placeholder rows); empty for any other row and when no row is focused. Nothing for a grid
  // without a detail column.
  void LoadFocusedRowDetails(TreeList& grid);
  void cd_RCJAfterPost();
  bool RCJAppendRecord();
  bool RCJInsertRecord(int focusedCode);
  bool RCJDeleteRecord(size_t row);
  bool RCJDeleteAllRecord();

  // Loads a template file (path below AppPath) into a grid, silently.
  bool LoadTemplate(TreeList& grid, const std::string& relativePath) const;
  // The rows a new node fills `use.grid` from: that grid's columns, the template's rows. False
  // when the grid is unknown or the file missing or damaged (`rows` then has no row).
  bool LoadTemplateRows(const TTemplateUse& use, TreeList& rows) const;

  // Whether a tab sheet is shown at a tree level by Config.ini ([TabControl] and the side's
  // [ZVisible]/[TVisible]).
  bool SheetVisibleAt(std::string_view sheet, int level) const;
  bool TabVisible(std::string_view sheet) const;
  // Bill grids: the row-type and detail columns from the grid's bound column slots (-1 none).
  int BillTypeColumn(const TreeList& grid) const;
  int BillDetailColumn(const TreeList& grid) const;
  // The reason of the last failed working-copy save or load.
  const std::string& LastError() const { return lastError_; }
  // With LastError, when the failure was a write the system refused: its reason (ENOSPC, EROFS,
  // ...), for the user's words; 0 otherwise.
  int LastWriteErrno() const { return lastWriteErrno_; }
  // After such a failure refused because a working file's place is not the program's: what
  // stands there (a link, another user's file, a file bound there); empty otherwise.
  const ForeignFile& LastRefused() const { return lastRefused_; }
  // The words for that failure (WorkFilesNotWrittenText): `head`, then the refused place named
  // with why and the way out, or the disk's reason; `retry` the command to run again.
  std::string NotWrittenText(const std::string& retry, const std::string& head,
                             const std::string& savedFile = {}) const;

  // Damaged data found while loading. A section that cannot be read leaves its grid empty and is
  // reported by name (level, node, table); the saves then leave its bytes in the file as they
  // were, unless the user typed rows into its page and chose to replace it. A node file whose
  // directory cannot be read is reported the same way and never written.
  // `owner`: "" for the whole project, else the node's file id.
  bool SectionDamaged(const std::string& owner, std::string_view section) const;
  bool NodeFileUnreadable(const std::string& id) const;

 private:
  void CreateGrids();
  std::string FindNodeFile(const std::string& id) const;
  // Where a node's file is loaded from: its working copy in the temporary folder, else (for a
  // project opened from a file) the unpacked project folder; "" when neither exists.
  std::string LoadableNodeFile(const std::string& id) const;
  // Saves the listed sections of the node file `id` (its working copy, else a new one in the
  // temporary folder), leaving `skip` as it is on disk; says so and keeps the reason on failure.
  bool SaveNodeFile(LHContainerBase& file, const std::string& id,
                    std::initializer_list<const char*> sections, std::vector<std::string> skip);
  // Loads the listed sections of `file` into their grids; one that cannot be read is noted as
  // damaged (its grid emptied). Returns the page captions of the sections newly found damaged.
  std::vector<std::string> LoadSectionsOf(LHContainerBase& file, const std::string& owner,
                                          std::initializer_list<const char*> names);
  void LoadPriceTablesOf(LHContainerBase& file, const std::string& owner, bool project, bool all,
                         std::vector<std::string>& damaged);
  // Tells the user about damaged tables of `node` (nullptr: the whole project) once a session.
  void ReportDamage(const TProjectNode* node, const std::vector<std::string>& tables);
  // A node file whose directory cannot be read: noted, its level's grids emptied, reported.
  void NoteUnreadableNodeFile(const TProjectNode* node, const std::string& id,
                              const LHContainerBase& file);
  // The damaged sections of `owner` the next save leaves as they are: those whose page is empty,
  // and those whose rows the user chose not to write over the damaged data.
  // `replaced` receives the ones the user chose to replace.
  std::vector<std::string> DamagedSectionsToKeep(const std::string& owner,
                                                 const LHContainerBase& file,
                                                 const TProjectNode* node,
                                                 std::vector<std::string>* replaced);
  // "整体工程" / "单位工程“名”" / "专业工程“名”" for messages; the user's project file named.
  std::string DescribeNode(const TProjectNode* node) const;
  bool IsBillGrid(const TreeList& grid) const;
  void InitNewRowKind(TreeList& grid, TreeListNode* row);
  void ShowUnitEdits(const TProgramAttri& r);
  void ShowSpecialtyEdits(const TUnitAttri& r);
  void SeedFeeRow(TreeList& grid, const char* countCaption, const std::string& text,
                  const std::string& guid, TreeListNode* at = nullptr);
  void NotifyViews();

  AppContext& ctx_;
  IUserIO& io_;
  std::unique_ptr<GridColumnSlots> ownSlots_;
  GridColumnSlots* slots_ = nullptr;
  std::vector<std::unique_ptr<TreeList>> grids_;
  std::string lastError_;
  int lastWriteErrno_ = 0;
  ForeignFile lastRefused_;
  std::string heldProjectFile_;  // HoldProjectFile's copy; "" when none is held
  bool holdNewNodes_ = false;    // HoldNewNodeFiles
  // The saved-state record (session_saved_state.cpp) and the nodes whose grids are in memory: the
  // unit grids', the specialty grids' and the bill grid's file ids ("" none; the bill grid is
  // filled when its page is first shown).
  TSavedState saved_;
  std::vector<std::string> putBackFailed_;
  bool importNotWritten_ = false;
  // NoteGeneratedFromWork: the generated state and the work state under it.
  std::optional<std::pair<uint8_t, uint8_t>> generatedFromWork_;
  std::string unitGridsOwner_, specialtyGridsOwner_, billGridOwner_;
  std::vector<std::pair<TSavedState::GridKey, const TreeList*>> GridsInMemory() const;
  // A node's grids now in memory as loaded (the first time since the record, they are what the
  // record compares against).
  void NoteGridsLoaded(const std::string& owner);
  // A node's grids of `level` written into its working copy (the bill grid too: `withBill`).
  void NoteGridsWritten(int level, const std::string& owner, bool withBill);
  // Whether a working copy about to be written is as the record knows it, and the write done
  // (`md5`: the digest of the bytes written, when the writer gave it; else the file is read).
  bool WorkingCopyAsRecorded(const std::string& path) const;
  void NoteWorkingCopyWritten(const std::string& path, bool wasAsRecorded,
                              const std::string& md5 = {});
  // Ends a held save of a working copy (LHContainerBase::HoldWrites): writes it when it changed
  // and notes the write in the record. False with LastError when the write failed.
  bool FlushWorkingCopy(LHContainerBase& file, const std::string& path);
  // A node file the disk did not take: its reason and the way out (WorkFilesNotWrittenText).
  void SayWorkFilesNotWritten();
  struct TDamaged {
    std::string bytes;  // the section as stored (whole project: written back unchanged)
    int32_t version = 0;
    bool haveBytes = false;
  };
  std::map<std::pair<std::string, std::string>, TDamaged> damaged_;  // (owner, section)
  std::set<std::string> unreadableNodeFiles_;
  std::set<std::string> reported_;  // what the user was told already
};

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

// The project password: Stem := the first ".idx" file of WorkDir (sorted listing); up to three
// tries (the given password first when not empty, then "请输入工程密码"). One message after the
// first mismatch. False on a cancelled dialog, three mismatches, or no readable index file.
// `provenDigest`: the digest of a password the user gave for another project earlier in the
// same command; a project stored with that digest opens without asking again.
bool CheckProjectPassword(AppContext& ctx, IUserIO& io, std::string& Stem,
                          const std::string& Password, const std::string& provenDigest = {});

// The password digest stored in the index file of the project unpacked into WorkDir (the one
// CheckProjectPassword reads); empty when there is no readable index file.
std::string UnpackedProjectPasswordDigest(AppContext& ctx);

// Empties the work folder before a container is unpacked into it, keeping its entries named in
// `keep`, through the guarded walk. False, with `writeFailure` saying why for the user
// (UnpackWriteFailedText) and `error` for the log, when the work folder or a folder on the way to
// it from the program folder is not the program's own (a link or another user's folder:
// `foreign`; a file in its way: the folder named with ENOTDIR; nothing there is removed, written
// or re-moded), or when something in it stayed (`notEmptied`: its name in the work folder, with
// the system's reason).
bool EmptyWorkFolderForUnpacking(AppContext& ctx, const std::vector<std::string>& keep,
                                 std::string* error, UnpackWriteFailure* writeFailure);

// Unpacks the project file `fileName` for opening: the work folder is emptied first, so what it
// holds afterwards came out of this container alone. False (with `error`) when the folder
// cannot be emptied or the container cannot be unpacked; the work folder is left empty then
// (as far as it can be emptied: `writeFailure` names what stayed, EmptyWorkFolderForUnpacking).
// The container may come from another party: it is held to the bounds of a project container
// (at most [Other] PackageMaxSize, the ratio, the member count, only the members a project's
// container has), checked from its directory before anything is written; `overCapMessage` then
// holds the sentence that says so (see UnpackRefusalMessage). `writeFailure` says why when the
// work folder did not take the unpacking (a full or read-only disk: not the file's fault).
bool UnpackProjectFile(AppContext& ctx, const std::string& fileName, std::string* error = nullptr,
                       std::string* overCapMessage = nullptr,
                       UnpackWriteFailure* writeFailure = nullptr);

// True when the project unpacked into WorkDir (the index file an open would read) is a
// supplement file; false for any other state and when there is no readable index file.
bool UnpackedProjectIsSupplement(AppContext& ctx);

// Opens a project session: an existing project unpacked into WorkDir (`fileName` given,
// `attri` null) or a new project (`attri` from the new-project dialog, `fileName` empty).
// Null when no project is open afterwards; every failure of an existing project leaves WorkDir
// empty.
// `provenDigest` as for CheckProjectPassword.
std::unique_ptr<TProjectSession> OpenProjectWindow(AppContext& ctx, IUserIO& io,
                                                   GridColumnSlots* slots, TPrjAttri* attri,
                                                   const std::string& fileName,
                                                   const std::string& password,
                                                   const TSessionHooks& hooks = {},
                                                   const std::string& provenDigest = {});

}  // namespace tl
