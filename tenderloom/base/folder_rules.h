#pragma once
// The program's folders: how a folder is judged before the program writes into it, removes from
// it or changes its mode (a link, another user's folder, something not a folder in its place);
// the one guarded walk that clears and removes folders; and the sweep of the half-written files
// interrupted writes left.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Creates `folder` with mode 0700, and each missing folder on the way to it; an existing folder
// whose mode is not 0700 is set to it. Decrypted and unpacked bid data lives in such folders:
// other local users can neither list nor open what is inside. False leaves the system's reason in
// errno (ENOTDIR when something that is not a folder is in the way).
bool MakePrivateFolder(const std::string& folder, std::string* error = nullptr);

// Removes, from the folder of `path`, the entries `isLeftover(name)` accepts that are regular
// files of this user, not locked by a running writer and open in no process, with a lock or
// without (the kernel's count: a write lease is granted only on a file no other descriptor has
// open; where the file system grants none, every process's descriptors in /proc, and where those
// of a process of this user, or /proc itself, cannot be read, the file stays): the temporary
// files of interrupted writes of `path`. Called after a successful write of `path`; failures are
// ignored.
// A folder on a FUSE file system (a view of another folder: bindfs, a sync client's mount) is
// passed over: the lease is granted on the view whatever is held open through the folder under it,
// and /proc shows those descriptors on the folder under it, not on the view.
void RemoveLeftoverTemps(const std::string& path,
                         const std::function<bool(std::string_view name)>& isLeftover);

// Whether a descriptor other than `fd` (a regular file of this user's, open for reading) has the
// file open, in any process: what the sweep asks before it removes a half-written file. The
// kernel's write lease answers first where `askLease` (granted only on a file no other descriptor
// has open, and needs no right to look into other processes); where the file system grants none,
// or without `askLease`, every process's descriptors in /proc are looked through, and a file
// whose openers cannot all be seen (/proc unreadable, a process of this user's whose descriptors
// cannot be read) counts as open. Another user's descriptors this user may not read are passed
// over.
bool OpenElsewhere(int fd, bool askLease = true);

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
// change the mode of. StandingOf never answers Mounted: a folder where another file system is
// mounted is told by FirstForeignFolder, where the caller asks for it.
enum class FolderStanding : uint8_t { Missing, Own, Link, OtherUsers, NotAFolder, Mounted };
FolderStanding StandingOf(const std::string& path);

// The first folder on the way from `root` (exclusive) down to `folder` (inclusive) that is not
// the program's own: a link, another user's folder or something that is not a folder; none
// (empty `path`) when each exists as a folder of this user's or is missing (nothing lies below a
// missing one). `root` and the folders leading to it are the user's choice and may be links: a
// program folder reached through a link above it (TENDERLOOM_HOME, a parent) is the program's.
// A `folder` not below `root` has only itself judged.
//
// With `mountsBelow` (a folder at or above `root`, or `root` itself), a folder on the way below it
// where another file system is mounted (a folder of the user's bound there, another disk, a FUSE
// view) is not the program's own either (Mounted): for the folders the program puts files of its
// own into beside what is there, or stages in and removes (TempDir/, 招标文件/ and 投标文件/, an
// opened package's folder in the work folder). Without it mounts are the user's to make: the
// work folder on a disk of its own holds the program's work.
struct ForeignFolder {
  std::string path;  // without a trailing '/'
  FolderStanding standing = FolderStanding::Own;
  explicit operator bool() const { return !path.empty(); }
};
ForeignFolder FirstForeignFolder(const std::string& folder, const std::string& root,
                                 const std::string& mountsBelow = {});

// Readies `folder` below `root` for the program to write files into, judged at this moment
// (FirstForeignFolder, mounts below `mountsBelow` included): the missing folders on the way are
// made (0700); an existing `folder` keeps its mode, or is set to 0700 with `makePrivate`. False
// when a folder on the way is not the program's own, with nothing made, written or re-moded,
// `foreign` (when given) naming it and errno saying why (ELOOP a link, EPERM another user's,
// ENOTDIR not a folder, EXDEV a mount); false too (`foreign` empty) when it cannot be made.
bool ReadyOwnFolder(const std::string& folder, const std::string& root,
                    const std::string& mountsBelow, ForeignFolder* foreign,
                    std::string* error = nullptr, bool makePrivate = false);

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
// command, "打开", "导入", "启动"). The reasons: "它是一个链接，指向别处", "它属于另一个用户",
// "它不是文件夹", "另一个文件系统挂载在它上面".
std::string ForeignFolderText(const ForeignFolder& foreign, const std::string& variable,
                              const std::string& retry);

// How the entry at `path` stands as a file the program keeps in one of its folders under a name
// of its own choosing (the save's copy, the saved bid project, a staging copy), judged without
// following it: missing, a regular file of this user's own, or one the program must not write,
// replace or remove through: a link (what it leads to is a file elsewhere, someone's own),
// another user's file, something that is not a regular file, or a file of the user's bound onto
// the place (a mount: what is written there lands in that file).
enum class FileStanding : uint8_t { Missing, Own, Link, OtherUsers, NotAFile, Mounted };
FileStanding FileStandingOf(const std::string& path);

// The entry at a file's place in a program folder that is not the program's file; none (empty
// `path`) when the place is free or holds a regular file of this user's.
struct ForeignFile {
  std::string path;
  FileStanding standing = FileStanding::Own;
  explicit operator bool() const { return !path.empty(); }
};
ForeignFile ForeignFileAt(const std::string& path);

// The refusal of a command over such a file, as ForeignFolderText words a folder:
// "不能使用文件“…/投标文件/办公楼.LH”：它是一个链接，指向别处，不是本程序的文件。本程序不会通过它
// 写入、替换或删除文件。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再打开。"
// The reasons: "它是一个链接，指向别处", "它属于另一个用户", "它不是普通文件", "另一个文件挂载在它上面".
std::string ForeignFileText(const ForeignFile& foreign, const std::string& variable,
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
// (what it leads to keeps its content and its mode), another user's folder, not a folder or a
// folder where another file system is mounted (a folder of the user's bound there); false
// too when it cannot be made or emptied whole (a file system mounted inside it stays, so it is not
// empty). Same refusals as ClearFolder for where `folder` may be. The folders between
// `managedRoot` and `folder` are judged the same way (FirstForeignFolder) and made when missing;
// `foreign` (when given) names the one that is not the program's own, `failure` what stayed.
bool ReadyStagingFolder(const std::string& folder, const std::string& managedRoot,
                        std::string* error = nullptr, ForeignFolder* foreign = nullptr,
                        WalkFailure* failure = nullptr);

}  // namespace tl
