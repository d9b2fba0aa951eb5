#pragma once
// Packing a project's work folder into a container and unpacking any container into a folder.
// Both set the program's record signatures on the given setting right before they run, so
// after the first call the program's words stay in force (see zip_signatures.h).
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/files.h"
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
// replaced too). The container's folder must exist. `writeErrno` (when given) receives the
// system's reason when the container could not be written there (ENOSPC, EROFS, ...), else 0.
bool ZipProject(ZipSignatures& sigs, const std::string& zipName, const std::string& password,
                const std::string& projectName, const std::string& workDir,
                std::string* error = nullptr, int* writeErrno = nullptr);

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

// Why the destination of an unpacking took no more: the folder could not be made, or a folder or
// file in it could not be written. Unless the file's own member name was too long for the file
// system, the file was sound and the computer was not.
struct UnpackWriteFailure {
  int errnum = 0;             // the system's error number (ENOSPC, EACCES, ...); 0: none failed
  bool noFilesLeft = false;   // ENOSPC from a file system with no file (inode) left, not no space
  std::string folder;         // the unpack folder that could not be made; "" : a write inside it
  std::string member;         // the member being written, when one was (UTF-8, as stored)
  bool folderExists = false;  // `folder` is there, but could not be made the user's alone
  // The work folder could not be emptied before the unpacking: the entry of it that stayed (its
  // name in the work folder), `errnum` the system's reason.
  std::string notEmptied;
  // The work folder (or a folder on the way to it) is not the program's own: a link, another
  // user's folder or not a folder. Nothing was removed, written or re-moded there.
  ForeignFolder foreign;
  // What stands at a member's place and is not the program's: a link, another user's file, a
  // file bound there. Nothing was unpacked, and it stays as it was.
  ForeignFile foreignFile;
  explicit operator bool() const { return errnum != 0; }
  // A member name longer than the file system takes is the file's, not the computer's.
  bool FileAtFault() const { return errnum == ENAMETOOLONG && folder.empty() && !member.empty(); }
};

// The failure `errnum` of a write into `where`, with whether that file system has no file left
// (statvfs on `where`, or on the nearest folder above it that exists). Ask when the write fails:
// what the unpacking made is removed afterwards, and with it the files it took.
UnpackWriteFailure UnpackWriteFailureAt(int errnum, const std::string& where);

// Why the unpack folder `folder` takes nothing, as far as the system tells without writing into
// it: a read-only disk (EROFS), no permission (EACCES), a file in the folder's way (ENOTDIR, the
// folder then named); none when it looks writable. For a step before the unpacking that failed
// (emptying the folder): where the disk is the reason, the file is not blamed.
UnpackWriteFailure UnpackFolderRefusal(const std::string& folder);

// The sentence for an unpacking of `fileName` the work folder did not take, by the reason, with
// the advice that matches it, ending with the command to try again (`retry`: "导入", "打开"):
// - "不能把“a.lhx”解压到工作文件夹（磁盘空间不足），请腾出磁盘空间后再导入。";
//   no file left: "（磁盘上的文件数已达上限），请删除不用的文件后再导入。"; EACCES, EPERM:
//   "（没有权限），请确认本程序可以写入工作文件夹后再导入。"; EROFS, EDQUOT, EFBIG, EIO alike;
// - the folder that could not be made is named: "不能把“a.lhx”解压到工作文件夹：不能建立文件夹
//   “…/lhTemp/”（没有权限），…"; one that is there but could not be made private: "…：文件夹
//   “…/我的工程/”已存在，但不能设为只有本用户可以访问（磁盘是只读的），…";
// - a work folder that could not be emptied first names what stayed in it: "不能清空工作文件夹：
//   “别人留下的文件夹”不能删除（没有权限），请移走它（必要时请管理员帮助），或把环境变量
//   TENDERLOOM_HOME 指向另一个文件夹，然后再打开。"; on a read-only disk, where nothing can be
//   moved either: "…不能删除（磁盘是只读的），请让工作文件夹所在的磁盘可以写入，或把环境变量…";
// - a work folder that is not the program's own is refused as ForeignFolderText says, a file
//   at a member's place that is not the program's as ForeignFileText says;
// - a member name too long, which is the file's fault:
//   "“a.lhx”中的文件名“…”太长，本机的文件系统不能保存，无法解压。…"
// Names longer than a message box holds are shortened in the middle (ShownFileName).
std::string UnpackWriteFailedText(const std::string& fileName, const UnpackWriteFailure& failure,
                                  const std::string& retry = "导入");

// The reason of a write the system refused and the advice that matches it, as
// UnpackWriteFailedText says them, for a sentence of the caller's: {"磁盘空间不足",
// "请腾出磁盘空间后再打开。"}; the advice is "" where the user can do nothing but try again.
struct WriteRefusedWords {
  std::string reason;
  std::string advice;
};
WriteRefusedWords WriteRefusedWordsOf(const UnpackWriteFailure& failure, const std::string& retry);
// The same as the end of a sentence: "（磁盘空间不足），请腾出磁盘空间后再打开。",
// "（文件正被占用，或另一个文件系统挂载在它上面），请关闭正在使用它的程序，或卸下挂载在该处的文件系统
// 后再打开。"; a number FileErrorText has no words for: "（系统错误10）。".
std::string WriteRefusedEnding(const UnpackWriteFailure& failure, const std::string& retry);

// A file the user named (an export, a copy saved, a generated file) that the system refused to
// write, said as the unpackings say a refused write, ending with the command to try again:
// "不能写入文件“清单.xlsx”（磁盘空间不足），请腾出磁盘空间后再导出。"; no file left is told from no
// space by the file's folder (UnpackWriteFailureAt). The advice speaks of the file's own folder:
// EACCES, EPERM "（没有权限），请确认本程序可以写入该文件夹后再…"; EROFS
// "…请让该文件夹所在的磁盘可以写入…"; ENAMETOOLONG "…请换一个较短的文件名…"; a folder or a link
// at the path (EISDIR, ELOOP) "…请换一个文件名…"; a mount on it (EBUSY)
// "…请换一个文件名，或卸下挂载在该处的文件系统…"; a folder of the path missing (ENOENT)
// "（文件夹不存在），请换一个存在的文件夹后再…"; the others as UnpackWriteFailedText advises.
// The name as ShownFileName shows it.
std::string FileNotWrittenText(const std::string& path, int errnum, const std::string& retry);

// A file's or member's name as the messages about unpacking show it: whole up to
// kShownNameChars characters, else shortened in the middle ("开头…结尾.LH"), so a name that does
// not wrap cannot push the rest of the sentence out of the message box.
inline constexpr size_t kShownNameChars = 40;
std::string ShownFileName(const std::string& name);

// UnzipFile for archives from other parties, within `bounds` (above). `refusal` (when given)
// tells whether and why the bounds refused the archive; nothing is written then. `writeError`
// (when given) says why the unpacking failed when the destination could not be made or took no
// more (above); it stays empty when the archive itself failed.
bool UnzipFileCapped(ZipSignatures& sigs, const std::string& zipName, const std::string& destDir,
                     const std::string& password, const UnpackBounds& bounds,
                     std::string* error = nullptr, UnpackRefusal* refusal = nullptr,
                     UnpackWriteFailure* writeError = nullptr);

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
// The names as ShownFileName shows them.
std::string UnpackRefusalMessage(const std::string& fileName, const UnpackRefusal& refusal);

// UnzipFile with a progress callback (percentage of the member being extracted) and the count
// of members extracted; used by the package job. `bounds`, `refusal` and `writeError` as for
// UnzipFileCapped.
bool UnzipFileWithProgress(ZipSignatures& sigs, const std::string& zipName,
                           const std::string& destDir, const std::string& password,
                           const std::function<void(int percent)>& onPercent, int* extracted,
                           std::string* error = nullptr, const UnpackBounds& bounds = {},
                           UnpackRefusal* refusal = nullptr,
                           UnpackWriteFailure* writeError = nullptr);

// The members ZipProject stores, as (path on disk, member name) pairs in order. A link at a
// member's place is listed too, so that a caller can judge every place before packing:
// ZipProject refuses to pack one.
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

// Whether `name` has the form TempNameBeside gives the temporary file of some file: a name of at
// least one byte, ".tmp~" and 12 lower-case hex digits.
bool IsTempNameBesideAnyFile(std::string_view name);

}  // namespace tl
