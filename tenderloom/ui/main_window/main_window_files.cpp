// The main window's file commands: 导入标书 (N_1), 导出标书 (ExportDZBS), generate the tender,
// supplement, change or bid file (Btn_ToFile) with the package edition's manifest and package,
// 刻录 (N_WriteData, TB_WriteData) and 浏览PDF (btn_PDF).
#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/burn/burn_rules.h"
#include "tenderloom/burn/disc_burner.h"
#include "tenderloom/burn/ui/frm_rwdvd.h"
#include "tenderloom/projectfiles/ui/frm_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/print_all.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/bus_conf.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/container_fault.h"
#include "tenderloom/project/engine_pre_output_check.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/fee_rates.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/package_member.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/shell/set_info.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// The value of a project-information row by its variable ("Prj_ProjectName").
std::string InfoValue(TProjectSession& s, const char* variable) {
  TreeList* info = s.Grid("TreeList_ProjectInfo");
  if (!info) return {};
  const int var = info->FindColumnByCaption("变量");
  const int content = info->FindColumnByCaption("内容");
  if (var < 0 || content < 0) return {};
  TreeListNode* n = FindNodeByText(*info, size_t(var), variable);
  return n ? n->Text(size_t(content)) : std::string();
}

// The package was not written: why, then which document.
std::string PackageNotWrittenText(const std::string& document, const std::string& why) {
  return why + "\n" + document + "未生成。";
}

// The first place the generation of `chosen` would write that is not the program's own (a link,
// another user's file, a file bound there, a folder of that kind on the way): every file the
// save writes in the work folder, and in the package edition the package's PDF (once `chosen` is
// known), the dated copy of the explanation the reports print and the manifest template. Judged
// before any work is done: a generation that cannot finish prints nothing and saves nothing.
PlaceRefusal RefusedGenerationPlace(AppContext& ctx, const TProjectSession& s,
                                    const std::string& chosen, bool package) {
  std::vector<std::string> places = SavePlaces(s);
  // And what the container takes in as it stands (the save judges it again before packing).
  for (const ZipMember& m : ProjectMembers(s.ProjectName, s.WorkDir()))
    places.push_back(m.diskPath);
  if (package) {
    if (!chosen.empty()) places.push_back(reports::PackagePdfPath(ctx.WorkDir(), chosen));
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    places.push_back(
        reports::DatedPdfPath(ctx.WorkDir(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    places.push_back(ctx.AppPath() + "BusConf.xml");
  }
  for (const std::string& place : places)
    if (PlaceRefusal r = JudgeOwnPlace(place, ctx.AppPath())) return r;
  return {};
}

}  // namespace

void TfrmMain::ConnectFileCommands() {
  const std::pair<const char*, void (TfrmMain::*)()> commands[] = {
      {"N_1", &TfrmMain::N_1Click},
      {"ExportDZBS", &TfrmMain::ExportDZBSClick},
      {"Btn_ToFile", &TfrmMain::Btn_ToFileClick},
      {"N_WriteData", &TfrmMain::N_WriteDataClick},
      {"TB_WriteData", &TfrmMain::N_WriteDataClick},
      {"btn_PDF", &TfrmMain::btn_PDFClick}};
  for (const auto& [name, slot] : commands)
    if (QAction* a = Action(QString::fromLatin1(name))) connect(a, &QAction::triggered, this, slot);
}

// ---- 导入标书 --------------------------------------------------------------------------------

void TfrmMain::N_1Click() {
  if (ProjectWindow()) {
    io_.Inform("请关闭当前工程后，再导入标书", "提示", MsgKind::Warning);
    return;
  }
  if (RefuseAsGuest()) return;
  if (RefuseForeignFolders({ctx_.TempDir()}, "导入")) return;
  const std::string folder = ctx_.AppPath() + "投标文件/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string filter = IsRegionalEdition(ctx_.setInfo)
                                 ? "LH文件(*.LH;*.招标文件;*.投标文件)|*.LH;*.招标文件;*.投标文件"
                                 : "LH文件(*.LH)|*.LH";
  std::string F = folder;
  if (!io_.ChooseOpenFile("", filter, F) || !fs::is_regular_file(F, ec)) return;
  // The bid project is kept in the program's 投标文件/, judged now: what lies there through a
  // link, in another user's folder or on a mount is not the saved bid work, nor written over.
  if (RefuseNotOwnBidProjectPlace(folder + FileStem(F) + ".LH", "导入")) return;
  // The copy below would replace a saved bid project of the same name: the user chooses first.
  if (const std::string T = folder + FileStem(F) + ".LH"; T != F) {
    switch (AskBeforeReplacingBidProject(T, F, F)) {
      case BidProjectChoice::Replace: break;
      case BidProjectChoice::OpenSaved: F = T; break;
      case BidProjectChoice::Cancel: return;
    }
  }
  std::string error, overCap;
  UnpackWriteFailure notWritten;
  if (!UnpackProjectFile(ctx_, F, &error, &overCap, &notWritten)) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("import " + F + ": " + error);
    io_.Inform(overCap.empty()
                   ? "不能打开此文件！\n" + UnpackFailureText(ctx_.zipSignatures, F,
                                                              fs::path(F).filename().string(),
                                                              notWritten, "导入")
                   : overCap,
               "提示", MsgKind::Warning);
    return;
  }
  if (!ctx_.setInfo.TenderSide && ctx_.setInfo.Region.find("三门") != std::string::npos) {
    // ReadTenderFileInfo: the tender file's data that the bid package needs.
    IniFile version(ctx_.WorkDir() + "Version.ini");
    if (auto found = FindFileNoCase(ctx_.WorkDir(), "Version.ini")) version = IniFile(*found);
    const std::string v = version.ReadString("ZBFileInfo", "Version", "");
    const std::string name = version.ReadString("ZBFileInfo", "ProjectName", "");
    if (v.empty() || name.empty()) {
      ClearFolder(ctx_, ctx_.WorkDir());
      io_.Inform("未读取到版本号【" + v + "】和工程名称【" + name + "】，不能打开此文件！", "提示",
                 MsgKind::Warning);
      return;
    }
  }
  if (!OpenProjectChild(nullptr, F)) return;
  TProjectSession& s = ProjectWindow()->Session();
  s.OpenedFile = F;
  const std::string T = folder + FileStem(F) + ".LH";
  if (T != F)
    s.MoveProjectFile(T, BidProjectPlaceIsOwn(T) && CopyFileAtomic(F, T));
  // The package edition hands out bid files only inside packages: a project file taken in on
  // the bid side is the bid project the bidder prices, as 打开 makes it.
  if (ctx_.settings.FileToZBS && !ctx_.setInfo.TenderSide) {
    SetBidProject(s);
    ShowStatusText();
  }
  SetCommandState(1, 1);
}

// ---- 导出标书 --------------------------------------------------------------------------------

void TfrmMain::ExportDZBSClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  std::string chosen = ctx_.AppPath() + (ctx_.setInfo.TenderSide ? "招标文件/" : "投标文件/") +
                       FileStem(w->Session().ProjectFileName) + ".LH";
  if (!io_.ChooseSaveFile("", "LH文件(*.LH)|*.LH", chosen)) return;
  if (fs::path(chosen).extension().empty()) chosen += ".LH";
  // The existing file is replaced only by the complete copy at the end, never deleted first.
  if (!ReplaceConfirmed(io_, chosen)) return;
  std::error_code ec;
  if (!SaveProject(w->Session(), w->SaveServices, false, false, "", true, ".LH")) return;
  std::string error;
  int notWritten = 0;
  if (fs::equivalent(w->Session().ProjectFileName, chosen, ec) ||
      CopyFileAtomic(w->Session().ProjectFileName, chosen, &error, &notWritten)) {
    ShowInfo(io_, "导出成功");
  } else {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("export " + chosen + ": " + error);
    if (notWritten)
      io_.Inform("导出失败：" + FileNotWrittenText(chosen, notWritten, "导出"), "提示",
                 MsgKind::Warning);
    else
      io_.Inform("导出失败", "提示", MsgKind::Warning);
  }
}

// ---- generate --------------------------------------------------------------------------------

bool TfrmMain::PackBusConf(const std::string& P, const std::string& Z, std::string& why) {
  TFrmChild* w = ProjectWindow();
  if (!w) return false;
  TBusConf conf;
  const std::string busConf = ctx_.AppPath() + "BusConf.xml";
  std::string error;
  // The manifest or the package could not be made: "压缩失败！" and what failed; the details
  // go to the log.
  auto failed = [&](const std::string& what, const std::string& detail) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("BusConf " + Z + ": " + detail);
    why = "压缩失败！\n" + what;
    return false;
  };
  // The manifest is filled and saved back in place: a link, another user's file or a file bound
  // there is not the program's template, and nothing is read from it or written through it.
  if (PlaceRefusal r = JudgeOwnPlace(busConf, ctx_.AppPath()))
    return failed(r.Text("TENDERLOOM_HOME", "生成"), "BusConf.xml is not the program's own file");
  if (!conf.Load(busConf, &error))
    return failed("程序文件夹中的清单模板“BusConf.xml”无法读取。", error);
  if (ctx_.setInfo.TenderSide)
    conf.SetRootAttr("prjname", InfoValue(w->Session(), "Prj_ProjectName"));
  conf.SetRootAttr("companyname", InfoValue(w->Session(), "Prj_BidderCompany"));
  std::error_code ec;
  if (!fs::is_regular_file(P, ec)) {
    why = "工程文件“" + ShownFileName(fs::path(P).filename().string()) + "”不存在。";
    return false;
  }
  if (!conf.SetFile(0, fs::path(P).filename().string(), FileExtension(P)))
    return failed("清单模板“BusConf.xml”缺少工程文件项。", "the manifest has no first file element");
  // The batch names the PDF with ".PDF" (reports::PackagePdfPath); a file system that tells the
  // two apart must still find it, and the batch's own file comes first.
  std::string D = reports::PackagePdfPath(ctx_.WorkDir(), Z);
  if (!fs::is_regular_file(D, ec)) {
    const std::string lower = FileStem(Z) + ".pdf";
    D = FindFileNoCase(ctx_.WorkDir(), lower).value_or(ctx_.WorkDir() + lower);
  }
  if (!fs::is_regular_file(D, ec)) {
    why = "报表PDF“" + ShownFileName(fs::path(D).filename().string()) + "”不存在。";
    return false;
  }
  if (!conf.SetFile(1, fs::path(D).filename().string(), ".pdf"))
    return failed("清单模板“BusConf.xml”缺少报表PDF项。", "the manifest has no second file element");
  if (!conf.Save(busConf, &error))
    return failed("程序文件夹中的清单“BusConf.xml”无法写入。", error);
  int notWritten = 0;
  if (!PackBidFile(ctx_.zipSignatures, {P, D, busConf}, Z, PackagePassword(ctx_), this,
                   &notWritten)) {
    // The package that was there stays as it was; a disk that refused the new one says why.
    if (notWritten) {
      if (TLogHelper* log = ctx_.AppLog()) log->Log("BusConf " + Z + ": not written");
      why = "压缩失败！" + FileNotWrittenText(Z, notWritten, "生成");
      return false;
    }
    return failed("文件包“" + ShownFileName(fs::path(Z).filename().string()) + "”未能写入。",
                  "the package could not be written");
  }
  return true;
}

bool TfrmMain::SaveProjectAsWork(TProjectSession& s, uint8_t workState, TSavedMark* asSaved) {
  // The project file the user keeps is their work, never the document a generation hands out:
  // it is saved in the state the project has as that work, whatever state the generation has
  // set for its output, which the project takes again afterwards.
  TFrmChild* w = ProjectWindow();
  if (!w) return false;
  uint8_t& state = ctx_.setInfo.FileState;
  const uint8_t generated = state;
  state = workState;
  bool saved = false;
  try {
    saved = SaveProject(s, w->SaveServices, false, false, "", true, ".LH");
    if (saved && asSaved) *asSaved = s.MarkBeforeUndoable();
  } catch (...) {
    state = generated;
    throw;
  }
  state = generated;
  return saved;
}

bool TfrmMain::SaveBidProjectWithBidFile(TProjectSession& s, uint8_t stateBefore,
                                         TSavedMark* asSaved) {
  // The bid file is final: nothing typed into it can be carried back. Its project file is
  // saved first, as the bid project it still is, so that the two hold the same work and closing
  // the final state without a question loses nothing. A bid file opened again has nothing new.
  if (stateBefore != kFileStateBidProject) return true;
  return SaveProjectAsWork(s, stateBefore, asSaved);
}

bool TfrmMain::PackGeneratedProject(TProjectSession& s, const std::string& Z, std::string& why) {
  // The member is made in a folder of its own under the work folder, named as the project file
  // (the manifest names it so), and goes when the package is made or not.
  std::string folder = ctx_.WorkDir() + "package-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    const int e = errno;
    why = "压缩失败！\n不能在工作文件夹中写入文件包中的工程文件" +
          WriteRefusedEnding(UnpackWriteFailureAt(e, ctx_.WorkDir()), "生成");
    return false;
  }
  struct FolderGone {
    std::string path;
    ~FolderGone() { RemoveOwnFolder(path); }
  } gone{folder};
  const std::string member = folder + "/" + fs::path(s.ProjectFileName).filename().string();
  std::string error;
  int notWritten = 0;
  if (!WritePackageMember(ctx_.zipSignatures, s.ProjectFileName, s.ProjectName,
                          ctx_.setInfo.FileState, member, &error, &notWritten)) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("package member " + member + ": " + error);
    const std::string name = ShownFileName(fs::path(s.ProjectFileName).filename().string());
    why = "压缩失败！\n";
    why += notWritten ? "不能在工作文件夹中写入文件包中的工程文件" +
                            WriteRefusedEnding(UnpackWriteFailureAt(notWritten, folder), "生成")
                      : "工程文件“" + name + "”无法读取。";
    return false;
  }
  return PackBusConf(member, Z, why);
}

bool TfrmMain::GeneratePackage(TFrmChild& w, uint8_t workState, bool prepared, bool confirmed,
                               const std::string& chosen, const std::string& document,
                               TSavedMark& asSaved) {
  TProjectSession& s = w.Session();
  // Every report into the package's PDF first: the reports leave their outputs in the work
  // folder (the PDF, the explanation's dated copy), and the save below takes the project as it
  // then stands, so a package that cannot be made leaves the project as saved (关闭 asks
  // nothing). The PDF must hold every report: one left out would leave the document incomplete.
  std::string why;
  if (prepared && confirmed) {
    if (!BatchPrintReports)
      why = "报表输出功能不可用。";
    else if (!BatchPrintReports(w, chosen, why) && why.empty())
      why = "报表未能输出。";
  }
  // The project file is saved with the user's work as it stands, whatever comes of the rest; a
  // failed save or a refused preparation has said why. After them every way that ends without
  // the package says so, with what stopped it.
  if (!SaveProjectAsWork(s, workState, &asSaved) || !prepared || !confirmed) return false;
  if (why.empty() && !PackGeneratedProject(s, chosen, why) && why.empty()) why = "文件包未能生成。";
  if (!why.empty()) {
    io_.Inform(PackageNotWrittenText(document, why), "提示", MsgKind::Warning);
    return false;
  }
  ShowInfo(io_, "生成文件成功！");
  return true;
}

bool TfrmMain::PrepareGeneration(TProjectSession& s, TEnginePreOutputCheck& checks) {
  // A generation the checks stop offers their findings in the check-result window, where 修正
  // mends stale amounts.
  checks.ShowFindings = [this](int kind) { RunCheckCommand(uint8_t(kind)); };
  if (!ctx_.setInfo.TenderSide) return PrepareBidFile(s, checks);
  return ctx_.setInfo.FileState == kFileStateTenderProject ? PrepareTenderFile(s, checks)
                                                           : PrepareSupplementFile(s, checks);
}

bool TfrmMain::ChooseGeneratedFile(TProjectSession& s, const std::string& x, std::string& chosen) {
  const bool tender = ctx_.setInfo.TenderSide;
  const std::string folder = ctx_.AppPath() + (tender ? "招标文件/" : "投标文件/");
  std::error_code ec;
  fs::create_directories(folder, ec);
  chosen = folder + InfoValue(s, tender ? "Prj_ProjectName" : "Prj_BidderCompany") + x;
  const QAction* button = Action("Btn_ToFile");
  if (!io_.ChooseSaveFile(button ? button->text().toStdString() : std::string(),
                          "LH文件(*" + x + ")|*" + x, chosen))
    return false;
  if (fs::path(chosen).extension().empty()) chosen += x;
  return ReplaceConfirmed(io_, chosen);
}

bool TfrmMain::GeneratePlainFile(TFrmChild& w, uint8_t S0, const std::string& chosen,
                                 const std::string& x, TSavedMark& asSaved) {
  TProjectSession& s = w.Session();
  const bool tender = ctx_.setInfo.TenderSide;
  // A bid file made from the bid project saves that project into its own file too: the result
  // says so and where, beside the saved bid file.
  const bool withProject = !tender && S0 == kFileStateBidProject;
  if (!tender && !SaveBidProjectWithBidFile(s, S0, &asSaved)) return false;
  if (!SaveProject(s, w.SaveServices, !withProject, true, chosen, true, x)) return false;
  if (withProject)
    ShowInfo(io_, std::string(kMsgSaved) + "\n投标工程已同时保存到“" + s.ProjectFileName + "”。");
  return true;
}

void TfrmMain::CarryGeneratedTenderFile(const std::string& x, const std::string& chosen,
                                        const std::string& document) {
  const bool regional = IsRegionalEdition(ctx_.setInfo);
  const std::string tenderExt = regional ? ".招标文件" : ".LHZ";
  const std::string changeExt = regional ? ".变更文件" : ".LHB";
  if (x == tenderExt) tenderFilePath_ = chosen;
  std::error_code ec;
  if (x != changeExt || tenderFilePath_.empty() || !fs::is_regular_file(tenderFilePath_, ec))
    return;
  // The copy replaces the tender file whole or not at all; one that stays the earlier file must
  // not pass for the new one.
  std::string copyError;
  int copyErrno = 0;
  if (CopyFileAtomic(chosen, tenderFilePath_, &copyError, &copyErrno)) return;
  if (TLogHelper* log = ctx_.AppLog()) log->Log("copy over " + tenderFilePath_ + ": " + copyError);
  const std::string made = ShownFileName(fs::path(chosen).filename().string());
  const std::string kept = ShownFileName(fs::path(tenderFilePath_).filename().string());
  io_.Inform(document + "“" + made + "”已生成，但不能用它替换招标文件“" + kept + "”（" +
                 FileErrorText(copyErrno ? copyErrno : EIO) + "），“" + kept + "”仍是原来的文件。",
             "提示", MsgKind::Warning);
}

void TfrmMain::Btn_ToFileClick() {
  // The button's hint ("生成文件") stands in the status bar from the moment it is pointed at;
  // whichever way the command ends, the bar shows the project's state again.
  struct HintGone {
    QStatusBar* bar;
    ~HintGone() { bar->clearMessage(); }
  } hintGone{statusBar()};
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  const bool tender = ctx_.setInfo.TenderSide;
  const bool package = ctx_.settings.FileToZBS;
  QApplication::processEvents();
  uint8_t& state = ctx_.setInfo.FileState;
  const uint8_t S0 = state;
  // The state the project file is saved in as the user's work: S0, or after an earlier
  // generation in this window the work it was generated from (ProjectFileState).
  const uint8_t work = s.ProjectFileState();
  // The project as it stands before the generation writes anything, or as the generation saved
  // it into its project file. A generation that writes nothing changes nothing of the project:
  // what it wrote into the work folder is its output (a report's copy, the package's PDF) or
  // the same work (the working files of a final save, the state in their index going with the
  // next save), so a project that stands again as it was is as saved, and 关闭 asks nothing.
  TSavedMark asSaved = s.MarkBeforeUndoable();
  auto restore = [&] {
    if (state == kFileStateBidFile)
      SetBidProject(s);
    else
      state = S0;
    s.NoteUndone(asSaved);
  };
  const bool regional = IsRegionalEdition(ctx_.setInfo);
  const char* document = !tender                         ? "投标文件"
                         : S0 == kFileStateTenderProject ? "招标文件"
                         : regional                      ? "变更文件"
                                                         : "补充文件";
  // Every place the generation writes is judged before any of its work (the checks and the
  // calculation write the working copies too): a place that is not the program's stops it with
  // nothing done. The package's PDF, named after the file chosen, is judged once it is known.
  auto refused = [&](const std::string& chosen) {
    const PlaceRefusal r = RefusedGenerationPlace(ctx_, s, chosen, package);
    if (r)
      io_.Inform(PackageNotWrittenText(document, r.Text("TENDERLOOM_HOME", "生成")), "提示",
                 MsgKind::Warning);
    return bool(r);
  };
  if (refused({})) return;
  // A save the generation makes stops in its words.
  struct GeneratingBack {
    std::string& document;
    ~GeneratingBack() { document.clear(); }
  } generatingBack{s.Generating};
  s.Generating = document;
  try {
    TEnginePreOutputCheck checks;
    bool ok = PrepareGeneration(s, checks);
    const std::string x = OutputExtension(state, regional, package);
    TreeList* info = s.Grid("TreeList_ProjectInfo");
    if (!info || !RequiredInfoFilled(s, std::string(document) + "未生成", "生成")) {
      restore();
      return;
    }
    // The letter and the cover print the typed price, the summaries the computed total: a file
    // is written only when they agree or the user has chosen the total (declining writes none).
    // The calculation runs for the total only when there is a price to hold to it and the
    // checks have not just found the total (or the summary's to be what it computes).
    if (ok && !HeadlinePriceHolds(s, document, checks)) {
      w->RefreshViews();
      restore();
      return;
    }
    w->RefreshViews();
    // A refused preparation has said why; asking for a file name that will not be written
    // would only suggest otherwise (the package edition still saves the project below).
    std::string chosen;
    const bool confirmed = ok && ChooseGeneratedFile(s, x, chosen);
    if (ok && confirmed && refused(chosen)) {
      restore();
      SetCommandState(1, tender ? 0 : 1);
      ShowStatusText();
      return;
    }
    if (package)
      ok = GeneratePackage(*w, work, ok, confirmed, chosen, document, asSaved);
    else
      ok = ok && confirmed && GeneratePlainFile(*w, S0, chosen, x, asSaved);
    if (ok) CarryGeneratedTenderFile(x, chosen, document);
    // The file is handed out and the project holds its generated state; the project file stays
    // the work it was (the tender project, the bid project), whichever save writes it next.
    if (ok) s.NoteGeneratedFromWork(work, state);
    if (!ok) restore();
    SetCommandState(1, tender ? 0 : 1);
    ShowStatusText();
  } catch (...) {
    restore();
    throw;
  }
}

// ---- 刻录 ------------------------------------------------------------------------------------

void TfrmMain::N_WriteDataClick() {
  TFrmChild* w = ProjectWindow();
  if (!w) return;
  TProjectSession& s = w->Session();
  if (IsRegionalEdition(ctx_.setInfo)) {
    if (TreeList* info = s.Grid("TreeList_ProjectInfo"))
      if (auto title = FirstEmptyBidderFloat(*info, ctx_.setInfo.Region)) {
        ShowInfo(io_, BidderFloatMessage(*title));
        return;
      }
  }
  const bool tender = ctx_.setInfo.TenderSide;
  if (!tender && ctx_.setInfo.FileState == kFileStateBidProject) {
    io_.Inform("请先生成投标文件或打开投标文件!", "提示", MsgKind::Warning);
    return;
  }
  TProjectNode* root = s.Tree.Root();
  const std::string projectName = root && root->project ? root->project->ProjectName : "";
  const std::string watermark = root && root->project ? root->project->WatermarkCode : "";
  const std::string fileName = FileStem(s.ProjectFileName);

  std::string configPath = ctx_.AppPath() + "Config.ini";
  if (auto found = FindFileNoCase(ctx_.AppPath(), "Config.ini")) configPath = *found;
  const IniFile config(configPath);
  std::vector<std::string> images;
  const std::string image = config.ReadString("Burn", "ImageFile", "");
  if (!image.empty()) images.push_back(image);
  std::unique_ptr<IDiscBurner> burner =
      MakeLibBurnBurner(images, config.ReadBool("Burn", "ScanDrives", true));

  TBurnRequest request;
  request.appPath = ctx_.AppPath();
  request.stagingFolder = BurnStagingFolder(SystemDrive());
  request.tenderSide = tender;
  request.region = ctx_.setInfo.Region;
  request.caSignature = ctx_.settings.CASignature;
  request.caEncryption = ctx_.settings.CAEncryption;
  request.keyLibraryPath = options_.keyLibraryPath;
  request.sigs = &ctx_.zipSignatures;
  request.maxUnpackedSize = PackageMaxUnpackedSize(ctx_);
  request.isOriginal = &ctx_.settings.IsOriginal;
  const bool burned = ShowBurnDialog(this, io_, *burner, request, projectName, fileName,
                                     tender ? std::string() : watermark, ctx_.settings.ReadCD);
  if (burned)
    ShowInfo(io_, "刻录完成");
  else if (tender)
    ResetToTenderProject(s);
}

// ---- 浏览PDF ---------------------------------------------------------------------------------

void TfrmMain::btn_PDFClick() {
  ShowPDFReader(QString::fromStdString(ctx_.PackagePDFPath), 1, &io_, this);
}

}  // namespace tl
