/*
 * Guards copying, writing and removing so they touch only places the program owns. JudgeOwnPlace
 * checks the target's folder chain and then the file itself. A refusal is reported in the caller's
 * PlaceRefusal, an error text and errno instead of doing the operation. A staging folder is
 * deleted whole only when nothing inside it is foreign; otherwise ClearKeepingNotOwn empties it
 * recursively around links, other users' entries and mounts. RemoveLeftoverTempsBelow walks a tree
 * through descriptors opened without following links, staying on one device and within this user's
 * folders.
 */
#include "tenderloom/base/own_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/base/files_detail.h"
#include "tenderloom/base/write_if_changed.h"

namespace fs = std::filesystem;

namespace tl {

using files_detail::Errno;
using files_detail::Fd;
using files_detail::SetError;
using files_detail::WithoutTrailingSlashes;

// The folder text is chosen whenever a folder refusal is set.
std::string PlaceRefusal::Text(const std::string& variable, const std::string& retry) const {
  return folder ? ForeignFolderText(folder, variable, retry)
                : ForeignFileText(file, variable, retry);
}

PlaceRefusal JudgeOwnPlace(const std::string& path, const std::string& root,
                           const std::string& mountsBelow) {
  PlaceRefusal r;
  // The folder chain is judged first; when it is refused, the file is never examined, so at most
  // one of folder and file is set.
  const std::string folder = fs::path(path).parent_path().string();
  r.folder = FirstForeignFolder(folder, root, mountsBelow);
  if (r.folder) return r;
  r.file = ForeignFileAt(path);
  return r;
}

namespace {

// The errno follows the file's standing: a mount gives EXDEV, a link ELOOP, another user's file
// EPERM, and anything else EISDIR.
int ErrnoOfFile(const PlaceRefusal& r) {
  switch (r.file.standing) {
    case FileStanding::Mounted:
      return EXDEV;
    case FileStanding::Link:
      return ELOOP;
    case FileStanding::OtherUsers:
      return EPERM;
    default:
      return EISDIR;
  }
}

// Whether `r` refuses the place, with `replaceOthers` letting another user's regular file go.
bool Refuses(const PlaceRefusal& r, bool replaceOthers) {
  // A folder refusal is never waived. replaceOthers waives only a file owned by another user;
  // links and mounts still refuse.
  return r.folder || (r.file && !(replaceOthers && r.file.standing == FileStanding::OtherUsers));
}

// Notes the refusal and says why in errno and `error`.
bool Refused(const PlaceRefusal& r, PlaceRefusal* refused, std::string* error) {
  if (refused) *refused = r;
  SetError(error, "\"" + (r.folder ? r.folder.path : r.file.path) +
                      "\" is not the program's own place (a link, another user's, a mount)");
  // errno is assigned after SetError, so this is the value callers see on return.
  errno = r.folder ? files_detail::ErrnoOfStanding(r.folder.standing) : ErrnoOfFile(r);
  // Always false, so callers can write `return Refused(...)`.
  return false;
}

}  // namespace

bool CopyToOwnPlace(const std::string& from, const std::string& to, const std::string& root,
                    const std::string& mountsBelow, bool replaceOthers, PlaceRefusal* refused,
                    std::string* error, int* writeErrno) {
  // The outputs are reset so values from an earlier call do not survive a success.
  if (refused) *refused = {};
  if (writeErrno) *writeErrno = 0;
  const std::string folder = fs::path(to).parent_path().string();
  ForeignFolder foreignFolder;
  if (!ReadyOwnFolder(folder, root, mountsBelow, &foreignFolder, error)) {
    // A failure not caused by a foreign folder leaves error and errno as ReadyOwnFolder left them.
    if (!foreignFolder) return false;
    // Refused overwrites errno with the folder standing's code; the errno from ReadyOwnFolder is
    // saved here and restored after it.
    const int e = errno;
    PlaceRefusal r;
    r.folder = foreignFolder;
    Refused(r, refused, error);
    errno = e;
    return false;
  }
  const PlaceRefusal r = JudgeOwnPlace(to, root, mountsBelow);
  // replaceOthers is honoured only on this path; writing and removing never replace another user's
  // file.
  if (Refuses(r, replaceOthers)) return Refused(r, refused, error);
  return CopyFileAtomic(from, to, error, writeErrno);
}

bool WriteToOwnPlace(const std::string& path, std::string_view bytes, const std::string& root,
                     const std::string& mountsBelow, PlaceRefusal* refused, std::string* error) {
  if (refused) *refused = {};
  const PlaceRefusal r = JudgeOwnPlace(path, root, mountsBelow);
  if (Refuses(r, false)) return Refused(r, refused, error);
  return WriteFileIfChanged(path, bytes, nullptr, error);
}

bool RemoveOwnFile(const std::string& path, const std::string& root, const std::string& mountsBelow,
                   PlaceRefusal* refused, std::string* error) {
  if (refused) *refused = {};
  const PlaceRefusal r = JudgeOwnPlace(path, root, mountsBelow);
  if (Refuses(r, false)) return Refused(r, refused, error);
  // A file that is already gone (ENOENT) counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    SetError(error, "Cannot remove \"" + path + "\": " + Errno(errno));
    return false;
  }
  return true;
}

namespace {
// Declared ahead so RemoveStagingFolder can use it before its definition below.
std::vector<std::string> OwnFoldersHoldingNotOwn(const std::string& folder, int depth);
}  // namespace

bool RemoveStagingFolder(const std::string& folder, const std::string& managedRoot,
                         std::string* error) {
  const std::string path = WithoutTrailingSlashes(folder);
  const FolderStanding standing = StandingOf(path);
  // A folder that does not exist is already removed.
  if (standing == FolderStanding::Missing) return true;
  // Links, other users' folders and other non-own standings are never removed.
  if (standing != FolderStanding::Own) {
    SetError(error, "Not removing \"" + folder + "\": it is not a folder of this user's own");
    return false;
  }
  // What the command refused to write through or replace is not the program's to remove, at
  // whatever depth it stands: the folders holding it stay, emptied of everything else.
  if (EntriesNotOwn(path).empty() && OwnFoldersHoldingNotOwn(path, 0).empty())
    return DeleteFolderTree(path, managedRoot, error);
  return ClearFolderKeepingNotOwn(path, managedRoot, error);
}

std::vector<std::string> EntriesNotOwn(const std::string& folder) {
  std::vector<std::string> out;
  const std::string path = WithoutTrailingSlashes(folder);
  // A folder that cannot be opened yields an empty list.
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* ent = ::readdir(d)) {
      const std::string name = ent->d_name;
      if (name == "." || name == "..") continue;
      const FileStanding f = FileStandingOf(path + "/" + name);
      // Only links, other users' entries and mounts are listed; every other standing counts as the
      // program's.
      if (f == FileStanding::Link || f == FileStanding::OtherUsers || f == FileStanding::Mounted)
        out.push_back(name);
    }
    ::closedir(d);
  }
  return out;
}

namespace {

// The names of the folders of the program's own in `folder` (not links, not another user's, no
// mount on them) that hold, at some depth, an entry not the program's; they are emptied around it.
std::vector<std::string> OwnFoldersHoldingNotOwn(const std::string& folder, int depth) {
  std::vector<std::string> out;
  // The depth cap ends the recursion; folders deeper than 64 levels are treated as holding nothing
  // foreign.
  if (depth > 64) return out;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  // All names are read and the stream is closed before recursing, so this function holds at most
  // one directory stream open at a time.
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(d)) {
    const std::string name = ent->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // Only own, unmounted folders are descended into.
    if (StandingOf(path) != FolderStanding::Own || IsMountedFolder(path)) continue;
    if (!EntriesNotOwn(path).empty() || !OwnFoldersHoldingNotOwn(path, depth + 1).empty())
      out.push_back(name);
  }
  return out;
}

bool ClearKeepingNotOwn(const std::string& folder, const std::string& managedRoot, int depth,
                        std::vector<std::string> keep, std::string* error, WalkFailure* failure) {
  // The folder's own foreign entries join the names the caller asked to keep.
  for (std::string& name : EntriesNotOwn(folder)) keep.push_back(std::move(name));
  bool ok = true;
  for (const std::string& name : OwnFoldersHoldingNotOwn(folder, depth)) {
    // A folder that is already kept is not descended into a second time.
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    keep.push_back(name);
    WalkFailure below;
    // Each subfolder starts with an empty keep list; its own call adds its foreign entries.
    if (!ClearKeepingNotOwn(folder + "/" + name, managedRoot, depth + 1, {}, error, &below)) {
      // Only the first failure is reported; later ones do not overwrite it.
      if (ok && failure) *failure = below;
      ok = false;
    }
  }
  WalkFailure here;
  // This folder is cleared after its subfolders, sparing every kept name; returning ok lets an
  // earlier subfolder failure still yield false.
  if (ClearFolderKeeping(folder, managedRoot, keep, error, &here)) return ok;
  if (ok && failure) *failure = here;
  return false;
}

}  // namespace

bool ClearFolderKeepingNotOwn(const std::string& folder, const std::string& managedRoot,
                              std::string* error) {
  // The short form starts at depth 0 with no extra names and reports no WalkFailure.
  return ClearKeepingNotOwn(WithoutTrailingSlashes(folder), managedRoot, 0, {}, error, nullptr);
}

bool ClearFolderKeepingNotOwn(const std::string& folder, const std::string& managedRoot,
                              const std::vector<std::string>& keep, std::string* error,
                              WalkFailure* failure) {
  return ClearKeepingNotOwn(WithoutTrailingSlashes(folder), managedRoot, 0, keep, error, failure);
}

namespace {

// The sweep of one folder open as `dirFd` and of the folders below it on its file system
// (`dev`), of this user's, never through a link.
void SweepBelow(int dirFd, dev_t dev, int depth,
                const std::function<bool(std::string_view name)>& isLeftover) {
  // Leftovers are removed at this level before the depth check, so a folder at the cap is still
  // swept but not descended into.
  files_detail::RemoveLeftoverTempsAt(dirFd, isLeftover);
  if (depth > 64) return;
  const std::vector<std::string> folders = files_detail::EntryNames(
      dirFd,
      [](std::string_view, unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN; });
  const uid_t me = ::geteuid();
  for (const std::string& name : folders) {
    struct stat st {};
    // Entries that are not folders, symbolic links, other users' folders and mount points are
    // skipped.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != me || files_detail::MountedAt(dirFd, name.c_str(), st, dev))
      continue;
    // The folder is opened with O_NOFOLLOW, and its device and inode are compared with the earlier
    // fstatat, so a folder swapped between the two calls is skipped.
    Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (sub.fd < 0 || ::fstat(sub.fd, &opened) != 0 || opened.st_dev != dev ||
        opened.st_ino != st.st_ino)
      continue;
    SweepBelow(sub.fd, dev, depth + 1, isLeftover);
  }
}

}  // namespace

void RemoveLeftoverTempsBelow(const std::string& folder,
                              const std::function<bool(std::string_view name)>& isLeftover) {
  // With O_NOFOLLOW, a top folder that is a link fails to open and nothing is swept.
  Fd dirFd(::open(WithoutTrailingSlashes(folder).c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // Only a folder owned by this user is swept; its device becomes the boundary the walk stays
  // within.
  if (dirFd.fd < 0 || ::fstat(dirFd.fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  SweepBelow(dirFd.fd, st.st_dev, 0, isLeftover);
}

}  // namespace tl
