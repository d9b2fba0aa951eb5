#pragma once
// The bid-file wizard over the CA key library. Mode 1 encrypts and signs a file before it is
// burned; mode 0 verifies and decrypts a file that is being opened. Each step is an object; the
// window runs the current step when the user presses "下一步", shows the step's warning and stays
// when it fails (the user may retry, e.g. after inserting the key), and moves on when it succeeds.
//
// The wizard always works on a staging copy: RunVerifyWizard and RunSignWizard copy the user's
// file first, so a failed or cancelled step never changes the file the user chose.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/folder_rules.h"
#include "tenderloom/projectfiles/ui/bid_file_crypt.h"

class QLabel;
class QPushButton;
class QWidget;

namespace tl {

class IUserIO;
class TfrmVerifyFile;

// ---- Steps -------------------------------------------------------------------------------------

// What a step's Run returns.
inline constexpr int kStepFailed = 1;  // show the warning and stay
inline constexpr int kStepDone = 2;    // go to the next step

// Runs one library call for a step: disables the next button for its duration and supplies the
// key passphrase when the call needs the private key.
struct StepContext {
  IBidFileCrypt* crypt = nullptr;
  std::function<bool(bool needsPrivateKey, const std::function<bool()>& call)> runCall;
  TBidFileInfo record{};  // mode 1: the record the end step writes
};

class TDeStep {
 public:
  TDeStep(int kind, std::string path, std::string caption, std::string warning)
      : Kind(kind),
        FileName(std::move(path)),
        Caption(std::move(caption)),
        Warning(std::move(warning)) {}
  virtual ~TDeStep() = default;
  virtual int Run(StepContext&) { return kStepDone; }
  int Kind;
  std::string FileName;
  std::string Caption;
  std::string Warning;
  TDeStep* Prior = nullptr;
  TDeStep* Next = nullptr;
};
class TDeStartStep : public TDeStep {
 public:
  using TDeStep::TDeStep;
  int Run(StepContext& c) override;
};
class TVerifyStep : public TDeStep {
 public:
  using TDeStep::TDeStep;
  int Run(StepContext& c) override;
};
class TDecryptStep : public TDeStep {
 public:
  using TDeStep::TDeStep;
  int Run(StepContext& c) override;
};
class TDeEndStep : public TDeStep {
 public:
  using TDeStep::TDeStep;
};

class TEnStep {
 public:
  TEnStep(int kind, std::string path, std::string caption, std::string warning)
      : Kind(kind),
        FileName(std::move(path)),
        Caption(std::move(caption)),
        Warning(std::move(warning)) {}
  virtual ~TEnStep() = default;
  virtual int Run(StepContext&) { return kStepDone; }
  int Kind;
  std::string FileName;
  std::string Caption;
  std::string Warning;
  TEnStep* Prior = nullptr;
  TEnStep* Next = nullptr;
};
class TEnStartStep : public TEnStep {
 public:
  using TEnStep::TEnStep;
};
class TEncryptStep : public TEnStep {
 public:
  using TEnStep::TEnStep;
  int Run(StepContext& c) override;
};
class TSignStep : public TEnStep {
 public:
  using TEnStep::TEnStep;
  int Run(StepContext& c) override;
};
class TEnEndStep : public TEnStep {
 public:
  using TEnStep::TEnStep;
  int Run(StepContext& c) override;
};

// Kind 0 start, 1 verify (encrypt), 2 decrypt (sign), 3 end; with caption and warning.
std::unique_ptr<TDeStep> CreateDeStep(int kind, const std::string& fileName);
std::unique_ptr<TEnStep> CreateEnStep(int kind, const std::string& fileName);

// What a failed step of mode 0 tells the user, by the library's reason (kCryptFail…): an
// altered file, a key other than the one the file was made with, else the step's own warning.
inline constexpr const char* kFileAlteredWarning =
    "警告：文件已被修改或已损坏,与数字签名不符,不能使用此文件!!!";
std::string DecryptStepWarning(const TDeStep& step, uint8_t failure);

// ---- The window --------------------------------------------------------------------------------

class TfrmVerifyFile : public QDialog {
  Q_OBJECT
 public:
  // Mode 0 reads the file's record: Ready is false when the library is missing or incomplete, the
  // file has no "%Bid-1.0" record, or the record has neither flag (the file is plain). Mode 1 is
  // Ready when the library is complete; `signature` and `encryption` are the installation's
  // [CA] settings and choose its steps. `io` asks for the key passphrase when the key needs one.
  TfrmVerifyFile(QWidget* parent, IBidFileCrypt& crypt, IUserIO* io, int mode,
                 const std::string& fileName, bool signature = false, bool encryption = false);
  ~TfrmVerifyFile() override;

  bool Ready() const { return ready_; }
  // Mode 0, not ready: the library found the file altered (a record that does not hold, or the
  // remains of one).
  bool FileAltered() const { return altered_; }
  int Mode() const { return mode_; }
  const TBidFileInfo& FileInfo() const { return info_; }
  // Where the program folder's Config.ini names the key (for the passphrase question).
  void SetAppPath(const std::string& appPath) { appPath_ = appPath; }

  // Step labels in order, for the window's own layout and for tests.
  const std::vector<QLabel*>& StepLabels() const { return labels_; }

 public slots:
  void btnNextClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void BuildDecryptSteps();
  void BuildEncryptSteps();
  void AddLabel(const std::string& text);
  void Highlight(int index);
  void ShowWarning(const std::string& text);
  void HideWarning();
  void RunDecryptStep();
  void RunEncryptStep();
  bool RunCall(bool needsPrivateKey, const std::function<bool()>& call);
  bool KeyNeedsPassphrase() const;
  // Config.ini [CA] KeyFile as a full path (empty when not set).
  std::string KeyFilePath() const;
  // Warns once per run when the group or others may read the private key file.
  void WarnIfKeyFileShared();
  void ForgetPassphrase();

  IBidFileCrypt& crypt_;
  IUserIO* io_;
  int mode_;
  std::string fileName_;
  bool signature_;
  bool encryption_;
  bool ready_ = false;
  bool altered_ = false;
  bool built_ = false;
  TBidFileInfo info_{};
  std::string appPath_;
  std::string passphrase_;  // asked once per run, wiped when the window goes
  bool keyFileWarned_ = false;
  StepContext context_;

  std::vector<std::unique_ptr<TDeStep>> deSteps_;
  std::vector<std::unique_ptr<TEnStep>> enSteps_;
  int current_ = -1;

  QLabel* lblWarning_ = nullptr;
  QLabel* lblHeading_ = nullptr;
  QWidget* pnlInfo_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QPushButton* btnNext_ = nullptr;
  std::vector<QLabel*> labels_;
};

// ---- Entry points ------------------------------------------------------------------------------

enum class VerifyOutcome {
  Verified,        // the steps ran; `processedFile` is the plain container, ready to unpack
  Unsigned,        // no "%Bid-1.0" record, or one with neither flag: open the user's file as
                   // a plain container; nothing was verified
  LibraryMissing,  // the key library is missing or incomplete: nothing could be checked; the
                   // file is treated as unsigned (plain), never as verified
  Altered,         // the file was altered after it was protected: refused, do not open
  Cancelled,       // the user stopped the wizard (a step may have failed): do not open
  StagingFailed,   // the staging copy could not be made: do not open
};

struct VerifyResult {
  VerifyOutcome outcome = VerifyOutcome::Cancelled;
  std::string processedFile;  // the staging copy (Verified only)
  std::string note;           // a sentence for the status bar or log, never the passphrase
  // StagingFailed: the system's reason when the staging copy could not be written (a full or
  // read-only disk: the computer's fault, to be said), 0 otherwise.
  int stagingErrno = 0;
  // StagingFailed: the staging folder, or a folder on the way to it, that is not the program's
  // own (a link, another user's folder, a mount); nothing was copied into it.
  ForeignFolder stagingForeign;
  // StagingFailed: what lies at the staging copy's place that is not the program's file (a link,
  // another user's file); nothing was copied through it.
  ForeignFile stagingForeignFile;
};

// The opening side: copies `userFile` into `stagingDir` (created when missing; with `appPath`,
// only when it and each folder on the way to it from there are the program's own: no link,
// another user's folder or mount) under its own name
// and, when the copy carries a record, runs the wizard modally in mode 0 over the copy. The user's
// file is never changed. A cancelled or refused verification removes the copy (the outcomes that
// open the file as plain, Unsigned and LibraryMissing, leave it for the caller).
VerifyResult RunVerifyWizard(QWidget* parent, IUserIO& io, IBidFileCrypt& crypt,
                             const std::string& userFile, const std::string& stagingDir,
                             const std::string& appPath = "");

// The burning side: runs the wizard modally in mode 1 over `stagingCopy`, a copy the caller has
// already placed in its staging folder. True when it ended with OK. A missing key library stops
// with a message (an unprotected copy is never burned as if it were protected). A wizard that
// ran and did not end with OK removes the staging copy.
bool RunSignWizard(QWidget* parent, IUserIO& io, IBidFileCrypt& crypt,
                   const std::string& stagingCopy, bool signature, bool encryption,
                   const std::string& appPath = "");

}  // namespace tl
