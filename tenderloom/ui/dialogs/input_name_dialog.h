#pragma once
// The small input dialog shared by the password prompts and the choice of a new specialty
// project's kind.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

class IUserIO;

class TFm_InputName : public QDialog {
  Q_OBJECT

 public:
  TFm_InputName(IUserIO& io, QWidget* parent = nullptr);
  // Password mode: label "请输入密码:", edit shown, combo hidden.
  void SetupPassword(const QString& caption);
  // Kind mode: label "新建专业工程名称：", combo with the seven kinds (first selected).
  void SetupSpecialtyKind(const QString& caption);

  QLabel* Label1;
  QLineEdit* Edit1;
  QComboBox* cbb1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

 public slots:
  // "确定": in password mode an empty edit shows "请输入密码" and keeps the window open.
  void BtnOkClick();

 private:
  IUserIO& io_;
  bool password_ = true;
};

// Modal prompts; true on OK.
bool InputPassword(IUserIO& io, QWidget* parent, const std::string& caption, std::string& text);
bool ChooseSpecialtyKind(IUserIO& io, QWidget* parent, const std::string& caption, int& index);

}  // namespace tl
