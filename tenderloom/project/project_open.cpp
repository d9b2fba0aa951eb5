// Opening a project: the password, the whole-project load and the loads of the nodes.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongPassword = "读文件出错,请确认文件、密码都正确!";
constexpr const char* kPasswordCaption = "请输入工程密码";
constexpr const char* kPasswordPrompt = "请输入密码:";
constexpr const char* kNoIndexFile = "工程中没有索引文件，无法打开!";
constexpr const char* kNodeFileMissing = "文件信息不存在！";
constexpr const char* kMergeNotAvailable = "合并已有工程的功能尚未提供，本次只打开补充文件。";

// Only regular files count. Errors such as a missing path or no permission read as absent and do
// not throw.
bool FileExists(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The name of the project's index file in the work folder, "" when there is none: the first
// ".idx" of the sorted listing, so the choice among several index files does not depend on the
// order the file system happens to return.
std::string IndexFileName(AppContext& ctx) {
  // The listing is filtered again by the ".idx" suffix, and the name must be longer than the
  // suffix, so a bare ".idx" is never chosen.
  for (const std::string& name : ListFilesSorted(ctx.WorkDir(), "idx"))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".idx") == 0) return name;
  return {};
}

// The four price tables of a level: emptied and loaded when their own tab is visible (or all).
struct PriceTable {
  // The section's name in the container file. `sheet` is the tab whose visibility decides whether
  // the section is loaded.
  const char* section;
  const char* sheet;
};

// The project-level set. LoadProject uses it to copy each sheet's level-0 visibility into
// TabStates before loading.
constexpr PriceTable kProjectPriceTables[4] = {{"AllRCJ", "ts_All_WorkerPrice"},
                                               {"AllMaterial", "ts_All_Material"},
                                               {"AllJX", "ts_All_Machine"},
                                               {"AllJG", "ts_All_JG"}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading sections, damaged data
// ---------------------------------------------------------------------------------------------

std::vector<std::string> TProjectSession::LoadSectionsOf(LHContainerBase& file,
                                                         const std::string& owner,
                                                         std::initializer_list<const char*> names) {
  // Returns the page captions of sections that exist but could not be read, or the section names
  // when no page shows the grid. Sections absent from the file, or without a grid, are skipped
  // without a trace.
  std::vector<std::string> found;
  for (const char* name : names) {
    const ContainerSection* cs = file.FindSection(name);
    if (!cs) continue;
    TreeList* grid = Grid(cs->grid);
    if (!grid) continue;
    // Damage is keyed by owner and section. The owner is the node's file id, or "" for the whole
    // project, so one node's damaged section never marks another node's.
    const auto key = std::make_pair(owner, std::string(name));
    if (cs->section->LoadToTreeList(*grid)) {
      // A successful load removes any earlier damage record for the same owner and section.
      damaged_.erase(key);
      continue;
    }
    if (cs->section->FileMissing()) continue;  // no file: the grid stays as it is
    // The page must not show another node's rows under this one, nor rows that a save would
    // write over the damaged section: it stays empty.
    grid->Clear();
    TDamaged d;
    d.version = cs->section->Version;
    // The section's version is kept, with its raw bytes when they can still be read. The section's
    // stream is emptied either way. The record stays in damaged_ until a later load succeeds or
    // DamagedSectionsToKeep lets the page replace it.
    d.haveBytes = cs->section->Load();
    if (d.haveBytes) d.bytes = std::move(cs->section->Stream);
    cs->section->Stream.clear();
    damaged_[key] = std::move(d);
    if (TLogHelper* log = ctx_.AppLog())
      log->Log("damaged section " + std::string(name) + " of " + file.FileName + ": " +
               cs->section->LastError());
    const TPageInfo* page = FindPageByGrid(cs->grid);
    found.push_back(page ? page->caption : name);
  }
  return found;
}

void TProjectSession::LoadPriceTablesOf(LHContainerBase& file, const std::string& owner,
                                        bool project, bool all, std::vector<std::string>& damaged) {
  // Each set's four grids are all cleared first, so a hidden tab never keeps rows from another
  // node. The second loop then loads only the visible tabs, or all four when `all` is true.
  static constexpr PriceTable kProject[4] = {{"AllRCJ", "ts_All_WorkerPrice"},
                                             {"AllMaterial", "ts_All_Material"},
                                             {"AllJX", "ts_All_Machine"},
                                             {"AllJG", "ts_All_JG"}};
  static constexpr PriceTable kUnit[4] = {{"UnitWorkerPrice", "ts_Unit_WorkerPrice"},
                                          {"UnitC", "ts_Unit_Material"},
                                          {"UnitJ", "ts_Unit_Machine"},
                                          {"UnitJG", "ts_Unit_JG"}};
  // A reference to one of the two static arrays, so the loops below need not know which level they
  // serve.
  const PriceTable(&tables)[4] = project ? kProject : kUnit;
  for (const PriceTable& t : tables) {
    const ContainerSection* cs = file.FindSection(t.section);
    TreeList* grid = cs ? Grid(cs->grid) : nullptr;
    if (grid) grid->Clear();
  }
  for (const PriceTable& t : tables) {
    if (!all && !TabVisible(t.sheet)) continue;
    for (std::string& d : LoadSectionsOf(file, owner, {t.section})) damaged.push_back(std::move(d));
  }
}

// True from a failed load until the same owner and section load again or are dropped in
// DamagedSectionsToKeep.
bool TProjectSession::SectionDamaged(const std::string& owner, std::string_view section) const {
  return damaged_.count({owner, std::string(section)}) > 0;
}

bool TProjectSession::NodeFileUnreadable(const std::string& id) const {
  return unreadableNodeFiles_.count(id) > 0;
}

// Messages begin with the project file's name, but only for a saved project. A null or level-0
// node then reads as the whole project; otherwise the node's text follows, as a unit or a
// specialty by its level.
std::string TProjectSession::DescribeNode(const TProjectNode* node) const {
  std::string file;
  if (!ProjectFileName.empty())
    file = "工程文件“" + fs::path(ProjectFileName).filename().string() + "”中";
  if (!node || node->level == 0) return file + "整体工程";
  return file + (node->level == 1 ? "单位工程“" : "专业工程“") + node->text + "”";
}

void TProjectSession::ReportDamage(const TProjectNode* node, const std::vector<std::string>& tables) {
  std::string list;
  for (const std::string& t : tables) {
    // The same owner key that LoadSectionsOf uses: the specialty's FileId, else the unit's UnitId,
    // else "".
    const std::string owner = !node                ? std::string()
                              : node->specialty      ? node->specialty->FileId
                              : node->unit           ? node->unit->UnitId
                                                     : std::string();
    const std::string key = owner + "|" + t;
    // reported_ lets each table of each owner be told only once. When every table was already
    // told, no message appears at all.
    if (!reported_.insert(key).second) continue;
    list += "\n    " + t;
  }
  if (list.empty()) return;
  io_.Inform(DescribeNode(node) + "的以下数据已损坏，不能读取：" + list +
                 "\n\n这些页面显示为空。保存时文件中原有的这些数据保持不变；在这些页面中录入的"
                 "内容只有在您确认替换后才会写入。",
             "提示", MsgKind::Warning);
}

void TProjectSession::NoteUnreadableNodeFile(const TProjectNode* node, const std::string& id,
                                             const LHContainerBase& file) {
  // This read failure becomes the session's last error. The write errno and the refusal are reset,
  // so no earlier write failure is mixed in.
  lastError_ = file.LastError();
  lastWriteErrno_ = 0;
  lastRefused_ = {};
  if (TLogHelper* log = ctx_.AppLog()) log->Log("unreadable node file " + id + ": " + lastError_);
  unreadableNodeFiles_.insert(id);
  // No other node's rows may stay on this node's pages.
  const int level = node ? node->level : 0;
  // Every grid of the node's level is cleared, with a null node counting as level 0. The clearing
  // runs on every call, even when the message below is skipped.
  for (const TGridInfo& g : ProjectGrids())
    if (g.level == level)
      if (TreeList* grid = Grid(g.name)) grid->Clear();
  // The warning is shown once per file id; the "file|" prefix keeps these keys apart from the
  // table keys of ReportDamage.
  if (!reported_.insert("file|" + id).second) return;
  std::string where;
  // When the container names an entry whose position lies beyond the file, the message adds that
  // page's caption, or else the entry's name.
  if (const std::string& entry = file.DamagedEntry(); !entry.empty()) {
    const ContainerSection* cs = file.FindSection(entry);
    const TPageInfo* page = cs ? FindPageByGrid(cs->grid) : nullptr;
    where = "（“" + std::string(page ? page->caption : entry.c_str()) + "”的位置超出了文件）";
  }
  io_.Inform(DescribeNode(node) + "的数据已损坏" + where +
                 "，不能读取。\n\n该工程的页面显示为空，在其中所做的修改不会保存，文件中原有的"
                 "数据保持不变。",
             "提示", MsgKind::Warning);
}

// Asks about each damaged section of this owner, but only when its grid exists and holds rows, so
// an empty page always keeps the file's data. Yes drops the damage record and adds the name to
// `replaced`. No, or no question at all, puts the name in the returned list of sections to keep.
std::vector<std::string> TProjectSession::DamagedSectionsToKeep(const std::string& owner,
                                                                const LHContainerBase& file,
                                                                const TProjectNode* node,
                                                                std::vector<std::string>* replaced) {
  std::vector<std::string> keep;
  // The iterator advances either through erase's return value or through ++it, never both.
  for (auto it = damaged_.begin(); it != damaged_.end();) {
    if (it->first.first != owner) {
      ++it;
      continue;
    }
    const std::string& name = it->first.second;
    const ContainerSection* cs = file.FindSection(name);
    TreeList* grid = cs ? Grid(cs->grid) : nullptr;
    bool replace = false;
    if (grid && grid->Count() > 0) {
      const TPageInfo* page = FindPageByGrid(cs->grid);
      const std::string table = page ? page->caption : name;
      replace = io_.AskYesNo(DescribeNode(node) + "的“" + table +
                                 "”数据已损坏。\n\n是否用页面上现有的内容替换它？\n"
                                 "选“是”：损坏的数据被页面上的内容替换；\n"
                                 "选“否”：文件中原有的数据保持不变，页面上的内容不保存。",
                             "提示");
    }
    if (replace) {
      if (replaced) replaced->push_back(name);
      it = damaged_.erase(it);
    } else {
      keep.push_back(name);
      ++it;
    }
  }
  return keep;
}

// ---------------------------------------------------------------------------------------------
// Password
// ---------------------------------------------------------------------------------------------

bool CheckProjectPassword(AppContext& ctx, IUserIO& io, std::string& Stem,
                          const std::string& Password, const std::string& provenDigest) {
  // Stem is the index file's name without its four-character ".idx" suffix. When the work folder
  // holds no index file, Stem stays empty and the check fails.
  const std::string index = IndexFileName(ctx);
  Stem = index.empty() ? std::string() : index.substr(0, index.size() - 4);
  if (Stem.empty()) {
    io.Inform(kNoIndexFile, "提示", MsgKind::Warning);
    return false;
  }
  std::string digest, error;
  if (!ReadIndexPasswordDigest(ctx.WorkDir() + Stem + ".idx", digest, &error)) {
    io.Inform("读索引文件出错: " + error, "提示", MsgKind::Warning);
    return false;
  }
  // The user has just given this project's password for another file of it.
  if (!provenDigest.empty() && provenDigest == digest) return true;
  int mismatches = 0;
  // Allows at most three attempts. A non-empty given password is used as the first attempt without
  // asking. Cancelling the input returns false at once. Example: a wrong given password followed
  // by two wrong typed ones shows one warning and returns false.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::string input;
    if (attempt == 1 && !Password.empty()) {
      input = Password;
    } else if (!io.InputText(kPasswordCaption, kPasswordPrompt, input, true)) {
      return false;
    }
    if (PasswordDigestOf(input) == digest) return true;
    // The wrong-password message is shown only after the first mismatch; later mismatches just ask
    // again.
    if (++mismatches == 1) io.Inform(kWrongPassword, "提示", MsgKind::Warning);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

bool EmptyWorkFolderForUnpacking(AppContext& ctx, const std::vector<std::string>& keep,
                                 std::string* error, UnpackWriteFailure* writeFailure) {
  // Refuses, rather than clears, when the work folder or a folder on its way is not the program's
  // own.
  const std::string work = ctx.WorkDir();
  ForeignFolder foreign = FirstForeignFolder(work, ctx.AppPath());
  if (foreign && foreign.standing == FolderStanding::NotAFolder) {
    // A file in its way: said as the disk's refusal, with the folder named.
    if (error) *error = "a file stands in the way of the work folder: " + foreign.path;
    if (writeFailure) {
      *writeFailure = UnpackFolderRefusal(work);
      // A more precise refusal from UnpackFolderRefusal is kept; only when it gives none is the
      // file in the way reported as ENOTDIR.
      if (!*writeFailure) *writeFailure = UnpackWriteFailureAt(ENOTDIR, work);
      writeFailure->folder = work;
    }
    return false;
  }
  if (foreign) {
    if (error) *error = "the work folder is not the program's own: " + foreign.path;
    if (writeFailure) {
      *writeFailure = {};
      // A link maps to ELOOP, another user's folder to EPERM, anything else to ENOTDIR.
      writeFailure->errnum = foreign.standing == FolderStanding::Link         ? ELOOP
                             : foreign.standing == FolderStanding::OtherUsers ? EPERM
                                                                              : ENOTDIR;
      writeFailure->foreign = foreign;
    }
    return false;
  }
  MakePrivateFolder(work);
  std::string clearError;
  WalkFailure stayed;
  // What is not the program's (a link, another user's file, a file bound there) stays: the
  // unpacking then refuses a member whose place it takes, before anything is unpacked.
  if (ClearFolderKeepingNotOwn(work, ctx.AppPath(), keep, &clearError, &stayed)) return true;
  if (error) *error = "cannot empty the work folder: " + clearError;
  if (!writeFailure) return false;
  // What stayed is named by the entry of the work folder that holds it.
  const std::string prefix = work.back() == '/' ? work : work + "/";
  if (stayed && stayed.path.size() > prefix.size() &&
      stayed.path.compare(0, prefix.size(), prefix) == 0) {
    *writeFailure = {};
    writeFailure->errnum = stayed.errnum;
    const std::string below = stayed.path.substr(prefix.size());
    writeFailure->notEmptied = below.substr(0, below.find('/'));
  } else {
    *writeFailure = UnpackFolderRefusal(work);
    // When no precise refusal is found, the errno of what stayed is used, or EIO when nothing was
    // named.
    if (!*writeFailure) writeFailure->errnum = stayed ? stayed.errnum : EIO;
  }
  return false;
}

bool UnpackProjectFile(AppContext& ctx, const std::string& fileName, std::string* error,
                       std::string* overCapMessage, UnpackWriteFailure* writeFailure) {
  // Whatever an earlier run left in the work folder (a crash skips the emptying at close) must
  // not mix with this container: the index file opened has to be the one it holds.
  if (!EmptyWorkFolderForUnpacking(ctx, {}, error, writeFailure)) return false;
  UnpackRefusal refusal;
  // The unpacked size is capped by PackageMaxUnpackedSize. On failure the work folder is cleared
  // again, and only a cap refusal produces the over-cap message with the file's name.
  if (!UnzipFileCapped(ctx.zipSignatures, fileName, ctx.WorkDir(), "",
                       {PackageMaxUnpackedSize(ctx), ContainerKind::Project}, error, &refusal,
                       writeFailure)) {
    ClearFolderKeepingNotOwn(ctx.WorkDir(), ctx.AppPath());
    if (refusal && overCapMessage)
      *overCapMessage =
          UnpackRefusalMessage(std::filesystem::path(fileName).filename().string(), refusal);
    return false;
  }
  return true;
}

// False when there is no index file or it cannot be read or decoded; otherwise the header's file
// state decides.
bool UnpackedProjectIsSupplement(AppContext& ctx) {
  // The index file CheckProjectPassword opens.
  const std::string index = IndexFileName(ctx);
  std::string bytes;
  TIndexFileData raw;
  return !index.empty() && ReadWholeFile(ctx.WorkDir() + index, bytes) &&
         DecodeIndexFile(bytes, raw) && IsSupplementFileState(raw.header.fileState);
}

// The digest of the index file that CheckProjectPassword would open, or "" when there is none or
// it cannot be read.
std::string UnpackedProjectPasswordDigest(AppContext& ctx) {
  const std::string index = IndexFileName(ctx);
  std::string digest;
  return !index.empty() && ReadIndexPasswordDigest(ctx.WorkDir() + index, digest) ? digest
                                                                                   : std::string();
}

std::unique_ptr<TProjectSession> OpenProjectWindow(AppContext& ctx, IUserIO& io,
                                                   GridColumnSlots* slots, TPrjAttri* attri,
                                                   const std::string& fileName,
                                                   const std::string& password,
                                                   const TSessionHooks& hooks,
                                                   const std::string& provenDigest) {
  // The column configuration must exist before either a saved project or a new one is opened.
  if (!FindFileNoCase(ctx.AppPath(), "GridColumns.ini")) {
    io.Inform("系统配置文件不存在!", "提示", MsgKind::Warning);
    return nullptr;
  }
  if (!fileName.empty()) {
    std::string stem;
    if (!CheckProjectPassword(ctx, io, stem, password, provenDigest)) {
      // A failed password check also empties the work folder, so the unpacked project does not
      // remain.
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
    // The CollectNodeFees hook runs for every node in pre-order once the whole project has loaded.
    if (s->hooks.CollectNodeFees)
      for (TProjectNode* n : s->Tree.PreOrder()) s->hooks.CollectNodeFees(n);
    // Opened as stored: closing without a change has nothing to save.
    s->NoteSaved();
    return s;
  }

  // A new project needs its attributes; without them no window is made.
  if (!attri) return nullptr;
  auto s = std::make_unique<TProjectSession>(ctx, io, slots);
  s->hooks = hooks;
  // The settings are loaded before FileState is set, so that assignment is the one that holds.
  ctx.LoadAppSettings();
  // A new project is a project of the edition's own side: the bid edition's starts as a bid
  // project (254), never as a tender project (0).
  ctx.setInfo.FileState =
      ctx.setInfo.TenderSide ? kFileStateTenderProject : kFileStateBidProject;
  s->Caption = attri->ProjectName;
  // The root keeps a copy of the attributes with the watermark code cleared and a fresh GUID as
  // the project id. The caller's attri gets the same two changes, so both agree on the id.
  auto record = std::make_unique<TPrjAttri>(*attri);
  record->WatermarkCode.clear();
  record->ProjectId = TTreeListRW::NewGUIDString();
  attri->WatermarkCode.clear();
  attri->ProjectId = record->ProjectId;
  TProjectNode* root = s->Tree.SetRoot(attri->ProjectName, std::move(record));
  s->Tree.focused = root;

  // Each template is loaded only into a grid that exists.
  for (const TTemplateUse& t : ProjectTemplates())
    if (TreeList* g = s->Grid(t.grid)) s->LoadTemplate(*g, t.file);

  if (TreeList* info = s->Grid("TreeList_ProjectInfo")) {
    // Columns are found by caption, and the name and company are written only when both columns
    // are found and the variable rows exist.
    const int var = info->FindColumnByCaption("变量");
    const int content = info->FindColumnByCaption("内容");
    if (var >= 0 && content >= 0) {
      if (TreeListNode* n = FindNodeByText(*info, size_t(var), "Prj_ProjectName"))
        n->SetText(size_t(content), attri->ProjectName);
      if (TreeListNode* n = FindNodeByText(*info, size_t(var), "Prj_BuildCompany"))
        n->SetText(size_t(content), attri->BuildCompany);
    }
  }
  // The new project's pages are shown by switching from no node to the root.
  s->SwitchNode(nullptr, root);
  if (s->hooks.CollectNodeFees)
    for (TProjectNode* n : s->Tree.PreOrder()) s->hooks.CollectNodeFees(n);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

bool TProjectSession::LoadProject(const std::string& fileName) {
  std::error_code ec;
  MakePrivateFolder(TempDir());
  // ProjectName must be a non-empty safe file id, because it is joined into the paths below.
  if (!IsSafeFileId(ProjectName) || ProjectName.empty()) {
    io_.Inform("工程文件名无效", "提示", MsgKind::Warning);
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
    // gcount is clamped at 0. Only the n bytes actually read replace the front of the record.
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
  // When the size cannot be read, this check is skipped and ReadWholeFile reports the error.
  if (fs::file_size(idxPath, sizeError) > kMaxIndexFileSize && !sizeError) {
    io_.Inform("读索引文件出错: 文件过大", "提示", MsgKind::Warning);
    return false;
  }
  if (!ReadWholeFile(idxPath, idxBytes, &error) || !DecodeIndexFile(idxBytes, raw, &error)) {
    io_.Inform("读索引文件出错: " + error, "提示", MsgKind::Warning);
    return false;
  }
  // The index is loaded into a local tree first, so a failure leaves the session's Tree untouched.
  // It is moved in only after every index check has passed.
  TProjectTree tree;
  if (!LoadIndexFile(ctx_, idxPath, tree, &error)) {
    io_.Inform(error, "提示", MsgKind::Warning);
    return false;
  }

  // A supplement opened on the bid side may be merged into the bidder's existing project.
  // Without the packed-project import the merge cannot run: the supplement opens alone and
  // the user is told so, rather than being asked for a file that would then be ignored.
  std::string existingProject;
  if (!TenderSide() && IsSupplementFileState(raw.header.fileState)) {
    // The existing project is asked for only when both the import hook and the file chooser are
    // set. Cancelling the chooser leaves existingProject empty.
    if (hooks.ImportPackedProject && hooks.SelectExistingProjectFile) {
      std::string chosen;
      if (hooks.SelectExistingProjectFile(fileName, chosen)) existingProject = chosen;
    } else {
      io_.Inform(kMergeNotAvailable, "提示", MsgKind::Warning);
    }
  }

  Tree = std::move(tree);
  Tree.focused = Tree.Root();

  // A missing whole-project file leaves the grids as they are. One that is there but cannot be
  // read refuses the open: a window on empty pages would save them over the project's rows.
  const std::string idsPath = WorkDir() + ProjectName + ".ids";
  TLHProjectFile file;
  file.AssignColumns(Slots().ProjectFileColumns());
  file.SetFileName(idsPath);
  std::vector<std::string> damaged;
  if (FileExists(idsPath)) {
    if (!file.ReadDirectory()) {
      lastError_ = file.LastError();
      lastWriteErrno_ = 0;
      lastRefused_ = {};
      if (TLogHelper* log = ctx_.AppLog()) log->Log("open " + fileName + ": " + lastError_);
      io_.Inform("工程文件“" + fs::path(fileName).filename().string() +
                     "”中整体工程的数据已损坏，不能打开。",
                 "提示", MsgKind::Warning);
      return false;
    }
    // The owner is "" for the whole project, matching SectionDamaged and ReportDamage(nullptr,
    // ...).
    damaged = LoadSectionsOf(
        file, "",
        {"ProjectInfo", "AllMeasureTec", "WorkPrjInfo", "Security", "Civilization", "Environment",
         "Temporary", "AllMeasureOrg", "AllOther", "AllOdd", "ZTStdFee", "Machine"});
    // The project price tables load only when the ts_zyrcjjgb sheet is visible at level 0. Each
    // table's own tab takes its level-0 visibility before loading.
    if (SheetVisibleAt("ts_zyrcjjgb", 0)) {
      for (const PriceTable& t : kProjectPriceTables) {
        TabStates[t.sheet].visible = SheetVisibleAt(t.sheet, 0);
      }
      LoadPriceTablesOf(file, "", true, false, damaged);
    }
  }
  // Tab visibility is applied after the grids load and before ReadAmountsWait.
  ApplyUnitTabVisibility();
  ApplyTabVisibility(Tree.Root());
  ReadAmountsWait(*this);

  // The merge runs only after the supplement itself has loaded; the views are refreshed and damage
  // reported afterwards.
  if (!existingProject.empty()) hooks.ImportPackedProject(existingProject);
  NotifyViews();
  ReportDamage(nullptr, damaged);
  return true;
}

void TProjectSession::ShowUnitEdits(const TProgramAttri& r) {
  NodeEdits.unitName = r.UnitName;
  // The unit's count is shown as decimal text.
  NodeEdits.unitSameCount = std::to_string(r.SameCount);
  NodeEdits.unitFee = r.UnitFee;
}

void TProjectSession::ShowSpecialtyEdits(const TUnitAttri& r) {
  NodeEdits.specialtyName = r.SpecialtyName;
  NodeEdits.specialtySameCount = r.SameCount;
  // The unit-price mode is shown as on when PriceMode is 0.
  NodeEdits.unitPriceMode = r.PriceMode == 0;
}

// Looks for the node file in the temp folder, then the held folder, then, for a saved project
// only, the project's subfolder of the work folder. Returns "" when the id is empty, not a safe
// file id, or found nowhere.
std::string TProjectSession::LoadableNodeFile(const std::string& id) const {
  if (!IsSafeFileId(id) || id.empty()) return {};
  if (FileExists(TempDir() + id)) return TempDir() + id;
  if (!HeldFolder().empty() && FileExists(HeldFolder() + id)) return HeldFolder() + id;
  if (!ProjectFileName.empty() && FileExists(WorkDir() + ProjectName + "/" + id))
    return WorkDir() + ProjectName + "/" + id;
  return {};
}

void TProjectSession::LoadMonomialNode(TProjectNode* node) {
  if (!node || !node->unit) return;
  ShowUnitEdits(*node->unit);
  const std::string path = LoadableNodeFile(node->unit->UnitId);
  if (path.empty()) {
    // With no project file this is a new project, so a missing node file is expected and no
    // message is shown.
    if (ProjectFileName.empty()) return;  // a new project's node has no file yet
    io_.Inform(kNodeFileMissing, "提示", MsgKind::Warning);
    return;
  }
  TLHMonomialFile file;
  file.AssignColumns(Slots().MonomialFileColumns());
  file.SetFileName(path);
  const std::string& id = node->unit->UnitId;
  if (!file.ReadDirectory()) {
    // With the file unreadable, no unit grid has an owner, and NoteUnreadableNodeFile empties that
    // level's grids.
    unitGridsOwner_.clear();
    NoteUnreadableNodeFile(node, id, file);
    NotifyViews();
    return;
  }
  unreadableNodeFiles_.erase(id);
  const std::vector<std::string> damaged =
      LoadSectionsOf(file, id,
                     {"MStdFee", "MFee", "MOther", "MLimited", "MCLLimited", "MRGLimited",
                      "MUnitLimited", "MServerFee"});
  // The owner is set only after the sections have loaded, damaged ones included.
  unitGridsOwner_ = id;
  NoteGridsLoaded(id);
  NotifyViews();
  ReportDamage(node, damaged);
}

bool TProjectSession::LoadSingleNode(TProjectNode* node, bool All) {
  if (!node || !node->specialty) return false;
  const std::string path = LoadableNodeFile(node->specialty->FileId);
  if (path.empty()) {
    // Returns true for a new project's missing file and false for a saved project's, after the
    // message.
    if (ProjectFileName.empty()) return true;
    io_.Inform(kNodeFileMissing, "提示", MsgKind::Warning);
    return false;
  }
  // The specialty's edits are shown only once its file is found; LoadMonomialNode shows the unit's
  // before looking.
  ShowSpecialtyEdits(*node->specialty);
  TLHSingleFile file;
  file.AssignColumns(Slots().SingleFileColumns());
  file.SetFileName(path);
  const std::string& id = node->specialty->FileId;
  if (!file.ReadDirectory()) {
    specialtyGridsOwner_.clear();
    billGridOwner_.clear();
    NoteUnreadableNodeFile(node, id, file);
    SectionModified = false;
    NotifyViews();
    return false;
  }
  unreadableNodeFiles_.erase(id);
  SectionModified = false;
  NodeGridsLoaded = true;
  specialtyGridsOwner_ = id;
  // The bill grid belongs to no node until LoadSectionList sets billGridOwner_ on success.
  billGridOwner_.clear();
  TreeList* section = Grid("TreeList_Section");
  // The bill grid loads only when it is the binder's current grid; otherwise it is emptied.
  if (section && GridBinder->GetTreeList() == section)
    LoadSectionList(node);
  else if (section)
    section->Clear();
  std::vector<std::string> damaged = LoadSectionsOf(
      file, id,
      {"QF", "UnitMeasureTec", "UnitMeasureOrg", "UnitOther", "UnitOdd", "XStdFee", "XFeeCal",
       "SLimited", "SCLLimited", "SUnitLimited", "SRGLimited", "SServerFee", "Tax"});
  // The unit price tables load when ts_dwgcrcjb is visible or All is set. With All, every table
  // loads whatever its tab's visibility.
  if (TabVisible("ts_dwgcrcjb") || All) LoadPriceTablesOf(file, id, false, All, damaged);
  NoteGridsLoaded(id);
  NotifyViews();
  ReportDamage(node, damaged);
  return true;
}

bool TProjectSession::LoadSectionList(TProjectNode* node) {
  const std::string path = GetNodeFileName(node);
  // A node without a file name fails before the grid or cd_RCJ is touched.
  if (path.empty()) return false;
  TLHSingleFile file;
  file.AssignColumns(Slots().SingleFileColumns());
  file.SetFileName(path);
  // The owner is cleared first, so on any failure below the bill grid belongs to no node.
  billGridOwner_.clear();
  if (!file.ReadDirectory()) {
    NoteUnreadableNodeFile(node, node->specialty->FileId, file);
    SectionModified = false;
    cd_RCJ.Clear();
    NotifyViews();
    return false;
  }
  SectionModified = false;
  TreeList* grid = Grid("TreeList_Section");
  if (!grid) return false;
  const std::vector<std::string> damaged =
      LoadSectionsOf(file, node->specialty->FileId, {"Section"});
  cd_RCJ.Clear();
  // A section damaged in this load, or still marked from an earlier one, leaves the detail
  // unloaded and the owner unset.
  if (!damaged.empty() || SectionDamaged(node->specialty->FileId, "Section")) {
    NotifyViews();
    ReportDamage(node, damaged);
    return false;
  }
  const int typeCol = BillTypeColumn(*grid);
  const int detailCol = BillDetailColumn(*grid);
  // The first row's type code decides whether its detail is loaded into cd_RCJ: codes 10 to 999
  // are loaded. Text that is not an integer counts as 0. Example: type "15" loads the detail, "5"
  // does not.
  if (TreeListNode* first = grid->First(); first && typeCol >= 0 && detailCol >= 0) {
    int64_t code = 0;
    if (!TryStrToInt(first->Text(size_t(typeCol)), code)) code = 0;
    if (code >= 10 && code < 1000) GridBinder->LoadDetail(first, detailCol, cd_RCJ);
  }
  billGridOwner_ = node->specialty->FileId;
  NoteGridsLoaded(billGridOwner_);
  NotifyViews();
  return true;
}

void TProjectSession::ReloadCurrentNode() {
  ReloadNode(Tree.focused);
}

void TProjectSession::ReloadNode(TProjectNode* n) {
  if (!n) return;
  // A unit node reloads its own grids. A specialty reloads its grids and then its parent unit's. A
  // level-0 node reloads nothing.
  if (n->level == 1) {
    LoadMonomialNode(n);
  } else if (n->level == 2) {
    LoadSingleNode(n, false);
    LoadMonomialNode(n->parent);
  }
}

void TProjectSession::ReloadProjectGrids() {
  // The working copy (the held one while a command holds it), else (a saved project whose working
  // copy was not written since it was opened, or was put back as it was) the project's own file,
  // which the open read them from.
  std::string path = ProjectWorkingFile();
  if (!FileExists(path) && !ProjectFileName.empty()) path = WorkDir() + ProjectName + ".ids";
  if (!FileExists(path)) return;
  TLHProjectFile file;
  file.SetFileName(path);
  // An unreadable file returns without a message and leaves the grids as they are.
  if (!file.ReadDirectory()) return;
  file.AssignColumns(Slots().ProjectFileColumns());
  std::vector<std::string> damaged =
      LoadSectionsOf(file, "",
                     {"ProjectInfo", "AllMeasureTec", "WorkPrjInfo", "Security", "Civilization",
                      "Environment", "Temporary", "AllMeasureOrg", "AllOther", "AllOdd"});
  // The project price tables reload only while the ts_zyrcjjgb tab is visible.
  if (TabVisible("ts_zyrcjjgb")) LoadPriceTablesOf(file, "", true, false, damaged);
  NotifyViews();
  ReportDamage(nullptr, damaged);
}

void TProjectSession::ApplyUnitTabVisibility() {
  IniFile ini(ConfigIniPath(AppPath()));
  // Each sheet is visible exactly when its [TabControl] value in the configuration equals
  // kLevelSpecialty.
  for (const char* sheet :
       {"ts_dwgcrcjb", "ts_Unit_WorkerPrice", "ts_Unit_Material", "ts_Unit_Machine", "ts_Unit_JG"})
    TabStates[sheet].visible = ini.ReadString("TabControl", sheet, "") == kLevelSpecialty;
}

int TProjectSession::BillTypeColumn(const TreeList& grid) const {
  // For its own grid, the binder's type column wins when it is set. Otherwise the bill section
  // bound to the grid gives the column. The result is -1 when the grid is not a bill grid or the
  // column lies outside it.
  if (GridBinder->GetTreeList() == &grid && GridBinder->GetTypeColumn() >= 0)
    return GridBinder->GetTypeColumn();
  auto* bill = dynamic_cast<TLHFBFXFile*>(Slots().SectionOfGrid(grid.name));
  if (!bill || bill->TypeColumn < 0 || size_t(bill->TypeColumn) >= grid.ColumnCount()) return -1;
  return bill->TypeColumn;
}

int TProjectSession::BillDetailColumn(const TreeList& grid) const {
  // Same order as BillTypeColumn, taking the bill section's RCJTextColumn as the detail column.
  if (GridBinder->GetTreeList() == &grid && GridBinder->GetDetailColumn() >= 0)
    return GridBinder->GetDetailColumn();
  auto* bill = dynamic_cast<TLHFBFXFile*>(Slots().SectionOfGrid(grid.name));
  if (!bill || bill->RCJTextColumn < 0 || size_t(bill->RCJTextColumn) >= grid.ColumnCount())
    return -1;
  return bill->RCJTextColumn;
}

}  // namespace tl
