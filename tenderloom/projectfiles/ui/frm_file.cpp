/*
 * Modal progress window that packs a bid package on a TThreadCompress worker. PackBidFile fills in
 * the files, the package name and the replace-whole flag, then runs the window. Its first showing
 * starts ZipFile, and StartThread hands the job and this window, as the receiver, to a new worker.
 * The worker's completion, error and progress calls become queued signals, so the slots run on the
 * window's thread: a finished zip accepts the window, while an error waits for the worker, keeps
 * its write errno and rejects. The user cannot close the window while a job runs.
 */
#include "tenderloom/projectfiles/ui/frm_file.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tl {

TFrmFile::TFrmFile(ZipSignatures& sigs, std::string password, QWidget* parent)
    : QDialog(parent), sigs_(sigs), password_(std::move(password)) {
  setObjectName("FrmFile");
  setWindowTitle(QString::fromUtf8("生成投标文件"));
  setModal(true);
  groupBox_ = new QGroupBox(this);
  groupBox_->setObjectName("GroupBox1");
  label_ = new QLabel(QString::fromUtf8("正在生成文件，请稍等..."), groupBox_);
  label_->setObjectName("Label1");
  progressBar_ = new QProgressBar(groupBox_);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  auto* inner = new QVBoxLayout(groupBox_);
  inner->addWidget(label_);
  inner->addWidget(progressBar_);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(groupBox_);
  resize(360, 110);

  // The worker only emits; the window handles every report on its own thread.
  connect(this, &TFrmFile::CompressCompleteSignal, this, &TFrmFile::OnCompressComplete,
          Qt::QueuedConnection);
  connect(this, &TFrmFile::CompressErrorSignal, this, &TFrmFile::OnCompressError,
          Qt::QueuedConnection);
  connect(this, &TFrmFile::CompressProgressSignal, this, &TFrmFile::OnCompressProgress,
          Qt::QueuedConnection);
}

TFrmFile::~TFrmFile() {
  // The worker reports to this window, so it must end before the window goes away.
  if (thread_) thread_->Wait();
}

void TFrmFile::CompressComplete(int mode, int fileCount) {
  emit CompressCompleteSignal(mode, fileCount);
}
void TFrmFile::CompressError(int mode, const std::string& message) {
  emit CompressErrorSignal(mode, QString::fromStdString(message));
}
void TFrmFile::CompressProgress(int mode, int percent) {
  emit CompressProgressSignal(mode, percent);
}

void TFrmFile::OnCompressComplete(int mode, int) {
  running_ = false;
  // Only a finished zip closes the window; an unzip's completion just clears the running flag.
  if (mode == kCompressModeZip) done(QDialog::Accepted);
}

void TFrmFile::OnCompressError(int, const QString& message) {
  running_ = false;
  lastError_ = message;
  if (thread_) {
    thread_->Wait();  // the job has ended; its reason is read once it is done with it
    writeErrno_ = thread_->GetJob().WriteErrno();
  }
  done(QDialog::Rejected);
}

void TFrmFile::OnCompressProgress(int, int percent) { progressBar_->setValue(percent & 0xFFFF); }

void TFrmFile::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Guarded so that showing the window again does not start a second packing.
  if (!started_) {
    started_ = true;
    ZipFile(files_);
  }
}

void TFrmFile::reject() {
  if (!running_) QDialog::reject();
}

void TFrmFile::StartThread(int mode, const std::vector<std::string>& files,
                           const std::string& zipName, const std::string& destDir) {
  try {
    // A previous job is waited for before its thread object is replaced.
    if (thread_) thread_->Wait();
    thread_ = std::make_unique<TThreadCompress>(sigs_, *this);
    thread_->SetMode(mode);
    TCompressData& job = thread_->GetJob();
    for (const std::string& f : files) job.AddFile(f);
    job.SetZipName(zipName);
    job.SetPassword(password_);
    job.SetDestDir(destDir);
    job.SetReplaceWhole(replaceWhole_);
    // Set before Start, so a close request is refused from the moment the job can run.
    running_ = true;
    thread_->Start();
  } catch (...) {
    // Starting failed: the window stays open, as the caller expects no message from here.
    running_ = false;
  }
}

void TFrmFile::ZipFile(const std::vector<std::string>& Files) {
  StartThread(kCompressModeZip, Files, zipName_, "");
}

void TFrmFile::UnZipFile(const std::string& ZipName, const std::string& DestDir) {
  StartThread(kCompressModeUnzip, {}, ZipName, DestDir);
}

bool PackBidFile(ZipSignatures& sigs, const std::vector<std::string>& Files,
                 const std::string& ZipName, const std::string& password, QWidget* parent,
                 int* writeErrno) {
  TFrmFile form(sigs, password, parent);
  form.SetFiles(Files);
  form.SetZipName(ZipName);
  form.SetReplaceWhole(true);
  const bool packed = form.exec() == QDialog::Accepted;
  // 0 after success; after a failure, what OnCompressError read from the job, or 0 when no error
  // report arrived.
  if (writeErrno) *writeErrno = packed ? 0 : form.WriteErrno();
  return packed;
}

}  // namespace tl
