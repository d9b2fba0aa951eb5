#pragma once
// How headless code talks to the user: message boxes, questions, file choices and progress.
// The windows implement these with Qt dialogs; tests answer from a script
// (tests/common/scripted_user_io.h).
#include <string>

namespace tl {

// What a command that cannot run in this installation tells the user (and its disabled
// control's tip).
inline constexpr const char* kNotAvailableText = "该功能尚未提供，暂不可用";

enum class MsgKind { Info, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

class IUserIO {
 public:
  virtual ~IUserIO() = default;
  // A message box with one OK button. Caption "提示" unless the caller names another.
  virtual void Inform(const std::string& text, const std::string& caption = "提示",
                      MsgKind kind = MsgKind::Info) = 0;
  // OK/Cancel: true for OK.
  virtual bool AskOkCancel(const std::string& text, const std::string& caption = "提示") = 0;
  // Yes/No: true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption = "提示") = 0;
  // Yes/No/Cancel.
  virtual Answer AskYesNoCancel(const std::string& text, const std::string& caption = "提示") = 0;
  // A one-line input; `password` hides what is typed. False when cancelled.
  virtual bool InputText(const std::string& caption, const std::string& prompt, std::string& value,
                         bool password = false) = 0;
  // File choices; `filter` in the "描述|*.ext|..." form. False when cancelled.
  virtual bool ChooseOpenFile(const std::string& caption, const std::string& filter,
                              std::string& path) = 0;
  virtual bool ChooseSaveFile(const std::string& caption, const std::string& filter,
                              std::string& path) = 0;
  virtual bool ChooseFolder(const std::string& caption, std::string& path) = 0;
  // Where a save dialog asked for the bare file name `name` would propose it: in the folder the
  // program's file dialogs start in (the last one chosen, else the edition's document folder).
  // A dialog the program does not draw itself (the print dialog's 打印到文件) proposes this.
  // `name` as it is where no such folder is kept.
  virtual std::string ProposedSavePath(const std::string& name) const { return name; }
};

// A progress display: a caption and a bar of 0..100 parts.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetTotal(int total) = 0;
  virtual void Step(int by = 1) = 0;
  virtual void SetPercent(int percent) = 0;
};

}  // namespace tl
