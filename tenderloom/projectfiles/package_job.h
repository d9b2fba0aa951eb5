#pragma once
// The package job: zips a list of files into a password-protected container (bare member
// names, deflate level 6, "update" semantics) or unzips one, on a worker thread that reports
// completion, errors and progress to a receiver.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

inline constexpr int kCompressModeZip = 1;
inline constexpr int kCompressModeUnzip = 2;

// One zip or unzip job. The handlers are called on the thread that runs the job.
class TCompressData {
 public:
  using ErrorHandler = std::function<void(TCompressData& job)>;
  using PercentHandler = std::function<void(TCompressData& sender, int percent)>;
  using CompleteHandler = std::function<void(TCompressData& sender, int fileCount)>;

  explicit TCompressData(ZipSignatures& sigs);

  void AddFile(const std::string& FileName);  // full path; appended to the file list
  void SetZipName(const std::string& zipName) { zipName_ = zipName; }
  void SetPassword(const std::string& password) { password_ = password; }
  void SetDestDir(const std::string& destDir) { destDir_ = destDir; }
  // Zip makes the archive of the listed files alone: an archive already at ZipName is replaced
  // whole, none of its members carried over (off by default: "update" semantics).
  void SetReplaceWhole(bool replaceWhole) { replaceWhole_ = replaceWhole; }
  void SetOnError(ErrorHandler h) { onError_ = std::move(h); }
  void SetOnFilePercentDone(PercentHandler h) { onFilePercentDone_ = std::move(h); }
  void SetOnZipComplete(CompleteHandler h) { onZipComplete_ = std::move(h); }
  void SetOnUnZipComplete(CompleteHandler h) { onUnZipComplete_ = std::move(h); }

  // Packs the file list into ZipName under the files' bare names. Files that do not exist
  // are left out. When the archive exists already (and SetReplaceWhole is off), its other
  // members stay, a listed file is added when missing and replaces its member when newer. The
  // new archive is written beside ZipName and renamed into place, so a failure leaves the old
  // one intact.
  // True on success (after the zip-complete handler ran); on failure the error text is kept,
  // the error handler runs and the result is false.
  bool Zip();
  // Unpacks ZipName into DestDir with the password (see UnzipFile).
  bool UnZip(const std::string& DestDir);

  const std::string& ZipName() const { return zipName_; }
  const std::string& Password() const { return password_; }
  const std::string& DestDir() const { return destDir_; }
  const std::vector<std::string>& Files() const { return files_; }
  const std::string& ErrorText() const { return errorText_; }
  // After a failed Zip: the system's reason when the archive could not be written beside
  // ZipName (ENOSPC, EROFS, ...); 0 for any other failure.
  int WriteErrno() const { return writeErrno_; }

 private:
  bool Fail(std::string text);
  bool ZipInto(const std::string& temp, int& count, std::string& err);

  ZipSignatures& sigs_;
  std::string zipName_, password_, destDir_, errorText_;
  int writeErrno_ = 0;
  bool replaceWhole_ = false;
  std::vector<std::string> files_;
  ErrorHandler onError_;
  PercentHandler onFilePercentDone_;
  CompleteHandler onZipComplete_, onUnZipComplete_;
};

// Where a running job reports. Calls come from the worker thread, in the order they happen.
class ICompressReceiver {
 public:
  virtual ~ICompressReceiver() = default;
  // The job finished: the count of files zipped or unzipped.
  virtual void CompressComplete(int mode, int fileCount) = 0;
  // The job failed: "压缩失败！失败原因：<reason> " (mode 1) or "解压失败！…" (other modes).
  virtual void CompressError(int mode, const std::string& message) = 0;
  // Percentage of the file being processed.
  virtual void CompressProgress(int mode, int percent) = 0;
};

// Runs one job on a worker thread. Configure the job (GetJob) and the mode, then Start.
// The destructor waits for the thread to end.
class TThreadCompress {
 public:
  TThreadCompress(ZipSignatures& sigs, ICompressReceiver& receiver);
  ~TThreadCompress();
  TThreadCompress(const TThreadCompress&) = delete;
  TThreadCompress& operator=(const TThreadCompress&) = delete;

  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  // The job, created and wired to the receiver on first call.
  TCompressData& GetJob();
  void Start();
  void Wait();

 private:
  void Execute();

  ZipSignatures& sigs_;
  ICompressReceiver& receiver_;
  int mode_ = kCompressModeZip;
  std::unique_ptr<TCompressData> job_;
  std::thread thread_;
};

// The message text of a failed job.
std::string CompressErrorText(int mode, const std::string& reason);

}  // namespace tl
