/*
 * Enforces the 255-byte GBK length limit on paths chosen in dialogs, and wraps an IUserIO so file
 * dialogs start in the user's folder. TPathCheckedUserIO resolves the caller's path with StartPath
 * and hands it to the inner dialog. It checks the result and, only when it is accepted, copies it
 * back and stores its folder in lastFolder_. Later StartPath calls prefer lastFolder_ over
 * StartFolder.
 */
#include "tenderloom/shell/file_dialog_rules.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/utils.h"

namespace tl {

bool DialogPathAcceptable(const std::string& path) {
  // A Chinese character takes two bytes in GBK, so 128 of them (256 bytes) are already refused.
  return Utf8ToGbk(path).size() <= kMaxDialogPathLength;
}

bool CheckOpenedPath(IUserIO& io, const std::string& path) {
  if (DialogPathAcceptable(path)) return true;
  io.Inform(kOpenPathTooLongText, "提示", MsgKind::Warning);
  return false;
}

bool CheckSavedPath(IUserIO& io, const std::string& path) {
  if (DialogPathAcceptable(path)) return true;
  io.Inform(kSavePathTooLongText, "提示", MsgKind::Warning);
  return false;
}

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The folder of a chosen file, with '/'.
std::string FolderOf(const std::string& file) {
  // For example, "/a/b.txt" gives "/a/".
  return WithSlash(fs::u8path(file).parent_path().string());
}

}  // namespace

std::string TPathCheckedUserIO::StartPath(const std::string& path) const {
  // An absolute path passes unchanged; an empty or relative one gets the folder prepended.
  if (!path.empty() && fs::u8path(path).is_absolute()) return path;
  std::string folder = lastFolder_;
  if (folder.empty() && StartFolder) {
    folder = WithSlash(StartFolder());
    // The edition's document folder may not be there yet on a new program folder.
    std::error_code ec;
    // A failure to create the folder is ignored, and the dialog is still given the path.
    if (!folder.empty()) fs::create_directories(fs::u8path(folder), ec);
  }
  return folder + path;
}

bool TPathCheckedUserIO::ChooseOpenFile(const std::string& caption, const std::string& filter,
                                        std::string& path) {
  std::string chosen = StartPath(path);
  if (!inner_.ChooseOpenFile(caption, filter, chosen)) return false;
  // A refused path returns before `path` and lastFolder_ change, so the next dialog starts where
  // the last accepted one did.
  if (!CheckOpenedPath(inner_, chosen)) return false;
  path = chosen;
  lastFolder_ = FolderOf(chosen);
  return true;
}

bool TPathCheckedUserIO::ChooseSaveFile(const std::string& caption, const std::string& filter,
                                        std::string& path) {
  std::string chosen = StartPath(path);
  if (!inner_.ChooseSaveFile(caption, filter, chosen)) return false;
  if (!CheckSavedPath(inner_, chosen)) return false;
  path = chosen;
  lastFolder_ = FolderOf(chosen);
  return true;
}

bool TPathCheckedUserIO::ChooseFolder(const std::string& caption, std::string& path) {
  std::string chosen = StartPath(path);
  if (!inner_.ChooseFolder(caption, chosen)) return false;
  // Folders get no length check, and the chosen folder itself becomes lastFolder_.
  path = chosen;
  lastFolder_ = WithSlash(chosen);
  return true;
}

}  // namespace tl
