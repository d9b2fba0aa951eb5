#pragma once
// Files and folders: case-insensitive lookup, whole-file read, atomic write, guarded clearing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Full path of the entry of `dir` whose name equals `name` ignoring ASCII case; an exact
// match wins over other case variants. nullopt when none (or `dir` cannot be read).
std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name);

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// A regular file's identity as the system keeps it: device, inode, size and the modification and
// change times. A write, a truncation or a replacement of the file changes one of them (within
// the file system's clock), so an unchanged stamp lets a caller keep what it read or wrote.
struct FileStamp {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// False when `path` cannot be examined or is not a regular file.
bool FileStampOf(const std::string& path, FileStamp& out);

// Why a file operation failed, in the user's words, from the system's error number: ENOSPC
// "磁盘空间不足", EDQUOT "超出磁盘配额", EFBIG "文件超过了系统允许的大小", EACCES/EPERM "没有权限",
// EROFS "磁盘是只读的", EIO "读写磁盘出错", ...; another number "系统错误<n>".
std::string FileErrorText(int errnum);

// Writes to a temporary file in the same folder, fsyncs it, renames it over `path` and syncs
// the folder. On failure the old file is untouched and the temporary file removed, and errno
// holds the system's reason (ENOSPC, EROFS, ...; EISDIR where a folder stands at `path`), as it
// does after a failed AtomicFileWriter step and WriteFilePrivate.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// WriteFileAtomic for a file only this user may read and write: the new file has mode 0600
// from its creation on, whatever mode the file it replaces had.
bool WriteFilePrivate(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);

// Copies `from` over `to` as WriteFilePrivate writes it, a piece at a time (0600, whatever the
// original's mode; a read-only original gives a writable copy). `writeErrno` (when given)
// receives the system's reason when the copy could not be written (a full or read-only disk), 0
// when it could or when `from` could not be read.
bool CopyFilePrivate(const std::string& from, const std::string& to, std::string* error = nullptr,
                     int* writeErrno = nullptr);

// Copies `from` over `to` as WriteFileAtomic writes it, a piece at a time (`to` keeps its mode, a
// new one gets the usual one): `to` is the old file or the whole copy, never a part. `writeErrno`
// (when given) as for CopyFilePrivate.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr,
                    int* writeErrno = nullptr);

// Creates `folder` with mode 0700, and each missing folder on the way to it; an existing folder
// whose mode is not 0700 is set to it. Decrypted and unpacked bid data lives in such folders:
// other local users can neither list nor open what is inside. False leaves the system's reason in
// errno (ENOTDIR when something that is not a folder is in the way).
bool MakePrivateFolder(const std::string& folder, std::string* error = nullptr);

// True when the group or others may read `path` (false when it cannot be examined).
bool OthersMayRead(const std::string& path);

// Makes `folder` (and every folder added before) a private root: what our atomic writers write
// below it is the user's alone, as unpacked files are. A new file is 0600, a replaced one keeps
// only its owner's rights (0600, or 0400 when it was read-only), and the folders between the root
// and the file are set to 0700. The program adds its work folder at start-up.
void AddPrivateRoot(const std::string& folder);
// True when `path` lies below a private root (lexically, both made absolute).
bool UnderPrivateRoot(const std::string& path);

// The same write in pieces, for output too large to hold whole: Open makes the temporary file,
// Write appends to it, Commit does what WriteFileAtomic does after its write. The disk starts
// writing each megabyte as soon as it is written (sync_file_range), so the sync at Commit waits
// only for the last of it instead of the whole file. A writer
// destroyed (or failing) before Commit removes its temporary file and leaves `path` untouched.
// `forcedMode` >= 0 gives the new file that mode (as WriteFilePrivate does with 0600) instead of
// the replaced file's.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string* error = nullptr, int forcedMode = -1);
  bool Write(std::string_view bytes, std::string* error = nullptr);
  bool Commit(std::string* error = nullptr);
  // The file being replaced (after Open: where a link leads).
  const std::string& Path() const { return path_; }

  // For a writer that takes a file name (a library writing a workbook or a PDF): after Open it
  // writes TempPath(), the new empty file beside Path(), in place or by a rename of its own over
  // it; CommitWritten then syncs whatever file stands there and renames it over Path() as
  // Commit does. Dropped without it, the temporary file goes and Path() is untouched.
  const std::string& TempPath() const { return tmp_; }
  bool CommitWritten(std::string* error = nullptr);
  // The system's error number of the step that failed (ENOSPC, EROFS, ...; EISDIR where a folder
  // stands at the path); 0 while none has.
  int ErrorNumber() const { return errno_; }

 private:
  void Abandon();
  bool Fail(const std::string& what, int e, std::string* error);

  std::string path_, dir_, base_, tmp_;
  int fd_ = -1;
  int errno_ = 0;
  uint64_t written_ = 0;  // bytes written so far
  uint64_t started_ = 0;  // of them, those whose writing to disk has been started
  unsigned mode_ = 0666;
  bool keepMode_ = false;
};

// Our atomic writers hold an exclusive lock (flock) on their temporary file while it exists, so
// a temporary file nobody holds is one an interrupted write of ours left behind, unless another
// program has it open (programs that write a file of such a name do not take our lock).
bool LockTempFile(int fd);

// Removes, from the folder of `path`, the entries `isLeftover(name)` accepts that are regular
// files of this user, not locked by a running writer and open in no process, with a lock or
// without (the kernel's count: a write lease is granted only on a file no other descriptor has
// open; where the file system grants none, every process's descriptors in /proc, and where those
// of a process of this user, or /proc itself, cannot be read, the file stays): the temporary
// files of interrupted writes of `path`. Called after a successful write of `path`; failures are
// ignored.
void RemoveLeftoverTemps(const std::string& path,
                         const std::function<bool(std::string_view name)>& isLeftover);

// True when `name` is a temporary file WriteFileAtomic makes for a file named `base`.
bool IsAtomicWriteTemp(std::string_view name, std::string_view base);
// True when `name` is a temporary file WriteFileAtomic makes for some file:
// "." + name + "." + 12 lower-case hex digits + ".tmp".
bool IsAtomicWriteTempOfAnyFile(std::string_view name);

// RemoveLeftoverTemps for the folder `folder` itself: never through a link in its place (given
// with or without a trailing '/'), never in another user's folder.
void RemoveLeftoverTempsInFolder(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& isLeftover);

// True when `path` is `root` or lies below it, comparing lexically normalised absolute paths
// (".." resolved, symlinks of existing parts resolved).
bool IsInsideFolder(const std::string& path, const std::string& root);

// Every clearing and removal of the program's folders goes through one walk (ClearFolder,
// DeleteFolderTree, RemoveOwnFolder, ReadyStagingFolder), which stays on its own ground:
// - it never follows a symbolic link: a link is removed as an entry, its target left alone;
// - it never enters or removes another user's folder: that folder stays whole, and the walk
//   fails naming it (EPERM), whoever runs it;
// - it never crosses into another file system: a folder below the one it starts from where one is
//   mounted (its device differs from that of the folder holding it, or the system marks it as a
//   mount's root) is neither entered nor removed, and the folders on the way to it stay because
//   they hold it. That counts as done, not as a failure: what was mounted there is not the
//   program's. A folder named to be emptied is the program's by its name, whatever file system
//   it lies on; one named to be removed goes from the folder holding it, so a file system mounted
//   on it stays.

// Where a walk stopped short: the first entry it could not remove (or the folder it refused to
// touch) and the system's reason (EPERM for an immutable file, EACCES, EROFS, ...; EPERM too for a
// folder named to be emptied that is another user's, ELOOP for one that is a link).
struct WalkFailure {
  std::string path;
  int errnum = 0;
  explicit operator bool() const { return errnum != 0; }
};

// Removes everything inside `folder`, keeping the folder itself. Refuses an empty path, "/",
// the home folder (and any folder containing it), and anything not inside `managedRoot`.
// Symbolic links are removed, never followed; `folder` itself being a link, another user's
// folder or not a folder is refused, with nothing in it touched and its mode as it was. Never
// changes the working directory. The running program's own file is never deleted (the call then
// fails). A missing folder is an error. The walk stays on the file system of `folder`. Keeps
// going after a failure, so as much as possible goes; `failure` (when given) names the first
// entry that stayed and why.
bool ClearFolder(const std::string& folder, const std::string& managedRoot,
                 std::string* error = nullptr, WalkFailure* failure = nullptr);

// ClearFolder that keeps the entries of `folder` whose names are in `keep` (with what they
// hold): the open's emptying of the work folder keeps the folders of an opened package there.
bool ClearFolderKeeping(const std::string& folder, const std::string& managedRoot,
                        const std::vector<std::string>& keep, std::string* error = nullptr,
                        WalkFailure* failure = nullptr);

// Removes `folder` and its content, making read-only entries writable first. Same refusals
// as ClearFolder; also refuses `managedRoot` itself. A folder already gone counts as removed; a
// link in its place is removed itself (what it leads to stays as it was); another user's folder
// in its place is left whole (false). The walk stays on the file system of the folder holding
// `folder`: a file system mounted on `folder` itself is left as it is (true).
bool DeleteFolderTree(const std::string& folder, const std::string& managedRoot,
                      std::string* error = nullptr, WalkFailure* failure = nullptr);

// How the entry at `path` stands for the program, judged without following it: missing, a
// folder of this user's own, or one the program must not remove anything through, write into or
// change the mode of.
enum class FolderStanding : uint8_t { Missing, Own, Link, OtherUsers, NotAFolder };
FolderStanding StandingOf(const std::string& path);

// The first folder on the way from `root` (exclusive) down to `folder` (inclusive) that is not
// the program's own: a link, another user's folder or something that is not a folder; none
// (empty `path`) when each exists as a folder of this user's or is missing (nothing lies below a
// missing one). `root` and the folders leading to it are the user's choice and may be links: a
// program folder reached through a link above it (TENDERLOOM_HOME, a parent) is the program's.
// A `folder` not below `root` has only itself judged.
struct ForeignFolder {
  std::string path;  // without a trailing '/'
  FolderStanding standing = FolderStanding::Own;
  explicit operator bool() const { return !path.empty(); }
};
ForeignFolder FirstForeignFolder(const std::string& folder, const std::string& root);

// MakePrivateFolder for a folder of the program below `root`, made only on its own ground: when
// a folder on the way (FirstForeignFolder) is a link, another user's or not a folder, nothing is
// made, written or re-moded, `foreign` (when given) names it and errno says why (ELOOP, EPERM,
// ENOTDIR).
bool MakeOwnFolder(const std::string& folder, const std::string& root, std::string* error = nullptr,
                   ForeignFolder* foreign = nullptr);

// The refusal of a command over a program folder that is not the program's own, with the
// folder's name, the reason and the way out: "不能使用文件夹“…/我的工程/”：它是一个链接，指向别处。
// 本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个
// 文件夹，然后再打开。" (`variable`: the setting that moves the program's folders, `retry`: the
// command, "打开", "导入", "启动").
std::string ForeignFolderText(const ForeignFolder& foreign, const std::string& variable,
                              const std::string& retry);

// Whether another file system is mounted on the folder `path` (the walk's test above; `path`
// itself is not followed when it is a link, and a link is no mount).
bool IsMountedFolder(const std::string& path);

// Removes a folder the program made for itself (a mkdtemp folder, an unpacking's staging
// folder) with what it holds, as DeleteFolderTree with the folder that holds it as the managed
// folder. Only a folder of this user's own goes: a link or another user's folder in its place is
// left (false). A folder already gone counts as removed.
bool RemoveOwnFolder(const std::string& folder, std::string* error = nullptr);

// Makes `folder` ready for the program to stage files in, when it is the program's own: missing
// (made now, 0700), or a folder of this user's (never a link), which is then set to 0700 and
// emptied as ClearFolder empties it. False, with nothing of it touched, when `folder` is a link
// (what it leads to keeps its content and its mode), another user's folder or not a folder; false
// too when it cannot be made or emptied whole (a file system mounted inside it stays, so it is not
// empty). Same refusals as ClearFolder for where `folder` may be. The folders between
// `managedRoot` and `folder` are judged the same way (FirstForeignFolder) and made when missing;
// `foreign` (when given) names the one that is not the program's own, `failure` what stayed.
bool ReadyStagingFolder(const std::string& folder, const std::string& managedRoot,
                        std::string* error = nullptr, ForeignFolder* foreign = nullptr,
                        WalkFailure* failure = nullptr);

// Names (not paths) of the regular files in `dir`, sorted byte-wise; with an extension
// (".pdf" or "pdf") only those whose extension matches ignoring ASCII case.
std::vector<std::string> ListFilesSorted(const std::string& dir,
                                         std::string_view extensionNoCase = "");

}  // namespace tl
