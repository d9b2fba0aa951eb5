#pragma once
// The working files of an open project as they are at one moment, kept on disk while an import
// runs over several of them, so that a failed or declined import can be put back whole.
//
// A level import replaces one section file at a time, each atomically; an import of a whole
// project runs one level after another, so a failure half-way would leave the first levels
// written and the rest not. The snapshot keeps a hard link of every working file in a private
// folder beside each folder it holds (the same file system, so a link copies nothing); where a
// link cannot be made the file is copied there.
//
// A link keeps the bytes a file had because nothing writes a working file in place: every
// writer into the working folder and the project folder (the section files' table and header
// rewrites, the import engine's Flush, the node and whole-project saves, the save's copies,
// UnzipFile) writes a temporary file beside it and renames that over the old one, which leaves
// the old inode — the one the snapshot links — as it was. The size, modification time and change
// time of each file are recorded all the same (the change time after the link, which stamps it):
// a kept file found changed is not put back, and is named. A write in place stamps the change
// time whatever it does to size and modification time; a name removed from the inode stamps it
// too, so once the working name was replaced only size and modification time can tell.
//
// The private folders are named ".tl-import-undo-<pid>-<folder>" and hold a lock file while the
// snapshot lives; a folder whose lock nobody holds was left by a program that was killed, and is
// removed (RemoveLeftoverSnapshots; also before every snapshot is taken). No project reader
// looks into such a folder: a project's files are found by their names at the top of the work
// folder and below its own folder.
#include <cstdint>
#include <string>
#include <vector>

#include "tenderloom/base/own_place.h"

namespace tl {

class TWorkFilesSnapshot {
 public:
  TWorkFilesSnapshot() = default;
  ~TWorkFilesSnapshot();  // Drop()
  TWorkFilesSnapshot(const TWorkFilesSnapshot&) = delete;
  TWorkFilesSnapshot& operator=(const TWorkFilesSnapshot&) = delete;

  // Keeps every regular file below each folder (recursively; a missing folder holds nothing,
  // and whatever appears in it later is removed by Restore). False, with `error` saying why in
  // the user's words, when a file cannot be kept: the caller must not import then, as it could
  // not put the import back. Nothing is left on disk after a failed Take.
  // Each entry is judged where it stands before anything is made: a link (to a file or a
  // folder), another user's file or folder, a file bound onto its place, in a held folder at any
  // depth or in the held folder's own place, and what is not the program's at the private
  // folder's place, are neither linked, copied nor followed; Take refuses (Refused() names it,
  // `error` says which, why and the way out: "不能使用文件“…/Temp/S1”：它是一个链接，指向别处，
  // 不是本程序的文件。…然后再导入。"), as a way back it could not put back through is none.
  bool Take(const std::vector<std::string>& folders, std::string* error = nullptr);
  // After a Take refused by a place that is not the program's: that place; none otherwise.
  const PlaceRefusal& Refused() const { return refused_; }
  // After a Take that failed on a write the system refused (a full or read-only disk): its
  // reason (ENOSPC, EROFS, ...), for the advice; 0 otherwise.
  int RefusedErrno() const { return refusedErrno_; }
  // Puts the folders back as they were at Take: a file replaced since comes back, a file removed
  // comes back, a file added is removed; a file not replaced is left alone (its inode is the
  // kept one). False when a file could not be put back; `failed` receives each such file's path
  // (the others are still put back) and `error` the first reason. The snapshot is spent.
  // What is not the program's and appeared since (a link, another user's file or folder, a file
  // bound there), where a file goes back or anywhere in a held folder, is neither replaced,
  // removed nor entered: it is named in `failed`, since the folders are not as they were.
  bool Restore(std::vector<std::string>* failed = nullptr, std::string* error = nullptr);
  // Removes the private folders (also done by the destructor); nothing can be put back after.
  // What is not the program's found inside one stays, and that folder with it.
  void Drop();
  bool Taken() const { return taken_; }
  // Where the file `path` stands as it was at Take (nothing writes a kept file, so it can be
  // read there until Restore or Drop); "" when it was not below a held folder then.
  std::string KeptCopyOf(const std::string& path) const;

  // How the files were kept (for the benchmark and the log): hard links and copies.
  size_t Linked() const { return linked_; }
  size_t Copied() const { return copied_; }

 private:
  struct Kept {
    std::string path;           // the working file
    std::string kept;           // its link or copy in the private folder
    uint64_t dev = 0, ino = 0;  // the working file's identity at Take
    int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
    uint64_t keptIno = 0;  // the kept file's identity (a link: the same)
    int64_t keptSize = 0, keptMtimeNs = 0;
    int64_t keptCtimeNs = 0;  // recorded after the link, which changes it
    uint64_t keptLinks = 0;   // its names then
    bool linked = false;
    size_t folder = 0;  // in folders_
  };
  struct Folder {
    std::string folder;  // held, ending with '/'
    std::string keep;    // the private folder beside it, ending with '/'; "" when none made
    int lockFd = -1;
  };
  bool KeepFolder(Folder& f, std::string* error);
  bool Refuse(const PlaceRefusal& r, std::string* error);

  bool taken_ = false;
  std::vector<Folder> folders_;
  std::vector<Kept> files_;
  size_t linked_ = 0, copied_ = 0;
  int refusedErrno_ = 0;
  PlaceRefusal refused_;
};

// The private folder a snapshot of `folder` keeps its files in for this process:
// <parent of folder>/.tl-import-undo-<pid>-<name of folder>/.
std::string SnapshotFolderFor(const std::string& folder);

// Removes the snapshot folders in `parent` that no running program holds (left by a program
// that was killed while an import ran). Failures are ignored. Only a folder of this user's own
// goes (not a link of that name, not another user's folder, not a file system mounted there), and
// what is not the program's inside it stays, with the folder holding it.
void RemoveLeftoverSnapshots(const std::string& parent);

}  // namespace tl
