#pragma once
// The bytes of a project's working files, held while an import runs over several of them.
//
// A level import replaces one section file at a time, each atomically; an import of a whole
// project runs one level after another, so a failure half-way would leave the first levels
// written and the rest not. An import takes a snapshot of the folders it may write once the
// grids are committed to their files, and restores it when it fails: the working files are then
// byte for byte what they were, and a reload of the grids shows what the user had.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/project/saved_state.h"

namespace tl {

class TProjectSession;

class TWorkFilesSnapshot {
 public:
  // Reads every regular file below each folder (recursively; a missing folder holds nothing).
  // False with `error` when a file cannot be read: the caller must not import then, as it
  // could not undo the import.
  // With `base`, a file whose bytes equal the base's shares them instead of holding a copy.
  bool Take(const std::vector<std::string>& folders, std::string* error = nullptr,
            const TWorkFilesSnapshot* base = nullptr);
  // Puts the folders back as they were at Take: files changed since are rewritten (atomically),
  // files removed come back, files added are removed. Files whose bytes did not change are not
  // touched. False with `error` when a file could not be put back; the others still are.
  bool Restore(std::string* error = nullptr) const;
  bool Taken() const { return taken_; }

 private:
  bool taken_ = false;
  std::vector<std::string> folders_;
  std::map<std::string, std::shared_ptr<const std::string>> files_;  // path -> bytes
};

// An import's way back. Before an import the command writes the grids into their working files
// (a commit), and a commit is not byte-stable (rows without an identity get a fresh one each
// time), so the way back holds the files twice: as they were before the command (`TakeBefore`)
// and as the commit left them (`TakeCommitted`). `Undo` puts the committed files back, lets the
// caller reload the grids from them (the user's rows, edits not yet saved included), and then
// puts the files back as they were before the command.
class TImportUndo {
 public:
  // Before TakeBefore, for a command on an open project: whether the project is as saved is
  // kept, so that an Undo that puts everything back leaves no close question behind.
  void KeepSavedState(TProjectSession& session);
  bool TakeBefore(const std::vector<std::string>& folders, std::string* error = nullptr);
  bool TakeCommitted(std::string* error = nullptr);
  // `reload` may be empty when the grids were not touched. False with `error` when a file could
  // not be put back.
  bool Undo(const std::function<void()>& reload, std::string* error = nullptr);
  bool Ready() const { return before_.Taken() && committed_.Taken(); }

 private:
  std::vector<std::string> folders_;
  TWorkFilesSnapshot before_, committed_;
  TProjectSession* session_ = nullptr;
  TSavedMark mark_;
};

}  // namespace tl
