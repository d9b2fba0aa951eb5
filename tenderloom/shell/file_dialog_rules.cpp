#include "tenderloom/shell/file_dialog_rules.h"

#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/utils.h"

namespace tl {

bool DialogPathAcceptable(const std::string& path) {
  return Utf8ToGbk(path).size() <= kMaxDialogPathLength;
}

bool CheckOpenedPath(IUserIO& io, const std::string& path) {
  if (DialogPathAcceptable(path)) return true;
  ShowInfo(io, kOpenPathTooLongText, "提示");
  return false;
}

bool CheckSavedPath(IUserIO& io, const std::string& path) {
  if (DialogPathAcceptable(path)) return true;
  ShowInfo(io, kSavePathTooLongText, "提示");
  return false;
}

bool TPathCheckedUserIO::ChooseOpenFile(const std::string& caption, const std::string& filter,
                                        std::string& path) {
  std::string chosen = path;
  if (!inner_.ChooseOpenFile(caption, filter, chosen)) return false;
  if (!CheckOpenedPath(inner_, chosen)) return false;
  path = chosen;
  return true;
}

bool TPathCheckedUserIO::ChooseSaveFile(const std::string& caption, const std::string& filter,
                                        std::string& path) {
  std::string chosen = path;
  if (!inner_.ChooseSaveFile(caption, filter, chosen)) return false;
  if (!CheckSavedPath(inner_, chosen)) return false;
  path = chosen;
  return true;
}

}  // namespace tl
