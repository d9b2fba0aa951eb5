#pragma once
// Packing a project's work folder into a container and unpacking any container into a folder.
// Both set the program's record signatures on the given setting right before they run, so
// after the first call the program's words stay in force (see zip_signatures.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

// Packs the project `projectName` of the work folder `workDir` into the container `zipName`,
// with member paths relative to the work folder, in this order: ZBSM.pdf, P.XMFZR, P.JSFZR,
// P.SGY, P.ZLY, P.AQY, TBSM.pdf, P.idx, P.ids, hcImport.ini, PrjInfo.ini, every file below
// the folder P (sorted, files before subfolders), QdpsParam.ini, Version.ini, Config.ini.
// Members that match no file are skipped silently; names are matched ignoring ASCII case.
// An empty password stores members plain, otherwise they are encrypted with it.
// The container is written under a temporary name beside `zipName` and renamed over it only
// when complete, so a failure leaves an existing container as it was (a read-only one is
// replaced too). The container's folder must exist.
bool ZipProject(ZipSignatures& sigs, const std::string& zipName, const std::string& password,
                const std::string& projectName, const std::string& workDir,
                std::string* error = nullptr);

// Unpacks every member of the container `zipName` into `destDir` (created when missing),
// recreating stored folders and overwriting existing files (read-only ones too). True only
// when the archive is readable, holds at least one member and every member was extracted.
// Members are unpacked into a staging folder inside `destDir` and verified (password, size,
// CRC) before any of them is moved into place: a damaged archive, a wrong password or an
// unsafe member name (absolute, drive letter, "..", checked on the decoded name that becomes
// the path) changes nothing in `destDir`. Unpacked files are the user's alone: mode 0600 (0400
// for read-only members), new folders 0700. Of the stored attributes only the read-only bit is
// kept; modification times are restored.
bool UnzipFile(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
               const std::string& password, std::string* error = nullptr);

// UnzipFile for archives from other parties whose unpacked size must stay bounded: an archive
// whose members together declare more than `maxTotalSize` bytes is refused from its central
// directory, before anything is written (0: no bound, and no ratio bound either); while
// inflating, no member yields more than it declares. Within the cap, an archive whose members
// declare more than kUnpackedRatioFloor bytes together and more than kMaxUnpackedRatio times the
// archive's own size is refused the same way: deflate reaches about 1,000:1 on zeros, while the
// program's own containers stay far below the bound (section files of empty rows, the most
// compressible thing they hold, come to about 140:1, 384:1 even without their row GUIDs).
// `overCap` (when given) tells whether either bound refused the archive, and `declaredTotal` what
// its members declare together (0 when the directory could not be read).
inline constexpr uint64_t kMaxUnpackedRatio = 600;
inline constexpr uint64_t kUnpackedRatioFloor = uint64_t(16) << 20;
bool UnzipFileCapped(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
                     const std::string& password, uint64_t maxTotalSize,
                     std::string* error = nullptr, bool* overCap = nullptr,
                     uint64_t* declaredTotal = nullptr);

// The sentence that refuses an archive over the bound, for the user: "文件“<fileName>”解压后有
// <declared> MB，超过了允许的 <cap> MB（Config.ini [Other] PackageMaxSize），不能打开！"
// (sizes in MiB, rounded up). When `declaredTotal` is within the cap it was the ratio that
// refused the archive: "文件“<fileName>”解压后有 <declared> MB，是文件本身的 600 倍以上，不是本程序
// 保存的文件，不能打开！".
std::string UnpackedSizeCapMessage(const std::string& fileName, uint64_t declaredTotal,
                                   uint64_t maxTotalSize);

// UnzipFile with a progress callback (percentage of the member being extracted) and the count
// of members extracted; used by the package job. `maxTotalSize` as for UnzipFileCapped.
bool UnzipFileWithProgress(ZipSignatures& sigs, const std::string& zipName,
                           const std::string& destDir, const std::string& password,
                           const std::function<void(int percent)>& onPercent, int* extracted,
                           std::string* error = nullptr, uint64_t maxTotalSize = 0,
                           bool* overCap = nullptr, uint64_t* declaredTotal = nullptr);

// The members ZipProject stores, as (path on disk, member name) pairs in order.
struct ZipMember {
  std::string diskPath;
  std::string memberName;
};
std::vector<ZipMember> ProjectMembers(const std::string& projectName, const std::string& workDir);

// A fresh name for a temporary file beside `path` (same folder, so a rename can replace it):
// `path` + ".tmp~" + 12 lower-case hex digits.
std::string TempNameBeside(const std::string& path);

// Creates the temporary file `tempPath` (from TempNameBeside) and holds the writer's lock on it
// while the archive is written into it, so the clean-up of another write does not take it for
// a leftover. Construct it before the writer opens the file.
class TempFileLock {
 public:
  explicit TempFileLock(const std::string& tempPath);
  ~TempFileLock();
  TempFileLock(const TempFileLock&) = delete;
  TempFileLock& operator=(const TempFileLock&) = delete;

 private:
  int fd_ = -1;
};

// After `path` was written successfully: removes the temporary files of TempNameBeside(path)
// that interrupted writes left beside it.
void RemoveLeftoverZipTemps(const std::string& path);

}  // namespace tl
