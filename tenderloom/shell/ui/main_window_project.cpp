// The main window's project commands: new project, open a project file and close the project
// window. Only one project window is open at a time.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/shell/ui/frm_child.h"
#include "tenderloom/shell/ui/frm_new_prj.h"
#include "tenderloom/shell/ui/main_window.h"

namespace tl {

namespace fs = std::filesystem;

namespace {
constexpr const char* kOneProjectOnly = "只能对一个工程进行操作！";
constexpr const char* kProjectFileFilter =
    "LH文件（*.LH;*.LHZ;*.LHB;*.LHT）|*.LH;*.LHZ;*.LHB;*.LHT";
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

bool TfrmMain::OpenProjectChild(TPrjAttri* attri, const std::string& fileName) {
  std::unique_ptr<TFrmChild> child = TFrmChild::Open(ctx_, io_, attri, fileName, "");
  if (!child) return false;
  TFrmChild* w = child.release();  // owned by its sub-window from here on
  w->SaveServices.ProgressMarks = [this](int marks) { ShowProgressMarks(marks); };
  w->ColumnSettings = [this] { nRowSetClick(); };
  w->CommandState = [this](int state, int side) { SetCommandState(state, side); };
  w->OnClosed = [this] {
    // No project any more: the tender side only once its last window is gone.
    const bool tender = ctx_.setInfo.TenderSide;
    if (!tender || mdi_->subWindowList().size() <= 1) SetCommandState(0, tender ? 0 : 1);
  };
  w->ShowIn(*mdi_);
  return true;
}

void TfrmMain::N_NewPrjClick() {
  if (!ctx_.setInfo.TenderSide) return;  // the bid edition makes no new projects
  if (ProjectWindow()) {
    ShowInfo(io_, kOneProjectOnly);
    return;
  }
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

void TfrmMain::N_OpenPrjClick() {
  if (ProjectWindow()) {
    ShowInfo(io_, kOneProjectOnly);
    return;
  }
  const bool tender = ctx_.setInfo.TenderSide;
  const std::string folder = ctx_.AppPath() + (tender ? "招标文件/" : "投标文件/");
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string file = folder;
  if (!io_.ChooseOpenFile("", kProjectFileFilter, file)) return;
  if (!fs::is_regular_file(file, ec)) return;
  // The project is unpacked into the work folder; the verify-and-decrypt wizard and the
  // version check of the file are not part of this build.
  // The work folder is emptied first, so the project opened is this file's and no other's.
  std::string error;
  if (!UnpackProjectFile(ctx_, file, &error)) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("open " + file + ": " + error);
    ShowInfo(io_, "不能打开此文件！");
    return;
  }
  if (!OpenProjectChild(nullptr, file)) return;
  if (tender) {
    SetCommandState(1, 0);
  } else {
    const std::string target =
        ctx_.AppPath() + "投标文件/" + fs::path(file).stem().string() + ".LH";
    if (target != file) {
      ProjectWindow()->Session().ProjectFileName = target;
      fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    }
    SetCommandState(1, 1);
  }
  if (SameText(fs::path(file).extension().string(), ".LHZ")) tenderFilePath_ = file;
  ShowStatusText();
}

void TfrmMain::N_ClosePrjClick() {
  if (TFrmChild* w = ProjectWindow())
    if (QWidget* sub = w->parentWidget()) sub->close();
}

}  // namespace tl
