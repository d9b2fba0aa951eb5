/*
 * Runs the burn dialog from choosing a device to writing one or more discs. The first show fills
 * the device list and sets up the disc ID or copies box. A click on Write checks the ID and disc,
 * then Burn goes through PrepareBurnFiles, the Joliet name check, BuildImage and StartWrite. The
 * burner calls back on its writer thread, and queued signals bring those calls to the GUI thread.
 * MCDBurnerWriteDone ejects, moves the disc ID on and may start the next copy. burning_ keeps the
 * dialog open during a write, and the exit button's caption records whether a write failed.
 */
#include "tenderloom/burn/ui/frm_rwdvd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/burn/burn_rules.h"
#include "tenderloom/burn/disc_burner.h"
#include "tenderloom/projectfiles/ui/frm_verify_file.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// This is the same text the burner sends on every failure. Its arrival replaces the exit caption
// with kCloseCaption, which later steps read as "a write failed".
constexpr const char* kWriteError = ">>> ERROR GETTING NEXT WRITABLE ADDRESS";
constexpr const char* kCloseCaption = "关闭！";

using ::tl::Q;

// The folder above the staging folder: the only place the staging routines may delete in.
std::string ManagedRoot(const std::string& staging) {
  // "/c/tenderloom/Temp/" and "/c/tenderloom/Temp" both give "/c/tenderloom/". Applied twice, the
  // result is "/c/".
  fs::path p = fs::path(staging).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.parent_path().string() + "/";
}

bool CopyInto(const std::string& file, const std::string& folder, std::string* copy) {
  *copy = folder + fs::path(file).filename().string();
  return CopyFilePrivate(file, *copy);  // the user's alone, like the staging folder
}

}  // namespace

// Builds the widgets and wires the handlers. Write stays disabled until a device is selected. The
// copies box takes at most two characters, so 1 to 99 copies, and this window filters its keys.
Tfrm_RWDVD::Tfrm_RWDVD(QWidget* parent, IUserIO& io, IDiscBurner& burner,
                       const TBurnRequest& request, std::string chosenFile, std::string projectName)
    : QDialog(parent),
      io_(io),
      burner_(burner),
      request_(request),
      chosenFile_(std::move(chosenFile)),
      projectName_(std::move(projectName)) {
  setObjectName("frm_RWDVD");
  setWindowTitle(QString::fromUtf8("数据刻录"));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* lblDevice = new QLabel(QString::fromUtf8("刻录机选择："));
  cbDevice_ = new QComboBox;
  cbDevice_->setObjectName("cbDevice");
  cbDevice_->setMinimumWidth(260);
  btnSetting_ = new QPushButton(QString::fromUtf8("设置"));
  btnSetting_->setObjectName("btnSetting");
  lblDiscId_ = new QLabel(QString::fromUtf8("光盘标识码："));
  edtDiscId_ = new QLineEdit;
  edtDiscId_->setObjectName("edtDiscId");
  lblCopies_ = new QLabel(QString::fromUtf8("刻录数量："));
  edtCopies_ = new QLineEdit(QStringLiteral("1"));
  edtCopies_->setObjectName("edtCopies");
  edtCopies_->setMaxLength(2);
  edtCopies_->installEventFilter(this);
  grid->addWidget(lblDevice, 0, 0);
  grid->addWidget(cbDevice_, 0, 1);
  grid->addWidget(btnSetting_, 0, 2);
  grid->addWidget(lblDiscId_, 1, 0);
  grid->addWidget(edtDiscId_, 1, 1, 1, 2);
  grid->addWidget(lblCopies_, 2, 0);
  grid->addWidget(edtCopies_, 2, 1);
  top->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  btnWrite_ = new QPushButton(QString::fromUtf8("刻录"));
  btnWrite_->setObjectName("btnWrite");
  btnWrite_->setEnabled(false);
  btnLocal_ = new QPushButton(QString::fromUtf8("本地刻录"));
  btnLocal_->setObjectName("BtnLocal");
  btnShowProgress_ = new QPushButton(QString::fromUtf8("隐藏刻录进度"));
  btnShowProgress_->setObjectName("btnShowProgress");
  btnExit_ = new QPushButton(QString::fromUtf8("退出"));
  btnExit_->setObjectName("btnExit");
  // No button is auto-default, so Enter in an edit box presses nothing.
  for (QPushButton* b : {btnWrite_, btnLocal_, btnShowProgress_, btnExit_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);

  pnlDetail_ = new QWidget;
  pnlDetail_->setObjectName("pnlDetail");
  auto* detail = new QVBoxLayout(pnlDetail_);
  detail->setContentsMargins(0, 0, 0, 0);
  memoLog_ = new QPlainTextEdit;
  memoLog_->setObjectName("memoLog");
  memoLog_->setReadOnly(true);
  progress_ = new QProgressBar;
  progress_->setObjectName("pbBurn");
  progress_->setRange(0, 100);
  detail->addWidget(memoLog_);
  detail->addWidget(progress_);
  top->addWidget(pnlDetail_);

  connect(cbDevice_, &QComboBox::activated, this, &Tfrm_RWDVD::cbDeviceChange);
  connect(btnWrite_, &QPushButton::clicked, this, &Tfrm_RWDVD::btnWriteClick);
  connect(btnLocal_, &QPushButton::clicked, this, &Tfrm_RWDVD::BtnLocalClick);
  connect(btnShowProgress_, &QPushButton::clicked, this, &Tfrm_RWDVD::btnShowProgressClick);
  connect(btnExit_, &QPushButton::clicked, this, &Tfrm_RWDVD::btnExitClick);
  // "设置" has no effect.
  connect(this, &Tfrm_RWDVD::debugMessage, this, &Tfrm_RWDVD::MCDBurnerDebugMessage,
          Qt::QueuedConnection);
  connect(this, &Tfrm_RWDVD::writeDone, this, &Tfrm_RWDVD::MCDBurnerWriteDone,
          Qt::QueuedConnection);
}

Tfrm_RWDVD::~Tfrm_RWDVD() = default;

void Tfrm_RWDVD::SetLocalButtonHidden(bool hidden) {
  btnLocal_->setVisible(!hidden);
}

void Tfrm_RWDVD::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FormShow runs only on the first show; a later show keeps the disc ID counter and the device
  // list.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void Tfrm_RWDVD::FormShow() {
  cbDevice_->clear();
  for (const std::string& d : burner_.Devices()) cbDevice_->addItem(Q(d));
  if (cbDevice_->count() > 0) {
    cbDevice_->setCurrentIndex(0);
    // activated is not emitted for a programmatic change, so the first device is selected by hand.
    cbDeviceChange(0);
  }
  const std::string stem = fs::path(chosenFile_).filename().string();
  if (request_.tenderSide) {
    counter_ = 1;
    // The tender side starts at 1, so "bid.zbs" gives "bid-01".
    edtDiscId_->setText(Q(DiscId(stem, counter_)));
    copiesShown_ = true;
  } else {
    lblDiscId_->hide();
    edtDiscId_->hide();
    std::string config = request_.appPath + "Config.ini";
    // A Config.ini found by case-insensitive search wins; otherwise the exact name is read.
    if (auto found = FindFileNoCase(request_.appPath, "Config.ini")) config = *found;
    // The copies box is shown only when [Other] CDAmount is exactly 1.
    copiesShown_ = IniFile(config).ReadInteger("Other", "CDAmount", 0) == 1;
  }
  lblCopies_->setVisible(copiesShown_);
  edtCopies_->setVisible(copiesShown_);
}

void Tfrm_RWDVD::cbDeviceChange(int index) {
  if (!burner_.SelectDevice(index)) return;
  cbDevice_->setToolTip(cbDevice_->itemText(index));
  btnWrite_->setEnabled(true);
}

void Tfrm_RWDVD::Post(const std::string& text) {
  memoLog_->appendPlainText(Q(text));
}

void Tfrm_RWDVD::SetProgress(int p) {
  progress_->setValue(p);
}

void Tfrm_RWDVD::btnWriteClick() {
  // Write is disabled at once so that a second click cannot start a second write. Every return
  // where nothing started enables it again.
  btnWrite_->setEnabled(false);
  if (request_.tenderSide) {
    if (auto message = CheckDiscId(edtDiscId_->text().toStdString())) {
      io_.Inform(*message, "提示", MsgKind::Info);
      btnWrite_->setEnabled(true);
      return;
    }
  }
  if (!burner_.DiscReady(5000)) {
    Post(">>> 请插入光盘！");
    io_.Inform("请插入光盘！", "提示", MsgKind::Warning);
    btnWrite_->setEnabled(true);
    return;
  }
  SetProgress(0);
  progress_->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool started = false;
  try {
    // isOriginal is set only when the write thread has started.
    started = Burn();
    if (started && request_.isOriginal) *request_.isOriginal = true;
  } catch (...) {
    started = false;
  }
  QApplication::restoreOverrideCursor();
  // Nothing is being written: the user may try again.
  if (!started) btnWrite_->setEnabled(true);
}

bool Tfrm_RWDVD::Burn() {
  // The order is fixed: files are staged, their names are checked, then the image is built from
  // them.
  if (!PrepareBurnFiles()) return false;
  // A name longer than the Joliet tree holds would reach Windows readers as another name: the
  // user hears which ones before anything is written.
  const std::vector<std::string> cut = NamesCutOnDisc(request_.stagingFolder);
  if (!cut.empty() && !io_.AskYesNo(CutNamesQuestion(cut), "提示")) {
    Post("刻录已取消");
    return false;
  }
  int files = 0, folders = 0;
  std::string error;
  const bool built = burner_.BuildImage(request_.stagingFolder, &files, &folders, &error);
  SetProgress(25);
  Post("添加文件！");
  // A folder with nothing in it counts as a failed build.
  if (!built || (files == 0 && folders == 0)) {
    Post("未发现刻录文件");
    return false;
  }
  SetProgress(30);
  return SetupAndWrite();
}

bool Tfrm_RWDVD::SetupAndWrite() {
  TBurnSettings settings;  // fastest speed, Joliet, underrun protection, OPC, disc left open
  // The tender side uses the project name as the volume label, and the other side uses the
  // watermark code confirmed in PrepareBurnFiles.
  settings.volumeLabel = request_.tenderSide ? projectName_ : watermarkCode_;
  // Exit stays disabled while a write runs and is enabled again only when the write ends or fails
  // to start.
  btnExit_->setEnabled(false);
  btnWrite_->setEnabled(false);
  burning_ = true;
  SetProgress(35);
  const bool started = burner_.StartWrite(
      settings, [this](const std::string& text) { emit debugMessage(Q(text)); },
      [this](bool ok, const std::string& error) { emit writeDone(ok, Q(error)); });
  if (!started) {
    burning_ = false;
    btnExit_->setEnabled(true);
    Post("未能开始刻录");
    return false;
  }
  // The bar stays at 60 while writing. Progress texts go to the log, and MCDBurnerWriteDone moves
  // the bar to 100.
  SetProgress(60);
  return true;
}

bool Tfrm_RWDVD::PrepareBurnFiles() {
  const std::string& staging = request_.stagingFolder;
  // The staging folder and the one holding it lie in the cache root: where a link, another
  // user's folder or a file stands in their place, nothing is copied, unpacked or emptied there.
  if (ForeignFolder foreign = FirstForeignFolder(staging, ManagedRoot(ManagedRoot(staging)))) {
    io_.Inform(ForeignFolderText(foreign, "XDG_CACHE_HOME", "刻录"), "提示", MsgKind::Warning);
    return false;
  }
  if (request_.tenderSide) {
    if (!io_.AskYesNo("确定开始刻录数据？", "提示")) return false;
  } else {
    // ReadWatermarkCode unpacks into a subfolder of staging, so staging must exist first.
    MakePrivateFolder(staging);
    std::string refused;
    // Without signatures there is no code and no reason, so the preparation stops silently.
    auto code = request_.sigs ? ReadWatermarkCode(*request_.sigs, chosenFile_, staging,
                                                  request_.maxUnpackedSize, &refused)
                              : std::nullopt;
    // No readable index file: nothing is copied or burned. A file over the bounds says why.
    if (!code && !refused.empty()) io_.Inform(refused, "提示", MsgKind::Warning);
    if (!code) return false;
    watermarkCode_ = *code;
    if (!io_.AskYesNo(" 您刻录的投标文件水印码为｛" + watermarkCode_ +
                          "｝，请检查是否与打印的投标文件水印码一致，如果不一致，可能会造成评标时废"
                          "标！确定刻录吗？",
                      "提示"))
      return false;
  }
  MakePrivateFolder(staging);
  // Emptying is confined to the folder above staging. The subfolder used for the watermark was
  // already emptied by ReadWatermarkCode.
  if (!ClearFolder(staging, ManagedRoot(staging))) return false;
  std::string copy;
  if (!CopyInto(chosenFile_, staging, &copy)) return false;
  if (!request_.tenderSide && (request_.caSignature || request_.caEncryption)) {
    KeyLibrary keys;
    // An empty keyLibraryPath means the library shipped next to the binary.
    keys.Load(request_.keyLibraryPath.empty() ? LibraryPathInBinaryDir(kKeyLibraryFileName)
                                              : request_.keyLibraryPath);
    KeyLibraryCrypt crypt(keys);
    if (!RunSignWizard(this, io_, crypt, copy, request_.caSignature, request_.caEncryption,
                       request_.appPath)) {
      // An unprotected copy must not be burned by another program either.
      ClearFolder(staging, ManagedRoot(staging));
      return false;
    }
  }
  return true;
}

void Tfrm_RWDVD::MCDBurnerDebugMessage(const QString& text) {
  // Any other text is logged with a prefix, so "25%" shows as "刻录进度>>>25%".
  if (text == QString::fromLatin1(kWriteError)) {
    io_.Inform("无法写入文件！", "提示", MsgKind::Warning);
    btnExit_->setText(QString::fromUtf8(kCloseCaption));
    return;
  }
  Post("刻录进度>>>" + text.toStdString());
}

void Tfrm_RWDVD::MCDBurnerWriteDone(bool ok, const QString&) {
  // A failed write that the component did not report as such is still a failure.
  if (!ok && btnExit_->text() != QString::fromUtf8(kCloseCaption))
    MCDBurnerDebugMessage(QString::fromLatin1(kWriteError));
  const std::string id = edtDiscId_->text().toStdString();
  // This is the file named after the disc ID under the program's 招标文件 folder. The ID must be
  // non-empty and hold no '/', so it names a direct child.
  const std::string leftover = request_.appPath + "招标文件/" + id;
  std::error_code ec;
  // Only from the program's own 招标文件/: through a link, in another user's folder or on a
  // mount there, a file of that name is not the program's to remove; nor is a link or another
  // user's file of that name.
  if (!id.empty() && id.find('/') == std::string::npos &&
      FileStandingOf(leftover) == FileStanding::Own &&
      !FirstForeignFolder(request_.appPath + "招标文件/", request_.appPath, request_.appPath))
    fs::remove(leftover, ec);
  SetProgress(95);
  burning_ = false;
  SetProgress(100);
  // A failure leaves "关闭！" in place. Success sets "完成！" and the ModalResult property that
  // btnExitClick reads.
  if (btnExit_->text() != QString::fromUtf8(kCloseCaption)) {
    setResult(QDialog::Accepted);
    btnExit_->setProperty("ModalResult", int(QDialog::Accepted));
    btnExit_->setText(QString::fromUtf8("完成！"));
  }
  burner_.Eject();
  if (request_.tenderSide) {
    ++counter_;
    // After disc 1 the ID becomes "bid-02".
    edtDiscId_->setText(Q(DiscId(fs::path(chosenFile_).filename().string(), counter_)));
  }
  // NormalizeCopies always returns a positive integer, so stoi cannot throw. A box holding "3"
  // gives 2 copies still to write, and "1" gives 0, which ends the run.
  const int copies = std::stoi(NormalizeCopies(edtCopies_->text().toStdString())) - 1;
  if (!copiesShown_ || copies <= 0) {
    btnExit_->setEnabled(true);
    edtCopies_->setText(QStringLiteral("1"));
    return;
  }
  edtCopies_->setText(QString::number(copies));
  if (io_.AskYesNo("是否继续刻录新光盘？", "提示")) {
    // The next disc goes through all of btnWriteClick again: ID check, disc wait, confirmation and
    // a new copy into staging.
    btnWriteClick();
    // The next disc did not start: the window must still close.
    if (!burning_) btnExit_->setEnabled(true);
  } else {
    btnExit_->setEnabled(true);
    edtCopies_->setText(QStringLiteral("1"));
  }
}

void Tfrm_RWDVD::BtnLocalClick() {
  // Stages the files as for a burn, with the same questions, but writes no disc.
  if (PrepareBurnFiles()) io_.Inform("本地数据写入成功！", "提示", MsgKind::Info);
}

void Tfrm_RWDVD::btnShowProgressClick() {
  // The dialog grows or shrinks by the panel's height, so the other widgets keep their size.
  const int h = pnlDetail_->height();
  if (pnlDetail_->isVisible()) {
    pnlDetail_->hide();
    resize(width(), height() - h);
    btnShowProgress_->setText(QString::fromUtf8("显示刻录进度"));
  } else {
    pnlDetail_->show();
    resize(width(), height() + h);
    btnShowProgress_->setText(QString::fromUtf8("隐藏刻录进度"));
  }
}

void Tfrm_RWDVD::btnExitClick() {
  // A click during a write is ignored.
  if (burning_) return;
  // The result is Accepted only after a write has succeeded in this dialog.
  done(btnExit_->property("ModalResult").toInt() == QDialog::Accepted ? QDialog::Accepted
                                                                      : QDialog::Rejected);
}

void Tfrm_RWDVD::reject() {
  // Esc goes through the same check, so the dialog cannot be dismissed during a write.
  btnExitClick();
}

void Tfrm_RWDVD::closeEvent(QCloseEvent* e) {
  if (burning_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

bool Tfrm_RWDVD::eventFilter(QObject* o, QEvent* e) {
  if (o == edtCopies_) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      const QString t = k->text();
      // Backspace and non-printable keys such as arrows and Delete pass. A printable key other
      // than a digit is swallowed.
      if (k->key() == Qt::Key_Backspace) return false;
      if (!t.isEmpty() && t.at(0).isPrint() && !CopiesKeyAccepted(t.at(0).unicode())) return true;
    } else if (e->type() == QEvent::KeyRelease) {
      // Each key release rewrites the box, so "0" or an emptied box becomes "1" at once.
      edtCopies_->setText(Q(NormalizeCopies(edtCopies_->text().toStdString())));
    }
  }
  return QDialog::eventFilter(o, e);
}

bool ShowBurnDialog(QWidget* parent, IUserIO& io, IDiscBurner& burner, const TBurnRequest& request,
                    const std::string& ProjectName, const std::string& FileName, const std::string&,
                    bool HideLocalButton) {
  std::string chosen = FileName;
  std::error_code ec;
  // The filter follows the edition's region. A chosen path that is not a regular file ends the
  // dialog before it opens.
  if (!io.ChooseOpenFile("选择刻录文件", BurnFileFilter(request.region), chosen) ||
      !fs::is_regular_file(chosen, ec))
    return false;
  Tfrm_RWDVD window(parent, io, burner, request, chosen, ProjectName);
  window.SetLocalButtonHidden(HideLocalButton);
  if (!burner.Initialize()) {
    io.Inform("刻录机初始化失败！", "提示", MsgKind::Warning);
    return false;
  }
  const bool ok = window.exec() == QDialog::Accepted;
  std::error_code ec2;
  // Whatever was copied or unpacked into staging is removed when the dialog closes, whether or not
  // a disc was written.
  if (fs::is_directory(request.stagingFolder, ec2))
    ClearFolder(request.stagingFolder, ManagedRoot(request.stagingFolder));
  return ok;
}

}  // namespace tl
