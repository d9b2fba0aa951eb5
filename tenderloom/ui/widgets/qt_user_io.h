#pragma once
// IUserIO over Qt dialogs: message boxes, a one-line input and the file choosers.
#include <QPointer>
#include <QWidget>

#include "tenderloom/base/user_io.h"

namespace tl {

class QtUserIO : public IUserIO {
 public:
  // Dialogs are owned by `parent` (the application window when null).
  explicit QtUserIO(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Inform(const std::string& text, const std::string& caption = "提示",
              MsgKind kind = MsgKind::Info) override;
  bool AskOkCancel(const std::string& text, const std::string& caption = "提示") override;
  bool AskYesNo(const std::string& text, const std::string& caption = "提示") override;
  Answer AskYesNoCancel(const std::string& text, const std::string& caption = "提示") override;
  bool InputText(const std::string& caption, const std::string& prompt, std::string& value,
                 bool password = false) override;
  bool ChooseOpenFile(const std::string& caption, const std::string& filter,
                      std::string& path) override;
  bool ChooseSaveFile(const std::string& caption, const std::string& filter,
                      std::string& path) override;
  bool ChooseFolder(const std::string& caption, std::string& path) override;

  // "描述|*.a;*.b|其他|*.c" -> "描述 (*.a *.b);;其他 (*.c)".
  static QString QtFilter(const std::string& filter);

 private:
  QPointer<QWidget> parent_;
};

}  // namespace tl
