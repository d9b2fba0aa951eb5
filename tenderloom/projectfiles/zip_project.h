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
// kept; modification times are restored. The archive is held to the default UnpackBounds
// (below): a member list no container of any kind holds is refused, whoever asks.
bool UnzipFile(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
               const std::string& password, std::string* error = nullptr);

// What a container from another party may hold besides bytes: the members its kind has.
enum class ContainerKind : uint8_t {
  // A file of another product (the cost product's .LHGX bid file and .lhx budget document):
  // any names, bounded in bytes and in count only.
  Foreign,
  // A project container, tender, supplement or bid file: only what ZipProject stores, that is
  // the fixed files of one project name P (ProjectMembers) and files below the folder P.
  Project,
  // A package .zbs/.tbs: bare file names, as the package job stores them; no folders.
  Package,
};

// The bounds on a container, all checked from its central directory before anything is
// written. They hold for every unpacking: a caller that names no cap (or 0) gets the shipped
// one, kDefaultMaxUnpackedSize, and the count, ratio and name bounds below do not depend on the
// cap at all. No caller can forget them by leaving a field at its default.
//
// - the members together declare at most `maxTotalSize` bytes ([Other] PackageMaxSize);
// - together they declare at most kMaxUnpackedRatio times the archive's own size once they
//   declare more than kUnpackedRatioFloor: deflate reaches about 1,000:1 on zeros, while the
//   program's own containers stay far below the bound (section files of empty rows, the most
//   compressible thing they hold, come to about 140:1, 384:1 even without their row GUIDs);
// - each member on its own keeps the same ratio to its packed bytes beyond the same floor, so
//   incompressible padding beside a bomb does not let it through;
// - at most kMaxContainerMembers members: a project's container holds its fourteen fixed files
//   and one section file per unit and per specialty, each node added by hand in the project
//   tree; the bench project of 20 units with 6 specialties each (265 MB) holds 147 members, and
//   4,096 leaves room for more than 500 units with 7 specialties each. Every member is a file
//   written and synced on its own, so tens of thousands of tiny ones kept an open busy for
//   minutes while staying inside the bytes and the ratio;
// - the member names are those the container's kind has (see ContainerKind).
// While inflating, no member yields more than it declares, so the declared sizes bound what
// lands on disk.
inline constexpr uint64_t kMaxUnpackedRatio = 600;
inline constexpr uint64_t kUnpackedRatioFloor = uint64_t(16) << 20;
inline constexpr size_t kMaxContainerMembers = 4096;
// The unpacked size allowed when the settings name none: [Other] PackageMaxSize's default of
// 2,048 MB (PackageMaxUnpackedSize). The one place that number lives.
inline constexpr uint64_t kDefaultMaxUnpackedSize = uint64_t(2048) << 20;

struct UnpackBounds {
  uint64_t maxTotalSize = kDefaultMaxUnpackedSize;  // 0 reads as kDefaultMaxUnpackedSize
  ContainerKind kind = ContainerKind::Foreign;
};

// Why the bounds refused an archive; `reason` None when they did not.
struct UnpackRefusal {
  enum class Reason : uint8_t { None, TotalSize, TotalRatio, MemberCount, MemberRatio, Member };
  Reason reason = Reason::None;
  uint64_t declaredTotal = 0;   // what the members declare together (0: directory unreadable)
  uint64_t maxTotalSize = 0;    // the bound in force
  size_t members = 0;           // members in the directory
  std::string member;           // MemberRatio, Member: the member's name (UTF-8, as stored)
  uint64_t memberDeclared = 0;  // MemberRatio: what that member declares
  explicit operator bool() const { return reason != Reason::None; }
};

// UnzipFile for archives from other parties, within `bounds` (above). `refusal` (when given)
// tells whether and why the bounds refused the archive; nothing is written then. `writeError`
// (when given) is the system's error number (ENOSPC, EFBIG, ...) when the unpacking failed because
// the destination's disk took no more or refused a write, 0 otherwise: the file was then sound,
// the disk was not.
bool UnzipFileCapped(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
                     const std::string& password, const UnpackBounds& bounds,
                     std::string* error = nullptr, UnpackRefusal* refusal = nullptr,
                     int* writeError = nullptr);

// The sentence that refuses an archive over the bounds, for the user, with why (sizes in MiB,
// rounded up), by the reason:
// - TotalSize: "文件“<fileName>”解压后有 <declared> MB，超过了允许的 <cap> MB
//   （Config.ini [Other] PackageMaxSize），不能打开！"
// - TotalRatio: "文件“<fileName>”解压后有 <declared> MB，是文件本身的 600 倍以上，
//   不是本程序保存的文件，不能打开！"
// - MemberCount: "文件“<fileName>”中有 <n> 个文件，一个工程不会有这么多文件
//   （最多 4096 个），不能打开！"
// - MemberRatio: "文件“<fileName>”中的“<member>”解压后有 <declared> MB，
//   是其压缩后大小的 600 倍以上，不是本程序保存的文件，不能打开！"
// - Member: "文件“<fileName>”中有本程序不会保存的“<member>”，不能打开！"
std::string UnpackRefusalMessage(const std::string& fileName, const UnpackRefusal& refusal);

// UnzipFile with a progress callback (percentage of the member being extracted) and the count
// of members extracted; used by the package job. `bounds`, `refusal` and `writeError` as for
// UnzipFileCapped.
bool UnzipFileWithProgress(ZipSignatures& sigs, const std::string& zipName,
                           const std::string& destDir, const std::string& password,
                           const std::function<void(int percent)>& onPercent, int* extracted,
                           std::string* error = nullptr, const UnpackBounds& bounds = {},
                           UnpackRefusal* refusal = nullptr, int* writeError = nullptr);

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
