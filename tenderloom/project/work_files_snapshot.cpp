#include "tenderloom/project/work_files_snapshot.h"

#include <filesystem>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/project/project_session.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Regular files below `folder` (symbolic links are neither followed nor listed).
bool ListFiles(const std::string& folder, std::vector<std::string>& out, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(fs::path(folder), ec)) return true;
  fs::recursive_directory_iterator it(fs::path(folder), ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path().string());
  if (ec) {
    if (error) *error = folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool TWorkFilesSnapshot::Take(const std::vector<std::string>& folders, std::string* error,
                              const TWorkFilesSnapshot* base) {
  taken_ = false;
  files_.clear();
  folders_.clear();
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    folders_.push_back(folder);
    std::vector<std::string> paths;
    if (!ListFiles(folder, paths, error)) return false;
    for (const std::string& p : paths) {
      auto bytes = std::make_shared<std::string>();
      if (!ReadWholeFile(p, *bytes, error)) return false;
      if (base) {
        auto it = base->files_.find(p);
        if (it != base->files_.end() && *it->second == *bytes) {
          files_[p] = it->second;
          continue;
        }
      }
      files_[p] = std::move(bytes);
    }
  }
  taken_ = true;
  return true;
}

bool TWorkFilesSnapshot::Restore(std::string* error) const {
  if (!taken_) return true;
  bool ok = true;
  auto fail = [&](const std::string& why) {
    if (ok && error) *error = why;
    ok = false;
  };
  std::set<std::string> now;
  for (const std::string& folder : folders_) {
    std::vector<std::string> paths;
    std::string e;
    if (!ListFiles(folder, paths, &e)) fail(e);
    now.insert(paths.begin(), paths.end());
  }
  for (const std::string& p : now) {
    if (files_.count(p)) continue;
    std::error_code ec;
    if (!fs::remove(fs::path(p), ec) && ec) fail(p + ": " + ec.message());
  }
  for (const auto& [path, bytes] : files_) {
    std::string current;
    if (now.count(path) && ReadWholeFile(path, current) && current == *bytes) continue;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string e;
    if (!WriteFilePrivate(path, *bytes, &e)) fail(path + ": " + e);
  }
  return ok;
}

bool TImportUndo::TakeBefore(const std::vector<std::string>& folders, std::string* error) {
  folders_ = folders;
  return before_.Take(folders_, error);
}

bool TImportUndo::TakeCommitted(std::string* error) {
  return committed_.Take(folders_, error, &before_);
}

void TImportUndo::KeepSavedState(TProjectSession& session) {
  session_ = &session;
  mark_ = session.MarkBeforeUndoable();
}

bool TImportUndo::Undo(const std::function<void()>& reload, std::string* error) {
  if (reload) {
    if (!committed_.Restore(error)) return false;
    reload();
  }
  if (!before_.Restore(error)) return false;
  if (session_) session_->NoteUndone(mark_);
  return true;
}

}  // namespace tl
