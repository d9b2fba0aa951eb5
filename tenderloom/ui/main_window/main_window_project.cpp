// The main window's project commands: new project, open a project file (with packages, platform
// documents, the verify-and-decrypt wizard and the version check) and close the project window.
// Only one project window is open at a time; a guest instance (another one owns the work folder)
// neither creates nor opens projects.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/ui/frm_update_program.h"
#include "tenderloom/projectfiles/ui/frm_verify_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/base_zb_file.h"
#include "tenderloom/shell/bus_conf.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/project/container_fault.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/shell/set_info.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/projectfiles/version_compare.h"

namespace tl {

namespace fs = std::filesystem;

namespace {
constexpr const char* kOneProjectOnly = "只能对一个工程进行操作！";
// A signed or encrypted file altered since it was protected.
constexpr const char* kFileAlteredOpen = "文件已被修改或已损坏，与数字签名不符，不能打开此文件！";
constexpr const char* kKeyLibraryMissingOpen =
    "未找到USBKey组件(Crypt.dll)，无法验证或解密此文件！";

void LogLine(AppContext& ctx, const std::string& text) {
  if (TLogHelper* l = ctx.AppLog()) l->Log(text);
}

// The end of a sentence on a write into `folder` that the system refused with `e`, with the
// advice ("（磁盘空间不足），请腾出磁盘空间后再打开。"); "。" when nothing was refused (the file
// itself could not be read).
std::string RefusedEnding(int e, const std::string& folder) {
  return e ? WriteRefusedEnding(UnpackWriteFailureAt(e, folder), "打开") : "。";
}

// True when the file begins with the key library's encryption envelope.
bool LooksEncrypted(const std::string& file) {
  static constexpr char kMagic[8] = {'%', 'T', 'L', 'E', 'N', 'C', '1', '\0'};
  std::ifstream in(fs::u8path(file), std::ios::binary);
  char head[8] = {};
  return in.read(head, 8) && std::memcmp(head, kMagic, 8) == 0;
}
}  // namespace

void TfrmMain::ConnectProjectCommands() {
  const std::pair<const char*, void (TfrmMain::*)()> commands[] = {
      {"N_NewPrj", &TfrmMain::N_NewPrjClick},     {"Btn_NewPrj", &TfrmMain::Btn_NewPrjClick},
      {"N_OpenPrj", &TfrmMain::N_OpenPrjClick},   {"Btn_OpenPrj", &TfrmMain::N_OpenPrjClick},
      {"N_ClosePrj", &TfrmMain::N_ClosePrjClick}, {"Btn_ClosePrj", &TfrmMain::N_ClosePrjClick}};
  for (const auto& [name, slot] : commands)
    if (QAction* a = Action(QString::fromLatin1(name))) connect(a, &QAction::triggered, this, slot);
}

TFrmChild* TfrmMain::ProjectWindow() const {
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* child = qobject_cast<TFrmChild*>(sub->widget())) return child;
  return nullptr;
}

bool TfrmMain::OpenProjectChild(TPrjAttri* attri, const std::string& fileName,
                                const std::string& mergeFrom, bool* mergeFailed,
                                const std::string& provenDigest) {
  if (mergeFailed) *mergeFailed = false;
  std::string existingProject;  // the bid work a supplement takes, merged once it is shown
  std::unique_ptr<TFrmChild> child = TFrmChild::Load(ctx_, io_, attri, fileName, "", mergeFrom,
                                                     existingProject, provenDigest);
  if (!child) return false;
  TFrmChild* w = child.release();  // owned by its sub-window from here on
  w->SaveServices.ProgressMarks = [this](int marks) { ShowProgressMarks(marks); };
  w->ColumnSettings = [this] { nRowSetClick(); };
  w->CommandState = [this](int state, int side) { SetCommandState(state, side); };
  // Free editing unlocks cells that are otherwise locked: the status bar says while it is on.
  w->FreeEditShown = [this](bool on) {
    panels_[1]->setText(on ? QString::fromUtf8("自由编辑") : QString());
  };
  w->FindDialogs = &FindDialogs();
  InstallTenderFileInfo(*w);
  w->OnClosed = [this] {
    panels_[1]->clear();  // free editing ends with its window
    // No project any more: the tender side only once its last window is gone.
    const bool tender = ctx_.setInfo.TenderSide;
    if (!tender || mdi_->subWindowList().size() <= 1) {
      SetCommandState(0, tender ? 0 : 1);
      ShowStatusText();
    }
  };
  QMdiSubWindow* sub = w->ShowIn(*mdi_);
  ShowStatusText();  // a project is open now, whichever command opened it
  if (existingProject.empty()) return true;
  // The merge's question and result come over the project they are about.
  const bool merged = w->ImportPackedProject(existingProject);
  if (!mergeFrom.empty() && !merged && w->Session().UnchangedSinceSave()) {
    // Nothing of the bid work came in (the merge has said why): the bare supplement would pass
    // for the bid project and could be saved over it, so it is taken away again (unchanged: no
    // question). A merge that carried part of it over stays open; it has named the parts it
    // could not carry over.
    sub->close();
    delete sub;  // at once: the caller opens the saved bid project in its place
    if (mergeFailed) *mergeFailed = true;
    return false;
  }
  return true;
}

void TfrmMain::N_NewPrjClick() {
  if (!ctx_.setInfo.TenderSide) return;  // the bid edition makes no new projects
  if (ProjectWindow()) {
    io_.Inform(kOneProjectOnly, "提示", MsgKind::Warning);
    return;
  }
  if (RefuseAsGuest()) return;
  if (RefuseForeignFolders({ctx_.TempDir()}, "新建")) return;
  TProjectNameFields fields;
  if (!ShowNewProjectDialog(this, ctx_, io_, 1, fields)) return;
  TPrjAttri attri;
  attri.BuildCompany = fields.BuildCompany;
  attri.ProjectName = fields.ProjectName;
  attri.PasswordDigest = fields.PasswordDigest;
  attri.LockDigest = fields.LockDigest;
  if (OpenProjectChild(&attri, "")) SetCommandState(1, 0);
}

void TfrmMain::Btn_NewPrjClick() {
  QAction* button = Action("Btn_NewPrj");
  if (button) button->setEnabled(false);
  N_NewPrjClick();
  if (button) button->setEnabled(true);
}

namespace {

// Copies `from` to `to` (replacing it) as a file of the user's alone (0600): writable whatever
// the original (a read-only file from a disc), and not readable by other local users.
bool CopyWritable(const std::string& from, const std::string& to) {
  return CopyFilePrivate(from, to);
}

// Empties the work folder except the folders that hold an opened package or platform document
// (the project file and the package PDF live there while the project is open), then unpacks
// `container` into it. The same promise as UnpackProjectFile: afterwards the project files in the
// work folder came from this container alone. A container may come from another party: like a
// package it unpacks to at most [Other] PackageMaxSize, checked from its directory before
// anything is written; `overCapMessage` then holds the sentence that says so. `writeFailure` says
// why when the work folder did not take the unpacking.
bool UnpackForOpen(AppContext& ctx, const std::string& container, std::string* error,
                   std::string* overCapMessage, UnpackWriteFailure* writeFailure) {
  // The one guarded walk empties it: never through a link, never into another user's folder or
  // a file system mounted there; what cannot go is named, never blamed on the file.
  if (!EmptyWorkFolderForUnpacking(ctx, {"招标文件", "投标文件"}, error, writeFailure))
    return false;
  UnpackRefusal refusal;
  if (UnzipFileCapped(ctx.zipSignatures, container, ctx.WorkDir(), "",
                      {PackageMaxUnpackedSize(ctx), ContainerKind::Project}, error, &refusal,
                      writeFailure))
    return true;
  if (refusal && overCapMessage)
    *overCapMessage = UnpackRefusalMessage(fs::path(container).filename().string(), refusal);
  return false;
}

}  // namespace

bool TfrmMain::RefuseAsGuest() {
  if (OwnsWorkDir()) return false;
  io_.Inform(options_.workDirLockErrno
                 ? WorkDirLockRefusedText(ctx_.AppPath(), options_.workDirLockErrno)
                 : std::string(kGuestRefused),
             "提示", MsgKind::Warning);
  return true;
}

bool TfrmMain::RefuseForeignFolders(const std::vector<std::string>& folders,
                                    const std::string& retry, const std::string& mountsBelow) {
  for (const std::string& folder : folders)
    if (ForeignFolder foreign = FirstForeignFolder(folder, ctx_.AppPath(), mountsBelow);
        foreign && foreign.standing != FolderStanding::NotAFolder) {
      SayForeignFolder(foreign, retry);
      return true;
    }
  return false;
}

bool TfrmMain::RefuseNotOwnFolder(const std::string& folder, const std::string& retry) {
  const ForeignFolder foreign = FirstForeignFolder(folder, ctx_.AppPath(), ctx_.AppPath());
  if (foreign) SayForeignFolder(foreign, retry);
  return bool(foreign);
}

bool TfrmMain::RefuseNotOwnFile(const std::string& file, const std::string& retry) {
  const ForeignFile foreign = ForeignFileAt(file);
  if (foreign) SayForeignFile(foreign, retry);
  return bool(foreign);
}

bool TfrmMain::RefuseNotOwnBidProjectPlace(const std::string& bidProject,
                                           const std::string& retry) {
  return RefuseNotOwnFolder(fs::path(bidProject).parent_path().string() + "/", retry) ||
         RefuseNotOwnFile(bidProject, retry);
}

bool TfrmMain::BidProjectPlaceIsOwn(const std::string& bidProject) const {
  const std::string folder = fs::path(bidProject).parent_path().string() + "/";
  return !FirstForeignFolder(folder, ctx_.AppPath(), ctx_.AppPath()) && !ForeignFileAt(bidProject);
}

void TfrmMain::SayForeignFile(const ForeignFile& foreign, const std::string& retry) {
  LogLine(ctx_, "refused: " + foreign.path + " is not a file of the program's own");
  io_.Inform(ForeignFileText(foreign, "TENDERLOOM_HOME", retry), "提示", MsgKind::Warning);
}

void TfrmMain::SayForeignFolder(const ForeignFolder& foreign, const std::string& retry) {
  LogLine(ctx_, "refused: " + foreign.path + " is not a folder of the program's own");
  io_.Inform(ForeignFolderText(foreign, "TENDERLOOM_HOME", retry), "提示", MsgKind::Warning);
}

bool TfrmMain::UnpackChosenDocument(const std::string& chosen, const std::string& e,
                                    std::string& F) {
  if (ctx_.setInfo.TenderSide) {
    if (e == ".zbs")
      return OpenPackage(chosen, ctx_.WorkDir() + "招标文件/", ctx_.AppPath() + "招标文件/", F);
  } else if (IsTenderPlatformDocument(e) || e == ".tbs") {
    const std::string folder = ctx_.WorkDir() + "投标文件/";
    // What an earlier open left goes (a link there goes itself, never what it leads to); a
    // folder of another user's or a mount stays as it is and is refused below.
    DeleteFolderTree(ctx_, folder);
    if (e == ".tbs") return OpenPackage(chosen, folder, ctx_.AppPath() + "投标文件/", F);
    if (ForeignFolder foreign;
        !ReadyOwnFolder(folder, ctx_.AppPath(), ctx_.WorkDir(), &foreign, nullptr, true)) {
      if (foreign) SayForeignFolder(foreign, "打开");
      return false;
    }
    return OpenPlatformDocument(chosen, folder, F);
  }
  if (e == ".LH") return true;
  io_.Inform("不能打开此文件！", "提示", MsgKind::Warning);
  return false;
}

bool TfrmMain::RefusePackage(const std::string& chosen, const std::string& folder,
                             const std::string& why, const std::string& logged) {
  // A refused package says why and leaves nothing of itself in the work folder: neither its
  // copy nor what was unpacked of it.
  LogLine(ctx_, "open " + chosen + ": " + logged);
  ClearFolder(ctx_, folder);
  ctx_.PackagePDFPath.clear();
  io_.Inform(why, "提示", MsgKind::Warning);
  return false;
}

bool TfrmMain::ReadyPackageFolder(const std::string& chosen, const std::string& folder) {
  std::string error;
  const std::string packageName = fs::path(chosen).filename().string();
  // Made the user's alone (0700) and emptied only when it is the program's own at this moment:
  // through a link, in another user's folder or a folder of the user's bound there, nothing is
  // made, re-moded, emptied or filled.
  if (ForeignFolder foreign;
      !ReadyOwnFolder(folder, ctx_.AppPath(), ctx_.WorkDir(), &foreign, &error, true)) {
    // A file in the folder's way is the disk's refusal, said below as such.
    if (foreign && foreign.standing != FolderStanding::NotAFolder) {
      LogLine(ctx_, "open " + chosen + ": " + error);
      SayForeignFolder(foreign, "打开");
      return false;
    }
    const int e = errno;
    // A folder that is there could not be made the user's alone: not "could not be made".
    const std::string what = StandingOf(folder) == FolderStanding::Own
                                 ? "文件夹“" + folder + "”已存在，但不能设为只有本用户可以访问"
                                 : "不能建立文件夹“" + folder + "”";
    return RefusePackage(chosen, folder, "不能打开此文件！\n" + what + RefusedEnding(e, folder),
                         error);
  }
  if (WalkFailure stayed; !ClearFolder(ctx_, folder, &error, &stayed)) {
    // What stayed is named as the work folder's emptying names it.
    UnpackWriteFailure notEmptied;
    notEmptied.errnum = stayed ? stayed.errnum : EIO;
    notEmptied.notEmptied = fs::path(folder).parent_path().filename().string();
    return RefusePackage(
        chosen, folder,
        "不能打开此文件！\n" + UnpackWriteFailedText(packageName, notEmptied, "打开"), error);
  }
  return true;
}

bool TfrmMain::UnpackPackageCopy(const std::string& chosen, const std::string& folder) {
  std::string error;
  const std::string packageName = fs::path(chosen).filename().string();
  const std::string copy = folder + packageName;
  int copyErrno = 0;
  if (!CopyFilePrivate(chosen, copy, &error, &copyErrno))
    return RefusePackage(chosen, folder,
                         "不能打开此文件！\n无法将“" + ShownFileName(packageName) +
                             "”复制到工作目录" + RefusedEnding(copyErrno, folder),
                         error);
  UnpackRefusal refusal;
  UnpackWriteFailure notWritten;
  if (UnzipFileCapped(ctx_.zipSignatures, copy, folder, PackagePassword(ctx_),
                      {PackageMaxUnpackedSize(ctx_), ContainerKind::Package}, &error, &refusal,
                      &notWritten))
    return true;
  // A disk that did not take the package is said as such; the package is blamed only when it
  // is its own fault.
  return RefusePackage(
      chosen, folder,
      refusal      ? UnpackRefusalMessage(packageName, refusal)
      : notWritten ? "不能打开此文件！\n" + UnpackWriteFailedText(packageName, notWritten, "打开")
                   : "不能打开此文件！\n“" + ShownFileName(packageName) +
                         "”无法解压：不是工程包、密码不符或文件已损坏。",
      error);
}

bool TfrmMain::ReadPackageManifest(const std::string& chosen, const std::string& folder,
                                   std::string& F) {
  std::error_code ec;
  std::string error;
  const std::string packageName = fs::path(chosen).filename().string();
  TBusConf conf;
  if (!conf.Load(folder + "BusConf.xml", &error)) {
    // The attribute bound words its own refusal (it names the file); anything else is a
    // manifest that is missing or not XML.
    const bool bound = error.rfind("不能读取文件", 0) == 0;
    return RefusePackage(chosen, folder,
                         bound ? "不能打开此文件！\n" + error
                               : "不能打开此文件！\n“" + packageName +
                                     "”中没有可用的BusConf.xml。",
                         error);
  }
  const std::string name = BusConfProjectFileName(conf);
  const std::string pdf = BusConfPdfFileName(conf);
  ctx_.PackagePDFPath = pdf.empty() ? std::string() : folder + pdf;
  if (name.empty() || !fs::is_regular_file(folder + name, ec))
    return RefusePackage(chosen, folder,
                         "不能打开此文件！\n“" + packageName + "”中没有BusConf.xml所列的工程文件。",
                         "the manifest names no project file that the package holds");
  F = folder + name;
  return true;
}

bool TfrmMain::KeepPackageMember(const std::string& folder, const std::string& keepFolder,
                                 const std::string& F) {
  std::string error;
  const std::string name = fs::path(F).filename().string();
  if (ForeignFolder foreign;
      !ReadyOwnFolder(keepFolder, ctx_.AppPath(), ctx_.AppPath(), &foreign, &error)) {
    if (foreign) {
      ClearFolder(ctx_, folder);
      ctx_.PackagePDFPath.clear();
      SayForeignFolder(foreign, "打开");
      return false;
    }
  } else if (ForeignFile notOurs = ForeignFileAt(keepFolder + name)) {
    // A link or another user's file under the project file's name there is not the program's
    // copy: the copy would go through it.
    ClearFolder(ctx_, folder);
    ctx_.PackagePDFPath.clear();
    SayForeignFile(notOurs, "打开");
    return false;
  } else {
    CopyWritable(F, keepFolder + name);
  }
  return true;
}

bool TfrmMain::OpenPackage(const std::string& chosen, const std::string& folder,
                           const std::string& keepFolder, std::string& F) {
  // Nothing of an earlier package may stand in for a part this one lacks (its manifest, its
  // project file, its PDF): the folder starts empty and the PDF is known only once read.
  ctx_.PackagePDFPath.clear();
  if (!ReadyPackageFolder(chosen, folder) || !UnpackPackageCopy(chosen, folder) ||
      !ReadPackageManifest(chosen, folder, F))
    return false;
  // A project file lands where the side keeps its projects: that copy waits until the user has
  // been asked about a saved project of its name there (N_OpenPrjClick).
  return FileExtension(F) == ".LH" || KeepPackageMember(folder, keepFolder, F);
}

bool TfrmMain::OpenPlatformDocument(const std::string& chosen, const std::string& folder,
                                    std::string& F) {
  std::error_code ec;
  const std::string copy = folder + fs::path(chosen).filename().string();
  CopyWritable(chosen, copy);
  ctx_.OpenedFilePath = copy;
  TBaseZbFile doc(io_, ctx_.WorkDir(), options_.edfLibraryPath);
  doc.OpenDocument(chosen);
  doc.GetStream("summary", folder + kSummaryFileName);
  F = doc.GetStream("BUSINESS_LH", folder + FileStem(chosen) + ".LH");
  if (doc.LibraryLoaded()) {
    TBusConf conf;
    const std::string busConf = ctx_.AppPath() + "BusConf.xml";
    std::string error;
    if (conf.Load(busConf, &error)) {
      conf.SetRootAttr("prjversion", doc.GetDocumentAdditionalVersion());
      conf.SetRootAttr("prjid", doc.GetDocumentIdentifier());
      conf.SetRootAttr("prjname", doc.GetProjectName());
      if (!conf.Save(busConf, &error)) LogLine(ctx_, "BusConf.xml: " + error);
    } else {
      LogLine(ctx_, "BusConf.xml: " + error);
    }
  }
  doc.CloseDocument();
  // A stream that could not be written leaves no container to open: say so here rather
  // than let the project window fail over a name that is not a file.
  if (!fs::is_regular_file(F, ec)) {
    io_.Inform("不能打开此文件！", "提示", MsgKind::Warning);
    return false;
  }
  return true;
}

// The verify-and-decrypt wizard over a staging copy, then the container into the work folder; the user's file is never
// changed. Only a verified file opens view-only; an unsigned one (or one that could not be
// checked) opens as a plain container and is said to be unsigned in the log and status bar.
bool TfrmMain::VerifyAndUnpack(const std::string& chosen, const std::string& staging,
                               std::string& F, bool& wizardRan, std::string& note) {
  std::string container;
  KeyLibrary keys;
  keys.Load(options_.keyLibraryPath.empty() ? LibraryPathInBinaryDir(kKeyLibraryFileName)
                                            : options_.keyLibraryPath);
  KeyLibraryCrypt crypt(keys);
  const VerifyResult vr = RunVerifyWizard(this, io_, crypt, F, staging, ctx_.AppPath());
  switch (vr.outcome) {
    case VerifyOutcome::Verified:
      wizardRan = true;
      container = vr.processedFile;
      F = vr.processedFile;
      break;
    case VerifyOutcome::Unsigned:
      note = "文件未签名";
      container = staging + fs::path(F).filename().string();
      break;
    case VerifyOutcome::LibraryMissing:
      note = "未找到USBKey组件，文件未经验证";
      container = staging + fs::path(F).filename().string();
      break;
    case VerifyOutcome::Altered:
      LogLine(ctx_, "open " + chosen + ": " + vr.note);
      io_.Inform(kFileAlteredOpen, "提示", MsgKind::Warning);
      return false;
    case VerifyOutcome::StagingFailed:
      LogLine(ctx_, "open " + chosen + ": " + vr.note);
      // A staging folder that is not the program's own is named; a disk that took no copy is
      // said; the file was never looked at.
      if (vr.stagingForeign)
        SayForeignFolder(vr.stagingForeign, "打开");
      else if (vr.stagingForeignFile)
        SayForeignFile(vr.stagingForeignFile, "打开");
      else if (vr.stagingErrno)
        io_.Inform("不能打开此文件！\n无法将“" + ShownFileName(fs::path(F).filename().string()) +
                       "”复制到临时文件夹“" + staging + "”" +
                       RefusedEnding(vr.stagingErrno, staging),
                   "提示", MsgKind::Warning);
      return false;
    case VerifyOutcome::Cancelled:
      return false;
  }
  if (!vr.note.empty()) LogLine(ctx_, "open " + chosen + ": " + vr.note);
  std::string error, overCap;
  UnpackWriteFailure notWritten;
  if (!UnpackForOpen(ctx_, container, &error, &overCap, &notWritten)) {
    LogLine(ctx_, "open " + chosen + ": " + error);
    // An encrypted file that nothing here can decrypt is said to be one, one over the unpacked
    // size bound by the bound's sentence; anything else that is no project container cannot
    // be opened.
    const bool encrypted =
        vr.outcome == VerifyOutcome::LibraryMissing && LooksEncrypted(container);
    ClearFolderKeepingNotOwn(ctx_.WorkDir(), ctx_.AppPath());
    // Anything else is said by the disk that did not take it, or by what the file is: damaged,
    // or no project file at all.
    io_.Inform(encrypted ? std::string(kKeyLibraryMissingOpen) + "\n" + keys.error()
               : !overCap.empty()
                   ? overCap
                   : "不能打开此文件！\n" + UnpackFailureText(ctx_.zipSignatures, container,
                                                              fs::path(chosen).filename().string(),
                                                              notWritten, "打开"),
               "提示", MsgKind::Warning);
    return false;
  }
  return true;
}

bool TfrmMain::FileVersionAllowsOpen(bool bidProjectFile) {
  // The version of the program that wrote the file.
  TVersionInfo programVersion, fileVersion;
  const VersionVerdict verdict =
      CompareFileVersion(ctx_.AppPath() + "Version.ini", ctx_.WorkDir() + "Version.ini",
                         &programVersion, &fileVersion);
  if (verdict == VersionVerdict::Incompatible) {
    ShowVersionNotice(this, programVersion, fileVersion, 0);
    // Nothing of a refused file stays behind; what is not the program's stays as it was.
    ClearFolderKeepingNotOwn(ctx_.WorkDir(), ctx_.AppPath());
    return false;
  }
  if (verdict == VersionVerdict::UpdateAdvised)
    ShowVersionNotice(this, programVersion, fileVersion, 1);

  // The bid package edition opens a project file only with the tender file's data.
  if (bidProjectFile) {
    if (!UpdateBusConfFromVersionIni()) {
      ClearFolder(ctx_, ctx_.AppPath() + "我的工程/");
      io_.Inform("未读取到版本号或工程名称，不能打开此文件！", "提示", MsgKind::Warning);
      return false;
    }
    CopyVersionIniToProgram();
  }
  return true;
}

bool TfrmMain::ReadyToOpen(const std::string& sideFolder, const std::string& staging) {
  if (ProjectWindow()) {
    io_.Inform(kOneProjectOnly, "提示", MsgKind::Warning);
    return false;
  }
  if (RefuseAsGuest()) return false;
  // The open empties the work folder and its side folders and stages in TempDir/: none of them
  // may be a link, another user's folder or a file, nor TempDir/ a folder of the user's bound
  // there (the staging copy would stay in it).
  if (RefuseForeignFolders({ctx_.TempDir(), ctx_.WorkDir() + "招标文件/",
                            ctx_.WorkDir() + "投标文件/"},
                           "打开") ||
      RefuseForeignFolders({staging}, "打开", ctx_.AppPath()))
    return false;
  std::error_code ec;
  fs::create_directories(sideFolder, ec);
  return true;
}

bool TfrmMain::UnpackChosenFile(OpenRoad& road, const std::string& staging) {
  const bool tender = ctx_.setInfo.TenderSide;
  const bool package = ctx_.settings.FileToZBS;
  // Packages and platform documents are unpacked into the work folder's side folder first.
  if (package && !UnpackChosenDocument(road.chosen, road.ext, road.F)) return false;
  // Signed or encrypted files are verified and decrypted; the container is unpacked.
  if (!road.F.empty() &&
      !VerifyAndUnpack(road.chosen, staging, road.F, road.wizardRan, road.note))
    return false;
  // A file written by a program this one cannot read is refused.
  return FileVersionAllowsOpen(package && !tender && road.ext == ".LH");
}

TfrmMain::OpenStep TfrmMain::ChooseOverSavedProject(OpenRoad& road) {
  // The bid project this file opens as. A saved one is the bidder's work (typed prices and
  // more): the copy below, or the first save of a platform document, would replace it, so the
  // user chooses first. For a tender file the default opens the saved bid project and changes
  // nothing; a supplement is applied to the saved bid work by default and never replaces it.
  // On the tender side a package's project file is kept in 招标文件/ under its name, where the
  // user's saved project of that name may hold later work than the package.
  const bool tender = ctx_.setInfo.TenderSide;
  road.bidProject =
      tender ? std::string() : ctx_.AppPath() + "投标文件/" + FileStem(road.F) + ".LH";
  road.tenderPackage = tender && ctx_.settings.FileToZBS && road.ext == ".zbs" &&
                       FileExtension(road.F) == ".LH";
  road.kept = road.tenderPackage
                  ? ctx_.AppPath() + "招标文件/" + fs::path(road.F).filename().string()
                  : road.bidProject;
  road.supplement = !tender && !road.F.empty() && UnpackedProjectIsSupplement(ctx_);
  auto openSaved = [&] {
    if (!UnpackSavedBidProject(road.kept, tender ? "工程" : "投标工程")) return OpenStep::Stop;
    road.F = road.kept;
    road.openedSaved = true;
    return OpenStep::Go;
  };
  if (road.tenderPackage) {
    switch (ChooseOverSavedTenderProject(road.kept, road.F, road.chosen)) {
      case TenderProjectChoice::TakePlace: return OpenStep::Go;
      case TenderProjectChoice::OpenSaved: return openSaved();
      case TenderProjectChoice::LeaveSaved: road.savedLeftAlone = true; return OpenStep::Go;
      case TenderProjectChoice::Cancel: return OpenStep::Cancelled;
    }
  }
  if (tender || road.F.empty()) return OpenStep::Go;
  switch (ChooseOverSavedBidProject(road.bidProject, road.F, road.chosen, road.supplement)) {
    case SavedBidRoad::OpenChosen: return OpenStep::Go;
    case SavedBidRoad::MergeIntoSaved: road.mergeFrom = road.bidProject; return OpenStep::Go;
    case SavedBidRoad::OpenSaved: return openSaved();
    case SavedBidRoad::Cancel: break;
  }
  return OpenStep::Cancelled;
}

bool TfrmMain::OpenChosenProject(OpenRoad& road) {
  // The supplement's password, once given, opens the saved bid project too when the merge
  // fails.
  const std::string supplementDigest =
      road.mergeFrom.empty() ? std::string() : UnpackedProjectPasswordDigest(ctx_);
  bool mergeFailed = false;
  if (!road.F.empty() && OpenProjectChild(nullptr, road.F, road.mergeFrom, &mergeFailed))
    return true;
  // A supplement whose merge brought nothing in leaves the saved bid project as it was: that is
  // what opens instead, without asking again for the password the user has just given.
  if (!mergeFailed || !UnpackSavedBidProject(road.bidProject, "投标工程")) return false;
  road.F = road.bidProject;
  road.openedSaved = true;
  return OpenProjectChild(nullptr, road.F, {}, nullptr, supplementDigest);
}

void TfrmMain::PlaceOpenedProjectFile(const OpenRoad& road) {
  TProjectSession& s = ProjectWindow()->Session();
  s.OpenedFile = road.openedSaved ? road.F : road.chosen;
  if (ctx_.setInfo.TenderSide) {
    if (road.tenderPackage && !road.openedSaved) {
      // The project file is the copy in 招标文件/, which lasts (the work folder's goes at the next
      // 打开); left alone, the saved project keeps its place and the first save asks for a name.
      // Judged again at the copy: the question before it gave time to put something there.
      const bool copied = !road.savedLeftAlone && BidProjectPlaceIsOwn(road.kept) &&
                          CopyWritable(road.F, road.kept);
      s.MoveProjectFile(road.savedLeftAlone ? std::string() : road.kept,
                        road.savedLeftAlone || copied);
    }
    SetCommandState(1, 0);
    return;
  }
  if (road.bidProject != road.F) {
    // The merged project reaches the saved bid project only when the user saves it.
    // Judged again at the copy: the questions before it gave time to put something there.
    const bool copied = !IsTenderPlatformDocument(road.ext) && road.mergeFrom.empty() &&
                        BidProjectPlaceIsOwn(road.bidProject) &&
                        CopyWritable(road.F, road.bidProject);
    s.MoveProjectFile(road.bidProject, copied);
  }
  // A project file is the bid project the bidder prices, also the saved one opened in place
  // of a package or a platform document: a bid file is handed out only inside its package.
  if (ctx_.settings.FileToZBS && (road.ext == ".LH" || road.openedSaved)) SetBidProject(s);
  SetCommandState(1, 1);
}

bool TfrmMain::FinishOpen(const OpenRoad& road) {
  if (road.openedSaved) {
    // The saved project is open, not the file that was chosen: it is neither the tender file
    // of this session nor view-only.
    if (road.supplement)
      io_.Inform("补充文件“" + fs::path(road.chosen).filename().string() +
                     "”的改动没有应用：已打开已保存的投标工程“" +
                     fs::path(road.bidProject).filename().string() + "”，它保持不变。",
                 "提示", MsgKind::Warning);
    return true;
  }
  // The tender file is the one the user chose: a staging copy is gone once the open ends.
  const std::string chosenExt = FileExtension(road.chosen);
  if (IsRegionalEdition(ctx_.setInfo) ? chosenExt == ".招标文件" : SameText(chosenExt, ".LHZ"))
    tenderFilePath_ = road.chosen;
  if (road.wizardRan) SetCommandState(1, 3);
  if (road.note.empty() || road.wizardRan) return true;
  ShowStatusText();
  if (QLabel* panel = StatusPanel(2))
    panel->setText(panel->text() + QString::fromStdString("  " + road.note));
  return false;
}

void TfrmMain::N_OpenPrjClick() {
  const std::string sideFolder =
      ctx_.AppPath() + (ctx_.setInfo.TenderSide ? "招标文件/" : "投标文件/");
  const std::string staging = ctx_.AppPath() + "TempDir/";
  if (!ReadyToOpen(sideFolder, staging)) return;

  // The staging folder goes on every way out (only the program's own: a link or another user's
  // folder put there since is left as it is, and so is a file there the open refused to copy
  // over); only a completed or cancelled open refreshes the status text.
  bool refreshStatus = false;
  struct Finally {
    TfrmMain* w;
    const std::string& staging;
    bool& refresh;
    ~Finally() {
      RemoveStagingFolder(staging, w->ctx_.AppPath());
      if (refresh) w->ShowStatusText();
    }
  } finally{this, staging, refreshStatus};

  OpenRoad road;
  road.chosen = sideFolder;
  std::error_code ec;
  if (!io_.ChooseOpenFile("", OpenProjectFilter(ctx_.settings, ctx_.setInfo), road.chosen) ||
      !fs::is_regular_file(road.chosen, ec)) {
    refreshStatus = true;
    return;
  }
  road.F = road.chosen;
  road.ext = FileExtension(road.chosen);
  if (!UnpackChosenFile(road, staging)) return;
  switch (ChooseOverSavedProject(road)) {
    case OpenStep::Go:
      break;
    case OpenStep::Stop:
      return;
    case OpenStep::Cancelled:
      ClearFolderKeepingNotOwn(ctx_.WorkDir(), ctx_.AppPath());
      refreshStatus = true;
      return;
  }
  // The project window over the unpacked project.
  if (!OpenChosenProject(road)) {
    refreshStatus = true;
    return;
  }
  PlaceOpenedProjectFile(road);
  refreshStatus = FinishOpen(road);
}

TfrmMain::SavedBidRoad TfrmMain::ChooseOverSavedBidProject(const std::string& T,
                                                          const std::string& F,
                                                          const std::string& chosen,
                                                          bool supplement) {
  // The bid project lives in the program's 投标文件/, judged now: through a link, in another
  // user's folder or on a mount there, what lies under its name is not the saved bid work, and
  // nothing is written there; nor is a link or another user's file under its name.
  if (RefuseNotOwnBidProjectPlace(T, "打开")) return SavedBidRoad::Cancel;
  if (T == F) return SavedBidRoad::OpenChosen;
  if (supplement && SavedBidProjectDiffers(T, F)) {
    switch (AskHowToOpenSupplement(T, chosen)) {
      case SupplementChoice::Apply:
        return SavedBidRoad::MergeIntoSaved;
      case SupplementChoice::OpenSaved:
        return SavedBidRoad::OpenSaved;
      case SupplementChoice::Cancel:
        return SavedBidRoad::Cancel;
    }
  }
  switch (AskBeforeReplacingBidProject(T, F, chosen)) {
    case BidProjectChoice::Replace:
      return SavedBidRoad::OpenChosen;
    case BidProjectChoice::OpenSaved:
      return SavedBidRoad::OpenSaved;
    case BidProjectChoice::Cancel:
      break;
  }
  return SavedBidRoad::Cancel;
}

bool TfrmMain::SavedBidProjectDiffers(const std::string& bidProject, const std::string& source) {
  std::error_code ec;
  if (!fs::is_regular_file(bidProject, ec)) return false;
  // The same bytes: nothing of the saved project would be lost.
  return !FilesHoldTheSame(bidProject, source);
}

namespace {
std::string SavedBidWorkText(const std::string& bidName) {
  return "投标文件夹中已有投标工程“" + bidName +
         "”，其中保存着此工程已做的投标工作（如录入的报价）。\n\n";
}
}  // namespace

TfrmMain::BidProjectChoice TfrmMain::AskBeforeReplacingBidProject(const std::string& bidProject,
                                                                  const std::string& source,
                                                                  const std::string& shown) {
  if (!SavedBidProjectDiffers(bidProject, source)) return BidProjectChoice::Replace;
  const std::string bidName = fs::path(bidProject).filename().string();
  const std::string shownName = fs::path(shown).filename().string();
  const std::string text = SavedBidWorkText(bidName) + "选“是”：打开已保存的投标工程“" + bidName +
                           "”，它保持不变（推荐）；\n"
                           "选“否”：用“" +
                           shownName + "”重新建立投标工程，已保存的投标工程“" + bidName +
                           "”将被替换，其中的投标工作会丢失；\n"
                           "选“取消”：不打开。";
  switch (io_.AskYesNoCancel(text, "提示")) {
    case Answer::Yes: return BidProjectChoice::OpenSaved;
    case Answer::No: return BidProjectChoice::Replace;
    default: return BidProjectChoice::Cancel;
  }
}

TfrmMain::SupplementChoice TfrmMain::AskHowToOpenSupplement(const std::string& bidProject,
                                                            const std::string& shown) {
  const std::string bidName = fs::path(bidProject).filename().string();
  const std::string shownName = fs::path(shown).filename().string();
  const std::string text = SavedBidWorkText(bidName) + "选“是”：把补充文件“" + shownName +
                           "”的改动应用到投标工程“" + bidName +
                           "”上，已做的投标工作保留，保存后写入“" + bidName +
                           "”（推荐）；\n"
                           "选“否”：打开已保存的投标工程“" +
                           bidName +
                           "”，它保持不变，补充文件的改动不应用；\n"
                           "选“取消”：不打开。";
  switch (io_.AskYesNoCancel(text, "提示")) {
    case Answer::Yes:
      return SupplementChoice::Apply;
    case Answer::No:
      return SupplementChoice::OpenSaved;
    default:
      return SupplementChoice::Cancel;
  }
}

TfrmMain::TenderProjectChoice TfrmMain::ChooseOverSavedTenderProject(
    const std::string& saved, const std::string& F, const std::string& chosen) {
  // Judged now, as the bid side judges its bid project's place: through a link, in another
  // user's folder or on a mount there, what lies under the name is not the user's saved project.
  if (RefuseNotOwnBidProjectPlace(saved, "打开")) return TenderProjectChoice::Cancel;
  if (!SavedBidProjectDiffers(saved, F)) return TenderProjectChoice::TakePlace;
  const std::string savedName = fs::path(saved).filename().string();
  const std::string shownName = fs::path(chosen).filename().string();
  const std::string text = "招标文件夹中已有工程“" + savedName + "”，它与文件包“" + shownName +
                           "”中的工程不同，其中可能保存着此工程后来所做的工作。\n\n"
                           "选“是”：打开已保存的工程“" + savedName +
                           "”，它保持不变（推荐）；\n"
                           "选“否”：打开文件包中的工程，已保存的工程“" + savedName +
                           "”也保持不变，保存时另选文件名；\n"
                           "选“取消”：不打开。";
  switch (io_.AskYesNoCancel(text, "提示")) {
    case Answer::Yes: return TenderProjectChoice::OpenSaved;
    case Answer::No: return TenderProjectChoice::LeaveSaved;
    default: return TenderProjectChoice::Cancel;
  }
}

bool TfrmMain::UnpackSavedBidProject(const std::string& bidProject, const std::string& what) {
  std::string error, overCap;
  UnpackWriteFailure notWritten;
  if (UnpackForOpen(ctx_, bidProject, &error, &overCap, &notWritten)) return true;
  if (TLogHelper* l = ctx_.AppLog()) l->Log("open " + bidProject + ": " + error);
  ClearFolderKeepingNotOwn(ctx_.WorkDir(), ctx_.AppPath());
  const std::string name = fs::path(bidProject).filename().string();
  io_.Inform("不能打开" + what + "“" + ShownFileName(name) + "”！\n" +
                 (overCap.empty()
                      ? UnpackFailureText(ctx_.zipSignatures, bidProject, name, notWritten, "打开")
                      : overCap),
             "提示", MsgKind::Warning);
  return false;
}

bool TfrmMain::UpdateBusConfFromVersionIni() {
  IniFile version(ctx_.WorkDir() + "Version.ini");
  if (auto found = FindFileNoCase(ctx_.WorkDir(), "Version.ini")) version = IniFile(*found);
  const std::string v = version.ReadString("ZBFileInfo", "Version", "");
  const std::string name = version.ReadString("ZBFileInfo", "ProjectName", "");
  const std::string id = version.ReadString("ZBFileInfo", "ProjectID", "");
  TBusConf conf;
  const std::string path = ctx_.AppPath() + "BusConf.xml";
  std::string error;
  if (conf.Load(path, &error)) {
    conf.SetRootAttr("prjversion", v);
    conf.SetRootAttr("prjid", id);
    conf.SetRootAttr("prjname", name);
    if (!conf.Save(path, &error))
      if (TLogHelper* l = ctx_.AppLog()) l->Log("BusConf.xml: " + error);
  }
  return !v.empty() && !name.empty();
}

void TfrmMain::CopyVersionIniToProgram() {
  auto found = FindFileNoCase(ctx_.WorkDir(), "Version.ini");
  if (!found) return;
  const std::string target = ctx_.AppPath() + "Version.ini";
  // What lies at the program's place through a link, in another user's name or bound there is
  // not the program's file: it is neither read nor written.
  if (const PlaceRefusal refused = JudgeOwnPlace(target, ctx_.AppPath(), ctx_.AppPath())) {
    if (TLogHelper* log = ctx_.AppLog())
      log->Log("Version.ini not copied: " + refused.Text("TENDERLOOM_HOME", "打开"));
    return;
  }
  std::string data;
  if (!ReadWholeFile(*found, data)) return;
  // The opened file's Version.ini comes from another party; the update address the program
  // opens stays the installation's own. The copy is made whole in memory and written once, and
  // not at all when the program's file holds it already.
  IniFile copy(target);
  const bool hadUrl = copy.ValueExists("Update", "URL");
  const std::string url = copy.ReadString("Update", "URL", "");
  copy.LoadBytes(data);
  std::string error;
  bool written = false;
  if (copy.ValueExists("Update", "URL") == hadUrl && copy.ReadString("Update", "URL", "") == url) {
    if (!WriteFileIfChanged(target, data, &written, &error) && ctx_.AppLog())
      ctx_.AppLog()->Log("Version.ini not copied: " + error);
    return;
  }
  if (hadUrl)
    copy.WriteString("Update", "URL", url);
  else
    copy.DeleteKey("Update", "URL");
  if (!copy.UpdateFile(&error) && ctx_.AppLog())
    ctx_.AppLog()->Log("Version.ini not copied: " + error);
}

void TfrmMain::N_ClosePrjClick() {
  if (TFrmChild* w = ProjectWindow())
    if (QWidget* sub = w->parentWidget()) sub->close();
}

}  // namespace tl
