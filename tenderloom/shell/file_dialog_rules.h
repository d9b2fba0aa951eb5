#pragma once
// The path-length rule of every open and save dialog: a chosen path longer than 255
// characters is refused with a message, and the command behaves as if the user cancelled.
// Length counts the bytes of the path's GBK form, the way the program's files have always
// been named.
#include <functional>
#include <memory>
#include <string>

#include "tenderloom/base/user_io.h"

namespace tl {

inline constexpr size_t kMaxDialogPathLength = 255;
inline constexpr const char* kOpenPathTooLongText = "选择的文件路径过长，请将文件放置到较短目录";
inline constexpr const char* kSavePathTooLongText = "文件保存的路径过长，请选择较短目录保存";

// True when the path is at most 255 characters long.
bool DialogPathAcceptable(const std::string& path);

// After an open dialog returned `path`: true when acceptable; otherwise shows
// kOpenPathTooLongText ("提示") through `io` and returns false.
bool CheckOpenedPath(IUserIO& io, const std::string& path);
// The same for a save dialog with kSavePathTooLongText.
bool CheckSavedPath(IUserIO& io, const std::string& path);

// The one way the program asks for files: wraps the user interface it is given and applies
// the rule to ChooseOpenFile and ChooseSaveFile; everything else passes through. A refused
// path leaves the caller's `path` unchanged and returns false.
//
// A dialog starts where the user's files are: a path the caller gives without a folder (a bare
// file name, or nothing) is put in the folder of the last file or folder chosen, else in
// StartFolder() (the edition's document folder), never in the folder the program runs from.
class TPathCheckedUserIO : public IUserIO {
 public:
  explicit TPathCheckedUserIO(IUserIO& inner) : inner_(inner) {}

  void Inform(const std::string& text, const std::string& caption = "提示",
              MsgKind kind = MsgKind::Info) override {
    inner_.Inform(text, caption, kind);
  }
  bool AskOkCancel(const std::string& text, const std::string& caption = "提示") override {
    return inner_.AskOkCancel(text, caption);
  }
  bool AskYesNo(const std::string& text, const std::string& caption = "提示") override {
    return inner_.AskYesNo(text, caption);
  }
  Answer AskYesNoCancel(const std::string& text, const std::string& caption = "提示") override {
    return inner_.AskYesNoCancel(text, caption);
  }
  bool InputText(const std::string& caption, const std::string& prompt, std::string& value,
                 bool password = false) override {
    return inner_.InputText(caption, prompt, value, password);
  }
  bool ChooseOpenFile(const std::string& caption, const std::string& filter,
                      std::string& path) override;
  bool ChooseSaveFile(const std::string& caption, const std::string& filter,
                      std::string& path) override;
  bool ChooseFolder(const std::string& caption, std::string& path) override;
  std::string ProposedSavePath(const std::string& name) const override { return StartPath(name); }

  // The folder a dialog starts in before any was used (ends with '/'); empty: none given.
  std::function<std::string()> StartFolder;
  // The path a dialog is shown with for the caller's `path`.
  std::string StartPath(const std::string& path) const;
  const std::string& LastFolder() const { return lastFolder_; }

 private:
  IUserIO& inner_;
  std::string lastFolder_;  // of the last accepted choice, ends with '/'
};

}  // namespace tl
