/*
 * Implements the bid-file wizard: step objects that each wrap one key-library call, the dialog
 * that chains them and runs the current one on each press of the next button, and the two entry
 * points that run the dialog modally over a staging copy. The constructor checks readiness and, in
 * mode 0, reads the file's record; the step chain and its labels are built on the first show. Each
 * step's library call goes through StepContext::runCall, which the dialog points at RunCall, so
 * the key-file warning, the passphrase prompt and the disabled next button apply to every step.
 */
#include "tenderloom/projectfiles/ui/frm_verify_file.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// When runCall is empty the call runs directly, and needsPrivateKey then has no effect.
bool Call(StepContext& c, bool needsPrivateKey, const std::function<bool()>& call) {
  if (c.runCall) return c.runCall(needsPrivateKey, call);
  return call();
}

int Result(bool ok) {
  return ok ? kStepDone : kStepFailed;
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing stores as dead
  // writes before the string is cleared.
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// The key library holds the passphrase only while one call runs. It is handed over by a call
// into the library, never through the environment, which child processes would inherit.
class ScopedPassphrase {
 public:
  ScopedPassphrase(IBidFileCrypt& crypt, const std::string* passphrase)
      : crypt_(crypt), set_(passphrase != nullptr) {
    if (set_) crypt_.SetPassphrase(passphrase->c_str());
  }
  // The passphrase is withdrawn as soon as the scope ends, also when the call throws; a null
  // passphrase at construction leaves the library's setting untouched both times.
  ~ScopedPassphrase() {
    if (set_) crypt_.SetPassphrase(nullptr);
  }
  ScopedPassphrase(const ScopedPassphrase&) = delete;
  ScopedPassphrase& operator=(const ScopedPassphrase&) = delete;

 private:
  IBidFileCrypt& crypt_;
  bool set_;
};

using ::tl::Q;

}  // namespace

// ---- Steps -------------------------------------------------------------------------------------

int TDeStartStep::Run(StepContext& c) {
  return Result(Call(c, false, [&] { return c.crypt->DeleteFileInfo(FileName, kBidFileInfoTag); }));
}
int TVerifyStep::Run(StepContext& c) {
  return Result(Call(c, false, [&] { return c.crypt->VerifyFile(FileName); }));
}
int TDecryptStep::Run(StepContext& c) {
  // Decryption, signing and the mode 1 end step pass needsPrivateKey = true, which makes RunCall
  // check the key file and ask for its passphrase; the other steps do not.
  return Result(Call(c, true, [&] { return c.crypt->DecryptFile(FileName); }));
}
int TEncryptStep::Run(StepContext& c) {
  return Result(Call(c, false, [&] { return c.crypt->EncryptFile(FileName); }));
}
int TSignStep::Run(StepContext& c) {
  return Result(Call(c, true, [&] { return c.crypt->SignFile(FileName); }));
}
int TEnEndStep::Run(StepContext& c) {
  // The record is sealed with the key: the private key is needed here too.
  return Result(
      Call(c, true, [&] { return c.crypt->WriteFileInfo(FileName, kBidFileInfoTag, c.record); }));
}

// kCryptFailAltered gives the altered-file text for any step. kCryptFailOtherKey gives a
// key-specific text only for kind 1 (verify) and kind 2 (decrypt). Any other reason, including
// that one on the start step, falls back to the step's own warning.
std::string DecryptStepWarning(const TDeStep& step, uint8_t failure) {
  if (failure == kCryptFailAltered) return kFileAlteredWarning;
  if (failure == kCryptFailOtherKey && step.Kind == 1)
    return "警告：文件不是用当前插入的USBKey签名的,请插入签名时使用的USBKey,点击“下一步”按钮,"
           "进行再次验证!!!";
  if (failure == kCryptFailOtherKey && step.Kind == 2)
    return "警告：文件不是为当前插入的USBKey加密的,请插入加密时使用的USBKey,点击“下一步”按钮,"
           "进行再次解密!!!";
  return step.Warning;
}

// Any kind other than 0, 1 or 2 yields the end step, which keeps the base Run. The start step's
// empty caption is replaced by BuildDecryptSteps with its own sentence.
std::unique_ptr<TDeStep> CreateDeStep(int kind, const std::string& fileName) {
  switch (kind) {
    case 0:
      return std::make_unique<TDeStartStep>(0, fileName, "", "警告：删除文件头时出错!!!");
    case 1:
      return std::make_unique<TVerifyStep>(
          1, fileName, "文件验证",
          "警告：文件验证失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次验证!!!");
    case 2:
      return std::make_unique<TDecryptStep>(
          2, fileName, "解密文件",
          "警告：文件解密失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次解密!!!");
    default:
      return std::make_unique<TDeEndStep>(3, fileName, "完成", "");
  }
}

// Same numbering as CreateDeStep, but kind 1 encrypts and kind 2 signs; the kind 0 step keeps the
// base Run and BuildEncryptSteps never requests it.
std::unique_ptr<TEnStep> CreateEnStep(int kind, const std::string& fileName) {
  switch (kind) {
    case 0:
      return std::make_unique<TEnStartStep>(0, fileName, "", "警告：删除文件头时出错!!!");
    case 1:
      return std::make_unique<TEncryptStep>(
          1, fileName, "文件加密",
          "警告：文件加密失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次加密!!!");
    case 2:
      return std::make_unique<TSignStep>(
          2, fileName, "文件签名",
          "警告：文件签名失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次签名!!!");
    default:
      return std::make_unique<TEnEndStep>(3, fileName, "完成", "");
  }
}

// ---- The window --------------------------------------------------------------------------------

TfrmVerifyFile::TfrmVerifyFile(QWidget* parent, IBidFileCrypt& crypt, IUserIO* io, int mode,
                               const std::string& fileName, bool signature, bool encryption)
    : QDialog(parent),
      crypt_(crypt),
      io_(io),
      mode_(mode),
      fileName_(fileName),
      signature_(signature),
      encryption_(encryption) {
  setObjectName("frmVerifyFile");
  setModal(true);
  resize(520, 400);

  // Client panel: picture and information panel.
  auto* client = new QWidget(this);
  client->setObjectName("pnlClient");
  auto* clientLayout = new QHBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel(client);
  picture->setObjectName("imgPicture");
  picture->setFixedWidth(130);
  picture->setAutoFillBackground(true);
  QPalette pal = picture->palette();
  pal.setColor(QPalette::Window, QColor(0x2a, 0x5c, 0x9a));
  picture->setPalette(pal);
  clientLayout->addWidget(picture);
  // The info panel has no layout: the heading and the step labels sit at fixed coordinates inside
  // it, which AddLabel relies on.
  pnlInfo_ = new QWidget(client);
  pnlInfo_->setObjectName("pnlInfo");
  pnlInfo_->setMinimumSize(370, 300);
  clientLayout->addWidget(pnlInfo_, 1);
  lblHeading_ = new QLabel(pnlInfo_);
  lblHeading_->setObjectName("lblHeading");
  QFont headingFont = lblHeading_->font();
  headingFont.setPointSize(12);
  headingFont.setBold(true);
  lblHeading_->setFont(headingFont);
  lblHeading_->setGeometry(20, 24, 340, 40);

  // Bottom panel: warning, "取消", "下一步".
  auto* bottom = new QWidget(this);
  bottom->setObjectName("pnlBottom");
  auto* bottomLayout = new QHBoxLayout(bottom);
  lblWarning_ = new QLabel(bottom);
  lblWarning_->setObjectName("lblWarning");
  lblWarning_->setTextFormat(Qt::PlainText);
  lblWarning_->setWordWrap(true);
  QPalette warn = lblWarning_->palette();
  warn.setColor(QPalette::WindowText, Qt::red);
  lblWarning_->setPalette(warn);
  lblWarning_->hide();
  bottomLayout->addWidget(lblWarning_, 1);
  btnCancel_ = new QPushButton("取消", bottom);
  btnCancel_->setObjectName("btnCancel");
  btnNext_ = new QPushButton("下一步", bottom);
  btnNext_->setObjectName("btnNext");
  btnNext_->setDefault(true);
  bottomLayout->addWidget(btnCancel_);
  bottomLayout->addWidget(btnNext_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(client, 1);
  layout->addWidget(bottom);

  connect(btnNext_, &QPushButton::clicked, this, &TfrmVerifyFile::btnNextClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmVerifyFile::btnCancelClick);

  // The steps see only this context: the crypt pointer for their calls, and runCall, which sends
  // each call back through RunCall on this window.
  context_.crypt = &crypt_;
  context_.runCall = [this](bool needsPrivateKey, const std::function<bool()>& call) {
    return RunCall(needsPrivateKey, call);
  };

  // Readiness.
  ready_ = crypt_.Ready();
  if (ready_ && mode_ == 0) {
    TBidFileInfo record{};
    if (!crypt_.ReadFileInfo(fileName_, kBidFileInfoTag, &record)) {
      ready_ = false;
      // The file counts as altered only when the library names that reason; any other read failure
      // leaves it not ready, which RunVerifyWizard turns into Unsigned or LibraryMissing.
      altered_ = crypt_.LastFailure() == kCryptFailAltered;
    } else {
      info_ = record;
      if (info_.Signed == 0 && info_.Encrypted == 0) ready_ = false;
    }
  }
  // The record the end step writes is prepared here from the installation's signature and
  // encryption choices.
  if (mode_ == 1) context_.record = KeyLibrary::MakeFileInfo(fileName_, signature_, encryption_);
}

TfrmVerifyFile::~TfrmVerifyFile() {
  ForgetPassphrase();
}

void TfrmVerifyFile::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Steps are built only on the first show; a later show would otherwise add a second set of steps
  // and labels.
  if (!built_) FormShow();
}

void TfrmVerifyFile::FormShow() {
  built_ = true;
  if (mode_ == 0)
    BuildDecryptSteps();
  else
    BuildEncryptSteps();
  const size_t count = mode_ == 0 ? deSteps_.size() : enSteps_.size();
  // An empty chain leaves current_ at -1, so the next press accepts at once (mode 1 with neither
  // signature nor encryption).
  current_ = count > 0 ? 0 : -1;
  if (current_ >= 0) Highlight(0);
  btnNext_->setText(count == 1 ? "完成" : "下一步");
}

void TfrmVerifyFile::BuildDecryptSteps() {
  setWindowTitle("投标文件验证及解密");
  lblHeading_->setText("欢迎使用投标文件验证及解密向导");
  std::vector<int> kinds;
  std::string first;
  // The start step always comes first and the end step last; verify is included when signed,
  // decrypt when encrypted. Example: Signed=1, Encrypted=0 gives kinds 0, 1, 3 and three labels.
  if (info_.Signed != 0 && info_.Encrypted != 0) {
    kinds = {0, 1, 2, 3};
    first = "系统检测出文件已经进行了数字签名及加密,请插入USBKey!!!";
  } else if (info_.Signed != 0) {
    kinds = {0, 1, 3};
    first = "系统检测出文件已经进行了数字签名,请插入USBKey!!!";
  } else if (info_.Encrypted != 0) {
    kinds = {0, 2, 3};
    first = "系统检测出文件已经进行了数字加密,请插入USBKey!!!";
  }
  for (int kind : kinds) {
    auto step = CreateDeStep(kind, fileName_);
    if (!deSteps_.empty()) {
      // Prior and Next point at steps owned by deSteps_; moving a unique_ptr into the vector or a
      // reallocation does not move the steps, so the links stay valid.
      deSteps_.back()->Next = step.get();
      step->Prior = deSteps_.back().get();
    }
    AddLabel(kind == 0 ? first : step->Caption);
    deSteps_.push_back(std::move(step));
  }
}

void TfrmVerifyFile::BuildEncryptSteps() {
  setWindowTitle("投标文件加密及签名");
  lblHeading_->setText("欢迎使用投标文件加密及签名向导");
  std::vector<int> kinds;
  // Encryption comes before signing, and the end step is added only when there is work: both give
  // kinds 1, 2, 3; signing alone gives 2, 3; neither gives an empty chain.
  if (encryption_) kinds.push_back(1);
  if (signature_) kinds.push_back(2);
  if (!kinds.empty()) kinds.push_back(3);
  for (int kind : kinds) {
    auto step = CreateEnStep(kind, fileName_);
    if (!enSteps_.empty()) {
      enSteps_.back()->Next = step.get();
      step->Prior = enSteps_.back().get();
    }
    AddLabel(step->Caption);
    enSteps_.push_back(std::move(step));
  }
}

void TfrmVerifyFile::AddLabel(const std::string& text) {
  auto* label = new QLabel(pnlInfo_);
  label->setObjectName(QString("lblStep%1").arg(labels_.size() + 1));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(QString("%1、%2").arg(labels_.size() + 1).arg(Q(text)));
  // QRect::bottom() is top + height - 1, hence the + 1 before the 15-pixel gap. The first label
  // sits at 80 and is 42 high, so its bottom() is 121 and the second starts at 137.
  const int top = labels_.empty() ? 80 : labels_.back()->geometry().bottom() + 1 + 15;
  label->setGeometry(20, top, 330, 42);
  labels_.push_back(label);
}

void TfrmVerifyFile::Highlight(int index) {
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    QLabel* label = labels_[static_cast<size_t>(i)];
    QFont font = label->font();
    font.setPointSize(10);
    font.setBold(i == index);
    label->setFont(font);
    QPalette pal = label->palette();
    // The other labels are reset to the application's default text colour, so an earlier
    // highlighted step loses its colour.
    pal.setColor(QPalette::WindowText, i == index
                                           ? QColor(Qt::darkGreen)
                                           : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(pal);
  }
}

void TfrmVerifyFile::ShowWarning(const std::string& text) {
  lblWarning_->setText(Q(text));
  lblWarning_->show();
}

void TfrmVerifyFile::HideWarning() {
  lblWarning_->hide();
}

void TfrmVerifyFile::btnNextClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The restore runs in a destructor, so the wait cursor is removed on every return path, a failed
  // step included.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (mode_ == 0)
    RunDecryptStep();
  else
    RunEncryptStep();
}

void TfrmVerifyFile::btnCancelClick() {
  reject();
}

void TfrmVerifyFile::RunDecryptStep() {
  // The mode 0 end step makes no library call: reaching it finishes the dialog. Example: four
  // steps and current_ 3 give 3 + 1 >= 4, so the press accepts.
  if (current_ < 0 || current_ + 1 >= static_cast<int>(deSteps_.size())) {
    accept();  // the end step is never run
    return;
  }
  TDeStep& step = *deSteps_[static_cast<size_t>(current_)];
  if (step.Run(context_) == kStepFailed) {
    // Why it failed decides what the user is told: an altered file is no matter of the key.
    ShowWarning(DecryptStepWarning(step, crypt_.LastFailure()));
    return;
  }
  HideWarning();
  ++current_;
  Highlight(current_);
  // The button reads 完成 once the step just reached has no Next; the following press accepts.
  btnNext_->setText(deSteps_[static_cast<size_t>(current_)]->Next ? "下一步" : "完成");
}

void TfrmVerifyFile::RunEncryptStep() {
  if (current_ < 0) {
    accept();
    return;
  }
  TEnStep& step = *enSteps_[static_cast<size_t>(current_)];
  if (step.Run(context_) == kStepFailed) {
    ShowWarning(step.Warning);
    return;
  }
  HideWarning();
  // Unlike mode 0, the mode 1 end step is run, and the dialog closes only after it has written the
  // record.
  if (!step.Next) {
    accept();  // the end step has written the file-info record
    return;
  }
  ++current_;
  Highlight(current_);
  btnNext_->setText(enSteps_[static_cast<size_t>(current_)]->Next ? "下一步" : "完成");
}

bool TfrmVerifyFile::RunCall(bool needsPrivateKey, const std::function<bool()>& call) {
  if (needsPrivateKey) WarnIfKeyFileShared();
  const bool askKey = needsPrivateKey && KeyNeedsPassphrase();
  // The passphrase is asked for at most once while it is held: in mode 1 the sign step and the end
  // step both need the key, and the second reuses the first one's passphrase unless a failure
  // wiped it.
  if (askKey && passphrase_.empty()) {
    std::string typed;
    // No io, a cancelled prompt or an empty entry counts as a failed call: the step shows its
    // warning and the next press asks again.
    if (!io_ || !io_->InputText("USBKey", "请输入USBKey口令：", typed, true) || typed.empty()) {
      Wipe(typed);
      return false;
    }
    passphrase_ = std::move(typed);
  }
  btnNext_->setEnabled(false);
  bool ok = false;
  {
    // The passphrase reaches the library only inside this block; when none is needed, a null
    // pointer leaves the library's setting untouched.
    ScopedPassphrase scoped(crypt_, askKey ? &passphrase_ : nullptr);
    ok = call();
  }
  btnNext_->setEnabled(true);
  // A wrong passphrase is asked again at the next try.
  if (!ok) ForgetPassphrase();
  return ok;
}

std::string TfrmVerifyFile::KeyFilePath() const {
  std::string app = appPath_.empty() ? ResolveAppPath() : appPath_;
  if (!app.empty() && app.back() != '/') app += '/';
  const IniFile config(app + "Config.ini");
  std::string keyFile = config.ReadString("CA", "KeyFile", "USBKey/user.key");
  for (char& ch : keyFile)
    if (ch == '\\') ch = '/';
  // A relative setting is taken under the program folder, e.g. /opt/app/ and the default give
  // /opt/app/USBKey/user.key; with an empty app path it stays relative.
  if (!keyFile.empty() && keyFile.front() != '/') keyFile = app + keyFile;
  return keyFile;
}

void TfrmVerifyFile::WarnIfKeyFileShared() {
  // keyFileWarned_ is set only after a warning, so a key file found private is checked again on
  // later calls.
  if (keyFileWarned_) return;
  const std::string keyFile = KeyFilePath();
  if (keyFile.empty() || !OthersMayRead(keyFile)) return;
  keyFileWarned_ = true;
  if (io_)
    io_->Inform("警告：USBKey私钥文件“" + keyFile +
                    "”可被其他用户读取，请将其权限改为仅本人可读写（chmod 600）！",
                "警告", MsgKind::Warning);
}

bool TfrmVerifyFile::KeyNeedsPassphrase() const {
  const std::string keyFile = KeyFilePath();
  if (keyFile.empty()) return false;
  std::string pem;
  if (!ReadWholeFile(keyFile, pem)) return false;  // no key inserted: the call fails by itself
  // Encrypted PEM private keys carry the word ENCRYPTED in their header, so its presence decides
  // whether a passphrase is asked for.
  const bool encrypted = pem.find("ENCRYPTED") != std::string::npos;
  Wipe(pem);
  return encrypted;
}

void TfrmVerifyFile::ForgetPassphrase() {
  Wipe(passphrase_);
}

// ---- Entry points ------------------------------------------------------------------------------

VerifyResult RunVerifyWizard(QWidget* parent, IUserIO& io, IBidFileCrypt& crypt,
                             const std::string& userFile, const std::string& stagingDir,
                             const std::string& appPath) {
  VerifyResult result;
  std::error_code ec;
  // Never through a link, into another user's folder or into a folder of the user's bound onto
  // the staging folder: judged at this moment, after the file dialog.
  if (!appPath.empty() &&
      !ReadyOwnFolder(stagingDir, appPath, appPath, &result.stagingForeign, nullptr, true)) {
    result.outcome = VerifyOutcome::StagingFailed;
    // errno is read at once, before another call can change it.
    result.stagingErrno = errno;
    // A file in the folder's way is the disk's refusal, said as such ("路径中有同名的文件").
    if (result.stagingForeign.standing == FolderStanding::NotAFolder) result.stagingForeign = {};
    if (result.stagingForeign) result.stagingErrno = 0;
    result.note = "the staging folder is not the program's own: " + stagingDir;
    return result;
  }
  if (appPath.empty()) MakePrivateFolder(stagingDir);
  const fs::path copy = fs::path(stagingDir) / fs::path(userFile).filename();
  // If the user's file already lies in the staging folder, the copy would be that file and
  // decrypting in place would change it; weakly_canonical also resolves links and .. on the way.
  if (fs::weakly_canonical(copy, ec) == fs::weakly_canonical(userFile, ec)) {
    result.outcome = VerifyOutcome::StagingFailed;
    result.note = "the staging copy would be the user's file itself";
    return result;
  }
  // A link at the copy's place would take the copy, and the decryption in place, to the file it
  // leads to; another user's file there is not the program's to replace.
  if (ForeignFile notOurs = ForeignFileAt(copy.string())) {
    result.outcome = VerifyOutcome::StagingFailed;
    result.stagingForeignFile = std::move(notOurs);
    result.note = "the staging copy's place holds a file not the program's: " + copy.string();
    return result;
  }
  // The copy is writable whatever the original's attributes, and the user's alone (0600): it is
  // decrypted in place, and the key library keeps the mode of the file it rewrites.
  std::string copyError;
  if (!CopyFilePrivate(userFile, copy.string(), &copyError, &result.stagingErrno)) {
    result.outcome = VerifyOutcome::StagingFailed;
    result.note = "could not copy the file to the staging folder: " + copyError;
    return result;
  }

  // The constructor reads the copy's record, so Ready and FileAltered are known before the window
  // is shown.
  TfrmVerifyFile wizard(parent, crypt, &io, 0, copy.string());
  if (!appPath.empty()) wizard.SetAppPath(appPath);
  // Sorted in this order: an available library that found the file altered refuses it and deletes
  // the copy; an unavailable library gives LibraryMissing; otherwise Unsigned. The last two keep
  // the copy.
  if (!wizard.Ready()) {
    if (crypt.Ready() && wizard.FileAltered()) {
      fs::remove(copy, ec);  // refused: the copy is of no use either
      result.outcome = VerifyOutcome::Altered;
      result.note = "the file was altered after it was signed or encrypted: refused";
    } else if (!crypt.Ready()) {
      result.outcome = VerifyOutcome::LibraryMissing;
      result.note = "key library not available: the file is unsigned, nothing was verified";
    } else {
      result.outcome = VerifyOutcome::Unsigned;
      result.note = "the file carries no signature or encryption record: it is unsigned";
    }
    return result;
  }
  if (wizard.exec() != QDialog::Accepted) {
    // A copy whose check was refused or broken off is of no use to anyone: half-decrypted or
    // unverified, it must not lie about in the staging folder.
    fs::remove(copy, ec);
    result.outcome = VerifyOutcome::Cancelled;
    result.note = "verification and decryption were not completed";
    return result;
  }
  result.outcome = VerifyOutcome::Verified;
  result.processedFile = copy.string();
  // A signed file, whether or not also encrypted, reports the signature; an encrypt-only file
  // reports decryption.
  result.note = wizard.FileInfo().Signed ? "signature verified" : "file decrypted";
  return result;
}

bool RunSignWizard(QWidget* parent, IUserIO& io, IBidFileCrypt& crypt,
                   const std::string& stagingCopy, bool signature, bool encryption,
                   const std::string& appPath) {
  TfrmVerifyFile wizard(parent, crypt, &io, 1, stagingCopy, signature, encryption);
  if (!appPath.empty()) wizard.SetAppPath(appPath);
  // Nothing has been done to the copy yet, so it stays; the library's load error, when there is
  // one, follows on its own line.
  if (!wizard.Ready()) {
    const std::string why = crypt.LoadError();
    io.Inform(std::string("未找到USBKey组件(Crypt.dll)，不能对投标文件加密及签名！") +
                  (why.empty() ? "" : "\n" + why),
              "提示", MsgKind::Warning);
    return false;
  }
  if (wizard.exec() == QDialog::Accepted) return true;
  // A copy the wizard began to work on and did not finish (encrypted but not signed, or not
  // protected at all) must not stay behind where it could be burned as if it were protected.
  std::error_code ec;
  fs::remove(stagingCopy, ec);
  return false;
}

}  // namespace tl
