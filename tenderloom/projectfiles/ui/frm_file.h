#pragma once
// The modal window "生成投标文件" that packs a bid package on a worker thread and shows the
// progress of each file.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/package_job.h"

class QGroupBox;
class QLabel;
class QProgressBar;

namespace tl {

class TFrmFile : public QDialog, public ICompressReceiver {
  Q_OBJECT
 public:
  TFrmFile(ZipSignatures& sigs, std::string password, QWidget* parent = nullptr);
  ~TFrmFile() override;  // waits for a running job

  // What PackBidFile hands in before showing the window; showing it starts ZipFile.
  void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }
  void SetZipName(std::string zipName) { zipName_ = std::move(zipName); }
  // The package is made of the listed files alone, replacing one that is there whole.
  void SetReplaceWhole(bool replaceWhole) { replaceWhole_ = replaceWhole; }

  // Starts the packing thread for the file list (mode 1).
  void ZipFile(const std::vector<std::string>& Files);
  // Starts an unpacking thread (mode 2) with the same password.
  void UnZipFile(const std::string& ZipName, const std::string& DestDir);

  QProgressBar* ProgressBar() const { return progressBar_; }
  // The error text of the last failed job (carried, not shown).
  const QString& LastError() const { return lastError_; }
  // After a failed packing: the system's reason when the package could not be written (ENOSPC,
  // EROFS, ...); 0 for any other failure.
  int WriteErrno() const { return writeErrno_; }

 signals:
  void CompressCompleteSignal(int mode, int fileCount);
  void CompressErrorSignal(int mode, const QString& message);
  void CompressProgressSignal(int mode, int percent);

 public slots:
  // Completion of a zip (mode 1) closes the window with the OK result.
  void OnCompressComplete(int mode, int fileCount);
  // An error closes the window with the Cancel result.
  void OnCompressError(int mode, const QString& message);
  // Moves the bar to the percentage (low 16 bits).
  void OnCompressProgress(int mode, int percent);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // a running job cannot be cancelled

 private:
  // Called on the worker thread: turned into queued signals.
  void CompressComplete(int mode, int fileCount) override;
  void CompressError(int mode, const std::string& message) override;
  void CompressProgress(int mode, int percent) override;
  void StartThread(int mode, const std::vector<std::string>& files, const std::string& zipName,
                   const std::string& destDir);

  ZipSignatures& sigs_;
  std::string password_;
  std::vector<std::string> files_;
  std::string zipName_;
  bool started_ = false;
  bool replaceWhole_ = false;
  bool running_ = false;
  QString lastError_;
  QGroupBox* groupBox_ = nullptr;
  QLabel* label_ = nullptr;
  int writeErrno_ = 0;
  QProgressBar* progressBar_ = nullptr;
  std::unique_ptr<TThreadCompress> thread_;
};

// Shows TFrmFile modally to pack `Files` (in list order, bare names, encrypted with
// `password`) into `ZipName`; true exactly when the window closed with the OK result. The new
// package holds the listed files alone: one that was there is replaced whole, so nothing of an
// earlier bid (a project file under another name, a member dated later than the new file) goes
// out with this one. A package that was there stays as it was when packing fails; `writeErrno`
// (when given) then receives the system's reason when the disk refused the new one (else 0).
bool PackBidFile(ZipSignatures& sigs, const std::vector<std::string>& Files,
                 const std::string& ZipName, const std::string& password,
                 QWidget* parent = nullptr, int* writeErrno = nullptr);

}  // namespace tl
