/*
 * Runs the package job: `TCompressData` zips a file list into an archive, or unzips one, and
 * reports through its handlers, while `TThreadCompress` owns one such job, wires its handlers to
 * an `ICompressReceiver` and runs it on a worker thread. `Zip` writes the new archive to a
 * temporary file beside `ZipName` through `ZipInto`, which merges an existing archive's members
 * with the listed files, and only a full success is renamed into place. Every failure goes through
 * `Fail`, which keeps the text and calls the error handler. The program's zip signatures are set
 * before a job runs, and `Start` joins any earlier run before it launches the next.
 */
#include "tenderloom/projectfiles/package_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

// Only mode 1 gets the zip wording; every other mode, not just 2, gets the unzip wording. The text
// always ends with one space after the reason.
std::string CompressErrorText(int mode, const std::string& reason) {
  return std::string(mode == kCompressModeZip ? "压缩" : "解压") + "失败！失败原因：" + reason + " ";
}

TCompressData::TCompressData(ZipSignatures& sigs) : sigs_(sigs) {}

void TCompressData::AddFile(const std::string& FileName) { files_.push_back(FileName); }

// Keeps the text, runs the error handler, then returns false, so a caller can end with `return
// Fail(...)`.
bool TCompressData::Fail(std::string text) {
  errorText_ = std::move(text);
  if (onError_) onError_(*this);
  return false;
}

namespace {

struct ListedFile {
  std::string path;
  std::string name;  // bare file name: the member name
  // The file's modification time in seconds, compared against the time stored for an archive
  // member.
  int64_t mtime = 0;
  // Set when a member of the old archive with the same name was met, so that the final loop does
  // not add this file a second time.
  bool used = false;
};

}  // namespace

// Fills the archive at `temp`: the old archive's members come first, in their order, each either
// copied or replaced by its listed file. Listed files that had no member follow. `count` counts
// only the files taken from disk, never the members carried over.
bool TCompressData::ZipInto(const std::string& temp, int& count, std::string& err) {
  const ZipSignatures sigs = sigs_;
  // Listed files that exist; a later file with the same bare name adds nothing.
  std::vector<ListedFile> listed;
  for (const std::string& path : files_) {
    struct stat st;
    // A path that cannot be stat'ed, or that is not a regular file, is skipped without an error.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string name = std::filesystem::path(path).filename().string();
    bool dup = false;
    // With duplicate names the first listed path wins, and later paths with the same name are
    // dropped.
    for (const ListedFile& f : listed) dup = dup || SameText(f.name, name);
    if (!dup) listed.push_back({path, name, int64_t(st.st_mtime)});
  }

  ZipWriter writer(sigs);
  writer.SetPassword(password_);
  writer.SetLevel(6);
  writer.SetOnPercent([this](int percent) {
    if (onFilePercentDone_) onFilePercentDone_(*this, percent);
  });
  // A write into the archive that failed leaves the system's reason for the caller.
  auto failed = [&] {
    writeErrno_ = writer.WriteErrno();
    return false;
  };
  if (!writer.Create(temp, &err)) return failed();

  count = 0;
  struct stat st;
  // The old archive is merged only when replace-whole is off and a file exists at `ZipName`.
  // Otherwise the archive holds the listed files alone.
  if (!replaceWhole_ && ::stat(zipName_.c_str(), &st) == 0) {
    ZipReader old(sigs);
    if (!old.Open(zipName_, &err)) return failed();
    for (size_t i = 0; i < old.Entries().size(); ++i) {
      const ZipEntry& e = old.Entries()[i];
      ListedFile* match = nullptr;
      for (ListedFile& f : listed) {
        // Listed names are unique, so at most one file can match. When the old archive holds two
        // members with the same name, the second finds the file already used and is copied
        // unchanged.
        if (!f.used && SameText(f.name, e.name)) match = &f;
      }
      if (match) match->used = true;
      // Stored times have a two-second resolution.
      if (match && match->mtime >= e.ModTime() + 2) {
        if (!writer.AddFile(match->path, match->name, &err)) return failed();
        ++count;
      } else if (!writer.AddFromArchive(old, i, &err)) {
        return failed();
      }
    }
  }
  for (ListedFile& f : listed) {
    if (f.used) continue;
    if (!writer.AddFile(f.path, f.name, &err)) return failed();
    ++count;
  }
  // `||` runs `failed()` only when `Finish` fails, and so returns false in that case.
  return writer.Finish(&err) || failed();
}

bool TCompressData::Zip() {
  SetProgramZipSignatures(sigs_);
  std::string temp;
  try {
    // Cleared first, so that a failure not caused by writing reports 0.
    writeErrno_ = 0;
    if (zipName_.empty()) return Fail("no archive name given");
    temp = TempNameBeside(zipName_);
    int count = 0;
    std::string err;
    // The lock lives to the end of the try block, so it covers both the write and the rename.
    TempFileLock lock(temp);
    bool ok = ZipInto(temp, count, err);
    // `rename` replaces the old archive in one step; the temporary file lies beside it, so both
    // are in the same folder.
    if (ok && ::rename(temp.c_str(), zipName_.c_str()) != 0) {
      writeErrno_ = errno;
      err = "cannot replace \"" + zipName_ + "\": " + std::strerror(errno);
      ok = false;
    }
    if (!ok) {
      ::unlink(temp.c_str());
      return Fail(err);
    }
    RemoveLeftoverZipTemps(zipName_);
    errorText_.clear();
    if (onZipComplete_) onZipComplete_(*this, count);
    return true;
  } catch (const std::exception& ex) {
    // `temp` is still empty when the exception came before `TempNameBeside`, and then nothing is
    // unlinked.
    if (!temp.empty()) ::unlink(temp.c_str());
    return Fail(ex.what());
  }
}

bool TCompressData::UnZip(const std::string& DestDir) {
  SetProgramZipSignatures(sigs_);
  // The argument also becomes the job's `DestDir`.
  destDir_ = DestDir;
  try {
    int count = 0;
    std::string err;
    ZipSignatures sigs = sigs_;
    bool ok = UnzipFileWithProgress(
        sigs, zipName_, DestDir, password_,
        [this](int percent) {
          if (onFilePercentDone_) onFilePercentDone_(*this, percent);
        },
        &count, &err);
    if (!ok) return Fail(err);
    errorText_.clear();
    if (onUnZipComplete_) onUnZipComplete_(*this, count);
    return true;
  } catch (const std::exception& ex) {
    return Fail(ex.what());
  }
}

TThreadCompress::TThreadCompress(ZipSignatures& sigs, ICompressReceiver& receiver)
    : sigs_(sigs), receiver_(receiver) {}

TThreadCompress::~TThreadCompress() { Wait(); }

// The handlers capture `this` and read `mode_` when they are called. A `SetMode` made after the
// first `GetJob` therefore still chooses the receiver's mode and message wording. Both completion
// handlers share one lambda.
TCompressData& TThreadCompress::GetJob() {
  if (!job_) {
    job_ = std::make_unique<TCompressData>(sigs_);
    job_->SetOnError([this](TCompressData& job) {
      receiver_.CompressError(mode_, CompressErrorText(mode_, job.ErrorText()));
    });
    job_->SetOnFilePercentDone(
        [this](TCompressData&, int percent) { receiver_.CompressProgress(mode_, percent); });
    auto complete = [this](TCompressData&, int count) { receiver_.CompressComplete(mode_, count); };
    job_->SetOnZipComplete(complete);
    job_->SetOnUnZipComplete(complete);
  }
  return *job_;
}

void TThreadCompress::Start() {
  GetJob();
  SetProgramZipSignatures(sigs_);  // here, so the worker finds them set and only reads them
  // Joins a thread from an earlier `Start` first: assigning to a joinable `std::thread` would end
  // the process.
  Wait();
  thread_ = std::thread([this] { Execute(); });
}

void TThreadCompress::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TThreadCompress::Execute() {
  try {
    TCompressData& job = GetJob();
    if (mode_ == kCompressModeZip) {
      job.Zip();
    } else if (!job.DestDir().empty()) {
      job.UnZip(job.DestDir());
    }
  } catch (const std::exception& ex) {
    // A failure inside a handler must not end the process from a worker thread.
    receiver_.CompressError(mode_, CompressErrorText(mode_, ex.what()));
  } catch (...) {
    receiver_.CompressError(mode_, CompressErrorText(mode_, "程序内部出错（无详细信息）"));
  }
}

}  // namespace tl
