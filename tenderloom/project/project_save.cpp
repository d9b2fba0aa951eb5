#include "tenderloom/project/project_save.h"

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Copies `from` over `to` through a temporary file beside `to` and a rename, unless `to` holds
// the same bytes already: a save writes only the files it changes. `to` lies in the program's
// folder `root` and is judged at this moment: a link, another user's file or a file bound there
// is not written through (false, `refused` naming it).
bool CopyReplacing(const std::string& from, const std::string& to, const std::string& root,
                   std::string* error, int* errnum = nullptr, PlaceRefusal* refused = nullptr) {
  if (PlaceRefusal r = JudgeOwnPlace(to, root)) {
    if (refused) *refused = r;
    if (errnum) *errnum = 0;
    if (error) *error = "\"" + to + "\" is not the program's own place";
    return false;
  }
  std::string err;
  if (!CopyFileIfChanged(from, to, nullptr, &err)) {
    if (errnum) *errnum = errno;
    if (error) *error = "cannot copy \"" + from + "\" to \"" + to + "\": " + err;
    return false;
  }
  return true;
}

// Whether `file` lies in the program's folders for the edition's files (招标文件/, 投标文件/).
bool InProgramFolders(const TProjectSession& s, const std::string& file) {
  const std::string folder = fs::path(file).lexically_normal().parent_path().string() + "/";
  for (const char* side : {"招标文件/", "投标文件/"}) {
    const std::string own = fs::path(s.AppPath() + side).lexically_normal().string();
    if (folder.compare(0, own.size(), own) == 0) return true;
  }
  return false;
}

// The folder on the way to `file` from the program folder that is not the program's own at this
// moment (a link, another user's folder, a mount, not a folder), when `file` lies in the program's
// folders for the edition's files; none when it lies elsewhere, where the user chose to keep it.
ForeignFolder ForeignProgramFolderOf(const TProjectSession& s, const std::string& file) {
  if (!InProgramFolders(s, file)) return {};
  const std::string folder = fs::path(file).lexically_normal().parent_path().string() + "/";
  return FirstForeignFolder(folder, s.AppPath(), s.AppPath());
}

// Whether `file` lies in a folder the program empties (the work folder, at the next 打开 and at
// 关闭; the staging folder TempDir/, when an open ends): a project saved there would not last.
bool InPassingFolders(const TProjectSession& s, const std::string& file) {
  const std::string folder = fs::path(file).lexically_normal().parent_path().string() + "/";
  for (const std::string& passing : {s.WorkDir(), s.AppPath() + "TempDir/"}) {
    const std::string own = fs::path(passing).lexically_normal().string();
    if (folder.compare(0, own.size(), own) == 0) return true;
  }
  return false;
}

// "保存成功！", and where, when the project was saved into another file than the one the user
// opened (the bid project kept in 投标文件/, a package's project in 招标文件/).
std::string SavedText(const TProjectSession& s, bool Final) {
  std::string text = kMsgSaved;
  if (!Final && !s.OpenedFile.empty() && fs::path(s.OpenedFile).lexically_normal() !=
                                   fs::path(s.ProjectFileName).lexically_normal())
    text += "\n工程已保存到“" + s.ProjectFileName + "”。";
  return text;
}

std::string UpperExt(const std::string& path) {
  return AsciiUpper(fs::path(path).extension().string());
}

bool SafeId(const std::string& id) { return !id.empty() && IsSafeFileId(id); }

}  // namespace

std::string JoinedParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "、") + p;
  return out;
}

namespace {

// Clears the status-bar marks on every way out of a save.
struct MarksGuard {
  TSaveServices& s;
  void operator()(int n) const {
    if (s.ProgressMarks) s.ProgressMarks(n);
  }
  ~MarksGuard() {
    if (s.ProgressMarks) s.ProgressMarks(0);
  }
};

}  // namespace

bool CommitCurrentNode(TProjectSession& s, TSaveServices& services) {
  if (s.hooks.RefreshAllFees) s.hooks.RefreshAllFees();
  TProjectNode* n = s.Tree.focused;
  bool ok = true;
  if (n && n->level == 1) {
    ok = s.SaveMonomialNode(n);
  } else if (n && n->level == 2) {
    ok = s.SaveSingleNode(n) && s.SaveMonomialNode(n->parent);
  }
  if (ok && services.fees && IsRegionalEdition(s.Context().setInfo)) {
    for (size_t i = 0; i < s.Tree.UnitCount(); ++i) {
      TProjectNode* u = s.Tree.Unit(i);
      if (!u->children.empty()) ok = services.fees->SumRegionalUnitFees(u->children[0].get()) && ok;
    }
  }
  return ok;
}

bool SaveNodeFiles(TProjectSession& s, const std::string& previousStem, std::string* error,
                   int* errnum, PlaceRefusal* refused) {
  const std::string folder = s.WorkDir() + s.ProjectName + "/";
  bool ok = true;
  auto gather = [&](const std::string& id) {
    if (!ok) return;
    if (!SafeId(id)) {
      ok = false;
      if (error) *error = "invalid node file name \"" + id + "\"";
      return;
    }
    MakePrivateFolder(folder);
    std::string from = s.TempDir() + id;
    if (!IsFile(from) && !previousStem.empty() && previousStem != s.ProjectName)
      from = s.WorkDir() + previousStem + "/" + id;
    if (!IsFile(from)) return;  // a node never saved has no file yet
    if (!CopyReplacing(from, folder + id, s.AppPath(), error, errnum, refused)) ok = false;
  };
  for (size_t i = 0; i < s.Tree.UnitCount(); ++i) {
    TProjectNode* u = s.Tree.Unit(i);
    if (!u->unit) continue;
    gather(u->unit->UnitId);
    for (auto& c : u->children)
      if (c->specialty) gather(c->specialty->FileId);
  }
  for (const std::string& id : s.DeletedNodeFiles) {
    if (!SafeId(id)) continue;  // never a path outside the project's folder
    // What stands at a deleted node's place and is not the program's file stays.
    RemoveOwnFile(folder + id, s.AppPath(), {}, nullptr);
  }
  return ok;
}

bool CopyVersionToWork(const TProjectSession& s, std::string* error, int* errnum,
                       PlaceRefusal* refused) {
  auto from = FindFileNoCase(s.AppPath(), "Version.ini");
  if (!from) return true;
  return CopyReplacing(*from, s.WorkDir() + "Version.ini", s.AppPath(), error, errnum, refused);
}

bool CopyConfigToWork(const TProjectSession& s, std::string* error, int* errnum,
                      PlaceRefusal* refused) {
  if (s.TenderSide()) return true;
  auto from = FindFileNoCase(s.AppPath(), "Config.ini");
  if (!from) return true;
  return CopyReplacing(*from, s.WorkDir() + "Config.ini", s.AppPath(), error, errnum, refused);
}

std::vector<std::string> SavePlaces(const TProjectSession& s) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < s.Tree.UnitCount(); ++i) {
    const TProjectNode* u = s.Tree.Unit(i);
    if (u->unit && SafeId(u->unit->UnitId)) ids.push_back(u->unit->UnitId);
    for (const auto& c : u->children)
      if (c->specialty && SafeId(c->specialty->FileId)) ids.push_back(c->specialty->FileId);
  }
  std::vector<std::string> places = {s.TempDir() + "Temp.ids", s.TempDir() + "Temp.idx"};
  for (const std::string& id : ids) places.push_back(s.TempDir() + id);
  std::vector<std::string> stems;
  if (SafeId(s.ProjectName)) stems.push_back(s.ProjectName);
  if (const TProjectNode* root = s.Tree.Root(); root && root->project &&
                                                SafeId(root->project->ProjectId) &&
                                                root->project->ProjectId != s.ProjectName)
    stems.push_back(root->project->ProjectId);
  for (const std::string& stem : stems) {
    for (const std::string& id : ids) places.push_back(s.WorkDir() + stem + "/" + id);
    for (size_t i = 0; i < kResumeCount; ++i)
      places.push_back(s.WorkDir() + stem + ResumeFileExtension(static_cast<TResumeKind>(i)));
    places.push_back(s.WorkDir() + stem + ".idx");
    places.push_back(s.WorkDir() + stem + ".ids");
  }
  places.push_back(s.WorkDir() + "Version.ini");
  if (!s.TenderSide()) places.push_back(s.WorkDir() + "Config.ini");
  for (const char* name : {"PrjInfo.ini", "ZBSM.pdf", "TBSM.pdf", "hcImport.ini", "QdpsParam.ini"})
    places.push_back(s.WorkDir() + name);
  return places;
}

namespace {

// An import whose working files could not be put back, or not all put in place when it was kept,
// left them in no state of the project: written over the project file, they would take the last
// good save with them. True when the
// save is refused for that (said).
bool RefusedAfterFailedPutBack(TProjectSession& s) {
  if (s.ImportNotWritten()) {
    s.UserIO().Inform("导入的数据未能全部写入工作文件，当前工程的数据不完整，不能保存。请关闭工程"
                      "（不保存）后重新打开，上次保存的工程文件没有改动。",
                      "提示", MsgKind::Warning);
    return true;
  }
  if (s.PutBackFailed().empty()) return false;
  s.UserIO().Inform("导入时工程的工作文件未能全部恢复（" + JoinedParts(s.PutBackFailed()) +
                        "），当前工程的数据不完整，不能保存。请关闭工程（不保存）后重新打开，"
                        "上次保存的工程文件没有改动。",
                    "提示", MsgKind::Warning);
  return true;
}

// A text longer than the field it is saved into would lose its end in the file: the save
// names it and stops, so what the grids show is what is saved. False when one is too long.
bool TextsFitTheirFields(TProjectSession& s) {
  TTextCuts cuts;
  for (TreeList* g : s.Grids()) {
    TLHFile* section = g ? s.Slots().SectionOfGrid(g->name) : nullptr;
    if (!section) continue;
    const TPageInfo* page = FindPageByGrid(g->name);
    CheckGridTexts(*section, *g, page && page->caption ? page->caption : g->name, cuts);
  }
  if (cuts.Empty()) return true;
  s.UserIO().Inform(TextCutsMessage("以下文字超过工程字段的长度，请缩短后再保存：", cuts.Lines()),
                    "提示", MsgKind::Warning);
  return false;
}

// One save on its way: the names it started with (put back on every failure), the target it
// writes, and the reason of the last refused write.
struct TSaveRun {
  TSaveRun(TProjectSession& session, bool final)
      : s(session),
        Final(final),
        retry(final || !session.Generating.empty() ? "生成" : "保存"),
        notGenerated(session.Generating.empty() ? "" : "\n" + session.Generating + "未生成。") {}
  TProjectSession& s;
  const bool Final;
  // The command to run again: "保存", or "生成" for a generated file and for the project's own
  // save a generation makes.
  const std::string retry;
  // What a stop means while a generation runs: "\n招标文件未生成。"; empty for a save alone.
  const std::string notGenerated;
  const std::string previousStem = s.ProjectName;
  const std::string previousFile = s.ProjectFileName;
  std::string fileName = s.ProjectFileName;
  std::string stem = s.ProjectName;
  // A name the user gives now (the generation's target, the save dialog) is the user's choice;
  // the name the project already has may be one the program chose in its own folders.
  bool keptName = true;
  std::string error;
  int errnum = 0;
  PlaceRefusal refused;  // a place in the work folder that is not the program's file

  void PutNamesBack() {
    s.ProjectName = previousStem;
    s.ProjectFileName = previousFile;
  }
  bool Fail(const std::string& message) {
    PutNamesBack();
    s.UserIO().Inform(message + notGenerated, "提示", MsgKind::Warning);
    return false;
  }
  // A write into the work folder the disk refused: the program's word, the disk's reason and
  // the way out, and that the project file saved before is as it was (the container is the last
  // thing written). The system's own text goes to the log.
  bool FailWrite(const char* head) {
    if (TLogHelper* log = s.Context().AppLog()) log->Log("save: " + error);
    if (refused)
      return Fail(WorkFilesNotWrittenText(s.WorkDir(), 0, retry,
                                          head + ("\n" + refused.Text("TENDERLOOM_HOME", retry)),
                                          previousFile));
    return Fail(WorkFilesNotWrittenText(s.WorkDir(), errnum, retry, head, previousFile));
  }
  // Judges a file's place in the work folder before the save writes it (false, noted, when it
  // is not the program's file: the writer would follow a link there to someone's file).
  bool OwnPlace(const std::string& path) {
    refused = JudgeOwnPlace(path, s.AppPath());
    if (refused) error = "\"" + path + "\" is not the program's own place";
    return !refused;
  }
};

// 3./4. The target: the names take effect once the node grids are committed, so that the
// commit still finds the node files under the stem they were written with. False when the
// user cancelled or refused to overwrite, or the project id is no file name.
bool ChooseTarget(TSaveRun& run, const std::string& projectId, const std::string& TargetFile,
                  const std::string& Ext) {
  TProjectSession& s = run.s;
  IUserIO& io = s.UserIO();
  if (!TargetFile.empty()) {
    run.fileName = TargetFile;
    run.stem = projectId;
    run.keptName = false;
  }
  // A project file in a folder the program empties is no file to keep the work in: the user
  // gives a name, as for a project never saved.
  if (run.stem.empty() || UpperExt(run.fileName) != AsciiUpper(Ext) ||
      (TargetFile.empty() && InPassingFolders(s, run.fileName))) {
    const std::string folder = s.AppPath() + "招标文件/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string chosen = folder + s.Caption + Ext;
    const std::string filter = "LH文件(*" + Ext + ")|*" + Ext;
    if (!io.ChooseSaveFile("", filter, chosen)) return false;
    if (!Ext.empty() && fs::path(chosen).extension().empty()) chosen += Ext;
    // An existing file is replaced only by the complete new container at the end.
    if (IsFile(chosen) &&
        AskOkCancel(io, "文件已存在，是否覆盖 [" + chosen + "] 工程？", "提示") != Answer::Ok)
      return false;
    run.fileName = chosen;
    run.stem = projectId;
    run.keptName = false;
  }
  if (!SafeId(run.stem)) {
    io.Inform(kMsgDataFileSaveFailed, "提示", MsgKind::Warning);
    return false;
  }
  return true;
}

// 6. Grids into the working files, node files into the project's folder (under the new names).
bool WriteGridsAndNodeFiles(TSaveRun& run) {
  TProjectSession& s = run.s;
  s.ProjectName = run.stem;
  s.ProjectFileName = run.fileName;
  if (!s.SaveGridsToTemp()) {
    run.error = s.LastError();
    run.errnum = s.LastWriteErrno();
    run.refused = {};
    run.refused.file = s.LastRefused();
    return run.FailWrite(kMsgDataFileSaveFailed);
  }
  if (!SaveNodeFiles(s, run.previousStem, &run.error, &run.errnum, &run.refused))
    return run.FailWrite(kMsgDataFileSaveFailed);
  return true;
}

// 7. Résumés, each exactly its record size (a résumé as it was is not written again).
bool WriteResumes(TSaveRun& run) {
  TProjectSession& s = run.s;
  for (size_t i = 0; i < kResumeCount; ++i) {
    const auto kind = static_cast<TResumeKind>(i);
    std::string bytes = s.ResumeRecords[i];
    bytes.resize(ResumeRecordSize(kind), '\0');
    const std::string path = s.WorkDir() + s.ProjectName + ResumeFileExtension(kind);
    if (!run.OwnPlace(path)) return run.FailWrite(kMsgDataFileSaveFailed);
    if (!WriteFileIfChanged(path, bytes, nullptr, &run.error)) {
      run.errnum = errno;
      return run.FailWrite(kMsgDataFileSaveFailed);
    }
  }
  return true;
}

// 8./9. Tender-document information (package edition), the settings files and the mark that
// amounts wait.
bool WriteSettingsAndMark(TSaveRun& run, TSaveServices& services) {
  TProjectSession& s = run.s;
  AppContext& ctx = s.Context();
  if (ctx.settings.FileToZBS && !ctx.OpenedFilePath.empty() && IsFile(ctx.OpenedFilePath) &&
      services.WriteTenderFileInfo)
    services.WriteTenderFileInfo(ctx.OpenedFilePath);
  if (!CopyVersionToWork(s, &run.error, &run.errnum, &run.refused) ||
      !CopyConfigToWork(s, &run.error, &run.errnum, &run.refused))
    return run.FailWrite(kMsgDataFileSaveFailed);
  // The mark that amounts wait for 计算 goes into the project file with its figures: one the
  // work folder did not take when it was set is written now, or the save stops.
  if (!WriteAmountsWait(s, &run.error, &run.errnum, &run.refused))
    return run.FailWrite(kMsgDataFileSaveFailed);
  return true;
}

// 10./11. Index file and the whole-project section file under the project's stem.
bool WriteIndexAndSections(TSaveRun& run, TSaveServices& services) {
  TProjectSession& s = run.s;
  AppContext& ctx = s.Context();
  std::unique_ptr<IMachineInfo> ownMachine;
  std::unique_ptr<IDiskSerialReader> ownDisk;
  IMachineInfo* machine = services.machine;
  IDiskSerialReader* disk = services.disk;
  if (!machine) machine = (ownMachine = std::make_unique<LinuxMachineInfo>()).get();
  if (!disk) disk = (ownDisk = std::make_unique<LinuxDiskSerialReader>()).get();
  THardwareInfoDelimiter delimiter(s.AppPath());
  // The project file is the user's work: a state a generation set for the file it handed out
  // stays out of it (ProjectFileState), while the project keeps that state.
  bool indexWritten = false;
  {
    struct StateBack {
      uint8_t& state;
      const uint8_t held = state;
      ~StateBack() { state = held; }
    } back{ctx.setInfo.FileState};
    if (!run.Final) ctx.setInfo.FileState = s.ProjectFileState();
    if (!run.OwnPlace(s.TempDir() + "Temp.idx")) return run.FailWrite(kMsgIndexSaveFailed);
    errno = 0;
    indexWritten = WriteIndexFile(ctx, s.Tree, run.Final, *machine, *disk, delimiter, &run.error);
    if (!indexWritten) run.errnum = errno;
  }
  if (!indexWritten) return run.FailWrite(kMsgIndexSaveFailed);
  if (!CopyReplacing(s.TempDir() + "Temp.idx", s.WorkDir() + s.ProjectName + ".idx", s.AppPath(),
                     &run.error, &run.errnum, &run.refused) ||
      !CopyReplacing(s.TempDir() + "Temp.ids", s.WorkDir() + s.ProjectName + ".ids", s.AppPath(),
                     &run.error, &run.errnum, &run.refused))
    return run.FailWrite(kMsgDataFileSaveFailed);
  // The container takes the work folder's files as they stand, those the save did not write
  // too (a settings copy an opened bid brought, the explanation PDFs, the project folder's
  // files): one that is not the program's (a link to a file of the user's, another user's file,
  // a file bound there) would go out inside it.
  for (const ZipMember& m : ProjectMembers(s.ProjectName, s.WorkDir()))
    if (!run.OwnPlace(m.diskPath)) return run.FailWrite(kMsgDataFileSaveFailed);
  return true;
}

// 12./13. The container, replaced only when the new one is complete. In the program's own
// folders for the edition's files (where 打开 keeps the bid project and the save its copy)
// only while they are the program's own: a link, another user's folder or a mount put there
// holds someone else's files.
bool PackContainer(TSaveRun& run) {
  TProjectSession& s = run.s;
  AppContext& ctx = s.Context();
  if (ForeignFolder foreign = ForeignProgramFolderOf(s, s.ProjectFileName))
    return run.Fail(ForeignFolderText(foreign, "TENDERLOOM_HOME", run.retry));
  // The project file the program keeps there under its own name (the bid project 打开 and
  // 导入标书 place in 投标文件/) is written only while it is the program's file: the writer
  // follows a link at a file's place, and one put there leads to a file of someone's elsewhere.
  if (ForeignFile foreign = run.keptName && InProgramFolders(s, s.ProjectFileName)
                                ? ForeignFileAt(s.ProjectFileName)
                                : ForeignFile{})
    return run.Fail(ForeignFileText(foreign, "TENDERLOOM_HOME", run.retry));
  {
    std::error_code ec;
    const fs::path parent = fs::path(s.ProjectFileName).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
  }
  int notWritten = 0;
  if (!ZipProject(ctx.zipSignatures, s.ProjectFileName, "", s.ProjectName, s.WorkDir(), &run.error,
                  &notWritten)) {
    // The file chosen stays as it was; a disk that refused the new one is said with its reason.
    if (notWritten)
      return run.Fail(
          std::string(kMsgZipFailed) + "：" +
          FileNotWrittenText(s.ProjectFileName, notWritten, run.Final ? "生成" : "保存"));
    return run.Fail(kMsgZipFailed);
  }
  return true;
}

// 14. A copy in the program folder; a failed copy does not fail the save. A folder there that
// is not the program's own is judged at this moment and not written into. What the user hears
// when there is no copy, and why; empty when there is one (or the file lies there itself).
std::string KeepProgramFolderCopy(TSaveRun& run) {
  TProjectSession& s = run.s;
  const std::string& retry = run.retry;
  const std::string copyFolder = s.AppPath() + (s.TenderSide() ? "招标文件/" : "投标文件/");
  std::string ownFolder = fs::path(s.ProjectFileName).parent_path().string();
  if (!ownFolder.empty() && ownFolder.back() != '/') ownFolder += '/';
  std::string noCopy;
  if (ownFolder != copyFolder) {
    ForeignFolder foreign;
    const std::string copy = copyFolder + fs::path(s.ProjectFileName).filename().string();
    // A link or another user's file at the copy's place is not the program's copy: the writer
    // would follow the link and replace the file it leads to.
    if (ReadyOwnFolder(copyFolder, s.AppPath(), s.AppPath(), &foreign)) {
      if (ForeignFile notOurs = ForeignFileAt(copy))
        noCopy = "程序文件夹中没有保留副本。" + ForeignFileText(notOurs, "TENDERLOOM_HOME", retry);
      else if (int copyErrno = 0;
               !CopyReplacing(s.ProjectFileName, copy, s.AppPath(), nullptr, &copyErrno))
        // Said with the disk's reason: a file system mounted on the copy's place (EBUSY), a
        // full disk.
        noCopy = "程序文件夹中没有保留副本：" + FileNotWrittenText(copy, copyErrno, retry);
    } else if (foreign) {
      noCopy = "程序文件夹中没有保留副本。" + ForeignFolderText(foreign, "TENDERLOOM_HOME", retry);
    }
  }
  return noCopy;
}

}  // namespace

bool SaveProject(TProjectSession& s, TSaveServices& services, bool ShowMessage, bool Final,
                 const std::string& TargetFile, bool Check, const std::string& Ext) {
  IUserIO& io = s.UserIO();
  MarksGuard marks{services};
  TProjectNode* root = s.Tree.Root();
  if (!root || !root->project) return false;
  if (RefusedAfterFailedPutBack(s)) return false;

  // 2. Required project information.
  if (Check) {
    // A blank bid price is offered the computed total; the user decides (否 is said).
    if (!RequiredInfoFilled(s, Final ? "文件未生成" : "工程没有保存", Final ? "生成" : "保存"))
      return false;
  }
  if (!TextsFitTheirFields(s)) return false;

  TSaveRun run(s, Final);
  if (!ChooseTarget(run, root->project->ProjectId, TargetFile, Ext)) return false;
  // A node file the commit cannot write says the command to run again.
  struct RetryBack {
    std::string& word;
    const std::string held = word;
    ~RetryBack() { word = held; }
  } retryBack{s.WriteRetry};
  s.WriteRetry = run.retry;

  // 5. The focused node's grids into its node files.
  marks(1);
  if (!CommitCurrentNode(s, services)) {
    // The node save has said why (a level error, a bad id or a write failure).
    run.PutNamesBack();
    return false;
  }
  marks(10);
  if (!WriteGridsAndNodeFiles(run)) return false;
  marks(15);
  if (!WriteResumes(run) || !WriteSettingsAndMark(run, services) ||
      !WriteIndexAndSections(run, services))
    return false;
  marks(16);
  if (!PackContainer(run)) return false;
  const std::string noCopy = KeepProgramFolderCopy(run);

  // 15. A project file written as the project itself (not a generated file) is what the
  // project now is: closing right away has nothing to save.
  if (!Final && AsciiUpper(Ext) == ".LH") s.NoteSaved();
  // A generated file is an output, not the project's file: the project's file stays the one
  // it had (the work folder keeps the new stem, whose node files the save has just gathered),
  // so the next 保存 or 关闭 → 是 writes that file again without asking for a name.
  if (Final) s.ProjectFileName = run.previousFile;
  marks(20);
  if (!noCopy.empty())
    io.Inform((ShowMessage ? SavedText(s, Final) + "\n" : std::string()) + noCopy, "提示",
              MsgKind::Warning);
  else if (ShowMessage)
    ShowInfo(io, SavedText(s, Final), "提示");
  return true;
}

// ---- generating files -----------------------------------------------------------------------

namespace {

// What a calculation that found totals typed by hand says after "…未生成。": each typed total
// with its computed value, the totals that add it in, the amounts that wait for 计算 and the
// headline price, each with its count, and what 修正 does with a typed total.
std::string TypedTotalsStopText(const TFindingsShown& shown) {
  const int typed = int(shown.typedTotals.size());
  const int waiting = shown.ruleRows - typed - shown.typedAddedUp;
  std::string text = "其中" + std::to_string(typed) + "个是手工填写的金额：";
  for (int i = 0; i < typed; ++i) text += (i ? "；" : "") + shown.typedTotals[size_t(i)];
  if (shown.typedAddedUp > 0)
    text += "；另有" + std::to_string(shown.typedAddedUp) + "个是由此汇总的金额";
  if (waiting > 0)
    text += "；另有" + std::to_string(waiting) + "个是改过单价或工程量而未重新计算的金额";
  text += shown.priceText.empty() ? "。" : "；另有" + shown.priceText;
  text += "\n点【计算】后在检查结果窗口中点【修正】";
  if (waiting > 0) return text + "即可改正，手工填写的金额换为计算值，然后重新生成。";
  return text + "，手工填写的金额即换为计算值，然后重新生成。";
}

}  // namespace

bool RunPreOutputChecks(TProjectSession& s, IPreOutputCheck& checks, const std::string& document) {
  checks.calculationClean = false;
  checks.calculationRequired = false;
  checks.totalKnown = false;
  checks.calculatedTotal.reset();
  IniFile ini(s.AppPath() + "Config.ini");
  if (auto found = FindFileNoCase(s.AppPath(), "Config.ini")) ini = IniFile(*found);
  if (!ini.ReadBool("Other", "MustRepair", false)) return true;
  s.SaveGridsToTemp();
  s.CommitCurrentNode();
  const char* key = s.TenderSide() ? "Zhao" : "Tou";
  if (const int64_t calc = ini.ReadInteger("Rule", key, 0); calc == 1 || calc == 2)
    checks.calculationRequired = true;
  struct Rule {
    const char* section;
    int kind;
    const char* message;
  };
  for (const Rule& r : {Rule{"RuleSpecial", 1, "规范性检查发现%d个错误，请确认！"},
                        Rule{"Rule", 0, "算术性检查发现%d个错误，请确认！"}}) {
    const int64_t mode = ini.ReadInteger(r.section, key, 0);
    if (mode != 1 && mode != 2) continue;
    int n = -1;
    std::string failure;
    try {
      n = checks.RunSilentCheck(s, r.kind);
      if (n < 0) failure = checks.LastFailure();
    } catch (const std::exception& e) {
      n = -1;
      failure = e.what();
      if (failure.empty()) failure = kCheckFailedWithoutDetails;
    } catch (...) {
      n = -1;
      failure = kCheckFailedWithoutDetails;
    }
    if (n < 0) {
      s.UserIO().Inform(failure.empty() ? std::string("检查功能不可用，不能生成文件")
                                        : "检查未能完成，不能生成文件：" + failure,
                        "提示", MsgKind::Warning);
      return false;
    }
    if (r.kind == 0 && n == 0) checks.calculationClean = true;
    if (n > 0) {
      // The message counts what the check-result window will list and says what it is. The
      // calculation's findings are read on every way (a typed price alone is no stale amount:
      // it goes on to the price question); the normative ones where the window is offered.
      TFindingsShown shown;
      if (r.kind == 0 || mode == 2) shown = checks.ShownFindings(s, r.kind);
      if (r.kind == 0 && shown.totalKnown) {
        checks.totalKnown = true;
        checks.calculatedTotal = shown.total;
      }
      if (r.kind == 0 && shown.onlyThePrice) continue;
      char buf[160];
      std::snprintf(buf, sizeof buf, r.message, shown.listed >= 0 ? shown.listed : n);
      if (mode != 2) {
        s.UserIO().Inform(buf, "提示", MsgKind::Warning);
        continue;
      }
      // The generation stops here: the user hears that nothing was written and what to do.
      std::string text = std::string(buf) + "\n" + document + "未生成。\n";
      const bool stale = r.kind == 0 && (shown.listed < 0 || shown.ruleRows > 0);
      if (r.kind == 0 && shown.listed >= 0 && !shown.typedTotals.empty()) {
        // A total typed by hand is named as such, not as an amount left behind.
        text += TypedTotalsStopText(shown);
      } else {
        if (shown.listed >= 0 && !shown.priceText.empty()) {
          // Two kinds of rows in the list: each named with its count.
          if (shown.ruleRows > 0)
            text += "其中" + std::to_string(shown.ruleRows) +
                    (r.kind == 0 ? "个是改过单价或工程量而未重新计算的金额；另有"
                                 : "个是规范性错误；另有");
          text += shown.priceText + "\n";
        } else if (stale) {
          text += "改过单价或工程量而未重新计算的金额，";
        }
        if (r.kind == 0)
          text += "点【计算】后在检查结果窗口中点【修正】即可改正，然后重新生成。";
        else
          text += "请点【检查】查看这些错误，改正后重新生成。";
      }
      if (!checks.ShowFindings) {
        s.UserIO().Inform(text, "提示", MsgKind::Warning);
      } else if (s.UserIO().AskYesNo(text + "\n是否在检查结果窗口中查看？", "提示")) {
        checks.ShowFindings(r.kind);
      }
      return false;
    }
  }
  s.ReloadProjectGrids();
  s.ReloadCurrentNode();
  return true;
}

bool PrepareTenderFile(TProjectSession& s, IPreOutputCheck& checks) {
  if (!RunPreOutputChecks(s, checks, "招标文件")) return false;
  s.Context().setInfo.FileState = kFileStateTenderFile;
  return true;
}

bool PrepareSupplementFile(TProjectSession& s, IPreOutputCheck& checks) {
  uint8_t& state = s.Context().setInfo.FileState;
  // One more would read as a bid project: the supplement numbers end at 253.
  if (state >= 253) {
    s.UserIO().Inform("补充文件数量已达上限，不能再生成补充文件", "提示", MsgKind::Warning);
    return false;
  }
  const char* document = IsRegionalEdition(s.Context().setInfo) ? "变更文件" : "补充文件";
  if (!RunPreOutputChecks(s, checks, document)) return false;
  state = uint8_t(state + 1);
  return true;
}

bool PrepareBidFile(TProjectSession& s, IPreOutputCheck& checks) {
  if (!RunPreOutputChecks(s, checks, "投标文件")) return false;
  TProjectNode* root = s.Tree.Root();
  if (root && root->project) root->project->WatermarkCode = TTreeListRW::NewGUIDString();
  s.Context().setInfo.FileState = kFileStateBidFile;
  if (TreeList* info = s.Grid("TreeList_ProjectInfo")) {
    const int var = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
    const int val = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
    if (TreeListNode* row = FindRowByCell(*info, var, "Prj_BidderDate")) {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      row->SetText(size_t(val), FormatBidderDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    }
  }
  return true;
}

bool ResetToTenderProject(TProjectSession& s) {
  s.Context().setInfo.FileState = kFileStateTenderProject;
  return true;
}

bool SetBidProject(TProjectSession& s) {
  s.Context().setInfo.FileState = kFileStateBidProject;
  return true;
}

}  // namespace tl
