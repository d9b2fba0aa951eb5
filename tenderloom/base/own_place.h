#pragma once
// The one door into the program's places: a file the program writes, copies, replaces or
// removes in one of its folders goes through these, which judge the folders on the way and the
// file's place at that moment and write through the whole-file writer (a fresh temporary file
// beside the place, renamed over it when whole). What is not the program's (a link, another
// user's file, a file of the user's bound onto the place, a folder of that kind on the way) is
// neither written through, nor replaced unasked, nor removed, on any way out.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/folder_rules.h"

namespace tl {

// A file's place in one of the program's folders, judged: the first folder from `root` down to
// the file's folder that is not the program's own (FirstForeignFolder, mounts below
// `mountsBelow` included), else the entry at the place itself when it is not a regular file of
// this user's (ForeignFileAt: a link, another user's file, a file bound there, not a file).
struct PlaceRefusal {
  ForeignFolder folder;
  ForeignFile file;
  explicit operator bool() const { return bool(folder) || bool(file); }
  // The refusal in the user's words, with the place, the reason and the way out (`variable`,
  // `retry` as for ForeignFolderText and ForeignFileText).
  std::string Text(const std::string& variable, const std::string& retry) const;
};
PlaceRefusal JudgeOwnPlace(const std::string& path, const std::string& root,
                           const std::string& mountsBelow = {});

// CopyFileAtomic of `from` into the program's place `to` below `root`, judged first: the missing
// folders on the way are made (0700, ReadyOwnFolder); a place that is not the program's is
// neither written nor replaced (false, `refused` naming it; errno ELOOP a link, EPERM another
// user's, EXDEV a mount, ENOTDIR/EISDIR what is not a folder or a file). With `replaceOthers` a
// regular file of another user's at `to` (and only such a file) is replaced: the caller has asked
// the user, naming it. `error`, `writeErrno` as for CopyFileAtomic.
bool CopyToOwnPlace(const std::string& from, const std::string& to, const std::string& root,
                    const std::string& mountsBelow, bool replaceOthers, PlaceRefusal* refused,
                    std::string* error = nullptr, int* writeErrno = nullptr);

// WriteFileIfChanged of `bytes` into the program's place `path` below `root`, judged at this
// moment as CopyToOwnPlace judges it: a link (the whole-file writer would write where it leads),
// another user's file, a file bound there, what is not a file, or a folder on the way that is not
// the program's is neither written through nor replaced (false, `refused` naming it, errno as for
// CopyToOwnPlace). No folder is made. A file that holds `bytes` already is left as it is.
bool WriteToOwnPlace(const std::string& path, std::string_view bytes, const std::string& root,
                     const std::string& mountsBelow, PlaceRefusal* refused,
                     std::string* error = nullptr);

// Removes the program's file at `path` below `root` when the place is its own: a link, another
// user's file, a file bound there or what is not a file stays as it was (false, `refused` naming
// it). A missing file counts as removed.
bool RemoveOwnFile(const std::string& path, const std::string& root, const std::string& mountsBelow,
                   PlaceRefusal* refused, std::string* error = nullptr);

// Removes a staging folder of the program's own on the way out of the command that staged in it,
// leaving what the command refused to use: a link, another user's file or a file bound there
// stays as it was, at whatever depth, and with it the folders holding it. Everything else goes
// through the guarded walk (ClearFolderKeepingNotOwn, DeleteFolderTree, below `managedRoot`). A
// link or another user's folder in the folder's own place is left too (false); a folder already
// gone counts as removed.
bool RemoveStagingFolder(const std::string& folder, const std::string& managedRoot,
                         std::string* error = nullptr);

// The names of the entries of `folder` that stand where the program keeps its files and are not
// the program's: links, another user's files or folders, files bound there (FileStandingOf). What
// the program empties on its way out of a command leaves them as they were.
std::vector<std::string> EntriesNotOwn(const std::string& folder);

// ClearFolderKeeping of `folder` that keeps what is not the program's at any depth below it: the
// entries EntriesNotOwn names in `folder`, and each folder of the program's holding such an entry
// further down (Temp/ with a link at Temp.ids), which stays, emptied of everything else. What the
// program empties on its way out (the close of the project, of the program) removes nothing of
// anyone else's.
bool ClearFolderKeepingNotOwn(const std::string& folder, const std::string& managedRoot,
                              std::string* error = nullptr);
// The same, keeping the entries of `folder` named in `keep` as well (folders the caller still
// uses); `failure` (when given) names the first entry of the program's own that stayed.
bool ClearFolderKeepingNotOwn(const std::string& folder, const std::string& managedRoot,
                              const std::vector<std::string>& keep, std::string* error,
                              WalkFailure* failure = nullptr);

// RemoveLeftoverTempsInFolder for `folder` and every folder of this user's below it: what killed
// writes left anywhere in the tree, through the one sweep that keeps what another program holds
// open. Never through a link, never into another user's folder, never into a file system mounted
// below `folder`.
void RemoveLeftoverTempsBelow(const std::string& folder,
                              const std::function<bool(std::string_view name)>& isLeftover);

}  // namespace tl
